/*
 * Builds and checks 缺口 intervals, derives a centred slice of a price range, and formats, hashes
 * and compares them. Both constructor paths end in checked, which enforces 高 > 低.
 */
#include "types/gap.h"

#include <algorithm>
#include <cmath>

#include "support/error.h"
#include "support/hash.h"
#include "types/number_format.h"

namespace kovra {

namespace {
std::string edge_message(double 高, double 低) {
    std::string msg = "缺口高必须大于低: 高=";
    fmt::追加最短(msg, 高);
    msg += ", 低=";
    fmt::追加最短(msg, 低);
    return msg;
}

// The engine invariant: NaN edges fail here too, since NaN > x is false.
缺口 checked(double 高, double 低) {
    if (!(高 > 低)) 内部故障(edge_message(高, 低));
    return 缺口{高, 低};
}
}  // namespace

缺口 缺口::创建(double 高, double 低) {
    // Ordinary 高 <= 低 is reported as a value error here; only NaN passes this test and reaches the
    // internal failure in checked.
    if (高 <= 低) 取值错误(edge_message(高, 低));
    return checked(高, 低);
}

// Example: 起点 20, 终点 10 and 比例 0.15 give mid 15 and half 1.5, so the result has 高 16.5 and 低 13.5;
// the argument order does not matter.
std::optional<缺口> 缺口::居中截取区间(double 起点, double 终点, double 比例) {
    const double top = std::max(起点, 终点);
    const double bottom = std::min(起点, 终点);
    const double mid = (起点 + 终点) * 0.5;
    const double half = 比例 * (top - bottom);
    const double lo = mid - half;
    // A negative 比例 can put lo above top, or hi below bottom, which yields no interval rather than
    // an inverted one.
    if (top < lo) return std::nullopt;
    const double hi = mid + half;
    if (bottom > hi) return std::nullopt;
    const double hi_clamped = std::min(hi, top);
    const double lo_clamped = std::max(lo, bottom);
    return checked(std::max(hi_clamped, lo_clamped), std::min(hi_clamped, lo_clamped));
}

std::string 缺口::文本() const {
    std::string s = "缺口区间<";
    fmt::追加紧凑(s, 低);
    s += " <=> ";
    fmt::追加紧凑(s, 高);
    s += '>';
    return s;
}

std::int64_t 缺口::哈希() const noexcept {
    const double edges[2] = {高, 低};
    return hash::浮点序列哈希(edges, 2);
}

std::pair<bool, std::string> 缺口容差比较(const 缺口& A, const 缺口& B, double 容差) {
    auto differs = [&](double a, double b, const char* field) -> std::optional<std::string> {
        if (!(std::fabs(a - b) > 容差)) return std::nullopt;
        std::string msg = "缺口: [";
        msg += field;
        msg += "] 浮点超限 容差=";
        msg += fmt::科学两位(容差);
        msg += " A=";
        msg += fmt::定点十位(a);
        msg += ",B=";
        msg += fmt::定点十位(b);
        return msg;
    };
    // 高 is tested before 低, so when both differ only the 高 message is returned.
    if (auto m = differs(A.高, B.高, "高")) return {false, std::move(*m)};
    if (auto m = differs(A.低, B.低, "低")) return {false, std::move(*m)};
    return {true, "缺口: 高低价格一致"};
}

}  // namespace kovra
