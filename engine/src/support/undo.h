// Taking back what one version of the still-forming bar did.
//
// The observer sees the still-forming bar several times, once per update. A run fed
// with those versions must end exactly like a run fed only final versions, so
// everything the analyses change while one version is processed is written to a
// journal (`日志`) and taken back, newest first, before the next version is analysed.
//
// Nothing at a change site has to remember this:
// - Shared records keep their changeable fields in one state block and derive from
//   `状态记录`, whose writers call `存档点::将改` first; it saves the whole block once per
//   version, and a record made during the version is never saved (it cannot outlive the
//   version's undo). A new record kind or field needs no undo code.
// - Sequences that the observer owns are `序列<T>`; their appends and removals journal
//   themselves.
// Recording happens only inside a `记录` scope on the current thread (the observer
// opens one around its stages); everywhere else the journal is absent and the same
// code records nothing.
//
// `序列<T>` also counts, on each record that asks for it, how many engine sequences
// hold it (`持有数`). The copy-on-write rules ("is this record still shared by the
// engine?") read that count, never a reference count that other holders can change.
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <utility>
#include <vector>

#include "support/stamp.h"

#include "support/lock.h"

namespace kovra::undo {

class 日志;

namespace detail {
inline thread_local 日志* t_当前 = nullptr;
inline thread_local std::uint64_t t_写计数 = 0;
}  // namespace detail

// The journal changes are recorded into on this thread, or null.
inline 日志* 当前() noexcept { return detail::t_当前; }

// How many changes of shared records and engine sequences this thread has made, journal
// or not: a stage that leaves it unchanged has changed nothing.
inline std::uint64_t 写计数() noexcept { return detail::t_写计数; }
inline void 记写() noexcept { ++detail::t_写计数; }

// Bumped before a caller outside the observers (a class method called from Python) runs
// an analysis on records it hands in, which may be records an observer holds: observers
// then run every stage again instead of trusting what they saw last.
namespace detail {
inline std::atomic<std::uint64_t> g_外部写{0};
inline std::atomic<std::uint64_t> g_撤销代{0};
}  // namespace detail
inline void 外部写() noexcept { detail::g_外部写.fetch_add(1, std::memory_order_relaxed); }
inline std::uint64_t 外部写代() noexcept { return detail::g_外部写.load(std::memory_order_relaxed); }
// Bumped whenever a journal takes changes back: what a record remembers about its own
// state outside its state block is void from then on.
inline std::uint64_t 撤销代() noexcept { return detail::g_撤销代.load(std::memory_order_relaxed); }

// A saved state block: restores itself into its record.
struct 存档 {
    virtual ~存档() = default;
    virtual void 恢复() = 0;
    // Done with: drops what it holds and goes back to its kind's pool (or is deleted).
    virtual void 回收() noexcept = 0;
};
struct 回收器 {
    void operator()(存档* p) const noexcept { p->回收(); }
};
using 存档指针 = std::unique_ptr<存档, 回收器>;

namespace detail {

// Saved blocks of one record kind, kept for reuse by the thread that finished with them:
// one version of a bar saves a few records, so a handful of blocks serve every bar
// without touching the allocator, and a reused block's value is overwritten in place
// (its strings and lists keep their capacity). A pooled block still holds the handles
// of the state it last saved until it is reused; at most `上限` per kind and thread.
template <typename R, typename S>
struct 块 final : 存档 {
    std::shared_ptr<R> 记录;
    S 值;
    void 恢复() override { 记录->导入状态(std::move(值)); }
    void 回收() noexcept override;
};

template <typename R, typename S>
struct 块池 {
    static constexpr std::size_t 上限 = 32;
    std::vector<块<R, S>*> 空闲;
    // Set once the thread's pool is gone (thread or process exit): blocks finished with
    // after that are simply deleted.
    static inline thread_local bool 已毁 = false;
    ~块池() {
        已毁 = true;
        for (auto* b : 空闲) delete b;
    }
    static 块池& 本线程() {
        thread_local 块池 p;
        return p;
    }
};

template <typename R, typename S>
void 块<R, S>::回收() noexcept {
    记录.reset();
    if (!块池<R, S>::已毁) {
        auto& 池 = 块池<R, S>::本线程().空闲;
        if (池.size() < 块池<R, S>::上限) {
            try {
                池.push_back(this);
                return;
            } catch (...) {
            }
        }
    }
    delete this;
}

}  // namespace detail

class 日志 {
public:
    日志() noexcept { 新版本(); }
    日志(const 日志&) = delete;
    日志& operator=(const 日志&) = delete;
    ~日志() { 清空(); }

    // Starts a new version: records save their state again before their first change.
    void 新版本() noexcept;
    std::uint64_t 版本() const noexcept { return 版本_; }

    // Takes back every recorded change, newest first, and empties the journal. Must run
    // outside any recording scope.
    void 撤销();
    // Forgets the recorded changes (the version stands).
    void 清空() noexcept;
    bool 空() const noexcept { return 条目_.empty(); }

