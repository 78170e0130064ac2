// The merged bar `KovraK线` and containment merging.
//
// Raw bars are folded into merged bars: a raw bar whose range contains, or lies inside,
// the last merged bar is merged into it in the direction of the move; a raw bar higher
// or lower on both ends starts a new merged bar. After each raw bar the shape of the
// last three merged bars marks them and yields a candidate fractal.
//
// A merged bar is a shared record. The fields that change while it is the last or
// second-to-last bar (序号, 时间戳, 高, 低, 分型特征值, 原始结束序号, and the one-byte
// 方向 and 分型 mark) are atomics: a reader on another thread sees the old or the new
// value of each, never a torn one, but no snapshot across fields. 标的K线 sits behind
// a small read/write lock. Only the analysis that owns the sequence (the observer,
// under its write lock) changes a merged bar. 标识 and 周期 are the tag of the raw bar
// it was created from, shared with that bar.
//
// The per-bar step leaves the candidate fractal to its caller as three merged bars;
// what a fractal is, and the indicators attached to the raw bars, belong to other
// areas (structure and indicators) that build on this one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kline/bar.h"
#include "kline/tag.h"
#include "support/lock.h"
#include "support/stamp.h"
#include "types/direction.h"
#include "types/fractal.h"

namespace kovra::kline {

class KovraK线 : public std::enable_shared_from_this<KovraK线> {
public:
    // Builds a record with no predecessor check (序号 0, 原始起始序号 = 原始结束序号 =
    // 原始序号, 分型特征值 = 高, 标识 and 周期 from 普k, which must not be null).
    // Prefer 创建KovraK.
    KovraK线(std::int64_t 时间戳, double 高, double 低, 相对方向 方向,
             std::optional<分型结构> 结构, std::int64_t 原始序号, K线指针 普k);
    KovraK线(const KovraK线&) = delete;
    KovraK线& operator=(const KovraK线&) = delete;

    // ---- fixed fields
    const std::string& 标识() const noexcept { return 标签_.标识(); }
    std::int64_t 周期() const noexcept { return 标签_.周期(); }
    std::int64_t 原始起始序号() const noexcept { return 原始起始序号_; }

    // ---- fields the merge and marking steps update (atomic, relaxed)
    std::int64_t 序号() const noexcept { return 序号_.load(std::memory_order_relaxed); }
    std::int64_t 时间戳() const noexcept { return 时间戳_.load(std::memory_order_relaxed); }
    double 高() const noexcept { return 高_.load(std::memory_order_relaxed); }
    double 低() const noexcept { return 低_.load(std::memory_order_relaxed); }
    double 分型特征值() const noexcept { return 特征值_.load(std::memory_order_relaxed); }
    std::int64_t 原始结束序号() const noexcept { return 结束序号_.load(std::memory_order_relaxed); }
    相对方向 方向() const noexcept { return 相对方向::从代码(方向_.load(std::memory_order_relaxed)); }
    std::optional<分型结构> 分型() const noexcept {
        const std::uint8_t c = 分型_.load(std::memory_order_relaxed);
        if (c == 无分型) return std::nullopt;
        return 分型结构::从代码(c);
    }

    void 置序号(std::int64_t v) noexcept { 序号_.store(v, std::memory_order_relaxed); }
    void 置时间戳(std::int64_t v) noexcept { 时间戳_.store(v, std::memory_order_relaxed); }
    void 置高(double v) noexcept {
        高_.store(v, std::memory_order_relaxed);
        区代_.store(stamp::新(), std::memory_order_release);
    }
    void 置低(double v) noexcept {
        低_.store(v, std::memory_order_relaxed);
        区代_.store(stamp::新(), std::memory_order_release);
    }
    // A new number after every change of 高 or 低 (support/stamp.h); read it before the
    // values it vouches for.
    std::uint64_t 区间代() const noexcept { return 区代_.load(std::memory_order_acquire); }
    void 置分型特征值(double v) noexcept { 特征值_.store(v, std::memory_order_relaxed); }
    void 置原始结束序号(std::int64_t v) noexcept { 结束序号_.store(v, std::memory_order_relaxed); }
    void 置方向(相对方向 v) noexcept { 方向_.store(v.值(), std::memory_order_relaxed); }
    void 置分型(std::optional<分型结构> v) noexcept {
        分型_.store(v ? v->值() : 无分型, std::memory_order_relaxed);
    }

