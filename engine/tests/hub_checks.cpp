// Checks of hubs, engine only: the base test, construction, the derived values and
// texts, the list append, the search, the incremental analysis with its re-validation,
// and the undo journal over hub lists.
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "algorithm/hub.h"
#include "support/undo.h"
#include "business/observer.h"
#include "observer_view.h"
#include "check.h"
#include "lines.h"
#include "config/config.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "structure/dash_line.h"
#include "structure/fractal_obj.h"
#include "support/error.h"

using namespace kovra;
using structure::中枢;
using structure::中枢指针;
using structure::分型;
using structure::分型指针;
using structure::虚线;
using structure::虚线指针;
using check::拐点;
using check::折线;
using check::换末笔;

namespace {

std::vector<中枢指针> 分析(const std::vector<虚线指针>& L, bool 跳过首部 = true) {
    序列<中枢指针> H;
    algorithm::分析(L, H, 跳过首部, "", 0);
    return H.取出();
}

// A hub list the way an observer keeps it: changes to it are journalled.
序列<中枢指针> 记录列() {
    序列<中枢指针> H;
    H.置记录(true);
    return H;
}

// One analysis with its changes journalled.
void 记录分析(std::span<const 虚线指针> L, 序列<中枢指针>& H, undo::日志& 日志) {
    undo::记录 记(日志);
    algorithm::分析(L, H, true, "", 0);
}

// A hub as the positions of its lines in `L` (-1 for a line not in it), with the
// position of its third line (-1 when unset), its 序号 and 级别.
struct 形 {
    std::vector<int> 线;
    int 第三;
    std::int64_t 序号, 级别;
    bool operator==(const 形&) const = default;
};
std::ostream& operator<<(std::ostream& o, const 形& s) {
    o << "{[";
    for (int i : s.线) o << i << ' ';
    return o << "], 第三 " << s.第三 << ", 序号 " << s.序号 << ", 级别 " << s.级别 << '}';
}
int 位(const std::vector<虚线指针>& L, const 虚线指针& x) {
    for (std::size_t i = 0; i < L.size(); ++i)
        if (L[i] == x) return static_cast<int>(i);
    return -1;
}
形 形状(const std::vector<虚线指针>& L, const 中枢& h) {
    形 s{{}, -1, h.序号(), h.级别};
    for (const auto& x : h.基础序列()) s.线.push_back(位(L, x));
    if (auto t = h.第三买卖线()) s.第三 = 位(L, t);
    return s;
}
std::vector<形> 形状(const std::vector<虚线指针>& L, std::span<const 中枢指针> H) {
    std::vector<形> out;
    for (const auto& h : H) out.push_back(形状(L, *h));
    return out;
}
template <typename T>
std::ostream& operator<<(std::ostream& o, const std::vector<T>& v) {
    o << '[';
    for (const auto& x : v) o << x << ' ';
    return o << ']';
}

// Everything an undo must give back: the list by identity and each hub's fields.
struct 快照项 {
    const 中枢* 记录;
    std::int64_t 序号, 级别;
    std::string 标识;
    std::vector<虚线指针> 基础;
    虚线指针 第三, 本级;
    bool operator==(const 快照项&) const = default;
};
std::ostream& operator<<(std::ostream& o, const 快照项& s) {
    return o << '{' << s.记录 << ", " << s.序号 << ", " << s.基础.size() << " lines, 第三 " << s.第三.get()
             << ", 本级 " << s.本级.get() << '}';
}
std::vector<快照项> 快照(std::span<const 中枢指针> H) {
    std::vector<快照项> out;
    for (const auto& h : H)
        out.push_back({h.get(), h->序号(), h->级别, h->标识(), h->基础序列(), h->第三买卖线(), h->本级_第三买卖线()});
    return out;
}

}  // namespace

// ---- base test and construction -------------------------------------------------------