    // ---- used by records and sequences -------------------------------------------------
    // Saves the state block of record `r`: `r.导出状态(S&)` fills a block reused from
    // this thread's pool; restoring calls `r.导入状态(S&&)`.
    template <typename S, typename R>
    void 存(R& r) {
        auto& 池 = detail::块池<R, S>::本线程().空闲;
        存档指针 p;
        if (池.empty()) {
            p.reset(new detail::块<R, S>());
        } else {
            p.reset(池.back());
            池.pop_back();
        }
        auto* b = static_cast<detail::块<R, S>*>(p.get());
        r.导出状态(b->值);
        b->记录 = r.shared_from_this();
        条目_.emplace_back().档 = std::move(p);
    }
    // A sequence change: `撤(e)` takes it back, `弃(e)` (optional) releases what the
    // entry holds when the change stands.
    struct 条目 {
        void (*撤)(条目&) = nullptr;
        void (*弃)(条目&) = nullptr;
        void* 目标 = nullptr;
        std::shared_ptr<void> 持有;
        存档指针 档;
    };
    条目& 记() { return 条目_.emplace_back(); }

private:
    std::vector<条目> 条目_;
    std::uint64_t 版本_ = 0;
};

// Makes `j` the current thread's journal for its lifetime (scopes nest).
class 记录 {
public:
    explicit 记录(日志& j) noexcept : 之前_(detail::t_当前) { detail::t_当前 = &j; }
    ~记录() { detail::t_当前 = 之前_; }
    记录(const 记录&) = delete;
    记录& operator=(const 记录&) = delete;

private:
    日志* 之前_;
};

// Embedded in a shared record: the version its state was last saved in.
class 存档点 {
public:
    // Marks a record made now as new in the current version (nothing to save).
    存档点() noexcept {
        const 日志* j = 当前();
        版本_.store(j ? j->版本() : 0, std::memory_order_relaxed);
    }
    存档点(const 存档点&) = delete;
    存档点& operator=(const 存档点&) = delete;

    // Call before changing record `r`'s state block `S`: saves it once per version.
    // `R` provides `shared_from_this()`, `导出状态(S&)` and `导入状态(S&&)`.
    template <typename S, typename R>
    void 将改(R& r) {
        日志* j = 当前();
        if (!j || 版本_.load(std::memory_order_relaxed) == j->版本()) return;
        存入<S>(*j, r);
    }

private:
    template <typename S, typename R>
    [[gnu::noinline]] void 存入(日志& j, R& r) {
        j.存<S>(r);
        版本_.store(j.版本(), std::memory_order_relaxed);
    }

    std::atomic<std::uint64_t> 版本_;
};

// The base of a shared record kind `R` whose changeable fields form the state block `S`:
// the block sits behind one small read/write lock, and every write through `写` or `改`
// first offers the whole block to the undo of the current version. A new record kind
// therefore needs no undo code of its own: it names its fields in `S` and writes them
// through these members. `R` may hide `导出状态(S&)` / `导入状态(S&&)` to carry fields it
// keeps outside the block (atomics read without the lock, say).
template <typename R, typename S>
class 状态记录 : public std::enable_shared_from_this<R> {
public:
    // The block as one value (read under the lock at once), and its restore (no saving:
    // this is the undo itself).
    void 导出状态(S& 出) const {
        std::shared_lock lock(锁_);
        出 = 态_;
    }
    S 导出状态() const {
        S s;
        static_cast<const R&>(*this).导出状态(s);
        return s;
    }
    void 导入状态(S&& s) {
        {
            std::unique_lock lock(锁_);
            std::swap(态_, s);
        }
        // the old value is released outside the lock
    }

protected:
    状态记录() = default;
    explicit 状态记录(S 初) : 态_(std::move(初)) {}
    状态记录(const 状态记录&) = delete;
    状态记录& operator=(const 状态记录&) = delete;

    // A copy of one field, under the read lock.
    template <typename T>
    T 读(T S::*f) const {
        std::shared_lock lock(锁_);
        return 态_.*f;
    }
    // `f(const S&)` under the read lock (for reads that copy less than a field).
    template <typename F>
    decltype(auto) 看(F&& f) const {
        std::shared_lock lock(锁_);
        return f(std::as_const(态_));
    }
    // Replaces one field; the old value is released outside the lock.
    template <typename T>
    void 写(T S::*f, T 新) {
        将改();
        {
            std::unique_lock lock(锁_);
            std::swap(态_.*f, 新);
        }
    }
    // `f(S&)` under the write lock, after the save.
    template <typename F>
    void 改(F&& f) {
        将改();
        std::unique_lock lock(锁_);
        f(态_);
    }
    // The save alone, for changes the record makes outside the block's lock (its atomics).
    void 将改() {
        记写();
        存档_.template 将改<S>(static_cast<R&>(*this));
    }

