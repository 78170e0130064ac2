/*
 * Implements the dash line: a stroke (笔) between two fractals, or a segment (线段) built over an odd
 * number of lower lines, plus the helpers that locate lines and bars in sequences and render them
 * as text. The start fractal 文 is fixed, while the end fractal and the rest of the state live in
 * 态_, read under 锁_. Some of that state is mirrored in atomics so that common tests need no lock.
 * Exporting and importing a state keeps the hold counts of the hubs in its inner lists in step.
 * Direction, high and low come from the shapes of the two ends, or from the base lines when the
 * extended reading applies.
 */
#include "structure/dash_line.h"

#include "structure/segment_feature.h"

#include <cmath>
#include <limits>
#include <string>

#include "support/arith.h"
#include "support/error.h"
#include "support/log.h"
#include "support/settings.h"
#include "structure/hub.h"

namespace kovra::structure {

// 是笔_ and 扩展标识_ are cached from the label so later tests need no lock. It fails with 内部故障 when
// either end is null, and that check runs before 记武 is given the end fractal.
虚线::虚线(std::int64_t 序号, std::string 标识, 分型指针 文_, 分型指针 武, std::int64_t 级别_,
           bool 有效性)
    : 文(std::move(文_)), 级别(级别_), 序号_(序号), 有效性_(有效性), 是笔_(标识 == 笔标识), 扩展标识_(含扩展(标识)) {
    态_.标识 = std::move(标识);
    态_.武 = std::move(武);
    if (!文 || !态_.武) 内部故障("虚线: 文 与 武 不能为空");
    记武(态_.武.get());
}

namespace {

// Counts the hubs of an inner list, or of all three lists of a state, as held (加) or
// no longer held.
void 计列(const std::vector<中枢指针>& l, bool 加) {
    // Null entries are skipped.
    for (const 中枢指针& h : l)
        if (h) 加 ? h->持有.加() : h->持有.减();
}
// A state with no 段 holds no hubs, so nothing is counted.
void 计中枢(const 虚线状态& s, bool 加) {
    if (!s.段) return;
    for (auto* l : {&s.段->实_中枢序列, &s.段->虚_中枢序列, &s.段->合_中枢序列}) 计列(*l, 加);
}

}  // namespace

// 段 is deep-copied, so a copy never shares inner lists with its source.
虚线状态::虚线状态(const 虚线状态& o)
    : 序号(o.序号), 有效性(o.有效性), 特征序列显示(o.特征序列显示), 短路修正(o.短路修正), 标识(o.标识),
      武(o.武), 模式(o.模式), 段(o.段 ? std::make_unique<虚线段态>(*o.段) : nullptr) {}

虚线状态& 虚线状态::operator=(const 虚线状态& o) {
    序号 = o.序号;
    有效性 = o.有效性;
    特征序列显示 = o.特征序列显示;
    短路修正 = o.短路修正;
    标识 = o.标识;
    武 = o.武;
    模式 = o.模式;
    // A source without 段 drops ours; otherwise ours is reused when present, or built when absent.
    if (!o.段)
        段.reset();
    else if (段)
        *段 = *o.段;  // keeps the lists' capacity
    else
        段 = std::make_unique<虚线段态>(*o.段);
    return *this;
}

虚线::~虚线() {
    // The hubs of the inner lists are no longer held through this line.
    计中枢(态_, false);
}

// The new list is counted as held before the swap and the old one released after it, so a hub in
// both lists is never counted as unheld in between. `f` selects which of the three lists is
// replaced.
void 虚线::写中枢(std::vector<中枢指针> 虚线段态::*f, std::vector<中枢指针> 新) {
    计列(新, true);
    改([&](虚线状态& x) {
        if (!x.段) x.段 = std::make_unique<虚线段态>();
        std::swap(x.段.get()->*f, 新);
    });
    计列(新, false);  // 新 now holds the old list: no longer held through this line
}

// The base record fills its part first, then this line's atomics are copied into `s`.
void 虚线::导出状态(虚线状态& s) const {
    状态记录::导出状态(s);
    s.序号 = 序号();
    s.有效性 = 有效性();
    s.特征序列显示 = 特征序列显示();
    s.短路修正 = 短路修正();
}

void 虚线::导入状态(虚线状态&& s) {
    // The generation is bumped first, then every cached flag is refreshed from the incoming state
    // so that lock-free readers agree with it.
    基础代_.fetch_add(1, std::memory_order_relaxed);
    序号_.store(s.序号, std::memory_order_relaxed);
    有效性_.store(s.有效性, std::memory_order_relaxed);
    显示_.store(s.特征序列显示, std::memory_order_relaxed);
    短路_.store(s.短路修正, std::memory_order_relaxed);
    是笔_.store(s.标识 == 笔标识, std::memory_order_relaxed);
    扩展标识_.store(含扩展(s.标识), std::memory_order_relaxed);
    文武_.store(s.模式 == 文武模式, std::memory_order_relaxed);
    记武(s.武.get());
    // Incoming hubs are counted before the state is installed, and the replaced state's hubs are
    // released only afterwards.
    计中枢(s, true);
    虚线状态 旧 = std::move(s);
    状态记录::导入状态(std::move(旧));
    计中枢(旧, false);  // now the state taken out
}

namespace {

[[noreturn]] void 方向无法识别(分型结构 a, 分型结构 b) {
    std::string m = "虚线 方向 无法识别: 文.结构=";
    m += a.名称();
    m += ", 武.结构=";
    m += b.名称();
    内部故障(std::move(m));
}

// 向下 (true) or 向上 (false) from the shapes of the two ends.
bool 向下(分型结构 a, 分型结构 b) {
    if (a == 分型结构::顶 && (b == 分型结构::下 || b == 分型结构::底)) return true;
    if (a == 分型结构::底 && (b == 分型结构::上 || b == 分型结构::顶)) return false;
    方向无法识别(a, b);
}

}  // namespace

// Only the end fractal's shape needs the lock. Under 分型模式 it is read from the cached atomic
// instead.
相对方向 虚线::方向() const {
    const 分型结构 a = 文->结构();
    // With 分型模式 on a fractal's shape is its cached one, kept beside the end fractal.
    if (settings::分型模式()) return 向下(a, 武存结构_.load(std::memory_order_relaxed)) ? 相对方向::向下 : 相对方向::向上;
    std::shared_lock lock(锁_);
    return 向下(a, 态_.武->结构()) ? 相对方向::向下 : 相对方向::向上;
}

相对方向 线方向(const 分型& 文, const 分型& 武) {
    return 向下(文.结构(), 武.结构()) ? 相对方向::向下 : 相对方向::向上;
}

// The extended reading needs the setting on, a line that is neither 文武 mode nor a stroke, a label
// that passes 含扩展, and at least one base line.
bool 虚线::按扩展读() const {
    return settings::扩展线段模式() && !模式为文武() && !是笔() && 扩展标识_.load(std::memory_order_relaxed) &&
           基础数量() > 0;
}

// It takes the maximum high and the minimum low over each base line's start middle bar, plus the
// last base line's end middle bar. Example: start highs 10 and 12 with a last end high of 11 give
// a high of 12. An empty base yields (-inf, +inf).
std::pair<double, double> 虚线::扩展端() const {
    return 看基础([](const std::vector<虚线指针>& 元素) {
        double h = -std::numeric_limits<double>::infinity(), l = std::numeric_limits<double>::infinity();
        if (元素.empty()) return std::pair{h, l};
        const auto 取 = [&](double x, double y) {
            if (x > h) h = x;  // NaN never replaces
            if (y < l) l = y;
        };
        for (const 虚线指针& e : 元素) 取(e->文->中->高(), e->文->中->低());
        const kline::KovraK指针 末 = 元素.back()->武中();
        取(末->高(), 末->低());
        return std::pair{h, l};
    });
}

std::pair<double, double> 虚线::高低() const {
    // Strokes never read by the extended rule: one flag test before the full check.
    if (!是笔() && 按扩展读()) return 扩展端();
    const 分型结构 a = 文->结构();
    // The end fractal stays alive while its lock is held; its middle bar's values are
    // atomics.
    std::shared_lock lock(锁_);
    const kline::KovraK线& 文中 = *文->中;
    const kline::KovraK线& 武中 = *态_.武->中;
    // 高 of a downward line and 低 of an upward one come from the start.
    if (向下(a, 态_.武->结构())) return {文中.高(), 武中.低()};
    return {武中.高(), 文中.低()};
}

double 虚线::高() const { return 高低().first; }
double 虚线::低() const { return 高低().second; }

bool 虚线::之后是(const 虚线& 之后) const {
    // The end fractal by identity first (no lock); only a match needs the labels.
    if (!武为(之后.文.get())) return false;
    // Two strokes share the same label, so the identity match on the fractal already decides.
    if (this == &之后 || (是笔() && 之后.是笔())) return true;
    // Both read locks at once: readers never wait for each other, and no writer holds a
    // lock while it waits for another.
    std::shared_lock lock(锁_);
    std::shared_lock lock2(之后.锁_);
    return 态_.标识 == 之后.态_.标识 && 态_.武.get() == 之后.文.get();
}

bool 虚线::同标识(const 虚线& o) const {
    if (this == &o || (是笔() && o.是笔())) return true;
    std::shared_lock lock(锁_);
    std::shared_lock lock2(o.锁_);
    return 态_.标识 == o.态_.标识;
}

虚线::端值 虚线::端() const {
    // The extended ends take the range from 高低 and the fractal value, time and identity from the
    // current end fractal.
    if (!是笔() && 按扩展读()) {
        const auto [h, l] = 高低();
        const 分型指针 w = 武();
        return {方向(), h, l, w->存特征值, w->时间戳(), w.get()};
    }
    return 文武端();
}

// The ends come from the two middle bars under one read lock, so the end fractal cannot be swapped
// midway.
虚线::端值 虚线::文武端() const {
    const 分型结构 a = 文->结构();
    std::shared_lock lock(锁_);
    const 分型& w = *态_.武;
    const kline::KovraK线& 文中 = *文->中;
    const kline::KovraK线& 武中 = *w.中;
    if (向下(a, w.结构())) return {相对方向::向下, 文中.高(), 武中.低(), w.存特征值, w.时间戳(), &w};
    return {相对方向::向上, 武中.高(), 文中.低(), w.存特征值, w.时间戳(), &w};
}

// The copy is constructed from the exported values and then takes the whole state, including the
// inner lists and their hub counts.
虚线指针 虚线::复制() const {
    虚线状态 s = 导出状态();
    auto c = std::make_shared<虚线>(s.序号, s.标识, 文, s.武, 级别, s.有效性);
    c->导入状态(std::move(s));  // a new record: nothing to save
    return c;
}

// A stroke always starts with 序号 0 and 级别 1.
虚线指针 创建笔(分型指针 文, 分型指针 武, bool 有效性) {
    return std::make_shared<虚线>(0, std::string(笔标识), std::move(文), std::move(武), 1, 有效性);
}

// The count must be odd and at least three, for example three strokes. The ends are the first
// line's start and the last line's end, and these must differ in shape. The level is one above the
// first line's.
虚线指针 创建线段(std::span<const 虚线指针> 序列) {
    const std::size_t n = 序列.size();
    if (n < 3) 内部故障("创建线段 虚线序列 数量 " + std::to_string(n) + " < 3");
    if (n % 2 == 0) 内部故障("创建线段 虚线序列 数量 " + std::to_string(n) + " 不是单数!");
    分型指针 文 = 序列.front()->文;
    分型指针 武 = 序列.back()->武();
    if (文->结构() == 武->结构())
        内部故障("创建线段: 文.结构 == 武.结构 文=" + 文本(*文) + ", 武=" + 文本(*武));
    const std::string 首标识 = 序列.front()->标识();
    // Over strokes the label is "线段"; over lines labelled X it is "线段<X>".
    std::string 标识 = 首标识 == 笔标识 ? std::string("线段") : "线段<" + 首标识 + ">";
    auto s = std::make_shared<虚线>(0, std::move(标识), std::move(文), std::move(武),
                                    序列.front()->级别 + 1, true);
    s->置基础序列(std::vector<虚线指针>(序列.begin(), 序列.end()));
    return s;
}

// It descends through each last base line until it reaches a stroke. `hold` keeps each
// intermediate line alive while `p` points into it.
分型指针 获取_武(const 虚线& 实线) {
    const 虚线* p = &实线;
    虚线指针 hold;
    while (!p->是笔()) {
        hold = p->基础末项();
        if (!hold) 内部故障("获取_武: 非笔虚线的基础序列为空 " + 文本(*p));
        p = hold.get();
    }
    return p->武();
}

// This assumes that consecutive 序号 fill L. Example: front 序号 5 and x 序号 8 give position 3,
// accepted only if L[3] is x. 算术::差 keeps the difference from overflowing.
std::size_t 线位置(std::span<const 虚线指针> L, const 虚线* x) noexcept {
    if (L.empty() || !x) return 无位置;
    const 算术::宽整数 k = 算术::差(x->序号(), L.front()->序号());
    if (k < 0 || k >= static_cast<算术::宽整数>(L.size())) return 无位置;
    const auto i = static_cast<std::size_t>(k);
    return L[i].get() == x ? i : 无位置;
}

std::size_t 线查找(std::span<const 虚线指针> L, const 虚线* x) noexcept {
    const std::size_t i = 线位置(L, x);
    if (i != 无位置) return i;
    // The fallback scans from the end, where recent lines are found soonest.
    for (std::size_t j = L.size(); j-- > 0;)
        if (L[j].get() == x) return j;
    return 无位置;
}

// Same offset guess as 线位置 for merged bars, with a forward scan as the fallback.
std::size_t KovraK位置(kline::KovraK序列视图 K, const kline::KovraK线* k) noexcept {
    if (!k || K.empty()) return 无位置;
    const std::int64_t d = k->序号() - K.front()->序号();
    if (d >= 0 && static_cast<std::uint64_t>(d) < K.size() && K[static_cast<std::size_t>(d)].get() == k)
        return static_cast<std::size_t>(d);
    for (std::size_t i = 0; i < K.size(); ++i)
        if (K[i].get() == k) return i;
    return 无位置;
}

std::size_t 普K位置(std::span<const kline::K线指针> S, const kline::K线* k) noexcept {
    if (!k || S.empty()) return 无位置;
    const std::int64_t d = k->序号 - S.front()->序号;
    if (d >= 0 && static_cast<std::uint64_t>(d) < S.size() && S[static_cast<std::size_t>(d)].get() == k)
        return static_cast<std::size_t>(d);
    for (std::size_t i = 0; i < S.size(); ++i)
        if (S[i].get() == k) return i;
    return 无位置;
}

// It returns the raw bars from the start middle bar's raw bar to the end middle bar's raw bar,
// inclusive.
std::vector<kline::K线指针> 获取普K序列(const 虚线& 线, std::span<const kline::K线指针> S) {
    const kline::KovraK指针 武中 = 线.武中();
    const kline::K线指针 a = 线.文->中->标的K线();
    const kline::K线指针 b = 武中->标的K线();
    const std::size_t i = 普K位置(S, a.get());
    const std::size_t j = i == 无位置 ? 无位置 : 普K位置(S, b.get());
    if (i != 无位置 && j != 无位置 && j >= i)
        return std::vector<kline::K线指针>(S.begin() + static_cast<std::ptrdiff_t>(i),
                                           S.begin() + static_cast<std::ptrdiff_t>(j) + 1);
    KOVRA_LOG(log::级别::warn, log::目标::structure_dash_line,
              "[警告]虚线.获取普K序列 <指针查找失败时回退到序号方式>");
    // The fallback treats 原始起始序号 and 原始结束序号 directly as positions in S, and returns empty when
    // they fall outside it.
    const std::int64_t fi = 线.文->中->原始起始序号();
    const std::int64_t fj = 武中->原始结束序号();
    const auto n = static_cast<std::int64_t>(S.size());
    if (fj >= fi && fi >= 0 && fi < n && fj < n)
        return std::vector<kline::K线指针>(S.begin() + fi, S.begin() + fj + 1);
    return {};
}

// Empty when either middle bar is absent or the end lies before the start.
std::vector<kline::KovraK指针> 获取KovraK序列(const 虚线& 线, kline::KovraK序列视图 K) {
    const std::size_t i = KovraK位置(K, 线.文->中.get());
    if (i == 无位置) return {};
    const std::size_t j = KovraK位置(K, 线.武中().get());
    if (j == 无位置 || j < i) return {};
    return std::vector<kline::KovraK指针>(K.begin() + static_cast<std::ptrdiff_t>(i),
                                          K.begin() + static_cast<std::ptrdiff_t>(j) + 1);
}

std::string 图表标题(const 虚线& 线) {
    return 线.文->中->标识() + ":" + std::to_string(线.文->中->周期()) + ":" + 线.标识() + ":" +
           std::to_string(线.序号());
}

// A gap before the line gives the old forms (老阳, 老阴); otherwise the young ones.
const char* 四象(const 虚线& 线) {
    const bool 上 = 线.方向() == 相对方向::向上;
    if (线.有前一缺口()) return 上 ? "老阳" : "老阴";
    return 上 ? "小阳" : "少阴";
}

std::string 文本(const 虚线& 线) {
    const 分型指针 武 = 线.武();
    if (线.是笔()) {
        std::string out = "笔(" + std::to_string(线.序号()) + ", ";
        out += 线.方向().文本();
        // The count is the span of middle-bar 序号 plus one: 10 and 14 give 5.
        out += ", " + 文本(*线.文) + ", " + 文本(*武) + ", 周期: " + std::to_string(线.文->中->周期()) +
               ", 数量: " + 算术::文本(算术::差(武->中->序号(), 线.文->中->序号()) + 1) + ")";
        return out;
    }
    // Segments: the gap between the left and middle feature elements, "None" without one.
    std::string out = 线.标识() + "<" + std::to_string(线.序号()) + ", " + 四象(线) + ", ";
    out += 线.方向().文本();
    const std::optional<缺口> g = 获取缺口(线);
    out += ", " + 文本(*线.文) + ", " + 文本(*武) + ", 数量: " + std::to_string(线.基础数量()) +
           ", 缺口: " + (g ? g->文本() : std::string("None")) + ", ";
    const kline::KovraK指针 确认 = 线.确认K线();
    out += 确认 ? kline::文本(*确认) : std::string("None");
    out += ">";
    return out;
}

}  // namespace kovra::structure
