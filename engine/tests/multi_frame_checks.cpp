// Checks of the bar synthesizer and the multi-timeframe analyzer, engine only: the
// completion callback and its failures, which Python cannot reach (a synthesizer made
// from Python has no callback).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "business/multi_frame.h"
#include "business/synthesizer.h"
#include "capture.h"
#include "check.h"
#include "config/config.h"
#include "observer_view.h"
#include "support/log.h"

using namespace kovra;
using business::K线合成器;
using business::输入K线;
using business::立体分析器;

namespace {

// An input bar from time, open, high, low, close and volume; volume defaults to 1.
输入K线 棒(std::int64_t t, double o, double h, double l, double c, double v = 1) { return {t, o, h, l, c, v}; }

// What a callback saw: event, label, period, 序号, 时间戳, open, high, low, close, volume.
using 事件 = std::tuple<std::string, std::string, std::int64_t, std::int64_t, std::int64_t, double, double,
                        double, double, double>;

// Simple-mode logging for the duration of one check.
struct 简单日志 {
    // The default member initializer runs before the constructor body, so the mode in force before
    // the switch is saved and the destructor puts it back even when a check throws.
    std::string 旧 = std::string(log::当前模式名());
    简单日志() { log::设置模式("simple"); }
    ~简单日志() { log::设置模式(旧); }
};

// A shared read-only configuration with only the indicator switch set; it is off by default, which
// leaves the bars without indicator entries.
std::shared_ptr<const config::Kovra配置> 配置(bool 指标 = false) {
    config::Kovra配置 c;
    c.计算指标 = 指标;
    return std::make_shared<const config::Kovra配置>(std::move(c));
}

}  // namespace

// Each row is (timestamp, period, expected start): 125 at 60 gives 120, but -5 gives 0 and -65
// gives -60 because the remainder follows the dividend's sign. For the minimum value at 60 the
// remainder is -8, so the start is 最小 + 8. A period of -1 must not overflow.
TEST_CASE("aligned starts truncate toward zero and never trap") {
    constexpr std::int64_t 最小 = std::numeric_limits<std::int64_t>::min();
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> 表 = {
        {0, 60, 0},     {59, 60, 0},     {60, 60, 60},   {125, 60, 120}, {-5, 60, 0},
        {-65, 60, -60}, {125, -60, 120}, {最小, -1, 最小}, {最小, 1, 最小}, {最小, 60, 最小 + 8}};
    for (const auto& [t, p, s] : 表) CHECK_EQ(business::对齐时间戳(t, p), s);
    CHECK_EQ(check::failure_of([] { business::对齐时间戳(10, 0); }), "_对齐时间戳: 周期不能为0");
}

TEST_CASE("closed bars reach the callback numbered per period, in period order") {
    std::vector<事件> 见;
    // The callback also checks that each closed bar carries the synthesizer's label and period and
    // no indicator record.
    K线合成器 m("btc", {300, 60}, [&](std::string_view e, const std::string& 标识, std::int64_t p, kline::K线指针 k) {
        CHECK_EQ(k->周期(), p);
        CHECK_EQ(k->标识(), "btc");
        CHECK(k->指标() == nullptr);
        见.emplace_back(std::string(e), 标识, p, k->序号, k->时间戳, k->开盘价, k->高, k->低, k->收盘价, k->成交量);
    });
    // The periods come back sorted ascending, though they were given as {300, 60}.
    CHECK(m.周期组() == (std::vector<std::int64_t>{60, 300}));
    m.投喂(棒(0, 10, 12, 9, 11, 1));
    m.投喂(棒(30, 11, 13, 10, 12, 2));   // same minute: extends
    m.投喂(棒(60, 12, 15, 8, 14, 4));    // closes minute 0
    m.投喂(棒(299, 14, 14, 14, 14, 8));  // closes minute 60
    m.投喂(棒(300, 1, 2, 0.5, 1.5, 16)); // closes minute 240, then the first 300
    // The first minute merges two inputs: open 10, high 13, low 9, close 12, volume 1 + 2 = 3. The
    // 300 bar spans inputs 0 to 299: open 10, high 15, low 8, close 14, volume 1 + 2 + 4 + 8 = 15.
    // At 300 the minute closes before the 300 bar.
    const std::vector<事件> 期望 = {
        {"K线完成", "btc", 60, 0, 0, 10, 13, 9, 12, 3},
        {"K线完成", "btc", 60, 1, 60, 12, 15, 8, 14, 4},
        {"K线完成", "btc", 60, 2, 240, 14, 14, 14, 14, 8},
        {"K线完成", "btc", 300, 0, 0, 10, 15, 8, 14, 15},
    };
    CHECK(见 == 期望);
    CHECK_EQ(m.完成数(60), 3);
    CHECK_EQ(m.完成数(300), 1);
    // After the feed at 300, the forming 300 bar is the second one: 序号 1, starting at 300.
    const kline::K线指针 now = m.当前K线(300);
    CHECK_EQ(now->序号, 1);
    CHECK_EQ(now->时间戳, 300);
    // A period the synthesizer was not given has no current bar.
    CHECK(m.当前K线(900) == nullptr);
    CHECK(m.当前K线(60) != m.当前K线(60));  // a new record on every read
}

