// Checks of the MACD measures on hand-made bars whose histograms are chosen: the means
// and their empty cases, the end-bar tests, the range rules (absent bars, copies, the
// end just before the start, an inversion), the trend divergence flags, the runs, the
// crossing clusters and statistics.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "algorithm/macd_measures.h"
#include "check.h"
#include "measure_support.h"

using namespace kovra;
using namespace kovra::check;
using kline::K线指针;
namespace 算 = kovra::algorithm;

namespace {

std::vector<K线指针> 柱序列(const std::vector<std::optional<double>>& 柱, double 底价 = 10) {
    std::vector<K线指针> out;
    for (std::size_t i = 0; i < 柱.size(); ++i)
        out.push_back(柱K(static_cast<std::int64_t>(i), 底价 + 1 + static_cast<double>(i), 底价 + static_cast<double>(i), 柱[i]));
    return out;
}

std::string 分段文本(const std::vector<std::vector<double>>& v) {
    std::string s;
    for (const auto& r : v) {
        s += "[";
        for (double x : r) s += std::to_string(static_cast<int>(x)) + ",";
        s += "]";
    }
    return s;
}

}  // namespace

TEST_CASE("MACD means count bars without an entry in the divisor only") {
    const auto B = 柱序列({3.0, std::nullopt, -1.0, std::nullopt});
    const auto L = 线(B, 0, 3, true);
    CHECK_EQ(算::计算MACD柱子均值(B, *L), 1.0);
    CHECK_EQ(算::计算MACD柱子均值_阳(B, *L).value_or(-1), 3.0);
    CHECK_EQ(算::计算MACD柱子均值_阴(B, *L).value_or(-1), 1.0);
    // the end bar has no entry: every end-bar test is false
    CHECK(!算::武之全量MACD均值(B, *L) && !算::武之MACD均值(B, *L) && !算::武之MACD极值(B, *L));
}

TEST_CASE("MACD means of zeros, of copies and of absent bars are the empty results") {
    const auto Z = 柱序列({0.0, 0.0, 0.0});
    const auto LZ = 线(Z, 0, 2, true);
    CHECK(!算::计算MACD柱子均值_阳(Z, *LZ) && !算::计算MACD柱子均值_阴(Z, *LZ));
    CHECK_EQ(分段文本(算::计算MACD柱子分段(Z)), std::string("[0,0,0,]"));
    // equal copies are other records: the range is empty
    const auto B = 柱序列({2.0, -1.0, 4.0});
    const auto 副本 = 柱序列({2.0, -1.0, 4.0});
    const auto L = 线(B, 0, 2, true);
    CHECK_EQ(算::计算MACD柱子均值(副本, *L), 0.0);
    CHECK(!算::计算MACD柱子均值_阳(副本, *L) && !算::计算MACD柱子均值_阴(副本, *L));
    CHECK(!算::武之MACD极值(副本, *L));
    CHECK(算::线的普K({}, *L).empty());
}

TEST_CASE("the line range: end just before the start is empty, further before fails") {
    const auto B = 柱序列({1.0, 2.0, 3.0, 4.0});
    CHECK(算::线的普K(B, *线(B, 2, 1, true)).empty());
    CHECK_EQ(failure_of([&] { (void)算::计算MACD柱子均值(B, *线(B, 3, 1, true)); }),
             std::string("虚线.普K区间 终点在起点之前: 起点=3, 终点=1"));
    // a list that starts later: positions are relative to its first bar
    const std::vector<K线指针> 尾(B.begin() + 1, B.end());
    CHECK_EQ(算::线的普K(尾, *线(B, 1, 3, true)).size(), std::size_t{3});
}

TEST_CASE("end-bar tests against the means and the extreme") {
    // upward line, end histogram 0.5, positive mean (1 + 3 + 2 + 0.5 + 3.5)/5 = 2.0
    auto B = 柱序列({1.0, 3.0, 2.0, 3.5, 0.5});
    auto L = 线(B, 0, 4, true);
    CHECK(算::武之MACD均值(B, *L) && 算::武之MACD均值_阳(B, *L));
    CHECK(!算::武之MACD极值(B, *L));
    // end histogram −2.5 against the positive mean 2.0: |−2.5| ≥ 2.0
    B = 柱序列({1.0, 3.0, 2.0, 2.0, -2.5});
    L = 线(B, 0, 4, true);
    CHECK(!算::武之MACD均值(B, *L));
    CHECK(算::武之MACD极值(B, *L));  // x ≤ 0 compares with the smallest value
    // end histogram 0 compares with the smallest too
    B = 柱序列({1.0, 0.5, 0.0});
    CHECK(算::武之MACD极值(B, *线(B, 0, 2, true)));
    B = 柱序列({-1.0, 0.5, 0.0});
    CHECK(!算::武之MACD极值(B, *线(B, 0, 2, true)));
    // downward line: the negative mean; 全量 uses every bar
    B = 柱序列({-4.0, -2.0, 6.0, -1.0});
    L = 线(B, 0, 3, false);
    CHECK(算::武之MACD均值(B, *L) && 算::武之MACD均值_阴(B, *L));
    CHECK(算::武之全量MACD均值(B, *L));  // 1 < 13/4
    // the end bar is read from the line even when it is not in the list
    const std::vector<K线指针> 前三(B.begin(), B.begin() + 3);
    CHECK(!算::武之MACD极值(前三, *L) && !算::武之全量MACD均值(前三, *L));
}

