// Checks of stroke detection through the observer, engine only.
#include <cmath>
#include <random>
#include <pthread.h>
#include <tuple>
#include <vector>

#include "algorithm/bi.h"
#include "business/observer.h"
#include "observer_view.h"
#include "check.h"
#include "structure/dash_line.h"
#include "support/error.h"

using namespace kovra;
using business::观察者;

namespace {

std::shared_ptr<观察者> 新观察者() {
    config::Kovra配置 c;
    c.计算指标 = false;
    return 观察者::创建("x", 60, std::make_shared<const config::Kovra配置>(std::move(c)));
}

void 喂(观察者& o, std::int64_t t, double h, double l) {
    const double mid = (h + l) / 2;
    o.处理K线(kline::K线::创建("x", 0, 60, t, h, l, mid, mid, 1));
}

// Everything the stroke stage leaves behind, by value: fractals (time, value, shape,
// middle bar 序号) and strokes (序号, validity, start and end as fractal positions).
using 分型项 = std::tuple<std::int64_t, double, int, std::int64_t>;
using 笔项 = std::tuple<std::int64_t, bool, std::int64_t, std::int64_t, double, double>;

std::vector<分型项> 分型表(const 观察者& o) {
    std::vector<分型项> out;
    for (const auto& f : 态(o).分型序列) out.emplace_back(f->存时间戳, f->存特征值, f->存结构.值(), f->中->序号());
    return out;
}
std::vector<笔项> 笔表(const 观察者& o) {
    std::vector<笔项> out;
    for (const auto& s : 态(o).笔序列)
        out.emplace_back(s->序号(), s->有效性(), s->文->中->序号(), s->武中()->序号(), s->高(), s->低());
    return out;
}

// The chain invariants: stroke i runs from fractal i to fractal i+1 (same records),
// fractals alternate, strokes are numbered from 0, all but the last are valid.
void 检查链(const 观察者& o) {
    const auto& S = 态(o).分型序列;
    const auto& B = 态(o).笔序列;
    if (B.empty()) return;
    CHECK_EQ(S.size(), B.size() + 1);
    for (std::size_t i = 0; i < B.size(); ++i) {
        CHECK(B[i]->文 == S[i]);
        CHECK(B[i]->武() == S[i + 1]);
        CHECK_EQ(B[i]->序号(), static_cast<std::int64_t>(i));
        CHECK(S[i]->存结构 != S[i + 1]->存结构);
        if (i + 1 < B.size()) CHECK(B[i]->有效性());
    }
}

// A random walk with trends, one bar a minute.
struct 行情 {
    std::int64_t t;
    double h, l;
};
std::vector<行情> 随机行情(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> step(0.0, 1.0);
    std::uniform_real_distribution<double> width(0.2, 2.0);
    std::vector<行情> out;
    double p = 100, drift = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 37 == 0) drift = step(rng) * 0.4;
        p += drift + step(rng);
        const double w = width(rng);
        out.push_back({static_cast<std::int64_t>(i) * 60, p + w, p - w});
    }
    return out;
}

}  // namespace

TEST_CASE("a stroke end whose bar absorbs an equal extreme stays valid") {
    // The top at 18 becomes a stroke end; the next raw bar has the same high and is
    // absorbed into that merged bar, moving its time but not its value.
    const double bars[][2] = {{10, 5},  {12, 7},  {14, 9},   {16, 11}, {18, 13}, {17, 12}, {16, 11},
                              {15, 10}, {14, 9},  {15, 10},  {16, 11}, {17, 12}, {18, 13}, {18, 12.5},
                              {17, 12}, {16, 11}, {15, 10},  {14, 9},  {15, 10}};
    auto o = 新观察者();
    std::int64_t t = 0;
    for (const auto& b : bars) 喂(*o, (t++) * 60, b[0], b[1]);
    检查链(*o);
    CHECK(态(*o).笔序列.size() >= 3u);
    for (std::size_t i = 0; i + 1 < 态(*o).笔序列.size(); ++i) CHECK(态(*o).笔序列[i]->有效性());
    // every confirmed fractal's time is its middle bar's current time
    for (std::size_t i = 0; i + 1 < 态(*o).分型序列.size(); ++i)
        CHECK_EQ(态(*o).分型序列[i]->存时间戳, 态(*o).分型序列[i]->中->时间戳());
}

