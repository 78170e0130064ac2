#include "business/observer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "algorithm/bi.h"
#include "algorithm/extended.h"
#include "algorithm/hub.h"
#include "algorithm/segment.h"
#include "support/error.h"
#include "support/settings.h"
#include "support/time.h"

namespace kovra::business {

namespace {

using config::Kovra配置;

// ---- the level groups ------------------------------------------------------------------
//
// The groups get their levels, all empty, from the three level counts at a reset or a
// static re-analysis. The counts are the caller's 64-bit numbers: a count whose empty
// levels no memory of this machine could hold is refused before anything is built, and
// the new levels are built before any group changes, so that running out of memory on
// the way leaves the observer as it was.

// The physical memory of the machine in bytes; the largest number when it is unknown.
std::uint64_t 物理内存() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return std::numeric_limits<std::uint64_t>::max();
    std::uint64_t bytes;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(pages), static_cast<std::uint64_t>(page), &bytes))
        return std::numeric_limits<std::uint64_t>::max();
    return bytes;
}

void 检查层数(const 观察者状态& s) {
    // one line sequence and one hub sequence per level
    constexpr std::uint64_t 每层 = sizeof(序列<虚线指针>) + sizeof(序列<中枢指针>);
    const std::uint64_t 上限 = std::min<std::uint64_t>(物理内存() / 每层, 层组<虚线指针>().max_size());
    std::uint64_t 共 = 0;
    bool 过多 = false;
    for (std::uint64_t n : {s.线段分析层次, s.扩展线段分析层次, s.混合扩展线段分析层次})
        过多 = __builtin_add_overflow(共, n, &共) || 过多;
    if (过多 || 共 > 上限)
        取值错误("分析层次过大: 线段分析层次=" + std::to_string(s.线段分析层次) +
                 ", 扩展线段分析层次=" + std::to_string(s.扩展线段分析层次) +
                 ", 混合扩展线段分析层次=" + std::to_string(s.混合扩展线段分析层次) +
                 "; 物理内存最多容纳 " + std::to_string(上限) + " 层");
}

template <typename T>
层组<T> 空层(std::uint64_t n) {
    层组<T> g(static_cast<std::size_t>(n));
    for (序列<T>& level : g) level.置记录(true);
    return g;
}

struct 全部层 {
    层组<虚线指针> 线段, 扩展线段, 混合扩展线段;
    层组<中枢指针> 线段中枢, 扩展中枢, 混合扩展中枢;
};

全部层 新全部层(const 观察者状态& s) {
    检查层数(s);
    return {空层<虚线指针>(s.线段分析层次), 空层<虚线指针>(s.扩展线段分析层次),
            空层<虚线指针>(s.混合扩展线段分析层次), 空层<中枢指针>(s.线段分析层次),
            空层<中枢指针>(s.扩展线段分析层次), 空层<中枢指针>(s.混合扩展线段分析层次)};
}

// Swaps the groups in place with those of `层`. Swapping moves the buffers, so every
// level keeps its address (the forming-bar journal's entries point at levels).
void 交换全部层(观察者状态& s, 全部层& 层) noexcept {
    std::swap(s.线段序列组, 层.线段);
    std::swap(s.中枢序列组, 层.线段中枢);
    std::swap(s.扩展线段序列组, 层.扩展线段);
    std::swap(s.扩展中枢序列组, 层.扩展中枢);
    std::swap(s.混合扩展线段序列组, 层.混合扩展线段);
    std::swap(s.混合扩展中枢序列组, 层.混合扩展中枢);
}

// Puts new level groups in place; inside a recording scope the journal keeps the groups
// taken out and swaps them back when the version is taken back.
void 换全部层(观察者状态& s, 全部层&& 新) {
    auto 旧 = std::make_shared<全部层>(std::move(新));
    交换全部层(s, *旧);
    if (undo::日志* j = undo::当前()) {
        undo::日志::条目& e = j->记();
        e.目标 = &s;
        e.持有 = std::move(旧);
        e.撤 = [](undo::日志::条目& e) {
            交换全部层(*static_cast<观察者状态*>(e.目标), *std::static_pointer_cast<全部层>(e.持有));
        };
    }
}

