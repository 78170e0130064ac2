// Whole-file reads and writes. Each call opens, transfers and closes its file; no
// handle outlives the call.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kovra::file {

// The whole content of the regular file at `路径`, as bytes (anything else is refused as
// `常规文件读取` refuses it). Fails with the file failure of the system call that went
// wrong (errno and path).
std::string 读取全部(const std::string& 路径);

// A regular file open for reading in pieces, so that a long file never has to be in
// memory at once. Anything else at the path is refused before a byte is read: the path
// is opened without waiting (a FIFO without a writer does not block) and the opened
// object is checked, so that a device such as /dev/zero, which never ends, is never
// read. The descriptor is closed when the reader goes.
class 常规文件读取 {
public:
    // Fails with the file failure of the system call that went wrong (errno and path),
    // with that of EISDIR for a directory, and with 故障(文件) "not a regular file" for
    // anything else that is not a regular file.
    explicit 常规文件读取(const std::string& 路径);
    ~常规文件读取();
    常规文件读取(const 常规文件读取&) = delete;
    常规文件读取& operator=(const 常规文件读取&) = delete;

    // Fills `缓冲` from the file as far as it goes and returns the number of bytes read:
    // fewer than asked only at the end of the file. Fails with the file failure of read.
    std::size_t 读满(std::span<char> 缓冲);

private:
    int fd_;
    std::string 路径_;
};

// Replaces the file at `路径` with `内容`, or creates it. The bytes go to a new
// file beside the target, which is then renamed over it, so the target holds either
// its old content or the new one, never a part. A replaced file keeps its permission
// bits; a new one gets the usual 0666 less the umask. On failure the temporary file
// is removed and the file failure of the failing system call is thrown.
void 原子写入(const std::string& 路径, std::string_view 内容);

}  // namespace kovra::file
