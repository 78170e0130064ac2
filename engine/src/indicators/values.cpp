#include "indicators/values.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "types/number_format.h"

namespace kovra::indicators {

计算方式 计算方式从文本(std::string_view 文本) noexcept {
    for (std::size_t i = 0; i < config::计算方式文本.size(); ++i)
        if (config::计算方式文本[i] == 文本) return static_cast<计算方式>(i);
    return 计算方式::收;
}

double 指标::K线取值(double 开盘价, double 高, double 低, double 收盘价, 计算方式 方式) noexcept {
    switch (方式) {
        case 计算方式::开: return 开盘价;
        case 计算方式::高: return 高;
        case 计算方式::低: return 低;
        case 计算方式::收: return 收盘价;
        case 计算方式::高低均值: return (高 + 低) * 0.5;
        case 计算方式::高低收均值: return ((高 + 低) + 收盘价) / 3;
        case 计算方式::开高低收均值: return (收盘价 + (开盘价 + (高 + 低))) * 0.25;
    }
    return 收盘价;
}

namespace {

// The periods are integers; they enter the arithmetic as doubles. Converting before
// adding or subtracting 1 gives the same numbers for every realistic period and keeps
// extreme ones (INT64_MIN/MAX) free of integer overflow.
inline double 浮(std::int64_t n) noexcept { return static_cast<double>(n); }

// One EMA step: P * (N - 1) / (N + 1) + x * 2 / (N + 1), the two weights computed by
// separate divisions and the previous value's term added first.
inline double EMA步(std::int64_t N, double P, double x) noexcept {
    const double a = 2.0 / (浮(N) + 1.0);
    const double b = (浮(N) - 1.0) / (浮(N) + 1.0);
    return P * b + x * a;
}

void 追加可选(std::string& out, std::optional<double> x) {
    if (!x) {
        out += "None";
        return;
    }
    out += "Some(";
    out += 调试数字(*x);
    out += ')';
}

// Exactly two decimals, correctly rounded; NaN and the infinities as in the debug
// numbers ("NaN", "inf", "-inf"). A negative value that rounds to zero keeps its sign
// ("-0.00").
void 追加两位(std::string& out, double x) {
    if (std::isnan(x)) {
        out += "NaN";
        return;
    }
    if (std::isinf(x)) {
        out += x > 0 ? "inf" : "-inf";
        return;
    }
    char buf[400];  // room for the 309 integral digits of the largest double
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
    out.append(buf, res.ptr);
}

}  // namespace

std::string 调试数字(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    const double a = std::fabs(x);
    if (a == 0.0 || (a >= 1e-4 && a < 1e16)) {
        // Shortest round-trip digits in plain decimal, with a fractional digit always.
        std::string s = fmt::最短(x);
        if (s.find('.') == std::string::npos) s += ".0";
        return s;
    }
    // Shortest round-trip mantissa; the exponent loses its sign "+" and its padding.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto e = text.find('e');
    int exponent = 0;
    std::string_view digits = text.substr(e + 1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    std::string s(text.substr(0, e));
    s += 'e';
    s += std::to_string(exponent);
    return s;
}

std::string 可选文本(std::optional<double> x) {
    std::string s;
    追加可选(s, x);
    return s;
}

// ---- MACD ------------------------------------------------------------------------

平滑异同移动平均线 平滑异同移动平均线::首次计算(double 价, std::int64_t 时间, std::int64_t 快线周期,
                                                std::int64_t 慢线周期, std::int64_t 信号周期) noexcept {
    平滑异同移动平均线 v;
    v.快线 = 价;
    v.慢线 = 价;
    v.差值 = 价 - 价;
    v.信号 = v.差值;
    v.MACD柱 = (v.差值 - v.信号) * 2;
    v.时间戳 = 时间;
    v.收盘价 = 价;
    v.快线周期 = 快线周期;
    v.慢线周期 = 慢线周期;
    v.信号周期 = 信号周期;
    return v;
}

平滑异同移动平均线 平滑异同移动平均线::增量计算(const 平滑异同移动平均线& 前, double 价,
                                                std::int64_t 时间) noexcept {
    // The EMA states of a value are always present, so every line steps from its
    // previous state.
    平滑异同移动平均线 v;
    v.快线 = EMA步(前.快线周期, 前.快线, 价);
    v.慢线 = EMA步(前.慢线周期, 前.慢线, 价);
    v.差值 = v.快线 - v.慢线;
    v.信号 = EMA步(前.信号周期, 前.信号, v.差值);
    v.MACD柱 = v.差值 - v.信号;
    v.时间戳 = 时间;
    v.收盘价 = 价;
    v.快线周期 = 前.快线周期;
    v.慢线周期 = 前.慢线周期;
    v.信号周期 = 前.信号周期;
    return v;
}

std::string 平滑异同移动平均线::文本() const {
    std::string s = "平滑异同移动平均线(DIF=";
    追加可选(s, DIF());
    s += ", DEA=";
    追加可选(s, DEA());
    s += ", BAR=";
    s += 调试数字(MACD柱);
    s += ')';
    return s;
}

// ---- RSI -------------------------------------------------------------------------

相对强弱指数 相对强弱指数::首次计算(double 价, std::int64_t 时间, std::int64_t 周期, double 超买阈值,
                                    double 超卖阈值, std::optional<std::int64_t> RSI_SMA周期) noexcept {
    相对强弱指数 v;
    v.时间戳 = 时间;
    v.收盘价 = 价;
    v.周期 = 周期;
    v.超买阈值 = 超买阈值;
    v.超卖阈值 = 超卖阈值;
    v.有值 = 有平均;  // both averages start at 0.0; RSI and its average are absent
    if (RSI_SMA周期) {
        v.RSI_SMA周期_ = *RSI_SMA周期;
        v.有值 |= 有SMA周期;
    }
    return v;
}

相对强弱指数 相对强弱指数::增量计算(const 相对强弱指数& 前, double 价, std::int64_t 时间) {
    相对强弱指数 v;
    const double c = 1.0 / 浮(前.周期);
    const double d = 价 - 前.收盘价;
    // A NaN difference is neither a gain nor a loss.
    const double gain = d > 0 ? d : 0.0;
    const double loss = d < 0 ? -d : 0.0;

    double up = gain, down = loss;
    if (前.平均上涨() && 前.平均下跌()) {
        up = c * gain + 前.平均上涨_ * (1 - c);
        down = c * loss + 前.平均下跌_ * (1 - c);
    }
    double rsi;
    if (down == 0)
        rsi = up > 0 ? 100.0 : 50.0;
    else
        rsi = 100 - 100 / (up / down + 1);

    v.有值 = 有RSI | 有平均 | (前.有值 & 有SMA周期);
    v.RSI_SMA周期_ = 前.RSI_SMA周期_;
    if ((前.有值 & 有SMA周期) && 前.RSI_SMA周期_ > 0) {
        // The running sum travels with the window: add the new RSI, then take away the
        // one that left.
        bool left = false;
        double oldest = 0.0;
        v.历史 = 前.历史.追加(rsi, 前.RSI_SMA周期_, &left, &oldest);
        v.队列和 = 前.队列和 + rsi;
        if (left) v.队列和 = v.队列和 - oldest;
        v.RSI_SMA_ = v.队列和 / static_cast<double>(v.历史.size());
        v.有值 |= 有SMA;
    }
    v.RSI_ = rsi;
    v.平均上涨_ = up;
    v.平均下跌_ = down;
    v.上涨幅度 = gain;
    v.下跌幅度 = loss;
    v.时间戳 = 时间;
    v.收盘价 = 价;
    v.周期 = 前.周期;
    v.超买阈值 = 前.超买阈值;
    v.超卖阈值 = 前.超卖阈值;
    return v;
}

std::string 相对强弱指数::文本() const {
    std::string s = "相对强弱指数(RSI=";
    追加可选(s, RSI());
    s += ')';
    return s;
}

// ---- KDJ -------------------------------------------------------------------------

随机指标 随机指标::首次计算(double 高, double 低, double 收, std::int64_t 时间, std::int64_t N,
                            std::int64_t M1, std::int64_t M2, double 超买阈值, double 超卖阈值) {
    随机指标 v;
    v.高低 = 滑动窗口<std::pair<double, double>>::单值({高, 低});
    v.时间戳 = 时间;
    v.最高价 = 高;
    v.最低价 = 低;
    v.收盘价 = 收;
    v.N = N;
    v.M1 = M1;
    v.M2 = M2;
    v.超买阈值 = 超买阈值;
    v.超卖阈值 = 超卖阈值;
    return v;
}

随机指标 随机指标::增量计算(const 随机指标& 前, double 高, double 低, double 收, std::int64_t 时间) {
    随机指标 v;
    v.高低 = 前.高低.追加({高, 低}, 前.N);

    if (static_cast<std::int64_t>(v.高低.size()) == 前.N) {
        // Extremes of the full window; NaN never compares greater or smaller, so it is
        // skipped.
        double H = -std::numeric_limits<double>::infinity();
        double L = std::numeric_limits<double>::infinity();
        for (const auto& [h, l] : v.高低) {
            if (h > H) H = h;
            if (l < L) L = l;
        }
        const double rsv = std::fabs(H - L) > std::numeric_limits<double>::epsilon()
                               ? (收 - L) / (H - L) * 100
                               : 50.0;
        const double k = 前.K() ? ((浮(前.M1) - 1) * 前.K_ + rsv) / 浮(前.M1) : rsv;
        const double d = 前.D() ? ((浮(前.M2) - 1) * 前.D_ + k) / 浮(前.M2) : k;
        v.RSV_ = rsv;
        v.K_ = k;
        v.D_ = d;
        v.J_ = 3 * k - (d + d);
        v.有值 = 有RSV | 有K | 有D | 有J;
    } else if (!前.K()) {
        // Still filling and nothing smoothed yet: D is carried as it was.
        v.D_ = 前.D_;
        v.有值 = 前.有值 & 有D;
    } else {
        const double k = 前.K_;
        const double d = 前.D() ? ((浮(前.M2) - 1) * 前.D_ + k) / 浮(前.M2) : k;
        v.K_ = k;
        v.D_ = d;
        v.J_ = 3 * k - (d + d);
        v.有值 = 有K | 有D | 有J;
    }
    v.时间戳 = 时间;
    v.最高价 = 高;
    v.最低价 = 低;
    v.收盘价 = 收;
    v.N = 前.N;
    v.M1 = 前.M1;
    v.M2 = 前.M2;
    v.超买阈值 = 前.超买阈值;
    v.超卖阈值 = 前.超卖阈值;
    return v;
}

std::string 随机指标::文本() const {
    std::string s = "随机指标(K=";
    追加可选(s, K());
    s += ", D=";
    追加可选(s, D());
    s += ", J=";
    追加可选(s, J());
    s += ')';
    return s;
}

// ---- Bollinger bands -----------------------------------------------------------

布林带 布林带::首次计算(double 价, std::int64_t 时间, std::int64_t 周期, double 标准差倍数) {
    布林带 v;
    v.窗口 = 滑动窗口<double>::单值(价);
    v.时间戳 = 时间;
    v.周期 = 周期;
    v.标准差倍数 = 标准差倍数;
    v.上轨 = v.中轨 = v.下轨 = 价;
    v.离差平方和 = 0.0;
    return v;
}

布林带 布林带::增量计算(const 布林带& 前, double 价, std::int64_t 时间) {
    布林带 v;
    bool left = false;
    double t = 0.0;
    v.窗口 = 前.窗口.追加(价, 前.周期, &left, &t);
    const double n = static_cast<double>(v.窗口.size());

    double mean, S;
    if (left) {
        // Sliding update: the window keeps its length, t out and the new price in.
        const double m_old = 前.中轨;
        mean = (价 - t) / 浮(前.周期) + m_old;
        S = (价 - mean + t - m_old) * (价 - t) + 前.离差平方和;
    } else {
        double sum = 0.0;
        for (double x : v.窗口) sum += x;
        mean = sum / n;
        S = 0.0;
        for (double x : v.窗口) S += (x - mean) * (x - mean);
    }
    const double w = std::sqrt(S / n) * 前.标准差倍数;
    v.上轨 = mean + w;
    v.中轨 = mean;
    v.下轨 = mean - w;
    v.离差平方和 = S;
    v.时间戳 = 时间;
    v.周期 = 前.周期;
    v.标准差倍数 = 前.标准差倍数;
    return v;
}

std::string 布林带::文本() const {
    std::string s = "布林带(上=";
    追加两位(s, 上轨);
    s += ", 中=";
    追加两位(s, 中轨);
    s += ", 下=";
    追加两位(s, 下轨);
    s += ')';
    return s;
}

}  // namespace kovra::indicators
