// The dashed line `虚线`: the one record for every line drawn between two fractals —
// strokes, segments and extended segments.
//
// A shared record that the analyses change in place while readers on other threads
// may look at it. `文` and `级别` are fixed; the changeable fields form one state
// block (虚线状态): 序号 and the three flags are relaxed atomics, the rest sits behind
// one small read/write lock held for one read or one replacement only. Every setter
// first offers the block to the forming-bar undo (support/undo.h). Direction, high and
// low are derived from the end fractals on every read.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "structure/fractal_obj.h"
#include "support/lock.h"
#include "support/stamp.h"
#include "support/undo.h"
#include "types/direction.h"
#include "types/gap.h"

namespace kovra::structure {

struct 线段特征;
struct 虚线;
struct 中枢;

using 虚线指针 = std::shared_ptr<虚线>;
using 线段特征指针 = std::shared_ptr<线段特征>;
using 中枢指针 = std::shared_ptr<中枢>;
using 特征三元 = std::array<线段特征指针, 3>;

inline constexpr std::string_view 笔标识 = "笔";
inline constexpr std::string_view 文武模式 = "文武";

// The fields that only segments and extended lines fill: a stroke never has them, so
// they live apart and a stroke carries (and saves) only a null pointer for them.
struct 虚线段态 {
    std::vector<虚线指针> 基础序列;
    特征三元 特征序列{};
    std::vector<中枢指针> 实_中枢序列, 虚_中枢序列, 合_中枢序列;
    kline::KovraK指针 确认K线;
    std::optional<缺口> 前一缺口;
    虚线指针 前一结束位置;
};

// The changeable fields of a dashed line, as one value: what a forming-bar version
// saves before its first change of the line, and what taking that version back puts
// back. Copies are deep.
struct 虚线状态 {
    std::int64_t 序号 = 0;
    bool 有效性 = true;
    bool 特征序列显示 = false;
    bool 短路修正 = false;
    std::string 标识;
    分型指针 武;
    std::string 模式{文武模式};
    std::unique_ptr<虚线段态> 段;  // null: every segment field empty

    虚线状态() = default;
    虚线状态(const 虚线状态& o);
    虚线状态& operator=(const 虚线状态& o);
    虚线状态(虚线状态&&) noexcept = default;
    虚线状态& operator=(虚线状态&&) noexcept = default;
    ~虚线状态() = default;
};

namespace detail {
inline thread_local std::uint64_t t_表写 = 0;
}
// How many changes of what a line shows to the analyses of the level above (序号, 有效性,
// 标识, 武, 模式) this thread has made; the other fields (its lines, feature sequence,
// inner hubs, gap, previous end) are read only by the analysis of its own level.
inline std::uint64_t 表写计数() noexcept { return detail::t_表写; }

struct 虚线 : undo::状态记录<虚线, 虚线状态> {
    虚线(std::int64_t 序号, std::string 标识, 分型指针 文, 分型指针 武, std::int64_t 级别,
         bool 有效性 = true);
    虚线(const 虚线&) = delete;
    虚线& operator=(const 虚线&) = delete;
    ~虚线();

    const 分型指针 文;
    const std::int64_t 级别;
    // How many engine sequences hold this line (the copy-on-write rule asks it).
    undo::持有数 持有;

    // ---- counters and flags: atomics, read without the lock
    std::int64_t 序号() const noexcept { return 序号_.load(std::memory_order_relaxed); }
    void 置序号(std::int64_t v) {
        ++detail::t_表写;
        将改();
        序号_.store(v, std::memory_order_relaxed);
    }
    bool 有效性() const noexcept { return 有效性_.load(std::memory_order_relaxed); }
    void 置有效性(bool v) {
        ++detail::t_表写;
        将改();
        有效性_.store(v, std::memory_order_relaxed);
    }
    bool 特征序列显示() const noexcept { return 显示_.load(std::memory_order_relaxed); }
    void 置特征序列显示(bool v) {
        将改();
        显示_.store(v, std::memory_order_relaxed);
    }
    bool 短路修正() const noexcept { return 短路_.load(std::memory_order_relaxed); }
    void 置短路修正(bool v) {
        将改();
        短路_.store(v, std::memory_order_relaxed);
    }

