// The indicator calculator and the moving-average helpers.
//
// `指标计算器::计算并挂载` fills the container of the newest bar of a series from the
// container of the bar before it: every parameter set of MACD, RSI, KDJ and BOLL is
// stepped from the previous bar's value of the same name (or started afresh), and the
// configured SMA/EMA moving averages are stored in the "均线" map.
//
// Per bar the work is O(1) per indicator set once the previous bar carries its values
// (the KDJ extremes scan the configured window); the SMA fallback, when the previous
// bar holds no stored average, sums one window.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "config/config.h"
#include "indicators/container.h"
#include "kline/bar.h"

namespace kovra::indicators {

// The parameter sets and moving-average keys of one configuration, resolved once (names
// interned) so that the per-bar pass does no lookups by text.
struct 计算方案 {
    struct MACD组 { 名称 名; std::int64_t 快, 慢, 信号; };
    struct RSI组 { 名称 名; std::int64_t 周期; };
    struct KDJ组 { 名称 名; std::int64_t N, M1, M2; };
    struct BOLL组 { 名称 名; std::int64_t 周期; double 倍数; };
    struct 均线键 { 名称 键; bool 指数; std::int64_t 周期; };

    bool 计算指标 = true;
    计算方式 方式 = 计算方式::收;
    std::vector<MACD组> macd;
    std::vector<RSI组> rsi;
    std::vector<KDJ组> kdj;
    std::vector<BOLL组> boll;
    double RSI超买 = 75.0, RSI超卖 = 25.0;
    std::int64_t RSI均线周期 = 13;
    double KDJ超买 = 80.0, KDJ超卖 = 20.0;
    std::vector<均线键> 均线;  // SMA and EMA keys only, in configured order

    static 计算方案 由配置(const config::Kovra配置& 配置);
};

using K线序列视图 = std::span<const std::shared_ptr<kline::K线>>;

namespace 指标计算器 {
// Computes the indicators of the last bar of `全序列` (all bars so far, oldest first)
// and attaches them as its new snapshot (a copy of its current one, changed). Does
// nothing for an empty sequence.
void 计算并挂载(K线序列视图 全序列, const 计算方案& 方案);
void 计算并挂载(K线序列视图 全序列, const config::Kovra配置& 配置);

// The indicator step of a per-bar analysis, run on the raw sequence after each new
// bar: 计算并挂载 when the plan has 计算指标 on, nothing otherwise (the moving averages
// included). Holds the plan by reference.
struct 逐K挂载 {
    const 计算方案& 方案;
    void operator()(K线序列视图 全序列) const {
        if (方案.计算指标) 计算并挂载(全序列, 方案);
    }
};
}  // namespace 指标计算器

namespace 均线工具 {
// Simple moving average of `周期` prices for the last bar, stepped from the "SMA_{周期}"
// entry of the previous bar's container when there is one. Throws 故障(取值)
// "普K序列 不能为空" for an empty sequence.
double 增量SMA(K线序列视图 普K序列, std::int64_t 周期, 计算方式 方式);
// Exponential moving average for the last bar from the previous average `前值` (the
// last bar's price when there is none). Throws like 增量SMA.
double 增量EMA(K线序列视图 普K序列, std::int64_t 周期, 计算方式 方式, std::optional<double> 前值);
}  // namespace 均线工具

}  // namespace kovra::indicators
