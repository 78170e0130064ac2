// The split of a segment at its end point, the four rules that rewrite the tail of a
// segment list after each line, and the inner hubs of a segment.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithm/hub.h"
#include "algorithm/segment.h"
#include "support/arith.h"
#include "support/error.h"
#include "support/log.h"
#include "support/settings.h"

namespace kovra::algorithm::线段 {

namespace {

using structure::特征三元;
constexpr std::size_t 无 = structure::无位置;

相对方向 关系(const 虚线& a, const 虚线& b) {
    const auto [ah, al] = a.高低();
    const auto [bh, bl] = b.高低();
    return 相对方向::分析(ah, al, bh, bl);
}

// The line of `S` numbered `序号`, confirmed by that number; npos when absent.
std::size_t 序号位置(const std::vector<虚线指针>& S, std::int64_t 序号) {
    if (S.empty()) return 无;
    const 算术::宽整数 k = 算术::差(序号, S.front()->序号());
    if (k < 0 || k >= static_cast<算术::宽整数>(S.size())) return 无;
    const auto i = static_cast<std::size_t>(k);
    return S[i]->序号() == 序号 ? i : 无;
}

void 要非空(const 序列<虚线指针>& SS, const char* 规则) {
    if (SS.empty()) 内部故障(std::string(规则) + ": 线段序列为空！");
}

}  // namespace

虚线指针 查找贯穿伤(const 虚线& 段) {
    const std::vector<虚线指针> 线 = 段.基础序列();
    const double 起 = 段.文->存特征值;
    const bool 下 = 段.方向() == 相对方向::向下;
    for (std::size_t i = 3; i < 线.size(); ++i) {
        const double v = 线[i]->武()->存特征值;
        if (下 ? v > 起 : v < 起) return 线[i];
    }
    return nullptr;
}

namespace {

// The split into `p` (its lists cleared first, their capacity kept), hub part aside.
void 分割到(const 虚线& 段, const std::vector<虚线指针>& 线, 分割& p) {
    p.前.clear();
    p.后.clear();
    p.三.clear();
    p.伤 = nullptr;
    if (!段.模式为文武()) {
        p.前.assign(线.begin(), 线.end());
        return;
    }
    const 分型指针 武 = 段.武();
    const structure::分型* 末 = 武.get();
    // 前 runs through the first line that ends at the end point; of the lines after it,
    // 后 starts with the first that starts there.
    std::size_t i = 0;
    if (!线.empty()) {
        p.前.push_back(线[0]);
        for (i = 1; i < 线.size() && !线[i - 1]->武为(末); ++i) p.前.push_back(线[i]);
    }
    for (; i < 线.size() && 线[i]->文.get() != 末; ++i) {
    }
    p.后.assign(线.begin() + static_cast<std::ptrdiff_t>(i), 线.end());
    if (!p.后.empty()) {
        const double v = p.后.front()->武()->存特征值;
        const double 起 = 段.文->存特征值;
        const bool 上 = 段.方向() == 相对方向::向上;
        if (上 ? v < 起 : v > 起) p.伤 = p.后.front();
    }
}

}  // namespace

分割 分割序列(const 虚线& 段, 中枢* H) {
    分割 p;
    const std::vector<虚线指针> 线 = 段.基础序列();
    分割到(段, 线, p);
    if (H && 段.模式为文武()) {
        H->置本级_第三买卖线(nullptr);
        const double v = p.后.empty() ? 段.武()->存特征值 : p.后.back()->武()->存特征值;
        const auto [高, 低] = H->区间();
        const bool 上 = v > 高, 下 = v < 低;
        if (上 || 下) {
            // from the end, lines against the way out that stay clear of the zone
            const 相对方向 看向 = 上 ? 相对方向::向下 : 相对方向::向上;
            const 相对方向 要 = 上 ? 相对方向::向上缺口 : 相对方向::向下缺口;
            for (std::size_t i = 线.size(); i-- > 0;) {
                const 虚线指针& l = 线[i];
                const 虚线::端值 d = l->端();
                if (d.方向 != 看向) continue;
                if (相对方向::分析(高, 低, d.高, d.低) != 要) break;
                p.三.push_back(l);
            }
            std::reverse(p.三.begin(), p.三.end());
            if (!p.三.empty()) H->置本级_第三买卖线(p.三.front());
        }
    }
    return p;
}

bool 缺口突破(序列<虚线指针>& SS, const 配置& c, std::int64_t 层级) {
    要非空(SS, "缺口突破");
    const 虚线指针 S = SS.back();
    const 虚线指针 X = S->基础末项();
    if (!X) 内部故障("缺口突破: 当前线段.基础序列为空！");
    const 相对方向 d = S->方向();
    if (X->方向() == d) return false;
    if (!老四象(四象(*S))) return false;
    if (S->特征序列()[2]) return false;
    if (d == 相对方向::向上 ? !(X->低() < S->低()) : !(X->高() > S->高())) return false;
    if (SS.size() < 2 || SS[SS.size() - 2]->短路修正()) return false;

    const std::vector<虚线指针> A = S->基础序列();
    _从序列中删除(SS, S, 863, 层级);
    if (SS.empty()) 内部故障("缺口突破: 线段序列为第二次空！");
    const 虚线指针 P = SS.back();
    if (!P->特征序列()[2]) 内部故障("缺口突破: 之前线段.右 = None " + structure::文本(*P));
    std::vector<虚线指针> 前 = 分割序列(*P).前;
    if (前.empty() || !前.back()->之后是(*A.front())) 内部故障("缺口突破: 子序列不连续!");
    前.insert(前.end(), A.begin(), A.end());
    P->置基础序列(std::move(前));
    刷新(*P, c);
    return true;
}

bool 非缺口下穿刺(序列<虚线指针>& SS, const 配置& c, std::int64_t 层级) {
    要非空(SS, "非缺口下穿刺");
    if (!c.线段_非缺口下穿刺) return false;
    const 虚线指针 S = SS.back();
    if (老四象(四象(*S)) || S->特征序列()[2]) return false;
    const 虚线指针 T = 查找贯穿伤(*S);
    if (!T) return false;
    const std::vector<虚线指针> A = S->基础序列();
    const 算术::宽整数 k = 算术::差(T->序号(), A.front()->序号());
    if (k < 0 || k >= static_cast<算术::宽整数>(A.size())) return false;
    const std::vector<虚线指针> 尾(A.begin() + static_cast<std::ptrdiff_t>(k), A.end());
    if (尾.size() != 4 || SS.size() < 2) return false;
    if (关系(*尾[1], *尾[3]) != S->方向()) return false;

    if (log::启用()) {
        std::string 列;
        for (std::size_t i = 0; i < 尾.size(); ++i) 列 += (i ? ", " : "") + structure::文本(*尾[i]);
        log::输出(log::级别::warn, log::目标::algorithm_segment,
                  "[警告<936, " + std::to_string(层级) + ">]: " + S->标识() + ".修复贯穿伤, 序号:" +
                      std::to_string(S->序号()) + " " + structure::文本(*T) + " [" + 列 + "]");
    }
    _从序列中删除(SS, S, 954, 层级);
    if (SS.empty()) 内部故障("非缺口下穿刺: 第二次线段序列为空！");
    const 虚线指针 P = SS.back();
    const 特征三元 f = P->特征序列();
    if (f[2]) P->置特征序列({f[0], f[1], nullptr});

    // The lines of S that P does not hold yet. P's last line is normally one of them;
    // when the stroke stage has replaced it since P was last synced (same 序号, new
    // record), the current record takes its place in P and the lines after it follow.
    const 虚线指针 P末 = P->基础末项();
    std::size_t 起 = 0;
    const std::size_t i = P末 ? structure::线查找(A, P末.get()) : 无;
    if (i != 无) {
        起 = i + 1;
    } else {
        const std::size_t m = P末 ? 序号位置(A, P末->序号()) : 无;
        const std::size_t 倒数 = P->基础数量();
        const bool 可换 = m != 无 && 倒数 >= 2 && [&] {
            const std::vector<虚线指针> 线 = P->基础序列();
            return 线[倒数 - 2]->之后是(*A[m]);
        }();
        if (可换) {
            std::vector<虚线指针> 线 = P->基础序列();
            线.back() = A[m];
            P->置基础序列(std::move(线));
            起 = m + 1;
        } else {
            log::输出(log::级别::error, log::目标::algorithm_segment,
                      "非缺口下穿刺: 当前线段.基础序列[-1] 不在 基础序列中！");
        }
    }
    for (std::size_t j = 起; j < A.size(); ++j) 添加虚线(*P, A[j]);
    刷新(*P, c);
    P->置短路修正(true);

    if (P->特征序列()[2]) {
        const 虚线指针 三[3] = {尾[1], 尾[2], 尾[3]};
        const 虚线指针 N = 向序列中添加(SS, structure::创建线段(三), 984, 层级);
        N->置特征序列({std::make_shared<线段特征>(std::vector<虚线指针>{尾[2]}, N->方向()), nullptr, nullptr});
    }
    return true;
}

bool 缺口后紧急修正(序列<虚线指针>& SS, const 配置& c, std::int64_t 层级) {
    要非空(SS, "缺口后紧急修正");
    if (!c.线段_缺口后紧急修正 || c.线段_特征序列忽视老阴老阳) return false;
    const 虚线指针 S = SS.back();
    if (老四象(四象(*S)) || S->特征序列()[2] || SS.size() < 2) return false;
    if (!老四象(四象(*SS[SS.size() - 2]))) return false;
    std::vector<虚线指针> 后 = 分割序列(*S).后;
    if (后.size() < 3 || 关系(*后[0], *后[2]) != S->方向().翻转()) return false;
    S->置短路修正(true);
    向序列中添加(SS, structure::创建线段(后), 1061, 层级);
    return true;
}

bool 修正(序列<虚线指针>& SS, const 配置& c, std::int64_t 层级) {
    要非空(SS, "修正");
    if (!c.线段_修正) return false;
    const 虚线指针 S = SS.back();
    if (S->基础数量() <= 8) return false;
    const std::vector<虚线指针> 后 = 分割序列(*S).后;
    const std::size_t n = 后.size();
    if (n < 6 || n % 2 != 0 || 关系(*后[n - 3], *后[n - 1]) != S->方向()) return false;
    S->置短路修正(true);
    虚线指针 N1 = structure::创建线段(std::span<const 虚线指针>(后.data(), n - 3));
    N1->置短路修正(true);
    向序列中添加(SS, std::move(N1), 1106, 层级);
    向序列中添加(SS, structure::创建线段(std::span<const 虚线指针>(后.data() + n - 3, 3)), 1116, 层级);
    return true;
}

namespace {

using 内枢记 = 虚线::内枢记;
using 中枢列 = std::vector<中枢指针> structure::虚线段态::*;

// One of the three runs of a segment's lines an inner hub list is made of: lines
// [始, 终) of its 基础序列, with the first line's address and the last line (held).
struct 线段落 {
    std::size_t 始 = 0, 终 = 0;
    const 虚线* 首 = nullptr;
    虚线指针 末;
};

// What an inner hub analysis over a run of lines would see: the lines (a list of a
// segment's lines is identified by its first and last line and its length, since a
// segment's lines change only at their end, or as a whole), the values of its last line
// (the only one whose end can still move), and what else could have changed the records
// since.
内枢记 内枢键(const 虚线& 段, const 线段落& 落) {
    内枢记 k;
    k.数 = 落.终 - 落.始;
    k.基础代 = 段.基础代();
    k.撤销代 = undo::撤销代();
    k.外部代 = undo::外部写代();
    k.模式 = settings::模式签名();
    if (k.数 == 0) return k;
    k.首 = 落.首;
    k.末 = 落.末.get();
    const 虚线::端值 d = 落.末->端();
    k.末武 = d.武点;
    k.末高 = d.高;
    k.末低 = d.低;
    return k;
}

// The work of one 获取内部中枢序列 call. An analysed list reads the segment's lines where
// the segment keeps them, under its read lock (held for that one analysis; the analysis
// changes hubs, never the segment, and its reads of the segment nest under the lock).
struct 内枢工作 {
    explicit 内枢工作(虚线& 段_) : 段(段_) {}
    虚线& 段;
    std::string 标识;
    const char* 虚实 = "";

