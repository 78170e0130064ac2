#include "business/observer.h"

#include <string>

#include "algorithm/bi.h"
#include "algorithm/hub.h"
#include "support/error.h"
#include "support/time.h"

namespace kovra::business {

namespace {

template <typename T>
void 置层(层组<T>& g, std::uint64_t n) {
    g.clear();
    g.resize(static_cast<std::size_t>(n));
}

// The layered analysis that consumes the candidate fractal: strokes, the hubs of
// strokes, then segments, extended and mixed extended segments level by level with
// their hubs, each gated by its configuration switch. The stages join here as their
// analyses are built; the intake above does not depend on them.
void 分层分析(观察者& o, const structure::分型指针& 候选) {
    const config::Kovra配置& c = *o.配置;
    if (!c.分析笔) return;
    algorithm::笔::分析(候选, o.分型序列, o.笔序列, o.KovraK线序列, 0, c, &o.日志);
    if (!o.分型序列.empty() && c.分析笔中枢) algorithm::分析(o.笔序列, o.笔_中枢序列, true, "", 0, &o.日志);
}

void 置全部层(观察者& o) {
    置层(o.线段序列组, o.线段分析层次);
    置层(o.中枢序列组, o.线段分析层次);
    置层(o.扩展线段序列组, o.扩展线段分析层次);
    置层(o.扩展中枢序列组, o.扩展线段分析层次);
    置层(o.混合扩展线段序列组, o.混合扩展线段分析层次);
    置层(o.混合扩展中枢序列组, o.混合扩展线段分析层次);
}

}  // namespace

void 层越界(std::size_t i, std::size_t n) {
    内部故障("层次越界: 索引 " + std::to_string(i) + ", 层数 " + std::to_string(n));
}

std::shared_ptr<观察者> 观察者::创建(std::string 符号, std::int64_t 周期,
                                     std::shared_ptr<const config::Kovra配置> 配置) {
    auto o = std::make_shared<观察者>();
    o->符号 = std::move(符号);
    o->周期 = 周期;
    if (!配置->手动终止.empty()) o->终止时间 = time::解析时间文本(配置->手动终止);
    替换配置(*o, std::move(配置));
    重置(*o);
    return o;
}

void 替换配置(观察者& o, std::shared_ptr<const config::Kovra配置> 配置) {
    o.指标方案 = indicators::计算方案::由配置(*配置);
    o.配置 = std::move(配置);
}

void 处理K线(观察者& o, kline::K线指针 副本) {
    if (o.终止时间 && 副本->时间戳 > *o.终止时间) return;
    const config::Kovra配置& c = *o.配置;
    // A new version of the still-forming bar first takes back what the previous
    // version did above the merged bars (the merged tail is restored by the merge step).
    if (!o.普通K线序列.empty() && 副本->时间戳 == o.普通K线序列.back()->时间戳)
        o.日志.撤销();
    else
        o.日志.清空();
    const kline::分析结果 r = kline::分析(std::move(副本), o.普通K线序列, o.KovraK线序列, c.标识,
                                          indicators::指标计算器::逐K挂载{o.指标方案}, c.KovraK合并替换, &o.快照);
    if (r.候选) 分层分析(o, std::make_shared<structure::分型>(r.候选->左, r.候选->中, r.候选->右));
}

void 重置(观察者& o) {
    o.普通K线序列.clear();
    o.基础KovraK序列.clear();
    o.KovraK线序列.clear();
    o.分型序列.clear();
    o.笔序列.clear();
    o.笔_中枢序列.clear();
    置全部层(o);
    o.快照 = {};
    o.日志.清空();
}

void 静态重新分析(观察者& o) {
    o.日志.清空();
    o.分型序列.clear();
    o.笔序列.clear();
    o.笔_中枢序列.clear();
    置全部层(o);
    const config::Kovra配置& c = *o.配置;
    if (c.分析笔) {
        const std::vector<kline::KovraK指针>& K = o.KovraK线序列;
        for (std::size_t i = 1; i + 1 < K.size(); ++i) {
            auto F = std::make_shared<structure::分型>(K[i - 1], K[i], K[i + 1]);
            algorithm::笔::分析(std::move(F), o.分型序列, o.笔序列, kline::KovraK序列视图(K.data(), i + 2), 0, c);
        }
    }
    if (o.笔序列.empty()) return;
    if (c.分析笔中枢) algorithm::分析(o.笔序列, o.笔_中枢序列, true, "", 0);
}

}  // namespace kovra::business
