// The incremental indicator values: MACD, RSI, KDJ and Bollinger bands.
//
// Each value is a plain record (copied, never shared) built by `首次计算` from one
// price and advanced by `增量计算` from the previous value and the next price only.
// The stepping rules fix the order of every floating-point operation, so a value
// stepped here and a value attached to a bar by the calculator are bit-identical.
//
// Optional fields are reported through accessors returning std::optional; records
// keep a presence mask instead of optional members to stay small, because every bar
// carries one value of each kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "config/config.h"
#include "indicators/window.h"

namespace kovra::indicators {

using config::计算方式;

// Price mode by its text; any text outside the seven modes means the close.
计算方式 计算方式从文本(std::string_view 文本) noexcept;

// The parameters a value chain starts with when its caller gives none. The calculator
// always passes the configured ones; these serve direct callers (and the Python class
// methods, whose omitted arguments mean these).
namespace 缺省 {
inline constexpr std::int64_t MACD快线周期 = 12, MACD慢线周期 = 26, MACD信号周期 = 9;
inline constexpr std::int64_t RSI周期 = 14;
inline constexpr double RSI超买阈值 = 70.0, RSI超卖阈值 = 30.0;
inline constexpr std::int64_t KDJ_N = 9, KDJ_M1 = 3, KDJ_M2 = 3;
inline constexpr double KDJ超买阈值 = 80.0, KDJ超卖阈值 = 20.0;
inline constexpr std::int64_t BOLL周期 = 20;
inline constexpr double BOLL标准差倍数 = 2.0;
}  // namespace 缺省

namespace 指标 {
// The price a mode takes from a bar's open, high, low and close, with the additions
// in a fixed order.
double K线取值(double 开盘价, double 高, double 低, double 收盘价, 计算方式 方式) noexcept;
}  // namespace 指标

// MACD: fast and slow EMAs of the price, DIF, the signal line DEA and the histogram.
// Every value built by the two steps has all optional fields present.
struct 平滑异同移动平均线 {
    double 差值 = 0.0;      // DIF
    double 信号 = 0.0;      // DEA (also the signal line's EMA state, DEA_EMA)
    double 快线 = 0.0;      // 快线EMA
    double 慢线 = 0.0;      // 慢线EMA
    std::int64_t 时间戳 = 0;
    double 收盘价 = 0.0;    // the extracted price of this value
    std::int64_t 快线周期 = 缺省::MACD快线周期, 慢线周期 = 缺省::MACD慢线周期, 信号周期 = 缺省::MACD信号周期;
    double MACD柱 = 0.0;

    std::optional<double> DIF() const noexcept { return 差值; }
    std::optional<double> DEA() const noexcept { return 信号; }
    std::optional<double> 快线EMA() const noexcept { return 快线; }
    std::optional<double> 慢线EMA() const noexcept { return 慢线; }
    std::optional<double> DEA_EMA() const noexcept { return 信号; }

    static 平滑异同移动平均线 首次计算(double 价, std::int64_t 时间, std::int64_t 快线周期 = 缺省::MACD快线周期,
                                       std::int64_t 慢线周期 = 缺省::MACD慢线周期,
                                       std::int64_t 信号周期 = 缺省::MACD信号周期) noexcept;
    static 平滑异同移动平均线 增量计算(const 平滑异同移动平均线& 前, double 价,
                                       std::int64_t 时间) noexcept;

    // "平滑异同移动平均线(DIF=Some(0.0), DEA=Some(0.0), BAR=0.0)"
    std::string 文本() const;
};

// RSI with Wilder smoothing and an optional simple moving average of the RSI.
struct 相对强弱指数 {
    double RSI_ = 0.0, 平均上涨_ = 0.0, 平均下跌_ = 0.0, RSI_SMA_ = 0.0;
    std::int64_t RSI_SMA周期_ = 0;
    滑动窗口<double> 历史;    // RSI历史队列, oldest first
    std::int64_t 时间戳 = 0;
    double 收盘价 = 0.0;
    std::int64_t 周期 = 缺省::RSI周期;
    double 超买阈值 = 缺省::RSI超买阈值, 超卖阈值 = 缺省::RSI超卖阈值;
    double 上涨幅度 = 0.0, 下跌幅度 = 0.0;
    double 队列和 = 0.0;      // running sum of the history window
    std::uint8_t 有值 = 0;    // presence of RSI, 平均上涨/平均下跌, RSI_SMA, RSI_SMA周期

    static constexpr std::uint8_t 有RSI = 1, 有平均 = 2, 有SMA = 4, 有SMA周期 = 8;