    // `f(std::span<const 虚线指针>)` over lines [始, 终) of the segment.
    template <typename F>
    void 用线(const 线段落& 落, F&& f) {
        段.看基础([&](const std::vector<虚线指针>& v) {
            const std::size_t 终 = std::min(落.终, v.size());
            const std::size_t 始 = std::min(落.始, 终);
            f(std::span<const 虚线指针>(v).subspan(始, 终 - 始));
        });
    }
    // "{段.标识}_{段.序号}_{虚实}", built when a hub is made
    static std::string_view 名(const void* p) {
        auto& w = *static_cast<内枢工作*>(const_cast<void*>(p));
        if (w.标识.empty()) {
            w.标识 = w.段.标识();
            w.标识 += '_';
            w.标识 += std::to_string(w.段.序号());
            w.标识 += '_';
            w.标识 += w.虚实;
        }
        return w.标识;
    }
};

struct 列源 {
    const 虚线* 段;
    中枢列 列;
    static 中枢指针 取(const void* p, std::size_t i) {
        const auto& s = *static_cast<const 列源*>(p);
        中枢指针 h = s.段->看中枢列(s.列, [&](const std::vector<中枢指针>& v) { return i < v.size() ? v[i] : nullptr; });
        if (!h) 内部故障("获取内部中枢序列: 内部中枢序列在分析中被改动");
        return h;
    }
};

// One inner hub list of `段`, analysed over the lines of `落` and written back when it
// changed. An analysis that changed nothing has reached the fixed point for its input:
// the same input later is not analysed again (with 分型模式 off the values follow the
// bars, so every call analyses). The hub list is read where the segment keeps it.
void 内部中枢(内枢工作& w, int 号, const 线段落& 落, 中枢列 列, void (虚线::*写)(std::vector<中枢指针>),
              const char* 虚实) {
    虚线& 段 = w.段;
    内枢记 k = 内枢键(段, 落);
    if (settings::分型模式()) {
        内枢记 旧 = 段.读内枢记(号);
        const bool 稳 = 旧.稳定;
        旧.稳定 = false;
        if (稳 && 旧 == k) return;
    }
    const std::size_t 原数 = 段.看中枢列(列, [](const std::vector<中枢指针>& v) { return v.size(); });
    if (k.数 < 3 && 原数 == 0) {
        k.稳定 = true;
        段.置内枢记(号, k);
        return;
    }
    const std::uint64_t 前 = undo::写计数();
    const 列源 源{&段, 列};
    algorithm::尾改列 改;
    改.原数 = 原数;
    改.取 = &列源::取;
    改.源 = &源;
    w.标识.clear();
    w.虚实 = 虚实;
    w.用线(落, [&](std::span<const 虚线指针> 线) { algorithm::分析(线, 改, true, &内枢工作::名, &w); });
    if (改.变()) {
        std::optional<std::vector<中枢指针>> 新 =
            段.看中枢列(列, [&](const std::vector<中枢指针>& 原) { return 改.结果(原); });
        if (新) (段.*写)(std::move(*新));
    }
    k.稳定 = undo::写计数() == 前;
    段.置内枢记(号, k);
}

}  // namespace

void 获取内部中枢序列(虚线& 段) {
    const bool 文武 = 段.模式为文武();
    // The split of 分割序列 by positions: 前 = [0, a), 后 = [b, n); read where the segment
    // keeps its lines, copying only the last line of each run.
    线段落 前, 后, 合;
    bool 有后 = false;
    const structure::分型* 末 = 段.武址();
    段.看基础([&](const std::vector<虚线指针>& 线) {
        const std::size_t n = 线.size();
        合.终 = n;
        if (n == 0) return;
        合.首 = 线.front().get();
        合.末 = 线.back();
        if (!文武) return;
        // 前 runs through the first line that ends at the end point; of the lines after
        // it, 后 starts with the first that starts there.
        std::size_t i = 1;
        while (i < n && !线[i - 1]->武为(末)) ++i;
        前 = {0, i, 线.front().get(), 线[i - 1]};
        while (i < n && 线[i]->文.get() != 末) ++i;
        后.始 = 后.终 = i;
        if (i < n) {
            后 = {i, n, 线[i].get(), 合.末};
            有后 = true;
        }
    });
    内枢工作 w{段};
    if (文武) {
        // as 分割序列 does: the direction is read when there are lines after the end point
        if (有后) (void)段.方向();
        内部中枢(w, 0, 前, &structure::虚线段态::实_中枢序列, &虚线::置实_中枢序列, "实_");
        内部中枢(w, 1, 后, &structure::虚线段态::虚_中枢序列, &虚线::置虚_中枢序列, "虚_");
    }
    内部中枢(w, 2, 合, &structure::虚线段态::合_中枢序列, &虚线::置合_中枢序列, "合_");
}

}  // namespace kovra::algorithm::线段
