// Failures of engine operations.
//
// An engine operation that cannot proceed throws `故障` carrying the message text
// and a kind. The kind only tells the Python layer which exception to raise; the
// engine itself treats every kind alike: the failure unwinds the whole call and the
// changes made before it stay in place.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace kovra {

enum class 故障种类 : std::uint8_t {
    内部,  // broken engine invariant or refused operation: the BaseException-derived failure
    取值,  // right type, unusable value: ValueError
    类型,  // unsupported kind of value: TypeError
    运行,  // call in the wrong state, or a failure inside an analysis: RuntimeError
    文件,  // a file cannot be read or written: OSError
    属性,  // unknown attribute: AttributeError
    键,    // unknown key: KeyError
};

class 故障 : public std::exception {
public:
    故障(故障种类 种类, std::string 消息) : 种类_(种类), 消息_(std::move(消息)) {}
    // A failed system call on a file: the message is the system's description of
    // `错误码` (errno); the path travels along so that Python can raise the matching
    // OSError subclass with its filename.
    故障(int 错误码, std::string 消息, std::string 路径)
        : 种类_(故障种类::文件), 错误码_(错误码), 消息_(std::move(消息)), 路径_(std::move(路径)) {}
    const char* what() const noexcept override { return 消息_.c_str(); }
    const std::string& 消息() const noexcept { return 消息_; }
    故障种类 种类() const noexcept { return 种类_; }
    int 错误码() const noexcept { return 错误码_; }
    const std::string& 路径() const noexcept { return 路径_; }

private:
    故障种类 种类_;
    int 错误码_ = 0;
    std::string 消息_;
    std::string 路径_;
};

[[noreturn]] void 内部故障(std::string 消息);
[[noreturn]] void 取值错误(std::string 消息);
[[noreturn]] void 类型错误(std::string 消息);
[[noreturn]] void 运行错误(std::string 消息);
[[noreturn]] void 文件错误(std::string 消息);
[[noreturn]] void 属性错误(std::string 消息);
// Throws the file failure for `错误码` (an errno value) on `路径`.
[[noreturn]] void 系统文件错误(int 错误码, std::string 路径);

}  // namespace kovra
