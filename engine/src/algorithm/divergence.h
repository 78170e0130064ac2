// Divergence (背驰): whether a line leaving a structure is weaker than the line that
// entered it — price goes further, momentum does not.
//
// Three elementary tests on a pair of lines of one kind (进入段 the earlier, 离开段 the
// later): the MACD histogram area, the price slope and the price measure (the length of
// the line in the time-price plane); and their combinations. All are pure. The areas
// read each bar's indicator snapshot under its own lock; the lines' fields are read
// under theirs.
#pragma once

#include <span>
#include <string_view>

#include "config/config.h"
#include "kline/bar.h"
#include "structure/dash_line.h"

namespace kovra::algorithm::背驰分析 {

using kline::K线指针;
using structure::虚线;

// Sums of the histogram over the bars between the line's start and end bars (located
// by identity; either order): values ≥ 0 into 阳, the others into 阴 (negative). (0, 0)
// when either bar is absent.
struct MACD面积 {
    double 阳 = 0.0, 阴 = 0.0;
};
MACD面积 线的MACD面积(std::span<const K线指针> K线序列, const 虚线& 线);

// Area of 进入段 > area of 离开段: 阳 + |阴| with 方式 "总", else the side of 进入段's
// direction. No new extreme is required.
bool MACD背驰(const 虚线& 进入段, const 虚线& 离开段, std::span<const K线指针> K线序列,
              std::string_view 方式 = "总");
// A new extreme and a flatter slope (value change per second of the end fractals);
// false when either line's ends share their time.
bool 斜率背驰(const 虚线& 进入段, const 虚线& 离开段);
// A new extreme and a shorter line (√(dt² + dv²), seconds and price).
bool 测度背驰(const 虚线& 进入段, const 虚线& 离开段);

// MACD (方式 "总"), 测度 and 斜率 in that order: all of them / any of them (both
// stopping early) / at least two (all evaluated).
bool 全量背驰(const 虚线& 进入段, const 虚线& 离开段, std::span<const K线指针> 普K序列);
bool 任意背驰(const 虚线& 进入段, const 虚线& 离开段, std::span<const K线指针> 普K序列);
bool 任选背驰(const 虚线& 进入段, const 虚线& 离开段, std::span<const K线指针> 普K序列);
// The conjunction of the tests the configuration switches on (线段内部背驰_MACD, _测度,
// _斜率, in that order); false with none on.
bool 配置背驰(const 虚线& 进入段, const 虚线& 离开段, std::span<const K线指针> 普K序列, const config::Kovra配置& 配置);
// "全量", "任意", "配置" or "相对" (two of three); false for any other text.
bool 背驰模式(const 虚线& 进入段, const 虚线& 离开段, std::span<const K线指针> 普K序列, const config::Kovra配置& 配置,
              std::string_view 模式);

}  // namespace kovra::algorithm::背驰分析
