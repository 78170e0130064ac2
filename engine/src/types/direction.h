// 相对方向: how a later price interval (high, low) stands to an earlier one.
//
// A one-byte value whose code (0..8) fixes ordering and hashing. It classifies the
// pair of intervals, not absolute price movement: rising, falling, with a gap,
// exactly joined, or one containing the other.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kovra {

class 相对方向 {
public:
    enum 代码 : std::uint8_t {
        向上 = 0,      // H1 < H2, L1 < L2, overlapping
        向下 = 1,      // H1 > H2, L1 > L2, overlapping
        向上缺口 = 2,  // H1 < L2
        向下缺口 = 3,  // L1 > H2
        衔接向上 = 4,  // H1 == L2
        衔接向下 = 5,  // L1 == H2
        顺 = 6,        // earlier contains later
        逆 = 7,        // later contains earlier
        同 = 8,        // identical
    };
    static constexpr int 成员数 = 9;

    constexpr 相对方向() noexcept : 代码_(同) {}
    constexpr 相对方向(代码 c) noexcept : 代码_(c) {}
    static constexpr 相对方向 从代码(std::uint8_t c) noexcept { return 相对方向(static_cast<代码>(c)); }

    // Classifies (前高 h1, 前低 l1) -> (后高 h2, 后低 l2) with exact comparisons. Fails
    // with 内部故障 "无法识别的方向: 前({H1},{L1}), 后({H2},{L2})" when a value is NaN.
    // Inline: the analyses classify a pair of intervals for nearly every line they read.
    static 相对方向 分析(double h1, double l1, double h2, double l2) {
        if (h1 == h2 && l1 == l2) return 同;
        if (h1 > h2 && l1 > l2) {
            if (l1 == h2) return 衔接向下;
            return l1 > h2 ? 向下缺口 : 向下;
        }
        if (h1 < h2 && l1 < l2) {
            if (h1 == l2) return 衔接向上;
            return h1 < l2 ? 向上缺口 : 向上;
        }
        if (h1 >= h2 && l1 <= l2) return 顺;
        if (h1 <= h2 && l1 >= l2) return 逆;
        无法识别(h1, l1, h2, l2);
    }

    // 数量 uniform draws from 可选方向 (positions chosen independently when 可重复,
    // else the first 数量 positions of a random permutation; more than available fails
    // with 内部故障 "数量超过可选方向数"). Empty when 数量 is 0 or the choice is empty.
    // Uses the calling thread's generator.
    static std::vector<相对方向> 从序列中机选(std::size_t 数量, std::span<const 相对方向> 可选方向,
                                             bool 可重复 = true);

    constexpr std::uint8_t 值() const noexcept { return 代码_; }
    constexpr 相对方向 翻转() const noexcept {
        return 代码_ == 同 ? *this : 从代码(static_cast<std::uint8_t>(代码_ ^ 1u));
    }
    constexpr bool 是否向上() const noexcept { return 代码_ == 向上 || 代码_ == 向上缺口 || 代码_ == 衔接向上; }
    constexpr bool 是否向下() const noexcept { return 代码_ == 向下 || 代码_ == 向下缺口 || 代码_ == 衔接向下; }
    constexpr bool 是否包含() const noexcept { return 代码_ >= 顺; }
    constexpr bool 是否缺口() const noexcept { return 代码_ == 向上缺口 || 代码_ == 向下缺口; }
    constexpr bool 是否衔接() const noexcept { return 代码_ == 衔接向上 || 代码_ == 衔接向下; }

    // Bare member name ("向上") and the text form ("相对方向.向上").
    std::string_view 名称() const noexcept;
    std::string_view 文本() const noexcept;

    friend constexpr bool operator==(相对方向, 相对方向) noexcept = default;
    friend constexpr auto operator<=>(相对方向 a, 相对方向 b) noexcept { return a.代码_ <=> b.代码_; }

private:
    [[noreturn]] static void 无法识别(double h1, double l1, double h2, double l2);

    代码 代码_;
};

}  // namespace kovra
