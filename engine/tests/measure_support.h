// Hand-made bars with chosen MACD values, and lines over them, for the checks of the
// MACD measures, the divergence tests and the buy/sell judgement.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "indicators/bar_values.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "structure/dash_line.h"
#include "structure/fractal_obj.h"

namespace kovra::check {

// Raw bar `序号` (time 60·序号) spanning [低, 高]; with `柱` a MACD entry holding that
// histogram and the given DIF and DEA.
inline kline::K线指针 柱K(std::int64_t 序号, double 高, double 低, std::optional<double> 柱 = std::nullopt,
                          double DIF = 0.0, double DEA = 0.0) {
    auto k = kline::K线::创建("m", 序号, 60, 60 * 序号, 高, 低, 低, 高, 1.0);
    if (柱)
        indicators::改指标(*k, [&](indicators::指标容器& c) {
            indicators::平滑异同移动平均线 v;
            v.MACD柱 = *柱;
            v.差值 = DIF;
            v.信号 = DEA;
            c.设置(indicators::名称::macd(), v);
        });
    return k;
}

// A fractal of shape `形` around raw bar `k` alone (merged bar 序号 = k's, value =
// high for a top, low otherwise).
inline structure::分型指针 端点(const kline::K线指针& k, 分型结构 形) {
    auto m = std::make_shared<kline::KovraK线>(k->时间戳, k->高, k->低, 相对方向::向上, 形, k->序号, k);
    m->置序号(k->序号);
    m->置分型特征值(形 == 分型结构::顶 ? k->高 : k->低);
    return std::make_shared<structure::分型>(nullptr, m, nullptr);
}

// A stroke from raw bar `a` to raw bar `b` of `bars`: upward (bottom to top) or not.
inline structure::虚线指针 线(const std::vector<kline::K线指针>& bars, std::size_t a, std::size_t b, bool 向上,
                             std::int64_t 序号 = 0) {
    auto l = structure::创建笔(端点(bars[a], 向上 ? 分型结构::底 : 分型结构::顶),
                               端点(bars[b], 向上 ? 分型结构::顶 : 分型结构::底));
    l->置序号(序号);
    return l;
}

}  // namespace kovra::check
