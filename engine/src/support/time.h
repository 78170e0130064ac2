// Timestamp conversion helpers: Unix seconds as signed 64-bit integers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kovra::time {

// Truncates toward zero; NaN gives 0; values outside the int64 range saturate.
std::int64_t 浮点转时间戳(double value) noexcept;

// Parses "YYYY-MM-DDTHH:MM:SS", "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD" (midnight) as
// UTC. The whole text must match: no fraction of a second, no zone. Month, day and
// time fields take one or two digits, the year four. Calendar-invalid dates fail.
std::optional<std::int64_t> 解析时间文本(std::string_view text) noexcept;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t 日序(std::int64_t year, unsigned month, unsigned day) noexcept;

}  // namespace kovra::time