// ---- the stages ----------------------------------------------------------------------
//
// The layered analysis is one table of stages, run in order by the per-bar pipeline
// (with the forming-bar undo recording) and by the static re-analysis (without). Each
// stage reads the sequences the stages before it wrote and updates its own outputs in
// place. A stage runs when its gate is open; every stage after the strokes also needs
// strokes to work on.

// What one run of the table is about: one bar's candidate fractal, or (null) the whole
// merged-bar history.
struct 运行 {
    观察者状态& 态;
    const Kovra配置& c;
    const structure::分型指针* 候选;
};

void 笔阶段(运行& r) {
    观察者状态& s = r.态;
    if (r.候选) {
        algorithm::笔::分析(*r.候选, s.分型序列, s.笔序列, s.KovraK线序列, 0, r.c, {&s.笔区间索引, true});
        return;
    }
    // Every interior merged bar's fractal, each seeing the bars up to its right neighbour
    // (as the bar-by-bar run saw them).
    const std::vector<kline::KovraK指针>& K = s.KovraK线序列;
    s.笔区间索引.清空();
    for (std::size_t i = 1; i + 1 < K.size(); ++i) {
        auto F = std::make_shared<structure::分型>(K[i - 1], K[i], K[i + 1]);
        algorithm::笔::分析(std::move(F), s.分型序列, s.笔序列, kline::KovraK序列视图(K.data(), i + 2), 0, r.c,
                            {&s.笔区间索引, true});
    }
}

void 中枢分析(std::span<const 虚线指针> 线, 序列<中枢指针>& 枢) { algorithm::分析(线, 枢, true, "", 0); }

// Runs unit `u` of the per-bar pipeline unless it has reached its fixed point for the
// same input; the static re-analysis (no candidate) always runs it. A failure leaves the
// unit to run again.
// KOVRA_NO_STAGE_SKIP runs every unit on every bar (settings::全量运行).
bool 不跳过() { return settings::全量运行(); }

// Whether the last line of `线` ends (or starts) on the last merged bar, whose range has
// changed since the units last ran.
bool 末端变(const 阶段记忆& m, std::span<const 虚线指针> 线) {
    if (!m.末K变 || 线.empty()) return false;
    const structure::虚线& l = *线.back();
    return l.文->中.get() == m.末K || l.武中().get() == m.末K;
}

template <typename F>
void 记忆跑(运行& r, 单元记忆& u, std::uint64_t 输入, std::span<const 虚线指针> 输入线,
            const 序列<虚线指针>* 输出线, F&& f) {
    if (!r.候选) {
        f();
        return;
    }
    const std::uint64_t 代 = r.态.记忆.代;
    if (末端变(r.态.记忆, 输入线) || 不跳过()) u.稳定 = false;
    if (u.稳定 && u.代 == 代 && u.输入 == 输入) return;
    u.稳定 = false;
    const std::uint64_t 前 = undo::写计数();
    const std::uint64_t 表前 = structure::表写计数();
    const std::uint64_t 版前 = 输出线 ? 输出线->版本() : 0;
    f();
    const bool 变 = undo::写计数() != 前;
    if (变) ++u.输出;
    if (structure::表写计数() != 表前 || (输出线 && 输出线->版本() != 版前)) ++u.表输出;
    u.稳定 = !变;
    u.代 = 代;
    u.输入 = 输入;
}

单元记忆& 记忆位(std::vector<单元记忆>& v, std::size_t i) {
    if (v.size() <= i) v.resize(i + 1);
    return v[i];
}

void 笔中枢阶段(运行& r) {
    记忆跑(r, r.态.记忆.笔中枢, r.态.笔序列.版本(), r.态.笔序列, nullptr,
           [&] { 中枢分析(r.态.笔序列, r.态.笔_中枢序列); });
}

// A family of levels: level i's lines are built from its input (the level below, or
// the strokes for level 0) and its hubs from those lines.
using 线分析 = void (*)(std::span<const 虚线指针> 输入, 序列<虚线指针>& 输出, const Kovra配置& c, 单元记忆& u);

struct 层族 {
    层组<虚线指针> 观察者状态::*线组;
    层组<中枢指针> 观察者状态::*枢组;
    std::uint64_t 观察者状态::*层数;
    bool Kovra配置::*线开关;
    线分析 分析;
    bool 混合;    // input of level i is 线段序列组[i]; as many levels as both allow
    int 号;       // index of the family's units in 阶段记忆
    // Whether the hubs read the lines' own lines: the high and low of an extended line
    // span all its lines, so its hubs follow every change of it, not only of its ends.
    bool 枢看元素;
};

