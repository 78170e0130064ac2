// Checks of the forming-bar undo on its own: every field of a record's state block comes
// back, a record is saved once per version and never when it was made in the version,
// journalled sequences take back appends and removals in order, and the engine's holder
// counts stay right through removals, undo and forgetting.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "check.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "structure/dash_line.h"
#include "structure/fractal_obj.h"
#include "structure/hub.h"
#include "support/undo.h"

using namespace kovra;
using structure::中枢;
using structure::中枢指针;
using structure::分型;
using structure::分型指针;
using structure::虚线;
using structure::虚线指针;

namespace {

kline::KovraK指针 合(std::int64_t 序号, double 高, double 低, 分型结构 标) {
    auto 普 = kline::K线::创建("x", 序号, 60, 60 * 序号, 高, 低, 低, 高, 1.0);
    auto k = std::make_shared<kline::KovraK线>(60 * 序号, 高, 低, 相对方向::向上, 标, 序号, std::move(普));
    k->置序号(序号);
    return k;
}

分型指针 分(std::int64_t 序号, double 高, double 低, 分型结构 标) {
    return std::make_shared<分型>(nullptr, 合(序号, 高, 低, 标), nullptr);
}

虚线指针 笔(std::int64_t i) {
    const bool 上 = i % 2 == 0;
    auto x = structure::创建笔(分(i, 上 ? 2 : 9, 上 ? 1 : 8, 上 ? 分型结构::底 : 分型结构::顶),
                               分(i + 1, 上 ? 9 : 2, 上 ? 8 : 1, 上 ? 分型结构::顶 : 分型结构::底));
    x->置序号(i);
    return x;
}

// Every field of a line's state block, comparable.
auto 线态(const 虚线& x) {
    const auto 缺口值 = x.前一缺口();
    const auto 缺 = 缺口值 ? std::make_tuple(缺口值->高, 缺口值->低) : std::make_tuple(0.0, 0.0);
    return std::make_tuple(x.序号(), x.有效性(), x.特征序列显示(), x.短路修正(), x.标识(), x.武().get(),
                           x.基础序列(), x.特征序列(), x.实_中枢序列(), x.虚_中枢序列(), x.合_中枢序列(),
                           x.确认K线().get(), x.模式(), 缺口值.has_value(), 缺, x.前一结束位置().get(), x.是笔(),
                           x.模式为文武());
}

auto 枢态(const 中枢& h) {
    const structure::中枢状态 s = h.导出状态();
    return std::make_tuple(s.序号, s.标识, s.基础序列, s.第三买卖线.get(), s.本级_第三买卖线.get());
}

// Changes every field of a line's state block.
void 全改(虚线& x, const std::vector<虚线指针>& 线, const 中枢指针& h) {
    x.置序号(x.序号() + 7);
    x.置有效性(!x.有效性());
    x.置特征序列显示(true);
    x.置短路修正(true);
    x.置标识("线段");
    x.置武(分(40, 1, 0.5, 分型结构::底));
    x.置基础序列(线);
    x.置特征序列({});
    x.置实_中枢序列({h});
    x.置虚_中枢序列({h, h});
    x.置合_中枢序列({h});
    x.置确认K线(合(41, 3, 2, 分型结构::散));
    x.置模式("高低");
    x.置前一缺口(缺口(5, 4));
    x.置前一结束位置(线.front());
}

}  // namespace

TEST_CASE("undo: every field of a line's state block comes back, from the first change") {
    const std::vector<虚线指针> 线{笔(0), 笔(1), 笔(2)};
    auto h = std::make_shared<中枢>(0, "中枢<笔>", 1, 线);
    auto x = 笔(5);
    const auto 前 = 线态(*x);
    undo::日志 日志;
    {
        undo::记录 记(日志);
        全改(*x, 线, h);
        全改(*x, 线, h);  // a second change in the same version saves nothing more
    }
    CHECK(线态(*x) != 前);
    CHECK(h->持有.共享());  // held through the line's hub lists
    日志.撤销();
    CHECK(线态(*x) == 前);
    CHECK(!h->持有.共享());
}

TEST_CASE("undo: every field of a hub's state block comes back") {
    const std::vector<虚线指针> 线{笔(0), 笔(1), 笔(2), 笔(3)};
    auto h = std::make_shared<中枢>(2, "中枢<笔>", 1, 线);
    const auto 前 = 枢态(*h);
    undo::日志 日志;
    {
        undo::记录 记(日志);
        h->置序号(9);
        h->置标识("y");
        h->置第三买卖线(线[3]);
        h->置本级_第三买卖线(线[3]);
        h->添加虚线(线[3]);  // also clears both third lines
        h->置第三买卖线(线[0]);
    }
    CHECK(枢态(*h) != 前);
    日志.撤销();
    CHECK(枢态(*h) == 前);
}

