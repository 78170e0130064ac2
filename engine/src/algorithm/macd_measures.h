// MACD measures on lines: histogram means over the raw bars of a stroke or segment,
// the end bar's histogram against those means and against the line's extreme, the
// three-element trend divergence over a bar list, same-sign runs of the histogram and
// the crossing statistics.
//
// All are pure: they read bars and lines and change nothing. Each bar's indicator
// snapshot is read under that bar's lock, one bar at a time; a line's end fractal under
// the line's lock. The histogram of a bar is the `MACD柱` of the entry under "macd" in
// its indicator container; a bar without such an entry is skipped as each measure says.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kline/bar.h"
#include "structure/dash_line.h"
#include "types/direction.h"

namespace kovra::algorithm {

using kline::K线;
using kline::K线指针;
using structure::虚线;

// The MACD entry of a bar as these measures read it (DIF and DEA may be absent).
struct MACD读数 {
    double 柱;
    std::optional<double> DIF, DEA;
};
std::optional<MACD读数> 读MACD(const K线& k);

// The raw bars of `线` in `普K序列`: from the first bar that is the record under the
// start fractal's middle merged bar through the first that is the record under the end
// fractal's (each found where its 序号 says first, confirmed by identity, else by a
// scan). Empty when either is absent or the end bar stands just before the start bar;
// an end bar further before the start fails with 内部故障
// "虚线.普K区间 终点在起点之前: 起点={}, 终点={}".
std::span<const K线指针> 线的普K(std::span<const K线指针> 普K序列, const 虚线& 线);
// The same range between two given bars.
std::span<const K线指针> 普K区间(std::span<const K线指针> 普K序列, const K线* 始, const K线* 终);

// Mean |MACD柱| over the line's bars (bars without an entry count in the divisor); 0.0
// for an empty range.
double 计算MACD柱子均值(std::span<const K线指针> 普K序列, const 虚线& 实线);
// Mean of the strictly positive histograms; nothing when there are none.
std::optional<double> 计算MACD柱子均值_阳(std::span<const K线指针> 普K序列, const 虚线& 实线);
// Mean magnitude of the strictly negative histograms; nothing when there are none.
std::optional<double> 计算MACD柱子均值_阴(std::span<const K线指针> 普K序列, const 虚线& 实线);

// The end bar's histogram x (the bar under 武.中, which need not be in the list) against
// the line: false whenever the end bar has no MACD entry.
bool 武之全量MACD均值(std::span<const K线指针> 普K序列, const 虚线& 实线);  // |x| < 均值
bool 武之MACD均值_阳(std::span<const K线指针> 普K序列, const 虚线& 实线);   // |x| < 均值_阳
bool 武之MACD均值_阴(std::span<const K线指针> 普K序列, const 虚线& 实线);   // |x| < 均值_阴
bool 武之MACD均值(std::span<const K线指针> 普K序列, const 虚线& 实线);      // _阴 for 向下, else _阳
// x is the largest histogram of the line (x > 0) or the smallest (x ≤ 0), exactly.
bool 武之MACD极值(std::span<const K线指针> 普K序列, const 虚线& 实线);

// [柱, DIF, DEA]: the last bar against the bar with the extreme value on the side of
// `方向` (向上: positive histograms, every other direction: negative ones): a new price
// extreme at the last bar with a weaker indicator there.
std::array<bool, 3> 计算K线序列MACD趋向背驰(std::span<const K线指针> 普K序列, 相对方向 方向);

// Same-sign runs of the histogram ("正" > 0, "负" ≤ 0); empty when the list is empty or
// its first bar has no entry; later bars without an entry are skipped.
std::vector<std::vector<double>> 计算MACD柱子分段(std::span<const K线指针> k线序列);

// A cluster of crossings: first and last position, and how many.
struct 交叉区域 {
    std::int64_t 始, 终, 数;
};
// Groups the positions of non-zero marks whose neighbours lie at most `最大间隔` apart;
// keeps the groups of at least `最少交叉数`.
std::vector<交叉区域> 密集区域按间隔(std::span<const std::int32_t> 交叉标记, std::uint64_t 最大间隔,
                                  std::uint64_t 最少交叉数);

struct MACD行为 {
    std::int64_t DIF上穿0 = 0, DIF下穿0 = 0, DEA上穿0 = 0, DEA下穿0 = 0, 金叉次数 = 0, 死叉次数 = 0;
    std::vector<交叉区域> 密集交叉区域;
};
// Zero-line crossings of DIF and DEA, golden and death crosses between consecutive bars,
// and the clusters of the crosses.
MACD行为 统计MACD行为(std::span<const K线指针> 普K序列, std::uint64_t 最大间隔, std::uint64_t 最少交叉数);

}  // namespace kovra::algorithm
