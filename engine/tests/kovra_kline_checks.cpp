// Checks of merged bars and fractals: the merge step, the marking, the per-bar step,
// creation, time alignment, slicing, and the fractal record with its validated append.
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "check.h"
#include "config/config.h"
#include "indicators/bar_values.h"
#include "indicators/calculator.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "structure/fractal_obj.h"
#include "support/error.h"
#include "support/log.h"
#include "support/settings.h"

using namespace kovra;
using kline::K线;
using kline::K线指针;
using kline::KovraK指针;
using kline::KovraK线;
using structure::分型;

namespace {

// Quiet NaN fed as a high, low or indicator value; the checks expect it to fail bar creation, fail
// the direction test, or never count as a match.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A raw bar; 向上 decides its own direction (close above open, or not).
K线指针 普(std::int64_t 序号, std::int64_t 时间戳, double 高, double 低, bool 向上 = true,
          std::int64_t 周期 = 60) {
    // The open and close swap with 向上: upward gives open = low and close = high, downward the
    // reverse, and the volume is always 1.0. The label "raw" is what appears in the containment
    // failure texts checked below.
    return K线::创建("raw", 序号, 周期, 时间戳, 高, 低, 向上 ? 低 : 高, 向上 ? 高 : 低, 1.0);
}

// A merged bar straight from the record constructor (no predecessor check), with an
// optional mark.
KovraK指针 合(std::int64_t 时间戳, double 高, double 低, std::optional<分型结构> 标 = std::nullopt,
             std::int64_t 周期 = 60) {
    // The direction is always 向上 and the raw start number 0. The raw bar gets the same time, high,
    // low and 周期, so the merged bar's 周期 comes from it; this is how the time-alignment checks give
    // bars different timeframes.
    return std::make_shared<KovraK线>(时间戳, 高, 低, 相对方向::向上, 标, 0, 普(0, 时间戳, 高, 低, true, 周期));
}

// Turns an absent mark into "None" so that marked and unmarked bars can be compared as plain
// strings.
std::string 标(const KovraK线& k) {
    const auto m = k.分型();
    return m ? std::string(m->名称()) : std::string("None");
}

// Status text as the checks compare it, e.g. "新建", "创建", "兼并" or "替换".
std::string 状态(kline::合并状态 s) { return std::string(kline::文本(s)); }

// The kind and message of the engine failure that `f` throws.
template <typename F>
std::pair<std::string, std::string> 故障of(F&& f) {
    // Only the engine's own failure type is caught; any other exception leaves the check. Kinds
    // other than 内部 and 取值 collapse to "其他".
    try {
        f();
    } catch (const 故障& e) {
        const char* kind = e.种类() == 故障种类::内部 ? "内部" : e.种类() == 故障种类::取值 ? "取值" : "其他";
        return {kind, e.消息()};
    }
    // The "none" kind lets a check assert that a call threw nothing.
    return {"none", "<no failure>"};
}

// Raw bars through the merged-bar step, as the observer feeds them (without the undo
// snapshot unless one is given).
struct 流 {
    // Raw sequence; 分析 appends to it or replaces its last bar.
    std::vector<K线指针> 普K;
    // Merged sequence built from 普K.
    std::vector<KovraK指针> K;
    // Passed as 分析's replace flag; it changes only the status text, turning "兼并" into "替换".
    bool 替换 = false;
    // Optional undo snapshot; the edge-case checks run both with and without one.
    kline::尾部快照* 快照 = nullptr;
    // Optional plan; when null no after-append step is given.
    const indicators::计算方案* 方案 = nullptr;

    // Every bar is built with raw number 0. 分析 renumbers it: the first bar keeps its own number
    // and each later one follows the previous bar.
    kline::分析结果 喂(std::int64_t 时间戳, double 高, double 低, bool 向上 = true) {
        // The mount is declared outside the branch so it still exists while 分析 runs the step.
        std::optional<indicators::指标计算器::逐K挂载> 挂载;
        kline::追加后步骤 步骤;
        // Without a plan 步骤 stays empty, and 分析 skips an empty step.
        if (方案) 步骤 = 挂载.emplace(*方案);
        return kline::分析(普(0, 时间戳, 高, 低, 向上), 普K, K, "m", 步骤, 替换, 快照);
    }
};

// Restores the process-wide fractal mode when a check ends.
struct 分型模式守卫 {
    // Captures the mode at construction so that the destructor can put it back. Checks that flip
    // the process-wide setting would otherwise leak into later checks.
    bool 旧 = settings::分型模式();
    ~分型模式守卫() { settings::设置分型模式(旧); }
};

using check::捕获标准错误;

// Sets only the histogram; the other MACD fields keep their defaults. The entry is written on the
// merged bar's underlying raw bar, which is where the match functions read it.
void 置柱(const KovraK指针& k, double v) {
    indicators::平滑异同移动平均线 m;
    m.MACD柱 = v;
    indicators::改指标(*k->标的K线(), [&](indicators::指标容器& c) { c.设置(indicators::名称::macd(), m); });
}

}  // namespace

// ---- creation ---------------------------------------------------------------------

TEST_CASE("创建KovraK takes its fields from the arguments and the raw bar") {
    // Arguments in the order of 普: label, number 9, 周期 300, time 1000, high 12, low 7, open 8,
    // close 11, volume 1.
    auto raw = K线::创建("src", 9, 300, 1000, 12, 7, 8, 11, 1);
    // With no predecessor the merged number is 0. The label and 周期 come from the raw bar, both raw
    // range ends take the given 9, and the fractal value starts at the high (12) even with a 底
    // mark.
    auto k = kline::创建KovraK(1000, 12, 7, 相对方向::向下, 分型结构::底, 9, raw);
    CHECK_EQ(k->序号(), std::int64_t{0});
    CHECK_EQ(k->标识(), std::string("src"));
    CHECK_EQ(k->周期(), std::int64_t{300});
    CHECK_EQ(k->分型特征值(), 12.0);
    CHECK_EQ(k->原始起始序号(), std::int64_t{9});
    CHECK_EQ(k->原始结束序号(), std::int64_t{9});
    CHECK_EQ(标(*k), std::string("底"));
    CHECK(k->方向() == 相对方向::向下);
    CHECK(k->标的K线() == raw);
    CHECK(k->买卖点信息().empty());
    // equal high and low is a valid range
    CHECK_EQ(kline::创建KovraK(0, 5, 5, 相对方向::向上, std::nullopt, 0, raw)->高(), 5.0);
}

// A predecessor numbered 4 makes each accepted bar number 5. The new range must be strictly above
// or strictly below it on both ends.
TEST_CASE("创建KovraK with a predecessor numbers after it and refuses containment") {
    auto raw = 普(0, 0, 10, 5);
    auto before = kline::创建KovraK(0, 10, 5, 相对方向::向上, std::nullopt, 0, raw);
    before->置序号(4);
    // (12,7) lies above (10,5) on both ends, and (9,3) below on both, so both are accepted.
    CHECK_EQ(kline::创建KovraK(60, 12, 7, 相对方向::向上, 分型结构::上, 1, raw, before.get())->序号(), std::int64_t{5});
    CHECK_EQ(kline::创建KovraK(60, 9, 3, 相对方向::向上, 分型结构::下, 1, raw, before.get())->序号(), std::int64_t{5});
    // (9,6) lies inside (10,5): refused as 顺, and the message prints both bars in full.
    const auto [kind, msg] = 故障of([&] {
        kline::创建KovraK(60, 9, 6, 相对方向::向下, std::nullopt, 1, raw, before.get());
    });
    CHECK_EQ(kind, std::string("内部"));
    CHECK_EQ(msg, std::string("创建KovraK 包含关系: 顺\n  之前: raw<4, None, 60, 相对方向.向上, 0, 10, 5>\n"
                              "  当前: raw<5, None, 60, 相对方向.向下, 60, 9, 6>"));
    // The first 30 bytes cover the prefix up to the relation name in UTF-8. (11,4) containing
    // (10,5) gives 逆, and an identical range gives 同.
    CHECK_EQ(故障of([&] { kline::创建KovraK(60, 11, 4, 相对方向::向上, std::nullopt, 1, raw, before.get()); }).second
                 .substr(0, 30),
             std::string("创建KovraK 包含关系: 逆"));
    CHECK_EQ(故障of([&] { kline::创建KovraK(60, 10, 5, 相对方向::向上, std::nullopt, 1, raw, before.get()); }).second
                 .substr(0, 30),
             std::string("创建KovraK 包含关系: 同"));
}

