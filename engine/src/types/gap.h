// 缺口: a price interval with upper edge 高 above lower edge 低, used for the
// un-overlapped space between two structures and for centred sub-ranges.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kovra {

struct 缺口 {
    double 高;
    double 低;

    // Requires 高 > 低. 高 <= 低 fails with 故障(取值); a NaN edge fails the same test
    // inside the engine with 内部故障. Both carry "缺口高必须大于低: 高={高}, 低={低}".
    static 缺口 创建(double 高, double 低);

    // The middle part of the range between two prices: mid ± 比例 × range, clamped to
    // the range. None when the clamped part falls outside it; a zero-width result fails
    // with 内部故障 (see 创建).
    static std::optional<缺口> 居中截取区间(double 起点, double 终点, double 比例 = 0.15);

    // "缺口区间<{低} <=> {高}>" with both numbers in the compact format.
    std::string 文本() const;

    // SipHash-1-3 (zero key) over the bit patterns of 高 then 低; never -1.
    std::int64_t 哈希() const noexcept;

    // Lexicographic on (高, 低), exact comparisons.
    friend bool operator==(const 缺口& a, const 缺口& b) noexcept { return a.高 == b.高 && a.低 == b.低; }
    friend bool operator<(const 缺口& a, const 缺口& b) noexcept {
        return a.高 < b.高 || (a.高 == b.高 && a.低 < b.低);
    }
    friend bool operator<=(const 缺口& a, const 缺口& b) noexcept {
        return a.高 < b.高 || (a.高 == b.高 && a.低 <= b.低);
    }
    friend bool operator>(const 缺口& a, const 缺口& b) noexcept { return b < a; }
    friend bool operator>=(const 缺口& a, const 缺口& b) noexcept { return b <= a; }
};

// Field comparison with tolerance: a difference counts only when it exceeds 容差
// (a NaN difference does not). Returns (equal, text naming the first difference).
std::pair<bool, std::string> 缺口容差比较(const 缺口& A, const 缺口& B, double 容差);

}  // namespace kovra
