// Extremes of runs of merged bars: the highest high and the lowest low of a run, with
// the first and the last bar holding each, and the second extremes likewise.
//
// The stroke analysis asks for them over runs between two fractals. On ordinary data
// those runs are a few bars long and are simply read. On hostile data they are not: a
// fractal that stays the start of every candidate (no stroke can form from it, or a
// spike stays the extreme of everything after it), or a bar that takes back stroke
// after stroke, asks about runs reaching far back, again and again. `区间极值索引`
// answers those from summaries of fixed blocks of bars, so a question costs about the
// same however long the run is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kline/kovra_kline.h"

namespace kovra::algorithm {

using kline::KovraK序列视图;

// A run of merged bars, by position in the sequence it was found in.
struct 区间 {
    std::size_t 始 = 0, 终 = 0;  // [始, 终)
    std::size_t 数量() const noexcept { return 终 - 始; }
};

// The extremes of one bar value over a run, gathered in time order: the extreme value
// with the first and the last position holding it, and the same for the second extreme
// (the extreme among the values that differ from the extreme). NaN values are skipped.
struct 单侧极值 {
    double 值 = 0.0, 次值 = 0.0;
    std::size_t 早 = 0, 晚 = 0, 次早 = 0, 次晚 = 0;
    bool 有 = false, 次有 = false;

    // Takes in the value x at position i, after every position taken in so far.
    template <typename 更优>
    void 加(std::size_t i, double x, 更优 better) noexcept {
        if (x != x) return;
        if (!有 || better(x, 值)) {
            if (有) 次值 = 值, 次早 = 早, 次晚 = 晚, 次有 = true;
            值 = x, 早 = 晚 = i, 有 = true;
        } else if (x == 值) {
            晚 = i;
        } else if (!次有 || better(x, 次值)) {
            次值 = x, 次早 = 次晚 = i, 次有 = true;
        } else if (x == 次值) {
            次晚 = i;
        }
    }

    // The extremes of a run followed directly by the run `b`.
    template <typename 更优>
    void 并(const 单侧极值& b, 更优 better) noexcept;
};

// Highs and lows of a run together.
struct 区间极值 {
    区间 段;
    单侧极值 高, 低;

    // Reads the bars of `r` (a run of K) one by one.
    static 区间极值 读(KovraK序列视图 K, 区间 r) noexcept;
    // Takes in the run that directly follows this one.
    void 并(const 区间极值& 后) noexcept;
};

// Block summaries over the merged bars that can no longer change: all but the last two
// of the sequence (the forming bar may still merge into, or be taken back from, those).
// Blocks of 64 bars, blocks of 64 such blocks, and so on; a question reads at most a
// few hundred bars and summaries plus one summary per 2**18 bars.
//
// The index checks itself against the sequence it is asked about: bars are only ever
// taken from the end, so the last bar of the last summarised block, still the same
// record at the same position, proves every summary before it; otherwise blocks are
// dropped from the end until one is proved. A sequence that shares no bars with the
// one summarised simply starts the index afresh.
class 区间极值索引 {
public:
    区间极值 求(KovraK序列视图 K, 区间 r);
    void 清空() noexcept;

private:
    static constexpr std::size_t 位 = 6;
    static constexpr std::size_t 宽 = std::size_t{1} << 位;  // 64
    static constexpr std::size_t 直读 = 2 * 宽;             // shorter runs are read directly

    void 校验(KovraK序列视图 K);
    void 补建(KovraK序列视图 K, std::size_t 稳);
    void 收(KovraK序列视图 K, 区间 r, std::size_t 层, 区间极值& 结果) const;

    // 层_[j][b] summarises bars [b·64^(j+1), (b+1)·64^(j+1)).
    std::vector<std::vector<区间极值>> 层_;
    std::vector<kline::KovraK指针> 块末_;  // the last bar of each block of level 0
};

}  // namespace kovra::algorithm
