// Checks of the run-extremes index against reading the bars one by one.
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "algorithm/run_extremes.h"
#include "check.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"

using namespace kovra;
using algorithm::区间;
using algorithm::区间极值;
using algorithm::区间极值索引;

namespace {

kline::KovraK指针 新K(std::int64_t i, double h, double l) {
    auto 普 = kline::K线::创建("x", i, 60, i * 60, h, l, h, l, 1);
    return std::make_shared<kline::KovraK线>(i * 60, h, l, 相对方向::向上, std::nullopt, i, 普);
}

bool 同(const algorithm::单侧极值& a, const algorithm::单侧极值& b) {
    if (a.有 != b.有) return false;
    if (a.有 && (a.值 != b.值 || a.早 != b.早 || a.晚 != b.晚)) return false;
    if (a.次有 != b.次有) return false;
    return !a.次有 || (a.次值 == b.次值 && a.次早 == b.次早 && a.次晚 == b.次晚);
}

// Values drawn from a small set, so that ties and repeated second extremes are common,
// with now and then a NaN.
double 取值(std::mt19937_64& rng) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::uint64_t x = rng() % 23;
    return x == 0 ? nan : static_cast<double>(x % 7);
}

}  // namespace

TEST_CASE("run extremes: the index answers as the bars read one by one") {
    std::mt19937_64 rng(7);
    std::vector<kline::KovraK指针> K;
    区间极值索引 idx;
    std::int64_t 号 = 0;
    for (int step = 0; step < 3000; ++step) {
        // Grow mostly; now and then take bars from the end and put new ones in their place.
        const std::uint64_t op = rng() % 100;
        if (op < 3 && !K.empty()) {
            K.resize(K.size() - std::min<std::size_t>(K.size(), 1 + rng() % 300));
        } else if (op == 3) {
            K.clear();
            idx.清空();
        } else {
            for (int j = 0; j < 16; ++j) {
                const double a = 取值(rng), b = 取值(rng);
                K.push_back(新K(号++, a, b));
            }
        }
        const kline::KovraK序列视图 v(K);
        for (int q = 0; q < 4 && !K.empty(); ++q) {
            std::size_t s = rng() % K.size(), e = rng() % (K.size() + 1);
            if (q == 0) s = 0, e = K.size();  // the whole sequence, up to the bars that may change
            if (e < s) std::swap(s, e);
            const 区间极值 want = 区间极值::读(v, {s, e});
            const 区间极值 got = idx.求(v, {s, e});
            CHECK_EQ(got.段.始, s);
            CHECK_EQ(got.段.终, e);
            CHECK(同(got.高, want.高));
            CHECK(同(got.低, want.低));
        }
    }
}

TEST_CASE("run extremes: joining two runs keeps first and last positions of equal values") {
    std::vector<kline::KovraK指针> K;
    const double 高[] = {5, 3, 5, 4, 4, 5, 4};
    for (std::int64_t i = 0; i < 7; ++i) K.push_back(新K(i, 高[i], 0));
    const kline::KovraK序列视图 v(K);
    区间极值 x = 区间极值::读(v, {0, 4});
    x.并(区间极值::读(v, {4, 7}));
    CHECK_EQ(x.高.值, 5.0);
    CHECK_EQ(x.高.早, 0u);
    CHECK_EQ(x.高.晚, 5u);
    CHECK_EQ(x.高.次值, 4.0);
    CHECK_EQ(x.高.次早, 3u);
    CHECK_EQ(x.高.次晚, 6u);
    CHECK(x.低.有 && !x.低.次有);  // every low is 0
    CHECK_EQ(x.段.终, 7u);
}