    // ---- locked fields: each read returns a copy, each write replaces the value
    std::string 标识() const { return 读(&虚线状态::标识); }
    void 置标识(std::string v) {
        ++detail::t_表写;
        const bool 笔 = v == 笔标识, 扩 = 含扩展(v);
        写(&虚线状态::标识, std::move(v));
        是笔_.store(笔, std::memory_order_relaxed);
        扩展标识_.store(扩, std::memory_order_relaxed);
    }
    // Whether 标识 is exactly `s`, without copying the text.
    bool 标识是(std::string_view s) const {
        return 看([&](const 虚线状态& x) { return x.标识 == s; });
    }
    // Whether both lines carry the same 标识 (both read locks at once, no copy).
    bool 同标识(const 虚线& o) const;
    // Whether 标识 is "笔": kept beside the text so that the per-bar reads need no lock.
    bool 是笔() const noexcept { return 是笔_.load(std::memory_order_relaxed); }

    分型指针 武() const { return 读(&虚线状态::武); }
    void 置武(分型指针 v) {
        ++detail::t_表写;
        const 分型* w = v.get();
        写(&虚线状态::武, std::move(v));
        记武(w);
    }
    // Whether the end fractal is `f` (identity only: no lock, no handle copied).
    bool 武为(const 分型* f) const noexcept { return 武址() == f; }
    const 分型* 武址() const noexcept { return 武址_.load(std::memory_order_relaxed); }
    // A new number (support/stamp.h) whenever the end fractal is set, from construction
    // on; read it before the values it vouches for.
    std::uint64_t 武代() const noexcept { return 武代_.load(std::memory_order_acquire); }
    // The end fractal's middle bar, read without copying the fractal handle.
    kline::KovraK指针 武中() const {
        return 看([](const 虚线状态& x) { return x.武->中; });
    }

    std::vector<虚线指针> 基础序列() const { return 读段(&虚线段态::基础序列); }
    void 置基础序列(std::vector<虚线指针> v) {
        写段(&虚线段态::基础序列, std::move(v));
        基础代_.fetch_add(1, std::memory_order_relaxed);
    }
    // One more line at the end, in place.
    void 追加基础(虚线指针 v) {
        改([&](虚线状态& x) {
            if (!x.段) x.段 = std::make_unique<虚线段态>();
            x.段->基础序列.push_back(std::move(v));
        });
    }
    // Keeps the first `n` lines (the dropped handles are released outside the lock).
    void 截断基础(std::size_t n) {
        std::vector<虚线指针> 弃;
        改([&](虚线状态& x) {
            if (!x.段 || x.段->基础序列.size() <= n) return;
            auto& v = x.段->基础序列;
            弃.assign(std::make_move_iterator(v.begin() + static_cast<std::ptrdiff_t>(n)),
                      std::make_move_iterator(v.end()));
            v.resize(n);
        });
    }
    // `f(const std::vector<虚线指针>&)` over the lines under the read lock, without a copy.
    // `f` may read this line (read locks nest) but must not write it.
    template <typename F>
    decltype(auto) 看基础(F&& f) const {
        static const std::vector<虚线指针> 空;
        return 看([&](const 虚线状态& x) -> decltype(auto) { return f(x.段 ? x.段->基础序列 : 空); });
    }
    std::size_t 基础数量() const {
        return 看([](const 虚线状态& x) { return x.段 ? x.段->基础序列.size() : 0; });
    }
    虚线指针 基础末项() const {
        return 看([](const 虚线状态& x) {
            return x.段 && !x.段->基础序列.empty() ? x.段->基础序列.back() : nullptr;
        });
    }

    特征三元 特征序列() const { return 读段(&虚线段态::特征序列); }
    void 置特征序列(特征三元 v) { 写段(&虚线段态::特征序列, std::move(v)); }

    // The inner hub lists; a hub in one of them is held by the engine.
    std::vector<中枢指针> 实_中枢序列() const { return 读段(&虚线段态::实_中枢序列); }
    void 置实_中枢序列(std::vector<中枢指针> v) { 写中枢(&虚线段态::实_中枢序列, std::move(v)); }
    std::vector<中枢指针> 虚_中枢序列() const { return 读段(&虚线段态::虚_中枢序列); }
    void 置虚_中枢序列(std::vector<中枢指针> v) { 写中枢(&虚线段态::虚_中枢序列, std::move(v)); }
    std::vector<中枢指针> 合_中枢序列() const { return 读段(&虚线段态::合_中枢序列); }
    void 置合_中枢序列(std::vector<中枢指针> v) { 写中枢(&虚线段态::合_中枢序列, std::move(v)); }
    // `f(const std::vector<中枢指针>&)` over one inner hub list under the read lock, without
    // a copy. `f` must not touch this line's other fields.
    template <typename F>
    decltype(auto) 看中枢列(std::vector<中枢指针> 虚线段态::*列, F&& f) const {
        static const std::vector<中枢指针> 空;
        return 看([&](const 虚线状态& x) -> decltype(auto) { return f(x.段 ? x.段.get()->*列 : 空); });
    }