    mutable 读写锁 锁_;
    S 态_;  // guarded by 锁_

private:
    存档点 存档_;
};

// How many engine sequences hold a record; embedded in the records that copy-on-write
// rules ask about.
class 持有数 {
public:
    持有数() noexcept = default;
    持有数(const 持有数&) = delete;
    持有数& operator=(const 持有数&) = delete;
    void 加() const noexcept { n_.fetch_add(1, std::memory_order_relaxed); }
    void 减() const noexcept { n_.fetch_sub(1, std::memory_order_relaxed); }
    // Whether any engine sequence (or a journal entry that may put it back) holds it.
    bool 共享() const noexcept { return n_.load(std::memory_order_relaxed) > 0; }
    // How many engine sequences (and journal entries) hold it.
    std::uint32_t 数() const noexcept { return n_.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<std::uint32_t> n_{0};
};

template <typename T>
concept 计持有 = requires(const T& p) { p->持有.加(); };

// An engine-owned sequence of shared records. Reads are those of a vector; every change
// goes through the members below, which count holders and, for a journalled sequence
// inside a recording scope, journal themselves. A sequence is journalled when it
// belongs to an observer (`置记录(true)`); temporaries never are, so no journal entry can
// outlive the sequence it points to.
template <typename T>
class 序列 {
public:
    序列() = default;
    序列(std::vector<T> v) : v_(std::move(v)) {
        for (const T& x : v_) 计入(x);
    }
    序列(const 序列&) = delete;
    序列& operator=(const 序列&) = delete;
    序列(序列&& o) noexcept : v_(std::move(o.v_)), 记录_(o.记录_) { o.v_.clear(); }
    序列& operator=(序列&& o) noexcept {
        if (this != &o) {
            清空();
            v_ = std::move(o.v_);
            o.v_.clear();
            记录_ = o.记录_;
            已变();
        }
        return *this;
    }
    ~序列() {
        for (const T& x : v_) 计出(x);
    }

    void 置记录(bool on) noexcept { 记录_ = on; }

    // A number that changes with every change of the sequence (undone ones included) and
    // is never reused, by this or any other sequence.
    std::uint64_t 版本() const noexcept { return 版本_; }

    // ---- reads
    std::size_t size() const noexcept { return v_.size(); }
    bool empty() const noexcept { return v_.empty(); }
    const T& operator[](std::size_t i) const { return v_[i]; }
    const T& back() const { return v_.back(); }
    const T& front() const { return v_.front(); }
    auto begin() const noexcept { return v_.begin(); }
    auto end() const noexcept { return v_.end(); }
    auto rbegin() const noexcept { return v_.rbegin(); }
    auto rend() const noexcept { return v_.rend(); }
    const T* data() const noexcept { return v_.data(); }
    operator std::span<const T>() const noexcept { return v_; }
    // A plain copy of the handles (holders are not counted for it).
    std::vector<T> 值() const { return v_; }
    void reserve(std::size_t n) { v_.reserve(n); }

    // ---- changes
    void push_back(T x) {
        已变();
        日志* j = 记录_ ? 当前() : nullptr;
        v_.push_back(std::move(x));
        计入(v_.back());
        if (j) {
            日志::条目& e = j->记();
            e.撤 = &撤追加;
            e.目标 = this;
        }
    }
    // Removes and returns the last element.
    T pop_back() {
        已变();
        日志* j = 记录_ ? 当前() : nullptr;
        T x = std::move(v_.back());
        v_.pop_back();
        if (j) {
            // The journal keeps the hold: the undo may put the record back.
            日志::条目& e = j->记();
            e.撤 = &撤移除;
            e.弃 = &弃移除;
            e.目标 = this;
            e.持有 = x;
        } else {
            计出(x);
        }
        return x;
    }
    // Removes elements from the end down to `n` left.
    void 截断(std::size_t n) {
        while (v_.size() > n) pop_back();
    }
    void 清空() { 截断(0); }

    // The elements as a vector, moved out; the sequence is left empty. For write-backs
    // of temporaries.
    std::vector<T> 取出() {
        for (const T& x : v_) 计出(x);
        std::vector<T> out = std::move(v_);
        v_.clear();
        return out;
    }

private:
    static void 计入(const T& x) noexcept {
        if constexpr (计持有<T>)
            if (x) x->持有.加();
    }
    static void 计出(const T& x) noexcept {
        if constexpr (计持有<T>)
            if (x) x->持有.减();
    }
    static void 撤追加(日志::条目& e) {
        auto* s = static_cast<序列*>(e.目标);
        s->已变();
        计出(s->v_.back());
        s->v_.pop_back();
    }
    static T 元素(日志::条目& e) {
        using 记录 = typename T::element_type;
        return std::static_pointer_cast<记录>(std::move(e.持有));
    }
    static void 撤移除(日志::条目& e) {
        // The hold the journal kept goes back to the sequence.
        auto* s = static_cast<序列*>(e.目标);
        s->已变();
        s->v_.push_back(元素(e));
    }
    static void 弃移除(日志::条目& e) { 计出(元素(e)); }

    void 已变() noexcept {
        记写();
        版本_ = stamp::新();
    }

    std::vector<T> v_;
    bool 记录_ = false;
    std::uint64_t 版本_ = stamp::新();
};

}  // namespace kovra::undo

namespace kovra {
using undo::序列;
}
