#include "business/synthesizer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "support/error.h"
#include "support/log.h"

namespace kovra::business {

namespace {

constexpr auto 目标 = log::目标::business_synthesizer;
constexpr std::string_view 完成事件 = "K线完成";

[[noreturn]] void 零周期() { 内部故障("_对齐时间戳: 周期不能为0"); }

// The larger (smaller) of two prices; when one of them is NaN, the other.
double 较高(double a, double b) noexcept { return std::fmax(a, b); }
double 较低(double a, double b) noexcept { return std::fmin(a, b); }

}  // namespace

std::int64_t 对齐时间戳(std::int64_t 时间戳, std::int64_t 周期) {
    if (周期 == 0) 零周期();
    // INT64_MIN % -1 traps on x86 although the remainder is 0: every time is a multiple
    // of ±1.
    if (周期 == 1 || 周期 == -1) return 时间戳;
    // The remainder has the sign of 时间戳 and is smaller than it in magnitude, so the
    // difference cannot overflow.
    return 时间戳 - 时间戳 % 周期;
}

K线合成器::K线合成器(std::string 标识, std::vector<std::int64_t> 周期组, 完成回调 回调)
    : 标识_(std::move(标识)), 周期组_(std::move(周期组)), 回调_(std::move(回调)) {
    std::stable_sort(周期组_.begin(), 周期组_.end());
    for (std::int64_t p : 周期组_) {
        if (!槽_.empty() && 槽_.back().周期 == p) continue;
        槽_.push_back(槽{p, kline::序列标签(标识_, p), false, 0, {}});
        有零周期_ = 有零周期_ || p == 0;
    }
}

void K线合成器::投喂(const 输入K线& b) {
    // Refused before any period changes, so that a failed feed leaves no period ahead of
    // the others.
    if (有零周期_) 零周期();
    for (槽& s : 槽_) {
        const std::int64_t 起 = 对齐时间戳(b.时间戳, s.周期);
        if (s.有 && s.值.时间戳 == 起) {
            s.值.高 = 较高(s.值.高, b.高);
            s.值.低 = 较低(s.值.低, b.低);
            s.值.收盘价 = b.收盘价;
            s.值.成交量 += b.成交量;
            continue;
        }
        if (s.有) {
            // Close: the bar keeps its number, the next one takes the following. Without
            // a callback nobody would see the closed bar, so no record is made.
            kline::K线指针 K = 回调_ ? 记录(s) : nullptr;
            ++s.序号;
            s.有 = false;
            if (K) 通知(s.周期, std::move(K));
        }
        s.值 = b;
        s.值.时间戳 = 起;
        s.有 = true;
    }
}

kline::K线指针 K线合成器::记录(const 槽& s) const {
    const 输入K线& v = s.值;
    return std::make_shared<kline::K线>(s.标签, s.序号, v.时间戳, v.高, v.低, v.开盘价, v.收盘价, v.成交量);
}

void K线合成器::通知(std::int64_t 周期, kline::K线指针 K) const {
    std::string 消息;
    try {
        回调_(完成事件, 标识_, 周期, std::move(K));
        return;
    } catch (const std::exception& e) {
        消息 = *e.what() ? std::string(e.what()) : std::string("未知错误");
    } catch (...) {
        消息 = "未知错误";
    }
    KOVRA_LOG(log::级别::warn, 目标, "K线合成器 事件回调 异常: " + 消息);
}

const K线合成器::槽* K线合成器::找(std::int64_t 周期) const noexcept {
    for (const 槽& s : 槽_)
        if (s.周期 == 周期) return &s;
    return nullptr;
}

kline::K线指针 K线合成器::当前K线(std::int64_t 周期) const {
    const 槽* s = 找(周期);
    return s && s->有 ? 记录(*s) : nullptr;
}

std::int64_t K线合成器::完成数(std::int64_t 周期) const noexcept {
    const 槽* s = 找(周期);
    return s ? s->序号 : 0;
}

}  // namespace kovra::business
