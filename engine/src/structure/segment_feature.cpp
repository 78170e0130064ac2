#include "structure/segment_feature.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "support/error.h"
#include "support/settings.h"
#include "support/undo.h"

namespace kovra::structure {

namespace {

// The running choice of an element's 文 (or 武) fractal: scanning the candidates in
// line order, a candidate (v, t) replaces the choice (值, 时) when its value is better
// (larger with 取大, an upward segment direction; smaller otherwise), or equal with a time
// not earlier; the first candidate (有 false) always does. Says whether it replaced.
bool 择(bool 取大, bool 有, double& 值, std::int64_t& 时, double v, std::int64_t t) {
    if (有) {
        const bool 更好 = 取大 ? v > 值 : v < 值;
        if (!更好 && !(v == 值 && t >= 时)) return false;
    }
    值 = v;
    时 = t;
    return true;
}

// The same choice over fractal records, keeping the fractal chosen.
struct 择端 {
    explicit 择端(bool 取大_) : 取大(取大_) {}
    bool 取大;
    分型指针 端;
    double 值 = std::numeric_limits<double>::quiet_NaN();
    std::int64_t 时 = 0;

    void 看(分型指针 f) {
        if (择(取大, 端 != nullptr, 值, 时, f->存特征值, f->时间戳())) 端 = std::move(f);
    }
};

std::pair<double, double> 高低于(double a, double b) { return a < b ? std::pair{b, a} : std::pair{a, b}; }

}  // namespace

线段特征::线段特征(std::vector<虚线指针> 基础序列_, 相对方向 线段方向_, std::int64_t 序号, std::string 标识)
    : 基础序列(std::move(基础序列_)), 线段方向(线段方向_), 序号_(序号), 标识_(std::move(标识)) {}

分型指针 线段特征::文() const {
    择端 c(线段方向.是否向上());
    for (const 虚线指针& l : 基础序列) c.看(l->文);
    return c.端;
}

分型指针 线段特征::武() const {
    择端 c(线段方向.是否向上());
    for (const 虚线指针& l : 基础序列) c.看(l->武());
    return c.端;
}

std::pair<double, double> 线段特征::高低() const {
    const 分型指针 a = 文(), b = 武();
    if (!a || !b) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    return 高低于(a->存特征值, b->存特征值);
}

线段特征指针 线段特征::添加(const 虚线指针& 线, std::string* 错误) const {
    if (线->方向() == 线段方向) {
        if (错误) *错误 = "添加方向与线段方向相同";
        return nullptr;
    }
    std::vector<虚线指针> v;
    v.reserve(基础序列.size() + 1);
    v = 基础序列;
    v.push_back(线);
    return std::make_shared<线段特征>(std::move(v), 线段方向, 序号(), 标识());
}

std::string 文本(const 线段特征& e) {
    std::string out = e.标识() + "<" + std::string(e.线段方向.文本()) + ", ";
    if (e.基础序列.empty()) return out + "空>";
    out += 文本(*e.文()) + ", " + 文本(*e.武()) + ", " + std::to_string(e.基础序列.size()) + ">";
    return out;
}

// ---- the static analysis -------------------------------------------------------------
//
// Built on working elements (runs of one line buffer) that keep their chosen ends and
// bounds as lines join them (the same fold the record's readers do from scratch), so
// that each line costs one relation and no allocation once the buffer has grown;
// records are made only for what the caller keeps.

namespace {

using 元 = 特征折叠::元;
constexpr std::uint32_t 新位 = 0x8000'0000u;

// The fold's lines by position: the input's, or a folded stroke record.
struct 折线 {
    std::span<const 虚线指针> 入;
    特征折叠& f;
    const 虚线指针& 于(std::uint32_t p) const { return p & 新位 ? f.新线[p & ~新位] : 入[p]; }
};

// What the fold reads of a line: its ends (虚线::端) and its start fractal's value and time.
struct 线值 {
    虚线::端值 d;
    double 文值;
    std::int64_t 文时;
};

// The values the fold read of the lines of one run at its last call, kept per thread for
// the next call over the same run, where a line whose end fractal and end bars have not
// changed since (their change stamps, support/stamp.h) is not read again. This holds
// while 分型模式 is on, for a line whose ends the direction rule gives (虚线::文武端: a
// stroke, a line in 模式 "文武", or any line while 扩展线段模式 is off): its values then
// follow from its end fractal (by identity) and the ranges of its two end bars,
// everything else being fixed at construction. The end fractal is held, so that its bar can be asked for its stamp;
// the line itself is compared by address only after its stamp has matched, a stamp
// being new for every record and every change.
struct 线记 {
    const 虚线* 线 = nullptr;
    std::uint64_t 武代 = 0;
    const kline::KovraK线* 文中 = nullptr;
    std::uint64_t 文中代 = 0;
    分型指针 武;  // holds 武中
    const kline::KovraK线* 武中 = nullptr;
    std::uint64_t 武中代 = 0;
    线值 v{};
};

class 线值缓存 {
public:
    // The record of the run starting with line `首`, reused or (the least recently used
    // of the few kept) started afresh.
    std::vector<线记>& 取(const 虚线* 首) {
        ++时_;
        for (auto& t : 表_)
            if (t.首 == 首) {
                t.用 = 时_;
                return t.记;
            }
        表& t = *std::min_element(表_.begin(), 表_.end(), [](const 表& a, const 表& b) { return a.用 < b.用; });
        t.首 = 首;
        t.用 = 时_;
        t.记.clear();
        return t.记;
    }

private:
    struct 表 {
        const 虚线* 首 = nullptr;
        std::uint64_t 用 = 0;
        std::vector<线记> 记;
    };
    std::array<表, 6> 表_{};
    std::uint64_t 时_ = 0;
};

线值 读线(const 虚线& l) { return {l.端(), l.文->存特征值, l.文->时间戳()}; }

// Whether line `l` is still as `m` recorded it: the same record (its stamp is new for
// every record), with the same end fractal and end bar ranges. The stamp is compared
// before the bars are looked at, which the recorded line holds while it is the same.
bool 仍是(const 线记& m, const 虚线& l) {
    return m.线 == &l && m.武代 == l.武代() && m.文中代 == m.文中->区间代() && m.武中代 == m.武中->区间代();
}

// Line `l` read, with what vouches for its values; `线` null when it changed while
// being read (the record is then of no use).
线记 记下(const 虚线& l) {
    线记 m;
    m.线 = &l;
    m.武代 = l.武代();
    m.武 = l.武();
    m.文中 = l.文->中.get();
    m.文中代 = m.文中->区间代();
    m.武中 = m.武->中.get();
    m.武中代 = m.武中->区间代();
    m.v = 读线(l);
    if (m.v.d.武点 != m.武.get() || l.武代() != m.武代) m.线 = nullptr;
    return m;
}

// The values of line `l` (position i of the run), from `记` when they still hold;
// otherwise read, and kept in `记` when they were read consistently.
线值 读线(const 虚线& l, std::size_t i, std::vector<线记>& 记) {
    if (i < 记.size() && 仍是(记[i], l)) return 记[i].v;
    线记 m = 记下(l);
    const 线值 v = m.v;
    if (记.size() <= i) 记.resize(i + 1);
    记[i] = m.线 ? std::move(m) : 线记{};
    return v;
}

void 加线(特征折叠& f, 元& e, bool 取大, std::uint32_t 位, const 线值& v) {
    const 虚线::端值& d = v.d;
    const bool 有 = e.数 > 0;
    择(取大, 有, e.文值, e.文时, v.文值, v.文时);
    择(取大, 有, e.武值, e.武时, d.武值, d.武时);
    std::tie(e.高, e.低) = 高低于(e.文值, e.武值);
    f.位.push_back(位);
    ++e.数;
}

// Not a shape: the caller reads an absent shape as 散.
分型结构 形态(double h1, double l1, double h2, double l2, double h3, double l3) {
    return 分型结构::分析({h1, l1}, {h2, l2}, {h3, l3}, true, true).value_or(分型结构::散);
}

// How a fold goes: the segment direction, whether an element against it merges a
// containing line too (老阳/老阴 unless ignored), and which end values an element keeps.
struct 折法 {
    相对方向 D;
    bool 并逆;
    bool 取大;
};

折法 折法of(相对方向 D, std::string_view 四象, bool 是否忽视) {
    const bool 老 = 四象 == "老阳" || 四象 == "老阴";
    return {D, 老 && !是否忽视, D.是否向上()};
}

// One step of the fold: line `i` of the input, whose values are `v`.
void 折入(const 折线& 线, std::uint32_t i, const 线值& v, const 折法& m, 特征折叠& f) {
    std::vector<元>& E = f.元素;
    const 虚线::端值& d = v.d;
    if (d.方向 != m.D) {
        if (!E.empty()) {
            const 元& P = E.back();
            const 相对方向 r = 相对方向::分析(P.高, P.低, d.高, d.低);
            if (r == 相对方向::顺 || r == 相对方向::同 || (m.并逆 && r == 相对方向::逆)) {
                加线(f, E.back(), m.取大, i, v);
                return;
            }
        }
        E.push_back({static_cast<std::uint32_t>(f.位.size())});
        加线(f, E.back(), m.取大, i, v);
        return;
    }
    if (E.size() < 3) return;
    const 元& E2 = E[E.size() - 2];
    const 元& E3 = E.back();
    const 分型结构 S = f.末三形态();
    const bool 破 = m.D == 相对方向::向上 ? S == 分型结构::顶 && d.高 > E2.高 : S == 分型结构::底 && d.低 < E2.低;
    if (!破) return;
    // The broken fractal: one record from the middle element's earliest line to the
    // right element's latest line stands for both.
    const 虚线* X = 线.于(f.位[E2.始]).get();
    for (std::uint32_t k = E2.始; k < E2.始 + E2.数; ++k) {
        const 虚线* x = 线.于(f.位[k]).get();
        if (x->序号() < X->序号()) X = x;
    }
    const 虚线* Y = 线.于(f.位[E3.始]).get();
    for (std::uint32_t k = E3.始; k < E3.始 + E3.数; ++k) {
        const 虚线* y = 线.于(f.位[k]).get();
        if (y->序号() >= Y->序号()) Y = y;
    }
    虚线指针 Q = 创建笔(X->文, Y->武(), false);
    const std::uint32_t 始 = E2.始;
    E.pop_back();
    f.位.resize(始);
    E.back() = {始};
    const 线值 q = 读线(*Q);
    f.新线.push_back(std::move(Q));
    加线(f, E.back(), m.取大, static_cast<std::uint32_t>(f.新线.size() - 1) | 新位, q);
}

// The fold; 线 is left empty and the elements' 始 index 位.
void 折叠(std::span<const 虚线指针> 虚线序列, 相对方向 D, std::string_view 四象, bool 是否忽视, 特征折叠& f) {
    f.线.clear();
    f.元素.clear();
    f.位.clear();
    f.新线.clear();
    if (虚线序列.size() >= 新位) 内部故障("静态分析: 虚线序列过长 " + std::to_string(虚线序列.size()));
    const 折线 线{虚线序列, f};
    const 折法 m = 折法of(D, 四象, 是否忽视);
    // the remembered values serve while 分型模式 is on, for lines read by the direction
    // rule alone (see 线值缓存)
    thread_local 线值缓存 缓存;
    std::vector<线记>* 记 = settings::分型模式() && !虚线序列.empty() ? &缓存.取(虚线序列[0].get()) : nullptr;
    if (记 && 记->size() > 虚线序列.size()) 记->resize(虚线序列.size());
    const bool 扩展 = settings::扩展线段模式();
    for (std::uint32_t i = 0; i < 虚线序列.size(); ++i) {
        const 虚线& l = *虚线序列[i];
        折入(线, i, 记 && (!扩展 || l.是笔() || l.模式为文武()) ? 读线(l, i, *记) : 读线(l), m, f);
    }
}

// The handles of the lines of elements 首.. into 线, their 始 made relative to it.
void 取线(std::span<const 虚线指针> 虚线序列, 特征折叠& f, std::size_t 首) {
    const 折线 线{虚线序列, f};
    if (首 >= f.元素.size()) return;
    const std::uint32_t 基 = f.元素[首].始;
    f.线.reserve(f.位.size() - 基);
    for (std::size_t k = 基; k < f.位.size(); ++k) f.线.push_back(线.于(f.位[k]));
    for (std::size_t i = 首; i < f.元素.size(); ++i) f.元素[i].始 -= 基;
}

// A fold kept from one call to the next over the same run of an observer's lines (see
// 静态分析续): the state after the run's first 数 lines, which were final when folded.
struct 续折 {
    虚线指针 首;             // the run's first line (held: its address names the run)
    std::uint64_t 用 = 0;    // for choosing the entry to reuse
    std::uint32_t 数 = 0;    // lines folded into 态 for good; 0: nothing kept
    线记 末;                 // line 数 − 1 as it was read
    std::vector<const 虚线*> 线;  // the run's first 数 lines
    std::uint64_t 撤销代 = 0, 外部代 = 0;
    std::uint8_t 模式 = 0;
    相对方向 D = 相对方向::向上;
    bool 并逆 = false;
    特征折叠 态;
    // what the tail's steps change, put back after each call
    std::vector<元> 存元;
    std::vector<std::uint32_t> 存位;

