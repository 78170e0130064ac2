// Checks of observers used from several threads at once, engine only.
//
// Feeders, readers and a configuration writer share one observer; two more observers
// run side by side on threads of their own; a multi-timeframe analyzer is fed while its
// observers are read and dumped. Every ordinary run checks that what comes
// out equals a run of the same bars on one thread and that readers only ever see whole
// states. Built with ThreadSanitizer (KOVRA_SANITIZE=thread, target kovra_thread_checks,
// which runs these checks alone) the same runs also report every access that the
// observer's lock and the records' own locks leave unordered.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "business/multi_frame.h"
#include "business/observer.h"
#include "check.h"
#include "config/config.h"
#include "kline/bar.h"
#include "structure/dash_line.h"
#include "structure/hub.h"
#include "structure/segment_feature.h"

using namespace kovra;
using business::观察者;
using business::观察者状态;

namespace {

// One version of a bar: the still-forming bar comes several times with the same time,
// the last version being the final bar.
struct 版本 {
    std::int64_t t;
    double 开, 高, 低, 收;
};

// A random walk of `n` bars; every bar comes first in two wider versions, then as it
// ends, so that the forming-bar undo runs on every bar.
std::vector<版本> 行情(unsigned 种子, int n) {
    std::mt19937_64 rng(种子);
    std::normal_distribution<double> step(0.0, 1.0);
    std::vector<版本> out;
    out.reserve(static_cast<std::size_t>(n) * 3);
    double p = 100;
    for (int i = 0; i < n; ++i) {
        const double o = p, c = p + step(rng);
        const double h = std::max(o, c) + std::fabs(step(rng)) * 0.5;
        const double l = std::min(o, c) - std::fabs(step(rng)) * 0.5;
        p = c;
        const std::int64_t t = 60 * static_cast<std::int64_t>(i);
        for (int v = 0; v < 2; ++v) {
            const double widen = std::fabs(step(rng));
            out.push_back({t, o, h + widen, l - widen, c});
        }
        out.push_back({t, o, h, l, c});
    }
    return out;
}

std::shared_ptr<const config::Kovra配置> 配置() {
    config::Kovra配置 c;
    c.计算指标 = true;
    return std::make_shared<const config::Kovra配置>(std::move(c));
}

kline::K线指针 造(const 版本& v) { return kline::K线::创建("x", 0, 60, v.t, v.高, v.低, v.开, v.收, 1); }

void 单线程喂(观察者& o, const std::vector<版本>& bars) {
    for (const auto& v : bars) o.处理K线(造(v));
}

// What the analysis made, as plain values: merged bars, strokes, every level of
// segments and hubs. Two runs of the same bars must agree on all of it.
using 线项 = std::tuple<std::int64_t, std::string, std::int64_t, std::int64_t, bool, double, double>;
using 枢项 = std::tuple<std::int64_t, std::string, std::size_t, double, double>;
struct 结果 {
    std::vector<std::tuple<std::int64_t, double, double, std::int64_t>> 合并;
    std::vector<std::vector<线项>> 线;  // strokes, then each level of each line group
    std::vector<std::vector<枢项>> 枢;  // stroke hubs, then each level of each hub group
    bool operator==(const 结果&) const = default;
};

std::vector<线项> 线表(const 序列<structure::虚线指针>& s) {
    std::vector<线项> out;
    for (const auto& x : s) {
        const auto [h, l] = x->高低();
        out.emplace_back(x->序号(), x->标识(), x->文->时间戳(), x->武()->时间戳(), x->有效性(), h, l);
    }
    return out;
}

std::vector<枢项> 枢表(const 序列<structure::中枢指针>& s) {
    std::vector<枢项> out;
    for (const auto& h : s) out.emplace_back(h->序号(), h->标识(), h->基础数量(), h->高(), h->低());
    return out;
}

结果 结果之(const 观察者& o) {
    return o.读([](const 观察者状态& s) {
        结果 r;
        for (const auto& k : s.KovraK线序列) r.合并.emplace_back(k->时间戳(), k->高(), k->低(), k->原始结束序号());
        r.线.push_back(线表(s.笔序列));
        for (const auto* g : {&s.线段序列组, &s.扩展线段序列组, &s.混合扩展线段序列组})
            for (const auto& level : *g) r.线.push_back(线表(level));
        r.枢.push_back(枢表(s.笔_中枢序列));
        for (const auto* g : {&s.中枢序列组, &s.扩展中枢序列组, &s.混合扩展中枢序列组})
            for (const auto& level : *g) r.枢.push_back(枢表(level));
        return r;
    });
}

std::size_t 笔数(const 结果& r) { return r.线.front().size(); }
std::size_t 笔中枢数(const 结果& r) { return r.枢.front().size(); }

// The reference: the same bars through a fresh observer on this thread alone.
结果 单线程结果(const std::vector<版本>& bars) {
    auto o = 观察者::创建("x", 60, 配置());
    单线程喂(*o, bars);
    return 结果之(*o);
}

// What a reader saw that a whole state never shows.
struct 读者发现 {
    int 读次数 = 0;
    int 原始K线倒退 = 0;   // the raw-bar count went down between two reads
    int 笔不相接 = 0;      // the last two strokes do not meet (end fractal of one, start of the next)
    int 笔高低颠倒 = 0;    // a stroke whose low is above its high
    int 中枢不整 = 0;      // a hub with fewer than three lines or its zone upside down
    int 失败 = 0;          // a read that threw
};

// Reads the observer the ways a client does until `停`: under the read lock (counts,
// the last two strokes, the last stroke hub) and, as a client that keeps a record does,
// the last stroke and hub through their own locks after the observer's lock is gone.
读者发现 读到停(const 观察者& o, const std::atomic<bool>& 停) {
    读者发现 f;
    std::size_t 上次原始 = 0;
    while (!停.load(std::memory_order_acquire)) {
        try {
            structure::虚线指针 末笔;
            structure::虚线指针 末段;
            structure::中枢指针 末枢;
            structure::虚线指针 末扩;
            structure::中枢指针 末扩枢;
            o.读([&](const 观察者状态& s) {
                if (s.普通K线序列.size() < 上次原始) ++f.原始K线倒退;
                上次原始 = s.普通K线序列.size();
                const auto& 笔 = s.笔序列;
                if (笔.size() >= 2 && 笔[笔.size() - 2]->武() != 笔.back()->文) ++f.笔不相接;
                if (!笔.empty()) 末笔 = 笔.back();
                if (!s.笔_中枢序列.empty()) 末枢 = s.笔_中枢序列.back();
                if (!s.线段序列组.empty() && !s.线段序列组[0].empty()) 末段 = s.线段序列组[0].back();
                if (!s.扩展线段序列组.empty() && !s.扩展线段序列组[0].empty()) 末扩 = s.扩展线段序列组[0].back();
                if (!s.扩展中枢序列组.empty() && !s.扩展中枢序列组[0].empty()) 末扩枢 = s.扩展中枢序列组[0].back();
            });
            if (末笔) {
                const auto [h, l] = 末笔->高低();
                if (l > h) ++f.笔高低颠倒;
                (void)末笔->标识();
                (void)末笔->序号();
                (void)末笔->武()->时间戳();
            }
            if (末段) {
                // the segment the engine is still growing, through its own locks: its
                // text reads the feature elements, lines and gap
                (void)structure::文本(*末段);
                for (const auto& e : 末段->特征序列())
                    if (e) (void)e->高低();
                (void)末段->基础序列();
                (void)末段->合_中枢序列();
                (void)末段->读内枢记(2);
            }
            if (末扩) {
                // the extended segment the engine rebuilds and grows: its span reads
                // every line it holds
                (void)structure::文本(*末扩);
                const auto [h, l] = 末扩->高低();
                if (l > h) ++f.笔高低颠倒;
                (void)末扩->基础序列();
            }
            if (末扩枢) {
                (void)末扩枢->读验证记();
                (void)末扩枢->区间();
            }
            if (末枢) {
                if (末枢->基础数量() < 3 || 末枢->高() < 末枢->低()) ++f.中枢不整;
                (void)末枢->标识();
                (void)末枢->离开段();
            }
        } catch (const std::exception& e) {
            if (f.失败++ == 0) std::cerr << "reader: " << e.what() << '\n';
        }
        ++f.读次数;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return f;
}

void 检查读者(const 读者发现& f) {
    CHECK(f.读次数 > 0);
    CHECK_EQ(f.原始K线倒退, 0);
    CHECK_EQ(f.笔不相接, 0);
    CHECK_EQ(f.笔高低颠倒, 0);
    CHECK_EQ(f.中枢不整, 0);
    CHECK_EQ(f.失败, 0);
}

// Runs `f` on a new thread; a failure there is kept in `错` for the checking thread
// instead of ending the program.
std::thread 开线程(std::function<void()> f, std::string& 错) {
    return std::thread([f = std::move(f), &错] {
        try {
            f();
        } catch (const std::exception& e) {
            错 = e.what();
        }
    });
}

constexpr int 根数 = 800;

}  // namespace

TEST_CASE("two feeders, two readers and a configuration writer on one observer end as one thread does") {
    const auto bars = 行情(21, 根数);
    const 结果 expected = 单线程结果(bars);
    // Otherwise the comparison at the end would be over next to nothing.
    CHECK(笔数(expected) > 30u);
    CHECK(笔中枢数(expected) > 3u);

    auto o = 观察者::创建("x", 60, 配置());
    std::atomic<bool> 停{false};
    std::atomic<int> 替换次数{0};
    // The feeders take turns in the order the write lock admits them; each takes the
    // next version under that lock, so the observer sees the versions in order.
    std::size_t 下一个 = 0;  // guarded by the observer's write lock
    auto feeder = [&](std::size_t 次数) {
        for (std::size_t i = 0; i < 次数; ++i)
            o->处理K线以([&](const 观察者状态&) { return 造(bars[下一个++]); });
    };
    std::vector<读者发现> 发现(2);
    std::vector<std::thread> 读者;
    for (auto& f : 发现) 读者.emplace_back([&] { f = 读到停(*o, 停); });
    // An equal configuration in a new record: the run's results must not change, but
    // the pipeline's configuration and indicator plan are swapped under its feet.
    std::thread 配置者([&] {
        while (!停.load(std::memory_order_acquire)) {
            o->替换配置(配置());
            替换次数.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::string 错a, 错b;
    std::thread a = 开线程([&] { feeder(bars.size() / 2); }, 错a);
    std::thread b = 开线程([&] { feeder(bars.size() - bars.size() / 2); }, 错b);
    a.join();
    b.join();
    停.store(true, std::memory_order_release);
    配置者.join();
    for (auto& t : 读者) t.join();

    CHECK_EQ(错a, "");
    CHECK_EQ(错b, "");
    CHECK_EQ(下一个, bars.size());
    CHECK(替换次数.load() > 0);
    for (const auto& f : 发现) 检查读者(f);
    const 结果 got = 结果之(*o);
    CHECK_EQ(笔数(got), 笔数(expected));
    CHECK_EQ(笔中枢数(got), 笔中枢数(expected));
    CHECK(got == expected);
}

TEST_CASE("two observers fed on two threads side by side end as each does alone") {
    // Each pipeline uses per-thread caches and block pools and process-wide names and
    // counters; none of that may mix the two runs.
    const std::vector<std::vector<版本>> 两组 = {行情(21, 根数), 行情(22, 根数)};
    std::vector<结果> expected;
    for (const auto& bars : 两组) expected.push_back(单线程结果(bars));

    std::vector<std::shared_ptr<观察者>> 观察者们;
    for (std::size_t i = 0; i < 两组.size(); ++i) 观察者们.push_back(观察者::创建("x", 60, 配置()));
    std::vector<std::string> 错(两组.size());
    std::vector<std::thread> 线程;
    for (std::size_t i = 0; i < 两组.size(); ++i)
        线程.push_back(开线程([&, i] { 单线程喂(*观察者们[i], 两组[i]); }, 错[i]));
    for (auto& t : 线程) t.join();

    for (std::size_t i = 0; i < 两组.size(); ++i) {
        CHECK_EQ(错[i], "");
        const 结果 got = 结果之(*观察者们[i]);
        CHECK_EQ(笔数(got), 笔数(expected[i]));
        CHECK(got == expected[i]);
    }
    CHECK(!(expected[0] == expected[1]));
}

TEST_CASE("an analyzer fed while its observers are read and dumped ends as one thread does") {
    // The feed holds the analyzer's lock and takes each observer's write lock in turn;
    // readers and the dump take the observers' read locks on their own.
    const auto bars = 行情(23, 根数 * 2);
    auto 喂 = [&](business::立体分析器& a) {
        for (const auto& v : bars) a.投喂K线({v.t, v.开, v.高, v.低, v.收, 1}, 60);
    };
    business::立体分析器 一("x", {60, 180}, 配置(), {});
    喂(一);
    business::立体分析器 多("x", {60, 180}, 配置(), {});
    std::atomic<bool> 停{false};
    std::vector<读者发现> 发现(2);
    std::vector<std::thread> 读者;
    读者.emplace_back([&] { 发现[0] = 读到停(*多.观察者of(60), 停); });
    读者.emplace_back([&] { 发现[1] = 读到停(*多.观察者of(180), 停); });
    const std::filesystem::path 根 = std::filesystem::temp_directory_path() / "kovra-thread-check-multi-frame";
    int 转存次数 = 0;
    std::string 错转存, 错喂;
    std::thread 转存者 = 开线程([&] {
        while (!停.load(std::memory_order_acquire)) {
            if (多.测试_保存数据(根.native()).empty()) throw std::runtime_error("dump failed");
            ++转存次数;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }, 错转存);
    std::thread 喂者 = 开线程([&] { 喂(多); }, 错喂);
    喂者.join();
    停.store(true, std::memory_order_release);
    转存者.join();
    for (auto& t : 读者) t.join();
    std::filesystem::remove_all(根);

    CHECK_EQ(错喂, "");
    CHECK_EQ(错转存, "");
    CHECK(转存次数 > 0);
    for (const auto& f : 发现) 检查读者(f);
    for (std::int64_t p : {60, 180}) {
        const 结果 want = 结果之(*一.观察者of(p));
        CHECK(笔数(want) > 10u);
        CHECK(结果之(*多.观察者of(p)) == want);
    }
}