template <const 层族& 族>
void 层阶段(运行& r) {
    观察者状态& s = r.态;
    层组<虚线指针>& 线组 = s.*族.线组;
    std::size_t n = static_cast<std::size_t>(s.*族.层数);
    if (族.混合) n = std::min(n, s.线段序列组.size());
    阶段记忆& m = s.记忆;
    for (std::size_t i = 0; i < n; ++i) {
        单元记忆& 线记 = 记忆位(m.线[族.号], i);
        if (r.c.*族.线开关) {
            const std::span<const 虚线指针> 输入 = 族.混合 ? std::span<const 虚线指针>(层(s.线段序列组, i))
                                                 : i == 0 ? std::span<const 虚线指针>(s.笔序列)
                                                          : std::span<const 虚线指针>(层(线组, i - 1));
            // A level reads of the lines below only what they show (序列, 序号, ends, label),
            // never their own lines or feature sequences; the mixed family reads segments
            // as a whole.
            const std::uint64_t 版本 = 族.混合 ? 记忆位(m.线[0], i).输出
                                     : i == 0 ? s.笔序列.版本()
                                              : 记忆位(m.线[族.号], i - 1).表输出;
            序列<虚线指针>& 出 = 层(线组, i);
            记忆跑(r, 线记, 版本, 输入, &出, [&] { 族.分析(输入, 出, r.c, 线记); });
        }
        if (r.c.分析线段中枢) {
            const 序列<虚线指针>& 线 = 层(线组, i);
            记忆跑(r, 记忆位(m.枢[族.号], i), 族.枢看元素 ? 线记.输出 : 线记.表输出, 线, nullptr,
                   [&] { 中枢分析(线, 层(s.*族.枢组, i)); });
        }
    }
}

void 线段分析(std::span<const 虚线指针> 输入, 序列<虚线指针>& 输出, const Kovra配置& c, 单元记忆& u) {
    algorithm::线段::分析(输入, 输出, c, 0, algorithm::线段::默认关系序列, true, &u.首段);
}

void 扩展线段分析(std::span<const 虚线指针> 输入, 序列<虚线指针>& 输出, const Kovra配置& c, 单元记忆&) {
    algorithm::线段::扩展分析(输入, 输出, c.扩展线段_当下分析, 0, true);
}

constexpr 层族 线段族{&观察者状态::线段序列组, &观察者状态::中枢序列组, &观察者状态::线段分析层次,
                     &Kovra配置::分析线段, 线段分析, false, 0, false};
constexpr 层族 扩展族{&观察者状态::扩展线段序列组, &观察者状态::扩展中枢序列组,
                     &观察者状态::扩展线段分析层次, &Kovra配置::分析扩展线段, 扩展线段分析, false, 1, true};
constexpr 层族 混合族{&观察者状态::混合扩展线段序列组, &观察者状态::混合扩展中枢序列组,
                     &观察者状态::混合扩展线段分析层次, &Kovra配置::分析扩展线段, 扩展线段分析, true, 2, true};

struct 阶段 {
    bool (*开)(const Kovra配置&);
    void (*跑)(运行&);
    // Works on fractals and strokes: the table stops before it while either is empty.
    bool 需笔;
};

// The stroke hubs follow the strokes whatever they hold (strokes taken back take their
// hubs with them); the levels above work on fractals and strokes.
constexpr 阶段 阶段表[] = {
    {[](const Kovra配置& c) { return c.分析笔; }, 笔阶段, false},
    {[](const Kovra配置& c) { return c.分析笔中枢; }, 笔中枢阶段, false},
    {[](const Kovra配置& c) { return c.分析线段 || c.分析线段中枢; }, 层阶段<线段族>, true},
    {[](const Kovra配置& c) { return c.分析扩展线段 || c.分析线段中枢; }, 层阶段<扩展族>, true},
    {[](const Kovra配置& c) { return c.分析扩展线段 || c.分析线段中枢; }, 层阶段<混合族>, true},
};

