/*
 * Decides whether a stroke or segment ends at a meaningful buy/sell point. The bar at its end must
 * have full KDJ values and pass the configured indicator-match mode (MACD histogram, KDJ, RSI).
 * Then MACD measures at its end and its count of earlier divergences choose a reason text. A
 * thread-local depth guard bounds nested calls.
 */
#include "algorithm/significance.h"

#include <string>

#include "algorithm/macd_measures.h"
#include "algorithm/stop_positions.h"
#include "indicators/bar_values.h"
#include "indicators/container.h"
#include "support/error.h"

namespace kovra::algorithm {

using indicators::与KDJ匹配;
using indicators::与MACD柱子匹配;
using indicators::与RSI匹配;

bool 买卖点任意匹配(const kline::KovraK线& K) { return 与MACD柱子匹配(K) || 与KDJ匹配(K) || 与RSI匹配(K); }

bool 买卖点全量匹配(const kline::KovraK线& K) { return 与MACD柱子匹配(K) && 与KDJ匹配(K) && 与RSI匹配(K); }

bool 买卖点相对匹配(const kline::KovraK线& K) {
    // Each match adds 1, so e.g. MACD and RSI matching with KDJ failing gives 2, which is enough.
    const int n = int{与MACD柱子匹配(K)} + int{与KDJ匹配(K)} + int{与RSI匹配(K)};
    return n >= 2;
}

bool 买卖点配置匹配(const kline::KovraK线& K, const config::Kovra配置& c) {
    // With no indicator enabled this mode matches nothing, rather than passing vacuously.
    if (!c.买卖点_指标匹配_MACD && !c.买卖点_指标匹配_KDJ && !c.买卖点_指标匹配_RSI) return false;
    if (c.买卖点_指标匹配_MACD && !与MACD柱子匹配(K)) return false;
    if (c.买卖点_指标匹配_KDJ && !与KDJ匹配(K)) return false;
    if (c.买卖点_指标匹配_RSI && !与RSI匹配(K)) return false;
    return true;
}

bool KovraK买卖点模式(std::string_view 模式, const kline::KovraK线& K, const config::Kovra配置& c) {
    if (模式 == "全量") return 买卖点全量匹配(K);
    if (模式 == "任意") return 买卖点任意匹配(K);
    if (模式 == "配置") return 买卖点配置匹配(K, c);
    if (模式 == "相对") return 买卖点相对匹配(K);
    // An unrecognised mode name never matches.
    return false;
}

namespace {

thread_local int t_深度 = 0;
constexpr int k最大深度 = 64;

// One nested 买卖意义 call: segments whose base sequences lead back to themselves
// (possible only with hand-made line lists) would otherwise recurse without end.
struct 深度守卫 {
    深度守卫() {
        // The count is per thread, so separate threads do not share the limit; a 65th nested call
        // fails.
        if (++t_深度 > k最大深度) {
            const int d = t_深度;
            // The count is lowered before failing because a constructor that does not return
            // leaves no destructor to undo the increment.
            --t_深度;
            内部故障("虚线.买卖意义 递归深度超出 " + std::to_string(k最大深度) + " < " + std::to_string(d));
        }
    }
    ~深度守卫() { --t_深度; }
    深度守卫(const 深度守卫&) = delete;
    深度守卫& operator=(const 深度守卫&) = delete;
};

bool KDJ完整(const kline::K线& k) {
    return indicators::读指标(k, [](const indicators::指标容器& c) {
        const auto* j = c.查找(indicators::名称::kdj()).kdj();
        return j && j->K() && j->D() && j->J();
    });
}

}  // namespace

std::pair<bool, std::string> 买卖意义(const structure::虚线& 实线, const 观察视图& o) {
    const 深度守卫 守卫;
    const bool 是笔 = 实线.标识是("笔");
    if (!是笔 && !实线.标识是("线段") && !实线.标识是("线段<线段>")) return {false, "标识不在范围内"};
    const kline::KovraK指针 武中 = 实线.武中();
    if (!KDJ完整(*武中->标的K线())) return {false, "KDJ指标不完整"};
    const config::Kovra配置& c = o.配置;
    const bool 匹配 = KovraK买卖点模式(config::名称(c.买卖点_指标模式), *武中, c);
    // n counts earlier divergences, from the stroke analysis or the segment analysis according to
    // the label.
    const std::size_t n = 是笔 ? 笔::是否背驰过(实线, o).size() : 线段::是否背驰过(实线, o).size();
    if (!匹配) return {false, ""};
    const std::span<const kline::K线指针> K = o.普K序列;
    if (是笔) {
        // Checks run in order and the first that holds gives the reason text.
        if (武之MACD均值(K, 实线)) return {true, "武之MACD均值"};
        if (武之MACD极值(K, 实线) && n >= 1) return {true, "背驰过且极值"};
        if (实线.武()->与MACD柱子分型匹配()) {
            const bool x = 武之MACD极值(K, 实线);
            return {true, "背驰过:" + std::to_string(n) + ",极值:" + (x ? "True" : "False") + ",柱子分型匹配"};
        }
    } else if (线段::判断线段内部是否背驰(实线, o)) {
        return {true, "线段内部背驰"};
    }
    // Fallback for any line: histogram match, MACD extreme and more than two divergences.
    if (indicators::与MACD柱子匹配(*武中) && 武之MACD极值(K, 实线) && n > 2)
        return {true, "没结果, 极值, 柱子分型匹配, 背驰过大于2次"};
    return {false, ""};
}

}  // namespace kovra::algorithm
