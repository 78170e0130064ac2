// The fractal `分型`: three consecutive merged bars seen as one turning point.
//
// An immutable shared record. It caches the middle bar's mark, time and fractal value
// when built; the process-wide 分型模式 decides whether readers get those cached
// values (on) or the middle bar's live ones (off), which the marking step may still
// change while the bar is among the last two.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kline/kovra_kline.h"
#include "support/undo.h"
#include "support/settings.h"
#include "types/direction.h"
#include "types/fractal.h"

namespace kovra::structure {

// Derives from enable_shared_from_this so that a record handed in from Python is
// shared with the engine's own handles (one control block, no Python reference).
struct 分型 : std::enable_shared_from_this<分型> {
    // Fails with 内部故障 "分型时间戳断言失败: 左={}, 中={}, 右={}" when 左 and 右 are
    // both given and the three times do not strictly increase. 中 must not be null.
    分型(kline::KovraK指针 左, kline::KovraK指针 中, kline::KovraK指针 右);

    const kline::KovraK指针 左;  // may be null
    const kline::KovraK指针 中;
    const kline::KovraK指针 右;  // may be null
    const 分型结构 存结构;        // the cached values (Python: _结构, _时间戳, _分型特征值)
    const std::int64_t 存时间戳;
    const double 存特征值;

    // The values every reader uses: cached with 分型模式 on, the middle bar's live ones
    // with it off (an absent mark reads as 散).
    分型结构 结构() const noexcept {
        return settings::分型模式() ? 存结构 : 中->分型().value_or(分型结构::散);
    }
    std::int64_t 时间戳() const noexcept { return settings::分型模式() ? 存时间戳 : 中->时间戳(); }
    double 分型特征值() const noexcept { return settings::分型模式() ? 存特征值 : 中->分型特征值(); }

    // (左→中, 中→右, 左→右) on the bars' (高, 低); nothing when 左 or 右 is absent.
    std::optional<std::array<相对方向, 3>> 关系组() const;
    // "强", "中", "弱" or "未知".
    const char* 强度() const;
    // True for a bottom whose middle MACD histogram is strictly below both neighbours'
    // (a top: strictly above); false without both neighbours, for other shapes, or
    // when a representative bar lacks MACD.
    bool 与MACD柱子分型匹配() const;
};

using 分型指针 = std::shared_ptr<分型>;

// "{结构}<{时间戳}, {分型特征值}, None: {左缺}, None: {右缺}>" (mode-dependent values,
// the compact number format, "True"/"False").
std::string 文本(const 分型& f);
// The field-by-field dump used inside failure messages.
std::string 字段文本(const 分型& f);

// The fractal around the first occurrence of `中` in `K线序列` (by identity; the
// position its 序号 names is tried first), or null when it is not there.
分型指针 从KovraK序列中获取分型(kline::KovraK序列视图 K线序列, const kline::KovraK线& 中);

// Appends `F` to `S` after the checks of the stroke analysis: the same shape as the
// last fails with 内部故障 "分型相同无法添加 {last} {F}"; a last fractal without a
// right bar logs a warning; the first must be a top or a bottom, else
// "首次添加分型不为 顶底 {F}".
void 向序列中添加(序列<分型指针>& S, 分型指针 F);

}  // namespace kovra::structure
