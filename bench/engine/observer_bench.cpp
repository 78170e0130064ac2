// Feeding a long series of bars through the observer, engine only.
//
// The series is a bar file repeated lap after lap until it has N bars (lapped.h).
//
// For each configuration (indicators off, then the default one) a fresh observer takes
// the bars one at a time, as a live feed does: a new bar record, then the pipeline under
// the observer's write lock. The observer keeps every bar (some 800 bytes each), so the
// first round also pays for the kernel mapping that much fresh memory; the heap is then
// kept (no trimming) and later rounds reuse it, as a long-running process would, and as
// the Python process that runs the same rounds does. Reported: the first round's time
// per bar and the best of the others, the raw-bar and merged-bar counts, the merged
// bars per mark and the heap bytes the observer holds per bar. The merged sequence is
// checked as it is built: each merged bar covers the raw bars right after the one before
// it, together they cover every raw bar, and neighbours never contain each other.
//
// Usage: kovra_observer_bench <bar file> [bars] [rounds]   (defaults 1000000, 4).
// Prints one JSON line.
#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "business/loading.h"
#include "business/observer.h"
#include "config/config.h"
#include "kline/bar.h"
#include "lapped.h"
#include "kline/kovra_kline.h"
#include "types/fractal.h"

using namespace kovra;

namespace {

using bench::堆用量;
using bench::行情列;
using bench::绕圈;

struct 结果 {
    double ns每根 = 0.0;     // best of the rounds after the first (the first with one round)
    double 首轮ns每根 = 0.0;
    double 字节每根 = 0.0;
    std::size_t 普K数 = 0, 合并数 = 0, 分型数 = 0, 笔数 = 0, 中枢数 = 0;
    std::array<std::size_t, 分型结构::成员数 + 1> 标记数{};  // the last slot: no mark
    std::vector<std::size_t> 线段数, 线段中枢数;  // per level
    bool ok = false;
};

bool 合并序列完好(const std::vector<kline::KovraK指针>& K, std::size_t 普K数) {
    std::int64_t 下一 = 0;
    for (std::size_t i = 0; i < K.size(); ++i) {
        const kline::KovraK线& k = *K[i];
        if (k.原始起始序号() != 下一 || k.原始结束序号() < k.原始起始序号() || k.高() < k.低()) return false;
        下一 = k.原始结束序号() + 1;
        if (i > 0) {
            const kline::KovraK线& p = *K[i - 1];
            const bool 向上 = k.高() > p.高() && k.低() > p.低();
            const bool 向下 = k.高() < p.高() && k.低() < p.低();
            if (!向上 && !向下) return false;
        }
    }
    return 下一 == static_cast<std::int64_t>(普K数);
}

结果 运行(const std::string& 符号, std::int64_t 周期, const 行情列& s, bool 计算指标, int 轮数) {
    结果 r;
    r.ns每根 = 1e300;
    const std::size_t n = s.时间戳.size();
    for (int round = 0; round < 轮数; ++round) {
        auto cfg = std::make_shared<config::Kovra配置>();
        cfg->计算指标 = 计算指标;
        const std::size_t before = 堆用量();
        auto o = business::观察者::创建(符号, 周期, std::move(cfg));
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < n; ++i) {
            auto bar = kline::K线::创建(符号, 0, 周期, s.时间戳[i], s.高[i], s.低[i], s.开[i], s.收[i], s.量[i]);
            o->处理K线(std::move(bar));
        }
        const std::chrono::nanoseconds spent = std::chrono::steady_clock::now() - t0;
        const double ns = static_cast<double>(spent.count()) / static_cast<double>(n);
        if (round == 0) r.首轮ns每根 = ns;
        if (round > 0 || 轮数 == 1) r.ns每根 = std::min(r.ns每根, ns);
        if (round + 1 == 轮数) {
            r.字节每根 = static_cast<double>(堆用量() - before) / static_cast<double>(n);
            o->读([&](const business::观察者状态& st) {
                r.普K数 = st.普通K线序列.size();
                r.合并数 = st.KovraK线序列.size();
                r.分型数 = st.分型序列.size();
                r.笔数 = st.笔序列.size();
                r.中枢数 = st.笔_中枢序列.size();
                r.线段数.clear();
                r.线段中枢数.clear();
                for (const auto& level : st.线段序列组) r.线段数.push_back(level.size());
                for (const auto& level : st.中枢序列组) r.线段中枢数.push_back(level.size());
                for (const auto& k : st.KovraK线序列) {
                    const auto mark = k->分型();
                    ++r.标记数[mark ? mark->值() : 分型结构::成员数];
                }
                r.ok = r.普K数 == n && 合并序列完好(st.KovraK线序列, r.普K数);
            });
        }
    }
    return r;
}

void 打印(const char* 名, const 结果& r) {
    std::printf("\"%s\": {\"ns_per_bar\": %.1f, \"first_round_ns_per_bar\": %.1f, \"bytes_per_bar\": %.1f, "
                "\"raw\": %zu, \"merged\": %zu, \"fractals\": %zu, \"strokes\": %zu, \"stroke_hubs\": %zu, "
                "\"marks\": {",
                名, r.ns每根, r.首轮ns每根, r.字节每根, r.普K数, r.合并数, r.分型数, r.笔数, r.中枢数);
    for (int c = 0; c <= 分型结构::成员数; ++c) {
        const std::string name = c < 分型结构::成员数 ? std::string(分型结构::从代码(c).名称()) : "None";
        std::printf("%s\"%s\": %zu", c ? ", " : "", name.c_str(), r.标记数[c]);
    }
    std::printf("}, \"segments\": [");
    for (std::size_t i = 0; i < r.线段数.size(); ++i) std::printf("%s%zu", i ? ", " : "", r.线段数[i]);
    std::printf("], \"segment_hubs\": [");
    for (std::size_t i = 0; i < r.线段中枢数.size(); ++i) std::printf("%s%zu", i ? ", " : "", r.线段中枢数[i]);
    std::printf("], \"ok\": %s}", r.ok ? "true" : "false");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Freed memory stays with the process (see the file comment).
        const auto 参 = bench::准备(argc, argv, 4);
        if (!参) return 2;
        const int 轮数 = 参->轮数;
        const std::size_t n = 参->根数;
        const 行情列& s = 参->行情;
        const 结果 off = 运行(参->符号, 参->周期, s, false, 轮数);
        const 结果 on = 运行(参->符号, 参->周期, s, true, 轮数);
        const bool ok = off.ok && on.ok && off.合并数 == on.合并数;
        std::printf("{\"bars\": %zu, \"rounds\": %d, \"sizeof_bar\": %zu, \"sizeof_merged_bar\": %zu, ", n, 轮数,
                    sizeof(kline::K线), sizeof(kline::KovraK线));
        打印("indicators_off", off);
        std::printf(", ");
        打印("default", on);
        std::printf(", \"ok\": %s}\n", ok ? "true" : "false");
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
