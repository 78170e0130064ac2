/*
 * Compares two analysis records, or two observers' whole states, field by field within a float
 * tolerance, and on the first difference returns its path as text. A 比较器 carries the tolerance,
 * the difference text 差, the set of line and hub pairs already found equal, and a stack position
 * taken when it was built. Checks chain with && so the first mismatch stops the walk; a nested
 * check that fails gets its caller's path prepended, so the text reads from the outermost record
 * inward. Each public function builds one 比较器; the observer comparisons first take both observers'
 * read locks and compare inside them.
 */
#include "business/equality.h"

#include <algorithm>
#include <cmath>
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
#include <unordered_set>
#include <utility>
#include <vector>

#include "support/error.h"
#include "types/gap.h"
#include "types/number_format.h"

namespace kovra::business {

namespace {

using kline::K线;
using kline::KovraK线;
using structure::中枢;
using structure::分型;
using structure::线段特征;
using structure::虚线;

// How much of this thread's stack one comparison may take for its nested records.
constexpr std::ptrdiff_t 栈上限 = 512 * 1024;

// The 文 overloads give the text of a value inside a difference message; bools are "true"/"false",
// directions and shapes use their own text.
std::string 文(std::int64_t v) { return std::to_string(v); }
std::string 文(std::uint64_t v) { return std::to_string(v); }
std::string 文(bool v) { return v ? "true" : "false"; }
std::string 文(std::string_view v) { return std::string(v); }
std::string 文(相对方向 v) { return std::string(v.文本()); }
std::string 文(分型结构 v) { return std::string(v.名称()); }
// An absent shape is "None", a present one "Some(名称)".
std::string 文(const std::optional<分型结构>& v) {
    return v ? "Some(" + std::string(v->名称()) + ")" : std::string("None");
}
// Elements come in the set's sorted order, each quoted: {"b","a"} gives {"a", "b"}; an empty set
// gives {}.
std::string 文(const std::set<std::string>& s) {
    std::string out = "{";
    bool first = true;
    for (const auto& x : s) {
        if (!first) out += ", ";
        first = false;
        out += '"';
        out += x;
        out += '"';
    }
    return out + "}";
}

// One comparison: the tolerance, the text of the first difference, and the stack guard.
// Every check returns true when equal; on a difference it leaves the text in 差.
class 比较器 {
public:
    // 底_ is the stack position at construction; 守栈 measures later depth from it, so a 比较器 is meant
    // to be used on the thread that made it, in calls below the frame that made it.
    explicit 比较器(double 容差) : t_(容差), 底_(static_cast<const char*>(__builtin_frame_address(0))) {}

    std::string 差;

    // Written as a negated > so a NaN difference counts as equal; a negative tolerance makes every
    // pair differ, since fabs is never below zero: t=-1, a=b=2 gives 0 > -1.
    bool 浮点同(double a, double b) const noexcept { return !(std::fabs(a - b) > t_); }

