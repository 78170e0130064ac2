/*
 * Reads bar files one fixed-size block of whole 48-byte records at a time, and takes names apart.
 * 是UTF8 checks that a name is valid UTF-8. 末段 takes the last path component. 解析数据文件名 splits a name
 * on "-" and reads the symbol and the signed decimal period from it.
 */
#include "business/loading.h"

#include <limits>
#include <vector>

#include "kline/bar.h"
#include "support/error.h"

namespace kovra::business {

static_assert(记录块读取::每块记录数 > 0 && kline::记录字节数 == 48);

记录块读取::记录块读取(const std::string& 路径) : 文件_(路径) {}

std::span<const std::uint8_t> 记录块读取::下一块() {
    // Every block but the last is full, so records never straddle two blocks.
    缓冲_.resize(每块记录数 * kline::记录字节数);
    const std::size_t n = 文件_.读满({reinterpret_cast<char*>(缓冲_.data()), 缓冲_.size()});
    // Dropping n % 48 leaves only whole records. For example, a 100-byte read hands out 96 bytes,
    // which is two records.
    return {缓冲_.data(), n - n % kline::记录字节数};
}

namespace {

// A signed 64-bit decimal number with an optional sign, or the reason it is not one.
std::int64_t 解析周期(std::string_view s) {
    if (s.empty()) 取值错误("parse period: cannot parse integer from empty string");
    bool neg = false;
    std::size_t i = 0;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        i = 1;
        if (s.size() == 1) 取值错误("parse period: invalid digit found in string");
    }
    // Accumulate toward the sign so that the most negative value parses.
    std::int64_t v = 0;
    bool overflow = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') 取值错误("parse period: invalid digit found in string");
        const int d = c - '0';
        if (overflow) continue;
        if (neg) {
            if (v < (std::numeric_limits<std::int64_t>::min() + d) / 10) overflow = true;
            else v = v * 10 - d;
        } else {
            if (v > (std::numeric_limits<std::int64_t>::max() - d) / 10) overflow = true;
            else v = v * 10 + d;
        }
    }
    if (overflow)
        取值错误(neg ? "parse period: number too small to fit in target type"
                     : "parse period: number too large to fit in target type");
    return v;
}

}  // namespace

bool 是UTF8(std::string_view s) noexcept {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        std::uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
        else return false;
        // The sequence's last continuation byte sits at i + n. For example, "\xE4\xB8" has size 2
        // and n = 2, so i + n = 2 falls outside the string and the name is refused.
        if (i + n >= s.size()) return false;  // truncated sequence
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not text.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        // The step skips the lead byte and its n continuation bytes.
        i += n + 1;
    }
    return true;
}

std::string 末段(std::string_view p) {
    for (;;) {
        while (!p.empty() && p.back() == '/') p.remove_suffix(1);
        if (p == ".") return {};
        // Stripping "/." and slashes repeats until neither is left. For example, "a/b/./" becomes
        // "a/b/.", then "a/b", and the result is "b".
        if (p.size() >= 2 && p.substr(p.size() - 2) == "/.") {
            p.remove_suffix(2);
            continue;
        }
        break;
    }
    const auto slash = p.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
    if (last == "..") return {};
    return std::string(last);
}

数据文件名 解析数据文件名(std::string_view 文件名) {
    if (文件名.empty() || !是UTF8(文件名)) 取值错误("invalid filename");
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dash = 文件名.find('-', start);
        // At the last part, npos as the length takes the rest of the name. Empty parts are kept.
        // So "BTC-60-1-2.bin" gives BTC, 60, 1 and 2.bin, and "a--b-c" also counts as four parts.
        parts.push_back(文件名.substr(start, dash == std::string_view::npos ? dash : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (parts.size() < 4) 取值错误("invalid filename format: " + std::string(文件名));
    return {std::string(parts[0]), 解析周期(parts[1])};
}

}  // namespace kovra::business