// A NaN high in the first input leaves the second input's 5. A NaN low in the second keeps the
// first input's 1. The close is the last input's.
TEST_CASE("a NaN high or low gives way to the other bar's") {
    K线合成器 m("x", {60, 120});
    m.投喂(棒(0, 1, NAN, 1, 1));
    m.投喂(棒(10, 1, 5, NAN, 2));
    const kline::K线指针 k = m.当前K线(60);
    CHECK_EQ(k->高, 5.0);
    CHECK_EQ(k->低, 1.0);
    CHECK_EQ(k->收盘价, 2.0);
}

// The feed at 120 reports the 600 minute closed and opens a minute at 120 numbered 1. The 300 bar
// realigns to start 0. The feed at 130 only extends the 120 minute.
TEST_CASE("an earlier interval closes the bar being formed and opens one at the earlier start") {
    std::vector<std::int64_t> 时间;
    K线合成器 m("x", {60, 300}, [&](std::string_view, const std::string&, std::int64_t p, kline::K线指针 k) {
        if (p == 60) 时间.push_back(k->时间戳);
    });
    m.投喂(棒(600, 1, 1, 1, 1));
    m.投喂(棒(120, 1, 1, 1, 1));
    m.投喂(棒(130, 1, 1, 1, 1));
    CHECK(时间 == (std::vector<std::int64_t>{600}));
    CHECK_EQ(m.当前K线(60)->时间戳, 120);
    CHECK_EQ(m.当前K线(60)->序号, 1);
    CHECK_EQ(m.当前K线(300)->时间戳, 0);
}

TEST_CASE("a repeated period is one bar: its volume is counted once") {
    int 完成 = 0;
    // Period 60 is listed twice and 周期组 keeps both entries, but only one 60 bar is formed.
    K线合成器 m("x", {60, 60, 300}, [&](std::string_view, const std::string&, std::int64_t, kline::K线指针) { ++完成; });
    CHECK(m.周期组() == (std::vector<std::int64_t>{60, 60, 300}));
    m.投喂(棒(0, 1, 2, 1, 2, 5));
    m.投喂(棒(10, 2, 3, 1, 2, 5));
    m.投喂(棒(60, 2, 3, 1, 2, 5));
    // Volume 5 rather than 10: the minute at 60 holds one input, counted once. The minute at 0
    // closed once, and the 300 bar holds all three inputs, 15.
    CHECK_EQ(m.当前K线(60)->成交量, 5.0);
    CHECK_EQ(完成, 1);
    CHECK_EQ(m.完成数(60), 1);
    CHECK_EQ(m.当前K线(300)->成交量, 15.0);
}

