// Bar-file names: "{符号}-{周期}-{start}-{end}.{ext}".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/file.h"

namespace kovra::business {

// A bar file (48-byte records, kline/bar.h) read block by block: a file of any length
// needs one block of memory, and a caller feeds each block's bars before asking for
// the next. Only a regular file is read (see file::常规文件读取, whose failures the
// constructor and 下一块 throw).
class 记录块读取 {
public:
    static constexpr std::size_t 每块记录数 = (std::size_t{1} << 20) / 48;  // 1 MiB of records

    explicit 记录块读取(const std::string& 路径);

    // The next whole records of the file, in order; empty at the end. Bytes after the
    // last whole record of the file are never handed out. The span is valid until the
    // next call.
    std::span<const std::uint8_t> 下一块();

private:
    file::常规文件读取 文件_;
    std::vector<std::uint8_t> 缓冲_;
};

// Whether `s` is well-formed UTF-8 (no overlong forms, surrogates or values beyond
// U+10FFFF).
bool 是UTF8(std::string_view s) noexcept;

struct 数据文件名 {
    std::string 符号;
    std::int64_t 周期 = 0;
};

// The last component of `路径` (trailing "/" and "/." ignored), or "" when there is
// none (an empty path, "/", or a path ending in "..").
std::string 末段(std::string_view 路径);

// Symbol and timeframe from a file name (no directories). Fails with 故障(取值)
// "invalid filename" for an empty name or one that is not valid UTF-8,
// "invalid filename format: {文件名}" for fewer than four "-" parts, and
// "parse period: {原因}" when the second part is not a signed 64-bit decimal number
// (an optional leading "+" or "-"). The symbol is the first part as it stands; it
// never contains a path separator, since it comes from a single component.
数据文件名 解析数据文件名(std::string_view 文件名);

}  // namespace kovra::business
