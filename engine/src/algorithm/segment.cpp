// Segment detection and the feature sequence of a segment.
#include "algorithm/segment.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "algorithm/hub.h"
#include "kline/kovra_kline.h"
#include "support/arith.h"
#include "support/error.h"
#include "support/log.h"
#include "support/settings.h"

namespace kovra::algorithm::线段 {

namespace {

using structure::特征三元;

constexpr std::int64_t 递归上限 = 256;
constexpr std::size_t 无 = structure::无位置;

void 警告(std::string m) { log::输出(log::级别::warn, log::目标::algorithm_segment, m); }
#define 段警告(msg)                                               \
    do {                                                          \
        if (::kovra::log::启用()) 警告(msg);                       \
    } while (0)


}  // namespace

// ---- feature sequence ----------------------------------------------------------------

std::array<bool, 3> 特征序列状态(const 虚线& 段) {
    const 特征三元 f = 段.特征序列();
    return {f[0] != nullptr, f[1] != nullptr, f[2] != nullptr};
}

namespace {

bool 同值(const 线段特征指针& a, const 线段特征指针& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return structure::同元素(*a, b->基础序列, b->线段方向) && b->序号() == 0 && b->标识是(structure::特征标识);
}

bool 终结形态(相对方向 d, 分型结构 s) {
    return (d == 相对方向::向上 && s == 分型结构::顶) || (d == 相对方向::向下 && s == 分型结构::底);
}

// The per-thread working fold of the feature analysis.
struct 缓冲 {
    structure::特征折叠 折;
};
缓冲& 本线程缓冲() {
    thread_local 缓冲 b;
    return b;
}

// The sequence an observer's segment analysis runs over, while it runs on this thread
// (empty otherwise): the feature folds of its segments' lines resume from call to call.
thread_local std::span<const 虚线指针> t_观察序列;

struct 观察序列域 {
    std::span<const 虚线指针> 旧;
    explicit 观察序列域(std::span<const 虚线指针> L) : 旧(t_观察序列) { t_观察序列 = L; }
    ~观察序列域() { t_观察序列 = 旧; }
    观察序列域(const 观察序列域&) = delete;
    观察序列域& operator=(const 观察序列域&) = delete;
};

}  // namespace

// The fold runs over the segment's lines where the segment holds them (under its read
// lock, the lines' own locks nesting under it): it reads other records only, and what it
// hands out it holds itself.

bool 特征分型终结(const 虚线& 段) {
    缓冲& b = 本线程缓冲();
    const 相对方向 d = 段.方向();
    const char* 象 = 四象(段);
    段.看基础([&](const std::vector<虚线指针>& 线) { structure::静态分析(线, d, 象, false, b.折); });
    return b.折.元素.size() >= 3 && 终结形态(d, b.折.末三形态());
}

void _计算特征序列(虚线& 段, const 配置& c) {
    if (!段.模式为文武()) return;
    缓冲& b = 本线程缓冲();
    const 虚线指针 P = 段.前一结束位置();
    const 相对方向 d = 段.方向();
    const char* 象 = 四象(段);
    structure::特征折叠& f = b.折;
    const bool 空 = 段.看基础([&](const std::vector<虚线指针>& 全) {
        std::span<const 虚线指针> 线 = 全;
        if (P) {
            if (线.empty()) return true;
            const 算术::宽整数 k = 算术::差(P->序号(), 线.front()->序号());
            if (k > 0 && k < static_cast<算术::宽整数>(线.size())) 线 = 线.subspan(static_cast<std::size_t>(k - 1));
        }
        if (t_观察序列.empty())
            structure::静态分析(线, d, 象, c.线段_特征序列忽视老阴老阳, f);
        else
            structure::静态分析续(线, t_观察序列, d, 象, c.线段_特征序列忽视老阴老阳, f);
        return false;
    });
    if (空) 内部故障("_计算特征序列: 基础序列为空, 前一结束位置=" + structure::文本(*P));
    const std::size_t n = f.元素.size();
    std::size_t 首 = 0, 数 = n;
    if (n >= 3) {
        数 = 终结形态(d, f.末三形态()) ? 3 : 2;
        首 = n - 数;
    }
    // An element equal to the one already in its slot is kept (see 设置特征序列).
    const 特征三元 旧 = 段.特征序列();
    std::array<线段特征指针, 3> 候选{};
    for (std::size_t i = 0; i < 数; ++i) {
        const auto 元线 = f.线于(f.元素[首 + i]);
        if (旧[i] && structure::同元素(*旧[i], 元线, d))
            候选[i] = 旧[i];
        else
            候选[i] = std::make_shared<线段特征>(std::vector<虚线指针>(元线.begin(), 元线.end()), d);
    }
    设置特征序列(段, 候选, 435);
}

void 设置特征序列(虚线& 段, std::span<const 线段特征指针> 候选, int 调用点) {
    if (!段.模式为文武()) return;
    if (候选.size() < 3) 内部故障("设置特征序列: 候选少于三个 " + std::to_string(候选.size()));
    const 相对方向 d = 段.方向();
    for (std::size_t i = 0; i < 3; ++i)
        if (候选[i] && 候选[i]->线段方向.翻转() == d)
            内部故障("特征序列方向不匹配[" + std::to_string(调用点) + "]");
    // An element equal to the one in place (same lines, untouched by Python) leaves the
    // slot as it is, so that a refresh that finds nothing new changes nothing.
    const 特征三元 旧 = 段.特征序列();
    bool 同 = true;
    for (std::size_t i = 0; i < 3 && 同; ++i) 同 = 同值(旧[i], 候选[i]);
    if (!同) 段.置特征序列({候选[0], 候选[1], 候选[2]});
    const 线段特征指针& 右 = 候选[2];
    if (!右) return;
    if (右->基础序列.empty()) 内部故障("特征序列元素不应为空");
    const 虚线* 末 = 右->基础序列.back().get();
    const std::size_t 长 = 段.看基础([&](const std::vector<虚线指针>& 线) {
        const std::size_t i = structure::线查找(线, 末);
        return i == 无 ? 无 : i + 1;
    });
    if (长 == 无) 内部故障("右特征最后一个元素不在基础序列中");
    if (长 < 段.基础数量()) 段.截断基础(长);
    if (长 % 2 != 0 || 长 < 6) 内部故障("设置特征序列: 基础序列长度不足或非偶数");
}

// ---- the pieces of detection -----------------------------------------------------------

bool _开始条件(const 虚线& a, const 虚线& b, const 虚线& z, std::span<const 相对方向> R) {
    if (!a.之后是(b) || !b.之后是(z)) return false;
    const auto [ah, al] = a.高低();
    const auto [bh, bl] = b.高低();
    const auto [zh, zl] = z.高低();
    // neighbours may contain each other or be equal, never move strictly
    if (!相对方向::分析(ah, al, bh, bl).是否包含()) return false;
    if (!相对方向::分析(bh, bl, zh, zl).是否包含()) return false;
    const 相对方向 r = 相对方向::分析(ah, al, zh, zl);
    bool 在 = false;
    for (相对方向 x : R) 在 = 在 || x == r;
    if (!在) return false;
    return a.方向() == 相对方向::向上 ? r.是否向上() : r.是否向下();
}

void _同步基础序列(虚线& 段, std::span<const 虚线指针> L, bool 接续) {
    if (L.empty()) 内部故障("_同步基础序列: 笔序列为空");
    const std::size_t 留 = 段.看基础([&](const std::vector<虚线指针>& 线) {
        if (接续) {
            // A line still at its place was pushed after every line before it in the
            // sequence, and nothing below it has been taken back since: the lines kept
            // are those up to the last one still in place (chained, as the sequence is).
            std::size_t i = 线.size();
            while (i > 0 && structure::线位置(L, 线[i - 1].get()) == 无) --i;
            return i;
        }
        std::size_t i = 0;
        for (; i < 线.size(); ++i) {
            if (structure::线位置(L, 线[i].get()) == 无) break;
            if (i > 0 && !线[i - 1]->之后是(*线[i])) break;
        }
        return i;
    });
    // written only when something changes, so that an unchanged segment is not saved for
    // the forming bar's undo
    if (留 < 段.基础数量()) 段.截断基础(留);
    const 特征三元 f = 段.特征序列();
    if (f[2]) 段.置特征序列({f[0], f[1], nullptr});
}

虚线指针 向序列中添加(序列<虚线指针>& SS, 虚线指针 N, int 调用点, std::int64_t 层级) {
    if (N->持有.共享()) N = N->复制();
    if (!N->模式为文武()) N->置模式(std::string(structure::文武模式));
    if (!SS.empty()) {
        const 虚线指针 P = SS.back();
        const auto 处 = [&] {
            std::string t = "[";
            t += std::to_string(调用点);
            t += ", ";
            t += std::to_string(层级);
            t += "]";
            return t;
        };
        if (!P->之后是(*N))
            内部故障("线段.向序列中添加 不连续" + 处() + " " + structure::文本(*P->武()) + " " + structure::文本(*N));
        const bool 短路 = P->短路修正();
        if (!P->特征序列()[2] && !短路)
            内部故障("线段._向序列中添加" + 处() + ", 之前线段.右 = None " + structure::文本(*P));
        const 虚线指针 P末 = P->基础末项();
        if (!短路) {
            const bool 在 = P末 && N->看基础([&](const std::vector<虚线指针>& 线) { return structure::线查找(线, P末.get()) != 无; });
            if (!在)
                内部故障("线段._向序列中添加" + 处() + ", 之前线段[-1] not in 待添加虚线! " + structure::文本(*P));
        }
        N->置序号(kline::下一序号(P->序号()));
        std::optional<缺口> g = 短路 ? std::nullopt : 获取缺口(*P);
        if (g && 老四象(四象(*P))) g.reset();
        if (g || N->前一缺口()) N->置前一缺口(g);
        N->置前一结束位置(P末);
    }
    SS.push_back(N);
    return N;
}

虚线指针 _从序列中删除(序列<虚线指针>& SS, const 虚线指针& 段, int 调用点, std::int64_t 层级) {
    if (SS.empty()) return nullptr;
    if (SS.back().get() != 段.get()) 内部故障("线段._从序列中删除 弹出数据不在列表中 " + structure::文本(*段));
    if (log::启用()) {
        const 特征三元 f = 段->特征序列();
        if (f[0] && f[1] && f[2]) {
            const auto [h1, l1] = f[0]->高低();
            const auto [h2, l2] = f[1]->高低();
            const auto [h3, l3] = f[2]->高低();
            const auto s = 分型结构::分析({h1, l1}, {h2, l2}, {h3, l3}, true, true);
            if (s && (*s == 分型结构::顶 || *s == 分型结构::底) && !相对方向::分析(h1, l1, h2, l2).是否缺口())
                警告("[警告<" + std::to_string(调用点) + ", " + std::to_string(层级) +
                     ">]: 线段._从序列中删除 发现分型完毕, 且特征序列无缺口 " + structure::文本(*段));
        }
    }
    虚线指针 S = SS.pop_back();
    S->置有效性(false);
    if (S->前一结束位置()) S->置前一结束位置(nullptr);
    return S;
}

void 添加虚线(虚线& 段, const 虚线指针& X) {
    if (const 虚线指针 末 = 段.基础末项()) {
        if (末->武().get() != X->文.get())
            内部故障("线段.添加虚线 不连续 " + structure::文本(*末) + " " + structure::文本(*X));
        if (!末->同标识(*X)) 内部故障("线段.添加虚线 标识不符 " + 末->标识() + " " + X->标识());
    }
    段.追加基础(X);
}

bool 武斗检查(const 虚线& 段, 相对方向 方向, const structure::分型& 旧, const 分型指针& M, int 调用点) {
    if (M.get() == &旧) return false;
    const std::string 点 = std::to_string(调用点);
    if (M->存特征值 == 旧.存特征值 && M->时间戳() != 旧.时间戳())
        段警告(段.标识() + ".武斗[" + 点 + "], 发现特征值相等但时间戳不同, " + structure::文本(旧) + ", " +
               structure::文本(*M));
    if (段.文->存结构 == M->存结构)
        内部故障("文武结构相同 " + 点 + " " + structure::文本(*段.文) + " " + structure::文本(*M));
    if (M->右 && M->左) {
        const kline::KovraK线& l = *M->左;
        const kline::KovraK线& m = *M->中;
        const kline::KovraK线& r = *M->右;
        const auto s = 分型结构::分析({l.高(), l.低()}, {m.高(), m.低()}, {r.高(), r.低()});
        if (s && *s != M->存结构)
            内部故障("武斗[" + 点 + "], 分型结构不一致 " + std::string(s->名称()) + " != " +
                     std::string(M->存结构.名称()));
    }
    const double v = M->存特征值;
    const double 文值 = 段.文->存特征值;
    const double 旧值 = 旧.存特征值;
    if (方向 == 相对方向::向下) {
        if (v > 文值)
            内部故障("向下线段, 结束点大于起点 " + 段.标识() + " " + structure::文本(*段.文) + " " +
                     structure::文本(*M));
        if (v > 旧值 && 段.模式为文武())
            段警告(段.标识() + ".武斗[" + 点 + "] 出现回退 从 " + structure::文本(旧) + " ==>>> " +
                   structure::文本(*M));
    } else {
        if (v < 文值)
            内部故障("向上线段, 结束点小于起点 " + 段.标识() + " " + structure::文本(*段.文) + " " +
                     structure::文本(*M));
        if (旧值 > v && 段.模式为文武())
            段警告(段.标识() + ".武斗[" + 点 + "] 出现回退 从 " + structure::文本(旧) + " ==>>> " +
                   structure::文本(*M));
    }
    return true;
}

void 武斗(虚线& 段, const 分型指针& M, int 调用点) {
    const 分型指针 旧 = 段.武();
    if (武斗检查(段, 段.方向(), *旧, M, 调用点)) 段.置武(M);
}

void 刷新(虚线& 段, const 配置& c) {
    if (!段.模式为文武()) return;
    if (段.基础数量() == 0) {
        段警告("    线段.刷新 基础序列为空");
        return;
    }
    _计算特征序列(段, c);
    const 特征三元 f = 段.特征序列();
    const int 数 = (f[0] != nullptr) + (f[1] != nullptr) + (f[2] != nullptr);
    if (数 == 3) {
        // The segment ends where the middle element starts. When its lines have run past
        // the segment's own start, that point can lie beyond the start (a bottom above
        // the start of a down segment): the segment then keeps the end it has, its
        // extreme so far, and the lines after it start the next segment.
        分型指针 M = f[1]->文();
        const double v = M->存特征值, 起 = 段.文->存特征值;
        if (段.方向() == 相对方向::向下 ? v > 起 : v < 起)
            段警告("    线段.刷新 特征分型越过起点, 保留结束点 " + structure::文本(段) + ", " + structure::文本(*M));
        else
            武斗(段, M, 614);
    } else if (数 == 0) {
        内部故障("线段.刷新 有效特征序列为空！");
    } else {
        const 线段特征& E = *(f[1] ? f[1] : f[0]);
        const 虚线* E末 = E.基础序列.empty() ? nullptr : E.基础序列.back().get();
        // the line after the one that ends the element (found by identity, else by its end
        // fractal), read where the segment holds its lines
        struct 找 {
            bool 到 = false;
            虚线指针 后;
        };
        const 找 y = 段.看基础([&](const std::vector<虚线指针>& 线) -> 找 {
            std::size_t w = E末 ? structure::线查找(线, E末) : 无;
            if (w == 无 && E末) {
                const structure::分型* 端 = E末->武().get();
                for (std::size_t j = 线.size(); j-- > 0;)
                    if (线[j]->武为(端)) {
                        w = j;
                        break;
                    }
            }
            if (w == 无) return {};
            const 算术::宽整数 d = 算术::差(线[w]->序号(), 线.front()->序号());
            if (d + 1 >= 0 && d + 1 < static_cast<算术::宽整数>(线.size())) return {true, 线[static_cast<std::size_t>(d + 1)]};
            return {true, nullptr};
        });
        if (!y.到) {
            段警告("    线段.刷新 特征后一笔 = None, " + structure::文本(段) + ", 有效特征: " + std::to_string(数));
        } else if (y.后) {
            const bool 上 = 段.方向() == 相对方向::向上;
            if (上 ? 段.高() <= y.后->高() : 段.低() >= y.后->低()) 武斗(段, y.后->武(), 639);
        }
    }
    获取内部中枢序列(段);
}

// ---- detection -------------------------------------------------------------------------

namespace {

// Splits the completed last segment at its end point: the lines after it start a new
// segment. Returns the new segment.
虚线指针 切分(序列<虚线指针>& SS, const char* Q4, int 调用点, std::int64_t 层级) {
    const 分割 p = 分割序列(*SS.back());
    虚线指针 N = 向序列中添加(SS, structure::创建线段(p.后), 调用点, 层级);
    if (老四象(Q4) && N->前一缺口()) N->置前一缺口(std::nullopt);
    return N;
}

const char* 修正一次(序列<虚线指针>& SS, const 配置& c, std::int64_t 层级) {
    if (缺口突破(SS, c, 层级)) return "缺口突破";
    if (非缺口下穿刺(SS, c, 层级)) return "非缺口下穿刺";
    if (缺口后紧急修正(SS, c, 层级)) return "缺口后紧急修正";
    if (修正(SS, c, 层级)) return "修正";
    return nullptr;
}

// One pass of the procedure; false when it must start again one level deeper.
bool 同线(const 首段提示::线记& m, const 虚线指针& x) {
    if (m.线 != x) return false;
    const 虚线::端值 d = x->端();
    return x->武() == m.武 && d.高 == m.高 && d.低 == m.低;
}

// Where the search for the first segment may start: after the last line read last time
// that is still in place, unchanged, with its predecessor unchanged (see 首段提示).
std::size_t 首段起点(std::span<const 虚线指针> L, const 首段提示& h) {
    if (h.模式 != settings::模式签名()) return 2;
    const std::size_t 数 = std::min<std::size_t>(h.查至, h.末.size());
    for (std::size_t k = 0; k + 1 < 数; ++k) {
        // the later of the pair at positions 查至 − 1 − k and 查至 − 2 − k
        const std::size_t p = h.查至 - 1 - k;
        if (p >= L.size()) continue;
        const auto& 后 = h.末[h.末.size() - 1 - k];
        const auto& 前 = h.末[h.末.size() - 2 - k];
        if (同线(后, L[p]) && 同线(前, L[p - 1])) return std::max<std::size_t>(2, p + 1);
    }
    return 2;
}

void 记首段(std::span<const 虚线指针> L, 首段提示& h) {
    h.查至 = L.size();
    h.模式 = settings::模式签名();
    h.末 = {};
    const std::size_t 数 = std::min(L.size(), h.末.size());
    for (std::size_t k = 0; k < 数; ++k) {
        const 虚线指针& x = L[L.size() - 数 + k];
        const 虚线::端值 d = x->端();
        h.末[h.末.size() - 数 + k] = {x, x->武(), d.高, d.低};
    }
}

bool 一次(std::span<const 虚线指针> L, 序列<虚线指针>& SS, const 配置& c, std::int64_t 层级,
          std::span<const 相对方向> R, bool 接续, 首段提示* 提示) {
    const std::size_t n = L.size();
    if (n < 3) return true;

    // the first segment
    if (SS.empty()) {
        std::size_t i = 提示 ? 首段起点(L, *提示) : 2;
        while (i < n && !_开始条件(*L[i - 2], *L[i - 1], *L[i], R)) ++i;
        if (i >= n) {
            if (提示) 记首段(L, *提示);
            return true;
        }
        const 虚线指针 首[3] = {L[i - 2], L[i - 1], L[i]};
        const 虚线指针 S = 向序列中添加(SS, structure::创建线段(首), 1160, 层级);
        S->置特征序列({std::make_shared<线段特征>(std::vector<虚线指针>{L[i - 1]}, S->方向()), nullptr, nullptr});
    }

    // re-validation: the end of the previous segment must still be among the lines
    while (!SS.empty()) {
        const 虚线指针 S = SS.back();
        const 虚线指针 P = S->前一结束位置();
        if (!P || structure::线位置(L, P.get()) != 无) break;
        _从序列中删除(SS, S, 1192, 层级);
    }
    if (SS.empty()) return false;

    // tail repair
    {
        const 虚线指针 S = SS.back();
        _同步基础序列(*S, L, 接续);
        if (S->基础数量() < 3) {
            _从序列中删除(SS, S, 1210, 层级);
            if (SS.empty()) return false;
        }
        if (SS.back()->特征序列()[2]) 切分(SS, 四象(*SS.back()), 1229, 层级);
        刷新(*SS.back(), c);
        缺口突破(SS, c, 层级);
        非缺口下穿刺(SS, c, 层级);
        缺口后紧急修正(SS, c, 层级);
        修正(SS, c, 层级);
    }

    // feeding
    const 虚线指针 末 = SS.back()->基础末项();
    if (!末) 内部故障("线段.分析: 基础序列为空");
    const 算术::宽整数 j = 算术::差(末->序号(), L.front()->序号()) + 1;
    if (j < 0 || j > static_cast<算术::宽整数>(n))
        内部故障("线段.分析: 起始位置超出序列 " + 算术::文本(j) + " > " + std::to_string(n));
    for (std::size_t x = static_cast<std::size_t>(j); x < n; ++x) {
        const 虚线指针& X = L[x];
        const 虚线指针 S = SS.back();
        const char* Q4 = 四象(*S);
        添加虚线(*S, X);
        刷新(*S, c);
        if (const char* 名 = 修正一次(SS, c, 层级)) {
            段警告(std::string("分析.修正触发=") + 名 + ", 笔序列长度=" + std::to_string(n) +
                   ", 线段序列长度=" + std::to_string(SS.size()));
            continue;
        }
        if (!SS.back()->特征序列()[2]) continue;
        const 虚线指针 N = 切分(SS, Q4, 1308, 层级);
        const 虚线指针 N末 = N->基础末项();
        if (!N末) 内部故障("线段.分析: 新线段基础序列为空");
        if (N末.get() != X.get()) {
            if (!N末->之后是(*X)) return false;
            添加虚线(*N, X);
        }
        刷新(*N, c);
    }
    return true;
}

}  // namespace

void 分析(std::span<const 虚线指针> L, 序列<虚线指针>& SS, const 配置& c, std::int64_t 层级,
          std::span<const 相对方向> R, bool 接续, 首段提示* 提示) {
    if (!接续) 提示 = nullptr;  // the hint's reasoning holds only for the observer's sequences
    // so does that of the resumed feature folds
    const 观察序列域 域(接续 ? L : std::span<const 虚线指针>{});
    // A restart runs the procedure again one level deeper: a loop, not a nested call.
    for (std::int64_t lv = 层级;; lv = 算术::饱和加(lv, 1)) {
        if (lv > 递归上限) {
            段警告("线段.分析 递归深度超出 256");
            return;
        }
        if (一次(L, SS, c, lv, R, 接续, 提示)) return;
    }
}

}  // namespace kovra::algorithm::线段