TEST_CASE("hub: the base test wants three chained lines whose first and third overlap on a stretch") {
    struct 例 {
        std::vector<double> 价;
        bool 期望;
    };
    const 例 表[] = {
        {{10, 30, 15, 25}, true},        // third inside the first
        {{20, 10, 30, 19.99}, true},     // one tick of overlap
        {{20, 10, 30, 20}, false},       // third starts where the first ends: joined
        {{20, 10, 30, 25}, false},       // third above the first: gap
        {{10, 30, 5, 8}, false},         // third below the first: gap
        {{10, 30, 10, 30}, true},        // identical intervals
    };
    for (const auto& e : 表) {
        const auto L = 折线(e.价);
        CHECK_EQ(algorithm::基础检查(*L[0], *L[1], *L[2]), e.期望);
    }

    // Chaining is by identity of the shared fractal and by equal labels.
    const auto L = 折线({10, 30, 15, 25});
    const auto 断 = structure::创建笔(拐点(false, 15, 2), L[2]->武());
    CHECK(!algorithm::基础检查(*L[0], *L[1], *断));
    L[1]->置标识("线段");
    CHECK(!algorithm::基础检查(*L[0], *L[1], *L[2]));
}

TEST_CASE("hub: creation labels the hub after its middle line and starts it unnumbered") {
    const auto L = 折线({10, 30, 15, 25, 18});
    const auto h = algorithm::创建(L[0], L[1], L[2], 7);
    CHECK_EQ(h->标识(), std::string("中枢<笔>"));
    CHECK_EQ(h->序号(), 0);
    CHECK_EQ(h->级别, 7);
    CHECK(h->基础序列() == std::vector<虚线指针>({L[0], L[1], L[2]}));
    CHECK(!h->第三买卖线());
    CHECK(!h->本级_第三买卖线());
    CHECK_EQ(algorithm::创建(L[0], L[1], L[2], 1, "内部")->标识(), std::string("内部中枢<笔>"));
    CHECK_EQ(check::failure_of([&] { algorithm::创建(L[1], L[2], L[0], 1); }),
             std::string("中枢.创建 基础检查失败"));

    // The record constructor keeps at most three lines.
    CHECK_EQ(中枢(0, "x", 1, {L[0], L[1], L[2], L[3]}).基础数量(), 3u);
    CHECK_EQ(中枢(0, "x", 1, {L[0]}).基础数量(), 1u);
}

// ---- derived values and texts ---------------------------------------------------------

TEST_CASE("hub: the zone comes from the first three lines, the extremes from all of them") {
    // up [10,30], down [15,30], up [15,25], then down [12,25] by extension.
    const auto L = 折线({10, 30, 15, 25, 12});
    const auto h = algorithm::创建(L[0], L[1], L[2], 1);
    CHECK_EQ(h->高(), 25.0);
    CHECK_EQ(h->低(), 15.0);
    CHECK_EQ(h->方向().名称(), std::string_view("向下"));  // the move into it came down
    h->置本级_第三买卖线(L[3]);
    h->置第三买卖线(L[3]);
    h->添加虚线(L[3]);
    CHECK(!h->第三买卖线());
    CHECK(!h->本级_第三买卖线());
    CHECK_EQ(h->高(), 25.0);
    CHECK_EQ(h->低(), 15.0);
    CHECK_EQ(h->高高(), 30.0);
    CHECK_EQ(h->低低(), 10.0);
    CHECK(h->文() == L[0]->文);
    CHECK(h->武() == L[3]->武());
    CHECK(h->离开段() == L[3]);

    const auto 下 = 折线({30, 10, 25, 15});
    CHECK_EQ(algorithm::创建(下[0], 下[1], 下[2], 1)->方向().名称(), std::string_view("向上"));
}

