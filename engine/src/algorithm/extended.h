// Extended segments (扩展线段): the lines of one level grouped into runs that start with
// three lines whose first and third overlap and grow two lines at a time while each
// following pair of same-direction lines leaves a gap; and the extended hubs of a hub.
//
// Like the segment detection, the analysis is incremental: each call re-validates the
// last extended segment against the current lines and continues from there. Earlier
// extended segments are never touched again.
#pragma once

#include <cstdint>
#include <span>

#include "structure/dash_line.h"
#include "structure/hub.h"
#include "support/undo.h"

namespace kovra::algorithm::线段 {

using structure::中枢;
using structure::中枢指针;
using structure::虚线;
using structure::虚线指针;

// Updates `线段序列` (the extended segments of the lines `虚线序列`) in place. With
// `当下分析` off the last extended segment is rebuilt from its first three lines on every
// call, so later changes of its lines are always reflected; with it on it is only
// continued from its last line. `深度` above 256 logs "线段.扩展分析 递归深度超出 256"
// and returns.
// `接续`: the lines and extended segments are the observer's own, kept by earlier calls
// over a line sequence that changes only at its end (consecutive lines chained); the
// validation then looks for the last extended segment's lines from its last one back.
void 扩展分析(std::span<const 虚线指针> 虚线序列, 序列<虚线指针>& 线段序列, bool 当下分析,
              std::int64_t 深度 = 0, bool 接续 = false);

// Keeps the lines of `段` that are still in `虚线序列` at their places and chained, an
// odd number of them (an even count loses its last line). The end is not touched.
void _验证序列(虚线& 段, std::span<const 虚线指针> 虚线序列);

// Makes `段` an extended segment (模式 "高低", 标识 "扩展" + its label) and appends it,
// numbered after the last one, which it must follow; returns the record appended (a
// private copy when another engine sequence holds `段`).
虚线指针 扩展向序列中添加(序列<虚线指针>& 线段序列, 虚线指针 段, int 调用点);

}  // namespace kovra::algorithm::线段

namespace kovra::algorithm {

// The extended hubs of hub `H` (at least nine lines): its lines grouped into extended
// segments, and the hubs of those, labelled "{H.标识}_扩展中枢_…", kept in `扩展中枢`.
void 获取扩展中枢(const structure::中枢& H, 序列<structure::中枢指针>& 扩展中枢, bool 当下分析);

}  // namespace kovra::algorithm