// NaN is tested before the order of high and low. The messages print values in shortest form (1.5,
// 2.25, NaN).
TEST_CASE("创建KovraK refuses NaN and a high below the low") {
    auto raw = 普(0, 0, 10, 5);
    auto make = [&](double h, double l) {
        return 故障of([&] { kline::创建KovraK(0, h, l, 相对方向::向上, std::nullopt, 0, raw); });
    };
    CHECK_EQ(make(NaN, 2).second, std::string("KovraK高/低不能为NaN: 高=NaN, 低=2"));
    CHECK_EQ(make(1.5, NaN).second, std::string("KovraK高/低不能为NaN: 高=1.5, 低=NaN"));
    const auto [kind, msg] = make(1, 2.25);
    CHECK_EQ(kind, std::string("内部"));
    CHECK_EQ(msg, std::string("KovraK高必须>=低: 高=1, 低=2.25"));
}

// Up and top marks need a positive histogram, RSI above its SMA and K above D; down and bottom
// marks need the reverse. Equality (0, 50 = 50, 60 = 60) and NaN never match, nor do 散 or no mark.
TEST_CASE("merged bar: the indicator matches follow the mark, strictly") {
    struct Row {
        std::optional<分型结构> 标;
        double macd, rsi, sma, k, d;
        bool expected;
    };
    const Row rows[] = {
        {分型结构::上, 0.5, 60, 50, 70, 60, true},       {分型结构::顶, 0.5, 60, 50, 70, 60, true},
        {分型结构::下, -0.5, 40, 50, 30, 40, true},      {分型结构::底, -0.5, 40, 50, 30, 40, true},
        {分型结构::底, 0.5, 60, 50, 70, 60, false},      {分型结构::上, -0.5, 40, 50, 30, 40, false},
        {分型结构::上, 0, 50, 50, 60, 60, false},        {分型结构::下, 0, 50, 50, 60, 60, false},
        {分型结构::上, NaN, NaN, 50, NaN, 60, false},    {分型结构::散, 0.5, 60, 50, 70, 60, false},
        {std::nullopt, 0.5, 60, 50, 70, 60, false},
    };
    for (const Row& r : rows) {
        // Each row gets a fresh bar so that no entry carries over between rows.
        auto k = 合(0, 2, 1, r.标);
        indicators::改指标(*k->标的K线(), [&](indicators::指标容器& c) {
            indicators::平滑异同移动平均线 m;
            m.MACD柱 = r.macd;
            c.设置(indicators::名称::macd(), m);
            indicators::相对强弱指数 rsi;
            rsi.RSI_ = r.rsi;
            rsi.RSI_SMA_ = r.sma;
            // The 有值 flags say which fields are present; a field without its flag counts as
            // missing.
            rsi.有值 = indicators::相对强弱指数::有RSI | indicators::相对强弱指数::有SMA;
            c.设置(indicators::名称::rsi(), rsi);
            indicators::随机指标 kdj;
            kdj.K_ = r.k;
            kdj.D_ = r.d;
            kdj.有值 = indicators::随机指标::有K | indicators::随机指标::有D;
            c.设置(indicators::名称::kdj(), kdj);
        });
        CHECK_EQ(indicators::与MACD柱子匹配(*k), r.expected);
        CHECK_EQ(indicators::与RSI匹配(*k), r.expected);
        CHECK_EQ(indicators::与KDJ匹配(*k), r.expected);
    }
    // absent entries, or a value missing inside one, never match
    auto k = 合(0, 2, 1, 分型结构::上);
    // A bar with no indicator entries at all fails all three matches.
    CHECK(!indicators::与MACD柱子匹配(*k) && !indicators::与RSI匹配(*k) && !indicators::与KDJ匹配(*k));
    // RSI without the SMA flag and KDJ without the D flag must both fail, even though the values
    // present would point the right way.
    indicators::改指标(*k->标的K线(), [&](indicators::指标容器& c) {
        indicators::相对强弱指数 rsi;
        rsi.RSI_ = 60;
        rsi.有值 = indicators::相对强弱指数::有RSI;
        c.设置(indicators::名称::rsi(), rsi);
        indicators::随机指标 kdj;
        kdj.K_ = 70;
        kdj.有值 = indicators::随机指标::有K;
        c.设置(indicators::名称::kdj(), kdj);
    });
    CHECK(!indicators::与RSI匹配(*k) && !indicators::与KDJ匹配(*k));
}

// Number, value, raw end and time are all changed first, so the copy is shown to take the current
// fields rather than the creation arguments.
TEST_CASE("merged bar: 镜像 copies every field into a new record sharing the raw bar") {
    auto raw = K线::创建("src", 3, 300, 900, 12, 7, 8, 11, 1);
    auto k = kline::创建KovraK(900, 12, 7, 相对方向::向下, 分型结构::底, 3, raw);
    k->置序号(6);
    k->置分型特征值(7);
    k->置原始结束序号(5);
    k->置时间戳(960);
    auto m = k->镜像();
    // A distinct object with equal text and the same raw bar pointer.
    CHECK(m != k);
    CHECK_EQ(kline::文本(*m), kline::文本(*k));
    CHECK_EQ(m->分型特征值(), 7.0);
    CHECK_EQ(m->原始起始序号(), std::int64_t{3});
    CHECK_EQ(m->原始结束序号(), std::int64_t{5});
    CHECK(m->标的K线() == raw);
    // the copy is independent
    k->置高(20);
    CHECK_EQ(m->高(), 12.0);
}

// ---- the merge step -------------------------------------------------------------

TEST_CASE("merge step: the first bar, then strictly higher or lower bars start merged bars") {
    std::vector<KovraK指针> K;
    // Open and close are both 9; close not above open counts as downward.
    auto r0 = K线::创建("x", 7, 300, 100, 10, 5, 9, 9, 0);  // close == open: downward
    // The first bar gives "新建", gets number 0, takes its raw range from the raw number 7, gets
    // value = high 10 and no mark.
    CHECK_EQ(状态(kline::合并(K, r0, false)), std::string("新建"));
    CHECK_EQ(K.size(), std::size_t{1});
    CHECK_EQ(K[0]->序号(), std::int64_t{0});
    CHECK_EQ(K[0]->原始起始序号(), std::int64_t{7});
    CHECK_EQ(K[0]->原始结束序号(), std::int64_t{7});
    CHECK_EQ(K[0]->分型特征值(), 10.0);
    CHECK_EQ(K[0]->时间戳(), std::int64_t{100});
    CHECK_EQ(K[0]->周期(), std::int64_t{300});
    CHECK_EQ(标(*K[0]), std::string("None"));
    CHECK(K[0]->方向() == 相对方向::向下);

    // (12,7) is strictly above (10,5): "创建", the new bar is marked 上 and takes the raw bar's
    // upward direction.
    CHECK_EQ(状态(kline::合并(K, 普(8, 400, 12, 7), false)), std::string("创建"));
    CHECK_EQ(标(*K[1]), std::string("上"));
    CHECK_EQ(K[1]->序号(), std::int64_t{1});
    CHECK_EQ(K[1]->原始起始序号(), std::int64_t{8});
    CHECK(K[1]->方向() == 相对方向::向上);
    // (6,3) is strictly below (12,7), so the new bar is marked 下.
    CHECK_EQ(状态(kline::合并(K, 普(9, 700, 6, 3, false), false)), std::string("创建"));
    CHECK_EQ(标(*K[2]), std::string("下"));
    CHECK_EQ(K[2]->序号(), std::int64_t{2});
    // a gap upward counts as upward
    CHECK_EQ(状态(kline::合并(K, 普(10, 1000, 30, 20), false)), std::string("创建"));
    CHECK_EQ(标(*K[3]), std::string("上"));
    CHECK_EQ(K.size(), std::size_t{4});
}