TEST_CASE("undo: each version saves again; forgetting keeps the changes") {
    auto x = 笔(0);
    undo::日志 日志;
    {
        undo::记录 记(日志);
        x->置序号(1);
    }
    日志.清空();  // version 1 stands
    {
        undo::记录 记(日志);
        x->置序号(2);
    }
    日志.撤销();  // version 2 taken back: 序号 1, not 0
    CHECK_EQ(x->序号(), 1);
    {
        undo::记录 记(日志);
        x->置序号(3);
    }
    日志.撤销();
    CHECK_EQ(x->序号(), 1);
}

TEST_CASE("undo: records made in the version and changes outside a scope are not journalled") {
    undo::日志 日志;
    auto 外 = 笔(0);
    外->置序号(4);  // no scope: nothing recorded
    CHECK(日志.空());
    {
        undo::记录 记(日志);
        auto 新 = 笔(1);  // made now: its changes need no saving
        新->置有效性(false);
        新->置武(分(9, 1, 0.5, 分型结构::底));
        auto h = std::make_shared<中枢>(0, "x", 1, std::vector<虚线指针>{外, 新});
        h->置序号(3);
    }
    CHECK(日志.空());
    // Scopes nest and restore the journal before them.
    undo::日志 内日志;
    {
        undo::记录 a(日志);
        {
            undo::记录 b(内日志);
            外->置序号(5);
        }
        外->置有效性(false);  // saved again: another journal's version
    }
    CHECK(!日志.空());
    CHECK(!内日志.空());
    内日志.撤销();
    CHECK_EQ(外->序号(), 4);
}

TEST_CASE("undo: journalled sequences take back appends and removals, newest first") {
    const std::vector<虚线指针> 线{笔(0), 笔(1), 笔(2), 笔(3), 笔(4)};
    序列<虚线指针> S(std::vector<虚线指针>{线[0], 线[1], 线[2]});
    序列<虚线指针> 临时(std::vector<虚线指针>{线[0]});
    S.置记录(true);
    undo::日志 日志;
    {
        undo::记录 记(日志);
        S.pop_back();
        S.push_back(线[3]);
        S.push_back(线[4]);
        S.截断(1);
        S.push_back(线[2]);
        临时.push_back(线[4]);  // not journalled: a temporary may die before the undo
    }
    CHECK(S.值() == std::vector<虚线指针>({线[0], 线[2]}));
    日志.撤销();
    CHECK(S.值() == std::vector<虚线指针>({线[0], 线[1], 线[2]}));
    CHECK_EQ(临时.size(), 2u);
}

TEST_CASE("undo: the engine's holder count follows sequences, removals and the journal") {
    const std::vector<虚线指针> 线{笔(0), 笔(1), 笔(2)};
    auto h = std::make_shared<中枢>(0, "中枢<笔>", 1, 线);
    auto g = std::make_shared<中枢>(1, "中枢<笔>", 1, 线);
    {
        序列<中枢指针> 临时(std::vector<中枢指针>{h});
        CHECK(h->持有.共享());
    }
    CHECK(!h->持有.共享());

    序列<中枢指针> S;
    S.置记录(true);
    S.push_back(h);
    S.push_back(g);
    undo::日志 日志;
    {
        undo::记录 记(日志);
        S.pop_back();
    }
    // The journal may put g back: still held by the engine until the version stands.
    CHECK(g->持有.共享());
    日志.撤销();
    CHECK(S.size() == 2u && S.back() == g && g->持有.共享());
    {
        undo::记录 记(日志);
        S.pop_back();
    }
    日志.清空();
    CHECK(!g->持有.共享());
    CHECK(h->持有.共享());
    std::vector<中枢指针> out = S.取出();
    CHECK(out.size() == 1u && !h->持有.共享());

    // Copy-on-write from outside the analyses: a copy while the engine holds the hub.
    S.push_back(h);
    const 中枢指针 c = structure::写时设置第三买卖线(h, 线[0]);
    CHECK(c != h && c->第三买卖线() == 线[0] && !h->第三买卖线());
    S.清空();
    CHECK(structure::写时设置第三买卖线(h, 线[1]) == h);
    CHECK(h->第三买卖线() == 线[1]);
}
