// The single-timeframe analyzer `观察者`: every sequence the analysis of one instrument
// and one timeframe produces, and the per-bar pipeline that grows them.
//
// Locking: the observer owns one read/write lock over its whole state. Every public
// operation takes what it needs: the writers below take it for writing, `读` for
// reading. No operation calls back into its caller while holding it, and none holds it
// across a return, so callers never lock the observer themselves (and, from Python,
// must release the interpreter lock before calling; the binding does that).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "algorithm/bi.h"
#include "algorithm/segment.h"
#include "config/config.h"
#include "indicators/calculator.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "structure/dash_line.h"
#include "structure/fractal_obj.h"
#include "structure/hub.h"
#include "support/undo.h"

namespace kovra::business {

using structure::中枢指针;
using structure::虚线指针;
template <typename T>
using 层组 = std::vector<序列<T>>;

inline constexpr std::size_t 默认层次 = 3;

// Which level count: of segments, of extended segments, of mixed extended segments.
enum class 层次种类 : std::uint8_t { 线段, 扩展线段, 混合扩展线段 };

// What a stage unit (the stroke hubs; the segments, or the hubs, of one level) saw when
// it last ran: the version of its input and whether that run changed nothing. A unit
// that changed nothing has reached the fixed point of its rules for that input, so the
// per-bar pipeline skips it until its input changes. `代` is bumped by every change the
// stage inputs do not show (an undone version, a new configuration or mode, a reset, a
// moving last merged bar under a line's end): every unit then runs again.
struct 单元记忆 {
    std::uint64_t 代 = 0;
    std::uint64_t 输入 = 0;
    std::uint64_t 输出 = 1;    // bumped whenever a run changes something
    std::uint64_t 表输出 = 1;  // bumped when a run changes what the level above reads:
                               // the sequence, or a line's 序号, 有效性, 标识, 武 or 模式
    bool 稳定 = false;
    algorithm::线段::首段提示 首段;  // a segment level's search for its first segment
};
struct 阶段记忆 {
    std::uint64_t 代 = 1;
    std::uint8_t 模式 = 0;  // the global modes the units last ran under
    std::uint64_t 外部 = 0;  // undo::外部写代 when the units last ran
    // the last merged bar and its range when the units last ran (identity only: never
    // dereferenced)
    const kline::KovraK线* 末K = nullptr;
    double 末高 = 0, 末低 = 0;
    bool 末K变 = false;  // the same last bar with another range than at the last run
    单元记忆 笔中枢;
    // per family (segments, extended, mixed extended) and level: the lines, the hubs
    std::vector<单元记忆> 线[3], 枢[3];
    void 失效() noexcept { ++代; }
};

// Everything an observer holds. Readers see it through `观察者::读`, under the lock.
struct 观察者状态 {
    std::string 符号;
    std::int64_t 周期 = 0;
    std::optional<std::int64_t> 终止时间;  // from 手动终止 at construction
    std::shared_ptr<const config::Kovra配置> 配置;
    indicators::计算方案 指标方案;  // resolved from 配置

    std::vector<kline::K线指针> 普通K线序列;
    std::vector<kline::KovraK指针> 基础KovraK序列;  // the caller's; the pipeline never touches it
    std::vector<kline::KovraK指针> KovraK线序列;
    序列<structure::分型指针> 分型序列;
    序列<虚线指针> 笔序列;
    algorithm::区间极值索引 笔区间索引;  // derived: checks itself against the merged bars
    序列<中枢指针> 笔_中枢序列;
    阶段记忆 记忆;  // derived: which stages may be skipped
    层组<虚线指针> 线段序列组;
    层组<中枢指针> 中枢序列组;
    层组<虚线指针> 扩展线段序列组;
    层组<中枢指针> 扩展中枢序列组;
    层组<虚线指针> 混合扩展线段序列组;
    层组<中枢指针> 混合扩展中枢序列组;

    std::uint64_t 线段分析层次 = 默认层次;
    std::uint64_t 扩展线段分析层次 = 默认层次;
    std::uint64_t 混合扩展线段分析层次 = 默认层次;
};

class 观察者 {
public:
    // Empty sequences, three levels per group, the stop time from 配置.手动终止.
    static std::shared_ptr<观察者> 创建(std::string 符号, std::int64_t 周期,
                                        std::shared_ptr<const config::Kovra配置> 配置);
    观察者(const 观察者&) = delete;
    观察者& operator=(const 观察者&) = delete;

    // ---- readers: `f(const 观察者状态&)` under the read lock
    template <typename F>
    decltype(auto) 读(F&& f) const {
        std::shared_lock lock(锁_);
        return f(std::as_const(态_));
    }

