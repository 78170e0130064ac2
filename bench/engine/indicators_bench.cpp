// Attaching the default indicators to a long series of bars, engine only.
//
// Builds N bars of a deterministic random walk, runs the calculator over them one bar
// at a time (as an analyzer does when bars arrive), and reports the time per bar and
// the heap bytes still held per bar afterwards: the bar record, its indicator values
// and their shared windows, and the handle in the series vector. The result is checked
// against values stepped by hand, so the benchmark doubles as a correctness check.
//
// Usage: kovra_engine_bench [bars]   (default 1000000). Prints one JSON line.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <vector>

#include "config/config.h"
#include "indicators/bar_values.h"
#include "indicators/calculator.h"
#include "kline/bar.h"

using namespace kovra;

namespace {

std::size_t 堆用量() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const config::Kovra配置 配置{};
    const auto 方案 = indicators::计算方案::由配置(配置);

    // Prices first, so that generating them is not part of either figure.
    std::mt19937_64 rng(20261213);
    std::normal_distribution<double> step(0.0, 1.0);
    std::vector<double> close(n);
    double price = 10000.0;
    for (auto& c : close) c = price += step(rng);

    const std::size_t before = 堆用量();
    std::vector<kline::K线指针> bars;
    bars.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double c = close[i], o = i ? close[i - 1] : c;
        bars.push_back(kline::K线::创建("bench", static_cast<std::int64_t>(i), 60,
                                        static_cast<std::int64_t>(60 * i), std::max(o, c) + 0.5,
                                        std::min(o, c) - 0.5, o, c, 1.0));
    }
    // Bar i is computed when the series holds bars 0..i, as when bars arrive one by one.
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < n; ++i)
        indicators::指标计算器::计算并挂载(std::span(bars.data(), i + 1), 方案);
    const std::chrono::nanoseconds spent = std::chrono::steady_clock::now() - t0;
    const std::size_t after = 堆用量();

    // Check: the last bar's values are the steps from the bar before it.
    bool ok = n < 2;
    if (n >= 2) {
        const auto prev = indicators::指标副本(*bars[n - 2]);
        const auto last = indicators::指标副本(*bars[n - 1]);
        const auto* pm = prev.查找(indicators::名称::macd()).macd();
        const auto* lm = last.查找(indicators::名称::macd()).macd();
        const auto* pk = prev.查找(indicators::名称::kdj()).kdj();
        const auto* lk = last.查找(indicators::名称::kdj()).kdj();
        const auto* pb = prev.查找(indicators::名称::boll()).boll();
        const auto* lb = last.查找(indicators::名称::boll()).boll();
        const auto* pr = prev.查找(indicators::名称::rsi()).rsi();
        const auto* lr = last.查找(indicators::名称::rsi()).rsi();
        const auto& k = *bars[n - 1];
        if (pm && lm && pk && lk && pb && lb && pr && lr) {
            const auto m = indicators::平滑异同移动平均线::增量计算(*pm, k.收盘价, k.时间戳);
            const auto kd = indicators::随机指标::增量计算(*pk, k.高, k.低, k.收盘价, k.时间戳);
            const auto b = indicators::布林带::增量计算(*pb, k.收盘价, k.时间戳);
            const auto r = indicators::相对强弱指数::增量计算(*pr, k.收盘价, k.时间戳);
            ok = m.MACD柱 == lm->MACD柱 && m.DIF() == lm->DIF() && kd.K() == lk->K() &&
                 kd.J() == lk->J() && b.上轨 == lb->上轨 && b.下轨 == lb->下轨 &&
                 r.RSI() == lr->RSI() && r.RSI_SMA() == lr->RSI_SMA();
        }
    }

    std::printf(
        "{\"bars\": %zu, \"ns_per_bar\": %.1f, \"bytes_per_bar\": %.1f, \"sizeof_bar\": %zu, "
        "\"sizeof_container\": %zu, \"ok\": %s}\n",
        n, static_cast<double>(spent.count()) / static_cast<double>(n),
        static_cast<double>(after - before) / static_cast<double>(n), sizeof(kline::K线),
        sizeof(indicators::指标容器), ok ? "true" : "false");
    return ok ? 0 : 1;
}
