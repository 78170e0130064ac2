#include "algorithm/bi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "support/arith.h"
#include "support/error.h"
#include "support/log.h"
#include "structure/dash_line.h"
#include "types/number_format.h"

namespace kovra::algorithm::笔 {

namespace {

using kline::KovraK指针;
using kline::KovraK线;
using structure::分型;

bool 是顶底(分型结构 s) { return s == 分型结构::顶 || s == 分型结构::底; }

// The fractal around position p of the sequence.
分型指针 位置分型(KovraK序列视图 K, std::size_t p) {
    return std::make_shared<分型>(p > 0 ? K[p - 1] : nullptr, K[p], p + 1 < K.size() ? K[p + 1] : nullptr);
}

// The extreme bar of a run: among equal values the first, or the last with 取后者; a
// run without comparable values gives its first bar, an empty run nothing.
std::optional<std::size_t> 最(const 区间极值& x, const 单侧极值& v, bool 取后者) {
    if (x.段.终 == x.段.始) return std::nullopt;
    if (!v.有) return x.段.始;
    return 取后者 ? v.晚 : v.早;
}

// The second extreme bar of a run: nothing when no bar differs from the extreme.
std::optional<std::size_t> 次(const 单侧极值& v, bool 取后者) {
    if (!v.有 || !v.次有) return std::nullopt;
    return 取后者 ? v.次晚 : v.次早;
}

// A pending continuation of the nested form of the procedure.
struct 续 {
    enum class 类 : std::uint8_t {
        修复,   // G has returned: the missed-stroke repair from position 位置, then F
        修复中, // the repair's fractal X (at 位置) has returned: check it, go on walking
        再析F,  // G has returned: analyse F again
    } 类;
    分型指针 F;
    分型指针 X;  // G for 修复, the walked fractal for 修复中
    std::size_t 位置 = 0;
};

struct 环境 {
    序列<分型指针>& S;
    序列<虚线指针>& B;
    KovraK序列视图 K;
    const config::Kovra配置& c;
    分析选项 选项;
    // Repair walks under way (their start positions, outermost first), the fractals
    // they have visited in this call, and the earliest start of any walk in this call.
    std::vector<std::size_t> 走起点;
    std::uint64_t 走访 = 0;
    std::size_t 最低起点 = SIZE_MAX;
    bool 超限已记 = false;
};

// The extremes of run r of K, through the caller's index when there is one.
区间极值 读(const 分析选项& 选项, KovraK序列视图 K, 区间 r) {
    return 选项.索引 ? 选项.索引->求(K, r) : 区间极值::读(K, r);
}
区间极值 读(环境& e, 区间 r) { return 读(e.选项, e.K, r); }

std::int64_t 有效元素数量(KovraK序列视图 K, const 区间极值& x, std::span<const 虚线指针> 笔序列,
                         const config::Kovra配置& c, bool 相连);

// Visits allowed to the repair walks of one call: a multiple of the bars from the
// earliest walk start to the end. Ordinary and hostile data stay far below it.
constexpr std::uint64_t 走访倍数 = 16;
constexpr std::uint64_t 走访底数 = 4096;

// Whether a repair walk may start at position p. A walk from a start that an
// enclosing walk is already walking from would only replay the enclosing walk over
// the same bars (and could do so without end); the enclosing walk goes on over them
// anyway. The visit budget bounds the walks of one call whatever the data.
bool 可开走(环境& e, std::size_t p) {
    for (const std::size_t s : e.走起点)
        if (s == p) return false;
    e.最低起点 = std::min(e.最低起点, p);
    const std::uint64_t 上限 = 走访倍数 * (e.K.size() - e.最低起点) + 走访底数;
    if (e.走访 <= 上限) return true;
    if (!e.超限已记) {
        e.超限已记 = true;
        KOVRA_LOG(log::级别::warn, log::目标::algorithm_bi,
                  "笔.分析 事后修复次数超出 " + std::to_string(上限) + ", 不再修复");
    }
    return false;
}

// The outcome of one step: a result for the caller, or a (tail or nested) call.
struct 步 {
    bool 调用 = false;
    std::int64_t 值 = 0;
    分型指针 X;
};
步 返回(std::int64_t v) { return {false, v, nullptr}; }
// A call with the counter one up (held at the int64 bound).
步 调用(分型指针 X, std::int64_t d) { return {true, 算术::饱和加(d, 1), std::move(X)}; }

void 追加分型(环境& e, 分型指针 F, bool 检查) {
    if (检查)
        structure::向序列中添加(e.S, std::move(F));
    else
        e.S.push_back(std::move(F));
}

// One step of the procedure for fractal F at counter d. Nested calls whose result is
// needed push their continuation onto `栈` before handing back the call.
步 一步(环境& e, const 分型指针& F, std::int64_t d, std::vector<续>& 栈) {
    // 1. depth note
    if (d > 64)
        KOVRA_LOG(log::级别::warn, log::目标::algorithm_bi, "笔.分析 递归深度超出 64 < " + std::to_string(d));
    // 2. only tops and bottoms
    const 分型结构 fs = F->存结构;
    if (!是顶底(fs)) return 返回(d);
    // 3. the first fractal
    if (e.S.empty()) {
        追加分型(e, F, false);
        return 返回(d);
    }
    // 4. an equal-time (or same-bar) or unconfirmed last fractal is taken back
    {
        const 分型& L = *e.S.back();
        const bool 未确认 = L.存结构 == 分型结构::上 || L.存结构 == 分型结构::下;
        if (L.时间戳() == F->时间戳() || L.中 == F->中 || 未确认) {
            _移除最后一笔(e.S, e.B, 364);
            if (e.S.empty()) {
                if (F->右) 追加分型(e, F, true);
                return 返回(d);
            }
        }
    }
    // 5. time order
    {
        const 分型& L = *e.S.back();
        if (L.时间戳() > F->时间戳() && 算术::差(L.中->序号(), F->中->序号()) >= 2) {
            KOVRA_LOG(log::级别::error, log::目标::algorithm_bi,
                      "时序错误-" + std::to_string(d) + ", " + structure::文本(L) + ", " + structure::文本(*F));
            return 返回(d);
        }
    }
    // 6. weak-stroke break
    if (e.c.笔弱化 && !e.B.empty()) {
        const 虚线& s = *e.B.back();
        const KovraK指针 武中 = s.武中();
        if (算术::差(武中->序号(), s.文->中->序号()) == 2) {
            const 相对方向 dir = s.方向();
            const double v = F->存特征值;
            if ((dir == 相对方向::向上 && s.低() > v && fs == 分型结构::底) ||
                (dir == 相对方向::向下 && s.高() < v && fs == 分型结构::顶)) {
                _移除最后一笔(e.S, e.B, 397);
                return 调用(F, d);
            }
        }
    }
    const 分型指针 L = e.S.back();
    const bool L顶 = L->存结构 == 分型结构::顶;
    // 7. same kind
    if (L->存结构 == fs) {
        const bool 更极 = fs == 分型结构::顶 ? F->存特征值 > L->存特征值 : F->存特征值 < L->存特征值;
        if (!更极) return 返回(d);
        _移除最后一笔(e.S, e.B, 525);
        const std::optional<区间> R = 区间查找(e.K, L->中.get(), F->中.get());
        if (!R) {
            if (!e.S.empty()) return 调用(F, d);
            追加分型(e, F, true);
            return 返回(d);
        }
        const bool 取后者 = e.c.笔内相同终点取舍;
        const 区间极值 x = 读(e, *R);
        const std::optional<std::size_t> E = L顶 ? 最(x, x.低, 取后者) : 最(x, x.高, 取后者);
        if (!E) return 返回(d);
        分型指针 G = 位置分型(e.K, *E);
        if (e.S.empty()) {
            追加分型(e, F, true);
            return 返回(d);
        }
        栈.push_back({续::类::修复, F, G, *E});
        return 调用(std::move(G), d);
    }
    // 8. opposite kind: a candidate stroke from L to F
    const std::optional<区间> R = 区间查找(e.K, L->中.get(), F->中.get());
    if (!R) return 返回(d);
    虚线指针 Q = structure::创建笔(L, F, true);
    const 区间极值 x = 读(e, *R);
    if (有效元素数量(e.K, x, e.B, e.c, e.选项.笔序列相连) < e.c.笔内元素数量) {
        if (F->右) {
            const std::size_t p = structure::KovraK位置(e.K, F->右.get());
            if (p != structure::无位置) return 调用(位置分型(e.K, p), d);
        }
        return 返回(d);
    }
    // start check: the start must be the run's extreme
    {
        const std::optional<std::size_t> E = L顶 ? 最(x, x.高, false) : 最(x, x.低, false);
        if (E && e.K[*E] != L->中) {
            分型指针 G = 位置分型(e.K, *E);
            const 分型结构 want = (L顶 && fs == 分型结构::底) ? 分型结构::顶 : 分型结构::底;
            if (G->存结构 != want) 内部故障("文官分型结构不在预期: " + structure::文本(*G));
            栈.push_back({续::类::再析F, F, nullptr, 0});
            return 调用(std::move(G), d);
        }
    }
    // end check
    const bool 取后者 = e.c.笔内相同终点取舍;
    const bool 成笔 = _成笔检查(*Q, e.c);
    const std::optional<std::size_t> E2 = fs == 分型结构::底 ? 最(x, x.低, 取后者) : 最(x, x.高, 取后者);
    if (成笔 && E2 && e.K[*E2] == F->中) {
        _添加新笔(e.S, e.B, F, std::move(Q), 477);
        return 返回(d);
    }
    // secondary extreme
    if (e.c.笔次级成笔) {
        const std::optional<std::size_t> E3 = fs == 分型结构::底 ? 次(x.低, 取后者) : 次(x.高, 取后者);
        if (E3 && e.K[*E3] == F->中 && 成笔) {
            _添加新笔(e.S, e.B, F, std::move(Q), 491);
            return 返回(d);
        }
    }
    return 返回(d);
}

// The missed-stroke repair walk from position `p`: the next marked top or bottom
// becomes a nested call (continuation pushed); at the end F is analysed again.
步 修复走(环境& e, const 分型指针& F, std::size_t p, std::int64_t k, std::vector<续>& 栈) {
    for (; p < e.K.size(); ++p) {
        const std::optional<分型结构> mark = e.K[p]->分型();
        if (mark && 是顶底(*mark)) {
            ++e.走访;
            分型指针 X = 位置分型(e.K, p);
            栈.push_back({续::类::修复中, F, X, p});
            return 调用(std::move(X), k);
        }
    }
    e.走起点.pop_back();
    return 调用(F, k);
}

}  // namespace

std::int64_t 分析(分型指针 当前分型, 序列<分型指针>& 分型序列, 序列<虚线指针>& 笔序列,
                  KovraK序列视图 K, std::int64_t 递归层次, const config::Kovra配置& 配置, 分析选项 选项) {
    if (!当前分型) return 递归层次;
    环境 e{分型序列, 笔序列, K, 配置, 选项, {}, 0, SIZE_MAX, false};
    std::vector<续> 栈;
    分型指针 cur = std::move(当前分型);
    std::int64_t d = 递归层次;
    for (;;) {
        步 r = 一步(e, cur, d, 栈);
        // Hand the result to pending continuations until one of them makes a call.
        while (!r.调用) {
            if (栈.empty()) return r.值;
            续 c = std::move(栈.back());
            栈.pop_back();
            const std::int64_t k = r.值;
            switch (c.类) {
            case 续::类::再析F: r = 调用(std::move(c.F), k); break;
            case 续::类::修复:
                if (!e.S.empty() && e.S.back() == c.X && 可开走(e, c.位置)) {
                    e.走起点.push_back(c.位置);
                    r = 修复走(e, c.F, c.位置, k, 栈);
                } else
                    r = 调用(std::move(c.F), k);
                break;
            case 续::类::修复中:
                if (!e.S.empty() && e.S.back() == c.X)
                    KOVRA_LOG(log::级别::warn, log::目标::algorithm_bi,
                              "笔.分析 事后修复错过的笔:" + structure::文本(*c.X) +
                                  ", 当前分型: " + structure::文本(*c.F));
                r = 修复走(e, c.F, c.位置 + 1, k, 栈);
                break;
            }
        }
        cur = std::move(r.X);
        d = r.值;
    }
}

void _移除最后一笔(序列<分型指针>& S, 序列<虚线指针>& B, int 调用点) {
    分型指针 f;
    虚线指针 s;
    if (!S.empty()) f = S.pop_back();
    if (!B.empty()) s = B.pop_back();
    if (f && s) {
        if (s->武() != f) 内部故障("最后一笔终点错误" + std::to_string(调用点));
    }
    if (s) s->置有效性(false);
}

void _添加新笔(序列<分型指针>& S, 序列<虚线指针>& B, 分型指针 F, 虚线指针 Q, int 调用点) {
    structure::向序列中添加(S, std::move(F));
    // A stroke another engine sequence still holds is copied before it is changed.
    if (Q->持有.共享()) Q = Q->复制();
    if (!B.empty()) {
        const 虚线& P = *B.back();
        if (!P.之后是(*Q)) 内部故障("笔.向序列中添加 不连续 " + structure::文本(P) + " " + structure::文本(*Q));
        Q->置序号(kline::下一序号(P.序号()));
        const 分型指针 w = Q->武();
        if (!w->左 || !w->右) Q->置有效性(false);
        const 分型结构 ps = P.武()->结构();
        if (ps == 分型结构::上 || ps == 分型结构::下)
            KOVRA_LOG(log::级别::error, log::目标::algorithm_bi,
                      "_添加新笔[" + std::to_string(调用点) + "] 出现无效分型 " + structure::文本(P));
    }
    B.push_back(std::move(Q));
}

std::optional<区间> 区间查找(KovraK序列视图 K, const KovraK线* A, const KovraK线* B) {
    const std::size_t i = structure::KovraK位置(K, A);
    if (i == structure::无位置) return std::nullopt;
    const std::size_t j = structure::KovraK位置(K, B);
    if (j == structure::无位置) return std::nullopt;
    if (j < i) return 区间{i, i};
    return 区间{i, j + 1};
}

std::optional<std::size_t> _区间最高K(KovraK序列视图 K, 区间 r, bool 取后者) {
    const 区间极值 x = 区间极值::读(K, r);
    return 最(x, x.高, 取后者);
}
std::optional<std::size_t> _区间最低K(KovraK序列视图 K, 区间 r, bool 取后者) {
    const 区间极值 x = 区间极值::读(K, r);
    return 最(x, x.低, 取后者);
}
std::optional<std::size_t> _区间次高K(KovraK序列视图 K, 区间 r, bool 取后者) { return 次(区间极值::读(K, r).高, 取后者); }
std::optional<std::size_t> _区间次低K(KovraK序列视图 K, 区间 r, bool 取后者) { return 次(区间极值::读(K, r).低, 取后者); }

namespace {

std::int64_t 有效元素数量(KovraK序列视图 K, const 区间极值& x, std::span<const 虚线指针> 笔序列,
                         const config::Kovra配置& c, bool 相连) {
    const auto n = static_cast<std::int64_t>(x.段.数量());
    const std::int64_t N = c.笔内元素数量;
    if (n >= N || !c.笔弱化 || n <= 2) return n;
    const std::optional<std::size_t> h = 最(x, x.高, c.笔内相同终点取舍);
    const std::optional<std::size_t> w = 最(x, x.低, c.笔内相同终点取舍);
    if (!h || !w) return n;
    const KovraK线& H = *K[*h];
    const KovraK线& W = *K[*w];
    算术::宽整数 span = 算术::差(H.标的K线()->序号, W.标的K线()->序号);
    span = (span < 0 ? -span : span) + 1;
    if (span >= N) return N;
    if (!笔序列.empty()) {
        虚线指针 D = 根据KovraK找笔(笔序列, H, 1, 相连);
        if (!D) D = 根据KovraK找笔(笔序列, W, 1, 相连);
        if (D && span >= c.笔弱化_原始数量) {
            const 相对方向 dir = D->方向();
            // An upward D: the run must reach below its low. A downward D, mirrored:
            // the run's highest high must reach above its high.
            if (dir == 相对方向::向上 && W.低() < D->低()) return N;
            if (dir == 相对方向::向下 && H.高() > D->高()) return N;
        }
    }
    return n;
}

}  // namespace

std::int64_t _有效元素数量(KovraK序列视图 K, 区间 r, std::span<const 虚线指针> 笔序列, const config::Kovra配置& c,
                           分析选项 选项) {
    return 有效元素数量(K, 读(选项, K, r), 笔序列, c, 选项.笔序列相连);
}

bool _成笔检查(const 虚线& Q, const config::Kovra配置& c) {
    const 分型& 文 = *Q.文;
    const 分型指针 武 = Q.武();
    double 前高 = 0.0, 前低 = 0.0, 后高 = 0.0, 后低 = 0.0;
    if (c.笔内起始分型包含整笔) {
        auto span = [](std::initializer_list<const KovraK线*> ks, double& hi, double& lo) {
            bool first = true;
            for (const KovraK线* k : ks) {
                if (!k) continue;
                if (first || k->高() > hi) hi = k->高();
                if (first || k->低() < lo) lo = k->低();
                first = false;
            }
        };
        span({文.左.get(), 文.中.get(), 文.右.get()}, 前高, 前低);
        span({武->左.get(), 武->中.get(), c.笔内起始分型包含整笔_包括右 ? 武->右.get() : nullptr}, 后高, 后低);
    } else {
        前高 = 文.中->高();
        前低 = 文.中->低();
        后高 = 武->中->高();
        后低 = 武->中->低();
    }
    const 相对方向 rel = 相对方向::分析(前高, 前低, 后高, 后低);
    if (!c.笔内起始分型包含整笔 && c.笔内原始K线包含整笔) {
        const kline::K线指针 a = 文.中->标的K线();
        const kline::K线指针 b = 武->中->标的K线();
        // Raises the same failure as above for a NaN among the four numbers.
        (void)相对方向::分析(a->高, a->低, b->高, b->低);
        const bool 相等 = a->高 == b->高 && a->低 == b->低;
        const bool 含 = (a->高 >= b->高 && a->低 <= b->低) || (b->高 >= a->高 && b->低 <= a->低);
        if (相等 || 含) return false;
    }
    if (Q.方向() == 相对方向::向下) return rel.是否向下();
    return rel.是否向上();
}

虚线指针 以文会友(std::span<const 虚线指针> B, const 分型* 文) {
    for (const 虚线指针& s : B)
        if (s->文.get() == 文) return s;
    return nullptr;
}

虚线指针 以武会友(std::span<const 虚线指针> B, const 分型* 武) {
    for (auto it = B.rbegin(); it != B.rend(); ++it)
        if ((*it)->武().get() == 武) return *it;
    return nullptr;
}

虚线指针 根据KovraK找笔(std::span<const 虚线指针> B, const KovraK线& K, std::int64_t 偏移, bool 相连) {
    const std::int64_t n = K.序号();
    for (auto it = B.rbegin(); it != B.rend(); ++it) {
        const 虚线& s = **it;
        const KovraK线& a = *s.文->中;
        const std::int64_t 末 = s.武中()->序号();
        // A chained sequence runs forward in time: every stroke before this one ends
        // where this one starts or earlier.
        if (相连 && 末 < n) break;
        if (算术::差(a.序号(), 偏移) <= n && n <= 末 && a.周期() == K.周期() && a.标识() == K.标识()) return *it;
    }
    return nullptr;
}

bool 相连(std::span<const 虚线指针> B) {
    for (std::size_t i = 1; i < B.size(); ++i)
        if (B[i]->文 != B[i - 1]->武()) return false;
    return true;
}

}  // namespace kovra::algorithm::笔