TEST_CASE("hub: reads that need lines fail on a hub without enough of them") {
    const auto L = 折线({10, 30, 15});
    中枢 两(0, "x", 1, {L[0], L[1]});
    中枢 空(0, "x", 1, {});
    for (auto* f : {+[](const 中枢& h) { (void)h.高(); }, +[](const 中枢& h) { (void)h.低(); },
                    +[](const 中枢& h) { (void)structure::文本(h); },
                    +[](const 中枢& h) { (void)h.当前状态(); }}) {
        CHECK(check::failure_of([&] { f(两); }) != "<no failure>");
    }
    for (auto* f : {+[](const 中枢& h) { (void)h.方向(); }, +[](const 中枢& h) { (void)h.文(); },
                    +[](const 中枢& h) { (void)h.武(); }, +[](const 中枢& h) { (void)h.离开段(); },
                    +[](const 中枢& h) { (void)h.完整性(); }}) {
        CHECK(check::failure_of([&] { f(空); }) != "<no failure>");
    }
    CHECK_EQ(空.高高(), 0.0);
    CHECK_EQ(空.低低(), 0.0);
    CHECK_EQ(两.高高(), 30.0);
}

TEST_CASE("hub: display text, chart title and dump text") {
    const auto L = 折线({10, 30, 15, 25.5});
    const auto h = algorithm::创建(L[0], L[1], L[2], 1);
    const std::string 线 =
        structure::文本(*L[0]) + ", " + structure::文本(*L[1]) + ", " + structure::文本(*L[2]);
    CHECK_EQ(structure::文本(*h), "中枢<笔>(25.5, 15, 元素数量: 3, [" + 线 + "], " +
                                      structure::文本(*L[0]->文) + " ===>>> " +
                                      structure::文本(*L[2]->武()) + ")");
    CHECK_EQ(structure::图表标题(*h), std::string("x:60:中枢<笔>:0"));
    CHECK_EQ(structure::获取数据文本(*h), std::string("中枢<笔>, 0, 1, 文:(0,10), 武:(180,25.5), None, None"));
    h->置第三买卖线(L[1]);
    h->置本级_第三买卖线(L[2]);
    CHECK_EQ(structure::获取数据文本(*h), "中枢<笔>, 0, 1, 文:(0,10), 武:(180,25.5), " +
                                              structure::文本(*L[1]) + ", " + structure::文本(*L[2]));
}

TEST_CASE("hub: current state by the end bar of the leaving line against the zone") {
    // Zone [15, 25]; the leaving (fifth) line ends at a top whose bar spans [p − 0.5, p].
    struct 例 {
        double 末价;
        const char* 期望;
    };
    const 例 表[] = {{40, "中枢之上"}, {25.5, "中枢之中"}, {25.6, "中枢之上"}, {20, "中枢之中"}};
    for (const auto& e : 表) {
        const auto L = 折线({10, 30, 15, 25, 12, e.末价});
        const auto h = algorithm::创建(L[0], L[1], L[2], 1);
        h->添加虚线(L[3]);
        h->添加虚线(L[4]);
        CHECK_EQ(std::string(h->当前状态()), std::string(e.期望));
    }
    // A bottom bar [p, p + 0.5] ending the fourth line: joined to the lower edge, or below it.
    for (const auto& [末价, 期望] : {std::pair{14.5, "中枢之中"}, std::pair{14.0, "中枢之下"}}) {
        const auto M = 折线({10, 30, 15, 25, 末价});
        const auto g = algorithm::创建(M[0], M[1], M[2], 1);
        g->添加虚线(M[3]);
        CHECK_EQ(std::string(g->当前状态()), std::string(期望));
    }
}