// The zero period fails each feed with the alignment message. No bar exists afterwards for 60 or
// -60, so no period was changed before the failure. The second pass shows the first left nothing
// half done.
TEST_CASE("a period of 0 fails every feed before any period changes") {
    K线合成器 m("x", {60, 0, -60});
    for (int i = 0; i < 2; ++i)
        CHECK_EQ(check::failure_of([&] { m.投喂(棒(10, 1, 1, 1, 1)); }), "_对齐时间戳: 周期不能为0");
    CHECK(m.当前K线(-60) == nullptr);
    CHECK(m.当前K线(60) == nullptr);
}

TEST_CASE("a failing callback is logged and the feed goes on with the next period") {
    简单日志 on;
    std::vector<std::int64_t> 见;
    K线合成器 m("x", {60, 120, 180}, [&](std::string_view, const std::string&, std::int64_t p, kline::K线指针) {
        见.push_back(p);
        if (p == 60) throw std::runtime_error("坏了");
        if (p == 120) throw std::runtime_error("");
    });
    // The feed at 360 closes the bars of all three periods that started at 0.
    m.投喂(棒(0, 1, 1, 1, 1));
    const std::string err = check::捕获标准错误([&] { m.投喂(棒(360, 1, 1, 1, 1)); });
    // A thrown message is logged as it stands and an empty one as 未知错误. The 180 callback still
    // runs and its bar moves on to 360.
    CHECK_EQ(err, "K线合成器 事件回调 异常: 坏了\nK线合成器 事件回调 异常: 未知错误\n");
    CHECK(见 == (std::vector<std::int64_t>{60, 120, 180}));
    CHECK_EQ(m.当前K线(180)->时间戳, 360);
}

TEST_CASE("the analyzer refuses fewer than two periods and sets up one observer per period") {
    // Both the empty list and a single period are refused, and the message gives the count.
    for (const auto& 周期组 : {std::vector<std::int64_t>{}, std::vector<std::int64_t>{60}})
        CHECK_EQ(check::failure_of([&] { 立体分析器 a("btc", 周期组, nullptr, {}); }),
                 "立体分析器 周期组至少需要两个周期: 当前 " + std::to_string(周期组.size()) + " 个");

    config::Kovra配置 own;
    own.笔内元素数量 = 7;
    own.推送笔 = false;
    own.图表展示 = false;
    config::Kovra配置 base;
    base.推送笔 = false;
    base.图表展示 = false;
    立体分析器 a("btc", {900, 60, 300, 900}, std::make_shared<const config::Kovra配置>(base),
                 {{900, std::make_shared<const config::Kovra配置>(own)}});
    // The periods are sorted and the repeated 900 stays in the list, yet there is one observer per
    // distinct period. Here the base period is 60 and the display period 300.
    CHECK(a.周期组() == (std::vector<std::int64_t>{60, 300, 900, 900}));
    CHECK_EQ(a.基础周期(), 60);
    CHECK_EQ(a.显示周期(), 300);
    CHECK_EQ(a.观察者们().size(), 3u);
    for (const auto& [p, o] : a.观察者们()) {
        // Each observer's configuration gets the analyzer's label. The 900 observer takes its own
        // entry (7 elements), the others the base. Only the display period's observer pushes bars,
        // segments and strokes and shows the chart.
        const config::Kovra配置& c = *态(*o).配置;
        CHECK_EQ(态(*o).周期, p);
        CHECK_EQ(c.标识, "btc");
        CHECK_EQ(c.笔内元素数量, p == 900 ? 7 : base.笔内元素数量);
        const bool 展示 = p == 300;
        CHECK_EQ(c.推送K线, 展示);
        CHECK_EQ(c.推送线段, 展示);
        CHECK_EQ(c.推送笔, 展示);
        CHECK_EQ(c.图表展示, 展示);
    }
}