// What the line analyses read besides their input sequences: the fractal values, which
// follow the merged bars while 分型模式 is off (every unit then runs every bar), and the
// high and low of a line, which follow its end bars. Of the merged bars only the last
// can still change, and only the last line of a level can end on it: a unit whose input
// ends there runs again when that bar's range has changed (see 末端变).
void 检查记忆(观察者状态& s) {
    阶段记忆& m = s.记忆;
    const bool 分型 = settings::分型模式();
    const std::uint8_t 模式 = settings::模式签名();
    const std::uint64_t 外部 = undo::外部写代();
    if (模式 != m.模式 || !分型 || 外部 != m.外部) {
        m.模式 = 模式;
        m.外部 = 外部;
        m.失效();
        return;
    }
    m.末K变 = false;
    if (s.KovraK线序列.empty()) return;
    // A new last bar is under no line that existed before it; a line that ends on it now
    // is new, which its sequence shows.
    const kline::KovraK线* 末 = s.KovraK线序列.back().get();
    const double 高 = 末->高(), 低 = 末->低();
    m.末K变 = 末 == m.末K && !(高 == m.末高 && 低 == m.末低);
    m.末K = 末;
    m.末高 = 高;
    m.末低 = 低;
}

void 清记忆(阶段记忆& m) noexcept {
    m.失效();
    m.笔中枢 = {};
    for (auto& v : m.线) v.clear();
    for (auto& v : m.枢) v.clear();
}

void 分层分析(观察者状态& s, const structure::分型指针* 候选) {
    const Kovra配置& c = *s.配置;
    运行 r{s, c, 候选};
    bool 首 = true;
    for (const 阶段& a : 阶段表) {
        if (a.需笔 && (s.分型序列.empty() || s.笔序列.empty())) return;
        if (a.开(c)) a.跑(r);
        if (首 && 候选) 检查记忆(s);
        首 = false;
    }
}

// Runs `f` and turns any failure into 故障(运行) "[{符号}] {what}: {message}".
template <typename F>
void 护(const std::string& 符号, const char* 什么, F&& f) {
    std::string 消息;
    try {
        f();
        return;
    } catch (const std::bad_alloc&) {
        throw;  // out of memory stays itself (MemoryError in Python)
    } catch (const std::length_error&) {
        throw;
    } catch (const std::exception& e) {
        消息 = *e.what() ? std::string(e.what()) : "未知算法错误";
    } catch (...) {
        消息 = "未知算法错误";
    }
    运行错误("[" + 符号 + "] " + 什么 + ": " + 消息);
}

}  // namespace

void 层越界(std::size_t i, std::size_t n) {
    内部故障("层次越界: 索引 " + std::to_string(i) + ", 层数 " + std::to_string(n));
}

std::shared_ptr<观察者> 观察者::创建(std::string 符号, std::int64_t 周期,
                                     std::shared_ptr<const config::Kovra配置> 配置) {
    auto o = std::make_shared<观察者>();
    观察者状态& s = o->态_;
    s.符号 = std::move(符号);
    s.周期 = 周期;
    if (!配置->手动终止.empty()) s.终止时间 = time::解析时间文本(配置->手动终止);
    s.分型序列.置记录(true);
    s.笔序列.置记录(true);
    s.笔_中枢序列.置记录(true);
    s.指标方案 = indicators::计算方案::由配置(*配置);
    s.配置 = std::move(配置);
    o->重置_();
    return o;
}

void 观察者::替换配置(std::shared_ptr<const config::Kovra配置> 配置) {
    置标的_(nullptr, 0, std::move(配置));
}

bool 观察者::替换配置(std::shared_ptr<const config::Kovra配置> 配置, std::uint64_t 票) {
    return 置标的_(nullptr, 0, std::move(配置), 票);
}

void 观察者::置标的(std::string 符号, std::int64_t 周期, std::shared_ptr<const config::Kovra配置> 配置) {
    置标的_(&符号, 周期, std::move(配置));
}

bool 观察者::置标的_(std::string* 符号, std::int64_t 周期, std::shared_ptr<const config::Kovra配置> 配置,
                     std::uint64_t 票) {
    indicators::计算方案 方案 = indicators::计算方案::由配置(*配置);
    std::unique_lock lock(锁_);
    if (票 == 0) 票 = 配置票();
    else if (票 < 配置票_) return false;
    配置票_ = 票;
    if (符号) {
        态_.符号.swap(*符号);
        态_.周期 = 周期;
    }
    态_.指标方案 = std::move(方案);
    态_.配置.swap(配置);
    态_.记忆.失效();
    return true;  // the old configuration, now in `配置`, is released after the lock
}