    kline::KovraK指针 确认K线() const { return 读段(&虚线段态::确认K线); }
    void 置确认K线(kline::KovraK指针 v) { 写段(&虚线段态::确认K线, std::move(v)); }

    std::string 模式() const { return 读(&虚线状态::模式); }
    void 置模式(std::string v) {
        ++detail::t_表写;
        const bool 文武 = v == 文武模式;
        写(&虚线状态::模式, std::move(v));
        文武_.store(文武, std::memory_order_relaxed);
    }
    bool 模式是(std::string_view s) const {
        return 看([&](const 虚线状态& x) { return x.模式 == s; });
    }
    // Whether 模式 is "文武" (kept beside the text, like 是笔).
    bool 模式为文武() const noexcept { return 文武_.load(std::memory_order_relaxed); }

    std::optional<缺口> 前一缺口() const { return 读段(&虚线段态::前一缺口); }
    bool 有前一缺口() const {
        return 看([](const 虚线状态& x) { return x.段 && x.段->前一缺口.has_value(); });
    }
    void 置前一缺口(std::optional<缺口> v) { 写段(&虚线段态::前一缺口, std::move(v)); }

    虚线指针 前一结束位置() const { return 读段(&虚线段态::前一结束位置); }
    void 置前一结束位置(虚线指针 v) { 写段(&虚线段态::前一结束位置, std::move(v)); }

    // ---- what the inner hub analysis of each of the three lists last saw (see
    // algorithm/segment_rules.cpp); kept outside the state block, under its lock
    struct 内枢记 {
        const 虚线* 首 = nullptr;
        const 虚线* 末 = nullptr;
        const 分型* 末武 = nullptr;
        std::size_t 数 = 0;
        double 末高 = 0, 末低 = 0;
        std::uint64_t 基础代 = 0, 撤销代 = 0, 外部代 = 0;
        std::uint8_t 模式 = 0;
        bool 稳定 = false;
        bool operator==(const 内枢记&) const = default;
    };
    内枢记 读内枢记(int i) const {
        std::shared_lock lock(锁_);
        return 内枢记_ ? (*内枢记_)[i] : 内枢记{};
    }
    void 置内枢记(int i, const 内枢记& k) {
        std::unique_ptr<std::array<内枢记, 3>> 新;
        for (;;) {
            {
                std::unique_lock lock(锁_);
                if (!内枢记_ && 新) 内枢记_ = std::move(新);
                if (内枢记_) {
                    (*内枢记_)[i] = k;
                    return;
                }
            }
            新 = std::make_unique<std::array<内枢记, 3>>();  // allocated outside the lock
        }
    }
    // Bumped by every replacement of 基础序列 as a whole (not by appends and cuts).
    std::uint64_t 基础代() const noexcept { return 基础代_.load(std::memory_order_relaxed); }

    // ---- the state block as one value, the atomics included (every field read under the
    // lock at once), and its restore (no saving: this is the undo itself)
    using 状态记录::导出状态;
    void 导出状态(虚线状态& 出) const;
    void 导入状态(虚线状态&& s);

    // ---- derived values
    // 向下 from a top to a 下/底, 向上 from a bottom to a 上/顶; any other pair fails
    // with 内部故障 "虚线 方向 无法识别: 文.结构={}, 武.结构={}".
    相对方向 方向() const;
    // The extended-line rule (扩展线段模式 on, 模式 not "文武", not a stroke, 标识
    // containing "扩展", elements present) spans all elements; otherwise the middle
    // bars of the end fractals by direction.
    double 高() const;
    double 低() const;

    // x.之后是(y): same 标识 and x.武 is the very fractal y.文. x.之前是(y) = y.之后是(x).
    bool 之后是(const 虚线& 之后) const;
    bool 之前是(const 虚线& 之前) const { return 之前.之后是(*this); }

    // 高 and 低 together (one pass over the locks).
    std::pair<double, double> 高低() const;
    // 方向, 高 and 低 together, with the end fractal's cached value and its time.
    struct 端值 {
        相对方向 方向;
        double 高, 低;
        double 武值;
        std::int64_t 武时;
        const 分型* 武点;  // the end fractal itself (identity only)
    };
    端值 端() const;
    // The same by the direction rule alone (the start's and end's middle bars), whatever
    // the line's 模式 and 标识.
    端值 文武端() const;