TEST_CASE("each observer receives the closed bars of its period only, one interval late") {
    立体分析器 a("btc", {300, 60}, 配置(), {});
    // Feeds at 0, 60 and 120 at the base period: the 0 and 60 minutes close, and 120 is still
    // forming.
    for (std::int64_t t : {0, 60, 120}) a.投喂K线(棒(t, 1, 2, 0.5, 1.5), 60);
    const auto& raw60 = 态(*a.观察者of(60)).普通K线序列;
    CHECK_EQ(raw60.size(), 2u);
    CHECK_EQ(raw60[1]->时间戳, 60);
    CHECK_EQ(raw60[1]->序号, 1);
    CHECK_EQ(raw60[1]->标识(), "btc");
    // No 300 bar has closed yet, so that observer has received nothing.
    CHECK(态(*a.观察者of(300)).普通K线序列.empty());
    // Input must come at the base period; the refused feed adds nothing.
    CHECK_EQ(check::failure_of([&] { a.投喂K线(棒(180, 1, 1, 1, 1), 300); }), "立体分析器.投喂K线 周期不匹配 300 != 60");
    CHECK_EQ(态(*a.观察者of(60)).普通K线序列.size(), 2u);
}

TEST_CASE("an observer's failure is logged with its bare message and later bars still arrive") {
    简单日志 on;
    立体分析器 a("btc", {60, 300}, 配置(), {});
    a.投喂K线(棒(600, 1, 2, 0.5, 1.5), 60);
    a.投喂K线(棒(660, 1, 2, 0.5, 1.5), 60);  // the 60 observer gets 600
    // An earlier minute closes 660 and opens 120, then 180 closes 120: refused as older.
    a.投喂K线(棒(120, 1, 2, 0.5, 1.5), 60);
    const std::string err = check::捕获标准错误([&] { a.投喂K线(棒(180, 1, 2, 0.5, 1.5), 60); });
    CHECK_EQ(err, "K线合成器 事件回调 异常: 时序错误: 之前=660, 当前=120\n");
    // 720 closes 180, older still, and the first 300 closes the 0 bar, older than 600.
    CHECK_EQ(check::捕获标准错误([&] { a.投喂K线(棒(720, 1, 2, 0.5, 1.5), 60); }),
             "K线合成器 事件回调 异常: 时序错误: 之前=660, 当前=180\n"
             "K线合成器 事件回调 异常: 时序错误: 之前=600, 当前=0\n");
    // 780 closes 720, which is later than 660, so the 60 observer takes it again.
    a.投喂K线(棒(780, 1, 2, 0.5, 1.5), 60);
    std::vector<std::int64_t> 时间;
    for (const auto& k : 态(*a.观察者of(60)).普通K线序列) 时间.push_back(k->时间戳);
    CHECK(时间 == (std::vector<std::int64_t>{600, 660, 720}));
}

// The slashes of the label "../a/b" become %2F, so the dump stays one directory under 根. Feeds 0
// to 900 give a last closed minute at 840 and a last closed 300 bar at 600, which are the trailing
// numbers of each name.
TEST_CASE("the analyzer's dump names its directory safely and holds one dump per observer") {
    namespace fs = std::filesystem;
    const fs::path 根 = fs::temp_directory_path() / "kovra-multi-frame-check";
    fs::remove_all(根);
    立体分析器 a("../a/b", {60, 300}, 配置(), {});
    for (std::int64_t t = 0; t <= 900; t += 60) a.投喂K线(棒(t, 1, 2, 0.5, 1.5), 60);
    const std::string 目录 = a.测试_保存数据(根.native());
    const fs::path 期望 = 根 / "NatvM_..%2Fa%2Fb:60_0_840";
    CHECK_EQ(目录, 期望.native());
    std::vector<std::string> 子目录;
    // The root holds exactly one entry, the analyzer's directory; inside it is one directory per
    // observer.
    for (const auto& e : fs::directory_iterator(根)) CHECK_EQ(e.path().filename().native(), 期望.filename().native());
    for (const auto& e : fs::directory_iterator(期望)) 子目录.push_back(e.path().filename().native());
    std::sort(子目录.begin(), 子目录.end());
    CHECK(子目录 == (std::vector<std::string>{"Natv_..%2Fa%2Fb:300_0_600", "Natv_..%2Fa%2Fb:60_0_840"}));
    fs::remove_all(根);
}
