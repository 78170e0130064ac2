// Integer arithmetic that is defined for every input. Record numbers (序号) and
// counters may come from callers with any 64-bit value, so differences and increments
// of them are taken exactly (in 128 bits) or saturate instead of overflowing.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace kovra::算术 {

__extension__ typedef __int128 宽整数;

// a − b, exactly.
constexpr 宽整数 差(std::int64_t a, std::int64_t b) noexcept { return static_cast<宽整数>(a) - b; }

// a + b, held at the int64 bounds instead of overflowing.
constexpr std::int64_t 饱和加(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

// The decimal text of a wide integer.
inline std::string 文本(宽整数 v) {
    if (v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max())
        return std::to_string(static_cast<std::int64_t>(v));
    const bool 负 = v < 0;
    std::string out;
    do {
        const int d = static_cast<int>(v % 10);
        out.insert(out.begin(), static_cast<char>('0' + (d < 0 ? -d : d)));
        v /= 10;
    } while (v != 0);
    if (负) out.insert(out.begin(), '-');
    return out;
}

}  // namespace kovra::算术
