#include "algorithm/stop_positions.h"

#include <algorithm>
#include <array>
#include <memory>

#include "algorithm/bi.h"
#include "algorithm/divergence.h"
#include "algorithm/macd_measures.h"
#include "algorithm/segment.h"
#include "structure/fractal_obj.h"
#include "structure/hub.h"
#include "support/arith.h"
#include "support/error.h"
#include "support/undo.h"

namespace kovra::algorithm {

using kline::KovraK指针;
using structure::分型;
using structure::虚线;
using structure::虚线指针;

namespace 笔 {

std::vector<虚线指针> 获取所有停顿位置(const 虚线& 筆, const 观察视图& o) {
    std::vector<虚线指针> out;
    const std::vector<KovraK指针> M = structure::获取KovraK序列(筆, o.KovraK序列);
    if (M.size() < 5) return out;
    const bool 上 = 筆.方向() == 相对方向::向上;
    const 分型结构 转折 = 上 ? 分型结构::顶 : 分型结构::底;
    // The element count looks up the stroke around a bar from the back of the stroke
    // list; on the analyzer's chained list no stroke after the next one can hold a bar of
    // this stroke, so the search starts there.
    std::span<const 虚线指针> 笔序列 = o.笔序列;
    if (const std::size_t p = structure::线位置(o.笔序列, &筆); p != structure::无位置)
        笔序列 = 笔序列.first(std::min(p + 2, 笔序列.size()));
    const 分析选项 选项{nullptr, true};
    const config::Kovra配置& c = o.配置;
    for (std::size_t i = 3; i + 2 <= M.size(); ++i) {
        if (M[i]->分型() != 转折) continue;
        auto F = std::make_shared<分型>(M[i - 1], M[i], M[i + 1]);
        虚线指针 P = structure::创建笔(筆.文, std::move(F));
        P->置序号(筆.序号());
        const 区间 r{0, i + 1};
        if (_有效元素数量(M, r, 笔序列, c, 选项) < c.笔内元素数量) continue;
        const auto 文位 = 上 ? _区间最低K(M, r, false) : _区间最高K(M, r, false);
        const auto 武位 = 上 ? _区间最高K(M, r, c.笔内相同终点取舍) : _区间最低K(M, r, c.笔内相同终点取舍);
        if (!文位 || !武位 || M[*文位] != P->文->中 || M[*武位] != M[i]) continue;
        out.push_back(std::move(P));
    }
    return out;
}

std::vector<KovraK指针> 是否背驰过(const 虚线& 当前筆, const 观察视图& o) {
    std::vector<KovraK指针> out;
    for (const 虚线指针& P : 获取所有停顿位置(当前筆, o)) {
        const auto f = 计算K线序列MACD趋向背驰(线的普K(o.普K序列, *P), P->方向());
        if (f[0] && f[1] && f[2]) out.push_back(P->武中());
    }
    return out;
}

}  // namespace 笔

namespace 线段 {

namespace {

constexpr std::array<相对方向, 5> k停顿关系{相对方向::向下, 相对方向::向上, 相对方向::顺, 相对方向::逆, 相对方向::同};

// X then Y continue X's move: the relation of their ranges is in X's direction's set.
bool 延续(const 虚线& X, const 虚线& Y) {
    const auto [xh, xl] = X.高低();
    const auto [yh, yl] = Y.高低();
    const 相对方向 r = 相对方向::分析(xh, xl, yh, yl);
    return X.方向() == 相对方向::向上 ? r.是否向上() : r.是否向下();
}

void 要求先后(const 虚线& 进入段, const 虚线& 离开段) {
    if (进入段.序号() >= 离开段.序号()) 内部故障("进入段.序号 >= 离开段.序号");
}

}  // namespace

std::vector<虚线指针> 获取所有停顿位置(const 虚线& 段, const 观察视图& o) {
    std::vector<虚线指针> out;
    if (!段.模式为文武() || !段.标识是("线段")) return out;
    const std::vector<虚线指针> F = 分割序列(段).前;
    if (F.size() < 3) return out;
    const config::Kovra配置& c = o.配置;
    std::vector<虚线指针> W(F.begin(), F.begin() + 3);
    序列<虚线指针> S;
    structure::分型指针 记录;  // the end fractal of the stop position retained last
    for (std::size_t l = 3; l < F.size(); ++l) {
        const 虚线指针& L = F[l];
        std::vector<虚线指针> 候选 = 笔::获取所有停顿位置(*L, o);
        候选.push_back(L);
        for (const 虚线指针& Q : 候选) {
            W.push_back(Q);
            分析(W, S, c, 0, k停顿关系);
            if (!S.empty()) {
                const 虚线指针 末 = S.back();
                structure::分型指针 E = 末->武();
                const std::size_t n = 末->基础数量();
                // a single line makes no segment: only odd counts of three or more do
                if (E != 记录 && n % 2 == 1 && n >= 3) {
                    虚线指针 s = structure::创建线段(末->基础序列());
                    s->置序号(段.序号());
                    刷新(*s, c);
                    if (s->方向() == 段.方向()) {
                        记录 = std::move(E);
                        out.push_back(std::move(s));
                    }
                }
            }
            if (Q != L) {
                W.pop_back();
                Q->置有效性(false);
            }
        }
    }
    return out;
}

std::vector<KovraK指针> 是否背驰过(const 虚线& 当前段, const 观察视图& o) {
    std::vector<KovraK指针> out;
    for (const 虚线指针& S : 获取所有停顿位置(当前段, o)) {
        获取内部中枢序列(*S);
        if (判断线段内部是否背驰(*S, o)) out.push_back(S->武中());
    }
    return out;
}

bool 判断线段内部是否背驰(const 虚线& 当前段, const 观察视图& o) {
    const std::vector<虚线指针> F = 分割序列(当前段).前;
    if (F.size() < 3) return false;
    const 虚线& X = *F[F.size() - 3];
    const 虚线& Y = *F.back();
    要求先后(X, Y);
    const std::span<const kline::K线指针> K = o.普K序列;
    const config::Kovra配置& c = o.配置;
    const std::string_view T = config::名称(c.线段内部背驰_模式);
    auto 同向背驰 = [&](const 虚线& A) { return 延续(A, Y) && 背驰分析::背驰模式(A, Y, K, c, T); };

    bool R = false;
    if (同向背驰(X)) {
        const auto 段内 = 普K区间(K, X.文->中->标的K线().get(), Y.武中()->标的K线().get());
        R = 计算MACD柱子分段(段内).size() > 2;
    }
    const std::vector<structure::中枢指针> 枢 = 当前段.实_中枢序列();
    if (枢.empty()) return R;
    const structure::中枢& Z = *枢.back();
    const bool Y在枢 = Z.看基础([&](const std::vector<虚线指针>& v) {
        return std::any_of(v.begin(), v.end(), [&](const 虚线指针& x) { return x.get() == &Y; });
    });
    auto 离开 = [&](const 虚线& 进入段) {
        要求先后(进入段, Y);
        if (进入段.方向() != Y.方向()) return 背驰分析::测度背驰(进入段, Y) && 买卖意义(Y, o).first;
        return 同向背驰(进入段) || R;
    };
    if (Y在枢) {
        const std::vector<虚线指针> 基础 = 当前段.基础序列();
        const 虚线指针 首 = Z.基础首项();
        if (基础.empty() || !首) return R;
        // the line before the hub's first line entered the hub (none when the hub starts
        // the segment, or lies before it)
        const 算术::宽整数 d = 算术::差(首->序号(), 基础.front()->序号());
        if (d <= 0 || d >= static_cast<算术::宽整数>(基础.size())) return R;
        return 离开(*基础[static_cast<std::size_t>(d) - 1]);
    }
    if (!Z.第三买卖线()) return R;
    return 离开(X);
}

}  // namespace 线段

}  // namespace kovra::algorithm
