// Segments (线段): detection over a sequence of lines (strokes, or the segments of the
// level below), their feature sequences, and the gap rules and corrections that rewrite
// the tail of a segment list.
//
// The detection (segment.cpp) is incremental: each call re-validates the tail of the
// segment list it kept against the current lines, then feeds every line after the last
// segment's end into the last segment. The four correction rules, the split of a
// segment at its end point and the inner hubs live in segment_rules.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "structure/dash_line.h"
#include "structure/hub.h"
#include "structure/segment_feature.h"
#include "support/undo.h"
#include "types/direction.h"

namespace kovra::algorithm::线段 {

using structure::中枢;
using structure::中枢指针;
using structure::分型指针;
using structure::线段特征;
using structure::线段特征指针;
using structure::虚线;
using structure::虚线指针;
using 配置 = config::Kovra配置;

inline constexpr std::array<相对方向, 2> 默认关系序列{相对方向::向上, 相对方向::向下};

// ---- feature sequence ----------------------------------------------------------------
// 四象 ("老阳", "老阴", "小阳" or "少阴") and 获取缺口 are those of the records.
using structure::四象;
using structure::获取缺口;
// Whether a 四象 text is "老阳" or "老阴" (the segment began after a gap).
inline bool 老四象(std::string_view 象) { return 象.starts_with("老"); }
std::array<bool, 3> 特征序列状态(const 虚线& 段);
bool 特征分型终结(const 虚线& 段);
void _计算特征序列(虚线& 段, const 配置& c);
// Stores the first three slots of `候选` (at least three) and cuts 基础序列 after the
// right element's last line.
void 设置特征序列(虚线& 段, std::span<const 线段特征指针> 候选, int 调用点);

// ---- detection -----------------------------------------------------------------------
// What the search for the first segment found last time: no start among the triples
// ending before line 查至. The last lines it read are kept with their values; while the
// later of two neighbours among them is still in place with the same values, every line
// before it is unchanged too (a line sequence kept by the observer changes only at its
// end, and only its last two lines change in place), so the search resumes there.
struct 首段提示 {
    struct 线记 {
        虚线指针 线;
        分型指针 武;
        double 高 = 0, 低 = 0;
    };
    std::size_t 查至 = 0;
    std::uint8_t 模式 = 0;     // the global modes the lines were read under
    std::array<线记, 4> 末{};  // lines 查至 − 4 … 查至 − 1 (as many as there were)
};

// `接续`: the lines and segments are the observer's own, kept by earlier calls of this
// analysis over a line sequence that changes only at its end (consecutive lines
// chained); the tail re-sync then checks a segment's lines from its last one back.
void 分析(std::span<const 虚线指针> 笔序列, 序列<虚线指针>& 线段序列, const 配置& c, std::int64_t 层级 = 0,
          std::span<const 相对方向> 关系序列 = 默认关系序列, bool 接续 = false, 首段提示* 提示 = nullptr);
bool _开始条件(const 虚线& a, const 虚线& b, const 虚线& z, std::span<const 相对方向> 关系序列);
void _同步基础序列(虚线& 段, std::span<const 虚线指针> 笔序列, bool 接续 = false);
// Appends `段` (its private copy when another engine sequence holds it) and returns the
// record appended.
虚线指针 向序列中添加(序列<虚线指针>& 线段序列, 虚线指针 段, int 调用点, std::int64_t 层级);
// Removes the last segment, which must be `段`; null when the list is empty.
虚线指针 _从序列中删除(序列<虚线指针>& 线段序列, const 虚线指针& 段, int 调用点, std::int64_t 层级);
void 添加虚线(虚线& 段, const 虚线指针& 线);
void 刷新(虚线& 段, const 配置& c);
void 武斗(虚线& 段, const 分型指针& M, int 调用点);
// The checks and warnings of 武斗 for moving the end of `段` (running in `方向`) from `旧`
// to `M`, without writing; false when `M` is `旧` (nothing to do).
bool 武斗检查(const 虚线& 段, 相对方向 方向, const structure::分型& 旧, const 分型指针& M, int 调用点);

// ---- rules (segment_rules.cpp) ------------------------------------------------------
struct 分割 {
    std::vector<虚线指针> 前, 后, 三;
    虚线指针 伤;
};
虚线指针 查找贯穿伤(const 虚线& 段);
// With a hub, also records the hub's same-level third line.
分割 分割序列(const 虚线& 段, 中枢* 所属中枢 = nullptr);
bool 缺口突破(序列<虚线指针>& 线段序列, const 配置& c, std::int64_t 层级);
bool 非缺口下穿刺(序列<虚线指针>& 线段序列, const 配置& c, std::int64_t 层级);
bool 缺口后紧急修正(序列<虚线指针>& 线段序列, const 配置& c, std::int64_t 层级);
bool 修正(序列<虚线指针>& 线段序列, const 配置& c, std::int64_t 层级);
void 获取内部中枢序列(虚线& 段);

}  // namespace kovra::algorithm::线段