TEST_CASE("hub: completeness by the third line (strokes) or the leaving line's hubs (others)") {
    const auto L = 折线({10, 30, 15, 25, 40, 32});
    const auto h = algorithm::创建(L[0], L[1], L[2], 1);
    CHECK(!h->完整性());
    h->置第三买卖线(L[4]);
    CHECK(h->完整性());

    // Three segments over the same turning points; the leaving segment carries hubs.
    auto 段 = 折线({10, 30, 15, 25});
    for (auto& x : 段) x->置标识("线段");
    const auto H = algorithm::创建(段[0], 段[1], 段[2], 2);  // zone [15, 25]
    const auto 高处 = 折线({40, 60, 45, 55});
    const auto 远 = algorithm::创建(高处[0], 高处[1], 高处[2], 1);  // [45, 55]: beyond with a gap
    const auto 近 = algorithm::创建(L[0], L[1], L[2], 1);           // overlapping
    段[2]->置合_中枢序列({近, 远});
    段[2]->置实_中枢序列({近});
    CHECK(H->完整性("合"));
    CHECK(H->完整性());
    CHECK(!H->完整性("实"));
    CHECK(!H->完整性("虚"));  // any value other than "合" reads the confirmed part
    段[2]->置实_中枢序列({远});
    CHECK(H->完整性("虚"));
}

TEST_CASE("hub: a copy has every field and is a record of its own") {
    const auto L = 折线({10, 30, 15, 25, 18, 40});
    const auto h = algorithm::创建(L[0], L[1], L[2], 3, "p");
    h->置序号(4);
    h->添加虚线(L[3]);
    h->置第三买卖线(L[4]);
    h->置本级_第三买卖线(L[3]);
    const auto c = h->复制();
    CHECK(c != h);
    CHECK_EQ(c->序号(), 4);
    CHECK_EQ(c->级别, 3);
    CHECK_EQ(c->标识(), h->标识());
    CHECK(c->基础序列() == h->基础序列());
    CHECK(c->第三买卖线() == L[4]);
    CHECK(c->本级_第三买卖线() == L[3]);
    c->置第三买卖线(nullptr);
    c->添加虚线(L[4]);
    CHECK(h->第三买卖线() == L[4]);
    CHECK_EQ(h->基础数量(), 4u);
}

// ---- list append and search -----------------------------------------------------------

TEST_CASE("hub: appending numbers after the last hub and refuses a hub that ends before it") {
    const auto L = 折线({10, 30, 15, 25, 18, 40, 32, 45});
    序列<中枢指针> H;
    auto a = algorithm::创建(L[0], L[1], L[2], 1);
    a->置序号(5);
    algorithm::向中枢序列尾部添加(H, a);
    CHECK_EQ(a->序号(), 5);  // an empty list keeps the number
    auto b = algorithm::创建(L[4], L[5], L[6], 1);
    algorithm::向中枢序列尾部添加(H, b);
    CHECK_EQ(b->序号(), 6);
    auto c = algorithm::创建(L[1], L[2], L[3], 1);
    CHECK_EQ(check::failure_of([&] { algorithm::向中枢序列尾部添加(H, c); }),
             std::string("向中枢序列尾部添加 序号错误 前last=6 > new_last=3"));
    CHECK_EQ(H.size(), 2u);
    H.push_back(std::make_shared<中枢>(0, "x", 1, std::vector<虚线指针>{}));
    CHECK(check::failure_of([&] { algorithm::向中枢序列尾部添加(H, b); }) != "<no failure>");
}

TEST_CASE("hub: the search returns the first hub whose first line runs the given way, at level 0") {
    const auto L = 折线({10, 30, 15, 25, 18, 40});
    const auto 上 = algorithm::从序列中获取中枢(L, 相对方向::向上, "s");
    CHECK(上 && 上->基础序列().front() == L[0]);
    CHECK_EQ(上->级别, 0);
    CHECK_EQ(上->标识(), std::string("s中枢<笔>"));
    const auto 下 = algorithm::从序列中获取中枢(L, 相对方向::向下, "");
    CHECK(下 && 下->基础序列().front() == L[1]);
    CHECK(!algorithm::从序列中获取中枢(std::span(L).first(2), 相对方向::向上, ""));
    // In a rising staircase no down line overlaps the down line after the next.
    const auto 阶 = 折线({100, 80, 110, 105, 130, 125});
    CHECK(!algorithm::从序列中获取中枢(阶, 相对方向::向下, ""));
    CHECK(algorithm::从序列中获取中枢(阶, 相对方向::向上, ""));
}

