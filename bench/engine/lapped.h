// The benchmark series: a bar file repeated lap after lap until it has N bars. Even laps
// run it as recorded, odd laps run it backwards in time (bars in reverse order, open and
// close swapped, high, low and volume kept). Laps therefore join without a price jump
// and prices stay within the recorded range, and each lap starts one file span later,
// so timestamps keep rising. bench/test_bench_observer.py builds the same series.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "business/loading.h"
#include "kline/bar.h"

namespace kovra::bench {

struct 行情列 {
    std::vector<std::int64_t> 时间戳;
    std::vector<double> 开, 高, 低, 收, 量;
};

inline 行情列 绕圈(const std::vector<kline::K线指针>& 文件, std::size_t n) {
    const std::size_t m = 文件.size();
    const std::int64_t 圈长 = 文件.back()->时间戳 - 文件.front()->时间戳 + 60;
    行情列 s;
    for (auto* v : {&s.开, &s.高, &s.低, &s.收, &s.量}) v->reserve(n);
    s.时间戳.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t 圈 = i / m, j = i % m;
        const bool 倒放 = 圈 % 2 == 1;
        const kline::K线& k = *文件[倒放 ? m - 1 - j : j];
        const std::int64_t 偏移 = 倒放 ? 文件.back()->时间戳 - k.时间戳 : k.时间戳 - 文件.front()->时间戳;
        s.时间戳.push_back(文件.front()->时间戳 + static_cast<std::int64_t>(圈) * 圈长 + 偏移);
        s.开.push_back(倒放 ? k.收盘价 : k.开盘价);
        s.收.push_back(倒放 ? k.开盘价 : k.收盘价);
        s.高.push_back(k.高);
        s.低.push_back(k.低);
        s.量.push_back(k.成交量);
    }
    return s;
}

// Heap bytes in use (glibc).
inline std::size_t 堆用量() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What a benchmark program runs on, from its arguments "<bar file> [bars] [rounds]".
struct 运行参数 {
    std::string 符号;
    std::int64_t 周期 = 0;
    std::size_t 根数 = 0;
    int 轮数 = 1;
    行情列 行情;
};

// Reads the arguments and the bar file and builds the lapped series; prints the usage
// or the problem and gives nothing when they do not serve. Freed memory stays with the
// process from here on (the trim threshold raised, 32 MiB keeping the sequences'
// buffers on the heap), as in a long-running process. May throw the file's failure.
inline std::optional<运行参数> 准备(int argc, char** argv, int 默认轮数) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <bar file> [bars] [rounds]\n", argv[0]);
        return std::nullopt;
    }
    const std::string 路径 = argv[1];
    运行参数 p;
    p.根数 = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
    p.轮数 = std::max(1, argc > 3 ? std::atoi(argv[3]) : 默认轮数);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    const auto 名 = business::解析数据文件名(business::末段(路径));
    const auto 文件 = kline::读取K线文件(路径, 名.周期, 名.符号);
    if (文件.empty()) {
        std::fprintf(stderr, "%s: no bars\n", 路径.c_str());
        return std::nullopt;
    }
    p.符号 = 名.符号;
    p.周期 = 名.周期;
    p.行情 = 绕圈(文件, p.根数);
    return p;
}

}  // namespace kovra::bench