    // "{前缀}[{名}] 不等 A={a},B={b}"
    template <typename T>
    bool 不等(std::string_view 前缀, std::string_view 名, const T& a, const T& b) {
        // Always returns false, so callers can end with `return 不等(...)` and keep the difference
        // text.
        差.assign(前缀).append("[").append(名).append("] 不等 A=").append(文(a)).append(",B=").append(文(b));
        return false;
    }
    template <typename T>
    bool 等(std::string_view 前缀, std::string_view 名, const T& a, const T& b) {
        // The text is built only on a mismatch; equal values leave 差 untouched.
        return a == b || 不等(前缀, 名, a, b);
    }
    // "{前缀}[{名}] 浮点超限 容差={t} A={a},B={b}" (without the tolerance when not 带容差).
    bool 浮(std::string_view 前缀, std::string_view 名, double a, double b, bool 带容差 = true) {
        if (浮点同(a, b)) return true;
        差.assign(前缀).append("[").append(名).append("] 浮点超限 ");
        // With t=1e-9: "K线: [高] 浮点超限 容差=1.00e-09 A=…,B=…", the values in fixed ten-digit form.
        if (带容差) 差.append("容差=").append(fmt::科学两位(t_)).append(" ");
        差.append("A=").append(fmt::定点十位(a)).append(",B=").append(fmt::定点十位(b));
        return false;
    }
    // "{前缀}[{名}]空值不一致 A={a有},B={b有}" when exactly one side is absent. `两有` says
    // whether both are present (the nested comparison then runs).
    bool 空值(std::string_view 前缀, std::string_view 名, bool a有, bool b有, bool& 两有) {
        // 两有 is set before any return, so callers read it only after a true result; both absent is
        // equal and skips the nested check.
        两有 = a有 && b有;
        if (a有 == b有) return true;
        差.assign(前缀).append("[").append(名).append("]空值不一致 A=").append(文(a有)).append(",B=").append(文(b有));
        return false;
    }
    // Puts `前缀` before the nested text (a failed nested check).
    bool 嵌套(std::string_view 前缀) {
        // A nested "K线: [高] 浮点超限 …" becomes "KovraK线: 标的K线子项异常 >> K线: [高] 浮点超限 …".
        差.insert(0, 前缀);
        return false;
    }
    bool 长度(std::string_view 前缀, std::string_view 名, std::size_t a, std::size_t b) {
        if (a == b) return true;
        差.assign(前缀).append("[").append(名).append("] 长度不一致 A=").append(文(std::uint64_t{a}))
            .append(",B=").append(文(std::uint64_t{b}));
        return false;
    }

    // A record against itself is equal unless the tolerance is negative (then every float
    // differs, equal values included).
    template <typename T>
    bool 同一(const T& A, const T& B) const noexcept {
        // Only the identity shortcut; different objects with equal fields still go through every
        // check.
        return &A == &B && !(t_ < 0);
    }

    // The lines of two hubs or two lines (`基础序列`), where each record keeps them: the
    // length, then each pair as lines; `前缀` is the record's text prefix ("中枢: ").
    template <typename R>
    bool 基础同(const R& A, const R& B, std::string_view 前缀) {
        // Both base lists are read through their records' own accessors, nested so both stay in
        // reach during the loop; lengths first, then pairs in order, stopping at the first unequal
        // line.
        return A.看基础([&](const std::vector<虚线指针>& la) {
            return B.看基础([&](const std::vector<虚线指针>& lb) {
                if (!长度(前缀, "基础序列", la.size(), lb.size())) return false;
                for (std::size_t i = 0; i < la.size(); ++i)
                    if (!虚线(*la[i], *lb[i]))
                        return 嵌套(std::string(前缀).append("基础序列[").append(文(std::uint64_t{i})).append("]虚线异常 >> "));
                return true;
            });
        });
    }

    bool K线(const K线& A, const K线& B);
    bool KovraK线(const KovraK线& A, const KovraK线& B);
    bool 分型(const 分型& A, const 分型& B);
    bool 线段特征(const 线段特征& A, const 线段特征& B);
    bool 中枢(const 中枢& A, const 中枢& B);
    bool 虚线(const 虚线& A, const 虚线& B);
    bool 观察者(const 观察者状态& a, const 观察者状态& b);

private:
    // Lines and hubs are nested in one another many times over (a segment's lines are
    // also in its hubs and feature elements, and the segments of one level are the lines
    // of the next), so a pair once found equal is remembered for the rest of this
    // comparison: each pair of records is walked once, and the work stays linear in the
    // number of records instead of growing with every level.
    struct 对哈希 {
        // The pair is ordered: (A, B) and (B, A) are different keys. Each address drops its low
        // four bits before mixing.
        std::size_t operator()(const std::pair<const void*, const void*>& p) const noexcept {
            const auto a = reinterpret_cast<std::uintptr_t>(p.first), b = reinterpret_cast<std::uintptr_t>(p.second);
            return static_cast<std::size_t>((a >> 4) * 0x9E3779B97F4A7C15ull ^ (b >> 4));
        }
    };
    // Holds addresses only; it is filled by 中枢 and 虚线 and only with pairs that passed every check,
    // so it stays valid only while the compared records live, which is the length of one
    // comparison.
    std::unordered_set<std::pair<const void*, const void*>, 对哈希> 已同_;
    bool 已同(const void* a, const void* b) const { return 已同_.contains({a, b}); }
    bool 记同(const void* a, const void* b) {
        已同_.insert({a, b});
        return true;
    }