    // ---- locked fields
    K线指针 标的K线() const {
        std::shared_lock lock(标的锁_);
        return 标的_;
    }
    void 置标的K线(K线指针 k) {
        std::unique_lock lock(标的锁_);
        标的_.swap(k);
    }  // the old handle is released outside the lock
    // The buy/sell labels of this bar. No operation adds one (trading points are built
    // by callers, beside the bars), so the record keeps no set and this is always empty.
    std::set<std::string> 买卖点信息() const { return {}; }

    // A new record with a copy of every field (标的K线 stays the same raw-bar record).
    std::shared_ptr<KovraK线> 镜像() const;

private:
    static constexpr std::uint8_t 无分型 = 0xFF;

    std::atomic<std::int64_t> 序号_;
    std::atomic<std::int64_t> 时间戳_;
    std::atomic<double> 高_;
    std::atomic<double> 低_;
    std::atomic<double> 特征值_;
    std::atomic<std::int64_t> 结束序号_;
    std::atomic<std::uint64_t> 区代_{0};
    std::int64_t 原始起始序号_;  // fixed after construction, like 标签_
    序列标签 标签_;
    std::atomic<std::uint8_t> 方向_;
    std::atomic<std::uint8_t> 分型_;
    mutable 读写锁 标的锁_;
    K线指针 标的_;  // guarded by 标的锁_
};

using KovraK指针 = std::shared_ptr<KovraK线>;
using KovraK序列视图 = std::span<const KovraK指针>;

// "{标识}<{序号}, {分型}, {周期}, {方向}, {时间戳}, {高}, {低}>": the mark as its bare
// name or "None", the direction as "相对方向.向上", 高 and 低 in the compact format.
std::string 文本(const KovraK线& k);

// A new merged bar. Fails with 内部故障 "KovraK高/低不能为NaN: 高={}, 低={}" or
// "KovraK高必须>=低: 高={}, 低={}" (shortest decimal format); with a predecessor,
// 序号 = its 序号 + 1 (see 下一序号) and the new range must lie strictly above or below
// it, else "创建KovraK 包含关系: {关系}\n  之前: {之前}\n  当前: {当前}".
KovraK指针 创建KovraK(std::int64_t 时间戳, double 高, double 低, 相对方向 方向,
                      std::optional<分型结构> 结构, std::int64_t 原始序号, K线指针 普k,
                      const KovraK线* 之前 = nullptr);

// ---- The merge step -----------------------------------------------------------------

enum class 合并状态 : std::uint8_t { 新建, 创建, 替换, 兼并 };
std::string_view 文本(合并状态 s) noexcept;

// Merges raw bar `R` into the merged sequence `K` (see the file comment). Failures:
// the creation checks of 创建KovraK, the relation's NaN failure, and 内部故障
// "兼并: 不可追加不连续元素 KovraK.原始结束序号: {}, 当前普K.序号: {}". `合并替换` only
// changes the status text ("替换" instead of "兼并").
合并状态 合并(std::vector<KovraK指针>& K, const K线指针& R, bool 合并替换);

// Marks the last three merged bars by their shape and returns the candidate fractal's
// bars (左, 中, 右), or nothing with fewer than three merged bars. 左 and 右 may be
// null (a rise or fall has no right bar yet); 中 never is.
struct 候选三元 {
    KovraK指针 左, 中, 右;
};
std::optional<候选三元> 标记(std::span<const KovraK指针> K);

// The state of the merged tail before one raw bar was merged: the sequence length, the
// last merged bar's mutable fields and the marks of the one before it. Restoring it
// takes back everything that raw bar's merge and marking did, so that a new version of
// the still-forming bar merges as if the old version had never been seen.
struct 尾部快照 {
    std::int64_t 原始序号 = -1;  // the raw bar it was taken for; -1: none
    std::size_t 长度 = 0;
    struct 末项 {
        std::int64_t 序号, 时间戳, 原始结束序号;
        double 高, 低, 特征值;
        相对方向 方向;
        std::optional<分型结构> 分型;
        K线指针 标的;
    };
    std::optional<末项> 末;
    std::optional<分型结构> 前分型;
    double 前特征值 = 0.0;