    void 清() {
        数 = 0;
        线.clear();
        态.元素.clear();
        态.位.clear();
        态.新线.clear();
    }
};

class 续折表 {
public:
    续折& 取(const 虚线指针& 首) {
        ++时_;
        for (auto& t : 表_)
            if (t.首 == 首) {
                t.用 = 时_;
                return t;
            }
        续折& t = *std::min_element(表_.begin(), 表_.end(), [](const 续折& a, const 续折& b) { return a.用 < b.用; });
        t.清();
        t.首 = 首;
        t.用 = 时_;
        return t;
    }

private:
    std::array<续折, 4> 表_{};
    std::uint64_t 时_ = 0;
};

// Whether the kept state still stands for the first t.数 lines of the run `L` of the
// sequence `序列`. The lines must be the same records, and unchanged. That the records
// are the same is compared directly. That they are unchanged follows from the sequence:
// its lines change in place only while they are last, and a line taken off it is never
// put back; so while the kept part's last line X is still in place with a successor, no
// line before it in the sequence has changed since X was found there, and the lines of
// the run that are no longer in the sequence do not change at all. X itself is checked
// by its stamps. Anything else that could change the records voids the state: an undo,
// a write from outside, a mode change.
bool 可续(const 续折& t, std::span<const 虚线指针> L, std::span<const 虚线指针> 序列, const 折法& m) {
    if (t.数 == 0 || t.数 > L.size()) return false;
    if (t.撤销代 != undo::撤销代() || t.外部代 != undo::外部写代() || t.模式 != settings::模式签名()) return false;
    if (t.D != m.D || t.并逆 != m.并逆) return false;
    const 虚线& X = *L[t.数 - 1];
    if (!仍是(t.末, X)) return false;
    const std::size_t p = 线位置(序列, &X);
    if (p == 无位置 || p + 1 >= 序列.size()) return false;
    for (std::size_t i = 0; i < t.数; ++i)
        if (L[i].get() != t.线[i]) return false;
    return true;
}

}  // namespace

分型结构 特征折叠::末三形态() const {
    const std::size_t n = 元素.size();
    const 元& a = 元素[n - 3];
    const 元& b = 元素[n - 2];
    const 元& c = 元素[n - 1];
    return 形态(a.高, a.低, b.高, b.低, c.高, c.低);
}

void 静态分析(std::span<const 虚线指针> 虚线序列, 相对方向 D, std::string_view 四象, bool 是否忽视,
              特征折叠& f) {
    折叠(虚线序列, D, 四象, 是否忽视, f);
    const std::size_t n = f.元素.size();
    取线(虚线序列, f, n > 3 ? n - 3 : 0);
    f.位.clear();
    f.新线.clear();  // what the last three elements hold is in 线
}

void 静态分析续(std::span<const 虚线指针> L, std::span<const 虚线指针> 序列, 相对方向 D, std::string_view 四象,
                bool 是否忽视, 特征折叠& f) {
    // Kept values hold only while they follow from the lines' end fractals and bars (see
    // 线值缓存), and the whole-run mode says not to keep anything.
    if (L.empty() || !settings::分型模式() || settings::全量运行()) {
        静态分析(L, D, 四象, 是否忽视, f);
        return;
    }
    if (L.size() >= 新位) 内部故障("静态分析: 虚线序列过长 " + std::to_string(L.size()));
    const 折法 m = 折法of(D, 四象, 是否忽视);
    thread_local 续折表 表;
    续折& t = 表.取(L.front());
    if (!可续(t, L, 序列, m)) {
        t.清();
        t.D = m.D;
        t.并逆 = m.并逆;
    }
    特征折叠& z = t.态;
    const 折线 线{L, z};
    const std::uint32_t n = static_cast<std::uint32_t>(L.size());

    // Lines up to the last one that is in place in the sequence with a successor there
    // are final: folded for good. Only the last few lines are looked at for it.
    std::uint32_t 定 = t.数;
    for (std::uint32_t c = n - 1, 看 = 0; c > t.数 && 看 < 8; --c, ++看) {
        const std::size_t p = 线位置(序列, L[c - 1].get());
        if (p != 无位置 && p + 1 < 序列.size()) {
            定 = c;
            break;
        }
    }
    // While 扩展线段模式 is on, only strokes and lines in 模式 "文武" are read by the
    // direction rule alone (the lines of an observer's segments are); a run with any
    // other line is folded afresh every time.
    if (settings::扩展线段模式())
        for (std::uint32_t i = t.数; i < 定; ++i)
            if (!L[i]->是笔() && !L[i]->模式为文武()) {
                t.清();
                静态分析(L, D, 四象, 是否忽视, f);
                return;
            }
    if (定 > t.数) {
        for (std::uint32_t i = t.数; i + 1 < 定; ++i) 折入(线, i, 读线(*L[i]), m, z);
        线记 r = 记下(*L[定 - 1]);
        折入(线, 定 - 1, r.v, m, z);
        for (std::uint32_t i = t.数; i < 定; ++i) t.线.push_back(L[i].get());
        t.数 = 定;
        t.末 = std::move(r);
        t.撤销代 = undo::撤销代();
        t.外部代 = undo::外部写代();
        t.模式 = settings::模式签名();
        if (!t.末.线) t.清();  // read while it changed: nothing vouches for the state
    }

    // The rest on top of the kept state, taken back after: each step changes at most the
    // last element (a broken fractal removes one more), so the elements that the tail's
    // steps can reach, with their positions, are saved first.
    const std::uint32_t 起 = t.数;
    std::vector<元>& E = z.元素;
    const std::size_t 存数 = std::min<std::size_t>(E.size(), static_cast<std::size_t>(n - 起) + 2);
    const std::size_t 基 = E.size() - 存数;
    const std::size_t 位基 = 基 < E.size() ? E[基].始 : z.位.size();
    const std::size_t 新数 = z.新线.size();
    t.存元.assign(E.begin() + static_cast<std::ptrdiff_t>(基), E.end());
    t.存位.assign(z.位.begin() + static_cast<std::ptrdiff_t>(位基), z.位.end());
    for (std::uint32_t i = 起; i < n; ++i) 折入(线, i, 读线(*L[i]), m, z);

    // The last three elements with their lines, as the plain fold hands them out.
    f.线.clear();
    f.元素.clear();
    f.位.clear();
    f.新线.clear();
    const std::size_t 首 = E.size() > 3 ? E.size() - 3 : 0;
    if (首 < E.size()) {
        const std::uint32_t b = E[首].始;
        for (std::size_t k = b; k < z.位.size(); ++k) f.线.push_back(线.于(z.位[k]));
        for (std::size_t i = 首; i < E.size(); ++i) {
            元 e = E[i];
            e.始 -= b;
            f.元素.push_back(e);
        }
    }

    E.resize(基);
    E.insert(E.end(), t.存元.begin(), t.存元.end());
    z.位.resize(位基);
    z.位.insert(z.位.end(), t.存位.begin(), t.存位.end());
    z.新线.resize(新数);
}

std::vector<线段特征指针> 静态分析(std::span<const 虚线指针> 虚线序列, 相对方向 D, std::string_view 四象,
                                   bool 是否忽视) {
    特征折叠 f;
    折叠(虚线序列, D, 四象, 是否忽视, f);
    取线(虚线序列, f, 0);
    std::vector<线段特征指针> out;
    out.reserve(f.元素.size());
    for (const 元& e : f.元素) {
        const auto 线 = f.线于(e);
        out.push_back(std::make_shared<线段特征>(std::vector<虚线指针>(线.begin(), 线.end()), D));
    }
    return out;
}

bool 同元素(const 线段特征& e, std::span<const 虚线指针> 线, 相对方向 D) {
    if (e.线段方向 != D || e.基础序列.size() != 线.size() || e.序号() != 0) return false;
    for (std::size_t i = 0; i < 线.size(); ++i)
        if (e.基础序列[i].get() != 线[i].get()) return false;
    return e.标识是(特征标识);
}

std::optional<缺口> 获取缺口(const 虚线& 段) {
    if (!段.模式为文武()) return std::nullopt;
    const 特征三元 f = 段.特征序列();
    if (!f[0] || !f[1]) return std::nullopt;
    const auto [h1, l1] = f[0]->高低();
    const auto [h2, l2] = f[1]->高低();
    if (!相对方向::分析(h1, l1, h2, l2).是否缺口()) return std::nullopt;
    const auto [高, 低] = 高低于(f[0]->文()->存特征值, f[1]->文()->存特征值);
    return 缺口{高, 低};
}

}  // namespace kovra::structure