TEST_CASE("merge step: a contained bar merges upward and leaves time and representative") {
    // Time 0 gives (10,5), time 60 gives (12,7) as a rise; then (11,8) lies inside (12,7).
    流 s;
    s.喂(0, 10, 5);
    s.喂(60, 12, 7);
    auto rep = s.普K[1];
    // Merging upward keeps the higher high and the higher low: max(12,11) = 12 and max(7,8) = 8.
    // The bar keeps time 60 and its representative, and its raw end grows to 2.
    CHECK_EQ(状态(s.喂(120, 11, 8, false).状态), std::string("兼并"));
    CHECK_EQ(s.K.size(), std::size_t{2});
    const KovraK线& L = *s.K[1];
    CHECK_EQ(L.高(), 12.0);
    CHECK_EQ(L.低(), 8.0);
    CHECK_EQ(L.时间戳(), std::int64_t{60});
    CHECK(L.标的K线() == rep);
    CHECK_EQ(L.原始起始序号(), std::int64_t{1});
    CHECK_EQ(L.原始结束序号(), std::int64_t{2});
    CHECK(L.方向() == 相对方向::向下);  // the latest raw bar's own direction
    CHECK_EQ(L.序号(), std::int64_t{1});
}

// (10,5) falls from (12,7); then (11,4) contains it. Merging downward takes the lower of each end:
// min(10,11) = 10 and min(5,4) = 4. The containing bar's time 120 and raw bar take over.
TEST_CASE("merge step: after a fall a containing bar merges downward and takes time and representative") {
    流 s;
    s.喂(0, 12, 7);
    s.喂(60, 10, 5);
    s.喂(120, 11, 4);
    const KovraK线& L = *s.K[1];
    CHECK_EQ(L.高(), 10.0);
    CHECK_EQ(L.低(), 4.0);
    CHECK_EQ(L.时间戳(), std::int64_t{120});
    CHECK(L.标的K线() == s.普K[2]);
    // an identical range is not 顺: it moves time and representative too
    s.喂(180, 10, 4);
    CHECK_EQ(s.K.size(), std::size_t{2});
    CHECK_EQ(L.时间戳(), std::int64_t{180});
    CHECK(L.标的K线() == s.普K[3]);
}

// One merged bar has no predecessor, so the merge defaults upward: max(10,11) = 11 and max(5,4) =
// 5. The containing bar moves the time to 60, and the number stays 0.
TEST_CASE("merge step: without a predecessor a containing bar merges upward") {
    流 s;
    s.喂(0, 10, 5);
    s.喂(60, 11, 4);
    CHECK_EQ(s.K.size(), std::size_t{1});
    CHECK_EQ(s.K[0]->高(), 11.0);
    CHECK_EQ(s.K[0]->低(), 5.0);
    CHECK_EQ(s.K[0]->时间戳(), std::int64_t{60});
    CHECK_EQ(s.K[0]->序号(), std::int64_t{0});
}

TEST_CASE("merge step: a merge renumbers the last bar after its predecessor") {
    // Built with the record constructor, so both bars are numbered 0 until they are set by hand.
    std::vector<KovraK指针> K{合(0, 10, 5), 合(60, 12, 7)};
    K[0]->置序号(4);
    // Raw end 0 makes raw number 1 the continuous next bar.
    K[1]->置原始结束序号(0);
    kline::合并(K, 普(1, 120, 11, 8), false);
    // After the merge the last bar is renumbered as predecessor + 1, i.e. 4 + 1 = 5.
    CHECK_EQ(K[1]->序号(), std::int64_t{5});
    CHECK_EQ(K[1]->原始结束序号(), std::int64_t{1});
}

TEST_CASE("merge step: the same raw bar re-merges, a gap in raw numbers fails and changes nothing") {
    std::vector<KovraK指针> K;
    // Raw number 0 again is allowed: (11,4) contains (10,5), merges upward to (11,5), and the raw
    // end stays 0.
    kline::合并(K, 普(0, 0, 10, 5), false);
    CHECK_EQ(状态(kline::合并(K, 普(0, 0, 11, 4), false)), std::string("兼并"));
    CHECK_EQ(K[0]->原始结束序号(), std::int64_t{0});
    CHECK_EQ(K[0]->高(), 11.0);
    // Raw number 2 after end 0 skips 1. The failure comes before any field changes, as the three
    // checks that follow show.
    const auto [kind, msg] = 故障of([&] { kline::合并(K, 普(2, 120, 9, 6), false); });
    CHECK_EQ(kind, std::string("内部"));
    CHECK_EQ(msg, std::string("兼并: 不可追加不连续元素 KovraK.原始结束序号: 0, 当前普K.序号: 2"));
    CHECK_EQ(K[0]->高(), 11.0);
    CHECK_EQ(K[0]->低(), 5.0);
    CHECK_EQ(K[0]->时间戳(), std::int64_t{0});
}

TEST_CASE("merge step: 合并替换 changes only the status text") {
    // Two identical streams that differ only in the replace flag.
    流 a, b;
    b.替换 = true;
    // The sequence holds new bars, a contained bar (11,8) and a containing bar (13,6), so both
    // merge directions appear.
    const double bars[][2] = {{10, 5}, {12, 7}, {11, 8}, {13, 6}, {9, 2}, {9.5, 3}};
    std::int64_t t = 0;
    for (const auto& x : bars) {
        const auto ra = a.喂(t, x[0], x[1]);
        const auto rb = b.喂(t, x[0], x[1]);
        const std::string sa = 状态(ra.状态), sb = 状态(rb.状态);
        CHECK_EQ(sb, sa == "兼并" ? std::string("替换") : sa);
        t += 60;
    }
    CHECK_EQ(a.K.size(), b.K.size());
    for (std::size_t i = 0; i < a.K.size(); ++i) {
        CHECK_EQ(kline::文本(*a.K[i]), kline::文本(*b.K[i]));
        CHECK_EQ(a.K[i]->原始结束序号(), b.K[i]->原始结束序号());
    }
}

// A first bar that fails creation leaves the sequence empty.
TEST_CASE("merge step: creation checks apply to every new merged bar, NaN fails at the relation") {
    std::vector<KovraK指针> K;
    CHECK_EQ(故障of([&] { kline::合并(K, 普(0, 0, 1, 2), false); }).second, std::string("KovraK高必须>=低: 高=1, 低=2"));
    CHECK_EQ(故障of([&] { kline::合并(K, 普(0, 0, NaN, 2), false); }).second,
             std::string("KovraK高/低不能为NaN: 高=NaN, 低=2"));
    CHECK(K.empty());
    kline::合并(K, 普(0, 0, 10, 5), false);
    // strictly above on both ends, but high below low
    CHECK_EQ(故障of([&] { kline::合并(K, 普(1, 60, 12, 13), false); }).second, std::string("KovraK高必须>=低: 高=12, 低=13"));
    // A NaN high cannot be compared, so the direction test fails first and names both (high, low)
    // pairs; the sequence keeps its one bar.
    const auto [kind, msg] = 故障of([&] { kline::合并(K, 普(1, 60, NaN, 5), false); });
    CHECK_EQ(kind, std::string("内部"));
    CHECK_EQ(msg, std::string("无法识别的方向: 前(10,5), 后(NaN,5)"));
    CHECK_EQ(K.size(), std::size_t{1});
}