// ---- the incremental analysis ---------------------------------------------------------

TEST_CASE("hub analysis: where the first hub may start") {
    struct 例 {
        const char* 名;
        std::vector<double> 价;
        bool 跳过首部;
        int 首线;  // position of the first hub's first line, -1 for none
    };
    const 例 表[] = {
        {"skip the head", {10, 30, 15, 25, 18}, true, 1},
        {"head allowed", {10, 30, 15, 25, 18}, false, 0},
        // down line lower than the down line two before: skipped, the next up line starts
        {"falling down line", {100, 80, 90, 60, 75, 65, 72}, true, 3},
        // down line containing the one two before: may start
        {"containing down line", {100, 80, 105, 60, 75, 65, 72}, true, 2},
        // up line higher than the up line two before: skipped
        {"rising up line", {100, 120, 110, 140, 125, 135, 128}, true, 3},
        {"fewer than three lines", {10, 30, 15}, false, -1},
    };
    for (const auto& e : 表) {
        const auto L = 折线(e.价);
        const auto H = 分析(L, e.跳过首部);
        const int got = H.empty() ? -1 : 位(L, H.front()->基础序列().front());
        if (got != e.首线) std::cerr << e.名 << ":\n";
        CHECK_EQ(got, e.首线);
    }
    // With 跳过首部 a line numbered 0 never starts a hub, even when it is not the first.
    const auto M = 折线({40, 10, 30, 15, 25, 18}, -1);
    CHECK_EQ(位(M, 分析(M).front()->基础序列().front()), 2);
}

TEST_CASE("hub analysis: extension, third line, re-entry and the next hub") {
    // down [10,40] | up [10,30] down [15,30] up [15,25] down [18,25] up [18,40] (zone [15,25])
    // | down [32,40] leaves with a gap, up [32,45], down [35,45] start the next hub
    // (zone [35,40]), up [35,44] extends it.
    const auto L = 折线({40, 10, 30, 15, 25, 18, 40, 32, 45, 35, 44});
    const auto H = 分析(L);
    CHECK_EQ(形状(L, H), std::vector<形>({{{1, 2, 3, 4, 5}, 6, 0, 1}, {{6, 7, 8, 9}, -1, 1, 0}}));
    CHECK_EQ(H[0]->标识(), std::string("中枢<笔>"));

    // A line back inside the zone after the third line does not extend the hub.
    const auto R = 折线({40, 10, 30, 15, 25, 18, 40, 32, 45, 20});
    const auto G = 分析(R);
    CHECK_EQ(形状(R, G).front(), (形{{1, 2, 3, 4, 5}, 6, 0, 1}));

    // Touching the zone edge is inside: a low exactly at the upper edge extends.
    struct 例 {
        double 末价;
        形 期望;
    };
    const 例 表[] = {
        {25, {{1, 2, 3, 4, 5, 6}, -1, 0, 1}},
        {25.01, {{1, 2, 3, 4, 5}, 6, 0, 1}},
    };
    for (const auto& e : 表) {
        const auto T = 折线({40, 10, 30, 15, 25, 18, 40, e.末价});
        CHECK_EQ(形状(T, 分析(T)).front(), e.期望);
    }
    // ... and a high exactly at the lower edge.
    const auto D = 折线({40, 10, 30, 15, 25, 5, 15});
    CHECK_EQ(形状(D, 分析(D)).front(), (形{{1, 2, 3, 4, 5}, -1, 0, 1}));
}

