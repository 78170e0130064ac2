#include "algorithm/significance.h"

#include "indicators/bar_values.h"

namespace kovra::algorithm {

using indicators::与KDJ匹配;
using indicators::与MACD柱子匹配;
using indicators::与RSI匹配;

bool 买卖点任意匹配(const kline::KovraK线& K) { return 与MACD柱子匹配(K) || 与KDJ匹配(K) || 与RSI匹配(K); }

bool 买卖点全量匹配(const kline::KovraK线& K) { return 与MACD柱子匹配(K) && 与KDJ匹配(K) && 与RSI匹配(K); }

bool 买卖点相对匹配(const kline::KovraK线& K) {
    const int n = int{与MACD柱子匹配(K)} + int{与KDJ匹配(K)} + int{与RSI匹配(K)};
    return n >= 2;
}

bool 买卖点配置匹配(const kline::KovraK线& K, const config::Kovra配置& c) {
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
    return false;
}

}  // namespace kovra::algorithm