// ---- marking --------------------------------------------------------------------

TEST_CASE("marking: the shape of the last three bars marks the last two and picks the candidate") {
    struct Row {
        double 左[2], 中[2], 右[2];
        const char *中标, *右标;
        double 中值, 右值;
        // The candidate shapes are checked below.
        bool 完整;  // candidate (左, 中, 右) rather than (中, 右, none)
    };
    const Row rows[] = {
        {{10, 5}, {12, 7}, {14, 9}, "上", "顶", 12, 14, false},
        {{14, 9}, {12, 7}, {10, 5}, "下", "底", 7, 5, false},
        {{10, 5}, {12, 7}, {9, 3}, "顶", "底", 12, 3, true},
        {{12, 7}, {10, 5}, {11, 6}, "底", "顶", 5, 11, true},
    };
    for (const Row& r : rows) {
        // K[0] is filler, there to show that marking touches only the last two bars.
        std::vector<KovraK指针> K{合(0, 1, 0), 合(60, r.左[0], r.左[1]), 合(120, r.中[0], r.中[1]),
                                  合(180, r.右[0], r.右[1])};
        // Setting both values to -1 first shows that marking overwrites them: top and up marks
        // take the high, bottom and down marks the low.
        K[2]->置分型特征值(-1);
        K[3]->置分型特征值(-1);
        // Rise then rise marks 上/顶 and rise then fall 顶/底; fall then fall marks 下/底 and fall then
        // rise 底/顶. Only a turn at the middle gives the full candidate (左, 中, 右).
        const auto c = kline::标记(K);
        CHECK(c.has_value());
        CHECK_EQ(标(*K[2]), std::string(r.中标));
        CHECK_EQ(标(*K[3]), std::string(r.右标));
        CHECK_EQ(K[2]->分型特征值(), r.中值);
        CHECK_EQ(K[3]->分型特征值(), r.右值);
        CHECK_EQ(标(*K[0]), std::string("None"));  // only the last two change
        if (r.完整) {
            CHECK(c->左 == K[1] && c->中 == K[2] && c->右 == K[3]);
        } else {
            CHECK(c->左 == K[2] && c->中 == K[3] && c->右 == nullptr);
        }
    }
}

// The right bar (13,6) contains the middle (12,7), so no shape applies. The marks and the value
// 7.5 stay, and K[2] keeps its creation value, the high 13.
TEST_CASE("marking: no shape leaves the marks alone; fewer than three bars give nothing") {
    // right contains middle (reverse containment): no shape with both flags off
    std::vector<KovraK指针> K{合(0, 10, 5), 合(60, 12, 7, 分型结构::上), 合(120, 13, 6, 分型结构::顶)};
    K[1]->置分型特征值(7.5);
    const auto c = kline::标记(K);
    CHECK(c.has_value() && c->左 == K[0] && c->中 == K[1] && c->右 == K[2]);
    CHECK_EQ(标(*K[1]), std::string("上"));
    CHECK_EQ(标(*K[2]), std::string("顶"));
    CHECK_EQ(K[1]->分型特征值(), 7.5);
    CHECK_EQ(K[2]->分型特征值(), 13.0);
    K.pop_back();
    // With two bars there is no candidate at all.
    CHECK(!kline::标记(K).has_value());
}

// ---- the per-bar step -----------------------------------------------------------

TEST_CASE("per-bar step: raw bars append by time and take the label") {
    // Numbers passed here are ignored after the first bar.
    std::vector<K线指针> 普K;
    std::vector<KovraK指针> K;
    auto run = [&](std::int64_t 序号, std::int64_t t, double h, double l) {
        return kline::分析(普(序号, t, h, l), 普K, K, "lbl", nullptr, false, nullptr);
    };
    // The first raw bar keeps its number 42, and the label "lbl" is set on both the raw and the
    // merged bar.
    CHECK_EQ(状态(run(42, 60, 10, 5).状态), std::string("新建"));
    CHECK_EQ(普K[0]->序号, std::int64_t{42});  // the first keeps its own
    CHECK_EQ(普K[0]->标识(), std::string("lbl"));
    CHECK_EQ(K[0]->标识(), std::string("lbl"));
    run(0, 120, 12, 7);
    // The passed 0 is ignored and the bar takes 42 + 1 = 43.
    CHECK_EQ(普K[1]->序号, std::int64_t{43});
    // one tag for the series: the new bar shares the previous bar's, keeping its own 周期
    CHECK(普K[1]->标签.同节点(普K[0]->标签) && K[1]->标识() == "lbl");
    // the same time replaces the last raw bar, keeps its number and merges again in
    // place of the old version: the merged bar (12,7) made is replaced by (11,8)
    auto old = 普K[1];
    auto old_merged = K[1];
    // Re-merged against the state before the old version: (11,8) is strictly above (10,5), so it
    // is "创建" and not a merge into (12,7).
    CHECK_EQ(状态(run(99, 120, 11, 8).状态), std::string("创建"));
    CHECK_EQ(普K.size(), std::size_t{2});
    CHECK(普K[1] != old);
    CHECK_EQ(普K[1]->序号, std::int64_t{43});
    CHECK_EQ(K.size(), std::size_t{2});
    CHECK(K[1] != old_merged);
    CHECK_EQ(K[1]->高(), 11.0);
    CHECK_EQ(K[1]->低(), 8.0);
    // Time 60 after 120 is refused with both times in the message, and the raw sequence keeps 2
    // bars.
    const auto [kind, msg] = 故障of([&] { run(0, 60, 20, 15); });
    CHECK_EQ(kind, std::string("内部"));
    CHECK_EQ(msg, std::string("时序错误: 之前=120, 当前=60"));
    CHECK_EQ(普K.size(), std::size_t{2});
}

TEST_CASE("per-bar step: the after-append step sees the new bar in place, before the merge") {
    std::vector<K线指针> 普K;
    std::vector<KovraK指针> K;
    // What the step saw at each call: the raw length, the merged count, the last raw bar and its
    // number.
    struct Seen {
        std::size_t 长度, 合并数;
        const kline::K线* 末;
        std::int64_t 序号;
    };
    std::vector<Seen> seen;
    // The merged count is read inside the step, so it shows whether the merge for this bar has run
    // yet.
    auto step = [&](std::span<const K线指针> s) { seen.push_back({s.size(), K.size(), s.back().get(), s.back()->序号}); };
    auto run = [&](std::int64_t t, double h, double l) {
        return kline::分析(普(0, t, h, l), 普K, K, "m", step, false, nullptr);
    };
    run(0, 10, 5);
    run(60, 12, 7);
    run(60, 13, 8);  // the forming bar again: replaces the last raw bar
    CHECK_EQ(seen.size(), std::size_t{3});
    CHECK(seen[0].长度 == 1 && seen[0].合并数 == 0);
    // The second call sees two raw bars but still only one merged bar: the step runs before the
    // merge.
    CHECK(seen[1].长度 == 2 && seen[1].合并数 == 1 && seen[1].序号 == 1);
    // On replacement the step already sees the new raw object, which keeps number 1.
    CHECK(seen[2].长度 == 2 && seen[2].末 == 普K[1].get() && seen[2].序号 == 1);
    // an empty step is skipped
    kline::分析(普(0, 120, 14, 9), 普K, K, "m", nullptr, false, nullptr);
    CHECK_EQ(seen.size(), std::size_t{3});
}

