// 指标容器, 指标, 均线工具, 平滑异同移动平均线, 相对强弱指数, 随机指标, 布林带, 指标计算器.
//
// The four value classes bind the engine records by value: every read hands out a
// copy, and the only way to make one is through the class methods. Bar-like arguments
// (`k线`, `当前K线`) may be any object with the price attributes and `时间戳`; a real
// `K线` is read directly from its record.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bars.h"
#include "common.h"
#include "config_py.h"
#include "indicators/bar_values.h"
#include "indicators/calculator.h"
#include "indicators/container.h"
#include "indicators/values.h"
#include "kline/bar.h"
#include "support/error.h"
#include "support/time.h"

namespace kovra::py {

namespace {

using indicators::布林带;
using indicators::平滑异同移动平均线;
using indicators::相对强弱指数;
using indicators::随机指标;
using K线指针 = std::shared_ptr<kline::K线>;
namespace 缺省 = indicators::缺省;

// Message of the failure raised by every `__init__` of the four value classes, so Python code
// cannot build a value with no computed state and must go through one of the static constructors.
constexpr const char* k拒绝构造 = "not implemented: 使用 首次计算 或 增量计算 创建";

// Tags for the classes that carry only static methods and have no constructor.
struct 指标类 {};
// The tag types hold no data; each must be a distinct C++ type because nanobind registers exactly
// one Python class per C++ type, and no `__init__` is defined for any of them.
struct 均线工具类 {};
struct 指标计算器类 {};

// ---- reading bar-like objects ----------------------------------------------------

// The bound record behind `obj` when it is a `K线`, else null.
const kline::K线* 原始K线(nb::handle obj) {
    // An instance that exists but whose `__init__` never ran has no valid record, so it is treated
    // like any other object and read through its attributes instead.
    if (!nb::isinstance<kline::K线>(obj) || !nb::inst_ready(obj)) return nullptr;
    return nb::inst_ptr<kline::K线>(obj);
}

// Attribute `name` of `obj` as a float, by Python's float protocol.
double 读浮点(nb::handle obj, const char* name) {
    nb::object value = obj.attr(name);
    // PyFloat_AsDouble signals failure by returning -1.0 with an error set; -1.0 is also an
    // ordinary price, so only the pending error tells the two apart.
    double v = PyFloat_AsDouble(value.ptr());
    // The pending Python error (AttributeError from `attr`, TypeError from the conversion) is
    // carried out unchanged by nb::python_error.
    if (v == -1.0 && PyErr_Occurred()) throw nb::python_error();
    return v;
}

// The price a mode takes from a bar-like object. All four prices are read, in the
// order 开盘价, 高, 低, 收盘价, whatever the mode.
double 取价(nb::handle obj, const std::string& 方式) {
    // The mode text is converted before any attribute is touched, so it is converted even when a
    // later attribute read fails.
    const auto mode = indicators::计算方式从文本(方式);
    // A real `K线` skips the four Python attribute lookups and float conversions and reads its
    // record directly.
    if (const kline::K线* k = 原始K线(obj)) return indicators::取价(*k, mode);
    const double 开 = 读浮点(obj, "开盘价");
    const double 高 = 读浮点(obj, "高");
    const double 低 = 读浮点(obj, "低");
    const double 收 = 读浮点(obj, "收盘价");
    return indicators::指标::K线取值(开, 高, 低, 收, mode);
}

// Clears a pending ordinary exception (a failed float conversion) and reports whether
// there was one; anything not derived from Exception stays pending.
bool 清除普通异常() {
    // Only subclasses of Exception count as a failed conversion; KeyboardInterrupt or SystemExit
    // stay pending so the caller sees them.
    if (!PyErr_Occurred() || !PyErr_ExceptionMatches(PyExc_Exception)) return false;
    PyErr_Clear();
    return true;
}

// `obj` converted by the float protocol, or nothing when it does not convert.
std::optional<double> 作浮点(nb::handle obj) {
    // Same -1.0 ambiguity as in 读浮点: the result is a failure only when an error is also pending.
    double v = PyFloat_AsDouble(obj.ptr());
    if (v == -1.0 && PyErr_Occurred()) {
        // A pending error outside Exception aborts the whole read instead of falling through to
        // the next way of getting a time.
        if (!清除普通异常()) throw nb::python_error();
        return std::nullopt;
    }
    return v;
}

// The time of a bar-like object from its attribute `时间戳`: an integer as it is
// (saturated to 64 bits), a number truncated toward zero, else the truncated result
// of its `timestamp()`.
std::int64_t 取时间(nb::handle obj) {
    // A bound `K线` already stores its time in seconds as an integer.
    if (const kline::K线* k = 原始K线(obj)) return k->时间戳;
    nb::object ts = obj.attr("时间戳");
    PyObject* p = ts.ptr();
    // Integer-like values (bool, numpy integers) stay exact instead of passing through
    // a float.
    if (PyLong_Check(p) || (!PyFloat_Check(p) && PyIndex_Check(p))) {
        // PyNumber_Index returns a new reference or null; steal takes ownership so the reference
        // is released on every exit, including the throws below.
        nb::object index = nb::steal(PyNumber_Index(p));
        if (!index.is_valid()) throw nb::python_error();
        int overflow = 0;
        // With overflow set the function returns -1 without an error, which is why the error check
        // below needs PyErr_Occurred and the overflow sign is handled apart from it.
        long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
        if (v == -1 && PyErr_Occurred()) throw nb::python_error();
        // For example 2**70 gives overflow 1 and saturates to INT64_MAX, and -2**70 gives overflow
        // -1 and INT64_MIN, instead of raising.
        if (overflow > 0) return std::numeric_limits<std::int64_t>::max();
        if (overflow < 0) return std::numeric_limits<std::int64_t>::min();
        return v;
    }
    // Plain floats and objects with `__float__` take this path; anything that fails the float
    // protocol with an ordinary exception falls through.
    if (auto f = 作浮点(ts)) return time::浮点转时间戳(*f);
    // For example a datetime fails float() with TypeError, which 作浮点 clears, and then reaches its
    // `timestamp()` method here.
    if (!nb::hasattr(ts, "timestamp")) 类型错误("无法获取时间戳");
    nb::object result = ts.attr("timestamp")();
    // The result of `timestamp()` goes through the same float protocol; a result that does not
    // convert ends in the type error below.
    if (auto f = 作浮点(result)) return time::浮点转时间戳(*f);
    // 类型错误 must not return, since the function has no value to return after it.
    类型错误("无法获取时间戳");
}

// High, low and close of a bar-like object (KDJ reads no open).
struct 高低收 {
    // Kept apart from 取价 so KDJ inputs need no `开盘价` attribute.
    double 高, 低, 收;
};
高低收 取高低收(nb::handle obj) {
    // A bound `K线` gives all three prices from its record without any Python attribute read.
    if (const kline::K线* k = 原始K线(obj)) return {k->高, k->低, k->收盘价};
    const double 高 = 读浮点(obj, "高");
    const double 低 = 读浮点(obj, "低");
    const double 收 = 读浮点(obj, "收盘价");
    return {高, 低, 收};
}

// ---- shared pieces of the value classes -------------------------------------------

template <typename T>
void 拒绝构造(nb::class_<T>& cls) {
    // Taking `nb::args` and `nb::kwargs` makes every call, whatever its arguments, reach the same
    // failure message instead of nanobind's overload mismatch error.
    cls.def("__init__", [](T*, nb::args, nb::kwargs) { 内部故障(k拒绝构造); },
            "不可直接构造：请使用 首次计算 或 增量计算");
}

template <typename T>
void 文本表示(nb::class_<T>& cls) {
    // `str()` and `repr()` give the same engine text.
    cls.def("__str__", [](const T& v) { return v.文本(); });
    cls.def("__repr__", [](const T& v) { return v.文本(); });
}

// ---- the value classes ------------------------------------------------------------

// A default parameter as the docstrings show it ("12", "70"). The defaults themselves
// live in the engine; nanobind copies a docstring, so a temporary text is enough.
std::string 缺省文本(double v) {
    char buf[32];
    // %g drops trailing zeros: 12 gives "12", 70.0 gives "70", 0.5 gives "0.5"; 32 bytes hold any
    // %g rendering of a double.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The first value of each indicator, an omitted parameter taken from the engine's
// defaults; shared by the price form and the bar form of 首次计算.
using 可选整数 = std::optional<std::int64_t>;
using 可选实数 = std::optional<double>;

// Each period defaults independently: passing only 快=5 keeps 慢 and 信号 at the engine defaults.
平滑异同移动平均线 MACD开始(double 价, std::int64_t t, 可选整数 快, 可选整数 慢, 可选整数 信号) {
    return 平滑异同移动平均线::首次计算(价, t, 快.value_or(缺省::MACD快线周期), 慢.value_or(缺省::MACD慢线周期),
                                       信号.value_or(缺省::MACD信号周期));
}

相对强弱指数 RSI开始(double 价, std::int64_t t, 可选整数 周期, 可选实数 超买, 可选实数 超卖, 可选整数 SMA周期) {
    // SMA周期 is passed on as an optional with no default filled in, so None reaches the engine
    // unchanged.
    return 相对强弱指数::首次计算(价, t, 周期.value_or(缺省::RSI周期), 超买.value_or(缺省::RSI超买阈值),
                                 超卖.value_or(缺省::RSI超卖阈值), SMA周期);
}

随机指标 KDJ开始(double 高, double 低, double 收, std::int64_t t, 可选整数 N, 可选整数 M1, 可选整数 M2, 可选实数 超买,
               可选实数 超卖) {
    return 随机指标::首次计算(高, 低, 收, t, N.value_or(缺省::KDJ_N), M1.value_or(缺省::KDJ_M1), M2.value_or(缺省::KDJ_M2),
                             超买.value_or(缺省::KDJ超买阈值), 超卖.value_or(缺省::KDJ超卖阈值));
}

void register_macd(nb::module_& m) {
    using T = 平滑异同移动平均线;
    // is_final stops Python subclasses, so a value read back is always exactly this type.
    nb::class_<T> cls(m, "平滑异同移动平均线", nb::is_final(),
                      "MACD 值: 快慢 EMA、DIF、DEA 与 MACD柱，由前值与新价格增量计算");
    拒绝构造(cls);
    // The time is handed out as decimal text, e.g. 1700000000 becomes "1700000000"; 布林带 below
    // returns the integer instead.
    cls.def_prop_ro("时间戳", [](const T& v) { return std::to_string(v.时间戳); }, "K线时间（秒）的十进制文本");
    cls.def_prop_ro("收盘价", [](const T& v) { return v.收盘价; }, "本值所用价格（按计算方式取得）");
    cls.def_prop_ro("快线周期", [](const T& v) { return v.快线周期; }, "快线周期");
    cls.def_prop_ro("慢线周期", [](const T& v) { return v.慢线周期; }, "慢线周期");
    cls.def_prop_ro("信号周期", [](const T& v) { return v.信号周期; }, "信号周期");
    cls.def_prop_ro("DIF", [](const T& v) { return v.DIF(); }, "快线EMA - 慢线EMA");
    cls.def_prop_ro("DEA", [](const T& v) { return v.DEA(); }, "信号线: DIF 的 EMA");
    cls.def_prop_ro("MACD柱", [](const T& v) { return v.MACD柱; }, "DIF - DEA");
    cls.def_prop_ro("快线EMA", [](const T& v) { return v.快线EMA(); }, "价格的快线 EMA");
    cls.def_prop_ro("慢线EMA", [](const T& v) { return v.慢线EMA(); }, "价格的慢线 EMA");
    cls.def_prop_ro("DEA_EMA", [](const T& v) { return v.DEA_EMA(); }, "信号线的 EMA 状态（等于 DEA）");

    // Each docstring is assembled in a temporary std::string; its `c_str()` stays valid until the
    // end of the full expression, and nanobind copies it during `def_static`.
    cls.def_static(
        "首次计算",
        [](double 初始收盘价, std::int64_t 初始时间, std::optional<std::int64_t> 快线周期,
           std::optional<std::int64_t> 慢线周期, std::optional<std::int64_t> 信号周期) {
            return MACD开始(初始收盘价, 初始时间, 快线周期, 慢线周期, 信号周期);
        },
        "初始收盘价"_a, "初始时间"_a, "快线周期"_a.none() = nb::none(), "慢线周期"_a.none() = nb::none(),
        "信号周期"_a.none() = nb::none(),
        ("由一个价格开始新的 MACD 序列（周期缺省 " + 缺省文本(缺省::MACD快线周期) + "、" + 缺省文本(缺省::MACD慢线周期) +
         "、" + 缺省文本(缺省::MACD信号周期) + "）")
            .c_str());
    // `k线` accepts None, so None reaches 取价 and fails there on its first missing attribute.
    cls.def_static(
        "首次计算_K线",
        [](nb::handle k线, const std::string& 计算方式, std::optional<std::int64_t> 快线周期,
           std::optional<std::int64_t> 慢线周期, std::optional<std::int64_t> 信号周期) {
            // The price is read in its own statement because C++ leaves the order of function
            // arguments unspecified; this keeps every price read ahead of the time read.
            const double 价 = 取价(k线, 计算方式);
            return MACD开始(价, 取时间(k线), 快线周期, 慢线周期, 信号周期);
        },
        "k线"_a.none(), "计算方式"_a, "快线周期"_a.none() = nb::none(), "慢线周期"_a.none() = nb::none(),
        "信号周期"_a.none() = nb::none(), "以K线按计算方式所取价格与其时间戳开始新的 MACD 序列");
    cls.def_static(
        "增量计算",
        [](const T& 前一个MACD, double 当前收盘价, std::int64_t 当前时间) {
            return T::增量计算(前一个MACD, 当前收盘价, 当前时间);
        },
        "前一个MACD"_a, "当前收盘价"_a, "当前时间"_a, "由前值与新价格计算下一个 MACD 值");
    cls.def_static(
        "增量计算_K线",
        [](const T& 前一个MACD, nb::handle 当前K线, const std::string& 计算方式) {
            // Same ordering as the bar form of 首次计算: prices first, then the time.
            const double 价 = 取价(当前K线, 计算方式);
            return T::增量计算(前一个MACD, 价, 取时间(当前K线));
        },
        "前一个MACD"_a, "当前K线"_a.none(), "计算方式"_a, "由前值与K线按计算方式所取价格计算下一个 MACD 值");
    文本表示(cls);
}

void register_rsi(nb::module_& m) {
    using T = 相对强弱指数;
    nb::class_<T> cls(m, "相对强弱指数", nb::is_final(),
                      "RSI 值（Wilder 平滑），可带 RSI 的简单移动平均，由前值与新价格增量计算");
    拒绝构造(cls);
    cls.def_prop_ro("时间戳", [](const T& v) { return std::to_string(v.时间戳); }, "K线时间（秒）的十进制文本");
    cls.def_prop_ro("收盘价", [](const T& v) { return v.收盘价; }, "本值所用价格（按计算方式取得）");
    cls.def_prop_ro("周期", [](const T& v) { return v.周期; }, "RSI 周期");
    cls.def_prop_ro("超买阈值", [](const T& v) { return v.超买阈值; }, "超买阈值");
    cls.def_prop_ro("超卖阈值", [](const T& v) { return v.超卖阈值; }, "超卖阈值");
    cls.def_prop_ro("RSI_SMA周期", [](const T& v) { return v.RSI_SMA周期(); }, "RSI 移动平均周期；None 表示不计算");
    cls.def_prop_ro("RSI", [](const T& v) { return v.RSI(); }, "RSI（0..100）；首值为 None");
    cls.def_prop_ro("平均上涨", [](const T& v) { return v.平均上涨(); }, "平滑后的平均上涨");
    cls.def_prop_ro("平均下跌", [](const T& v) { return v.平均下跌(); }, "平滑后的平均下跌");
    cls.def_prop_ro("RSI_SMA", [](const T& v) { return v.RSI_SMA(); }, "最近 RSI_SMA周期 个 RSI 的平均");
    cls.def_prop_ro("上涨幅度", [](const T& v) { return v.上涨幅度; }, "本步上涨幅度");
    cls.def_prop_ro("下跌幅度", [](const T& v) { return v.下跌幅度; }, "本步下跌幅度");
    cls.def_prop_ro("平滑系数", [](const T& v) { return v.平滑系数(); }, "1 / 周期");
    // The history is copied into a fresh list, so changing the list never touches the value.
    cls.def_prop_ro(
        "RSI历史队列", [](const T& v) { return std::vector<double>(v.历史.begin(), v.历史.end()); },
        "移动平均窗口内的 RSI（新列表，旧在前）");

    cls.def_static(
        "首次计算",
        [](double 初始收盘价, std::int64_t 初始时间, std::optional<std::int64_t> 周期,
           std::optional<double> 超买阈值, std::optional<double> 超卖阈值,
           std::optional<std::int64_t> RSI_SMA周期) {
            return RSI开始(初始收盘价, 初始时间, 周期, 超买阈值, 超卖阈值, RSI_SMA周期);
        },
        "初始收盘价"_a, "初始时间"_a, "周期"_a.none() = nb::none(), "超买阈值"_a.none() = nb::none(),
        "超卖阈值"_a.none() = nb::none(), "RSI_SMA周期"_a.none() = nb::none(),
        ("由一个价格开始新的 RSI 序列（缺省 周期 " + 缺省文本(缺省::RSI周期) + "、阈值 " + 缺省文本(缺省::RSI超买阈值) + "/" +
         缺省文本(缺省::RSI超卖阈值) + "、无移动平均）")
            .c_str());
    cls.def_static(
        "首次计算_K线",
        [](nb::handle k线, const std::string& 计算方式, std::optional<std::int64_t> 周期,
           std::optional<double> 超买阈值, std::optional<double> 超卖阈值,
           std::optional<std::int64_t> RSI_SMA周期) {
            const double 价 = 取价(k线, 计算方式);
            return RSI开始(价, 取时间(k线), 周期, 超买阈值, 超卖阈值, RSI_SMA周期);
        },
        "k线"_a.none(), "计算方式"_a, "周期"_a.none() = nb::none(), "超买阈值"_a.none() = nb::none(),
        "超卖阈值"_a.none() = nb::none(), "RSI_SMA周期"_a.none() = nb::none(),
        "以K线按计算方式所取价格与其时间戳开始新的 RSI 序列");
    cls.def_static(
        "增量计算",
        [](const T& 前一个RSI, double 当前收盘价, std::int64_t 当前时间) {
            return T::增量计算(前一个RSI, 当前收盘价, 当前时间);
        },
        "前一个RSI"_a, "当前收盘价"_a, "当前时间"_a, "由前值与新价格计算下一个 RSI 值");
    cls.def_static(
        "增量计算_K线",
        [](const T& 前一个RSI, nb::handle 当前K线, const std::string& 计算方式) {
            const double 价 = 取价(当前K线, 计算方式);
            return T::增量计算(前一个RSI, 价, 取时间(当前K线));
        },
        "前一个RSI"_a, "当前K线"_a.none(), "计算方式"_a, "由前值与K线按计算方式所取价格计算下一个 RSI 值");
    文本表示(cls);
}

void register_kdj(nb::module_& m) {
    using T = 随机指标;
    nb::class_<T> cls(m, "随机指标", nb::is_final(),
                      "KDJ 值: 最近 N 根K线的 RSV 与 K、D、J，由前值与新K线的高、低、收增量计算");
    拒绝构造(cls);
    cls.def_prop_ro("时间戳", [](const T& v) { return std::to_string(v.时间戳); }, "K线时间（秒）的十进制文本");
    cls.def_prop_ro("最高价", [](const T& v) { return v.最高价; }, "本K线最高价");
    cls.def_prop_ro("最低价", [](const T& v) { return v.最低价; }, "本K线最低价");
    cls.def_prop_ro("收盘价", [](const T& v) { return v.收盘价; }, "本K线收盘价");
    cls.def_prop_ro("N", [](const T& v) { return v.N; }, "RSV 窗口长度");
    cls.def_prop_ro("M1", [](const T& v) { return v.M1; }, "K 平滑周期");
    cls.def_prop_ro("M2", [](const T& v) { return v.M2; }, "D 平滑周期");
    cls.def_prop_ro("超买阈值", [](const T& v) { return v.超买阈值; }, "超买阈值");
    cls.def_prop_ro("超卖阈值", [](const T& v) { return v.超卖阈值; }, "超卖阈值");
    cls.def_prop_ro("RSV", [](const T& v) { return v.RSV(); }, "未成熟随机值（0..100）；窗口未满时为 None");
    cls.def_prop_ro("K", [](const T& v) { return v.K(); }, "RSV 的平滑");
    cls.def_prop_ro("D", [](const T& v) { return v.D(); }, "K 的平滑");
    cls.def_prop_ro("J", [](const T& v) { return v.J(); }, "3K - 2D");
    cls.def_prop_ro("前一个RSV", [](const T& v) { return v.前一个RSV(); }, "等于本值的 RSV（供下一步使用）");
    cls.def_prop_ro("前一个K", [](const T& v) { return v.前一个K(); }, "等于本值的 K");
    cls.def_prop_ro("前一个D", [](const T& v) { return v.前一个D(); }, "等于本值的 D");
    cls.def_prop_ro(
        "历史最高价队列",
        [](const T& v) {
            // Each entry of `高低` is a (high, low) pair; the high is taken from each pair in order.
            std::vector<double> out;
            out.reserve(v.高低.size());
            for (const auto& [高, 低] : v.高低) out.push_back(高);
            return out;
        },
        "最近 N 根K线的最高价（新列表，旧在前）");
    cls.def_prop_ro(
        "历史最低价队列",
        [](const T& v) {
            // Same walk over `高低`, keeping the low of each pair.
            std::vector<double> out;
            out.reserve(v.高低.size());
            for (const auto& [高, 低] : v.高低) out.push_back(低);
            return out;
        },
        "最近 N 根K线的最低价（新列表，旧在前）");

    cls.def_static(
        "首次计算",
        [](double 初始最高价, double 初始最低价, double 初始收盘价, std::int64_t 初始时间,
           std::optional<std::int64_t> N, std::optional<std::int64_t> M1, std::optional<std::int64_t> M2,
           std::optional<double> 超买阈值, std::optional<double> 超卖阈值) {
            return KDJ开始(初始最高价, 初始最低价, 初始收盘价, 初始时间, N, M1, M2, 超买阈值, 超卖阈值);
        },
        "初始最高价"_a, "初始最低价"_a, "初始收盘价"_a, "初始时间"_a, "N"_a.none() = nb::none(),
        "M1"_a.none() = nb::none(), "M2"_a.none() = nb::none(), "超买阈值"_a.none() = nb::none(),
        "超卖阈值"_a.none() = nb::none(),
        ("由一根K线的高、低、收开始新的 KDJ 序列（缺省 " + 缺省文本(缺省::KDJ_N) + "、" + 缺省文本(缺省::KDJ_M1) + "、" +
         缺省文本(缺省::KDJ_M2) + "，阈值 " + 缺省文本(缺省::KDJ超买阈值) + "/" + 缺省文本(缺省::KDJ超卖阈值) + "）")
            .c_str());
    // The mode text is accepted and ignored; it is exposed as `_计算方式` so the bar forms keep the
    // same argument position as MACD and RSI.
    cls.def_static(
        "首次计算_K线",
        [](nb::handle k线, const std::string&, std::optional<std::int64_t> RSV周期,
           std::optional<std::int64_t> K值平滑周期, std::optional<std::int64_t> D值平滑周期,
           std::optional<double> 超买阈值, std::optional<double> 超卖阈值) {
            // Only 高, 低 and 收盘价 are read, so an object without 开盘价 works here, unlike the MACD and
            // RSI bar forms.
            const 高低收 p = 取高低收(k线);
            return KDJ开始(p.高, p.低, p.收, 取时间(k线), RSV周期, K值平滑周期, D值平滑周期, 超买阈值, 超卖阈值);
        },
        "k线"_a.none(), "_计算方式"_a, "RSV周期"_a.none() = nb::none(), "K值平滑周期"_a.none() = nb::none(),
        "D值平滑周期"_a.none() = nb::none(), "超买阈值"_a.none() = nb::none(), "超卖阈值"_a.none() = nb::none(),
        "以K线的 高、低、收盘价 与时间戳开始新的 KDJ 序列（_计算方式 不使用）");
    cls.def_static(
        "增量计算",
        [](const T& 前一个KDJ, double 当前最高价, double 当前最低价, double 当前收盘价, std::int64_t 当前时间) {
            return T::增量计算(前一个KDJ, 当前最高价, 当前最低价, 当前收盘价, 当前时间);
        },
        "前一个KDJ"_a, "当前最高价"_a, "当前最低价"_a, "当前收盘价"_a, "当前时间"_a,
        "由前值与新K线的高、低、收计算下一个 KDJ 值");
    cls.def_static(
        "增量计算_K线",
        [](const T& 前一个KDJ, nb::handle 当前K线, const std::string&) {
            const 高低收 p = 取高低收(当前K线);
            return T::增量计算(前一个KDJ, p.高, p.低, p.收, 取时间(当前K线));
        },
        "前一个KDJ"_a, "当前K线"_a.none(), "_计算方式"_a,
        "由前值与K线的 高、低、收盘价 计算下一个 KDJ 值（_计算方式 不使用）");
    文本表示(cls);
}

void register_boll(nb::module_& m) {
    using T = 布林带;
    nb::class_<T> cls(m, "布林带", nb::is_final(),
                      "布林带值: 最近 N 个价格的均值（中轨）与上下 k 倍总体标准差");
    拒绝构造(cls);
    // Unlike the other three classes, the time is exposed as an integer, not as text.
    cls.def_prop_ro("时间戳", [](const T& v) { return v.时间戳; }, "K线时间（秒）");
    cls.def_prop_ro("周期", [](const T& v) { return v.周期; }, "窗口长度 N");
    cls.def_prop_ro("标准差倍数", [](const T& v) { return v.标准差倍数; }, "带宽 k（标准差倍数）");
    cls.def_prop_ro("上轨", [](const T& v) { return v.上轨; }, "中轨 + k × 标准差");
    cls.def_prop_ro("中轨", [](const T& v) { return v.中轨; }, "窗口均值");
    cls.def_prop_ro("下轨", [](const T& v) { return v.下轨; }, "中轨 - k × 标准差");

    // Only a bar form exists here; 周期 and 标准差倍数 take the engine defaults directly, so unlike the
    // other classes None is not accepted for them.
    cls.def_static(
        "首次计算",
        [](nb::handle k线, const std::string& 计算方式, std::int64_t 周期, double 标准差倍数) {
            const double 价 = 取价(k线, 计算方式);
            return T::首次计算(价, 取时间(k线), 周期, 标准差倍数);
        },
        "k线"_a.none(), "计算方式"_a, "周期"_a = 缺省::BOLL周期, "标准差倍数"_a = 缺省::BOLL标准差倍数,
        "以K线按计算方式所取价格与其时间戳开始新的布林带序列");
    cls.def_static(
        "增量计算",
        [](const T& 前一个布林带, nb::handle 当前K线, const std::string& 计算方式) {
            const double 价 = 取价(当前K线, 计算方式);
            return T::增量计算(前一个布林带, 价, 取时间(当前K线));
        },
        "前一个布林带"_a, "当前K线"_a.none(), "计算方式"_a, "由前值与K线按计算方式所取价格计算下一个布林带值");
    文本表示(cls);
}

// ---- 指标容器 ---------------------------------------------------------------------

// An entry in its Python form: a copy of the value, a new dict for a map, None when
// the name is missing or its value absent.
nb::object 条目对象(const indicators::条目视图& e) {
    using indicators::指标种类;
    switch (e.种类) {
        // The copy policy gives Python its own value, so later changes to the container do not
        // show in an object already handed out.
        case 指标种类::MACD: return nb::cast(*e.macd(), nb::rv_policy::copy);
        case 指标种类::RSI: return nb::cast(*e.rsi(), nb::rv_policy::copy);
        case 指标种类::KDJ: return nb::cast(*e.kdj(), nb::rv_policy::copy);
        case 指标种类::BOLL: return nb::cast(*e.boll(), nb::rv_policy::copy);
        // Each call builds a new dict, so writing to it never reaches the container.
        case 指标种类::映射: {
            nb::dict out;
            for (const auto& [键, 值] : *e.映射()) {
                const std::string& text = 键.文本();
                // The key is built from pointer and length, so a name holding a NUL byte is kept
                // whole.
                out[nb::str(text.data(), text.size())] = nb::float_(值);
            }
            return out;
        }
        // A name with no value, and a missing name, leave the switch and end as None.
        case 指标种类::无: break;
    }
    return nb::none();
}

// The union text is shared by the `nb::sig` strings of 获取, __getitem__ and __getattr__.
constexpr const char* k条目类型 =
    "平滑异同移动平均线 | 相对强弱指数 | 随机指标 | 布林带 | dict[str, float]";

void register_container(nb::module_& m) {
    using C = indicators::指标容器;
    nb::class_<C> cls(m, "指标容器", nb::is_final(),
                      "每根K线的指标快照: 名称 -> MACD/RSI/KDJ/BOLL 值或均线、单值映射");
    cls.def(nb::init<>(), "含六个标准名称的新容器（macd、rsi、kdj、boll 无值，均线、单值 为空映射）");

    cls.def(
        "获取", [](const C& self, const std::string& 名称) { return 条目对象(self.查找(名称)); }, "名称"_a,
        nb::sig((std::string("def 获取(self, 名称: str) -> ") + k条目类型 + " | None").c_str()),
        "名称下条目的副本；名称不存在或无值时为 None");
    cls.def(
        "设置",
        [](C& self, const std::string& 名称, nb::handle 值) {
            indicators::指标值 v;
            // The value argument accepts None, so None fails the four checks and reaches the type
            // error below instead of nanobind's conversion error.
            if (nb::isinstance<平滑异同移动平均线>(值)) v = nb::cast<const 平滑异同移动平均线&>(值);
            else if (nb::isinstance<相对强弱指数>(值)) v = nb::cast<const 相对强弱指数&>(值);
            else if (nb::isinstance<随机指标>(值)) v = nb::cast<const 随机指标&>(值);
            else if (nb::isinstance<布林带>(值)) v = nb::cast<const 布林带&>(值);
            else 类型错误("不支持的类型，仅支持 MACD/RSI/KDJ/BOLL 指标");
            // The new value replaces whatever the name held before.
            self.设置(indicators::名称::取(名称), std::move(v));
        },
        "名称"_a, "值"_a.none(),
        nb::sig("def 设置(self, 名称: str, 值: 平滑异同移动平均线 | 相对强弱指数 | 随机指标 | 布林带) -> None"),
        "在名称下存入值的副本（替换原条目）");
    cls.def(
        "包含", [](const C& self, const std::string& 名称) { return self.包含(名称); }, "名称"_a,
        "名称是否为容器的键（含无值的名称）");
    // Gives `名称 in 容器` the same answer as 包含, so a name present with no value still counts as
    // contained.
    cls.def(
        "__contains__", [](const C& self, const std::string& 名称) { return self.包含(名称); }, "名称"_a);
    cls.def(
        "keys",
        [](const C& self) {
            // Names are built from pointer and length, like the dict keys of 条目对象.
            nb::list out;
            for (const auto& 名 : self.名称表()) {
                const std::string& text = 名.文本();
                out.append(nb::str(text.data(), text.size()));
            }
            return out;
        },
        nb::sig("def keys(self) -> list[str]"), "全部名称（含无值的名称）");
    cls.def(
        "__getitem__",
        [](const C& self, const std::string& 名称) {
            nb::object v = 条目对象(self.查找(名称));
            // Unlike 包含, a name that exists with no value also fails here: `macd` in a new
            // container is a key yet raises the 键 kind of failure.
            if (v.is_none()) throw 故障(故障种类::键, "指标 '" + 名称 + "' 不存在");
            return v;
        },
        "名称"_a, nb::sig((std::string("def __getitem__(self, 名称: str) -> ") + k条目类型).c_str()));
    // Python calls __getattr__ only after the normal lookup (methods included) missed.
    cls.def(
        "__getattr__",
        [](const C& self, const std::string& 名称) {
            nb::object v = 条目对象(self.查找(名称));
            // Methods are found before this runs, so an indicator named like a method such as
            // `keys` is reachable only through 获取 or indexing.
            if (v.is_none()) 属性错误("指标 '" + 名称 + "' 不存在于 指标容器 中");
            return v;
        },
        "名称"_a, nb::sig((std::string("def __getattr__(self, 名称: str) -> ") + k条目类型).c_str()));

    auto 文本 = [](const C& self) {
        std::string out = "指标容器(";
        bool first = true;
        // Only names that hold a value are listed: two such names `a` and `b` give "指标容器(a, b)".
        for (const auto& 名 : self.有值名称表()) {
            if (!first) out += ", ";
            out += 名.文本();
            first = false;
        }
        return out + ")";
    };
    cls.def("__str__", 文本);
    cls.def("__repr__", 文本);
}

// ---- the static helpers -----------------------------------------------------------

void register_price(nb::module_& m) {
    nb::class_<指标类> cls(m, "指标", nb::is_final(), "按计算方式从K线取价");
    // 取价 is bound directly, so this static method behaves exactly like the price read of the bar
    // forms, a real `K线` included.
    cls.def_static("K线取值", &取价, "k线"_a.none(), "指标计算方式"_a,
                   "读取对象的 开盘价、高、低、收盘价 属性，按计算方式取值（未知方式取收盘价）");
}

void register_averages(nb::module_& m) {
    nb::class_<均线工具类> cls(m, "均线工具", nb::is_final(), "K线序列的增量 SMA / EMA");
    cls.def_static(
        "增量SMA",
        [](const K线列表& 普K序列, std::int64_t period, const std::string& 计算方式) {
            // The checks and the mode conversion may raise Python errors, so they run while the
            // interpreter lock is still held.
            检查K线(普K序列);
            const auto mode = indicators::计算方式从文本(计算方式);
            // The lock is released only once every argument is a C++ value; the engine reads the
            // converted bar list, not Python objects.
            nb::gil_scoped_release release;
            return indicators::均线工具::增量SMA(普K序列, period, mode);
        },
        "普K序列"_a, "period"_a, "计算方式"_a,
        "末根K线的简单移动平均；前一根K线存有 SMA_{period} 时增量计算");
    cls.def_static(
        "增量EMA",
        [](const K线列表& 普K序列, std::int64_t period, const std::string& 计算方式, std::optional<double> 前值) {
            检查K线(普K序列);
            const auto mode = indicators::计算方式从文本(计算方式);
            nb::gil_scoped_release release;
            return indicators::均线工具::增量EMA(普K序列, period, mode, 前值);
        },
        "普K序列"_a, "period"_a, "计算方式"_a, "前值"_a.none() = nb::none(),
        "末根K线的指数移动平均；无前值时为末根K线的价格");
}

void register_calculator(nb::module_& m) {
    nb::class_<指标计算器类> cls(m, "指标计算器", nb::is_final(), "逐根K线计算并挂载指标");
    cls.def_static(
        "计算并挂载",
        [](const kline::K线&, const K线列表& 全序列, 配置对象& 配置) {
            检查K线(全序列);
            // The configuration is converted to its engine form before the lock is released,
            // because that needs the Python object.
            auto 引擎 = 引擎形式(配置);
            nb::gil_scoped_release release;
            indicators::指标计算器::计算并挂载(全序列, *引擎);
        },
        "_当前K线"_a, "全序列"_a, "配置"_a,
        "按配置计算 全序列 末根K线的指标（由前一根K线的同名指标增量计算）并存入其指标容器");
}

}  // namespace

void register_indicators(nb::module_& m) {
    // The container is registered first; its methods cast to the value classes only when called,
    // and by then all four are registered.
    register_container(m);
    register_price(m);
    register_averages(m);
    register_macd(m);
    register_rsi(m);
    register_kdj(m);
    register_boll(m);
    register_calculator(m);
}

}  // namespace kovra::py
