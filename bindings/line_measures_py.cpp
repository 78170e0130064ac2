// The class methods of 虚线 that measure lines: the MACD measures, the indicator
// agreement tests on a merged bar and 买卖意义. They join the 虚线 class bound in
// structure_py.cpp.
//
// Each converts its arguments first (so argument errors come before any work), then
// reads bars and lines with the interpreter lock released: every bar and line is read
// under its own lock, which a thread holding the interpreter lock must never wait for.
#include <nanobind/stl/array.h>
#include <nanobind/stl/tuple.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "algorithm/macd_measures.h"
#include "algorithm/significance.h"
#include "bars.h"
#include "business/observer_view.h"
#include "common.h"
#include "config_py.h"
#include "observer_py.h"
#include "record_class.h"
#include "structure/dash_line.h"

namespace kovra::py {

namespace {

using structure::虚线;
namespace 算 = algorithm;

// Appended to the docstring of every method below that takes 普K序列.
constexpr const char* k普K说明 = ":param 普K序列: 完整K线序列";

// `f(span of bars)` with the list checked and the interpreter lock released.
template <typename F>
auto 量(const K线列表& 普K序列, F&& f) {
    // The list is checked while the interpreter lock is still held, before any bar is read.
    检查K线(普K序列);
    nb::gil_scoped_release release;
    // f runs without the interpreter lock, so it must only touch engine bars and lines, not Python
    // objects; callers turn its result into Python values after 量 returns and the lock is back.
    return f(std::span<const kline::K线指针>(普K序列));
}

// The order (始, 终, 数) is the (首位置, 末位置, 交叉数) order that the Python signatures promise.
nb::tuple 区域元组(const 算::交叉区域& r) { return nb::make_tuple(r.始, r.终, r.数); }

nb::list 区域列表(const std::vector<算::交叉区域>& v) {
    nb::list out;
    for (const auto& r : v) out.append(区域元组(r));
    return out;
}

template <typename R>
void 线测度(nb::class_<虚线>& cls, const char* 名, R (*f)(std::span<const kline::K线指针>, const 虚线&),
            const char* 说明) {
    const std::string doc = std::string(说明) + "\n\n" + k普K说明;
    // The function pointer is captured by value so the bound lambda can outlive this call; 实线 is
    // read inside 量, with the lock released.
    cls.def_static(
        名, [f](const K线列表& 普K序列, const 虚线& 实线) { return 量(普K序列, [&](auto s) { return f(s, 实线); }); },
        "普K序列"_a, "实线"_a, doc.c_str());
}

}  // namespace

void register_line_measures(nb::module_& m) {
    // Borrows the 虚线 class registered earlier by register_structures, which module.cpp calls just
    // before this function; calling this first would fail at this lookup.
    auto cls = nb::borrow<nb::class_<虚线>>(m.attr("虚线"));

    // Each entry becomes a static method (普K序列, 实线) whose result nanobind converts as returned.
    线测度(cls, "计算MACD柱子均值", &算::计算MACD柱子均值, "线内各K线 |MACD柱| 之和除以线内K线数（无 MACD 的K线只计入分母）；空区间为 0.0");
    线测度(cls, "计算MACD柱子均值_阳", &算::计算MACD柱子均值_阳, "线内严格为正的 MACD柱 的均值；没有时为 None");
    线测度(cls, "计算MACD柱子均值_阴", &算::计算MACD柱子均值_阴, "线内严格为负的 MACD柱 的绝对值均值；没有时为 None");
    线测度(cls, "武之全量MACD均值", &算::武之全量MACD均值, "武 的 |MACD柱| 严格小于 计算MACD柱子均值");
    线测度(cls, "武之MACD均值", &算::武之MACD均值, "向下的线取 武之MACD均值_阴，否则取 武之MACD均值_阳");
    线测度(cls, "武之MACD均值_阳", &算::武之MACD均值_阳, "武 的 |MACD柱| 严格小于 计算MACD柱子均值_阳");
    线测度(cls, "武之MACD均值_阴", &算::武之MACD均值_阴, "武 的 |MACD柱| 严格小于 计算MACD柱子均值_阴");
    线测度(cls, "武之MACD极值", &算::武之MACD极值, "武 的 MACD柱 是否为线内的极值（正取最大，否则取最小）");

    cls.def_static(
        "计算K线序列MACD趋向背驰",
        [](const K线列表& 普K序列, 相对方向 方向) {
            const auto r = 量(普K序列, [&](auto s) { return 算::计算K线序列MACD趋向背驰(s, 方向); });
            nb::list out;
            // Each flag is appended as a Python bool, in [柱, DIF, DEA] order, once the lock is
            // held again.
            for (bool b : r) out.append(nb::bool_(b));
            return out;
        },
        "普K序列"_a, "方向"_a,
        nb::sig("def 计算K线序列MACD趋向背驰(普K序列: collections.abc.Sequence[K线], 方向: 相对方向) -> list[bool]"),
        (std::string("计算K线序列的MACD柱/DIF/DEA趋向背驰（三元素判断）\n\n") + k普K说明 +
         "\n:return: [柱, DIF, DEA] 三个标志")
            .c_str());
    cls.def_static(
        "计算MACD柱子分段",
        [](const K线列表& k线序列) { return 量(k线序列, [](auto s) { return 算::计算MACD柱子分段(s); }); },
        "k线序列"_a, "MACD柱 的同号分段（正: > 0，负: ≤ 0）；首根K线无 MACD 时为空");
    cls.def_static(
        "密集区域按间隔",
        [](const std::vector<std::int32_t>& 交叉标记, std::uint64_t 最大间隔, std::uint64_t 最少交叉数) {
            // Takes only plain integers and reads no bars, so it neither checks a list nor
            // releases the lock.
            return 区域列表(算::密集区域按间隔(交叉标记, 最大间隔, 最少交叉数));
        },
        "交叉标记"_a, "最大间隔"_a = 5, "最少交叉数"_a = 3,
        nb::sig("def 密集区域按间隔(交叉标记: collections.abc.Sequence[int], 最大间隔: int = 5, "
                "最少交叉数: int = 3) -> list[tuple[int, int, int]]"),
        "相邻交叉相距不超过 最大间隔 的交叉归为一组，保留至少 最少交叉数 个交叉的组: (首位置, 末位置, 交叉数)\n\n"
        "交叉标记: 长度为len(macd_list)的列表，0=无交叉, 1=金叉, -1=死叉");
    cls.def_static(
        "统计MACD行为",
        [](const K线列表& 普K序列, std::uint64_t 最大间隔, std::uint64_t 最少交叉数) {
            // Defaults to 最大间隔 8, not the 5 that 密集区域按间隔 uses.
            const 算::MACD行为 r =
                量(普K序列, [&](auto s) { return 算::统计MACD行为(s, 最大间隔, 最少交叉数); });
            // The dict and the region tuples are built after 量 returns, so the interpreter lock is
            // held again.
            nb::dict d;
            d["DIF上穿0"] = r.DIF上穿0;
            d["DIF下穿0"] = r.DIF下穿0;
            d["DEA上穿0"] = r.DEA上穿0;
            d["DEA下穿0"] = r.DEA下穿0;
            d["金叉次数"] = r.金叉次数;
            d["死叉次数"] = r.死叉次数;
            d["密集交叉区域"] = 区域列表(r.密集交叉区域);
            return d;
        },
        "普K序列"_a, "最大间隔"_a = 8, "最少交叉数"_a = 3,
        (std::string("DIF/DEA 上穿下穿零轴次数、金叉死叉次数与密集交叉区域\n\n") + k普K说明).c_str());

    // ---- indicator agreement of a merged bar (its representative bar read under locks)
    cls.def_static(
        "KovraK买卖点模式",
        [](const std::string& 模式, const kline::KovraK线& KovraK, 配置对象& 配置) {
            // The configuration is converted while the lock is still held, since it is a Python
            // object; only the engine form is used after the release.
            const auto c = 引擎形式(配置);
            nb::gil_scoped_release release;
            return 算::KovraK买卖点模式(模式, KovraK, *c);
        },
        "模式"_a, "KovraK"_a, "配置"_a,
        "按 模式 检测KovraK的指标匹配\n\n:param 模式: \"全量\", \"任意\", \"配置\", \"相对\" 之一；其他文本为 False");
    cls.def_static(
        "买卖点配置匹配",
        [](const kline::KovraK线& KovraK, 配置对象& 配置) {
            const auto c = 引擎形式(配置);
            nb::gil_scoped_release release;
            return 算::买卖点配置匹配(KovraK, *c);
        },
        "KovraK"_a, "配置"_a, "根据配置中的指标开关检测KovraK匹配情况（MACD/KDJ/RSI组合）");
    // Captures cls by reference, which is valid only while this function runs; the bound lambdas
    // capture just f.
    auto 匹配 = [&](const char* 名, bool (*f)(const kline::KovraK线&), const char* 说明) {
        cls.def_static(
            名,
            [f](const kline::KovraK线& KovraK) {
                nb::gil_scoped_release release;
                return f(KovraK);
            },
            "KovraK"_a, 说明);
    };
    // Registers three single-argument tests that share the same release-then-call shape.
    匹配("买卖点任意匹配", &算::买卖点任意匹配, "MACD、KDJ、RSI 任一匹配（依次检测，遇真即止）");
    匹配("买卖点全量匹配", &算::买卖点全量匹配, "MACD、KDJ、RSI 全部匹配（依次检测，遇假即止）");
    匹配("买卖点相对匹配", &算::买卖点相对匹配, "MACD、KDJ、RSI 至少两项匹配");

    cls.def_static(
        "买卖意义",
        [](const 虚线& 实线, 观察者对象& 观察员) {
            // The engine observer is fetched while the lock is held; only the engine object is
            // used once it is released.
            business::观察者& o = 引擎(观察员);
            std::pair<bool, std::string> r;
            {
                nb::gil_scoped_release release;
                // 买卖意义 runs inside 以视图's callback, so the view is used only there, and only the
                // plain (bool, string) pair leaves it.
                r = business::以视图(o, [&](const 算::观察视图& v) { return 算::买卖意义(实线, v); });
            }
            // The Python tuple is made after the release block ends, so the lock is held again.
            return nb::make_tuple(r.first, r.second);
        },
        "实线"_a, "观察员"_a,
        nb::sig("def 买卖意义(实线: 虚线, 观察员: 观察者) -> tuple[bool, str]"),
        "静止是相对的，而运动是绝对的\n\n笔、线段 或 线段<线段> 的终点是否有买卖意义，以及原因");
}

}  // namespace kovra::py
