// Hand-made lines for the engine checks: chained strokes through given turning points.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "structure/dash_line.h"
#include "structure/fractal_obj.h"

namespace kovra::check {

using structure::分型;
using structure::分型指针;
using structure::虚线指针;

// A turning point at price `p`: a top's middle bar spans [p − 0.5, p], a bottom's
// [p, p + 0.5], so a line between two turning points spans exactly their prices.
inline 分型指针 拐点(bool 顶, double p, std::int64_t 位置) {
    const double h = 顶 ? p : p + 0.5, l = 顶 ? p - 0.5 : p;
    const std::int64_t t = 位置 * 60;
    auto k = std::make_shared<kline::KovraK线>(t, h, l, 相对方向::向上, 顶 ? 分型结构::顶 : 分型结构::底, 位置,
                                               kline::K线::创建("x", 位置, 60, t, h, l, l, h, 1.0));
    k->置序号(位置);
    k->置分型特征值(p);
    return std::make_shared<分型>(nullptr, k, nullptr);
}

// Chained strokes through the given prices, numbered from `首序号`; the first point is
// a bottom when the second price is higher.
inline std::vector<虚线指针> 折线(std::vector<double> 价, std::int64_t 首序号 = 0) {
    std::vector<分型指针> 点;
    bool 顶 = 价.size() > 1 && 价[1] < 价[0];
    for (std::size_t i = 0; i < 价.size(); ++i, 顶 = !顶)
        点.push_back(拐点(顶, 价[i], static_cast<std::int64_t>(i)));
    std::vector<虚线指针> 线;
    for (std::size_t i = 0; i + 1 < 点.size(); ++i) {
        线.push_back(structure::创建笔(点[i], 点[i + 1]));
        线.back()->置序号(首序号 + static_cast<std::int64_t>(i));
    }
    return 线;
}

// A new last line: from the same start point as `旧` to a new end at price `p`.
inline 虚线指针 换末笔(const 虚线指针& 旧, double p) {
    const bool 顶 = 旧->文->结构() == 分型结构::底;
    auto x = structure::创建笔(旧->文, 拐点(顶, p, 旧->武()->中->序号()));
    x->置序号(旧->序号());
    return x;
}

}  // namespace kovra::check
