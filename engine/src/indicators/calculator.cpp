#include "indicators/calculator.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "indicators/bar_values.h"
#include "kline/bar.h"
#include "support/error.h"

namespace kovra::indicators {

namespace {

inline double 浮(std::int64_t n) noexcept { return static_cast<double>(n); }

// ---- Resolving a configuration ----------------------------------------------------

// The configuration fields a calculation plan is built from.
#define KOVRA_PLAN_FIELDS(X)               \
    X(计算指标)                            \
    X(指标计算方式)                        \
    X(平滑异同移动平均线_快线周期)         \
    X(平滑异同移动平均线_慢线周期)         \
    X(平滑异同移动平均线_信号周期)         \
    X(MACD_参数列表)                       \
    X(相对强弱指数_周期)                   \
    X(相对强弱指数_移动平均线周期)         \
    X(相对强弱指数_超买阈值)               \
    X(相对强弱指数_超卖阈值)               \
    X(RSI_周期列表)                        \
    X(随机指标_RSV周期)                    \
    X(随机指标_K值平滑周期)                \
    X(随机指标_D值平滑周期)                \
    X(随机指标_超买阈值)                   \
    X(随机指标_超卖阈值)                   \
    X(KDJ_参数列表)                        \
    X(布林带_周期)                         \
    X(布林带_标准差倍数)                   \
    X(BOLL_参数列表)                       \
    X(均线_类型列表)                       \
    X(均线_周期列表)

// Field equality that treats a double by its bits, so that a NaN threshold still
// matches itself.
template <typename T>
bool 同值(const T& a, const T& b) {
    return a == b;
}
template <>
bool 同值<double>(const double& a, const double& b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The last plan resolved on this thread, with the fields it came from. A series is
// normally computed bar after bar with one configuration, so resolving (interning the
// set names and moving-average keys) happens once instead of once per bar.
struct 方案缓存 {
    bool 有 = false;
#define KOVRA_PLAN_DECLARE(名) decltype(config::Kovra配置::名) 名{};
    KOVRA_PLAN_FIELDS(KOVRA_PLAN_DECLARE)
#undef KOVRA_PLAN_DECLARE
    std::optional<计算方案> 方案;

    bool 匹配(const config::Kovra配置& c) const {
        if (!有) return false;
#define KOVRA_PLAN_COMPARE(名) \
    if (!同值(名, c.名)) return false;
        KOVRA_PLAN_FIELDS(KOVRA_PLAN_COMPARE)
#undef KOVRA_PLAN_COMPARE
        return true;
    }
    void 记下(const config::Kovra配置& c) {
#define KOVRA_PLAN_ASSIGN(名) 名 = c.名;
        KOVRA_PLAN_FIELDS(KOVRA_PLAN_ASSIGN)
#undef KOVRA_PLAN_ASSIGN
        方案 = 计算方案::由配置(c);
        有 = true;
    }
};

// A set name that is one of the standard names needs no trip through the pool.
名称 集名(const std::string& 文本) {
    if (文本 == "macd") return 名称::macd();
    if (文本 == "rsi") return 名称::rsi();
    if (文本 == "kdj") return 名称::kdj();
    if (文本 == "boll") return 名称::boll();
    return 名称::取(文本);
}

// ---- Moving averages -----------------------------------------------------------

// Simple moving average of period q for the last of the n bars of `seq`, with S the
// previous bar's stored average (consulted only when there are more than q bars).
// Periods below 1 have no meaning and give NaN.
double 简单均线(K线序列视图 seq, std::int64_t q, 计算方式 方式, const std::optional<double>& S) {
    const std::size_t n = seq.size();
    if (q < 1) return std::numeric_limits<double>::quiet_NaN();
    const std::size_t x_at = n - 1;
    if (static_cast<std::uint64_t>(q) >= n) {
        // The window is not full yet: the mean of everything so far.
        double sum = 0.0;
        for (std::size_t j = 0; j < n; ++j) sum += 取价(*seq[j], 方式);
        return sum / static_cast<double>(n);
    }
    const std::size_t 窗 = static_cast<std::size_t>(q);
    if (S) return *S + (取价(*seq[x_at], 方式) - 取价(*seq[x_at - 窗], 方式)) / 浮(q);
    double sum = 0.0;
    for (std::size_t j = n - 窗; j < n; ++j) sum += 取价(*seq[j], 方式);
    return sum / 浮(q);
}

// ---- One indicator pass ----------------------------------------------------------

template <typename V>
const V* 同类(条目视图 e) noexcept;
template <>
const 平滑异同移动平均线* 同类(条目视图 e) noexcept { return e.macd(); }
template <>
const 相对强弱指数* 同类(条目视图 e) noexcept { return e.rsi(); }
template <>
const 随机指标* 同类(条目视图 e) noexcept { return e.kdj(); }
template <>
const 布林带* 同类(条目视图 e) noexcept { return e.boll(); }

// Steps every set of one kind from the previous bar's value of the same name (or starts
// it afresh) and stores the result in the current bar's container `目标`, the first
// set's result also under the kind's standard name.
template <typename V, typename 组, typename 首次, typename 增量>
void 指标遍(指标容器& 目标, const 指标容器* 前, const std::vector<组>& 组表, 名称 标准, 首次&& 首, 增量&& 步) {
    for (std::size_t i = 0; i < 组表.size(); ++i) {
        const 组& g = 组表[i];
        const V* prev = 前 ? 同类<V>(前->查找(g.名)) : nullptr;
        V v = prev ? 步(*prev) : 首(g);
        if (i == 0 && !(g.名 == 标准)) 目标.设置(g.名, 指标值(v));
        目标.设置(i == 0 ? 标准 : g.名, 指标值(std::move(v)));
    }
}

}  // namespace

计算方案 计算方案::由配置(const config::Kovra配置& 配置) {
    计算方案 s;
    s.计算指标 = 配置.计算指标;
    s.方式 = 配置.指标计算方式;

    if (配置.MACD_参数列表.empty()) {
        s.macd.push_back({名称::macd(), 配置.平滑异同移动平均线_快线周期, 配置.平滑异同移动平均线_慢线周期,
                          配置.平滑异同移动平均线_信号周期});
    } else {
        s.macd.reserve(配置.MACD_参数列表.size());
        for (const auto& e : 配置.MACD_参数列表)
            s.macd.push_back({集名(e.名称), e.快线周期, e.慢线周期, e.信号周期});
    }
    if (配置.RSI_周期列表.empty()) {
        s.rsi.push_back({名称::rsi(), 配置.相对强弱指数_周期});
    } else {
        s.rsi.reserve(配置.RSI_周期列表.size());
        for (const auto& e : 配置.RSI_周期列表) s.rsi.push_back({集名(e.名称), e.周期});
    }
    if (配置.KDJ_参数列表.empty()) {
        s.kdj.push_back({名称::kdj(), 配置.随机指标_RSV周期, 配置.随机指标_K值平滑周期, 配置.随机指标_D值平滑周期});
    } else {
        s.kdj.reserve(配置.KDJ_参数列表.size());
        for (const auto& e : 配置.KDJ_参数列表)
            s.kdj.push_back({集名(e.名称), e.RSV周期, e.K值平滑周期, e.D值平滑周期});
    }
    if (配置.BOLL_参数列表.empty()) {
        s.boll.push_back({名称::boll(), 配置.布林带_周期, 配置.布林带_标准差倍数});
    } else {
        s.boll.reserve(配置.BOLL_参数列表.size());
        for (const auto& e : 配置.BOLL_参数列表) s.boll.push_back({集名(e.名称), e.周期, e.标准差倍数});
    }

    s.RSI超买 = 配置.相对强弱指数_超买阈值;
    s.RSI超卖 = 配置.相对强弱指数_超卖阈值;
    s.RSI均线周期 = 配置.相对强弱指数_移动平均线周期;
    s.KDJ超买 = 配置.随机指标_超买阈值;
    s.KDJ超卖 = 配置.随机指标_超卖阈值;

    // Keys "{kind}_{period}" in configured order; kinds other than the exact texts
    // "SMA" and "EMA" are not computed. A period beyond the signed range can never be
    // reached by a series, so it is clamped to the largest one.
    for (const auto& 类型 : 配置.均线_类型列表) {
        const bool 指数 = 类型 == "EMA";
        if (!指数 && 类型 != "SMA") continue;
        for (const std::uint64_t q : 配置.均线_周期列表) {
            const auto 周期 = static_cast<std::int64_t>(
                std::min<std::uint64_t>(q, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
            s.均线.push_back({名称::取(类型 + "_" + std::to_string(q)), 指数, 周期});
        }
    }
    return s;
}

void 指标计算器::计算并挂载(K线序列视图 全序列, const 计算方案& 方案) {
    const std::size_t n = 全序列.size();
    if (n == 0 || (!方案.计算指标 && 方案.均线.empty())) return;
    kline::K线& c = *全序列[n - 1];

    // Snapshots never change once attached, so the previous bar's is read without its
    // lock (and the same bar given twice in a row reads its snapshot from before this
    // pass). The new snapshot starts as a copy of the bar's current one, so that entries
    // this pass does not write stay, and it is attached whole: a reader sees the bar
    // before or after this pass, never half-filled.
    const kline::指标快照 前快照 = n >= 2 ? 全序列[n - 2]->指标() : nullptr;
    const 指标容器* 前 = 前快照.get();
    const kline::指标快照 现有 = c.指标();
    auto 新 = 现有 ? std::make_shared<指标容器>(*现有) : std::make_shared<指标容器>();
    指标容器& 目标 = *新;
    const std::int64_t t = c.时间戳;

    if (方案.计算指标) {
        const double x = 取价(c, 方案.方式);
        指标遍<平滑异同移动平均线>(
            目标, 前, 方案.macd, 名称::macd(),
            [&](const 计算方案::MACD组& g) { return 平滑异同移动平均线::首次计算(x, t, g.快, g.慢, g.信号); },
            [&](const 平滑异同移动平均线& v) { return 平滑异同移动平均线::增量计算(v, x, t); });
        指标遍<相对强弱指数>(
            目标, 前, 方案.rsi, 名称::rsi(),
            [&](const 计算方案::RSI组& g) {
                return 相对强弱指数::首次计算(x, t, g.周期, 方案.RSI超买, 方案.RSI超卖, 方案.RSI均线周期);
            },
            [&](const 相对强弱指数& v) { return 相对强弱指数::增量计算(v, x, t); });
        指标遍<随机指标>(
            目标, 前, 方案.kdj, 名称::kdj(),
            [&](const 计算方案::KDJ组& g) {
                return 随机指标::首次计算(c.高, c.低, c.收盘价, t, g.N, g.M1, g.M2, 方案.KDJ超买, 方案.KDJ超卖);
            },
            [&](const 随机指标& v) { return 随机指标::增量计算(v, c.高, c.低, c.收盘价, t); });
        指标遍<布林带>(
            目标, 前, 方案.boll, 名称::boll(),
            [&](const 计算方案::BOLL组& g) { return 布林带::首次计算(x, t, g.周期, g.倍数); },
            [&](const 布林带& v) { return 布林带::增量计算(v, x, t); });
    }

    if (!方案.均线.empty()) {
        const double x = 取价(c, 方案.方式);
        for (const auto& k : 方案.均线) {
            double r;
            if (k.指数) {
                const std::optional<double> E = 前 ? 前->均线值(k.键) : std::nullopt;
                const double a = 2.0 / (浮(k.周期) + 1.0);
                r = E ? (1 - a) * *E + x * a : x;
            } else {
                const bool 满 = k.周期 >= 1 && static_cast<std::uint64_t>(k.周期) < n;
                const std::optional<double> S = 满 && 前 ? 前->均线值(k.键) : std::nullopt;
                r = 简单均线(全序列, k.周期, 方案.方式, S);
            }
            目标.存均线(k.键, r);
        }
    }
    c.置指标(std::move(新));
}

void 指标计算器::计算并挂载(K线序列视图 全序列, const config::Kovra配置& 配置) {
    if (全序列.empty()) return;
    thread_local 方案缓存 缓存;
    if (!缓存.匹配(配置)) 缓存.记下(配置);
    计算并挂载(全序列, *缓存.方案);
}

double 均线工具::增量SMA(K线序列视图 普K序列, std::int64_t 周期, 计算方式 方式) {
    const std::size_t n = 普K序列.size();
    if (n == 0) 取值错误("普K序列 不能为空");
    std::optional<double> S;
    if (周期 >= 1 && static_cast<std::uint64_t>(周期) < n) {
        // Looked up by text: a key that was never interned cannot be in any container,
        // and a lookup should not grow the pool.
        const std::string 键 = "SMA_" + std::to_string(周期);
        S = 读指标(*普K序列[n - 2], [&](const 指标容器& k) -> std::optional<double> {
            if (const 数值映射* m = k.查找(名称::均线()).映射())
                for (const auto& [名, v] : *m)
                    if (名.文本() == 键) return v;
            return std::nullopt;
        });
    }
    return 简单均线(普K序列, 周期, 方式, S);
}

double 均线工具::增量EMA(K线序列视图 普K序列, std::int64_t 周期, 计算方式 方式, std::optional<double> 前值) {
    const std::size_t n = 普K序列.size();
    if (n == 0) 取值错误("普K序列 不能为空");
    const double v = 取价(*普K序列[n - 1], 方式);
    const double a = 2.0 / (浮(周期) + 1.0);
    return 前值 ? v * a + (1 - a) * *前值 : v;
}

}  // namespace kovra::indicators
