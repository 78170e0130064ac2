/*
 * Builds and reads buy/sell point records. The two factories fill a `基础买卖点` from a fractal and a
 * current bar, the offset readers subtract record numbers with clamping, and `文本` formats a record
 * from its type name, the point's merged bar and both offsets.
 */
#include "business/trade_points.h"

#include <limits>
#include <utility>

#include "indicators/bar_values.h"
#include "support/arith.h"
#include "support/error.h"

namespace kovra::business {

namespace {
// A difference of two record numbers, held at the int64 bounds.
std::int64_t 差值(std::int64_t a, std::int64_t b) {
    // The difference is taken in the wider integer type and then clamped. For example, INT64_MAX
    // minus −1 yields INT64_MAX instead of wrapping to a negative number.
    const 算术::宽整数 d = 算术::差(a, b);
    if (d > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    if (d < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}
}  // namespace

std::int64_t 基础买卖点::偏移() const {
    const std::int64_t 当前 = 参考序号 ? *参考序号 : 当前K线->序号;
    return 差值(当前, 买卖点K线->序号());
}

std::int64_t 基础买卖点::失效偏移() const {
    if (!失效K线) return -1;
    return 差值(失效K线->序号, 买卖点K线->序号());
}

bool 基础买卖点::与MACD柱子匹配() const { return indicators::与MACD柱子匹配(*买卖点K线); }
bool 基础买卖点::与MACD柱子分型匹配() const { return 买卖点分型->与MACD柱子分型匹配(); }

基础买卖点 创建买卖点(买卖点类型 类型, kline::K线指针 当前K线, structure::分型指针 买卖点分型, std::string 备注,
                      double 中枢破位值) {
    if (!当前K线 || !买卖点分型) 内部故障("买卖点: 当前K线 与 买卖点分型 不能为空");
    基础买卖点 p;
    p.备注 = std::move(备注);
    // The middle bar is read before `买卖点分型` is moved into the record, because after the move the
    // parameter is empty.
    p.买卖点K线 = 买卖点分型->中;
    p.买卖点分型 = std::move(买卖点分型);
    p.当前K线 = std::move(当前K线);
    p.破位值 = 中枢破位值;
    p.类型 = 类型;
    return p;
}

基础买卖点 生成买卖点(std::string_view 特征, std::string_view 序号, std::string_view 级别,
                      structure::分型指针 F, const kline::KovraK线& 当前KovraK) {
    if (!F) 内部故障("生成买卖点: 买卖点分型 不能为空");
    const bool 买 = F->存结构 == 分型结构::下 || F->存结构 == 分型结构::底;
    买卖点类型 类型 = 买卖点类型::一买;
    if (!买卖点类型::按种类(序号, 买, 类型)) 类型 = 买卖点类型::一买;
    std::string 备注(特征);
    备注 += "_";
    备注 += 级别;
    备注 += 序号;
    备注 += 买 ? "买" : "卖";
    // The fractal's value is read here because `F` is moved into `创建买卖点` on the next line.
    const double 值 = F->分型特征值();
    基础买卖点 p = 创建买卖点(类型, 当前KovraK.标的K线(), std::move(F), std::move(备注), 值);
    p.参考序号 = 当前KovraK.序号();
    return p;
}

std::string 文本(const 基础买卖点& p) {
    std::string s(p.类型.名称());
    s += '<';
    s += kline::文本(*p.买卖点K线);
    s += ", ";
    s += std::to_string(p.偏移());
    s += ", ";
    s += std::to_string(p.失效偏移());
    s += '>';
    return s;
}

}  // namespace kovra::business