TEST_CASE("per-bar step: indicators only with a plan that asks for them") {
    config::Kovra配置 cfg;
    // The plan from a default configuration; the copy below differs only in its 计算指标 flag.
    const auto plan = indicators::计算方案::由配置(cfg);
    const auto off = [&] {
        auto o = plan;
        o.计算指标 = false;
        return o;
    }();
    // Three cases: a full plan, a plan with indicators off, and no plan.
    for (const indicators::计算方案* p : {&plan, &off, static_cast<const indicators::计算方案*>(nullptr)}) {
        流 s;
        s.方案 = p;
        s.喂(0, 10, 5);
        s.喂(60, 12, 7);
        // Only the raw bar at index 1 is inspected, the one after the first.
        const bool has = indicators::指标副本(*s.普K[1]).查找(indicators::名称::macd()).macd() != nullptr;
        CHECK_EQ(has, p == &plan);
    }
}

TEST_CASE("per-bar step: a rise then a fall gives a complete top fractal") {
    流 s;
    // With fewer than three merged bars there is no candidate.
    CHECK(!s.喂(0, 10, 5).候选);
    CHECK(!s.喂(60, 12, 7).候选);
    // (9,3) falls from (12,7), so the middle turns: a complete candidate with K[1] as top (value
    // 12, its high) and K[2] as bottom (value 3, its low).
    const auto r = s.喂(120, 9, 3);
    CHECK(r.候选.has_value());
    if (!r.候选) return;
    CHECK(r.候选->左 == s.K[0] && r.候选->中 == s.K[1] && r.候选->右 == s.K[2]);
    CHECK_EQ(标(*s.K[1]), std::string("顶"));
    CHECK_EQ(s.K[1]->分型特征值(), 12.0);
    CHECK_EQ(标(*s.K[2]), std::string("底"));
    CHECK_EQ(s.K[2]->分型特征值(), 3.0);
    // the fractal the observer builds from these bars is the top at 60, value 12
    const structure::分型 top(r.候选->左, r.候选->中, r.候选->右);
    CHECK_EQ(std::string(top.存结构.名称()), std::string("顶"));
    CHECK_EQ(top.存时间戳, std::int64_t{60});
    CHECK_EQ(top.存特征值, 12.0);
    // a further fall: the provisional fractal is (bottom-to-be, newest, none)
    const auto r2 = s.喂(180, 8, 2);
    CHECK(r2.候选->左 == s.K[2] && r2.候选->中 == s.K[3] && r2.候选->右 == nullptr);
    CHECK_EQ(标(*s.K[2]), std::string("下"));
    CHECK_EQ(标(*s.K[3]), std::string("底"));
}

TEST_CASE("per-bar step: an update of the forming bar merges as if the old version was never seen") {
    // (13,6) swallows (12,7); its update (11,8) lies inside the original (12,7)
    for (bool with : {true, false}) {
        kline::尾部快照 snap;
        流 s;
        if (with) s.快照 = &snap;
        s.喂(0, 10, 5);
        s.喂(60, 12, 7);
        auto rep = s.普K[1];
        // (13,6) contains (12,7) after a rise: the merge gives (13,7) and takes time 120.
        s.喂(120, 13, 6);
        CHECK_EQ(s.K[1]->时间戳(), std::int64_t{120});
        // Re-merged against (12,7) as if (13,6) had never come: contained, so upward to (12,8).
        // Time 60 and the original raw bar are back, and the raw end is 2.
        s.喂(120, 11, 8);
        CHECK_EQ(s.K.size(), std::size_t{2});
        const KovraK线& L = *s.K[1];
        CHECK_EQ(L.高(), 12.0);
        CHECK_EQ(L.低(), 8.0);
        CHECK_EQ(L.时间戳(), std::int64_t{60});
        CHECK(L.标的K线() == rep);
        CHECK_EQ(L.原始结束序号(), std::int64_t{2});
    }
}

// Both sequences of a stream as values: every raw bar's record and number, every merged
// bar's text, marks and raw range.
std::vector<std::string> 全貌(const 流& s) {
    std::vector<std::string> out;
    for (const auto& k : s.普K) {
        std::ostringstream o;
        o << k.get() << ' ' << kline::文本(*k);
        out.push_back(o.str());
    }
    for (const auto& k : s.K)
        out.push_back(kline::文本(*k) + " " + std::to_string(k->分型特征值()) + " " +
                      std::to_string(k->原始起始序号()) + ".." + std::to_string(k->原始结束序号()));
    return out;
}

// Each row sets up a stream, feeds a bad bar, and requires both sequences, including raw object
// identity, to be unchanged.
TEST_CASE("per-bar step: a bar the merge cannot take is refused before either sequence changes") {
    struct Row {
        const char* what;
        std::vector<std::array<double, 3>> 先;  // (时间戳, 高, 低) taken before
        std::array<double, 3> 拒;               // the refused bar
        const char* 消息;
    };
    const Row rows[] = {
        {"new, NaN high", {{0, 10, 5}, {60, 12, 7}}, {120, NaN, 6}, "无法识别的方向: 前(12,7), 后(NaN,6)"},
        {"new, NaN low", {{0, 10, 5}, {60, 12, 7}}, {120, 11, NaN}, "无法识别的方向: 前(12,7), 后(11,NaN)"},
        {"first, NaN", {}, {0, NaN, 1}, "KovraK高/低不能为NaN: 高=NaN, 低=1"},
        {"new, inverted inside", {{0, 10, 5}, {60, 12, 7}}, {120, 8, 11}, "KovraK高必须>=低: 高=8, 低=11"},
        {"new, inverted above", {{0, 10, 5}, {60, 12, 7}}, {120, 13, 14}, "KovraK高必须>=低: 高=13, 低=14"},
        // updates meet the merged bar as it was before the old version
        {"update of a new merged bar", {{0, 10, 5}, {60, 12, 7}}, {60, NaN, 6}, "无法识别的方向: 前(10,5), 后(NaN,6)"},
        {"update of a merged-in bar", {{0, 10, 5}, {60, 12, 7}, {120, 11, 8}}, {120, 11, NaN},
         "无法识别的方向: 前(12,7), 后(11,NaN)"},
        {"update of the first bar", {{0, 10, 5}}, {0, NaN, 5}, "KovraK高/低不能为NaN: 高=NaN, 低=5"},
        {"update, inverted", {{0, 10, 5}, {60, 12, 7}, {120, 11, 8}}, {120, 9, 9.5}, "KovraK高必须>=低: 高=9, 低=9.5"},
    };
    for (bool with : {true, false}) {
        for (const Row& row : rows) {
            kline::尾部快照 snap;
            流 s;
            if (with) s.快照 = &snap;
            // Times are stored as doubles in the rows so that each row fits in one array.
            for (const auto& b : row.先) s.喂(static_cast<std::int64_t>(b[0]), b[1], b[2]);
            const auto before = 全貌(s);
            // An update of a bar meets the merged bar as it was before that bar: in the "update of
            // a new merged bar" row the comparison is against (10,5), not (12,7).
            const auto [kind, msg] = 故障of([&] { s.喂(static_cast<std::int64_t>(row.拒[0]), row.拒[1], row.拒[2]); });
            // The row name is added on both sides so that a failing check shows which row it was.
            CHECK_EQ(kind + " " + row.what, std::string("内部 ") + row.what);
            CHECK_EQ(msg, std::string(row.消息));
            CHECK(全貌(s) == before);
            // the next version of the refused bar's time goes in as if it had been the only one
            流 ref;
            for (const auto& b : row.先)
                if (b[0] != row.拒[0]) ref.喂(static_cast<std::int64_t>(b[0]), b[1], b[2]);
            const std::int64_t t = static_cast<std::int64_t>(row.拒[0]);
            // A valid (9.5, 8.5) at the refused time must give the same merged sequence as the
            // reference.
            s.喂(t, 9.5, 8.5);
            ref.喂(t, 9.5, 8.5);
            CHECK_EQ(s.K.size(), ref.K.size());
            for (std::size_t i = 0; i < std::min(s.K.size(), ref.K.size()); ++i)
                CHECK_EQ(kline::文本(*s.K[i]) + row.what, kline::文本(*ref.K[i]) + row.what);
        }
    }
}

