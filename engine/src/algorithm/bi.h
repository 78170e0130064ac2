// Stroke detection: candidate fractals in, the confirmed fractal sequence and the
// stroke sequence (stroke i runs from fractal i to fractal i+1) out.
//
// A new fractal may extend the last stroke (a more extreme fractal of the same kind
// replaces the last end), start a new stroke, be dropped, or trigger corrections in
// which truer extremes between two fractals are fed back into the same procedure.
// Those corrections nest: on ordinary data thousands deep. The procedure therefore runs
// as a loop over an explicit stack of pending continuations, in exactly the order the
// nested form would, with constant native stack use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "support/undo.h"
#include "config/config.h"
#include "algorithm/run_extremes.h"
#include "kline/kovra_kline.h"
#include "structure/dash_line.h"
#include "structure/fractal_obj.h"

namespace kovra::algorithm::笔 {

using kline::KovraK序列视图;
using algorithm::区间;
using algorithm::区间极值;
using algorithm::区间极值索引;
using structure::分型指针;
using structure::虚线;
using structure::虚线指针;

// What a caller knows beyond the arguments: an index of run extremes over the same
// merged-bar sequence from call to call, and whether the stroke sequence is chained
// (each stroke starts at the fractal the one before ends at; the finding of strokes by
// bar then stops at the first stroke ending before the bar).
struct 分析选项 {
    区间极值索引* 索引 = nullptr;
    bool 笔序列相连 = false;
};

// One analysis step for `当前分型` (nothing happens for null). `KovraK序列` is read
// only and may end before the observer's last merged bar (the static re-analysis
// shows each fractal the bars as they were when it was formed). Returns the correction
// counter after every nested step (held at the int64 bounds).
std::int64_t 分析(分型指针 当前分型, 序列<分型指针>& 分型序列, 序列<虚线指针>& 笔序列,
                  KovraK序列视图 KovraK序列, std::int64_t 递归层次, const config::Kovra配置& 配置,
                  分析选项 选项 = {});

// Whether every stroke starts at the fractal (the same record) the one before ends at.
bool 相连(std::span<const 虚线指针> 笔序列);

// Removes the last fractal and the last stroke (each if present); the removed stroke
// must end at the removed fractal (else 内部故障 "最后一笔终点错误{调用点}") and is
// marked invalid.
void _移除最后一笔(序列<分型指针>& 分型序列, 序列<虚线指针>& 笔序列, int 调用点);
// Appends the fractal under the fractal-append rules, then the stroke: it must follow
// the last stroke (内部故障 "笔.向序列中添加 不连续 {} {}"), takes the next 序号, and is
// invalid while its end fractal lacks a neighbour bar.
void _添加新笔(序列<分型指针>& 分型序列, 序列<虚线指针>& 笔序列, 分型指针 F,
               虚线指针 Q, int 调用点);

// The run from bar A to bar B inclusive, located by identity (the position each bar's
// 序号 names first); nothing when either is missing. B before A gives an empty run.
std::optional<区间> 区间查找(KovraK序列视图 K, const kline::KovraK线* A, const kline::KovraK线* B);

// Positions of the extreme bars of a run (NaN skipped; among equal values the earliest,
// or the latest with 取后者; a run without comparable values gives its first bar; an
// empty run nothing), and of the second extremes (the extreme among the bars whose
// value differs from the run's extreme; nothing when no bar differs).
std::optional<std::size_t> _区间最高K(KovraK序列视图 K, 区间 r, bool 取后者);
std::optional<std::size_t> _区间最低K(KovraK序列视图 K, 区间 r, bool 取后者);
std::optional<std::size_t> _区间次高K(KovraK序列视图 K, 区间 r, bool 取后者);
std::optional<std::size_t> _区间次低K(KovraK序列视图 K, 区间 r, bool 取后者);

// The element count of a candidate stroke over run `r` (its extremes read through the
// index of 选项 when given).
std::int64_t _有效元素数量(KovraK序列视图 K, 区间 r, std::span<const 虚线指针> 笔序列,
                           const config::Kovra配置& 配置, 分析选项 选项 = {});
// Whether the end of candidate stroke `Q` lies beyond its start in its direction.
bool _成笔检查(const 虚线& Q, const config::Kovra配置& 配置);

虚线指针 以文会友(std::span<const 虚线指针> 笔序列, const structure::分型* 文);
虚线指针 以武会友(std::span<const 虚线指针> 笔序列, const structure::分型* 武);
// The last stroke with `文.中.序号 − 偏移 ≤ K.序号 ≤ 武.中.序号` of K's series; with
// `相连` the search stops at the first stroke (from the back) ending before K.
虚线指针 根据KovraK找笔(std::span<const 虚线指针> 笔序列, const kline::KovraK线& K, std::int64_t 偏移 = 1,
                      bool 相连 = false);

}  // namespace kovra::algorithm::笔