    // ---- the pipeline
    // One bar, which the caller has already copied and gives away: the stop time, the
    // raw-bar append, indicators, merge and marking, then the stages of the layered
    // analysis. A failure throws 故障(运行) "[{符号}] 算法异常: {message}". A bar the
    // merged-bar step refuses (time order, prices, numbering) changes nothing; a failure
    // in a later stage keeps the changes made before it.
    void 处理K线(kline::K线指针 副本);
    // The same with the failure as the stage threw it, not wrapped into the observer's
    // message (the multi-timeframe analyzer logs the bare text).
    void 处理K线原样(kline::K线指针 副本);
    // The same, for a bar `造(const 观察者状态&)` builds under the write lock (so that it
    // can take the observer's symbol and timeframe without another lock round).
    template <typename F>
    void 处理K线以(F&& 造) {
        std::unique_lock lock(锁_);
        处理_(造(std::as_const(态_)));
    }

    // Rebuilds everything above the merged bars from the merged bars and their marks:
    // every interior merged bar's fractal goes through the stroke analysis, seeing the
    // merged bars only up to its right neighbour (as the bar-by-bar run saw them), then
    // the other stages run once over the complete history. Raw and merged bars stay as
    // they are. The groups get their levels as in 重置, with the same failures (before
    // anything changes); a failure of the analysis throws 故障(运行)
    // "[{符号}] 静态重新分析异常: {message}".
    void 静态重新分析();

    // Empties every sequence and gives the groups as many empty levels as the level
    // counts say; configuration, 符号, 周期 and the stop time stay. Counts whose empty
    // levels together exceed what the machine's physical memory holds fail with
    // 故障(取值) "分析层次过大: 线段分析层次={}, 扩展线段分析层次={},
    // 混合扩展线段分析层次={}; 物理内存最多容纳 {} 层", and running out of memory
    // throws std::bad_alloc; either way before anything changes.
    void 重置();

    // ---- settings
    // Replaces the configuration (the stop time stays).
    void 替换配置(std::shared_ptr<const config::Kovra配置> 配置);
    // A replacement decided before it can take the lock: the caller draws a number with
    // 配置票 when it decides (the binding does so with the interpreter lock held, and
    // converts the Python configuration object only afterwards, which lets other threads
    // run). A replacement drawn before the one now in place is dropped (false), so two
    // replacements racing for the lock end with the one decided last. A replacement
    // without a number counts as decided when it takes the lock.
    std::uint64_t 配置票() noexcept { return 票源_.fetch_add(1, std::memory_order_relaxed) + 1; }
    bool 替换配置(std::shared_ptr<const config::Kovra配置> 配置, std::uint64_t 票);
    // Symbol, timeframe and configuration at once (a bar file names the first two).
    void 置标的(std::string 符号, std::int64_t 周期, std::shared_ptr<const config::Kovra配置> 配置);
    std::uint64_t 分析层次(层次种类 k) const;
    // Takes effect at the next reset or static re-analysis.
    void 置分析层次(层次种类 k, std::uint64_t n);
    // Swaps `v` with the caller's merged-bar list (the old list comes back in `v`).
    void 换基础KovraK序列(std::vector<kline::KovraK指针>& v);

    // The change counter of an attached configuration object: records `计数` as seen and
    // says whether it differs from the one seen before (the caller then converts the
    // object and calls 替换配置). `已见配置计数` records without asking.
    bool 配置计数有变(std::uint64_t 计数) noexcept;
    void 已见配置计数(std::uint64_t 计数) noexcept { 已见计数_.store(计数, std::memory_order_relaxed); }

    观察者() = default;  // use 创建

private:
    void 处理_(kline::K线指针 副本);
    void 管线_(kline::K线指针 副本);  // 处理_ without the wrapping of failures
    // The configuration (with its indicator plan) and, when `符号` is given, symbol and
    // timeframe, replaced under one write lock.
    // `票` 0: decided now.
    bool 置标的_(std::string* 符号, std::int64_t 周期, std::shared_ptr<const config::Kovra配置> 配置,
                 std::uint64_t 票 = 0);
    void 重置_();

    mutable std::shared_mutex 锁_;
    观察者状态 态_;  // guarded by 锁_
    // The merged tail as it was before the still-forming raw bar, so that a new version
    // of that bar can take back what the old one did. Guarded by 锁_.
    kline::尾部快照 快照_;
    // What the stages did for the current version of the still-forming bar, taken back
    // before the next version of the same bar is analysed. Guarded by 锁_.
    undo::日志 日志_;
    std::atomic<std::uint64_t> 已见计数_{0};
    std::atomic<std::uint64_t> 票源_{0};
    std::uint64_t 配置票_ = 0;  // the number the configuration in place was decided at; guarded by 锁_
};

// Level `i` of a group, failing with 内部故障 when there is no such level.
[[noreturn]] void 层越界(std::size_t i, std::size_t n);
template <typename T>
序列<T>& 层(层组<T>& g, std::size_t i) {
    if (i >= g.size()) 层越界(i, g.size());
    return g[i];
}
template <typename T>
const 序列<T>& 层(const 层组<T>& g, std::size_t i) {
    if (i >= g.size()) 层越界(i, g.size());
    return g[i];
}

}  // namespace kovra::business