TEST_CASE("numbers: the largest raw number has no successor, and nothing overflows near the ends") {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // The next number is the plain successor, including from the smallest value.
    CHECK_EQ(kline::下一序号(-1), std::int64_t{0});
    CHECK_EQ(kline::下一序号(min), min + 1);
    CHECK_EQ(故障of([&] { kline::下一序号(max); }).second, std::string("序号已达上限: 9223372036854775807"));

    // a series that starts at the largest number takes updates of its bar and nothing after it
    for (bool with : {true, false}) {
        kline::尾部快照 snap;
        流 s;
        if (with) s.快照 = &snap;
        // The single bar is numbered max because the first bar keeps its own number.
        kline::分析(普(max, 0, 2, 1), s.普K, s.K, "m", nullptr, false, s.快照);
        const auto before = 全貌(s);
        for (const auto& b : {std::array<double, 2>{1.8, 1.2}, {3, 2.5}, {2.5, 0.5}}) {
            // Time 60 is a new bar and would need max + 1, so it is refused whatever its shape,
            // and nothing changes.
            const auto [kind, msg] = 故障of([&] { s.喂(60, b[0], b[1]); });
            CHECK_EQ(kind, std::string("内部"));
            CHECK_EQ(msg, std::string("序号已达上限: 9223372036854775807"));
            CHECK(全貌(s) == before);
        }
        // Time 0 replaces the existing bar, which keeps max. (2.5,0.5) becomes the merged bar
        // (high 2.5) with raw end max.
        s.喂(0, 2.5, 0.5);
        CHECK_EQ(s.普K.back()->序号, max);
        CHECK_EQ(s.K.back()->原始结束序号(), max);
        CHECK_EQ(s.K.back()->高(), 2.5);
    }

    // the merge's continuity check at the end of the range
    std::vector<KovraK指针> K;
    kline::合并(K, 普(max, 0, 10, 5), false);
    // min after max does not wrap around: it counts as a gap.
    CHECK_EQ(故障of([&] { kline::合并(K, 普(min, 60, 9, 6), false); }).second,
             std::string("兼并: 不可追加不连续元素 KovraK.原始结束序号: 9223372036854775807, 当前普K.序号: -9223372036854775808"));
    // The same number max again counts as a re-merge.
    CHECK_EQ(状态(kline::合并(K, 普(max, 0, 11, 5), false)), std::string("兼并"));

    // taking back a bar among numbers far apart finds no raw bars and leaves the tail
    std::vector<K线指针> raw{普(min, 0, 10, 5), 普(max, 60, 9, 6)};
    // The merged tail spans raw numbers min..max.
    std::vector<KovraK指针> tail{std::make_shared<KovraK线>(0, 10, 5, 相对方向::向上, std::nullopt, min, raw[0])};
    tail[0]->置原始结束序号(max);
    // Taking back max must leave the tail's size, raw end and high as they were.
    kline::撤回(tail, raw, max);
    CHECK_EQ(tail.size(), std::size_t{1});
    CHECK_EQ(tail[0]->原始结束序号(), max);
    CHECK_EQ(tail[0]->高(), 10.0);
}

// ---- time alignment and slicing -----------------------------------------------------

TEST_CASE("时间戳对齐: empty base, finer base, coarser base, tolerance") {
    // k: 300-second bar at 600 with fractal value 10
    auto k = 合(600, 10, 5, std::nullopt, 300);
    // An empty base returns k's own time.
    CHECK_EQ(kline::时间戳对齐({}, *k), std::int64_t{600});

    // finer base: q.时间戳 in [600, 900]; the scan runs from the end
    std::vector<KovraK指针> fine{合(540, 10, 1), 合(610, 10, 1), 合(900, 10, 1), 合(960, 10, 1)};
    // The scan from the end meets 960 (outside the window) and then 900, whose value 10 equals
    // k's.
    CHECK_EQ(kline::时间戳对齐(fine, *k), std::int64_t{900});
    fine[2]->置分型特征值(10.5);
    // 900 no longer matches, so the next one inside the window, 610, is taken.
    CHECK_EQ(kline::时间戳对齐(fine, *k), std::int64_t{610});
    fine[1]->置分型特征值(9);
    // 540 lies before the window.
    CHECK_EQ(kline::时间戳对齐(fine, *k), std::int64_t{600});  // no match: k's own time

    // as coarse or coarser: k.时间戳 in [q.时间戳, q.时间戳 + q.周期]
    auto small = 合(650, 10, 5, std::nullopt, 60);
    std::vector<KovraK指针> coarse{合(300, 10, 1, std::nullopt, 300), 合(660, 10, 1, std::nullopt, 300)};
    // Window [300,600] misses 650, and the window at 660 starts after it.
    CHECK_EQ(kline::时间戳对齐(coarse, *small), std::int64_t{650});
    coarse.insert(coarse.begin() + 1, 合(350, 10, 1, std::nullopt, 300));  // 350 + 300 >= 650
    CHECK_EQ(kline::时间戳对齐(coarse, *small), std::int64_t{350});
    // an equal timeframe takes the coarse rule: the base bar's own window holds k
    std::vector<KovraK指针> same{合(500, 10, 1, std::nullopt, 300)};
    // Window [500,800] holds 600.
    CHECK_EQ(kline::时间戳对齐(same, *k), std::int64_t{500});
    same[0] = 合(600, 10, 1, std::nullopt, 300);
    // The base's window [600,900] holds 700, but the value differs by one step, so k2's own time
    // comes back.
    same[0]->置分型特征值(10.000000000000002);  // one step away: outside the tolerance
    auto k2 = 合(700, 10, 5, std::nullopt, 300);
    CHECK_EQ(kline::时间戳对齐(same, *k2), std::int64_t{700});

    // the tolerance is just below 2.220446049250313e-16
    auto z = 合(600, 0, 0, std::nullopt, 300);
    // The base bar's value starts at its high, 1e-16, which is within the tolerance of 0.
    std::vector<KovraK指针> zs{合(600, 1e-16, 0, std::nullopt, 300)};
    CHECK_EQ(kline::时间戳对齐(zs, *z), std::int64_t{600});
    auto z2 = 合(610, 0, 0, std::nullopt, 300);
    zs[0]->置分型特征值(3e-16);
    // 3e-16 exceeds the tolerance, so z2's own time 610 comes back.
    CHECK_EQ(kline::时间戳对齐(zs, *z2), std::int64_t{610});
}

