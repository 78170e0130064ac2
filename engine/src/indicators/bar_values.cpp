#include "indicators/bar_values.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "support/error.h"

namespace kovra::indicators {

const 指标容器& 空容器() noexcept {
    static const 指标容器 空;
    return 空;
}

指标容器 指标副本(const kline::K线& k) {
    const kline::指标快照 s = k.指标();
    return s ? *s : 指标容器();
}

std::optional<double> MACD柱(const kline::K线& k) {
    const kline::指标快照 s = k.指标();
    if (!s) return std::nullopt;
    if (auto* m = s->查找(名称::macd()).macd()) return m->MACD柱;
    return std::nullopt;
}

namespace {

// First position holding `k` itself. The position its 序号 names is tried first: in
// an analyzer's sequences a bar sits exactly there.
std::optional<std::size_t> 定位(std::span<const kline::K线指针> 序列, const kline::K线& k) noexcept {
    if (k.序号 >= 0 && static_cast<std::uint64_t>(k.序号) < 序列.size() &&
        序列[static_cast<std::size_t>(k.序号)].get() == &k)
        return static_cast<std::size_t>(k.序号);
    for (std::size_t i = 0; i < 序列.size(); ++i)
        if (序列[i].get() == &k) return i;
    return std::nullopt;
}

}  // namespace

MACD面积 获取MACD(std::span<const kline::K线指针> 序列, const kline::K线& 始, const kline::K线& 终) {
    const auto i = 定位(序列, 始);
    if (!i) 内部故障("获取MACD: 始K线不在序列中");
    const auto j = 定位(序列, 终);
    if (!j) 内部故障("获取MACD: 终K线不在序列中");
    if (*j + 1 < *i)
        内部故障("获取MACD: 无效范围 始=" + std::to_string(*i) + ", 终=" + std::to_string(*j));

    MACD面积 r;
    for (std::size_t p = *i; p <= *j; ++p) {  // empty when 终 stands just before 始
        const auto v = MACD柱(*序列[p]);
        if (!v) continue;
        if (*v >= 0) r.阳 += *v;
        else r.阴 += *v;  // NaN lands here and makes the sum NaN
    }
    r.合 = r.阳 + r.阴;
    r.总 = r.阳 + std::fabs(r.阴);
    return r;
}

namespace {

enum class 倾向 { 无, 上, 下 };

倾向 倾向于(std::optional<分型结构> s) noexcept {
    if (!s) return 倾向::无;
    if (*s == 分型结构::上 || *s == 分型结构::顶) return 倾向::上;
    if (*s == 分型结构::下 || *s == 分型结构::底) return 倾向::下;
    return 倾向::无;
}

using 数对 = std::optional<std::pair<double, double>>;

// Compares (a, b) of the representative bar's indicators: a > b for an upward mark,
// a < b for a downward one. `取` reads the pair from the container.
template <typename F>
bool 指标匹配(const kline::KovraK线& k, F&& 取) {
    const 倾向 t = 倾向于(k.分型());
    if (t == 倾向::无) return false;
    const kline::K线指针 bar = k.标的K线();
    const kline::指标快照 s = bar->指标();
    if (!s) return false;
    const 数对 pair = 取(*s);
    if (!pair) return false;
    const auto [a, b] = *pair;
    return t == 倾向::上 ? a > b : a < b;
}

}  // namespace

bool 与MACD柱子匹配(const kline::KovraK线& k) {
    return 指标匹配(k, [](const 指标容器& c) -> 数对 {
        if (auto* m = c.查找(名称::macd()).macd()) return std::pair{m->MACD柱, 0.0};
        return std::nullopt;
    });
}

bool 与RSI匹配(const kline::KovraK线& k) {
    return 指标匹配(k, [](const 指标容器& c) -> 数对 {
        if (auto* r = c.查找(名称::rsi()).rsi())
            if (auto a = r->RSI(), b = r->RSI_SMA(); a && b) return std::pair{*a, *b};
        return std::nullopt;
    });
}

bool 与KDJ匹配(const kline::KovraK线& k) {
    return 指标匹配(k, [](const 指标容器& c) -> 数对 {
        if (auto* j = c.查找(名称::kdj()).kdj())
            if (auto a = j->K(), b = j->D(); a && b) return std::pair{*a, *b};
        return std::nullopt;
    });
}

}  // namespace kovra::indicators
