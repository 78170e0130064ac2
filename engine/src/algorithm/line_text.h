// The dump text of a line (虚线.获取数据文本): one line of text per stroke, segment or
// extended segment, written by the observer's dump so that two analysis runs can be
// compared line by line. It lives with the algorithms because a segment's text shows
// the split of its lines at its end point and its feature-slot state.
#pragma once

#include <string>

#include "structure/dash_line.h"

namespace kovra::algorithm {

// A stroke (标识 "笔"):
//   "{标识}, {序号}, {级别}, 文:({文.时间戳},{文 value}), 武:({武.时间戳},{武 value}), {有效性}"
// Any other line continues that text with
//   ", {lines}, ({left}, {middle}, {right}), (前: [...], 后: [...], 三: [...], 伤: {}),
//    实: [...], 虚: [...], 合: [...], {模式}, {前一缺口}, {前一结束位置}, {短路修正}"
// where lines is the number of 基础序列, the three booleans say which feature slots
// are filled, the four parts are those of 线段::分割序列 (split without a hub, so 三 is
// always empty), and the lists hold the display texts of their lines or hubs joined by
// ", ". A fractal's time is its mode-dependent 时间戳; its value is the stored feature
// value in the compact number format. Booleans are "True"/"False", absent values "None",
// other numbers plain decimal.
//
// Reads each field under its own lock, one at a time: a line that an analysis changes
// meanwhile may show fields from before and after the change. Fails with the internal
// failure of the display texts (a line whose direction cannot be read, a hub with fewer
// than three lines).
std::string 获取数据文本(const structure::虚线& 线);

}  // namespace kovra::algorithm
