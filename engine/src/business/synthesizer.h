// The bar synthesizer `K线合成器`: bars of several larger timeframes built at once from
// one stream of small-timeframe bars.
//
// For every period the synthesizer keeps the bar being formed. An input bar whose
// aligned start (对齐时间戳) equals that bar's extends it (higher high, lower low, new
// close, volumes added); one of any other start closes it and opens the next bar there.
// A closed bar is numbered per period (序号 0, 1, 2, ...) and handed to the completion
// callback, if there is one. The last bar of every period stays open until a bar of
// another interval arrives.
//
// Bars the synthesizer makes are plain `K线` records: 标识 = the synthesizer's,
// 周期 = the period, 时间戳 = the aligned start, no indicators.
//
// Repeated periods are kept in `周期组` (the list the caller gave, sorted), but each
// distinct period has one bar being formed and is visited once per input bar: visiting
// it again would add the input's volume twice.
//
// Closed bars are handed over and not kept: nothing reads them back, so a long stream
// costs the synthesizer nothing beyond one bar per period.
//
// Thread notes: not synchronised. The owner serialises every call (the Python object
// through the interpreter lock, the multi-timeframe analyzer through its own lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kline/bar.h"
#include "kline/tag.h"

namespace kovra::business {

// What the synthesizer reads of an input bar.
struct 输入K线 {
    std::int64_t 时间戳 = 0;
    double 开盘价 = 0, 高 = 0, 低 = 0, 收盘价 = 0, 成交量 = 0;
};

// The start of the interval of `周期` that holds `时间戳`: 时间戳 − (时间戳 rem 周期),
// with the remainder of truncating division, so that negative times round toward
// zero (−5 → 0 for 60). 周期 0 fails with 内部故障 "_对齐时间戳: 周期不能为0".
std::int64_t 对齐时间戳(std::int64_t 时间戳, std::int64_t 周期);

class K线合成器 {
public:
    // Called once per closed bar, in ascending period order, before the feed returns:
    // the event name "K线完成", the synthesizer's 标识, the period and the closed bar (a
    // record nobody else holds). A failure inside it is caught and logged at warning
    // level (target kovra::business::synthesizer) as "K线合成器 事件回调 异常: {message}"
    // ("未知错误" for a failure without text); the feed goes on.
    using 完成回调 = std::function<void(std::string_view 事件, const std::string& 标识, std::int64_t 周期,
                                         kline::K线指针 K线)>;

    // `周期组` is sorted ascending (stably; repeats stay). A period of 0 is accepted
    // here and refused by every feed.
    K线合成器(std::string 标识, std::vector<std::int64_t> 周期组, 完成回调 回调 = {});

    const std::string& 标识() const noexcept { return 标识_; }
    const std::vector<std::int64_t>& 周期组() const noexcept { return 周期组_; }

    // Feeds one bar to every period, in ascending order. With a period of 0 it fails
    // with 内部故障 "_对齐时间戳: 周期不能为0" before any period changes.
    void 投喂(const 输入K线& b);

    // A new record holding the bar being formed for `周期`; null when the period is not
    // one of 周期组 or no bar has arrived yet.
    kline::K线指针 当前K线(std::int64_t 周期) const;

    // The number of bars closed so far for `周期` (0 for a period not in 周期组).
    std::int64_t 完成数(std::int64_t 周期) const noexcept;

private:
    struct 槽 {
        std::int64_t 周期;
        kline::序列标签 标签;  // 标识 and 周期 of every bar this period makes
        bool 有 = false;        // a bar is being formed
        std::int64_t 序号 = 0;  // of the bar being formed: the number of closed bars
        输入K线 值;             // the bar being formed; 时间戳 is its aligned start
    };
    const 槽* 找(std::int64_t 周期) const noexcept;
    kline::K线指针 记录(const 槽& s) const;
    void 通知(std::int64_t 周期, kline::K线指针 K线) const;

    std::string 标识_;
    std::vector<std::int64_t> 周期组_;
    std::vector<槽> 槽_;  // one per distinct period, ascending
    完成回调 回调_;
    bool 有零周期_ = false;
};

}  // namespace kovra::business
