// Whether the end of a stroke or segment has trading significance (`买卖意义`), and the
// indicator agreement tests on a merged bar that it asks first.
//
// The agreement tests read the three elementary matches of a merged bar (MACD
// histogram, KDJ, RSI against the bar's fractal mark) in the order M, J, R; the
// short-circuiting of each combination is part of its behaviour.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "config/config.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "structure/dash_line.h"

namespace kovra::algorithm {

bool 买卖点任意匹配(const kline::KovraK线& K);  // M or J or R
bool 买卖点全量匹配(const kline::KovraK线& K);  // M and J and R
bool 买卖点相对匹配(const kline::KovraK线& K);  // at least two of the three
// The conjunction of the tests the configuration switches on; false with none on.
bool 买卖点配置匹配(const kline::KovraK线& K, const config::Kovra配置& 配置);
// "全量", "任意", "配置" or "相对" (exact text); false for any other text.
bool KovraK买卖点模式(std::string_view 模式, const kline::KovraK线& K, const config::Kovra配置& 配置);

// What the line-level questions read of an analyzer: its raw bars, merged bars, strokes
// and configuration (the observer's, under its read lock).
struct 观察视图 {
    std::span<const kline::K线指针> 普K序列;
    kline::KovraK序列视图 KovraK序列;
    std::span<const structure::虚线指针> 笔序列;
    const config::Kovra配置& 配置;
};

}  // namespace kovra::algorithm

namespace kovra::algorithm {

// (whether the end of the stroke or segment `实线` has trading significance, why). Lines
// other than 笔, 线段 and 线段<线段> give (false, "标识不在范围内"); an end bar without
// complete KDJ values (false, "KDJ指标不完整"). The questions it asks of a segment ask it
// again about the segment's lines one level down; more than 64 nested calls (lines
// whose base sequences lead back to themselves) fail with 内部故障
// "虚线.买卖意义 递归深度超出 64 < {}".
std::pair<bool, std::string> 买卖意义(const structure::虚线& 实线, const 观察视图& 观察员);

}  // namespace kovra::algorithm