TEST_CASE("时间戳对齐: windows that reach past the ends of the time range") {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // finer base: k's window [max - 10, max - 10 + 300] holds max
    auto k = 合(max - 10, 10, 5, std::nullopt, 300);
    std::vector<KovraK指针> fine{合(max, 10, 1)};
    CHECK_EQ(kline::时间戳对齐(fine, *k), max);
    // coarser base: the base bar's window [max - 100, max - 100 + 300] holds k
    auto small = 合(max - 50, 10, 5, std::nullopt, 60);
    std::vector<KovraK指针> coarse{合(max - 100, 10, 1, std::nullopt, 300)};
    // The base window's end would also lie past max; the result max - 100 shows it still holds max
    // - 50.
    CHECK_EQ(kline::时间戳对齐(coarse, *small), max - 100);
    // a negative timeframe reaching below the smallest time: an empty window
    auto low = 合(min + 10, 10, 5, std::nullopt, -20);
    std::vector<KovraK指针> lower{合(min + 15, 10, 1, std::nullopt, -30)};
    // Negative timeframes make the window empty, so the result is k's own time.
    CHECK_EQ(kline::时间戳对齐(lower, *low), min + 10);
}

TEST_CASE("截取范围: by record or same time, errors as value failures") {
    // The result is a pair of indexes, both inclusive.
    std::vector<KovraK指针> s{合(0, 2, 1), 合(60, 2, 1), 合(120, 2, 1), 合(180, 2, 1)};
    CHECK(kline::截取范围(s, *s[1], *s[2]) == std::pair<std::size_t, std::size_t>(1, 2));
    CHECK(kline::截取范围(s, *s[3], *s[3]) == std::pair<std::size_t, std::size_t>(3, 3));
    auto standin = 合(60, 9, 8);
    // A different object at time 60 is found by its time and gives index 1.
    CHECK(kline::截取范围(s, *standin, *s[3]) == std::pair<std::size_t, std::size_t>(1, 3));
    auto absent = 合(30, 2, 1);
    // Missing ends and reversed order fail as 取值 failures, each naming which end.
    CHECK(故障of([&] { kline::截取范围(s, *absent, *s[1]); }) == std::pair<std::string, std::string>("取值", "始 不在序列中"));
    CHECK(故障of([&] { kline::截取范围(s, *s[1], *absent); }) == std::pair<std::string, std::string>("取值", "终 不在序列中"));
    CHECK(故障of([&] { kline::截取范围(s, *s[2], *s[1]); }) ==
          std::pair<std::string, std::string>("取值", "始 排序在 终 之后"));
}

// ---- fractals -------------------------------------------------------------------

TEST_CASE("fractal: construction caches the middle bar and checks time order with both neighbours") {
    // b's value is set explicitly as the top value; otherwise it would be its creation high
    // anyway.
    auto a = 合(0, 10, 5), b = 合(60, 12, 7, 分型结构::顶), c = 合(120, 9, 3);
    b->置分型特征值(12);
    分型 f(a, b, c);
    CHECK(f.存结构 == 分型结构::顶);
    CHECK_EQ(f.存时间戳, std::int64_t{60});
    CHECK_EQ(f.存特征值, 12.0);
    // A middle bar without a mark caches 散; with no neighbours no time check is made.
    CHECK(分型(nullptr, a, nullptr).存结构 == 分型结构::散);  // no mark
    const auto [kind, msg] = 故障of([&] { 分型(c, b, a); });
    CHECK_EQ(kind, std::string("内部"));
    // Times must rise strictly: left before middle before right, and equal times also fail.
    CHECK_EQ(msg, std::string("分型时间戳断言失败: 左=120, 中=60, 右=0"));
    CHECK_EQ(故障of([&] { 分型(a, b, 合(60, 1, 0)); }).second, std::string("分型时间戳断言失败: 左=0, 中=60, 右=60"));
    CHECK_EQ(故障of([&] { 分型(合(60, 1, 0), b, c); }).second, std::string("分型时间戳断言失败: 左=60, 中=60, 右=120"));
    // one neighbour alone is not checked
    CHECK_EQ(故障of([&] { 分型(c, b, nullptr); }).first, std::string("none"));
    CHECK_EQ(故障of([&] { 分型(nullptr, b, a); }).first, std::string("none"));
    // A null middle fails as 内部.
    CHECK_EQ(故障of([&] { 分型(a, nullptr, c); }).first, std::string("内部"));
}

TEST_CASE("fractal: 分型模式 chooses cached or live values, text and strength follow") {
    分型模式守卫 guard;
    auto a = 合(0, 10, 5), b = 合(60, 12, 7, 分型结构::顶), c = 合(120, 9, 3);
    // The cache is filled here, before the live fields of b change below.
    分型 f(a, b, c);
    b->置分型(分型结构::底);
    b->置分型特征值(7);
    b->置时间戳(90);
    // Mode on reads the cached top at 60 with value 12. Against neighbours (10,5) and (9,3) it is
    // 强.
    settings::设置分型模式(true);
    CHECK(f.结构() == 分型结构::顶);
    CHECK_EQ(f.时间戳(), std::int64_t{60});
    CHECK_EQ(f.分型特征值(), 12.0);
    CHECK_EQ(structure::文本(f), std::string("顶<60, 12, None: False, None: False>"));
    CHECK_EQ(std::string(f.强度()), std::string("强"));
    // Mode off reads b's live fields: a bottom at 90 with value 7, and the same neighbours make it
    // 弱.
    settings::设置分型模式(false);
    CHECK(f.结构() == 分型结构::底);
    CHECK_EQ(f.时间戳(), std::int64_t{90});
    CHECK_EQ(f.分型特征值(), 7.0);
    CHECK_EQ(structure::文本(f), std::string("底<90, 7, None: False, None: False>"));
    CHECK_EQ(std::string(f.强度()), std::string("弱"));
    // Removing the live mark gives 散, and its strength is 未知.
    b->置分型(std::nullopt);
    CHECK(f.结构() == 分型结构::散);
    CHECK_EQ(std::string(f.强度()), std::string("未知"));
    // the cached values do not move
    CHECK(f.存结构 == 分型结构::顶);
    CHECK_EQ(f.存时间戳, std::int64_t{60});
}

TEST_CASE("fractal: relations and strength") {
    // The middle bar's range is irrelevant here; only its mark is used.
    auto mid = [](分型结构 s) { return 合(60, 1, 0.5, s); };
    struct Row {
        分型结构 shape;
        double 左[2], 右[2];
        const char* 强度;
    };
    // For 底: a right bar above the left on both ends is 强, below on both ends is 弱, anything else
    // 中. 顶 mirrors this, and other marks are 未知.
    const Row rows[] = {
        {分型结构::底, {10, 5}, {12, 7}, "强"}, {分型结构::底, {10, 5}, {9, 6}, "中"},
        {分型结构::底, {10, 5}, {10, 5}, "中"}, {分型结构::底, {10, 5}, {11, 4}, "中"},
        {分型结构::底, {10, 5}, {9, 3}, "弱"},  {分型结构::顶, {10, 5}, {9, 3}, "强"},
        {分型结构::顶, {10, 5}, {12, 7}, "弱"}, {分型结构::顶, {10, 5}, {9, 6}, "中"},
        {分型结构::上, {10, 5}, {12, 7}, "未知"}, {分型结构::散, {10, 5}, {12, 7}, "未知"},
    };
    for (const Row& r : rows) {
        分型 f(合(0, r.左[0], r.左[1]), mid(r.shape), 合(120, r.右[0], r.右[1]));
        CHECK_EQ(std::string(f.强度()), std::string(r.强度));
    }
    auto b = mid(分型结构::底);
    // A missing neighbour gives 未知.
    CHECK_EQ(std::string(分型(nullptr, b, 合(120, 12, 7)).强度()), std::string("未知"));
    CHECK_EQ(std::string(分型(合(0, 10, 5), b, nullptr).强度()), std::string("未知"));

    分型 f(合(0, 10, 5), 合(60, 12, 7), 合(120, 9, 3));
    // Relations of left to middle and middle to right come first: (10,5) to (12,7) is 向上, (12,7)
    // to (9,3) is 向下.
    const auto g = f.关系组();
    CHECK(g.has_value());
    CHECK_EQ(std::string((*g)[0].名称()), std::string("向上"));
    CHECK_EQ(std::string((*g)[1].名称()), std::string("向下"));
    CHECK_EQ(std::string((*g)[2].名称()), std::string("向下"));
    // Without both neighbours there is no relation group.
    CHECK(!分型(nullptr, b, 合(120, 12, 7)).关系组().has_value());
    CHECK(!分型(合(0, 10, 5), b, nullptr).关系组().has_value());
}