namespace {
std::uint64_t 观察者状态::*层数字段(层次种类 k) {
    switch (k) {
    case 层次种类::线段: return &观察者状态::线段分析层次;
    case 层次种类::扩展线段: return &观察者状态::扩展线段分析层次;
    case 层次种类::混合扩展线段: break;
    }
    return &观察者状态::混合扩展线段分析层次;
}
}  // namespace

std::uint64_t 观察者::分析层次(层次种类 k) const {
    return 读([&](const 观察者状态& s) { return s.*层数字段(k); });
}

void 观察者::置分析层次(层次种类 k, std::uint64_t n) {
    std::unique_lock lock(锁_);
    态_.*层数字段(k) = n;
}

void 观察者::换基础KovraK序列(std::vector<kline::KovraK指针>& v) {
    std::unique_lock lock(锁_);
    态_.基础KovraK序列.swap(v);
}

bool 观察者::配置计数有变(std::uint64_t 计数) noexcept {
    return 已见计数_.exchange(计数, std::memory_order_relaxed) != 计数;
}

void 观察者::处理K线(kline::K线指针 副本) {
    std::unique_lock lock(锁_);
    处理_(std::move(副本));
}

void 观察者::处理K线原样(kline::K线指针 副本) {
    std::unique_lock lock(锁_);
    管线_(std::move(副本));
}

void 观察者::处理_(kline::K线指针 副本) {
    护(态_.符号, "算法异常", [&] { 管线_(std::move(副本)); });
}

void 观察者::管线_(kline::K线指针 副本) {
    观察者状态& s = 态_;
    if (s.终止时间 && 副本->时间戳 > *s.终止时间) return;
    const Kovra配置& c = *s.配置;
    const bool 同根 = !s.普通K线序列.empty() && 副本->时间戳 == s.普通K线序列.back()->时间戳;
    // The merged-bar step refuses a bar it cannot take before changing anything, so
    // the journal is touched only once the bar is in.
    const kline::分析结果 r = kline::分析(std::move(副本), s.普通K线序列, s.KovraK线序列, c.标识,
                                          indicators::指标计算器::逐K挂载{s.指标方案}, c.KovraK合并替换, &快照_);
    // A new version of the still-forming bar takes back what the previous version
    // did above the merged bars (the merge step restored the merged tail from its
    // own snapshot); a new bar makes the previous one final.
    if (同根) {
        日志_.撤销();
        s.记忆.失效();  // the stages' state went back with the version
    } else {
        日志_.清空();
    }
    if (!r.候选) return;
    // The observer builds the candidate fractal from the merged bars the step hands
    // back; the stages then run with their changes recorded.
    const structure::分型指针 候选 = std::make_shared<structure::分型>(r.候选->左, r.候选->中, r.候选->右);
    undo::记录 记(日志_);
    分层分析(s, &候选);
}

void 观察者::重置() {
    std::unique_lock lock(锁_);
    重置_();
}

void 观察者::重置_() {
    观察者状态& s = 态_;
    全部层 层 = 新全部层(s);  // may fail: nothing has changed yet
    日志_.清空();
    s.普通K线序列.clear();
    s.基础KovraK序列.clear();
    s.KovraK线序列.clear();
    s.分型序列.清空();
    s.笔序列.清空();
    s.笔区间索引.清空();
    s.笔_中枢序列.清空();
    交换全部层(s, 层);  // the old levels go with `层`
    清记忆(s.记忆);
    快照_ = {};
}

void 观察者::静态重新分析() {
    std::unique_lock lock(锁_);
    观察者状态& s = 态_;
    全部层 层 = 新全部层(s);  // may fail: nothing has changed yet
    护(s.符号, "静态重新分析异常", [&] {
        // Recorded as part of the version of the last raw bar: a new version of that bar
        // takes back the re-analysis along with what the version did, since the structures
        // it rebuilt rest on the merged bars that version made (the merge step then puts
        // back the merged tail from before the bar). A new bar makes it stand.
        undo::记录 记(日志_);
        s.分型序列.清空();
        s.笔序列.清空();
        s.笔_中枢序列.清空();
        换全部层(s, std::move(层));
        清记忆(s.记忆);
        分层分析(s, nullptr);
    });
}

}  // namespace kovra::business