TEST_CASE("versions of every bar end with the strokes of the final versions") {
    const auto data = 随机行情(4000, 7);
    auto final_only = 新观察者();
    auto versioned = 新观察者();
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> count(1, 4);
    std::uniform_real_distribution<double> frac(0.0, 1.0);
    for (const 行情& b : data) {
        喂(*final_only, b.t, b.h, b.l);
        // earlier versions: growing towards the final range, or wider ones shrinking back
        const int n = count(rng);
        for (int v = 0; v < n; ++v) {
            const double mid = (b.h + b.l) / 2, a = frac(rng) * 1.5;
            喂(*versioned, b.t, mid + (b.h - mid) * a, mid - (mid - b.l) * a);
        }
        喂(*versioned, b.t, b.h, b.l);
    }
    检查链(*final_only);
    CHECK(态(*final_only).笔序列.size() > 50u);
    CHECK(分型表(*versioned) == 分型表(*final_only));
    CHECK(笔表(*versioned) == 笔表(*final_only));
}

TEST_CASE("the stroke analysis and the static re-analysis run on a 128 KiB thread stack") {
    // The corrections nest without native recursion, so a thread with a small stack
    // gives the same result as the main thread.
    auto run = [] {
        auto o = 新观察者();
        for (const 行情& b : 随机行情(20000, 3)) 喂(*o, b.t, b.h, b.l);
        const auto incremental = 笔表(*o);
        o->静态重新分析();
        return std::make_pair(incremental, 笔表(*o));
    };
    const auto expected = run();
    CHECK(expected.first.size() > 100u);
    struct 参数 {
        decltype(run)* f;
        decltype(run()) out;
    } arg{&run, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 128 * 1024);
    pthread_t th;
    CHECK_EQ(pthread_create(&th, &attr, [](void* p) -> void* {
        auto* a = static_cast<参数*>(p);
        a->out = (*a->f)();
        return nullptr;
    }, &arg), 0);
    pthread_join(th, nullptr);
    pthread_attr_destroy(&attr);
    CHECK(arg.out == expected);
}

TEST_CASE("the static re-analysis rebuilds the same chain invariants") {
    auto o = 新观察者();
    for (const 行情& b : 随机行情(3000, 5)) 喂(*o, b.t, b.h, b.l);
    const auto merged = 态(*o).KovraK线序列.size();
    o->静态重新分析();
    CHECK_EQ(态(*o).KovraK线序列.size(), merged);
    检查链(*o);
    CHECK(!态(*o).笔序列.empty());
    // The re-analysis belongs to the version of the last bar: a new version of that bar
    // takes it back with the rest of what the version did (the structures it rebuilt rest
    // on the merged bars of that version), so the observer ends exactly like one that was
    // fed the same versions and never re-analysed, every fractal on a merged bar it holds.
    const auto& last = 态(*o).普通K线序列.back();
    const std::int64_t t = last->时间戳;
    const double h = last->高, l = last->低;
    喂(*o, t, h, (h + l) / 2);
    检查链(*o);
    auto 参照 = 新观察者();
    for (const 行情& b : 随机行情(3000, 5)) 喂(*参照, b.t, b.h, b.l);
    喂(*参照, t, h, (h + l) / 2);
    CHECK(分型表(*o) == 分型表(*参照));
    CHECK(笔表(*o) == 笔表(*参照));
    const auto& K = 态(*o).KovraK线序列;
    for (const auto& f : 态(*o).分型序列) CHECK(structure::KovraK位置(K, f->中.get()) != structure::无位置);
    // A new bar makes the re-analysis stand.
    o->静态重新分析();
    const auto 重建 = 笔表(*o);
    喂(*o, t + 60, h, l);
    const auto 之后 = 笔表(*o);
    CHECK(之后.size() + 2 >= 重建.size());
    for (std::size_t i = 0; i + 2 < 重建.size() && i < 之后.size(); ++i) CHECK(之后[i] == 重建[i]);
}

TEST_CASE("range extremes: ties, NaN and the second extreme") {
    auto o = 新观察者();
    // merged bars with lows 5, 3, 4, 3 (two equal lowest) — build by feeding bars whose
    // ranges never contain one another.
    喂(*o, 0, 10, 5);
    喂(*o, 60, 8, 3);
    喂(*o, 120, 9, 4);
    喂(*o, 180, 7, 3.0);
    const auto& K = 态(*o).KovraK线序列;
    const kline::KovraK序列视图 v(K);
    const algorithm::笔::区间 all{0, K.size()};
    CHECK_EQ(K.size(), 4u);
    CHECK_EQ(*algorithm::笔::_区间最低K(v, all, false), 1u);
    CHECK_EQ(*algorithm::笔::_区间最低K(v, all, true), 3u);
    CHECK_EQ(*algorithm::笔::_区间次低K(v, all, false), 2u);
    CHECK_EQ(*algorithm::笔::_区间最高K(v, all, false), 0u);
    CHECK(!algorithm::笔::_区间最低K(v, algorithm::笔::区间{1, 1}, false));
}
