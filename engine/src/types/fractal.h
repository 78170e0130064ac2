// 分型结构: the shape of three consecutive price intervals (left, middle, right).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

#include "types/direction.h"

namespace kovra {

// A price interval as the shape analysis reads it.
struct 高低 {
    double 高;
    double 低;
};

class 分型结构 {
public:
    enum 代码 : std::uint8_t {
        上 = 0,  // both steps upward
        下 = 1,  // both steps downward
        顶 = 2,  // up then down
        底 = 3,  // down then up
        散 = 4,  // both steps reverse containment
    };
    static constexpr int 成员数 = 5;

    constexpr 分型结构() noexcept : 代码_(散) {}
    constexpr 分型结构(代码 c) noexcept : 代码_(c) {}
    static constexpr 分型结构 从代码(std::uint8_t c) noexcept { return 分型结构(static_cast<代码>(c)); }

    // Shape of left -> middle -> right. Forward containment between neighbours means
    // the caller skipped merging: fails with 内部故障 "顺序包含 左中相对方向" or
    // "顺序包含 中右相对方向" unless 忽视顺序包含. Reverse containment counts only
    // with 可以逆序包含. Any other combination gives no shape and logs a warning.
    static std::optional<分型结构> 分析(高低 左, 高低 中, 高低 右, bool 可以逆序包含 = false,
                                       bool 忽视顺序包含 = false);

    constexpr std::uint8_t 值() const noexcept { return 代码_; }
    std::string_view 名称() const noexcept;  // bare member name, also the text form

    friend constexpr bool operator==(分型结构, 分型结构) noexcept = default;
    friend constexpr auto operator<=>(分型结构 a, 分型结构 b) noexcept { return a.代码_ <=> b.代码_; }

private:
    代码 代码_;
};

}  // namespace kovra
