// The hub analysis: finding hubs in a list of lines of one level and keeping a hub list
// up to date over a growing, changing list of lines. The record is structure/hub.h.
#pragma once

#include <cstdint>
#include <memory>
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

}  // namespace kovra::algorithm
