// The benchmark series: a bar file repeated lap after lap until it has N bars. Even laps
// run it as recorded, odd laps run it backwards in time (bars in reverse order, open and
// close swapped, high, low and volume kept). Laps therefore join without a price jump
// and prices stay within the recorded range, and each lap starts one file span later,
// so timestamps keep rising. bench/test_bench_observer.py builds the same series.
#pragma once

#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <vector>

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

}  // namespace kovra::bench