    std::optional<double> RSI() const noexcept { return 取(有RSI, RSI_); }
    std::optional<double> 平均上涨() const noexcept { return 取(有平均, 平均上涨_); }
    std::optional<double> 平均下跌() const noexcept { return 取(有平均, 平均下跌_); }
    std::optional<double> RSI_SMA() const noexcept { return 取(有SMA, RSI_SMA_); }
    std::optional<std::int64_t> RSI_SMA周期() const noexcept {
        if (有值 & 有SMA周期) return RSI_SMA周期_;
        return std::nullopt;
    }
    double 平滑系数() const noexcept { return 1.0 / static_cast<double>(周期); }

    static 相对强弱指数 首次计算(double 价, std::int64_t 时间, std::int64_t 周期 = 缺省::RSI周期,
                                 double 超买阈值 = 缺省::RSI超买阈值, double 超卖阈值 = 缺省::RSI超卖阈值,
                                 std::optional<std::int64_t> RSI_SMA周期 = std::nullopt) noexcept;
    static 相对强弱指数 增量计算(const 相对强弱指数& 前, double 价, std::int64_t 时间);

    // "相对强弱指数(RSI=None)"
    std::string 文本() const;

private:
    std::optional<double> 取(std::uint8_t bit, double v) const noexcept {
        if (有值 & bit) return v;
        return std::nullopt;
    }
};

// KDJ: RSV over the highs and lows of the last N bars, K and D smoothings, J.
struct 随机指标 {
    double RSV_ = 0.0, K_ = 0.0, D_ = 0.0, J_ = 0.0;
    滑动窗口<std::pair<double, double>> 高低;  // (high, low) of the last N bars, oldest first
    std::int64_t 时间戳 = 0;
    double 最高价 = 0.0, 最低价 = 0.0, 收盘价 = 0.0;
    std::int64_t N = 缺省::KDJ_N, M1 = 缺省::KDJ_M1, M2 = 缺省::KDJ_M2;
    double 超买阈值 = 缺省::KDJ超买阈值, 超卖阈值 = 缺省::KDJ超卖阈值;
    std::uint8_t 有值 = 0;  // presence of RSV, K, D, J

    static constexpr std::uint8_t 有RSV = 1, 有K = 2, 有D = 4, 有J = 8;

    std::optional<double> RSV() const noexcept { return 取(有RSV, RSV_); }
    std::optional<double> K() const noexcept { return 取(有K, K_); }
    std::optional<double> D() const noexcept { return 取(有D, D_); }
    std::optional<double> J() const noexcept { return 取(有J, J_); }
    // The "previous" fields are kept equal to this value's own RSV, K and D.
    std::optional<double> 前一个RSV() const noexcept { return RSV(); }
    std::optional<double> 前一个K() const noexcept { return K(); }
    std::optional<double> 前一个D() const noexcept { return D(); }

    static 随机指标 首次计算(double 高, double 低, double 收, std::int64_t 时间, std::int64_t N = 缺省::KDJ_N,
                             std::int64_t M1 = 缺省::KDJ_M1, std::int64_t M2 = 缺省::KDJ_M2,
                             double 超买阈值 = 缺省::KDJ超买阈值, double 超卖阈值 = 缺省::KDJ超卖阈值);
    static 随机指标 增量计算(const 随机指标& 前, double 高, double 低, double 收, std::int64_t 时间);

    // "随机指标(K=None, D=None, J=None)"
    std::string 文本() const;

private:
    std::optional<double> 取(std::uint8_t bit, double v) const noexcept {
        if (有值 & bit) return v;
        return std::nullopt;
    }
};

// Bollinger bands: mean of the last N prices and bands at k population deviations.
struct 布林带 {
    滑动窗口<double> 窗口;     // the last N prices, oldest first
    std::int64_t 时间戳 = 0;
    std::int64_t 周期 = 缺省::BOLL周期;
    double 标准差倍数 = 缺省::BOLL标准差倍数;
    double 上轨 = 0.0, 中轨 = 0.0, 下轨 = 0.0;  // 中轨 is also the running mean
    double 离差平方和 = 0.0;   // squared deviations from the mean over the window

    static 布林带 首次计算(double 价, std::int64_t 时间, std::int64_t 周期 = 缺省::BOLL周期,
                           double 标准差倍数 = 缺省::BOLL标准差倍数);
    static 布林带 增量计算(const 布林带& 前, double 价, std::int64_t 时间);

    // "布林带(上=10.00, 中=10.00, 下=10.00)"
    std::string 文本() const;
};

// The debug number text of the value texts: shortest round-trip digits, plain decimal
// with at least one fractional digit for 0 and magnitudes in [1e-4, 1e16), else
// scientific ("1e-5", "1.5e16"); "NaN", "inf", "-inf".
std::string 调试数字(double x);
// "None" or "Some({调试数字})".
std::string 可选文本(std::optional<double> x);

}  // namespace kovra::indicators
