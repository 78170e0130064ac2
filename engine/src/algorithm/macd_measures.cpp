/*
 * Derives MACD measures from the bars' indicator snapshots, with 读MACD as the single point that
 * reads a bar's entry. 线的普K and 普K区间 map a line to an inclusive subspan of the raw bar list, which
 * the mean and extreme measures then walk. The end-bar checks compare the histogram under the end
 * fractal's middle bar with those means or extremes. 统计MACD行为 counts zero-line crossings and
 * crosses between consecutive bars, marks each cross by position, and hands the marks to 密集区域按间隔
 * for clustering.
 */
#include "algorithm/macd_measures.h"

#include <cmath>
#include <string>

#include "indicators/bar_values.h"
#include "indicators/container.h"
#include "support/error.h"

namespace kovra::algorithm {

std::optional<MACD读数> 读MACD(const K线& k) {
    const kline::指标快照 s = k.指标();
    // A bar without an indicator snapshot gives nothing, as does one whose container has no macd
    // entry.
    if (!s) return std::nullopt;
    const auto* m = s->查找(indicators::名称::macd()).macd();
    if (!m) return std::nullopt;
    return MACD读数{m->MACD柱, m->DIF(), m->DEA()};
}

std::span<const K线指针> 线的普K(std::span<const K线指针> 普K序列, const 虚线& 线) {
    const K线指针 a = 线.文->中->标的K线();
    const K线指针 b = 线.武中()->标的K线();
    return 普K区间(普K序列, a.get(), b.get());
}

std::span<const K线指针> 普K区间(std::span<const K线指针> 普K序列, const K线* a, const K线* b) {
    const std::size_t i = structure::普K位置(普K序列, a);
    if (i == structure::无位置) return {};
    const std::size_t j = structure::普K位置(普K序列, b);
    // An end bar directly before the start bar gives an empty range: with i=5, j=4 the result is
    // empty, while j=3 fails below.
    if (j == structure::无位置 || j + 1 == i) return {};
    if (j < i)
        内部故障("虚线.普K区间 终点在起点之前: 起点=" + std::to_string(i) + ", 终点=" + std::to_string(j));
    // The range is inclusive at both ends: i=2, j=5 gives 4 bars.
    return 普K序列.subspan(i, j - i + 1);
}

namespace {

// The end bar's histogram: the raw bar under the end fractal's middle bar.
std::optional<double> 武柱(const 虚线& 线) {
    const auto m = 读MACD(*线.武中()->标的K线());
    if (!m) return std::nullopt;
    return m->柱;
}

// Sum and count of the histograms selected by `取(h)`.
template <typename F>
std::optional<double> 选均值(std::span<const K线指针> B, F 取) {
    double sum = 0.0;
    std::size_t n = 0;
    for (const K线指针& k : B)
        if (const auto m = 读MACD(*k); m && 取(m->柱)) {
            sum += std::fabs(m->柱);
            ++n;
        }
    // No selected bar gives nothing, so no division by zero.
    if (n == 0) return std::nullopt;
    return sum / static_cast<double>(n);
}

// False when either the value or the mean is absent.
bool 弱于(std::optional<double> x, std::optional<double> 均值) { return x && 均值 && std::fabs(*x) < *均值; }

}  // namespace

double 计算MACD柱子均值(std::span<const K线指针> 普K序列, const 虚线& 实线) {
    const auto B = 线的普K(普K序列, 实线);
    if (B.empty()) return 0.0;
    double sum = 0.0;
    for (const K线指针& k : B)
        if (const auto m = 读MACD(*k)) sum += std::fabs(m->柱);
    // The divisor counts bars without an entry too: histograms 2 and −4 plus one bar with no entry
    // give (2+4)/3 = 2.
    return sum / static_cast<double>(B.size());
}

std::optional<double> 计算MACD柱子均值_阳(std::span<const K线指针> 普K序列, const 虚线& 实线) {
    return 选均值(线的普K(普K序列, 实线), [](double h) { return h > 0; });
}

std::optional<double> 计算MACD柱子均值_阴(std::span<const K线指针> 普K序列, const 虚线& 实线) {
    return 选均值(线的普K(普K序列, 实线), [](double h) { return h < 0; });
}

bool 武之全量MACD均值(std::span<const K线指针> 普K序列, const 虚线& 实线) {
    const auto x = 武柱(实线);
    if (!x) return false;
    return std::fabs(*x) < 计算MACD柱子均值(普K序列, 实线);
}

bool 武之MACD均值_阳(std::span<const K线指针> 普K序列, const 虚线& 实线) {
    const auto x = 武柱(实线);
    return x && 弱于(x, 计算MACD柱子均值_阳(普K序列, 实线));
}

bool 武之MACD均值_阴(std::span<const K线指针> 普K序列, const 虚线& 实线) {
    const auto x = 武柱(实线);
    return x && 弱于(x, 计算MACD柱子均值_阴(普K序列, 实线));
}

bool 武之MACD均值(std::span<const K线指针> 普K序列, const 虚线& 实线) {
    // 向下 uses the negative-histogram mean; any other direction uses the positive one.
    return 实线.方向() == 相对方向::向下 ? 武之MACD均值_阴(普K序列, 实线) : 武之MACD均值_阳(普K序列, 实线);
}

bool 武之MACD极值(std::span<const K线指针> 普K序列, const 虚线& 实线) {
    const auto x = 武柱(实线);
    if (!x) return false;
    // A positive x looks for the largest histogram; zero or negative looks for the smallest.
    const bool 取大 = *x > 0;
    std::optional<double> 参照;
    for (const K线指针& k : 线的普K(普K序列, 实线)) {
        const auto m = 读MACD(*k);
        if (!m) continue;
        const double v = m->柱;
        // NaN never wins the comparison (nor does it start the running choice)
        if (!参照 ? v == v : (取大 ? v > *参照 : v < *参照)) 参照 = v;
    }
    // Exact equality is required; an end bar whose histogram matches no bar in the range gives
    // false.
    return 参照 && *参照 == *x;
}

std::array<bool, 3> 计算K线序列MACD趋向背驰(std::span<const K线指针> 普K序列, 相对方向 方向) {
    std::array<bool, 3> r{false, false, false};
    if (普K序列.empty()) return r;
    const bool 上 = 方向 == 相对方向::向上;
    struct 选 {
        const K线* k = nullptr;
        MACD读数 m{};
        double v = 0.0;
        // Keeps the later element on ties: replaced whenever the next one is not smaller.
        void 看(const K线* x, const MACD读数& mx, double vx) {
            // On equal values, !(vx < v) replaces the choice, so the later bar wins.
            if (!k || !(vx < v)) k = x, m = mx, v = vx;
        }
    } m柱, mDIF, mDEA;
    // Upward compares raw values; otherwise magnitudes, so the most negative histogram counts as
    // the extreme.
    auto 量 = [&](double x) { return 上 ? x : std::fabs(x); };
    for (const K线指针& k : 普K序列) {
        const auto m = 读MACD(*k);
        // Only bars whose histogram sign matches the direction take part.
        if (!m || !(上 ? m->柱 > 0 : m->柱 < 0)) continue;
        m柱.看(k.get(), *m, 量(m->柱));
        mDIF.看(k.get(), *m, 量(m->DIF.value_or(0.0)));
        mDEA.看(k.get(), *m, 量(m->DEA.value_or(0.0)));
    }
    // With no qualifying bar, or a last bar without an entry, all three flags stay false.
    if (!m柱.k) return r;
    const K线& L = *普K序列.back();
    const auto Lm = 读MACD(L);
    if (!Lm) return r;
    // 柱: the earlier of m柱 and L by time (m柱 when equal) against the later.
    {
        const bool m先 = m柱.k->时间戳 <= L.时间戳;
        const K线& 前 = m先 ? *m柱.k : L;
        const K线& 后 = m先 ? L : *m柱.k;
        const double 前柱 = m先 ? m柱.m.柱 : Lm->柱;
        const double 后柱 = m先 ? Lm->柱 : m柱.m.柱;
        // Upward example: earlier 柱 5, later 柱 3, later high above earlier high gives true; when
        // the selected bar is L itself, both sides are equal and the result is false.
        r[0] = 上 ? 前柱 > 后柱 && 后.高 > 前.高 : 后柱 > 前柱 && 后.低 < 前.低;
    }
    // DIF and DEA: the selected bar is the earlier, L the later.
    auto 旗 = [&](const 选& s, std::optional<double> MACD读数::*f) {
        // An absent DIF or DEA counts as 0 on either bar.
        const double a = (s.m.*f).value_or(0.0), b = ((*Lm).*f).value_or(0.0);
        return 上 ? a > b && L.高 > s.k->高 : b > a && L.低 < s.k->低;
    };
    r[1] = 旗(mDIF, &MACD读数::DIF);
    r[2] = 旗(mDEA, &MACD读数::DEA);
    return r;
}

std::vector<std::vector<double>> 计算MACD柱子分段(std::span<const K线指针> k线序列) {
    std::vector<std::vector<double>> out;
    if (k线序列.empty()) return out;
    const auto first = 读MACD(*k线序列.front());
    if (!first) return out;
    std::vector<double> 当前{first->柱};
    // Zero goes with the negative runs: 1, 2, −1, 0, 3 gives [1, 2], [−1, 0], [3].
    bool 正 = first->柱 > 0;
    for (std::size_t i = 1; i < k线序列.size(); ++i) {
        const auto m = 读MACD(*k线序列[i]);
        if (!m) continue;
        const bool p = m->柱 > 0;
        if (p != 正) {
            out.push_back(std::move(当前));
            // Cleared after the move, so the vector is in a known empty state before reuse.
            当前.clear();
            正 = p;
        }
        当前.push_back(m->柱);
    }
    out.push_back(std::move(当前));
    return out;
}

std::vector<交叉区域> 密集区域按间隔(std::span<const std::int32_t> 标记, std::uint64_t 最大间隔,
                                  std::uint64_t 最少交叉数) {
    std::vector<交叉区域> out;
    // 数 = 0 means no group is open yet.
    std::int64_t 始 = -1, 末 = -1, 数 = 0;
    auto 收 = [&] {
        // A group smaller than 最少交叉数 is dropped; 数 > 0 skips the call made before any mark is
        // seen.
        if (数 > 0 && static_cast<std::uint64_t>(数) >= 最少交叉数) out.push_back({始, 末, 数});
    };
    for (std::size_t i = 0; i < 标记.size(); ++i) {
        if (标记[i] == 0) continue;
        const auto p = static_cast<std::int64_t>(i);
        // The gap is measured from the group's last mark: with 最大间隔 2, marks at 1, 3 and 6 give
        // {1, 3, 2} and {6, 6, 1}.
        if (数 > 0 && static_cast<std::uint64_t>(p - 末) <= 最大间隔) {
            末 = p;
            ++数;
            continue;
        }
        收();
        始 = 末 = p;
        数 = 1;
    }
    收();
    return out;
}

MACD行为 统计MACD行为(std::span<const K线指针> 普K序列, std::uint64_t 最大间隔, std::uint64_t 最少交叉数) {
    MACD行为 r;
    // Holds at least one element, so an empty bar list still gives a valid mark vector.
    std::vector<std::int32_t> 标记(std::max<std::size_t>(普K序列.size(), 1), 0);
    std::optional<MACD读数> P = 普K序列.empty() ? std::nullopt : 读MACD(*普K序列.front());
    for (std::size_t i = 1; i < 普K序列.size(); ++i) {
        const std::optional<MACD读数> Q = 读MACD(*普K序列[i]);
        if (P && Q) {
            // A crossing needs the value on both bars.
            const bool 有DIF = P->DIF && Q->DIF, 有DEA = P->DEA && Q->DEA;
            if (有DIF) {
                if (*P->DIF < 0 && *Q->DIF >= 0) ++r.DIF上穿0;
                if (*P->DIF > 0 && *Q->DIF <= 0) ++r.DIF下穿0;
            }
            if (有DEA) {
                if (*P->DEA < 0 && *Q->DEA >= 0) ++r.DEA上穿0;
                if (*P->DEA > 0 && *Q->DEA <= 0) ++r.DEA下穿0;
                if (有DIF) {
                    // A golden cross is DIF at or below DEA on the earlier bar and strictly above
                    // on the later one; the mark goes at the later position i.
                    if (*P->DIF <= *P->DEA && *Q->DIF > *Q->DEA) {
                        ++r.金叉次数;
                        标记[i] = 1;
                    } else if (*P->DIF >= *P->DEA && *Q->DIF < *Q->DEA) {
                        ++r.死叉次数;
                        标记[i] = -1;
                    }
                }
            }
        }
        // P takes Q even when Q is absent, so no crossing is counted across a bar without an
        // entry.
        P = Q;
    }
    r.密集交叉区域 = 密集区域按间隔(标记, 最大间隔, 最少交叉数);
    return r;
}

}  // namespace kovra::algorithm
