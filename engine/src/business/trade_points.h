// Buy/sell point records: `基础买卖点`, what a caller builds after judging the end of a
// stroke or segment, and the routing factory `生成买卖点`.
//
// A point is a plain value (its Python object holds it); it keeps the fractal, the
// fractal's middle merged bar and the raw bar it was recognised at alive. No analysis
// builds points: they exist only where the caller builds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "structure/fractal_obj.h"
#include "types/fractal.h"
#include "types/trade_point_type.h"

namespace kovra::business {

struct 基础买卖点 {
    std::optional<std::int64_t> 参考序号;  // the current merged bar's number (生成买卖点 only)
    std::string 备注;
    structure::分型指针 买卖点分型;
    kline::KovraK指针 买卖点K线;  // 买卖点分型.中, taken at construction
    kline::K线指针 当前K线;
    kline::K线指针 失效K线;  // never set by any operation
    kline::K线指针 终结K线;  // never set by any operation
    double 破位值 = 0.0;
    std::optional<分型结构> 结构;  // never set by any operation
    买卖点类型 类型;

    // (参考序号, else 当前K线.序号) − 买卖点K线.序号, read now.
    std::int64_t 偏移() const;
    // 失效K线.序号 − 买卖点K线.序号, or −1 without 失效K线.
    std::int64_t 失效偏移() const;
    bool 有效性() const noexcept { return 失效K线 != nullptr; }
    bool 与MACD柱子匹配() const;
    bool 与MACD柱子分型匹配() const;
};

// The record the constructor and the per-type factories build: no 参考序号, 买卖点K线 =
// 买卖点分型.中. 当前K线 and 买卖点分型 must not be null.
基础买卖点 创建买卖点(买卖点类型 类型, kline::K线指针 当前K线, structure::分型指针 买卖点分型, std::string 备注,
                      double 中枢破位值);

// Side from the fractal's cached shape (下/底: 买, otherwise 卖); 备注 "{特征}_{级别}{序号}{买卖}";
// type by 序号 ("一" … "T3B") and side, 一买 for any other 序号; 参考序号 = 当前KovraK.序号,
// 当前K线 = its representative raw bar, 破位值 = the fractal's value (as 分型模式 reads it).
基础买卖点 生成买卖点(std::string_view 特征, std::string_view 序号, std::string_view 级别,
                      structure::分型指针 买卖点分型, const kline::KovraK线& 当前KovraK);

// "{类型}<{买卖点K线}, {偏移}, {失效偏移}>".
std::string 文本(const 基础买卖点& p);

}  // namespace kovra::business