TEST_CASE("hub analysis: a second run over the same lines changes nothing") {
    // The last hub extended to the end, and the last hub with its third line and lines
    // pending after it.
    for (const auto& 价 : {std::vector<double>{40, 10, 30, 15, 25, 18, 40, 32, 45, 35, 44, 20},
                          std::vector<double>{40, 10, 30, 15, 25, 18, 40, 32, 45}}) {
        const auto L = 折线(价);
        序列<中枢指针> H = 记录列();
        algorithm::分析(L, H);
        const auto 前 = 快照(H);
        undo::日志 日志;
        记录分析(L, H, 日志);
        CHECK_EQ(快照(H), 前);
        CHECK(日志.空());

        // Fewer than three lines hold no hub: the lines the hubs rest on were taken back,
        // and every hub goes, its third lines cleared.
        std::vector<中枢指针> 旧(H.begin(), H.end());
        algorithm::分析(std::span(L).first(2), H);
        CHECK(H.empty());
        for (const 中枢指针& h : 旧) CHECK(!h->第三买卖线() && !h->本级_第三买卖线());
        // With no hub, fewer than three lines change nothing.
        algorithm::分析(std::span(L).first(2), H);
        CHECK(H.empty());
    }
}

TEST_CASE("hub analysis: repairs after the last line changed") {
    // A third line whose stroke extends back into the zone is absorbed.
    {
        auto L = 折线({40, 10, 30, 15, 25, 18, 40, 32});
        序列<中枢指针> H;
        algorithm::分析(L, H);
        CHECK_EQ(形状(L, H), std::vector<形>({{{1, 2, 3, 4, 5}, 6, 0, 1}}));
        L[6]->置武(拐点(false, 20, 7));
        algorithm::分析(L, H);
        CHECK_EQ(形状(L, H), std::vector<形>({{{1, 2, 3, 4, 5, 6}, -1, 0, 1}}));
    }
    // A third line that is replaced is dropped; the replacement takes its place.
    {
        auto L = 折线({40, 10, 30, 15, 25, 18, 40, 32});
        序列<中枢指针> H;
        algorithm::分析(L, H);
        L[6] = 换末笔(L[6], 35);
        algorithm::分析(L, H);
        CHECK_EQ(形状(L, H), std::vector<形>({{{1, 2, 3, 4, 5}, 6, 0, 1}}));
    }
    // Lines gone from the list shorten the hub to the prefix still there (the third
    // line goes with them), and the lines after it extend it again.
    {
        auto L = 折线({40, 10, 30, 15, 25, 18, 40, 32});
        序列<中枢指针> H;
        algorithm::分析(L, H);
        const auto h = H.front();
        L.resize(4);
        L.push_back(structure::创建笔(L[3]->武(), 拐点(false, 12, 5)));  // down [12,25]
        L[4]->置序号(4);
        algorithm::分析(L, H);
        CHECK(H.size() == 1 && H.front() == h);
        CHECK_EQ(形状(L, H), std::vector<形>({{{1, 2, 3, 4}, -1, 0, 1}}));
    }
    // A hub whose third line is replaced so that fewer than three lines remain is
    // removed, and the scan goes on from the hub before it.
    {
        const auto L0 = 折线({40, 10, 30, 15, 25, 18, 40, 32, 45, 35});
        auto L = L0;
        序列<中枢指针> H;
        algorithm::分析(L, H);
        CHECK_EQ(形状(L, H), std::vector<形>({{{1, 2, 3, 4, 5}, 6, 0, 1}, {{6, 7, 8}, -1, 1, 0}}));
        const auto 首 = H[0];
        const auto 次 = H[1];
        次->置本级_第三买卖线(L[7]);
        次->置第三买卖线(L[7]);
        L[8] = 换末笔(L[8], 42);  // down [42,45]: the next hub's lines no longer overlap
        algorithm::分析(L, H);
        CHECK(H.size() == 1 && H[0] == 首);
        // the removed hub keeps its lines but loses both third lines
        CHECK_EQ(次->基础数量(), 3u);
        CHECK(!次->第三买卖线() && !次->本级_第三买卖线());
        CHECK_EQ(形状(L, H), std::vector<形>({{{1, 2, 3, 4, 5}, 6, 0, 1}}));
    }
    // A first hub that loses its lines is removed and the search starts over.
    {
        auto L = 折线({40, 10, 30, 15, 25});
        序列<中枢指针> H;
        algorithm::分析(L, H);
        CHECK_EQ(形状(L, H), std::vector<形>({{{1, 2, 3}, -1, 0, 1}}));
        const auto 旧 = H[0];
        L[3] = 换末笔(L[3], 28);
        algorithm::分析(L, H);
        CHECK(H.size() == 1 && H[0] != 旧);
        CHECK_EQ(形状(L, H), std::vector<形>({{{1, 2, 3}, -1, 0, 1}}));
        L.resize(3);
        algorithm::分析(L, H);
        CHECK(H.empty());
    }
}