    // Refuses to nest deeper once the comparison took 栈上限 bytes of stack.
    void 守栈() const {
        const auto* here = static_cast<const char*>(__builtin_frame_address(0));
        // The depth is the byte distance between the constructing frame and the current one; past
        // 栈上限 the whole comparison ends with 内部故障 rather than a result.
        if (底_ - here > 栈上限) 内部故障("结构比较嵌套过深");
    }

    double t_;
    const char* 底_;
};

constexpr std::string_view 线前 = "K线: ";
constexpr std::string_view 合前 = "KovraK线: ";
constexpr std::string_view 分前 = "分型: ";
constexpr std::string_view 特前 = "线段特征: ";
constexpr std::string_view 枢前 = "中枢: ";
constexpr std::string_view 虚前 = "虚线: ";

// The order of the fields decides which difference is reported when several differ.
bool 比较器::K线(const kline::K线& A, const kline::K线& B) {
    if (同一(A, B)) return true;
    return 等(线前, "标识", std::string_view(A.标识()), std::string_view(B.标识())) &&
           等(线前, "序号", A.序号, B.序号) && 等(线前, "周期", A.周期(), B.周期()) &&
           等(线前, "时间戳", A.时间戳, B.时间戳) && 浮(线前, "高", A.高, B.高) && 浮(线前, "低", A.低, B.低) &&
           浮(线前, "开盘价", A.开盘价, B.开盘价) && 浮(线前, "收盘价", A.收盘价, B.收盘价) &&
           浮(线前, "成交量", A.成交量, B.成交量);
}

bool 比较器::KovraK线(const kline::KovraK线& A, const kline::KovraK线& B) {
    if (同一(A, B)) return true;
    if (!(等(合前, "序号", A.序号(), B.序号()) && 等(合前, "时间戳", A.时间戳(), B.时间戳()) &&
          浮(合前, "高", A.高(), B.高()) && 浮(合前, "低", A.低(), B.低()) &&
          等(合前, "方向", A.方向(), B.方向()) && 等(合前, "分型", A.分型(), B.分型()) &&
          等(合前, "周期", A.周期(), B.周期()) &&
          等(合前, "标识", std::string_view(A.标识()), std::string_view(B.标识())) &&
          浮(合前, "分型特征值", A.分型特征值(), B.分型特征值(), false) &&
          等(合前, "原始起始序号", A.原始起始序号(), B.原始起始序号()) &&
          等(合前, "原始结束序号", A.原始结束序号(), B.原始结束序号())))
        return false;
    {
        const kline::K线指针 a = A.标的K线(), b = B.标的K线();
        bool 两有 = false;
        if (!空值(合前, "标的K线", a != nullptr, b != nullptr, 两有)) return false;
        if (两有 && !K线(*a, *b)) return 嵌套("KovraK线: 标的K线子项异常 >> ");
    }
    // Trading-point sets must match exactly; no tolerance applies.
    const auto sa = A.买卖点信息(), sb = B.买卖点信息();
    if (sa != sb) {
        差.assign(合前).append("[买卖点信息] 集合不等 A=").append(文(sa)).append(",B=").append(文(sb));
        return false;
    }
    return true;
}

bool 比较器::分型(const structure::分型& A, const structure::分型& B) {
    if (同一(A, B)) return true;
    守栈();
    // 左 and 右 may be absent; 中 never is.
    struct 边 {
        std::string_view 名;
        const kline::KovraK指针& a;
        const kline::KovraK指针& b;
    };
    // Sides are checked left, middle, right; the first absent-on-one-side or unequal bar stops the
    // loop.
    for (const 边& e : {边{"左", A.左, B.左}, 边{"中", A.中, B.中}, 边{"右", A.右, B.右}}) {
        bool 两有 = false;
        if (!空值(分前, e.名, e.a != nullptr, e.b != nullptr, 两有)) return false;
        if (两有 && !KovraK线(*e.a, *e.b))
            return 嵌套(std::string(分前).append("[").append(e.名).append("]KovraK线异常 >> "));
    }
    // The stored shape, time and value are compared only after all three bars matched.
    return 等(分前, "结构", A.存结构, B.存结构) && 等(分前, "时间戳", A.存时间戳, B.存时间戳) &&
           浮(分前, "分型特征值", A.存特征值, B.存特征值, false);
}

bool 比较器::线段特征(const structure::线段特征& A, const structure::线段特征& B) {
    if (同一(A, B)) return true;
    守栈();
    if (!等(特前, "序号", A.序号(), B.序号())) return false;
    // Labels are compared with 标识是, and the message then shows both labels.
    if (!A.标识是(B.标识())) return 不等(特前, "标识", A.标识(), B.标识());
    if (!等(特前, "线段方向", A.线段方向, B.线段方向)) return false;
    const auto& la = A.基础序列;
    const auto& lb = B.基础序列;
    if (!长度(特前, "基础序列", la.size(), lb.size())) return false;
    for (std::size_t i = 0; i < la.size(); ++i)
        if (!虚线(*la[i], *lb[i])) return 嵌套("线段特征: 基础序列[" + 文(std::uint64_t{i}) + "]虚线异常 >> ");
    return true;
}

bool 比较器::中枢(const structure::中枢& A, const structure::中枢& B) {
    // The cache is consulted after the identity test; a pair enters it only at the end, after
    // every part matched.
    if (同一(A, B) || 已同(&A, &B)) return true;
    守栈();
    if (!等(枢前, "序号", A.序号(), B.序号())) return false;
    {
        const std::string a = A.标识(), b = B.标识();
        if (!等(枢前, "标识", std::string_view(a), std::string_view(b))) return false;
    }
    if (!等(枢前, "级别", A.级别, B.级别)) return false;
    if (!基础同(A, B, 枢前)) return false;
    // The plain third trading line is checked before the same-level one.
    for (const bool 本级 : {false, true}) {
        const std::string_view 名 = 本级 ? "本级_第三买卖线" : "第三买卖线";
        const 虚线指针 a = 本级 ? A.本级_第三买卖线() : A.第三买卖线();
        const 虚线指针 b = 本级 ? B.本级_第三买卖线() : B.第三买卖线();
        bool 两有 = false;
        if (!空值(枢前, 名, a != nullptr, b != nullptr, 两有)) return false;
        if (两有 && !虚线(*a, *b)) return 嵌套(std::string(枢前).append("[").append(名).append("]子虚线异常 >> "));
    }
    // Recording returns true, so a full match both marks the pair and reports equality.
    return 记同(&A, &B);
}

bool 比较器::虚线(const structure::虚线& A, const structure::虚线& B) {
    if (同一(A, B) || 已同(&A, &B)) return true;
    守栈();
    if (!A.同标识(B)) return 不等(虚前, "标识", A.标识(), B.标识());
    if (!(等(虚前, "序号", A.序号(), B.序号()) && 等(虚前, "级别", A.级别, B.级别))) return false;
    {
        // The 武 fractals are held in locals because 端 keeps only raw pointers into them.
        const structure::分型指针 wa = A.武(), wb = B.武();
        const std::pair<std::string_view, std::pair<const structure::分型*, const structure::分型*>> 端[] = {
            {"文", {A.文.get(), B.文.get()}}, {"武", {wa.get(), wb.get()}}};
        for (const auto& [名, p] : 端) {
            bool 两有 = false;
            if (!空值(虚前, 名, p.first != nullptr, p.second != nullptr, 两有)) return false;
            if (两有 && !分型(*p.first, *p.second))
                return 嵌套(std::string(虚前).append("[").append(名).append("]分型异常 >> "));
        }
    }
    if (!等(虚前, "有效性", A.有效性(), B.有效性())) return false;
    if (!基础同(A, B, 虚前)) return false;
    {
        const structure::特征三元 fa = A.特征序列(), fb = B.特征序列();
        // Each slot of the feature triple may be empty on both sides; empty on one side only is a
        // difference without values.
        for (std::size_t i = 0; i < fa.size(); ++i) {
            if (!fa[i] && !fb[i]) continue;
            if (!fa[i] || !fb[i]) {
                差 = "虚线: 特征序列[" + 文(std::uint64_t{i}) + "]空值不一致";
                return false;
            }
            if (!线段特征(*fa[i], *fb[i]))
                return 嵌套("虚线: 特征序列[" + 文(std::uint64_t{i}) + "]线段特征异常 >> ");
        }
    }
    using 列 = std::vector<中枢指针> structure::虚线段态::*;
    // Each entry names one of the three hub lists of 虚线段态 by member pointer, so one loop compares
    // all three in this order.
    const std::pair<std::string_view, 列> 枢列[] = {{"实_中枢序列", &structure::虚线段态::实_中枢序列},
                                                    {"虚_中枢序列", &structure::虚线段态::虚_中枢序列},
                                                    {"合_中枢序列", &structure::虚线段态::合_中枢序列}};
    for (const auto& [名, 表] : 枢列) {
        const bool 同 = A.看中枢列(表, [&](const std::vector<中枢指针>& ha) {
            return B.看中枢列(表, [&](const std::vector<中枢指针>& hb) {
                if (!长度(虚前, 名, ha.size(), hb.size())) return false;
                for (std::size_t i = 0; i < ha.size(); ++i)
                    if (!中枢(*ha[i], *hb[i]))
                        return 嵌套(std::string(虚前).append(名).append("[").append(文(std::uint64_t{i})).append("]中枢异常 >> "));
                return true;
            });
        });
        if (!同) return false;
    }
    {
        const kline::KovraK指针 a = A.确认K线(), b = B.确认K线();
        bool 两有 = false;
        if (!空值(虚前, "确认K线", a != nullptr, b != nullptr, 两有)) return false;
        if (两有 && !KovraK线(*a, *b)) return 嵌套("虚线: [确认K线]KovraK线异常 >> ");
    }
    {
        const std::string a = A.模式(), b = B.模式();
        if (!等(虚前, "模式", std::string_view(a), std::string_view(b))) return false;
    }
    // The displayed feature sequences differ only as a whole; no values are shown.
    if (A.特征序列显示() != B.特征序列显示()) {
        差 = "虚线: [_特征序列_显示] 不等";
        return false;
    }
    {
        const std::optional<缺口> a = A.前一缺口(), b = B.前一缺口();
        bool 两有 = false;
        if (!空值(虚前, "前一缺口", a.has_value(), b.has_value(), 两有)) return false;
        if (两有) {
            // Gaps are compared by 缺口容差比较 with the same tolerance, and its text follows the path.
            auto [同, 文本] = 缺口容差比较(*a, *b, t_);
            if (!同) {
                差 = "虚线: [前一缺口]缺口异常 >> " + 文本;
                return false;
            }
        }
    }
    {
        const 虚线指针 a = A.前一结束位置(), b = B.前一结束位置();
        bool 两有 = false;
        if (!空值(虚前, "前一结束位置", a != nullptr, b != nullptr, 两有)) return false;
        if (两有 && !虚线(*a, *b)) return 嵌套("虚线: [前一结束位置]虚线异常 >> ");
    }
    if (A.短路修正() != B.短路修正()) {
        差 = "虚线: [短路修正] 不等";
        return false;
    }
    return 记同(&A, &B);
}

std::string 观察者标签(const 观察者状态& a, const 观察者状态& b) {
    return "观察者校验[A=" + a.符号 + ":" + 文(a.周期) + ",B=" + b.符号 + ":" + 文(b.周期) + "]";
}

// Merged bars and fractals are checked only by count; strokes, stroke hubs, then segments and hubs
// level by level up to the smaller level count (levels 3 and 2 compare levels 0 and 1).
bool 比较器::观察者(const 观察者状态& a, const 观察者状态& b) {
    const std::string 签 = 观察者标签(a, b);
    auto 数不等 = [&](std::string_view 名, std::size_t x, std::size_t y) {
        if (x == y) return false;
        差 = 签 + ": " + std::string(名) + "长度不一致 A=" + 文(std::uint64_t{x}) + ",B=" + 文(std::uint64_t{y});
        return true;
    };
    if (数不等("KovraK序列", a.KovraK线序列.size(), b.KovraK线序列.size())) return false;
    if (数不等("分型序列", a.分型序列.size(), b.分型序列.size())) return false;
    if (数不等("笔序列", a.笔序列.size(), b.笔序列.size())) return false;
    for (std::size_t i = 0; i < a.笔序列.size(); ++i)
        if (!虚线(*a.笔序列[i], *b.笔序列[i])) return 嵌套(签 + ": 笔#" + 文(std::uint64_t{i}) + "不一致 >> ");
    // Unlike 数不等, these length messages carry no counts.
    if (a.笔_中枢序列.size() != b.笔_中枢序列.size()) {
        差 = 签 + ": 笔中枢序列长度不一致";
        return false;
    }
    for (std::size_t i = 0; i < a.笔_中枢序列.size(); ++i)
        if (!中枢(*a.笔_中枢序列[i], *b.笔_中枢序列[i]))
            return 嵌套(签 + ": 笔中枢#" + 文(std::uint64_t{i}) + "不一致 >> ");
    const std::uint64_t 层数 = std::min(a.线段分析层次, b.线段分析层次);
    for (std::uint64_t j = 0; j < 层数; ++j) {
        const std::string 层名 = "[" + 文(j) + "]";
        const auto& sa = 层(a.线段序列组, j);
        const auto& sb = 层(b.线段序列组, j);
        if (sa.size() != sb.size()) {
            差 = 签 + ": 线段序列组" + 层名 + "长度不一致";
            return false;
        }
        for (std::size_t k = 0; k < sa.size(); ++k)
            if (!虚线(*sa[k], *sb[k]))
                return 嵌套(签 + ": 线段序列组" + 层名 + "#" + 文(std::uint64_t{k}) + "不一致 >> ");
        const auto& ha = 层(a.中枢序列组, j);
        const auto& hb = 层(b.中枢序列组, j);
        if (ha.size() != hb.size()) {
            差 = 签 + ": 中枢序列组" + 层名 + "长度不一致";
            return false;
        }
        for (std::size_t k = 0; k < ha.size(); ++k)
            if (!中枢(*ha[k], *hb[k]))
                return 嵌套(签 + ": 中枢序列组" + 层名 + "#" + 文(std::uint64_t{k}) + "不一致 >> ");
    }
    return true;
}

// `f(状态a, 状态b)` under both observers' read locks, taken in address order (the same
// observer twice is locked once).
template <typename F>
decltype(auto) 同读(const business::观察者& a, const business::观察者& b, F&& f) {
    // One observer compared with itself has its lock taken once, so this thread never reads-locks
    // it twice.
    if (&a == &b) return a.读([&](const 观察者状态& s) { return f(s, s); });
    // Locking in address order makes two threads comparing (a, b) and (b, a) take the locks in the
    // same order.
    const bool a先 = std::less<const business::观察者*>{}(&a, &b);
    const business::观察者& 先 = a先 ? a : b;
    const business::观察者& 后 = a先 ? b : a;
    return 先.读([&](const 观察者状态& s1) {
        // Whatever the lock order, f gets a's state first, so A and B in the text stay a and b.
        return 后.读([&](const 观察者状态& s2) { return a先 ? f(s1, s2) : f(s2, s1); });
    });
}

// Runs one member check on a new comparator and returns either the success text or the first
// difference.
template <typename R, typename M>
比较结果 结果(const R& A, const R& B, double 容差, M 方法, std::string_view 成功) {
    比较器 c(容差);
    if ((c.*方法)(A, B)) return {true, std::string(成功)};
    return {false, std::move(c.差)};
}

}  // namespace

比较结果 K线相等(const kline::K线& A, const kline::K线& B, double 容差) {
    return 结果(A, B, 容差, &比较器::K线, "K线: 全部字段一致");
}
比较结果 KovraK线相等(const kline::KovraK线& A, const kline::KovraK线& B, double 容差) {
    return 结果(A, B, 容差, &比较器::KovraK线, "KovraK线: 全部字段一致");
}
比较结果 分型相等(const structure::分型& A, const structure::分型& B, double 容差) {
    return 结果(A, B, 容差, &比较器::分型, "分型: 全部字段一致");
}
比较结果 线段特征相等(const structure::线段特征& A, const structure::线段特征& B, double 容差) {
    return 结果(A, B, 容差, &比较器::线段特征, "线段特征: 全部字段一致");
}
比较结果 中枢相等(const structure::中枢& A, const structure::中枢& B, double 容差) {
    return 结果(A, B, 容差, &比较器::中枢, "中枢: 全部字段一致");
}
比较结果 虚线相等(const structure::虚线& A, const structure::虚线& B, double 容差) {
    return 结果(A, B, 容差, &比较器::虚线, "虚线: 全量字段嵌套校验一致");
}

比较结果 观察者相等(const 观察者& a, const 观察者& b, double 容差) {
    return 同读(a, b, [&](const 观察者状态& sa, const 观察者状态& sb) -> 比较结果 {
        比较器 c(容差);
        // The success text starts with the observer label, as in "观察者校验[A=btcusd:5,B=btcusd:5]：…".
        if (c.观察者(sa, sb)) return {true, 观察者标签(sa, sb) + "：全量序列校验全部一致"};
        return {false, std::move(c.差)};
    });
}

比较结果 立体分析器相等(const 立体分析器& a, const 立体分析器& b, double 容差) {
    auto 列 = [](const std::vector<std::int64_t>& v) {
        std::string out = "[";
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ", ";
            out += std::to_string(v[i]);
        }
        return out + "]";
    };
    // Periods are listed in order, as "立体分析器校验[A=[1, 5],B=[1, 5]]"; the lists must match element
    // for element.
    const std::string 签 = "立体分析器校验[A=" + 列(a.周期组()) + ",B=" + 列(b.周期组()) + "]";
    if (a.周期组() != b.周期组()) return {false, 签 + ": 周期组不一致"};
    // Periods are compared in order and the first missing observer or unequal period ends the
    // comparison; each period's observers are locked only during their own comparison.
    for (const std::int64_t P : a.周期组()) {
        const auto oa = a.观察者of(P);
        if (!oa) return {false, 签 + ": 周期" + std::to_string(P) + " 观察者不存在 (A)"};
        const auto ob = b.观察者of(P);
        if (!ob) return {false, 签 + ": 周期" + std::to_string(P) + " 观察者不存在 (B)"};
        auto [同, 文本] = 观察者相等(*oa, *ob, 容差);
        if (!同) return {false, 签 + ": 周期" + std::to_string(P) + " >> " + 文本};
    }
    return {true, 签 + "：所有周期观察者全量校验全部一致"};
}

}  // namespace kovra::business
