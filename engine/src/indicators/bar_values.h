// Indicator values read from and attached to bars.
//
// A raw bar holds its indicator snapshot as an immutable shared record (or none until
// the calculator attached one). Everything that reads indicators through bars lives
// here, beside the container: a bar without a snapshot reads as the empty container,
// exactly like a bar whose container holds no values.
//
// Thread notes: each read takes the bar's snapshot handle under its read lock for the
// pointer copy only; the snapshot itself never changes, so it is read without a lock.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "indicators/container.h"
#include "indicators/values.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"

namespace kovra::indicators {

// The container every bar without a snapshot reads as (the six standard names, no values).
const 指标容器& 空容器() noexcept;

// `f(const 指标容器&)` on the bar's snapshot, or on the empty container.
template <typename F>
auto 读指标(const kline::K线& k, F&& f) {
    const kline::指标快照 s = k.指标();
    return std::forward<F>(f)(s ? *s : 空容器());
}

// A copy of the bar's container (the empty container without a snapshot).
指标容器 指标副本(const kline::K线& k);

// Replaces the bar's snapshot by a copy of it changed by `f(指标容器&)`. Concurrent
// changes to one bar are not merged: the last one attached wins.
template <typename F>
void 改指标(kline::K线& k, F&& f) {
    auto c = std::make_shared<指标容器>(指标副本(k));
    std::forward<F>(f)(*c);
    k.置指标(std::move(c));
}

// The price of a bar for a price mode.
inline double 取价(const kline::K线& k, 计算方式 方式) noexcept {
    return 指标::K线取值(k.开盘价, k.高, k.低, k.收盘价, 方式);
}

// The histogram value of the bar's "macd" entry, when it holds a MACD value.
std::optional<double> MACD柱(const kline::K线& k);

// ---- MACD area over a bar range ---------------------------------------------------

struct MACD面积 {
    double 阳 = 0.0, 阴 = 0.0, 合 = 0.0, 总 = 0.0;
};
// Sums of the positive and negative MACD histogram values over the bars from 始 to 终
// (located by identity). Throws 故障(内部) "获取MACD: 始K线不在序列中",
// "获取MACD: 终K线不在序列中", or for 终 two or more positions before 始.
MACD面积 获取MACD(std::span<const kline::K线指针> 序列, const kline::K线& 始, const kline::K线& 终);

// ---- Merged bars against their representative bar's indicators ---------------------

// The representative raw bar's indicator agrees with the merged bar's mark (上/顶:
// MACD柱 > 0, RSI > RSI_SMA, K > D; 下/底: the reverse); false without a mark, with
// 散, or when a value is missing. The mark and the representative bar are each read
// once.
bool 与MACD柱子匹配(const kline::KovraK线& k);
bool 与RSI匹配(const kline::KovraK线& k);
bool 与KDJ匹配(const kline::KovraK线& k);

}  // namespace kovra::indicators