TEST_CASE("hub analysis: a hub whose zone turned inside out is dropped") {
    // Merged bars of the newest lines still change; a top that sinks below the lower
    // edge inverts the zone while the first and third lines still overlap.
    const auto L = 折线({10, 30, 15, 25});
    序列<中枢指针> H;
    algorithm::分析(L, H, false);
    CHECK_EQ(H.size(), 1u);
    const auto 旧 = H[0];
    L[2]->武()->中->置高(12);
    algorithm::分析(L, H, false);
    CHECK(H.size() == 1 && H[0] != 旧);  // dropped; the unchanged base test builds it anew
}

TEST_CASE("hub analysis: an inside line that does not continue the hub is a failure") {
    auto L = 折线({10, 30, 15, 25, 18});
    L[3] = structure::创建笔(拐点(true, 25, 3), L[3]->武());
    L[3]->置序号(3);
    序列<中枢指针> H;
    CHECK_EQ(check::failure_of([&] { algorithm::分析(L, H, false); }),
             "中枢延伸: 不连续 " + structure::文本(*L[2]) + ", " + structure::文本(*L[3]));
}

// ---- the undo journal -----------------------------------------------------------------

TEST_CASE("hub analysis: undo restores the list and every hub that was in it") {
    // Replacing the last line in every way the tail allows: the hub's third line gone,
    // the next hub gone, the third line back inside the zone.
    const std::vector<double> 价 = {40, 10, 30, 15, 25, 18, 40, 32, 45, 35};
    for (double 末价 : {42.0, 36.0, 20.0, 5.0, 34.0}) {
        auto L = 折线(价);
        序列<中枢指针> H = 记录列();
        algorithm::分析(L, H);
        H.back()->置本级_第三买卖线(L[7]);
        const auto 前 = 快照(H);
        auto M = L;
        M.back() = 换末笔(M.back(), 末价);
        undo::日志 日志;
        记录分析(M, H, 日志);
        日志.撤销();
        CHECK_EQ(快照(H), 前);
    }
}

TEST_CASE("hub analysis: forming versions taken back leave the same hubs as final lines alone") {
    // A random zig-zag fed line by line. Run A sees only the final lines. Run B first
    // sees a few forming versions of the newest line (a different end, sometimes one
    // more line after it), each analysed with a journal and taken back; after each undo
    // the hubs must equal the state before, and at the end both runs agree.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> 步(1.0, 12.0);
        std::vector<double> 价{100};
        for (int i = 0; i < 60; ++i) 价.push_back(价.back() + (i % 2 == 0 ? 步(rng) : -步(rng)));
        const auto 终 = 折线(价);

        序列<中枢指针> A, B = 记录列();
        for (std::size_t n = 1; n <= 终.size(); ++n) {
            const std::vector<虚线指针> 前缀(终.begin(), 终.begin() + static_cast<std::ptrdiff_t>(n));
            algorithm::分析(前缀, A);
            for (int v = 0; v < 3; ++v) {
                auto 版 = 前缀;
                const bool 上 = 版.back()->方向() == 相对方向::向上;
                const double 起 = 上 ? 版.back()->低() : 版.back()->高();
                版.back() = 换末笔(版.back(), 起 + (上 ? 步(rng) * 1.5 : -步(rng) * 1.5));
                if (v == 2) {
                    auto 续 = structure::创建笔(版.back()->武(), 拐点(!上, 起, static_cast<std::int64_t>(n) + 1));
                    续->置序号(版.back()->序号() + 1);
                    版.push_back(续);
                }
                const auto 前 = 快照(B);
                undo::日志 日志;
                记录分析(版, B, 日志);
                日志.撤销();
                CHECK_EQ(快照(B), 前);
            }
            algorithm::分析(前缀, B);
        }
        CHECK_EQ(形状(终, B), 形状(终, A));
        CHECK(!A.empty());
    }
}