    void 记录(std::span<const KovraK指针> K, std::int64_t 原始序号);
    void 恢复(std::vector<KovraK指针>& K) const;
};

// ---- The per-bar step ---------------------------------------------------------------

// A reference to a step the caller runs on the raw sequence after the new bar took its
// place and before the merge (the observer attaches the new bar's indicators there).
// It refers to a callable `void(std::span<const K线指针>)` without owning it, so the
// callable must outlive the call it is passed to; built from nullptr it is empty.
class 追加后步骤 {
public:
    追加后步骤(std::nullptr_t = nullptr) noexcept {}
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, 追加后步骤> &&
                 std::is_invocable_v<F&, std::span<const K线指针>>)
    追加后步骤(F&& f) noexcept  // NOLINT(bugprone-forwarding-reference-overload): guarded by requires
        : 对象_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          调用_([](void* o, std::span<const K线指针> s) { (*static_cast<std::remove_reference_t<F>*>(o))(s); }) {}

    explicit operator bool() const noexcept { return 调用_ != nullptr; }
    void operator()(std::span<const K线指针> 普K序列) const { 调用_(对象_, 普K序列); }

private:
    void* 对象_ = nullptr;
    void (*调用_)(void*, std::span<const K线指针>) = nullptr;
};

// One raw bar through the merged-bar step, on sequences the caller owns:
//  1. `副本` (already a copy the caller gives away) takes `标识` (its 周期 stays);
//  2. raw-bar append by time: the first keeps its 序号; an equal 时间戳 replaces the last
//     bar and takes its 序号; an older one fails with 内部故障 "时序错误: 之前={}, 当前={}";
//     a newer one gets the last 序号 + 1 (see 下一序号);
//  3. `追加后` on the whole raw sequence, when given (the indicators);
//  4. the merge step; 5. the marking and the candidate fractal's bars.
// A bar the merge step cannot take is refused before step 2 changes anything, with the
// message the step would give: a NaN high or low (the relation's failure with the merged
// bar it meets, or the creation check when there is none) and a high below the low (the
// creation check, also for a bar that would be merged into the last one). So a refused
// bar leaves both sequences as they were, and the next bar goes in as if it had never
// been given.
// An update of the still-forming bar first takes back what the old version did to the
// merged tail, so that it merges as if the old version had never been seen. With
// `快照` (the observer keeps one) that is a constant-time restore, and each new raw bar
// records the tail before it; without it the tail is rebuilt from the sequences
// (see 撤回).
struct 分析结果 {
    合并状态 状态;
    std::optional<候选三元> 候选;  // nothing with fewer than three merged bars
};
分析结果 分析(K线指针 副本, std::vector<K线指针>& 普K序列, std::vector<KovraK指针>& K,
              std::string_view 标识, 追加后步骤 追加后, bool 合并替换, 尾部快照* 快照);

// Takes back what raw bar `n` did to the merged tail, from the sequences alone:
// `普K序列` ends with the new version of bar `n`, the raw bars before it carry the
// numbers n-1, n-2, …. Costs one step per raw bar of the last merged bar.
void 撤回(std::vector<KovraK指针>& K, std::span<const K线指针> 普K序列, std::int64_t n);

// ---- Utilities -----------------------------------------------------------------------

// The time of the bar in `基线` (another timeframe's merged bars) that matches `k`:
// scanning from the end, the first bar within the time window and with a fractal
// value within 2.220446049250313e-16; k's own time when none (or 基线 is empty).
std::int64_t 时间戳对齐(KovraK序列视图 基线, const KovraK线& k);

// Positions (始, 终) for 截取: each the first bar that is it or has its time. Fails
// with 故障(取值) "始 不在序列中", "终 不在序列中" or "始 排序在 终 之后".
std::pair<std::size_t, std::size_t> 截取范围(KovraK序列视图 序列, const KovraK线& 始, const KovraK线& 终);

}  // namespace kovra::kline