TEST_CASE("trend divergence: flags per element, direction sets, ties and the last bar") {
    // upward: the histogram peaks at bar 1, the last bar makes a higher high with less
    std::vector<K线指针> B{柱K(0, 10, 9, 1.0, 1.0, 0.5), 柱K(1, 12, 10, 5.0, 4.0, 3.0), 柱K(2, 11, 10, -1.0, 2.0, 2.5),
                          柱K(3, 14, 12, 2.0, 3.0, 2.0)};
    auto r = 算::计算K线序列MACD趋向背驰(B, 相对方向::向上);
    CHECK(r[0] && r[1] && r[2]);
    // the largest histogram on the last bar itself: that flag is false
    B.back() = 柱K(3, 14, 12, 6.0, 3.0, 2.0);
    r = 算::计算K线序列MACD趋向背驰(B, 相对方向::向上);
    CHECK(!r[0] && r[1] && r[2]);
    // downward, with 向下缺口 read as 向下: lower low, less negative indicators
    std::vector<K线指针> D{柱K(0, 10, 9, -1.0, -1.0, -0.5), 柱K(1, 9, 7, -5.0, -4.0, -3.0),
                          柱K(2, 9, 8, 1.0, -2.0, -2.0), 柱K(3, 8, 6, -2.0, -3.0, -3.5)};
    for (相对方向 d : {相对方向::向下, 相对方向::向下缺口, 相对方向::顺}) {
        r = 算::计算K线序列MACD趋向背驰(D, d);
        CHECK(r[0] && r[1] && !r[2]);  // DEA: |−3.5| is the largest, at the last bar
    }
    // upward over a falling list: no new high; an empty list: all false
    r = 算::计算K线序列MACD趋向背驰(D, 相对方向::向上);
    CHECK(!r[0] && !r[1] && !r[2]);
    r = 算::计算K线序列MACD趋向背驰({}, 相对方向::向上);
    CHECK(!r[0] && !r[1] && !r[2]);
    // a last bar without an entry: all false
    D.push_back(柱K(4, 7, 5));
    r = 算::计算K线序列MACD趋向背驰(D, 相对方向::向下);
    CHECK(!r[0] && !r[1] && !r[2]);
}

TEST_CASE("histogram runs, crossing clusters and statistics") {
    CHECK_EQ(分段文本(算::计算MACD柱子分段(柱序列({1.0, 2.0, -1.0, 0.0, 3.0}))), std::string("[1,2,][-1,0,][3,]"));
    CHECK_EQ(分段文本(算::计算MACD柱子分段(柱序列({std::nullopt, 1.0}))), std::string(""));
    CHECK_EQ(分段文本(算::计算MACD柱子分段(柱序列({1.0, std::nullopt, 2.0}))), std::string("[1,2,]"));

    const std::vector<std::int32_t> 标记{0, 1, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    auto c = 算::密集区域按间隔(标记, 5, 2);
    CHECK_EQ(c.size(), std::size_t{1});
    CHECK(c[0].始 == 1 && c[0].终 == 3 && c[0].数 == 2);
    CHECK_EQ(算::密集区域按间隔(标记, 7, 3).size(), std::size_t{1});
    CHECK(算::密集区域按间隔({}, 5, 0).empty());

    // DIF/DEA: golden cross at 1, death cross at 2, DIF crossing zero up at 1 and down at 2
    std::vector<K线指针> B{柱K(0, 2, 1, 0.0, -1.0, -0.5), 柱K(1, 2, 1, 0.0, 0.5, 0.0), 柱K(2, 2, 1, 0.0, -0.2, 0.1),
                          柱K(3, 2, 1), 柱K(4, 2, 1, 0.0, -0.2, 0.1)};
    auto s = 算::统计MACD行为(B, 8, 2);
    CHECK(s.DIF上穿0 == 1 && s.DIF下穿0 == 1 && s.DEA上穿0 == 1 && s.DEA下穿0 == 0);
    CHECK(s.金叉次数 == 1 && s.死叉次数 == 1);
    CHECK(s.密集交叉区域.size() == 1 && s.密集交叉区域[0].始 == 1 && s.密集交叉区域[0].终 == 2);
    s = 算::统计MACD行为(std::vector<K线指针>{B[0]}, 8, 3);
    CHECK(s.金叉次数 == 0 && s.DIF上穿0 == 0 && s.密集交叉区域.empty());
}
