// Where the time of the default pipeline goes, engine only: the lapped series (see
// lapped.h) fed one bar at a time through observers whose configurations switch the
// stages on one after another, in the order the pipeline runs them:
//
//   intake      the bar record, the raw list, merged bars and the candidate fractal
//   strokes     + 分析笔
//   stroke_hubs + 分析笔中枢
//   segments    + 分析线段 (every segment level)
//   hubs        + 分析线段中枢 (the hubs of every segment level)
//   extended    + 分析扩展线段 (extended and mixed extended segments and their hubs)
//   indicators  + 计算指标: the default configuration
//
// A stage's share is the time it adds over the configuration before it, divided by the
// default configuration's time. Each configuration is fed `rounds` times and the best
// round counts; the heap is kept between rounds (as observer_bench.cpp explains).
// Also printed: the heap bytes per bar the default observer holds, and what each stage
// adds to them.
//
// Usage: kovra_stages_bench <bar file> [bars] [rounds]   (defaults 1000000, 2).
// Prints one JSON line.
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "business/loading.h"
#include "business/observer.h"
#include "config/config.h"
#include "lapped.h"

using namespace kovra;

namespace {

struct 阶段 {
    const char* 名;
    void (*开)(config::Kovra配置&);
};

constexpr 阶段 阶段表[] = {
    {"intake", [](config::Kovra配置& c) {
         c.计算指标 = c.分析笔 = c.分析笔中枢 = c.分析线段 = c.分析线段中枢 = c.分析扩展线段 = false;
     }},
    {"strokes", [](config::Kovra配置& c) { c.分析笔 = true; }},
    {"stroke_hubs", [](config::Kovra配置& c) { c.分析笔中枢 = true; }},
    {"segments", [](config::Kovra配置& c) { c.分析线段 = true; }},
    {"hubs", [](config::Kovra配置& c) { c.分析线段中枢 = true; }},
    {"extended", [](config::Kovra配置& c) { c.分析扩展线段 = true; }},
    {"indicators", [](config::Kovra配置& c) { c.计算指标 = true; }},
};

}  // namespace

int main(int argc, char** argv) {
    try {
        const auto 参 = bench::准备(argc, argv, 2);
        if (!参) return 2;
        const std::string& 符号 = 参->符号;
        const std::int64_t 周期 = 参->周期;
        const std::size_t n = 参->根数;
        const int 轮数 = 参->轮数;
        const bench::行情列& s = 参->行情;
        config::Kovra配置 c;
        double 秒[std::size(阶段表)];
        double 字节[std::size(阶段表)] = {};
        for (std::size_t k = 0; k < std::size(阶段表); ++k) {
            阶段表[k].开(c);
            秒[k] = 1e300;
            for (int round = 0; round < 轮数; ++round) {
                const std::size_t before = bench::堆用量();
                auto o = business::观察者::创建(符号, 周期, std::make_shared<config::Kovra配置>(c));
                const auto t0 = std::chrono::steady_clock::now();
                for (std::size_t i = 0; i < n; ++i)
                    o->处理K线(kline::K线::创建(符号, 0, 周期, s.时间戳[i], s.高[i], s.低[i], s.开[i], s.收[i],
                                                  s.量[i]));
                const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - t0;
                秒[k] = std::min(秒[k], spent.count());
                字节[k] = static_cast<double>(bench::堆用量() - before) / static_cast<double>(n);
            }
        }
        // the last configuration must be the default one
        const bool ok = c == config::Kovra配置{};
        const double 全 = 秒[std::size(阶段表) - 1];
        std::printf("{\"bars\": %zu, \"rounds\": %d, \"default_bars_per_second\": %.0f, \"bytes_per_bar\": %.1f, "
                    "\"stages\": {",
                    n, 轮数, static_cast<double>(n) / 全, 字节[std::size(阶段表) - 1]);
        for (std::size_t k = 0; k < std::size(阶段表); ++k) {
            const double 增 = 秒[k] - (k ? 秒[k - 1] : 0.0);
            std::printf("%s\"%s\": {\"ns_per_bar\": %.1f, \"share\": %.3f, \"bytes_per_bar\": %.1f}", k ? ", " : "",
                        阶段表[k].名, 增 * 1e9 / static_cast<double>(n), 增 / 全, 字节[k] - (k ? 字节[k - 1] : 0.0));
        }
        std::printf("}, \"ok\": %s}\n", ok ? "true" : "false");
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