TEST_CASE("fractal: MACD histogram match") {
    struct Row {
        分型结构 shape;
        double l, m, r;
        bool expected;
    };
    // 底 needs the middle histogram strictly below both neighbours, and 顶 strictly above both. NaN,
    // non-turning marks or a missing neighbour never match.
    const Row rows[] = {
        {分型结构::底, 1, -1, 0, true},   {分型结构::底, -1, -1, 0, false}, {分型结构::底, 1, -1, -2, false},
        {分型结构::顶, -1, 1, 0, true},   {分型结构::顶, 1, 1, 0, false},   {分型结构::顶, NaN, 1, 0, false},
        {分型结构::底, 1, NaN, 2, false}, {分型结构::上, -1, 1, 0, false},  {分型结构::散, 1, -1, 0, false},
    };
    for (const Row& row : rows) {
        auto a = 合(0, 10, 5), b = 合(60, 12, 7, row.shape), c = 合(120, 9, 3);
        置柱(a, row.l);
        置柱(b, row.m);
        置柱(c, row.r);
        CHECK_EQ(分型(a, b, c).与MACD柱子分型匹配(), row.expected);
    }
    auto a = 合(0, 10, 5), b = 合(60, 12, 7, 分型结构::底), c = 合(120, 9, 3);
    置柱(a, 1);
    置柱(b, -1);
    // 右 exists but has no MACD entry, which is enough to fail.
    CHECK(!分型(a, b, c).与MACD柱子分型匹配());  // 右 has no MACD
    置柱(c, 1);
    CHECK(分型(a, b, c).与MACD柱子分型匹配());
    CHECK(!分型(a, b, nullptr).与MACD柱子分型匹配());
    CHECK(!分型(nullptr, b, c).与MACD柱子分型匹配());
}

TEST_CASE("fractal: built around a bar of a merged sequence") {
    std::vector<KovraK指针> s{合(0, 10, 5), 合(60, 12, 7), 合(120, 9, 3)};
    // The first bar gets no left neighbour and the last no right.
    auto first = structure::从KovraK序列中获取分型(s, *s[0]);
    CHECK(first && first->左 == nullptr && first->中 == s[0] && first->右 == s[1]);
    auto last = structure::从KovraK序列中获取分型(s, *s[2]);
    CHECK(last && last->左 == s[1] && last->中 == s[2] && last->右 == nullptr);
    // 序号 that does not name the position: found by identity all the same
    s[1]->置序号(2);
    auto mid = structure::从KovraK序列中获取分型(s, *s[1]);
    CHECK(mid && mid->左 == s[0] && mid->中 == s[1] && mid->右 == s[2]);
    auto other = 合(60, 12, 7);
    // An equal-valued but distinct object is not found, and an empty sequence finds nothing.
    CHECK(structure::从KovraK序列中获取分型(s, *other) == nullptr);
    CHECK(structure::从KovraK序列中获取分型({}, *s[0]) == nullptr);
    // the time check of construction applies
    std::vector<KovraK指针> bad{合(120, 10, 5), 合(60, 12, 7), 合(180, 9, 3)};
    // The bar times 120, 60, 180 break the left-before-middle order.
    CHECK_EQ(故障of([&] { structure::从KovraK序列中获取分型(bad, *bad[1]); }).second,
             std::string("分型时间戳断言失败: 左=120, 中=60, 右=180"));
}

TEST_CASE("fractal: validated append") {
    分型模式守卫 guard;
    settings::设置分型模式(true);
    // Builds a fractal at time t with neighbours at t - 1 and t + 1; right = false leaves it open
    // on the right.
    auto f = [](分型结构 s, std::int64_t t, bool right = true) {
        return std::make_shared<分型>(合(t - 1, 1, 0), 合(t, 1, 0, s), right ? 合(t + 1, 1, 0) : nullptr);
    };
    序列<structure::分型指针> S;
    auto rise = f(分型结构::上, 10);
    // The first fractal must be a 顶 or 底; the message carries the field dump, and the sequence
    // stays empty.
    const auto [kind, msg] = 故障of([&] { structure::向序列中添加(S, rise); });
    CHECK_EQ(kind, std::string("内部"));
    CHECK_EQ(msg, "首次添加分型不为 顶底 " + structure::字段文本(*rise));
    CHECK_EQ(故障of([&] { structure::向序列中添加(S, f(分型结构::散, 10)); }).first, std::string("内部"));
    CHECK(S.empty());

    auto top = f(分型结构::顶, 10);
    structure::向序列中添加(S, top);
    auto top2 = f(分型结构::顶, 20);
    // Two tops in a row are refused and named in the message; the size stays 1.
    CHECK_EQ(故障of([&] { structure::向序列中添加(S, top2); }).second,
             "分型相同无法添加 " + structure::字段文本(*top) + " " + structure::字段文本(*top2));
    CHECK_EQ(S.size(), std::size_t{1});

    // a last fractal without a right bar: a warning, then the append
    auto open_bottom = f(分型结构::底, 30, false);
    structure::向序列中添加(S, open_bottom);
    // Log mode and level are saved so that they can be put back after the capture.
    const std::string mode(log::当前模式名()), level(log::当前级别名());
    log::设置模式("simple");
    log::设置级别("warn");
    auto top3 = f(分型结构::顶, 40);
    // The append after an open-right fractal warns on stderr, naming that fractal, and still
    // appends.
    const std::string err = 捕获标准错误([&] { structure::向序列中添加(S, top3); });
    log::设置级别(level);
    log::设置模式(mode);
    CHECK_EQ(err, "分型.向序列中添加, 分型异常 " + structure::字段文本(*open_bottom) + "\n");
    CHECK_EQ(S.size(), std::size_t{3});
    CHECK(S.back() == top3);

    // with the mode off the comparison uses the live marks
    settings::设置分型模式(false);
    // Mode off reads live marks, so top3 now reads as 底 and the top after it is accepted.
    top3->中->置分型(分型结构::底);
    auto top4 = f(分型结构::顶, 50);
    structure::向序列中添加(S, top4);  // live: 底 then 顶
    CHECK_EQ(S.size(), std::size_t{4});
}

TEST_CASE("fractal: text and field dump") {
    分型模式守卫 guard;
    settings::设置分型模式(true);
    auto b = 合(60, 12.5, 7, 分型结构::顶);
    分型 open(nullptr, b, nullptr);
    // The two flags are True when the left or the right neighbour is missing.
    CHECK_EQ(structure::文本(open), std::string("顶<60, 12.5, None: True, None: True>"));
    CHECK_EQ(structure::文本(分型(合(0, 1, 0), b, nullptr)), std::string("顶<60, 12.5, None: False, None: True>"));
    const std::string dump = structure::字段文本(open);
    // The dump names every field and embeds the middle bar's text.
    for (const char* name : {"左", "中", "右", "结构", "时间戳", "分型特征值"})
        CHECK(dump.find(name) != std::string::npos);
    CHECK(dump.find(kline::文本(*b)) != std::string::npos);
}
