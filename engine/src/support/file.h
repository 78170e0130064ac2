// Whole-file reads and writes. Each call opens, transfers and closes its file; no
// handle outlives the call.
#pragma once

#include <string>
#include <string_view>

namespace kovra::file {

// The whole content of the file at `路径`, as bytes.
// Fails with the file failure of the system call that went wrong (errno and path).
std::string 读取全部(const std::string& 路径);

// Replaces the file at `路径` with `内容`, or creates it. The bytes go to a new
// file beside the target, which is then renamed over it, so the target holds either
// its old content or the new one, never a part. A replaced file keeps its permission
// bits; a new one gets the usual 0666 less the umask. On failure the temporary file
// is removed and the file failure of the failing system call is thrown.
void 原子写入(const std::string& 路径, std::string_view 内容);

}  // namespace kovra::file
