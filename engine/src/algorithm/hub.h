// The hub `中枢`: the price zone in which at least three consecutive lines of one
// level overlap, and the incremental analysis that keeps a hub list up to date over a
// growing, changing list of lines.
//
// A shared record. 标识, 基础序列 and the two third lines sit behind their own small
// read/write locks (one read or one replacement at a time); 序号 and 级别 are plain
// fields written only before the hub is shared.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "structure/dash_line.h"
#include "support/lock.h"
#include "types/direction.h"

namespace kovra::algorithm {

class 变更日志;

using structure::中枢指针;
using structure::分型指针;
using structure::虚线;
using structure::虚线指针;

struct 中枢 : std::enable_shared_from_this<中枢> {
    // Takes the first three lines of `基础序列` (a shorter list whole).
    中枢(std::int64_t 序号, std::string 标识, std::int64_t 级别, std::vector<虚线指针> 基础序列);
    中枢(const 中枢&) = delete;
    中枢& operator=(const 中枢&) = delete;

    std::int64_t 序号;
    std::int64_t 级别;

    std::string 标识() const;
    void 置标识(std::string v);
    std::vector<虚线指针> 基础序列() const;
    void 置基础序列(std::vector<虚线指针> v);
    // The number of lines, the first and the last line (null without lines), without
    // copying the list.
    std::size_t 基础数量() const;
    虚线指针 基础首项() const;
    虚线指针 基础末项() const;
    虚线指针 第三买卖线() const;
    void 置第三买卖线(虚线指针 v);
    虚线指针 本级_第三买卖线() const;
    void 置本级_第三买卖线(虚线指针 v);

    // Zone edges from the first three lines; fail with 内部故障 below three lines.
    double 高() const;
    double 低() const;
    // Over all lines; 0.0 without lines.
    double 高高() const;
    double 低低() const;
    // The flip of the first line's direction; 文 of the first line, 武 of the last,
    // the last line (离开段): all fail with 内部故障 without lines.
    相对方向 方向() const;
    分型指针 文() const;
    分型指针 武() const;
    虚线指针 离开段() const;

    // Extension by one line: push it, then clear 本级_第三买卖线 and 第三买卖线.
    void 添加虚线(虚线指针 线);
    // Whether the hub is complete (see the stroke/segment rules in the .cpp).
    bool 完整性(std::string_view 虚实 = "合") const;
    // "中枢之上", "中枢之下" or "中枢之中".
    const char* 当前状态() const;

    // A new record with every field copied (the lines are the same records).
    中枢指针 复制() const;

private:
    // The first three lines; fails with 内部故障 below three.
    std::array<虚线指针, 3> 前三() const;

    mutable 读写锁 标识锁_, 基础锁_, 第三锁_, 本级锁_;
    std::string 标识_;
    std::vector<虚线指针> 基础_;
    虚线指针 第三_;
    虚线指针 本级第三_;
};

// The base test: 左→中→右 chained and 左/右 overlapping on a stretch of positive length.
bool 基础检查(const 虚线& 左, const 虚线& 中, const 虚线& 右);
// Fails with 内部故障 "中枢.创建 基础检查失败".
中枢指针 创建(虚线指针 左, 虚线指针 中, 虚线指针 右, std::int64_t 级别, std::string_view 标识 = "");
// Numbers and appends; fails with "向中枢序列尾部添加 序号错误 前last={} > new_last={}".
void 向中枢序列尾部添加(std::vector<中枢指针>& 中枢序列, 中枢指针 新中枢, 变更日志* 日志 = nullptr);
// The first hub whose first line runs in `起始方向` (级别 0), or null.
中枢指针 从序列中获取中枢(std::span<const 虚线指针> 虚线序列, 相对方向 起始方向, std::string_view 标识);
// The incremental analysis over `虚线序列` into `中枢序列` (changed in place). With a
// journal, every change to the list and to a hub that existed before the call is
// recorded so that it can be taken back.
void 分析(std::span<const 虚线指针> 虚线序列, std::vector<中枢指针>& 中枢序列, bool 跳过首部 = true,
          std::string_view 标识 = "", std::int64_t 层级 = 0, 变更日志* 日志 = nullptr);

// "{标识}({高}, {低}, 元素数量: {}, [{lines}], {文} ===>>> {武})".
std::string 文本(const 中枢& h);
// "{标识}:{文.中.周期}..." chart title.
std::string 图表标题(const 中枢& h);
// The dump text "{}, {}, {}, 文:({},{}), 武:({},{}), {}, {}".
std::string 获取数据文本(const 中枢& h);

}  // namespace kovra::algorithm
