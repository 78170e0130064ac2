// The multi-timeframe analyzer `立体分析器`: one instrument analysed on several
// timeframes from one stream of base-timeframe bars.
//
// It owns one bar synthesizer over all its periods and one observer per distinct
// period. Every bar the synthesizer closes goes through the bar pipeline of its
// period's observer, so each observer sees only completed bars of its own timeframe,
// aligned to multiples of its period; every observer, the base one included, lags the
// input by one interval of its period. A failure inside an observer's pipeline is
// logged by the synthesizer (warning, "K线合成器 事件回调 异常: {message}") and the feed
// goes on with the next period.
//
// Locking: the analyzer has one lock of its own, over the synthesizer; a feed holds it
// throughout and takes each observer's write lock, one at a time, for that observer's
// pipeline. Nothing takes them the other way round. The observers are shared: callers
// may hold them (the Python `_单体分析器` objects) and use them from other threads; they
// serialise with the analyzer on the observer's own lock. The period list and the set
// of observers never change after construction and are read without a lock. No
// operation may be called while holding an observer's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "business/observer.h"
#include "business/synthesizer.h"
#include "config/config.h"
#include "kline/bar.h"

namespace kovra::business {

class 立体分析器 {
public:
    using 配置指针 = std::shared_ptr<const config::Kovra配置>;
    // (period, observer), one entry per distinct period, ascending.
    using 观察者表 = std::vector<std::pair<std::int64_t, std::shared_ptr<观察者>>>;

    // `周期组` is sorted ascending (stably; repeats stay) and needs at least two
    // entries, else 内部故障 "立体分析器 周期组至少需要两个周期: 当前 {n} 个". Each
    // period's observer gets a copy of its entry in `配置组` (the last entry for a
    // period listed twice), else of `默认`, with 推送K线 and 推送线段 off and 标识 =
    // 符号. The observer of the second period (the display period) then has 图表展示,
    // 推送K线, 推送笔 and 推送线段 on, and the other observers take a copy of its
    // merged bars as their 基础KovraK序列 (empty at this point). A period of 0 is
    // accepted; every feed then fails.
    立体分析器(std::string 符号, std::vector<std::int64_t> 周期组, 配置指针 默认,
               const std::vector<std::pair<std::int64_t, 配置指针>>& 配置组);
    立体分析器(const 立体分析器&) = delete;
    立体分析器& operator=(const 立体分析器&) = delete;

    const std::string& 符号() const noexcept { return 符号_; }
    const std::vector<std::int64_t>& 周期组() const noexcept { return 合成器_.周期组(); }
    std::int64_t 基础周期() const noexcept { return 周期组()[0]; }
    std::int64_t 显示周期() const noexcept { return 周期组()[1]; }
    const 观察者表& 观察者们() const noexcept { return *观察者_; }
    // The observer of `周期`, or null.
    std::shared_ptr<观察者> 观察者of(std::int64_t 周期) const noexcept;

    // Feeds one base-timeframe bar, given by its values and its timeframe. A timeframe
    // other than 基础周期 fails with 内部故障 "立体分析器.投喂K线 周期不匹配 {周期} !=
    // {基础周期}", and a period of 0 with 内部故障 "_对齐时间戳: 周期不能为0", both
    // before anything changes.
    void 投喂K线(const 输入K线& b, std::int64_t 周期);

    // Dumps every observer under the directory "NatvM_{符号}:{周期}_{first}_{last}"
    // (symbol, timeframe and first and last raw bar of the 基础周期 observer; the
    // symbol written as a safe file name) inside `根`; without `根`, inside
    // $KOVRA_DATA_DIR when it is set, not empty and valid UTF-8, else the
    // temporary-files directory. Each observer writes its own dump directory there. A
    // directory that cannot be made is logged at error level (target
    // kovra::business::multi_frame) as "创建目录失败: {目录} -> {错误}" and nothing is
    // written; a finished dump logs the warning "多级别数据拆分保存完成，目录：{目录}".
    // Returns the directory, or "" when it could not be made.
    std::string 测试_保存数据(const std::optional<std::string>& 根) const;

private:
    std::string 符号_;
    // Shared with the synthesizer's callback; filled at construction, unchanged after.
    std::shared_ptr<观察者表> 观察者_;
    std::mutex 锁_;                           // guards 合成器_'s bars
    K线合成器 合成器_;
};

}  // namespace kovra::business
