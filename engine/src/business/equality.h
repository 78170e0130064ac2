// Field-by-field comparison of analysis records, observers and multi-timeframe
// analyzers, with a float tolerance, naming the first difference.
//
// Each comparison returns (equal, text): on a difference the text names it (nested
// records embed their own text after " >> "); otherwise it says what was checked. Two
// floats differ only when 容差 < |a - b|, so a NaN on either side never differs and a
// negative tolerance makes every float differ. Fields are checked in a fixed order per
// record and the first difference ends the comparison.
//
// Records are read in place: a field behind a record's lock is read under it (A's and
// B's together, for that one check and the nested comparisons it starts); lists are
// walked under those locks without a copy. An observer comparison holds both
// observers' read locks to its end; an analyzer comparison holds them for one pair of
// observers at a time. Nothing is written.
//
// Nesting is bounded: a comparison whose nested records would take more than a fixed
// amount of this thread's stack (records referring to each other in a loop, or a
// pathological depth) fails with 内部故障 "结构比较嵌套过深".
#pragma once

#include <string>
#include <utility>

#include "business/multi_frame.h"
#include "business/observer.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "structure/dash_line.h"
#include "structure/fractal_obj.h"
#include "structure/hub.h"
#include "structure/segment_feature.h"

namespace kovra::business {

using 比较结果 = std::pair<bool, std::string>;

inline constexpr double 默认容差 = 1e-9;

比较结果 K线相等(const kline::K线& A, const kline::K线& B, double 容差);
比较结果 KovraK线相等(const kline::KovraK线& A, const kline::KovraK线& B, double 容差);
// The shape, time and value compared are the ones the fractal stored when it was built,
// whatever 分型模式 says.
比较结果 分型相等(const structure::分型& A, const structure::分型& B, double 容差);
比较结果 线段特征相等(const structure::线段特征& A, const structure::线段特征& B, double 容差);
比较结果 中枢相等(const structure::中枢& A, const structure::中枢& B, double 容差);
比较结果 虚线相等(const structure::虚线& A, const structure::虚线& B, double 容差);

// Counts of merged bars and fractals, then strokes, stroke hubs and the segments and
// hubs of each level below the smaller of the two level counts, element by element.
// A level the count names but the observer does not hold fails with 内部故障.
比较结果 观察者相等(const 观察者& a, const 观察者& b, double 容差);
// The period lists, then the observers of each period of `a` in order.
比较结果 立体分析器相等(const 立体分析器& a, const 立体分析器& b, double 容差);

}  // namespace kovra::business
