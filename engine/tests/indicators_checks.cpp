// Engine-side checks of the indicators: price extraction, the four incremental values
// and their texts, the shared value windows, the per-bar container, the calculator and
// the moving-average helpers.
#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "check.h"
#include "config/config.h"
#include "indicators/bar_values.h"
#include "indicators/calculator.h"
#include "indicators/container.h"
#include "indicators/values.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "support/error.h"

using namespace kovra;
using namespace kovra::indicators;

namespace {

// Quiet NaN, fed in as a price or high/low to check that the steps go on with NaN results instead
// of failing.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Bit equality: "the same double", NaN included.
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
bool same(std::optional<double> a, std::optional<double> b) {
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}
// Compares a sliding window with the expected values, oldest first: the sizes must match, then
// each element by ==. The sliding checks below expect index 0 to be the oldest entry.
template <typename T>
bool same_window(const 滑动窗口<T>& w, const std::vector<T>& expected) {
    if (w.size() != expected.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (!(w[i] == expected[i])) return false;
    return true;
}
// Copies a window into a vector by iterating it, so the value comparisons below can compare whole
// windows with vector ==.
template <typename T>
std::vector<T> window_of(const 滑动窗口<T>& w) {
    return std::vector<T>(w.begin(), w.end());
}

// MACD values are equal only if every stored field matches, with doubles compared bitwise. A step
// that adds in another order and rounds differently therefore shows up as a mismatch.
bool same(const 平滑异同移动平均线& a, const 平滑异同移动平均线& b) {
    return same(a.差值, b.差值) && same(a.信号, b.信号) && same(a.快线, b.快线) && same(a.慢线, b.慢线) &&
           a.时间戳 == b.时间戳 && same(a.收盘价, b.收盘价) && a.快线周期 == b.快线周期 &&
           a.慢线周期 == b.慢线周期 && a.信号周期 == b.信号周期 && same(a.MACD柱, b.MACD柱);
}
// Besides the outputs, this compares the RSI history window and the running sum 队列和. Two chains
// that reach the same RSI with different sums must still differ.
bool same(const 相对强弱指数& a, const 相对强弱指数& b) {
    return same(a.RSI(), b.RSI()) && same(a.平均上涨(), b.平均上涨()) && same(a.平均下跌(), b.平均下跌()) &&
           same(a.RSI_SMA(), b.RSI_SMA()) && a.RSI_SMA周期() == b.RSI_SMA周期() &&
           window_of(a.历史) == window_of(b.历史) && a.时间戳 == b.时间戳 && same(a.收盘价, b.收盘价) &&
           a.周期 == b.周期 && same(a.超买阈值, b.超买阈值) && same(a.超卖阈值, b.超卖阈值) &&
           same(a.上涨幅度, b.上涨幅度) && same(a.下跌幅度, b.下跌幅度) && same(a.队列和, b.队列和);
}
// For KDJ, the high/low window and the raw bar fields are compared as well as RSV, K, D and J.
bool same(const 随机指标& a, const 随机指标& b) {
    return same(a.RSV(), b.RSV()) && same(a.K(), b.K()) && same(a.D(), b.D()) && same(a.J(), b.J()) &&
           window_of(a.高低) == window_of(b.高低) && a.时间戳 == b.时间戳 && same(a.最高价, b.最高价) &&
           same(a.最低价, b.最低价) && same(a.收盘价, b.收盘价) && a.N == b.N && a.M1 == b.M1 &&
           a.M2 == b.M2 && same(a.超买阈值, b.超买阈值) && same(a.超卖阈值, b.超卖阈值);
}
// Bollinger values also compare the price window and the running sum of squared deviations 离差平方和,
// since each later step is built from them.
bool same(const 布林带& a, const 布林带& b) {
    return window_of(a.窗口) == window_of(b.窗口) && a.时间戳 == b.时间戳 && a.周期 == b.周期 &&
           same(a.标准差倍数, b.标准差倍数) && same(a.上轨, b.上轨) && same(a.中轨, b.中轨) &&
           same(a.下轨, b.下轨) && same(a.离差平方和, b.离差平方和);
}

using check::failure_of;

using Bar = std::shared_ptr<kline::K线>;

// Arguments are taken as open, high, low, close, but K线::创建 wants high, low, open, close, so they
// are reordered here. Bars are 60 seconds apart, with volume 1.
Bar bar(std::int64_t i, double o, double h, double l, double c) {
    return kline::K线::创建("bar", i, 60, 1700000000 + 60 * i, h, l, o, c, 1.0);
}
// With all four prices equal to c, every price mode reads c.
Bar close_bar(std::int64_t i, double c) { return bar(i, c, c, c, c); }

// Appends `b` to the series and attaches its indicators, as the observer does.
void add(std::vector<Bar>& seq, Bar b, const config::Kovra配置& cfg) {
    // The bar is pushed before the calculator runs, so it is the last element and the bar before
    // it is its predecessor.
    seq.push_back(std::move(b));
    指标计算器::计算并挂载(seq, cfg);
}

// A copy of the value of kind V stored under `名` in a bar's container, if any.
template <typename V>
std::optional<V> stored(const kline::K线& k, std::string_view 名) {
    // The container is only reached through 读指标's callback, so the found value is copied out
    // before the callback returns.
    return 读指标(k, [&](const 指标容器& c) -> std::optional<V> {
        const 条目视图 e = c.查找(名);
        // At compile time this picks the accessor for V. An entry of another kind gives a null
        // pointer and so nullopt.
        const void* p = nullptr;
        if constexpr (std::is_same_v<V, 平滑异同移动平均线>) p = e.macd();
        if constexpr (std::is_same_v<V, 相对强弱指数>) p = e.rsi();
        if constexpr (std::is_same_v<V, 随机指标>) p = e.kdj();
        if constexpr (std::is_same_v<V, 布林带>) p = e.boll();
        if (!p) return std::nullopt;
        return *static_cast<const V*>(p);
    });
}

// Looks the key up as an interned name in the moving-average map; a missing average gives an empty
// optional.
std::optional<double> ma(const kline::K线& k, std::string_view key) {
    return 读指标(k, [&](const 指标容器& c) { return c.均线值(名称::取(key)); });
}

// Name lists are compared as their texts, in order.
std::vector<std::string> texts(const std::vector<名称>& names) {
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(n.文本());
    return out;
}

// A deterministic wandering price for long chains.
double wander(int i) { return 100.0 + 10.0 * std::sin(i * 0.37) + 3.0 * std::cos(i * 1.91); }

}  // namespace

// ---- Price extraction and number texts -------------------------------------------------

TEST_CASE("indicators: price modes by text, unknown texts mean the close") {
    struct Row {
        const char* mode;
        double expected;
    };
    // Bar o=1 h=4 l=2 c=3. 高低均值 is (4+2)/2=3, 高低收均值 is (4+2+3)/3=3 and 开高低收均值 is (1+4+2+3)/4=2.5.
    // "收盘价", "" and "开盘价" are not known mode texts, so they read the close, 3.
    const Row rows[] = {{"开", 1}, {"高", 4}, {"低", 2}, {"收", 3}, {"高低均值", 3}, {"高低收均值", 3},
                        {"开高低收均值", 2.5}, {"收盘价", 3}, {"", 3}, {"开盘价", 3}};
    for (const Row& r : rows) CHECK_EQ(指标::K线取值(1, 4, 2, 3, 计算方式从文本(r.mode)), r.expected);
    // The bracketed order of the additions is kept (a different order rounds differently).
    CHECK(same(指标::K线取值(0.1, 0.7, 0.2, 0.3, 计算方式::高低收均值), ((0.7 + 0.2) + 0.3) / 3));
    // Here the open is added last to the sum of high and low, then multiplied by 0.25. This
    // bitwise check pins that exact order.
    CHECK(same(指标::K线取值(0.1, 0.7, 0.2, 0.3, 计算方式::开高低收均值), (0.3 + (0.1 + (0.7 + 0.2))) * 0.25));
    // 取价 reads the prices from a bar and applies the same mode rules.
    CHECK_EQ(取价(*bar(0, 1, 4, 2, 3), 计算方式::开高低收均值), 2.5);
}

TEST_CASE("indicators: debug number text") {
    struct Row {
        double x;
        const char* text;
    };
    // Integral values get ".0". Very small and very large values use a bare exponent such as 1e-5
    // or 1.5e16, while 9999999999999998.0 still prints in full. The digits are the shortest that
    // read back as the same double, as 0.1 + 0.2 shows.
    const Row rows[] = {
        {0.0, "0.0"},         {-0.0, "-0.0"},       {12.5, "12.5"},          {-3.25, "-3.25"},
        {1e-5, "1e-5"},       {0.0001, "0.0001"},   {1.5e16, "1.5e16"},      {1e16, "1e16"},
        {9999999999999998.0, "9999999999999998.0"}, {0.1 + 0.2, "0.30000000000000004"},
        {-1.2345e-7, "-1.2345e-7"}, {1e300, "1e300"}, {5e-324, "5e-324"},  {100.0, "100.0"},
        {kNaN, "NaN"},        {kInf, "inf"},        {-kInf, "-inf"},
    };
    for (const Row& r : rows) CHECK_EQ(调试数字(r.x), std::string(r.text));
    // An empty optional prints as None and a present one as Some(...) around the debug number
    // text.
    CHECK_EQ(可选文本(std::nullopt), std::string("None"));
    CHECK_EQ(可选文本(2.0), std::string("Some(2.0)"));
}

TEST_CASE("indicators: value texts") {
    CHECK_EQ(平滑异同移动平均线::首次计算(10.0, 0).文本(),
             std::string("平滑异同移动平均线(DIF=Some(0.0), DEA=Some(0.0), BAR=0.0)"));
    // One rise from 10 to 11 with no fall gives an average loss of zero, which the text shows as
    // RSI 100.
    CHECK_EQ(相对强弱指数::首次计算(10.0, 0).文本(), std::string("相对强弱指数(RSI=None)"));
    CHECK_EQ(相对强弱指数::增量计算(相对强弱指数::首次计算(10.0, 0), 11.0, 60).文本(),
             std::string("相对强弱指数(RSI=Some(100.0))"));
    CHECK_EQ(随机指标::首次计算(10, 8, 9, 0).文本(), std::string("随机指标(K=None, D=None, J=None)"));
    // Bands print with two decimals. The first value has all three bands at the price.
    CHECK_EQ(布林带::首次计算(10.0, 0).文本(), std::string("布林带(上=10.00, 中=10.00, 下=10.00)"));

    // Two decimals, correctly rounded from the binary value (2.675 is stored just below).
    布林带 b = 布林带::首次计算(10.0, 0);
    // 2.675 is stored just below itself, so it prints 2.67. -0.001 keeps its sign as -0.00.
    b.上轨 = 2.675;
    b.中轨 = -0.001;
    b.下轨 = kNaN;
    CHECK_EQ(b.文本(), std::string("布林带(上=2.67, 中=-0.00, 下=NaN)"));
    // 1e20 prints every integer digit instead of an exponent. 0.125 is exact and rounds to 0.12,
    // its even neighbour.
    b.上轨 = 1e20;
    b.中轨 = 0.125;
    b.下轨 = -kInf;
    CHECK_EQ(b.文本(), std::string("布林带(上=100000000000000000000.00, 中=0.12, 下=-inf)"));
}

// ---- MACD ------------------------------------------------------------------------------

TEST_CASE("indicators: MACD first value and one step") {
    // The first value has the default periods 12/26/9, both lines at the price, and DIF and DEA at
    // zero.
    const auto v = 平滑异同移动平均线::首次计算(10.0, 0);
    CHECK(same(v.DIF(), 0.0) && same(v.DEA(), 0.0) && same(v.DEA_EMA(), 0.0));
    CHECK_EQ(v.MACD柱, 0.0);
    CHECK_EQ(v.快线, 10.0);
    CHECK_EQ(v.慢线, 10.0);
    CHECK(v.快线周期 == 12 && v.慢线周期 == 26 && v.信号周期 == 9);

    const auto w = 平滑异同移动平均线::增量计算(v, 11.0, 60);
    // EMA weights for period N: (N-1)/(N+1) on the old value and 2/(N+1) on the price. For 12 that
    // is 11/13 and 2/13; for 26 it is 25/27 and 2/27; for signal 9 it is 8/10 and 2/10.
    const double fast = 10.0 * (11.0 / 13) + 11.0 * (2.0 / 13);
    const double slow = 10.0 * (25.0 / 27) + 11.0 * (2.0 / 27);
    const double dif = fast - slow;
    const double dea = 0.0 * (8.0 / 10) + dif * (2.0 / 10);
    CHECK(same(w.快线, fast));
    CHECK(same(w.慢线, slow));
    CHECK(same(*w.DIF(), dif));
    CHECK(same(*w.DEA(), dea) && same(*w.DEA_EMA(), dea));
    CHECK(same(w.MACD柱, dif - dea));  // not doubled after the first value
    CHECK(w.时间戳 == 60 && w.收盘价 == 11.0 && w.快线周期 == 12 && w.信号周期 == 9);

    // The two weights are separate divisions: for these periods (N - 1) / (N + 1) and
    // 1 - 2 / (N + 1) round differently.
    const auto u = 平滑异同移动平均线::增量计算(平滑异同移动平均线::首次计算(10.0, 0, 5, 13, 2), 11.0, 60);
    const double fast5 = 10.0 * (4.0 / 6) + 11.0 * (2.0 / 6);
    const double slow13 = 10.0 * (12.0 / 14) + 11.0 * (2.0 / 14);
    CHECK(same(u.快线, fast5) && same(u.慢线, slow13));
    CHECK(same(u.信号, 0.0 * (1.0 / 3) + (fast5 - slow13) * (2.0 / 3)));

    // A NaN price poisons the lines but never fails.
    CHECK(std::isnan(平滑异同移动平均线::增量计算(w, kNaN, 120).MACD柱));
}

// ---- RSI -------------------------------------------------------------------------------

TEST_CASE("indicators: RSI first value and Wilder steps") {
    // Period 14 gives a smoothing factor of 1/14. There is no RSI until the first step.
    const auto v = 相对强弱指数::首次计算(10.0, 0);
    CHECK(!v.RSI() && !v.RSI_SMA() && !v.RSI_SMA周期());
    CHECK(same(v.平均上涨(), 0.0) && same(v.平均下跌(), 0.0));
    CHECK_EQ(v.平滑系数(), 1.0 / 14);
    CHECK(v.历史.empty());

    // Wilder smoothing: the new average is c·move + old average·(1−c) with c=1/14. A rise of 1
    // gives average gain 1/14 and average loss 0, so RSI is 100.
    const double c = 1.0 / 14;
    const auto up = 相对强弱指数::增量计算(v, 11.0, 60);
    CHECK(same(up.平均上涨(), c * 1.0 + 0.0 * (1 - c)));
    CHECK(same(up.平均下跌(), 0.0));
    CHECK(same(up.RSI(), 100.0));
    CHECK(up.上涨幅度 == 1.0 && up.下跌幅度 == 0.0);

    // A fall of 0.5 decays the gain average and puts 0.5/14 into the loss average. RSI = 100 −
    // 100/(gain/loss + 1).
    const auto down = 相对强弱指数::增量计算(up, 10.5, 120);
    const double avg_up = c * 0.0 + *up.平均上涨() * (1 - c);
    const double avg_down = c * 0.5 + 0.0 * (1 - c);
    CHECK(same(down.RSI(), 100 - 100 / (avg_up / avg_down + 1)));
    CHECK(down.上涨幅度 == 0.0 && down.下跌幅度 == 0.5);

    // No movement with both averages at zero; a NaN difference counts as no movement.
    CHECK(same(相对强弱指数::增量计算(v, 10.0, 60).RSI(), 50.0));
    const auto nan_step = 相对强弱指数::增量计算(v, kNaN, 60);
    CHECK(same(nan_step.RSI(), 50.0) && nan_step.上涨幅度 == 0.0 && nan_step.下跌幅度 == 0.0);
}

TEST_CASE("indicators: RSI moving average through the running sum") {
    // The sixth argument sets the RSI moving-average period to 3.
    auto v = 相对强弱指数::首次计算(10.0, 0, 14, 70.0, 30.0, 3);
    const double prices[] = {11.0, 10.2, 12.7, 9.1};
    std::vector<double> r;
    std::vector<相对强弱指数> vs;
    for (double p : prices) {
        v = 相对强弱指数::增量计算(v, p, 0);
        r.push_back(*v.RSI());
        vs.push_back(v);
    }
    // Until three RSI values exist, the average divides by how many are present: r0/1, then
    // (r0+r1)/2.
    CHECK(same(vs[0].RSI_SMA(), r[0] / 1));
    CHECK(same(vs[1].RSI_SMA(), (r[0] + r[1]) / 2));
    CHECK(same_window(v.历史, {r[1], r[2], r[3]}));
    // The fourth value adds r3 to the running sum and subtracts r0, the value leaving the
    // three-wide window. This exact order of additions is pinned bitwise.
    CHECK(same(v.RSI_SMA(), (((r[0] + r[1]) + r[2]) + r[3] - r[0]) / 3));
    CHECK(v.RSI_SMA周期() == std::optional<std::int64_t>(3));

    // A period of 0 or -1 turns the average off: no window and no sum. The period is still
    // reported as given.
    for (std::int64_t m : {0, -1}) {
        auto w = 相对强弱指数::首次计算(10.0, 0, 14, 70.0, 30.0, m);
        w = 相对强弱指数::增量计算(相对强弱指数::增量计算(w, 11.0, 0), 12.0, 0);
        CHECK(!w.RSI_SMA() && w.历史.empty() && w.队列和 == 0.0);
        CHECK(w.RSI_SMA周期() == std::optional<std::int64_t>(m));
    }
}

// ---- KDJ -------------------------------------------------------------------------------

TEST_CASE("indicators: KDJ fills its window, then smooths") {
    // Arguments are high, low, close, time, then N=3, M1=3, M2=3. Nothing is computed until the
    // window holds N bars.
    auto v = 随机指标::首次计算(10, 8, 9, 0, 3, 3, 3);
    CHECK(!v.RSV() && !v.K() && !v.D() && !v.J());

    v = 随机指标::增量计算(v, 12, 9, 11, 60);
    CHECK(!v.RSV() && !v.K() && !v.D() && !v.J());
    CHECK(v.高低.size() == 2);

    // Third bar: window (10,8) (12,9) (11,7), H 12, L 7, RSV (8 - 7) / 5 * 100.
    v = 随机指标::增量计算(v, 11, 7, 8, 120);
    // Window (10,8) (12,9) (11,7) gives H=12 and L=7, so RSV = (8−7)/(12−7)·100 = 20. On this
    // first full window K, D and J all take the RSV.
    const double rsv3 = (8.0 - 7.0) / (12.0 - 7.0) * 100;
    CHECK(same(v.RSV(), rsv3) && same(v.K(), rsv3) && same(v.D(), rsv3) && same(v.J(), rsv3));
    CHECK(same(v.前一个RSV(), v.RSV()) && same(v.前一个K(), v.K()) && same(v.前一个D(), v.D()));

    // Fourth bar: (10,8) leaves, H 13, L 7.
    const auto w = 随机指标::增量计算(v, 13, 10, 12, 180);
    const double rsv4 = (12.0 - 7.0) / (13.0 - 7.0) * 100;
    // K = ((M1−1)·old K + RSV)/M1 and D = ((M2−1)·old D + K)/M2. J = 3K − 2D, written as d4+d4 to
    // pin the order of additions.
    const double k4 = (2.0 * rsv3 + rsv4) / 3;
    const double d4 = (2.0 * rsv3 + k4) / 3;
    CHECK(same(w.RSV(), rsv4) && same(w.K(), k4) && same(w.D(), d4) && same(w.J(), 3 * k4 - (d4 + d4)));
    CHECK(same_window(w.高低, {{12.0, 9.0}, {11.0, 7.0}, {13.0, 10.0}}));
    CHECK(w.最高价 == 13 && w.最低价 == 10 && w.收盘价 == 12 && w.时间戳 == 180);

    // N = 1: the first value never computes, so the first K is on the second bar.
    const auto one = 随机指标::增量计算(随机指标::首次计算(10, 8, 9, 0, 1), 12, 10, 11, 60);
    CHECK(same(one.RSV(), 50.0) && one.高低.size() == 1);
}

TEST_CASE("indicators: KDJ flat windows, NaN extremes and a carried K") {
    // Equal highs and lows: RSV 50 whatever the close.
    auto flat = 随机指标::首次计算(5, 5, 5, 0, 2);
    flat = 随机指标::增量计算(flat, 5, 5, 9, 60);
    CHECK(same(flat.RSV(), 50.0));

    // NaN highs and lows are skipped by the extremes.
    auto v = 随机指标::首次计算(kNaN, 1, 2, 0, 3);
    v = 随机指标::增量计算(v, 5, kNaN, 3, 60);
    v = 随机指标::增量计算(v, 4, 2, 3, 120);
    CHECK(same(v.RSV(), (3.0 - 1.0) / (5.0 - 1.0) * 100));

    // A value that has a K while its window is still short carries K and smooths D.
    auto carried = 随机指标::首次计算(10, 8, 9, 0, 3);
    // K_, D_ and the 有值 flags are set by hand to reach a state where a K exists before the window
    // is full.
    carried.K_ = 40.0;
    carried.D_ = 10.0;
    carried.有值 = 随机指标::有K | 随机指标::有D;
    // The window is still short, so there is no RSV. K stays 40, D smooths to (2·10+40)/3 = 20,
    // and J = 3·40 − 2·20 = 80.
    const auto w = 随机指标::增量计算(carried, 11, 9, 10, 60);
    const double d = (2 * 10.0 + 40.0) / 3;
    CHECK(!w.RSV() && same(w.K(), 40.0) && same(w.D(), d) && same(w.J(), 3 * 40.0 - (d + d)));
    // Without a K, a D is carried unchanged.
    carried.有值 = 随机指标::有D;
    const auto x = 随机指标::增量计算(carried, 11, 9, 10, 60);
    CHECK(!x.K() && !x.J() && same(x.D(), 10.0));
}

// ---- Bollinger bands ---------------------------------------------------------------

TEST_CASE("indicators: Bollinger bands fill from the window, then slide") {
    // Period 3 with multiplier 2. The first value has every band at the price and a zero sum of
    // squares.
    auto v = 布林带::首次计算(1.0, 0, 3, 2.0);
    CHECK(v.上轨 == 1.0 && v.中轨 == 1.0 && v.下轨 == 1.0 && v.离差平方和 == 0.0);
    v = 布林带::增量计算(v, 2.0, 60);
    // Prices 1 and 2 give mean 1.5 and squared deviations 0.25+0.25 = 0.5.
    CHECK(v.中轨 == 1.5 && v.离差平方和 == 0.5);
    v = 布林带::增量计算(v, 6.0, 120);
    // Prices 1, 2, 6 give mean 3 and S = 4+1+9 = 14. The bands are mean ± 2·sqrt(S/3), the
    // population deviation.
    CHECK(v.中轨 == 3.0 && v.离差平方和 == 14.0);
    CHECK(same(v.上轨, 3.0 + std::sqrt(14.0 / 3) * 2.0));
    CHECK(same(v.下轨, 3.0 - std::sqrt(14.0 / 3) * 2.0));

    const auto w = 布林带::增量计算(v, 6.0, 180);
    // When full, the window slides: mean += (new − old)/3 and S += (new − new mean + old − old
    // mean)·(new − old). For 6 in and 1 out that is 3 + 5/3 = 14/3 and 14 − (2/3)·5 = 96/9.
    const double mean = (6.0 - 1.0) / 3 + 3.0;
    const double S = (6.0 - mean + 1.0 - 3.0) * (6.0 - 1.0) + 14.0;
    CHECK(same(w.中轨, mean));
    CHECK(same(w.离差平方和, S));
    CHECK(std::fabs(w.中轨 - 14.0 / 3) < 1e-12);
    CHECK(std::fabs(w.离差平方和 - 96.0 / 9) < 1e-12);  // (2-m)^2 + 2 (6-m)^2 recomputed
    CHECK(same_window(w.窗口, {2.0, 6.0, 6.0}));
    CHECK(w.周期 == 3 && w.标准差倍数 == 2.0 && w.时间戳 == 180);

    // While filling, the window is summed oldest first (0.1 + 0.2 + 0.3 rounds up).
    auto f = 布林带::首次计算(0.1, 0, 5);
    f = 布林带::增量计算(布林带::增量计算(f, 0.2, 0), 0.3, 0);
    CHECK(same(f.中轨, ((0.1 + 0.2) + 0.3) / 3));
}

// ---- Shared value windows ----------------------------------------------------------

TEST_CASE("indicators: two steps from one value give independent windows") {
    auto v = 布林带::首次计算(1.0, 0, 3);
    v = 布林带::增量计算(布林带::增量计算(v, 2.0, 0), 6.0, 0);
    // a and b both step from v. Each must hold only its own new price, and v must keep {1,2,6}.
    const auto a = 布林带::增量计算(v, 6.0, 0);   // appends in place
    const auto b = 布林带::增量计算(v, 0.0, 0);   // must branch off into its own buffer
    const auto a2 = 布林带::增量计算(a, 7.0, 0);
    const auto b2 = 布林带::增量计算(b, 8.0, 0);
    CHECK(same_window(v.窗口, {1.0, 2.0, 6.0}));
    CHECK(same_window(a.窗口, {2.0, 6.0, 6.0}));
    CHECK(same_window(b.窗口, {2.0, 6.0, 0.0}));
    CHECK(same_window(a2.窗口, {6.0, 6.0, 7.0}));
    CHECK(same_window(b2.窗口, {6.0, 0.0, 8.0}));
    // The branch slides exactly as a fresh computation over its window would.
    CHECK(std::fabs(b.中轨 - 8.0 / 3) < 1e-12);
}

TEST_CASE("indicators: long chains keep their windows across buffer changes") {
    // RSI history (period 5) and KDJ (N 4) over many steps; every value, old or new,
    // must still see the last values of its own step.
    auto r = 相对强弱指数::首次计算(wander(0), 0, 6, 70, 30, 5);
    auto k = 随机指标::首次计算(wander(0) + 1, wander(0) - 1, wander(0), 0, 4);
    std::vector<相对强弱指数> rs;
    std::vector<随机指标> ks;
    std::vector<double> rsi;
    // The KDJ window already holds the first bar's pair, so hl starts with it while rsi starts
    // empty.
    std::vector<std::pair<double, double>> hl{{wander(0) + 1, wander(0) - 1}};
    for (int i = 1; i < 300; ++i) {
        const double p = wander(i);
        r = 相对强弱指数::增量计算(r, p, i);
        k = 随机指标::增量计算(k, p + 1, p - 1, p, i);
        rs.push_back(r);
        ks.push_back(k);
        rsi.push_back(*r.RSI());
        hl.push_back({p + 1, p - 1});
    }
    bool windows_ok = true, sums_ok = true;
    for (std::size_t i = 0; i < rs.size(); ++i) {
        // rs[i] has made i+1 steps, so its history holds min(5, i+1) RSI values. ks[i] has seen
        // i+2 bars, so it holds min(4, i+2) pairs. At i=0 that is 1 value and 2 pairs.
        const std::size_t m = std::min<std::size_t>(5, i + 1);
        windows_ok &= same_window(rs[i].历史, std::vector<double>(rsi.begin() + (i + 1 - m), rsi.begin() + (i + 1)));
        double mean = 0;
        for (std::size_t j = i + 1 - m; j <= i; ++j) mean += rsi[j];
        sums_ok &= std::fabs(*rs[i].RSI_SMA() - mean / m) < 1e-9;
        const std::size_t n = std::min<std::size_t>(4, i + 2);
        windows_ok &= same_window(ks[i].高低, std::vector<std::pair<double, double>>(hl.begin() + (i + 2 - n),
                                                                                   hl.begin() + (i + 2)));
    }
    CHECK(windows_ok);
    CHECK(sums_ok);
}

// ---- Container ---------------------------------------------------------------------

TEST_CASE("indicators: names are interned") {
    // Equal texts give the same name, however the string was built. Names are case-sensitive.
    CHECK(名称::取("macd") == 名称::macd());
    CHECK(名称::取("均线") == 名称::均线());
    CHECK(名称::取("some set") == 名称::取(std::string("some ") + "set"));
    CHECK(!(名称::取("A") == 名称::取("a")));
    CHECK_EQ(名称::单值().文本(), std::string("单值"));
}

TEST_CASE("indicators: a new container has six names, four of them absent") {
    // A new container lists the six standard names in a fixed order. Only 均线 and 单值 hold
    // something, and those are maps.
    const 指标容器 c;
    CHECK(texts(c.名称表()) == std::vector<std::string>{"macd", "rsi", "kdj", "boll", "均线", "单值"});
    CHECK(texts(c.有值名称表()) == std::vector<std::string>{"均线", "单值"});
    for (const char* n : {"macd", "rsi", "kdj", "boll"}) {
        CHECK(c.包含(n) && c.包含(名称::取(n)));
        CHECK(c.查找(n).种类 == 指标种类::无 && c.查找(n).值 == nullptr);
    }
    CHECK(!c.包含("xyz") && c.查找("xyz").种类 == 指标种类::无);
    // The 均线 entry starts as an empty map, so any moving-average lookup is empty.
    const 数值映射* m = c.查找("均线").映射();
    CHECK(m != nullptr && m->empty());
    CHECK(c.查找(名称::单值()).映射() != nullptr);
    CHECK(!c.均线值(名称::取("SMA_5")));
}

TEST_CASE("indicators: storing values, other kinds under standard names and back") {
    指标容器 c;
    const auto m = 平滑异同移动平均线::首次计算(1.0, 0);
    const auto r = 相对强弱指数::首次计算(2.0, 0);

    // A non-standard name is listed after all standard names. Storing under it does not move the
    // standard ones.
    c.设置(名称::取("a"), m);
    c.设置(名称::macd(), m);
    CHECK(c.查找("a").macd() && same(*c.查找("a").macd(), m));
    CHECK(texts(c.有值名称表()) == std::vector<std::string>{"macd", "均线", "单值", "a"});

    // An RSI under "macd" replaces the MACD there; the name stays among the standard ones.
    c.设置(名称::macd(), 指标值(r));
    CHECK(c.查找("macd").macd() == nullptr);
    CHECK(c.查找(名称::macd()).rsi() && same(*c.查找(名称::macd()).rsi(), r));
    CHECK(texts(c.名称表()) == std::vector<std::string>{"macd", "rsi", "kdj", "boll", "均线", "单值", "a"});
    CHECK(texts(c.有值名称表()) == std::vector<std::string>{"macd", "均线", "单值", "a"});
    // Storing a MACD again moves it back into its slot.
    c.设置(名称::macd(), m);
    CHECK(c.查找("macd").macd() && c.查找("macd").rsi() == nullptr);
    // Setting a standard name again adds no second entry, so the list still holds seven names.
    CHECK(texts(c.名称表()).size() == 7u);

    // Replacing under a non-standard name keeps its position.
    c.设置(名称::取("b"), 指标值(r));
    c.设置(名称::取("a"), 指标值(r));
    CHECK(c.查找("a").rsi() != nullptr && c.查找("a").macd() == nullptr);
    CHECK(texts(c.名称表()) == std::vector<std::string>{"macd", "rsi", "kdj", "boll", "均线", "单值", "a", "b"});
}

TEST_CASE("indicators: the moving-average map") {
    指标容器 c;
    const 名称 sma5 = 名称::取("SMA_5");
    c.存均线(sma5, 1.5);
    c.存均线(名称::取("EMA_3"), 2.5);
    // A second store under SMA_5 overwrites the first, so the map holds two keys.
    c.存均线(sma5, 3.5);
    CHECK(c.均线值(sma5) == std::optional<double>(3.5));
    CHECK(c.查找("均线").映射()->size() == 2u);

    // A value stored under "均线" replaces the map: nothing reads or writes it then.
    c.设置(名称::均线(), 布林带::首次计算(1.0, 0));
    CHECK(c.查找("均线").映射() == nullptr && c.查找("均线").boll() != nullptr);
    CHECK(!c.均线值(sma5));
    c.存均线(sma5, 9.0);
    CHECK(!c.均线值(sma5));
    CHECK(texts(c.有值名称表()) == std::vector<std::string>{"均线", "单值"});
}

TEST_CASE("indicators: container copies are independent") {
    指标容器 a;
    a.设置(名称::取("x"), 平滑异同移动平均线::首次计算(1.0, 0));
    a.存均线(名称::取("SMA_2"), 1.0);
    // Copy construction and assignment both give containers whose later changes, including to the
    // moving-average map, do not reach each other.
    指标容器 b = a;
    CHECK(b.查找("x").macd() != nullptr && b.均线值(名称::取("SMA_2")) == std::optional<double>(1.0));
    b.设置(名称::取("x"), 指标值(相对强弱指数::首次计算(1.0, 0)));
    b.设置(名称::取("y"), 平滑异同移动平均线::首次计算(1.0, 0));
    b.存均线(名称::取("SMA_2"), 2.0);
    CHECK(a.查找("x").macd() != nullptr && !a.包含("y"));
    CHECK(a.均线值(名称::取("SMA_2")) == std::optional<double>(1.0));

    指标容器 c;
    c = b;
    b.存均线(名称::取("SMA_2"), 3.0);
    CHECK(c.均线值(名称::取("SMA_2")) == std::optional<double>(2.0));
    CHECK(c.包含("y") && c.查找("x").rsi() != nullptr);
}

// ---- Calculator ------------------------------------------------------------------------

TEST_CASE("calculator: default sets, first values then steps") {
    config::Kovra配置 cfg;
    cfg.指标计算方式 = 计算方式::高低均值;
    std::vector<Bar> seq;
    add(seq, bar(0, 10, 12, 8, 11), cfg);
    const kline::K线& b0 = *seq[0];
    // In 高低均值 mode the price is (12+8)/2 = 10. KDJ is fed the high, low and close directly
    // instead.
    const double x0 = 10.0;  // (12 + 8) * 0.5
    // The expected values show the configured defaults: MACD 13/31/11, RSI 13 with thresholds
    // 75/25 and average period 13, KDJ 13/5/5 with 80/20, and Bollinger 20 with multiplier 2.
    CHECK(same(*stored<平滑异同移动平均线>(b0, "macd"), 平滑异同移动平均线::首次计算(x0, b0.时间戳, 13, 31, 11)));
    CHECK(same(*stored<相对强弱指数>(b0, "rsi"), 相对强弱指数::首次计算(x0, b0.时间戳, 13, 75.0, 25.0, 13)));
    CHECK(same(*stored<随机指标>(b0, "kdj"), 随机指标::首次计算(12, 8, 11, b0.时间戳, 13, 5, 5, 80.0, 20.0)));
    CHECK(same(*stored<布林带>(b0, "boll"), 布林带::首次计算(x0, b0.时间戳, 20, 2.0)));
    CHECK(读指标(b0, [](const 指标容器& c) { return texts(c.有值名称表()); }) ==
          std::vector<std::string>{"macd", "rsi", "kdj", "boll", "均线", "单值"});

    // Every later bar equals the class step from the bar before, bit for bit.
    bool all_same = true;
    // Each bar's value must equal the class step from the value stored on the bar before, bitwise.
    for (int i = 1; i < 80; ++i) {
        const double p = wander(i);
        add(seq, bar(i, p, p + 2, p - 1.5, p + 0.5), cfg);
        const kline::K线& prev = *seq[i - 1];
        const kline::K线& cur = *seq[i];
        const double x = 取价(cur, cfg.指标计算方式);
        all_same &= same(*stored<平滑异同移动平均线>(cur, "macd"),
                         平滑异同移动平均线::增量计算(*stored<平滑异同移动平均线>(prev, "macd"), x, cur.时间戳));
        all_same &= same(*stored<相对强弱指数>(cur, "rsi"),
                         相对强弱指数::增量计算(*stored<相对强弱指数>(prev, "rsi"), x, cur.时间戳));
        all_same &= same(*stored<随机指标>(cur, "kdj"),
                         随机指标::增量计算(*stored<随机指标>(prev, "kdj"), cur.高, cur.低, cur.收盘价, cur.时间戳));
        all_same &= same(*stored<布林带>(cur, "boll"),
                         布林带::增量计算(*stored<布林带>(prev, "boll"), x, cur.时间戳));
    }
    CHECK(all_same);
    // After 80 bars both the KDJ window and the RSI average are full, so K and RSI_SMA exist.
    CHECK(stored<随机指标>(*seq.back(), "kdj")->K().has_value());
    CHECK(stored<相对强弱指数>(*seq.back(), "rsi")->RSI_SMA().has_value());
}

TEST_CASE("calculator: parameter-set lists replace the scalar sets") {
    config::Kovra配置 cfg;
    // The first MACD set also fills the standard "macd" slot. The Bollinger set named "boll" fills
    // the standard slot instead of adding a name, so only A, B and wide are added.
    cfg.MACD_参数列表 = {{"A", 5, 10, 4}, {"B", 7, 20, 3}};
    cfg.BOLL_参数列表 = {{"boll", 5, 1.5}, {"wide", 10, 3.0}};
    std::vector<Bar> seq;
    for (int i = 0; i < 30; ++i) add(seq, close_bar(i, wander(i)), cfg);
    const kline::K线& last = *seq.back();
    CHECK(读指标(last, [](const 指标容器& c) { return texts(c.有值名称表()); }) ==
          std::vector<std::string>{"macd", "rsi", "kdj", "boll", "均线", "单值", "A", "B", "wide"});
    const auto a = *stored<平滑异同移动平均线>(last, "A");
    CHECK(same(*stored<平滑异同移动平均线>(last, "macd"), a));
    CHECK(a.快线周期 == 5 && a.慢线周期 == 10 && a.信号周期 == 4);
    CHECK(stored<平滑异同移动平均线>(last, "B")->快线周期 == 7);
    CHECK(stored<布林带>(last, "boll")->周期 == 5 && stored<布林带>(last, "wide")->周期 == 10);

    // The chains keep the periods of their previous values even when the lists change.
    cfg.MACD_参数列表 = {{"A", 50, 100, 40}};
    add(seq, close_bar(30, 1.0), cfg);
    CHECK(stored<平滑异同移动平均线>(*seq.back(), "A")->快线周期 == 5);
    CHECK(!stored<平滑异同移动平均线>(*seq.back(), "B"));
}

TEST_CASE("calculator: a previous entry of another kind starts a new chain") {
    config::Kovra配置 cfg;
    std::vector<Bar> seq;
    add(seq, close_bar(0, 10.0), cfg);
    // The previous bar's "macd" entry now holds an RSI, so nothing can be stepped from it.
    改指标(*seq[0], [](指标容器& c) { c.设置(名称::macd(), 指标值(相对强弱指数::首次计算(1.0, 0))); });
    add(seq, close_bar(1, 12.0), cfg);
    // The MACD restarts as a first value at price 12. The RSI steps from 10 to 12, a rise only, so
    // it reads 100.
    CHECK(same(*stored<平滑异同移动平均线>(*seq[1], "macd"), 平滑异同移动平均线::首次计算(12.0, seq[1]->时间戳, 13, 31, 11)));
    // The RSI chain is untouched by that.
    CHECK(stored<相对强弱指数>(*seq[1], "rsi")->RSI() == std::optional<double>(100.0));
}

TEST_CASE("calculator: moving averages, with or without the indicators") {
    config::Kovra配置 cfg;
    cfg.计算指标 = false;
    // Type texts match exactly. Only "SMA" and "EMA" produce values; "sma", "ema" and the unknown
    // "WMA" produce none.
    cfg.均线_类型列表 = {"SMA", "sma", "EMA", "ema", "WMA"};
    cfg.均线_周期列表 = {3};
    std::vector<Bar> seq;
    // SMA_3 of the closes 1..4 averages what exists until three bars exist: 1, 1.5, 2, then
    // (2+3+4)/3 = 3.
    const double sma3[] = {1.0, 1.5, 2.0, 3.0};
    double ema = 0;
    for (int i = 0; i < 4; ++i) {
        add(seq, close_bar(i, i + 1.0), cfg);
        const kline::K线& b = *seq.back();
        CHECK(same(ma(b, "SMA_3"), sma3[i]));
        // EMA period 3 has α = 2/(3+1) = 0.5, and the first EMA is the price itself.
        ema = i == 0 ? 1.0 : (1 - 0.5) * ema + (i + 1.0) * 0.5;
        CHECK(same(ma(b, "EMA_3"), ema));
        CHECK(!ma(b, "sma_3") && !ma(b, "ema_3") && !ma(b, "WMA_3"));
        // With 计算指标 off, only the 均线 and 单值 entries have values.
        CHECK(读指标(b, [](const 指标容器& c) { return texts(c.有值名称表()); }) ==
              std::vector<std::string>{"均线", "单值"});
    }

    // Without a stored previous average the last q prices are summed; with one it slides.
    config::Kovra配置 plain;
    plain.计算指标 = false;
    std::vector<Bar> s2;
    for (int i = 0; i < 3; ++i) add(s2, close_bar(i, 0.1 * (i + 1)), plain);
    // The earlier bars were computed without moving averages, so there is nothing to slide from.
    // SMA_3 sums the last three prices and EMA starts at 0.4.
    add(s2, close_bar(3, 0.4), cfg);
    CHECK(same(ma(*s2.back(), "SMA_3"), (0.2 + 0.3 + 0.4) / 3));
    // Now a previous SMA exists, so it slides: previous + (0.7 − 0.2)/3, where 0.2 is the price
    // leaving the window.
    add(s2, close_bar(4, 0.7), cfg);
    CHECK(same(ma(*s2.back(), "SMA_3"), (0.2 + 0.3 + 0.4) / 3 + (0.7 - 0.2) / 3));
    CHECK(same(ma(*s2.back(), "EMA_3"), (1 - 0.5) * 0.4 + 0.7 * 0.5));

    // One list empty: no moving averages at all.
    cfg.均线_周期列表.clear();
    std::vector<Bar> s3;
    add(s3, close_bar(0, 1.0), cfg);
    CHECK(!ma(*s3[0], "SMA_3"));
}

TEST_CASE("calculator: edge inputs never fail") {
    config::Kovra配置 cfg;
    // An empty series is accepted and does nothing.
    指标计算器::计算并挂载(K线序列视图{}, cfg);  // nothing to do

    // The same bar twice in a row steps from its own values.
    std::vector<Bar> twice{close_bar(0, 5.0)};
    指标计算器::计算并挂载(twice, cfg);
    const auto first = *stored<平滑异同移动平均线>(*twice[0], "macd");
    // The same bar object is pushed again, so its predecessor is itself. Its MACD steps from its
    // own first value at price 5, keeping that value's timestamp.
    twice.push_back(twice[0]);
    指标计算器::计算并挂载(twice, cfg);
    CHECK(same(*stored<平滑异同移动平均线>(*twice[0], "macd"), 平滑异同移动平均线::增量计算(first, 5.0, first.时间戳)));

    // NaN prices and periods below 1 give meaningless numbers, never a crash.
    cfg.KDJ_参数列表 = {{"k0", 0, 0, 0}};
    cfg.BOLL_参数列表 = {{"b0", 0, 2.0}, {"bn", -3, 2.0}};
    cfg.RSI_周期列表 = {{"r0", 0}};
    cfg.MACD_参数列表 = {{"m", -1, 0, -1}};
    cfg.均线_类型列表 = {"SMA", "EMA"};
    cfg.均线_周期列表 = {0, 1, 2, 18446744073709551615ull};
    std::vector<Bar> seq;
    for (int i = 0; i < 25; ++i) add(seq, i % 5 == 2 ? bar(i, kNaN, kNaN, kNaN, kNaN) : close_bar(i, wander(i)), cfg);
    // A period of 0 gives a NaN SMA. The period 2^64−1 still yields a value under its full decimal
    // name.
    CHECK(std::isnan(*ma(*seq.back(), "SMA_0")));
    CHECK(ma(*seq.back(), "SMA_2").has_value() && ma(*seq.back(), "EMA_0").has_value());
    CHECK(ma(*seq.back(), "SMA_18446744073709551615").has_value());
    CHECK(stored<随机指标>(*seq.back(), "kdj")->N == 0);
}

// ---- Moving-average helpers ----------------------------------------------------------

TEST_CASE("moving-average helpers") {
    std::vector<Bar> three{close_bar(0, 1), close_bar(1, 2), close_bar(2, 3)};
    // With fewer bars than the period, the SMA averages every bar: (1+2+3)/3 = 2.
    CHECK_EQ(均线工具::增量SMA(three, 5, 计算方式::收), 2.0);
    CHECK_EQ(均线工具::增量SMA(three, 3, 计算方式::收), 2.0);

    std::vector<Bar> six;
    for (int i = 0; i < 6; ++i) six.push_back(close_bar(i, 0.1 * (i + 1) * (i + 1)));
    const auto v = [&](int i) { return six[i]->收盘价; };
    // Without a stored previous SMA, the last five prices are summed oldest first, then divided.
    CHECK(same(均线工具::增量SMA(six, 5, 计算方式::收), ((((v(1) + v(2)) + v(3)) + v(4)) + v(5)) / 5));
    // A stored SMA_5 on the bar before the last makes the helper slide: 7.25 + (v5 − v0)/5.
    改指标(*six[4], [](指标容器& c) { c.存均线(名称::取("SMA_5"), 7.25); });
    CHECK(same(均线工具::增量SMA(six, 5, 计算方式::收), 7.25 + (v(5) - v(0)) / 5));
    // The price mode applies to every bar read.
    CHECK(same(均线工具::增量SMA(three, 2, 计算方式::开), (2.0 + 3.0) / 2));

    // Without a previous EMA the result is the last price. With previous 10 and period 9, α = 0.2,
    // so 0.8·10 + 0.2·20 = 12.
    CHECK_EQ(均线工具::增量EMA(three, 9, 计算方式::收, std::nullopt), 3.0);
    std::vector<Bar> last20{close_bar(0, 5), close_bar(1, 20)};
    CHECK_EQ(均线工具::增量EMA(last20, 9, 计算方式::收, 10.0), 12.0);

    // A period below 1 gives a NaN SMA. The EMA call only has to return.
    for (std::int64_t p : {0, -4}) {
        CHECK(std::isnan(均线工具::增量SMA(three, p, 计算方式::收)));
        均线工具::增量EMA(three, p, 计算方式::收, 1.0);
    }
    // An empty bar sequence fails with this text in both helpers, even when a previous EMA is
    // given.
    CHECK_EQ(failure_of([] { 均线工具::增量SMA({}, 5, 计算方式::收); }), std::string("普K序列 不能为空"));
    CHECK_EQ(failure_of([] { 均线工具::增量EMA({}, 5, 计算方式::收, 1.0); }), std::string("普K序列 不能为空"));
    // If this call fails, the failure must be of the value kind; the check does not require it to
    // fail.
    try {
        均线工具::增量EMA({}, 5, 计算方式::收, std::nullopt);
    } catch (const 故障& e) {
        CHECK(e.种类() == 故障种类::取值);
    }
}

// ---- Indicators on bars ------------------------------------------------------------------

namespace {

// Each bar has high 2, low 1, open and close 1.5, 60 seconds apart. A given value becomes the
// histogram of an otherwise default MACD. nullopt leaves the bar without a snapshot.
std::vector<kline::K线指针> 带柱的序列(std::initializer_list<std::optional<double>> bars) {
    std::vector<kline::K线指针> out;
    std::int64_t i = 0;
    for (auto v : bars) {
        auto k = kline::K线::创建("t", i, 60, 60 * i, 2, 1, 1.5, 1.5, 0);
        if (v) {
            indicators::平滑异同移动平均线 m;
            m.MACD柱 = *v;
            indicators::改指标(*k, [&](indicators::指标容器& c) { c.设置(indicators::名称::macd(), m); });
        }
        out.push_back(std::move(k));
        ++i;
    }
    return out;
}

}  // namespace

TEST_CASE("bars: MACD area sums positive and negative histogram values") {
    // Histograms 1.5, −0.5, 0, none, −2: the positive sum is 1.5, the negative sum −2.5, the net
    // −1 and the absolute total 4. The bar without a value adds nothing.
    auto s = 带柱的序列({1.5, -0.5, 0.0, std::nullopt, -2.0});
    auto r = 获取MACD(s, *s[0], *s[4]);
    CHECK_EQ(r.阳, 1.5);
    CHECK_EQ(r.阴, -2.5);
    CHECK_EQ(r.合, -1.0);
    CHECK_EQ(r.总, 4.0);
    // 终 just before 始: empty; two before: refused
    r = 获取MACD(s, *s[3], *s[2]);
    CHECK_EQ(r.总, 0.0);
    bool refused = false;
    try {
        // An end bar two places before the start is refused with an internal failure.
        获取MACD(s, *s[3], *s[1]);
    } catch (const 故障& e) {
        refused = e.种类() == 故障种类::内部;
    }
    CHECK(refused);
    // a NaN histogram value makes the negative sum NaN
    auto n = 带柱的序列({1.0, std::nan("")});
    r = 获取MACD(n, *n[0], *n[1]);
    CHECK(std::isnan(r.阴) && r.阳 == 1.0);
}

TEST_CASE("bars: a bar without a snapshot reads as the empty container") {
    auto k = close_bar(0, 1.0);
    // A bar never computed has no snapshot. Reads, copies and the histogram then behave as for a
    // new container.
    CHECK(k->指标() == nullptr);
    CHECK(texts(指标副本(*k).名称表()) == texts(指标容器().名称表()));
    CHECK(读指标(*k, [](const 指标容器& c) { return c.查找(名称::macd()).macd() == nullptr; }));
    CHECK(!MACD柱(*k).has_value());
    // the calculator with nothing to compute attaches nothing
    config::Kovra配置 cfg;
    cfg.计算指标 = false;
    std::vector<Bar> seq{k};
    // With the indicators off and no moving averages set, nothing is computed, so no snapshot is
    // attached.
    指标计算器::计算并挂载(seq, cfg);
    CHECK(k->指标() == nullptr);
    // moving averages alone are still computed
    cfg.均线_类型列表 = {"SMA"};
    cfg.均线_周期列表 = {2};
    // A single bar gives SMA_2 = 1, its own close, and that average alone is enough to attach a
    // snapshot.
    指标计算器::计算并挂载(seq, cfg);
    CHECK(k->指标() != nullptr && ma(*k, "SMA_2") == std::optional<double>(1.0));
}

TEST_CASE("bars: snapshots are replaced whole, never changed in place") {
    config::Kovra配置 cfg;
    std::vector<Bar> seq{close_bar(0, 5.0)};
    指标计算器::计算并挂载(seq, cfg);
    // Snapshots are held by pointer, so holding this one keeps the values seen at this moment.
    const kline::指标快照 before = seq[0]->指标();
    CHECK(before != nullptr);
    const auto macd = *before->查找(名称::macd()).macd();

    // a deep copy shares the snapshot; changing the copy's leaves the original's alone
    auto copy = seq[0]->深拷贝();
    CHECK(copy->指标() == before);
    改指标(*copy, [](指标容器& c) { c = 指标容器(); });
    CHECK(copy->指标() != before && MACD柱(*copy) == std::nullopt);
    CHECK(seq[0]->指标() == before && same(MACD柱(*seq[0]), macd.MACD柱));

    // computing the bar again attaches a new snapshot; a reader holding the old one
    // still sees it as it was, and entries the pass does not write are kept
    改指标(*seq[0], [](指标容器& c) { c.存均线(名称::取("mine"), 3.0); });
    const kline::指标快照 held = seq[0]->指标();
    // Pushing the same bar again makes the pass recompute it, stepping from its own MACD. The old
    // snapshot that is still held must keep its values.
    seq.push_back(seq[0]);
    指标计算器::计算并挂载(seq, cfg);
    CHECK(seq[0]->指标() != held);
    CHECK(same(*held->查找(名称::macd()).macd(), macd));
    CHECK(same(*stored<平滑异同移动平均线>(*seq[0], "macd"), 平滑异同移动平均线::增量计算(macd, 5.0, macd.时间戳)));
    CHECK(ma(*seq[0], "mine") == std::optional<double>(3.0));
}
