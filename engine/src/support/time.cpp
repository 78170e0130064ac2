/*
 * Converts to Unix seconds. 浮点转时间戳 saturates doubles into int64. 解析时间文本 scans the text with
 * Cursor, checks the fields against the calendar through days_in_month, then combines the 日序 day
 * count with the time of day.
 */
#include "support/time.h"

#include <cmath>
#include <limits>

namespace kovra::time {

std::int64_t 浮点转时间戳(double value) noexcept {
    if (std::isnan(value)) return 0;
    constexpr double kMax = 9223372036854775808.0;  // 2^63, the first value out of range
    // E.g. 1e19 gives INT64_MAX. -2^63 itself is the minimum, so the lower bound can include it.
    if (value >= kMax) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kMax) return std::numeric_limits<std::int64_t>::min();
    // E.g. -1.5 gives -1.
    return static_cast<std::int64_t>(value);  // truncates toward zero
}

std::int64_t 日序(std::int64_t y, unsigned m, unsigned d) noexcept {
    // Civil-from-days inverse over 400-year eras (H. Hinnant's algorithm).
    y -= m <= 2;
    // Floor division, so negative years land in the era before.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

namespace {

class Cursor {
public:
    explicit Cursor(std::string_view t) : text_(t) {}
    // Reads digits greedily up to max_digits and fails below min_digits. Digits it read stay
    // consumed either way.
    bool number(unsigned min_digits, unsigned max_digits, unsigned& out) {
        unsigned n = 0, value = 0;
        while (pos_ < text_.size() && n < max_digits && text_[pos_] >= '0' && text_[pos_] <= '9') {
            value = value * 10 + static_cast<unsigned>(text_[pos_] - '0');
            ++pos_;
            ++n;
        }
        out = value;
        return n >= min_digits;
    }
    bool literal(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool done() const { return pos_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool leap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(unsigned y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<std::int64_t> 解析时间文本(std::string_view text) noexcept {
    Cursor c(text);
    unsigned y, mo, d, h = 0, mi = 0, s = 0;
    // Single-digit month and day pass, e.g. "2021-3-5". A fifth year digit fails at the '-'.
    if (!c.number(4, 4, y) || !c.literal('-') || !c.number(1, 2, mo) || !c.literal('-') ||
        !c.number(1, 2, d))
        return std::nullopt;
    if (!c.done()) {
        // T or a space must follow the date, and then the full time is required, so "2021-03-05T"
        // fails.
        if (!c.literal('T') && !c.literal(' ')) return std::nullopt;
        if (!c.number(1, 2, h) || !c.literal(':') || !c.number(1, 2, mi) || !c.literal(':') ||
            !c.number(1, 2, s) || !c.done())
            return std::nullopt;
    }
    // mo is range-checked before days_in_month indexes its table. Second 60 is rejected.
    if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    // E.g. "1970-01-02 00:00:01" gives 1*86400 + 1 = 86401.
    return 日序(y, mo, d) * 86400 + static_cast<std::int64_t>(h) * 3600 + mi * 60 + s;
}

}  // namespace kovra::time