    // A new record with every field copied (read under the lock at once).
    虚线指针 复制() const;

private:
    template <typename T>
    T 读段(T 虚线段态::*f) const {
        return 看([&](const 虚线状态& x) { return x.段 ? x.段.get()->*f : T{}; });
    }
    template <typename T>
    void 写段(T 虚线段态::*f, T 新) {
        改([&](虚线状态& x) {
            if (!x.段) x.段 = std::make_unique<虚线段态>();
            std::swap(x.段.get()->*f, 新);
        });
        // the old value is released here, outside the lock
    }
    void 写中枢(std::vector<中枢指针> 虚线段态::*f, std::vector<中枢指针> 新);
    bool 按扩展读() const;
    // (high, low) over all elements (the extended-line rule), in one pass under the lock.
    std::pair<double, double> 扩展端() const;

    std::atomic<std::int64_t> 序号_;
    std::atomic<bool> 有效性_;
    std::atomic<bool> 显示_{false};
    std::atomic<bool> 短路_{false};
    std::atomic<bool> 是笔_;
    // Whether 标识 contains "扩展" (kept beside the text, like 是笔).
    std::atomic<bool> 扩展标识_;
    static bool 含扩展(std::string_view 标识) noexcept { return 标识.find("扩展") != std::string_view::npos; }
    std::atomic<bool> 文武_{true};
    std::atomic<std::uint64_t> 基础代_{0};
    // The end fractal's address and cached shape, kept beside 态_.武 (written with it) so
    // that identity tests and the direction read no lock; never dereferenced.
    std::atomic<const 分型*> 武址_{nullptr};
    std::atomic<分型结构> 武存结构_{};
    std::atomic<std::uint64_t> 武代_{0};
    void 记武(const 分型* w) noexcept {
        武址_.store(w, std::memory_order_relaxed);
        if (w) 武存结构_.store(w->存结构, std::memory_order_relaxed);
        武代_.store(stamp::新(), std::memory_order_release);
    }
    std::unique_ptr<std::array<内枢记, 3>> 内枢记_;  // guarded by 锁_; only segments get one
    // 态_'s 序号 and three flags are not used: those live in the atomics above.
};

// The direction of a line from `文` to `武`, as 虚线::方向 reads it.
相对方向 线方向(const 分型& 文, const 分型& 武);

// 序号 0, 标识 "笔", 级别 1.
虚线指针 创建笔(分型指针 文, 分型指针 武, bool 有效性 = true);

// A segment over an odd number (at least 3) of lines; fails with 内部故障
// "创建线段 虚线序列 数量 {} < 3", "创建线段 虚线序列 数量 {} 不是单数!" or
// "创建线段: 文.结构 == 武.结构 文={}, 武={}".
虚线指针 创建线段(std::span<const 虚线指针> 虚线序列);

// The real end fractal at stroke level: a stroke's 武, else that of the last element,
// descending; a non-stroke without elements fails with 内部故障.
分型指针 获取_武(const 虚线& 实线);

// The raw bars from 文's anchor bar to 武's (by identity; the position each bar's 序号
// names is tried first); falls back to the number range with a warning, or empty.
std::vector<kline::K线指针> 获取普K序列(const 虚线& 线, std::span<const kline::K线指针> 普K序列);
// The merged bars from 文.中 to 武.中 inclusive (by identity), empty when either is
// missing.
std::vector<kline::KovraK指针> 获取KovraK序列(const 虚线& 线, kline::KovraK序列视图 K序列);

// Position of line `x` in `L` by its 序号 (relative to the first line), confirmed by
// identity; 无位置 when it is not there. 线查找 falls back to a scan from the end.
std::size_t 线位置(std::span<const 虚线指针> L, const 虚线* x) noexcept;
std::size_t 线查找(std::span<const 虚线指针> L, const 虚线* x) noexcept;

// Position of `k` in `K` by identity: first where its 序号 says, then by a forward
// scan; npos when absent.
std::size_t KovraK位置(kline::KovraK序列视图 K, const kline::KovraK线* k) noexcept;
inline constexpr std::size_t 无位置 = static_cast<std::size_t>(-1);
// Position of raw bar `k` in `S` by identity: first where its 序号 says (relative to the
// first bar's), then by a forward scan; 无位置 when absent.
std::size_t 普K位置(std::span<const kline::K线指针> S, const kline::K线* k) noexcept;

// "{文.中.标识}:{文.中.周期}:{标识}:{序号}".
std::string 图表标题(const 虚线& 线);
// The display text: strokes "笔({序号}, {方向}, {文}, {武}, 周期: {}, 数量: {})";
// other lines "{标识}<{序号}, {四象}, {方向}, {文}, {武}, 数量: {}, 缺口: {}, {确认K线}>".
std::string 文本(const 虚线& 线);
// "老阳", "老阴", "小阳" or "少阴" by direction and whether 前一缺口 is present.
const char* 四象(const 虚线& 线);

}  // namespace kovra::structure
