// Extended segments and the extended hubs of a hub.
#include "algorithm/extended.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "algorithm/hub.h"
#include "algorithm/segment.h"
#include "kline/kovra_kline.h"
#include "support/arith.h"
#include "support/error.h"
#include "support/log.h"

namespace kovra::algorithm::线段 {

namespace {

constexpr std::int64_t 深度上限 = 256;
constexpr std::size_t 无 = structure::无位置;
constexpr std::string_view 高低模式 = "高低";

void 警告(std::string_view m) {
    if (log::启用()) log::输出(log::级别::warn, log::目标::algorithm_segment, m);
}

// The relation of two lines by their direction-rule bounds, whatever their 模式.
相对方向 关系(const 虚线& a, const 虚线& b) {
    const 虚线::端值 x = a.文武端(), y = b.文武端();
    return 相对方向::分析(x.高, x.低, y.高, y.低);
}

// Takes the last extended segment off the list and marks it invalid.
void 移除(序列<虚线指针>& SS) { SS.pop_back()->置有效性(false); }

// How many of the lines of `段` the validation keeps (see _验证序列); writes nothing.
// `接续`: see 扩展分析.
std::size_t 保留数(const 虚线& 段, std::span<const 虚线指针> L, bool 接续) {
    return 段.看基础([&](const std::vector<虚线指针>& 线) {
        if (接续) {
            // A line still at its place was pushed after every line before it, and
            // nothing below it has been taken back since; the list is chained.
            std::size_t i = 线.size();
            while (i > 0 && structure::线位置(L, 线[i - 1].get()) == 无) --i;
            if (i % 2 == 0 && i != 0) --i;
            return i;
        }
        std::size_t i = 0;
        for (; i < 线.size(); ++i) {
            if (structure::线位置(L, 线[i].get()) == 无) break;
            if (i > 0 && !线[i - 1]->之后是(*线[i])) {
                警告("线段._验证序列 数据不连续");
                break;
            }
        }
        if (i % 2 == 0 && i != 0) --i;
        return i;
    });
}

// The continuity checks of 线段.添加虚线 for `X` following `末`.
void 查接(const 虚线& 末, const 虚线& X) {
    if (末.武().get() != X.文.get()) 内部故障("线段.添加虚线 不连续 " + structure::文本(末) + " " + structure::文本(X));
    if (!末.同标识(X)) 内部故障("线段.添加虚线 标识不符 " + 末.标识() + " " + X.标识());
}

// One pass over the last extended segment: re-validation, re-growth and the search for
// the next one. False when the analysis must start again (the last extended segment was
// removed or a new one appended).
//
// The last segment's new lines are worked out first and written only where they differ
// from what it holds, and its end only when it moves: with 当下分析 off the segment is
// rebuilt from its first three lines on every call, and an unchanged result then writes
// nothing (nothing for the forming bar's undo to save, and the observer sees a stage
// that changed nothing). The checks and warnings of every step are those of growing the
// record one pair at a time; a failure writes the state reached before it first.
bool 一次(std::span<const 虚线指针> L, 序列<虚线指针>& SS, bool F, bool 接续) {
    const std::size_t n = L.size();

    // the first extended segment
    if (SS.empty()) {
        std::size_t i = 2;
        for (; i < n; ++i) {
            const 相对方向 r = 关系(*L[i - 2], *L[i]);
            if (!r.是否缺口() && !r.是否衔接()) break;
        }
        if (i >= n) return true;
        const 虚线指针 首[3] = {L[i - 2], L[i - 1], L[i]};
        扩展向序列中添加(SS, structure::创建线段(首), 1441);
    }

    虚线指针 S = SS.back();
    const std::size_t 原数 = S->基础数量();
    const std::size_t 留 = 保留数(*S, L, 接续);
    if (留 < 3) {
        if (留 < 原数) S->截断基础(留);
        移除(SS);
        return false;
    }

    // The lines the segment keeps before growing: all it keeps (当下分析), or its first
    // three.
    // a per-thread buffer: the analysis is never re-entered on one thread
    thread_local std::vector<虚线指针> 基;
    struct 清 {
        std::vector<虚线指针>& v;
        ~清() { v.clear(); }  // the lines stay held by the segment, not by the buffer
    } 清空{基};
    S->看基础([&](const std::vector<虚线指针>& 线) {
        基.assign(线.begin(), 线.begin() + static_cast<std::ptrdiff_t>(F ? 留 : 3));
    });
    if (!F) {
        if (关系(*基[0], *基[2]).是否缺口()) {
            if (留 < 原数) S->截断基础(留);
            移除(SS);
            return false;
        }
        if (S->持有.数() > 1) {
            // shared with another engine sequence: the validation's cut is seen by every
            // holder, the rebuilding only by this list's private copy
            if (留 < 原数) S->截断基础(留);
            S = S->复制();
            SS.pop_back();
            SS.push_back(S);
        }
    }

    // Positions of the kept lines in L (all found: they passed the validation).
    const std::size_t 末 = structure::线位置(L, 基.back().get());
    std::size_t 最大 = 0;
    for (const 虚线指针& x : 基) 最大 = std::max(最大, structure::线位置(L, x.get()));

    std::size_t 新末 = 末;  // lines L[末 + 1 .. 新末] follow 基
    分型指针 武 = S->武();
    const 分型指针 文 = S->文;
    const auto 推 = [&](const 分型指针& M) {
        if (武斗检查(*S, structure::线方向(*文, *武), *武, M, 0)) 武 = M;
    };
    // Writes the lines 基 + L[末 + 1 .. 新末] and the end 武 where they differ.
    const auto 写 = [&] {
        const std::size_t 目标数 = 基.size() + (新末 - 末);
        const auto 目标 = [&](std::size_t j) -> const 虚线指针& { return j < 基.size() ? 基[j] : L[末 + 1 + j - 基.size()]; };
        const std::size_t 同 = S->看基础([&](const std::vector<虚线指针>& 线) {
            std::size_t j = 0;
            while (j < 线.size() && j < 目标数 && 线[j] == 目标(j)) ++j;
            return j;
        });
        if (同 < S->基础数量()) S->截断基础(同);
        for (std::size_t j = 同; j < 目标数; ++j) S->追加基础(目标(j));
        if (S->武() != 武) S->置武(武);
    };

    虚线指针 新[3];
    try {
        推(基.back()->武());  // the end update
        const 算术::宽整数 后续 = 算术::差(L.back()->序号(), 基.back()->序号());
        if (后续 >= 3 && n > 末 + 1) {
            for (std::size_t i = 末 + 2; i + 1 < n; ++i) {
                const 虚线指针& A = L[i - 1];
                // A line of the segment: one appended a step before, or (only for lines
                // out of their order) one of the lines it kept.
                if (i - 1 <= 新末 && i - 1 > 末) continue;
                if (i - 1 <= 最大 && std::find(基.begin(), 基.end(), A) != 基.end()) continue;
                const 虚线指针& M = L[i];
                const 虚线指针& B = L[i + 1];
                if (关系(*A, *B).是否缺口()) {
                    查接(新末 == 末 ? *基.back() : *L[新末], *A);
                    新末 = i - 1;  // noted only once the line was accepted
                    查接(*A, *M);
                    新末 = i;
                    推(M->武());
                    continue;
                }
                新[0] = A;
                新[1] = M;
                新[2] = B;
                break;
            }
        }
    } catch (...) {
        写();
        throw;
    }
    写();
    if (!新[0]) return true;
    扩展向序列中添加(SS, structure::创建线段(新), 1555);
    return false;
}

}  // namespace

void _验证序列(虚线& 段, std::span<const 虚线指针> L) {
    if (L.empty()) 内部故障("线段._验证序列: 虚线序列为空");
    const std::size_t 留 = 保留数(段, L, false);
    if (留 < 段.基础数量()) 段.截断基础(留);
}

虚线指针 扩展向序列中添加(序列<虚线指针>& SS, 虚线指针 N, int 调用点) {
    if (N->持有.共享()) N = N->复制();
    if (!N->模式是(高低模式)) N->置模式(std::string(高低模式));
    if (N->基础数量() == 0) 内部故障("线段.扩展向序列中添加 基础序列为空 " + structure::文本(*N));
    N->置标识("扩展" + N->标识());
    if (!SS.empty()) {
        const 虚线指针& P = SS.back();
        if (!P->之后是(*N))
            内部故障("线段.向序列中添加 不连续[" + std::to_string(调用点) + "] " + structure::文本(*P->武()) + " " +
                     structure::文本(*N));
        N->置序号(kline::下一序号(P->序号()));
    }
    SS.push_back(N);
    return N;
}

void 扩展分析(std::span<const 虚线指针> L, 序列<虚线指针>& SS, bool F, std::int64_t 深度, bool 接续) {
    if (L.size() < 3) return;
    if (深度 > 深度上限) {
        警告("线段.扩展分析 递归深度超出 256");
        return;
    }
    // Every restart removes the last extended segment or appends one that starts later
    // than any appended before it: over lines of one list in their order there are at
    // most as many restarts as extended segments held at the start and lines to start
    // new ones from, twice over. Lines out of their order can make the analysis create
    // and remove the same extended segment again and again; past that bound (and 256
    // more) it stops with the depth warning, as the nested form of the procedure would.
    const std::uint64_t 上限 = 2 * (static_cast<std::uint64_t>(SS.size()) + L.size()) + 深度上限;
    for (std::uint64_t 次 = 0;; ++次) {
        if (次 > 上限) {
            警告("线段.扩展分析 递归深度超出 256");
            return;
        }
        if (一次(L, SS, F, 接续)) return;
    }
}

}  // namespace kovra::algorithm::线段

namespace kovra::algorithm {

void 获取扩展中枢(const 中枢& H, 序列<中枢指针>& 扩展中枢, bool F) {
    const std::vector<虚线指针> 线 = H.基础序列();
    if (线.size() < 9) return;
    序列<虚线指针> T;
    线段::扩展分析(线, T, F, 0);
    分析(T, 扩展中枢, false, H.标识() + "_扩展中枢_", 0);
}

}  // namespace kovra::algorithm
