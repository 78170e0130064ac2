// Bar-file names: "{符号}-{周期}-{start}-{end}.{ext}".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kovra::business {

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
