// Where a stroke or segment could already have stopped (its stop positions), whether it
// has diverged at one of them (its divergence history), and whether a segment has
// diverged inside (against its last inner hub).
//
// The questions read an analyzer through `观察视图` (under the analyzer's read lock) and
// change none of its records: stop positions are new strokes and segments that belong
// to no sequence. A segment's inner divergence asks `买卖意义` about a line one level
// down, which asks these questions again about that line: the calls descend through
// the levels of the line's base sequences, never along the data.
#pragma once

#include <vector>

#include "algorithm/significance.h"
#include "kline/kovra_kline.h"
#include "structure/dash_line.h"

namespace kovra::algorithm::笔 {

// For each merged bar of the stroke at positions 3 … len − 2 marked as the stroke's
// turning kind (顶 for an upward stroke, 底 for a downward one): the stroke from the
// stroke's start to the fractal around that bar, kept when it has enough elements and
// its ends are the extremes of its bars. Empty below 5 merged bars.
std::vector<structure::虚线指针> 获取所有停顿位置(const structure::虚线& 筆, const 观察视图& 观察员);
// The merged bars of the stop positions at which all three MACD trend-divergence flags
// hold over the stop position's raw bars.
std::vector<kline::KovraK指针> 是否背驰过(const structure::虚线& 当前筆, const 观察视图& 观察员);

}  // namespace kovra::algorithm::笔

namespace kovra::algorithm::线段 {

// The segments the segment detection finds, line by line (each line preceded by its own
// stop positions), over the first split part of a first-level segment, when they end
// in the segment's direction. Empty for any other line.
std::vector<structure::虚线指针> 获取所有停顿位置(const structure::虚线& 段, const 观察视图& 观察员);
// The end merged bars of the stop positions (their inner hubs computed first) that
// diverge inside.
std::vector<kline::KovraK指针> 是否背驰过(const structure::虚线& 当前段, const 观察视图& 观察员);
// The third-last and last lines of the first split part (or the line that entered the
// last inner hub) against each other. Fails with 内部故障 "进入段.序号 >= 离开段.序号"
// when the entering line does not precede the leaving one.
bool 判断线段内部是否背驰(const structure::虚线& 当前段, const 观察视图& 观察员);

}  // namespace kovra::algorithm::线段
