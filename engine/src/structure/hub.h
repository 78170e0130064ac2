// The hub record `中枢`: the price zone in which at least three consecutive lines of one
// level overlap. The analysis that keeps a hub list up to date lives in
// algorithm/hub.h.
//
// A shared record. `级别` is fixed; the changeable fields (序号, 标识, 基础序列 and the
// two third lines) form one state block (中枢状态) behind one small read/write lock,
// held for one read or one replacement at a time; writes go through the state-record
// base, which offers the block to the forming-bar undo first (support/undo.h).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "structure/dash_line.h"
#include "support/lock.h"
#include "support/undo.h"
#include "types/direction.h"

namespace kovra::structure {

// The changeable fields of a hub, as one value.
struct 中枢状态 {
    std::int64_t 序号 = 0;
    std::string 标识;
    std::vector<虚线指针> 基础序列;
    虚线指针 第三买卖线;
    虚线指针 本级_第三买卖线;
};

struct 中枢 : undo::状态记录<中枢, 中枢状态> {
    // Takes the first three lines of `基础序列` (a shorter list whole).
    中枢(std::int64_t 序号, std::string 标识, std::int64_t 级别, std::vector<虚线指针> 基础序列);
    中枢(const 中枢&) = delete;
    中枢& operator=(const 中枢&) = delete;

    const std::int64_t 级别;
    // How many engine holders (hub sequences, inner hub lists of lines) hold this hub.
    undo::持有数 持有;

    std::int64_t 序号() const { return 读(&中枢状态::序号); }
    void 置序号(std::int64_t v);
    std::string 标识() const;
    void 置标识(std::string v);
    std::vector<虚线指针> 基础序列() const;
    // The lines copied into `出` (its capacity kept).
    void 取基础(std::vector<虚线指针>& 出) const;
    void 置基础序列(std::vector<虚线指针> v);
    // Keeps the first `n` lines.
    void 截断基础(std::size_t n);
    // `f(const std::vector<虚线指针>&)` over the lines under the read lock, without a copy.
    // `f` may read the lines (their own locks nest under this one) but not this hub.
    template <typename F>
    decltype(auto) 看基础(F&& f) const {
        return 看([&](const 中枢状态& s) -> decltype(auto) { return f(s.基础序列); });
    }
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
    // Both edges at once (高, 低), reading the first three lines once.
    std::pair<double, double> 区间() const;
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

    // What the last re-validation of the hub against its line list established: its
    // first `数` lines were present, chained and inside the zone, the last of them was
    // `末`, and the line after it in the list was `次` (held here, so that its address
    // cannot be reused by another record). Kept outside the state block, under its lock.
    struct 验证记 {
        const 虚线* 末 = nullptr;
        虚线指针 次;
        std::size_t 数 = 0;
        std::uint64_t 外部代 = 0;
        std::uint8_t 模式 = 0;
    };
    验证记 读验证记() const;
    void 置验证记(验证记 k);

private:
    验证记 验证记_;  // guarded by 锁_
    // The first three lines; fails with 内部故障 below three.
    std::array<虚线指针, 3> 前三() const;
};

// Sets the third line of the hub `h` from outside the analyses, copy-on-write: while an
// engine holder still holds `h`, a copy is made and changed and returned (the shared hub
// stays as it was); otherwise `h` itself is changed and returned.
中枢指针 写时设置第三买卖线(const 中枢指针& h, 虚线指针 线);

// "{标识}({高}, {低}, 元素数量: {}, [{lines}], {文} ===>>> {武})".
std::string 文本(const 中枢& h);
// "{标识}:{文.中.周期}..." chart title.
std::string 图表标题(const 中枢& h);
// The dump text "{}, {}, {}, 文:({},{}), 武:({},{}), {}, {}".
std::string 获取数据文本(const 中枢& h);

}  // namespace kovra::structure
