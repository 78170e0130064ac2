#include "kline/kovra_kline.h"
#include "kline/slice.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "support/error.h"
#include "types/number_format.h"

namespace kovra::kline {

KovraK线::KovraK线(std::int64_t 时间戳, double 高, double 低, 相对方向 方向,
                   std::optional<分型结构> 结构, std::int64_t 原始序号, K线指针 普k)
    : 序号_(0), 时间戳_(时间戳), 高_(高), 低_(低), 特征值_(高), 结束序号_(原始序号),
      原始起始序号_(原始序号), 标签_(普k->标签), 方向_(方向.值()),
      分型_(结构 ? 结构->值() : 无分型), 标的_(std::move(普k)) {}

std::shared_ptr<KovraK线> KovraK线::镜像() const {
    auto copy = std::make_shared<KovraK线>(时间戳(), 高(), 低(), 方向(), 分型(), 原始起始序号_, 标的K线());
    // 标识 and 周期 come from the representative bar at creation; keep this record's own.
    copy->标签_ = 标签_;
    copy->置序号(序号());
    copy->置分型特征值(分型特征值());
    copy->置原始结束序号(原始结束序号());
    return copy;
}

std::string 文本(const KovraK线& k) {
    std::string out = k.标识();
    out += '<';
    out += std::to_string(k.序号());
    out += ", ";
    const auto mark = k.分型();
    out += mark ? mark->名称() : std::string_view("None");
    out += ", ";
    out += std::to_string(k.周期());
    out += ", ";
    out += k.方向().文本();
    out += ", ";
    out += std::to_string(k.时间戳());
    out += ", ";
    fmt::追加紧凑(out, k.高());
    out += ", ";
    fmt::追加紧凑(out, k.低());
    out += '>';
    return out;
}

namespace {

// The range checks of a new merged bar.
void 检查高低(double 高, double 低) {
    if (std::isnan(高) || std::isnan(低))
        内部故障("KovraK高/低不能为NaN: 高=" + fmt::最短(高) + ", 低=" + fmt::最短(低));
    if (高 < 低) 内部故障("KovraK高必须>=低: 高=" + fmt::最短(高) + ", 低=" + fmt::最短(低));
}

}  // namespace

KovraK指针 创建KovraK(std::int64_t 时间戳, double 高, double 低, 相对方向 方向,
                      std::optional<分型结构> 结构, std::int64_t 原始序号, K线指针 普k,
                      const KovraK线* 之前) {
    检查高低(高, 低);
    const std::int64_t 序号 = 之前 != nullptr ? 下一序号(之前->序号()) : 0;
    auto k = std::make_shared<KovraK线>(时间戳, 高, 低, 方向, 结构, 原始序号, std::move(普k));
    if (之前 != nullptr) {
        k->置序号(序号);
        const 相对方向 r = 相对方向::分析(之前->高(), 之前->低(), 高, 低);
        if (!r.是否向上() && !r.是否向下()) {
            std::string msg = "创建KovraK 包含关系: ";
            msg += r.名称();
            msg += "\n  之前: ";
            msg += 文本(*之前);
            msg += "\n  当前: ";
            msg += 文本(*k);
            内部故障(std::move(msg));
        }
    }
    return k;
}

// ---- The merge step ------------------------------------------------------------------

std::string_view 文本(合并状态 s) noexcept {
    switch (s) {
        case 合并状态::新建: return "新建";
        case 合并状态::创建: return "创建";
        case 合并状态::替换: return "替换";
        case 合并状态::兼并: return "兼并";
    }
    return "";
}

合并状态 合并(std::vector<KovraK指针>& K, const K线指针& R, bool 合并替换) {
    const K线& r = *R;
    if (K.empty()) {
        K.push_back(创建KovraK(r.时间戳, r.高, r.低, r.方向(), std::nullopt, r.序号, R));
        return 合并状态::新建;
    }
    KovraK线& L = *K.back();
    const KovraK线* P = K.size() >= 2 ? K[K.size() - 2].get() : nullptr;
    const 相对方向 rel = 相对方向::分析(L.高(), L.低(), r.高, r.低);

    if (rel.是否向上() || rel.是否向下()) {
        const auto mark = rel.是否向上() ? 分型结构::上 : 分型结构::下;
        K.push_back(创建KovraK(r.时间戳, r.高, r.低, r.方向(), mark, r.序号, R, &L));
        return 合并状态::创建;
    }

    const std::int64_t end = L.原始结束序号();
    // the same raw bar again, or the one after it (the largest number has none)
    if (r.序号 != end && (end == std::numeric_limits<std::int64_t>::max() || r.序号 != end + 1))
        内部故障("兼并: 不可追加不连续元素 KovraK.原始结束序号: " + std::to_string(end) +
                 ", 当前普K.序号: " + std::to_string(r.序号));
    const std::optional<std::int64_t> 序号 = P != nullptr ? std::optional(下一序号(P->序号())) : std::nullopt;
    const bool 向下 = P != nullptr && 相对方向::分析(P->高(), P->低(), L.高(), L.低()).是否向下();
    if (rel != 相对方向::顺) {
        L.置时间戳(r.时间戳);
        L.置标的K线(R);
    }
    if (向下) {
        L.置高(std::min(L.高(), r.高));
        L.置低(std::min(L.低(), r.低));
    } else {
        L.置高(std::max(L.高(), r.高));
        L.置低(std::max(L.低(), r.低));
    }
    L.置原始结束序号(r.序号);
    L.置方向(r.方向());
    if (序号) L.置序号(*序号);
    return 合并替换 ? 合并状态::替换 : 合并状态::兼并;
}

std::optional<候选三元> 标记(std::span<const KovraK指针> K) {
    if (K.size() < 3) return std::nullopt;
    const KovraK指针& a = K[K.size() - 3];
    const KovraK指针& b = K[K.size() - 2];
    const KovraK指针& c = K[K.size() - 1];
    const auto J = 分型结构::分析({a->高(), a->低()}, {b->高(), b->低()}, {c->高(), c->低()});
    // Marks of the middle and the last bar: the middle takes the shape, the last the
    // opposite extreme of the move so far; each fractal value is the high or the low.
    auto 写 = [&](分型结构 mb, bool 高b, 分型结构 mc, bool 高c) {
        b->置分型(mb);
        b->置分型特征值(高b ? b->高() : b->低());
        c->置分型特征值(高c ? c->高() : c->低());
        c->置分型(mc);
    };
    if (J) {
        switch (J->值()) {
            case 分型结构::上: 写(分型结构::上, true, 分型结构::顶, true); return 候选三元{b, c, nullptr};
            case 分型结构::下: 写(分型结构::下, false, 分型结构::底, false); return 候选三元{b, c, nullptr};
            case 分型结构::顶: 写(分型结构::顶, true, 分型结构::底, false); break;
            case 分型结构::底: 写(分型结构::底, false, 分型结构::顶, true); break;
            default: b->置分型(分型结构::散); break;
        }
    }
    return 候选三元{a, b, c};
}

// ---- Undo of a still-forming bar -----------------------------------------------------

void 尾部快照::记录(std::span<const KovraK指针> K, std::int64_t 序号) {
    原始序号 = 序号;
    长度 = K.size();
    末.reset();
    前分型.reset();
    前特征值 = 0.0;
    if (K.empty()) return;
    const KovraK线& L = *K.back();
    末 = 末项{L.序号(), L.时间戳(), L.原始结束序号(), L.高(), L.低(), L.分型特征值(),
              L.方向(), L.分型(), L.标的K线()};
    if (K.size() >= 2) {
        const KovraK线& P = *K[K.size() - 2];
        前分型 = P.分型();
        前特征值 = P.分型特征值();
    }
}

void 尾部快照::恢复(std::vector<KovraK指针>& K) const {
    if (K.size() > 长度) K.resize(长度);
    if (K.size() < 长度) 内部故障("KovraK.恢复 合并序列短于快照: " + std::to_string(K.size()) +
                                   " < " + std::to_string(长度));
    if (!末) return;
    KovraK线& L = *K.back();
    L.置序号(末->序号);
    L.置时间戳(末->时间戳);
    L.置原始结束序号(末->原始结束序号);
    L.置高(末->高);
    L.置低(末->低);
    L.置分型特征值(末->特征值);
    L.置方向(末->方向);
    L.置分型(末->分型);
    L.置标的K线(末->标的);
    if (长度 >= 2) {
        KovraK线& P = *K[长度 - 2];
        P.置分型(前分型);
        P.置分型特征值(前特征值);
    }
}

namespace {

// Raw bar `序号` among the bars before the last one of `普K序列` (the version of bar `n`,
// old or new), found by counting back from n-1; null when it is not there.
const K线指针* 原始之前(std::span<const K线指针> 普K序列, std::int64_t n, std::int64_t 序号) {
    if (序号 >= n) return nullptr;
    // n - 序号 as an unsigned count: defined for any pair of 64-bit numbers
    const std::uint64_t back = static_cast<std::uint64_t>(n) - static_cast<std::uint64_t>(序号);
    if (back >= 普K序列.size()) return nullptr;
    const K线指针& k = 普K序列[普K序列.size() - 1 - static_cast<std::size_t>(back)];
    return k->序号 == 序号 ? &k : nullptr;
}

// Merged bar `L` (`P` before it) folded again from its raw bars 原始起始序号 .. n-1;
// nothing when one of them is missing.
struct 折叠 {
    double 高, 低;
    std::int64_t 时间;
    K线指针 标的;
    相对方向 方向;
};
std::optional<折叠> 重折(const KovraK线& L, const KovraK线* P, std::span<const K线指针> 普K序列,
                         std::int64_t n) {
    const std::int64_t first = L.原始起始序号();
    if (first >= n) return std::nullopt;
    for (std::int64_t i = first; i < n; ++i)
        if (原始之前(普K序列, n, i) == nullptr) return std::nullopt;
    const K线指针& r0 = *原始之前(普K序列, n, first);
    折叠 f{r0->高, r0->低, r0->时间戳, r0, r0->方向()};
    for (std::int64_t i = first + 1; i < n; ++i) {
        const K线指针& R = *原始之前(普K序列, n, i);
        const 相对方向 rel = 相对方向::分析(f.高, f.低, R->高, R->低);
        const bool 向下 = P != nullptr && 相对方向::分析(P->高(), P->低(), f.高, f.低).是否向下();
        if (rel != 相对方向::顺) {
            f.时间 = R->时间戳;
            f.标的 = R;
        }
        f.高 = 向下 ? std::min(f.高, R->高) : std::max(f.高, R->高);
        f.低 = 向下 ? std::min(f.低, R->低) : std::max(f.低, R->低);
        f.方向 = R->方向();
    }
    return f;
}

// How many merged bars stay when bar `n` is taken back: the one it created goes.
std::size_t 撤回后长度(std::span<const KovraK指针> K, std::int64_t n) {
    return !K.empty() && K.back()->原始起始序号() == n ? K.size() - 1 : K.size();
}

}  // namespace

// Without a snapshot the merged tail before raw bar `n` is rebuilt from the sequences:
// the merged bar that bar created is dropped, the merged bar it was folded into is
// folded again from its remaining raw bars (the last raw bars before the new version,
// numbered 原始起始序号 .. n-1), and the marks are written again. Between merged bars
// that never contain one another the shape of the last three is always 上, 下, 顶 or
// 底, so re-marking gives back exactly the marks the bar before left; with fewer than
// three merged bars the marks are those of creation. Sequences that do not have this
// shape (a caller's lists edited by hand) are left as they are.
void 撤回(std::vector<KovraK指针>& K, std::span<const K线指针> 普K序列, std::int64_t n) {
    K.resize(撤回后长度(K, n));
    if (K.empty()) return;

    KovraK线& L = *K.back();
    const KovraK线* P = K.size() >= 2 ? K[K.size() - 2].get() : nullptr;
    if (L.原始结束序号() == n) {
        std::optional<折叠> f = 重折(L, P, 普K序列, n);
        if (!f) return;
        L.置高(f->高);
        L.置低(f->低);
        L.置时间戳(f->时间);
        L.置标的K线(std::move(f->标的));
        L.置方向(f->方向);
        L.置原始结束序号(n - 1);  // n > 原始起始序号, so n - 1 exists
    }

    if (K.size() >= 3) {
        标记(K);
        return;
    }
    // Creation marks: none on the first merged bar, 上/下 by its relation to the first on
    // the second; the fractal value is the high of the raw bar each started with.
    for (std::size_t i = 0; i < K.size(); ++i) {
        KovraK线& k = *K[i];
        const K线指针* start = 原始之前(普K序列, n, k.原始起始序号());
        if (start == nullptr) return;
        k.置分型特征值((*start)->高);
        if (i == 0) {
            k.置分型(std::nullopt);
        } else {
            const KovraK线& a = *K[0];
            k.置分型(相对方向::分析(a.高(), a.低(), k.高(), k.低()).是否向上() ? 分型结构::上 : 分型结构::下);
        }
    }
}

// ---- The per-bar step ----------------------------------------------------------------

namespace {

// The range of the merged bar that version `r` of raw bar `r.序号` will meet in the
// merge step, or nothing when it will find the merged sequence empty: the last merged
// bar as the step leaves it after taking back an older version of the same bar.
std::optional<std::pair<double, double>> 相遇区间(const K线& r, bool 更新, std::span<const K线指针> 普K序列,
                                                   std::span<const KovraK指针> K, const 尾部快照* 快照) {
    using 区间 = std::pair<double, double>;
    if (更新 && 快照 != nullptr && 快照->原始序号 == r.序号) {
        if (!快照->末) return std::nullopt;
        return 区间{快照->末->高, 快照->末->低};
    }
    if (更新 && 快照 == nullptr) {
        const std::size_t m = 撤回后长度(K, r.序号);
        if (m == 0) return std::nullopt;
        const KovraK线& L = *K[m - 1];
        if (L.原始结束序号() == r.序号)
            if (const auto f = 重折(L, m >= 2 ? K[m - 2].get() : nullptr, 普K序列, r.序号))
                return 区间{f->高, f->低};
        return 区间{L.高(), L.低()};
    }
    if (K.empty()) return std::nullopt;
    return 区间{K.back()->高(), K.back()->低()};
}

// Refuses, before anything changes, a bar the merge step cannot take: a NaN high or low
// fails at the relation with the merged bar it meets (with none, at the creation
// check), and a high below the low fails the creation check, also where the bar would
// be merged into another (which could leave that bar with a high below its low).
void 检查可合并(const K线& r, bool 更新, std::span<const K线指针> 普K序列, std::span<const KovraK指针> K,
                const 尾部快照* 快照) {
    if (std::isnan(r.高) || std::isnan(r.低)) {
        if (const auto L = 相遇区间(r, 更新, 普K序列, K, 快照))
            相对方向::分析(L->first, L->second, r.高, r.低);  // no relation holds with a NaN: fails
    }
    检查高低(r.高, r.低);
}

}  // namespace

分析结果 分析(K线指针 副本, std::vector<K线指针>& 普K序列, std::vector<KovraK指针>& K,
              std::string_view 标识, 追加后步骤 追加后, bool 合并替换, 尾部快照* 快照) {
    // The bars of one sequence normally share one tag: take the previous bar's when it
    // holds the same values, so that a long series keeps its label once.
    const std::int64_t 周期 = 副本->周期();
    if (!普K序列.empty() && 普K序列.back()->标签.等于(标识, 周期)) 副本->标签 = 普K序列.back()->标签;
    else if (!副本->标签.等于(标识, 周期)) 副本->标签 = 序列标签(标识, 周期);

    // Everything that can refuse the bar is checked before the sequences change, so that
    // a refused bar leaves no trace and the next one finds the sequences as they were.
    bool 更新 = false;
    if (!普K序列.empty()) {
        const K线& last = *普K序列.back();
        if (副本->时间戳 < last.时间戳)
            内部故障("时序错误: 之前=" + std::to_string(last.时间戳) + ", 当前=" +
                     std::to_string(副本->时间戳));
        更新 = 副本->时间戳 == last.时间戳;
        副本->序号 = 更新 ? last.序号 : 下一序号(last.序号);
    }
    检查可合并(*副本, 更新, 普K序列, K, 快照);

    if (更新) 普K序列.back() = 副本;
    else 普K序列.push_back(副本);

    if (追加后) 追加后(普K序列);

    if (快照 != nullptr) {
        if (更新 && 快照->原始序号 == 副本->序号) 快照->恢复(K);
        else 快照->记录(K, 副本->序号);
    } else if (更新) {
        撤回(K, 普K序列, 副本->序号);
    }

    const 合并状态 状态 = 合并(K, 副本, 合并替换);
    return 分析结果{状态, 标记(K)};
}

// ---- Utilities -----------------------------------------------------------------------

std::int64_t 时间戳对齐(KovraK序列视图 基线, const KovraK线& k) {
    if (基线.empty()) return k.时间戳();
    constexpr double eps = 2.220446049250313e-16;
    const std::int64_t t = k.时间戳();
    const double v = k.分型特征值();
    const bool finer = 基线.front()->周期() < k.周期();
    // a <= b + c, also where b + c is beyond 64 bits (times and timeframes are the caller's)
    auto 不超过 = [](std::int64_t a, std::int64_t b, std::int64_t c) {
        std::int64_t sum;
        if (__builtin_add_overflow(b, c, &sum)) return c > 0;
        return a <= sum;
    };
    for (auto it = 基线.rbegin(); it != 基线.rend(); ++it) {
        const KovraK线& q = **it;
        const std::int64_t qt = q.时间戳();
        const bool in = finer ? (t <= qt && 不超过(qt, t, k.周期())) : (qt <= t && 不超过(t, qt, q.周期()));
        if (in && std::fabs(v - q.分型特征值()) < eps) return qt;
    }
    return t;
}


std::pair<std::size_t, std::size_t> 截取范围(KovraK序列视图 序列, const KovraK线& 始, const KovraK线& 终) {
    return 截取位置(序列, 始, 终, [](const KovraK线& k) { return k.时间戳(); });
}

}  // namespace kovra::kline
