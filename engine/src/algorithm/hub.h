// The hub analysis: finding hubs in a list of lines of one level and keeping a hub list
// up to date over a growing, changing list of lines. The record is structure/hub.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "structure/dash_line.h"
#include "structure/hub.h"
#include "support/undo.h"
#include "types/direction.h"

namespace kovra::algorithm {

using structure::中枢;
using structure::中枢指针;
using structure::分型指针;
using structure::虚线;
using structure::虚线指针;

// The base test: 左→中→右 chained and 左/右 overlapping on a stretch of positive length.
bool 基础检查(const 虚线& 左, const 虚线& 中, const 虚线& 右);
// Fails with 内部故障 "中枢.创建 基础检查失败".
中枢指针 创建(虚线指针 左, 虚线指针 中, 虚线指针 右, std::int64_t 级别, std::string_view 标识 = "");
// Numbers and appends; fails with "向中枢序列尾部添加 序号错误 前last={} > new_last={}".
void 向中枢序列尾部添加(序列<中枢指针>& 中枢序列, 中枢指针 新中枢);
// The first hub whose first line runs in `起始方向` (级别 0), or null.
中枢指针 从序列中获取中枢(std::span<const 虚线指针> 虚线序列, 相对方向 起始方向, std::string_view 标识);
// The incremental analysis over `虚线序列` into `中枢序列` (changed in place).
void 分析(std::span<const 虚线指针> 虚线序列, 序列<中枢指针>& 中枢序列, bool 跳过首部 = true,
          std::string_view 标识 = "", std::int64_t 层级 = 0);

// A hub list that stays where it is kept (a segment's inner hub list) while the analysis
// runs on it: the analysis reads its last hubs through `取` and records its changes,
// which only ever drop hubs from the end and append new ones; the caller writes the
// result back (`结果`) when `变` says there is one. Each push and pop counts as a write
// (undo::写计数), as they do on a 序列.
struct 尾改列 {
    std::size_t 原数 = 0;                                  // hubs in the kept list
    中枢指针 (*取)(const void* 源, std::size_t i) = nullptr;  // hub i of the kept list
    const void* 源 = nullptr;
    std::size_t 弹 = 0;             // dropped from the end of the kept list
    std::vector<中枢指针> 加;       // appended after what is left of it

    bool empty() const noexcept { return 原数 == 弹 && 加.empty(); }
    中枢指针 back() const { return 加.empty() ? 取(源, 原数 - 弹 - 1) : 加.back(); }
    void pop_back() {
        undo::记写();
        if (!加.empty()) 加.pop_back();
        else ++弹;
    }
    void push_back(中枢指针 h) {
        undo::记写();
        加.push_back(std::move(h));
    }
    bool 变() const noexcept { return 弹 != 0 || !加.empty(); }
    // The list after the analysis from the kept list `原` (its first 原数 − 弹 hubs, then
    // 加); nothing when that equals `原`.
    std::optional<std::vector<中枢指针>> 结果(const std::vector<中枢指针>& 原) const;
};
// The same analysis on such a list; `标识` is asked for the new hubs' label only when a
// hub is made.
void 分析(std::span<const 虚线指针> 虚线序列, 尾改列& 中枢序列, bool 跳过首部,
          std::string_view (*标识)(const void*), const void* 标识源);

}  // namespace kovra::algorithm