// ---- in the observer ------------------------------------------------------------------

namespace {

std::shared_ptr<business::观察者> 新观察者() {
    config::Kovra配置 c;
    c.计算指标 = false;
    return business::观察者::创建("x", 60, std::make_shared<const config::Kovra配置>(std::move(c)));
}

void 喂(business::观察者& o, std::int64_t t, double h, double l) {
    const double mid = (h + l) / 2;
    o.处理K线(kline::K线::创建("x", 0, 60, t, h, l, mid, mid, 1));
}

// A stroke hub by value: its number, level, the 序号 of its lines and of its third line.
using 值形 = std::tuple<std::int64_t, std::int64_t, std::vector<std::int64_t>, std::int64_t>;
std::vector<值形> 值形状(const business::观察者& o) {
    std::vector<值形> out;
    for (const auto& h : 态(o).笔_中枢序列) {
        std::vector<std::int64_t> 号;
        for (const auto& x : h->基础序列()) 号.push_back(x->序号());
        const auto t = h->第三买卖线();
        out.emplace_back(h->序号(), h->级别, 号, t ? t->序号() : -1);
    }
    return out;
}

}  // namespace

TEST_CASE("hub analysis in the observer: bar versions end with the hubs of the final versions") {
    std::mt19937 rng(5);
    std::normal_distribution<double> step(0.0, 1.0);
    std::uniform_real_distribution<double> width(0.2, 2.0), frac(0.0, 1.5);
    std::uniform_int_distribution<int> count(1, 4);
    auto final_only = 新观察者();
    auto versioned = 新观察者();
    double p = 100, drift = 0;
    for (std::int64_t i = 0; i < 4000; ++i) {
        if (i % 37 == 0) drift = step(rng) * 0.4;
        p += drift + step(rng);
        const double w = width(rng), h = p + w, l = p - w;
        喂(*final_only, i * 60, h, l);
        for (int v = count(rng); v > 0; --v) {
            const double a = frac(rng);
            喂(*versioned, i * 60, p + w * a, p - w * a);
        }
        喂(*versioned, i * 60, h, l);
    }
    const auto& B = 态(*final_only).笔序列;
    const auto& H = 态(*final_only).笔_中枢序列;
    CHECK(H.size() > 20u);
    CHECK(值形状(*versioned) == 值形状(*final_only));

    // Every hub: numbered in order, its lines consecutive strokes of the list (the very
    // records), overlapping the zone; a third line follows its last line with a gap.
    for (std::size_t k = 0; k < H.size(); ++k) {
        const auto& h = *H[k];
        CHECK_EQ(h.序号(), static_cast<std::int64_t>(k));
        const auto 基 = h.基础序列();
        CHECK(基.size() >= 3u);
        const double ZG = h.高(), ZD = h.低();
        CHECK(ZG >= ZD);
        for (std::size_t i = 0; i < 基.size(); ++i) {
            const auto 号 = static_cast<std::size_t>(基[i]->序号());
            CHECK(号 < B.size() && B[号] == 基[i]);
            if (i) CHECK_EQ(基[i]->序号(), 基[i - 1]->序号() + 1);
            CHECK(!相对方向::分析(ZG, ZD, 基[i]->高(), 基[i]->低()).是否缺口());
        }
        if (const auto t = h.第三买卖线()) {
            CHECK(基.back()->之后是(*t));
            CHECK(相对方向::分析(ZG, ZD, t->高(), t->低()).是否缺口());
        }
        if (k) CHECK(基.front()->序号() > H[k - 1]->基础序列().back()->序号());
    }
}
