#include "support/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "support/error.h"
#include "support/random.h"

namespace kovra::file {

namespace {

// Closes the descriptor on every path out of a scope.
class 描述符 {
public:
    explicit 描述符(int fd) : fd_(fd) {}
    描述符(const 描述符&) = delete;
    描述符& operator=(const 描述符&) = delete;
    ~描述符() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports a failure of close itself (a late write error).
    int 关闭() {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }
    // Keeps the descriptor open: its new owner closes it.
    void 交出() { fd_ = -1; }

private:
    int fd_;
};

void 写满(int fd, std::string_view 内容, const std::string& 路径) {
    const char* p = 内容.data();
    std::size_t 剩余 = 内容.size();
    while (剩余 > 0) {
        ssize_t n = ::write(fd, p, 剩余);
        if (n < 0) {
            if (errno == EINTR) continue;
            系统文件错误(errno, 路径);
        }
        p += n;
        剩余 -= static_cast<std::size_t>(n);
    }
}

std::string 所在目录前缀(const std::string& 路径) {
    auto slash = 路径.find_last_of('/');
    return slash == std::string::npos ? std::string() : 路径.substr(0, slash + 1);
}

}  // namespace

std::string 读取全部(const std::string& 路径) {
    常规文件读取 f(路径);
    std::string 内容;
    char 块[65536];
    for (;;) {
        const std::size_t n = f.读满(块);
        内容.append(块, n);
        if (n < sizeof 块) return 内容;
    }
}

常规文件读取::常规文件读取(const std::string& 路径) : 路径_(路径) {
    fd_ = ::open(路径.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) 系统文件错误(errno, 路径);
    描述符 守(fd_);
    struct stat 状态;
    if (::fstat(fd_, &状态) != 0) 系统文件错误(errno, 路径);
    if (S_ISDIR(状态.st_mode)) 系统文件错误(EISDIR, 路径);
    if (!S_ISREG(状态.st_mode)) 文件错误("not a regular file");
    // Reads of a regular file never wait anyway; clear the flag all the same.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    守.交出();
}

常规文件读取::~常规文件读取() { ::close(fd_); }

std::size_t 常规文件读取::读满(std::span<char> 缓冲) {
    std::size_t 已读 = 0;
    while (已读 < 缓冲.size()) {
        const ssize_t n = ::read(fd_, 缓冲.data() + 已读, 缓冲.size() - 已读);
        if (n < 0) {
            if (errno == EINTR) continue;
            系统文件错误(errno, 路径_);
        }
        if (n == 0) break;
        已读 += static_cast<std::size_t>(n);
    }
    return 已读;
}

void 原子写入(const std::string& 路径, std::string_view 内容) {
    // The temporary name sits in the target's directory so that the rename stays
    // within one file system.
    const std::string 前缀 = 所在目录前缀(路径) + ".kovra-";
    std::string 临时;
    int fd = -1;
    for (int 次 = 0; 次 < 16 && fd < 0; ++次) {
        char 名[32];
        std::snprintf(名, sizeof 名, "%016llx.tmp",
                      static_cast<unsigned long long>(random::线程随机源()()));
        临时 = 前缀 + 名;
        fd = ::open(临时.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) 系统文件错误(errno, 路径);
    }
    if (fd < 0) 系统文件错误(EEXIST, 临时);

    描述符 守(fd);
    try {
        struct stat 原有;
        if (::stat(路径.c_str(), &原有) == 0 && S_ISREG(原有.st_mode))
            (void)::fchmod(fd, 原有.st_mode & 07777);
        写满(fd, 内容, 路径);
        if (::fsync(fd) != 0) 系统文件错误(errno, 路径);
        if (守.关闭() != 0) 系统文件错误(errno, 路径);
        if (::rename(临时.c_str(), 路径.c_str()) != 0) 系统文件错误(errno, 路径);
    } catch (...) {
        ::unlink(临时.c_str());
        throw;
    }
}

}  // namespace kovra::file
