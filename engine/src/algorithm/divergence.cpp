/*
 * Decides divergence between an entering line and a leaving line by three measures: the MACD
 * histogram area over the bars a line covers, its slope (value change per second), and a length
 * combining time and value. The slope and length tests also require the leaving line to pass the
 * entering line's extreme in its direction. The combinators ask for all three, any one, at least
 * two, or the ones the configuration enables, and 背驰模式 picks a combinator by mode name.
 */
#include "algorithm/divergence.h"

#include <algorithm>
#include <cmath>

#include "algorithm/macd_measures.h"
#include "support/arith.h"

namespace kovra::algorithm::背驰分析 {

MACD面积 线的MACD面积(std::span<const K线指针> K, const 虚线& 线) {
    MACD面积 r;
    if (K.empty()) return r;
    const std::size_t i = structure::普K位置(K, 线.文->中->标的K线().get());
    if (i == structure::无位置) return r;
    const std::size_t j = structure::普K位置(K, 线.武中()->标的K线().get());
    if (j == structure::无位置) return r;
    // Walks from the earlier to the later of the two positions inclusive, so start and end may
    // come in either order; bars without a MACD reading are skipped.
    for (std::size_t p = std::min(i, j), e = std::max(i, j); p <= e; ++p)
        if (const auto m = 读MACD(*K[p])) (m->柱 >= 0 ? r.阳 : r.阴) += m->柱;
    return r;
}

namespace {

// Whether 离开段 goes beyond 进入段 in 进入段's direction.
bool 新极值(const 虚线& 进入段, const 虚线& 离开段) {
    if (进入段.方向() == 相对方向::向下) return 离开段.低() < 进入段.低();
    return 离开段.高() > 进入段.高();
}

// The time (seconds, as the fractal mode reads it) and value (the stored feature value)
// a line covers.
struct 跨度 {
    算术::宽整数 dt;
    double dv;
};
跨度 跨(const 虚线& 线) {
    const structure::分型指针 武 = 线.武();
    return {算术::差(武->时间戳(), 线.文->时间戳()), 武->存特征值 - 线.文->存特征值};
}

}  // namespace

bool MACD背驰(const 虚线& 进入段, const 虚线& 离开段, std::span<const K线指针> K, std::string_view 方式) {
    const MACD面积 a = 线的MACD面积(K, 进入段);
    const MACD面积 b = 线的MACD面积(K, 离开段);
    // "总" compares the whole absolute area; otherwise only the side matching the entering
    // direction counts, the negative side for a downward line.
    if (方式 == "总") return a.阳 + std::fabs(a.阴) > b.阳 + std::fabs(b.阴);
    if (进入段.方向() == 相对方向::向下) return std::fabs(a.阴) > std::fabs(b.阴);
    return a.阳 > b.阳;
}

bool 斜率背驰(const 虚线& 进入段, const 虚线& 离开段) {
    const 跨度 a = 跨(进入段), b = 跨(离开段);
    // A line spanning zero time has no slope, so the test fails instead of dividing by zero.
    if (a.dt == 0 || b.dt == 0) return false;
    const double sa = a.dv / static_cast<double>(a.dt), sb = b.dv / static_cast<double>(b.dt);
    return 新极值(进入段, 离开段) && std::fabs(sa) > std::fabs(sb);
}

bool 测度背驰(const 虚线& 进入段, const 虚线& 离开段) {
    auto 测度 = [](const 跨度& s) {
        const double t = static_cast<double>(s.dt);
        // Seconds and value units are added in one Euclidean length.
        return std::sqrt(t * t + s.dv * s.dv);
    };
    const 跨度 a = 跨(进入段), b = 跨(离开段);
    return 新极值(进入段, 离开段) && 测度(a) > 测度(b);
}

bool 全量背驰(const 虚线& 进, const 虚线& 离, std::span<const K线指针> K) {
    return MACD背驰(进, 离, K) && 测度背驰(进, 离) && 斜率背驰(进, 离);
}

bool 任意背驰(const 虚线& 进, const 虚线& 离, std::span<const K线指针> K) {
    return MACD背驰(进, 离, K) || 测度背驰(进, 离) || 斜率背驰(进, 离);
}

bool 任选背驰(const 虚线& 进, const 虚线& 离, std::span<const K线指针> K) {
    const int n = int{MACD背驰(进, 离, K)} + int{测度背驰(进, 离)} + int{斜率背驰(进, 离)};
    return n >= 2;
}

bool 配置背驰(const 虚线& 进, const 虚线& 离, std::span<const K线指针> K, const config::Kovra配置& c) {
    // With no measure enabled the result is false, not vacuously true.
    if (!c.线段内部背驰_MACD && !c.线段内部背驰_测度 && !c.线段内部背驰_斜率) return false;
    if (c.线段内部背驰_MACD && !MACD背驰(进, 离, K)) return false;
    if (c.线段内部背驰_测度 && !测度背驰(进, 离)) return false;
    if (c.线段内部背驰_斜率 && !斜率背驰(进, 离)) return false;
    return true;
}

bool 背驰模式(const 虚线& 进, const 虚线& 离, std::span<const K线指针> K, const config::Kovra配置& c,
              std::string_view 模式) {
    if (模式 == "全量") return 全量背驰(进, 离, K);
    if (模式 == "任意") return 任意背驰(进, 离, K);
    if (模式 == "配置") return 配置背驰(进, 离, K, c);
    if (模式 == "相对") return 任选背驰(进, 离, K);
    // An unknown mode name gives no divergence.
    return false;
}

}  // namespace kovra::algorithm::背驰分析
