// Divergence: the class 背驰分析 (class methods only) and the stop-position and
// divergence-history class methods of 笔 and 线段.
//
// Every test runs with the interpreter lock released; the `_OBS` forms and the methods
// that take an observer read it under its read lock, taken by the engine for the whole
// question (so its analysis waits meanwhile).
#include <string>
#include <utility>
#include <vector>

#include "algorithm/divergence.h"
#include "algorithm/stop_positions.h"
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
namespace 背 = algorithm::背驰分析;

// An empty tag type: 背驰分析 is bound with static methods only, so its instances carry no state.
struct 背驰分析类 {};

using 序列视图 = std::span<const kline::K线指针>;

// The test `f(bars)` over a caller's list, the interpreter lock released.
template <typename F>
bool 以列表(const K线列表& 序列, F&& f) {
    // The bars are checked while the interpreter lock is still held, so any error this raises
    // leaves before the test starts.
    检查K线(序列);
    nb::gil_scoped_release release;
    // The span views the caller's list in place; the list outlives the test because the reference
    // parameter lives through the whole call.
    return f(序列视图(序列));
}

// The test `f(bars)` over an observer's raw bars, under its read lock.
template <typename F>
auto 以观察者(观察者对象& 观察员, F&& f) {
    // The engine observer is fetched with the lock held. Only then is the lock released, and
    // business::以视图 runs `f` under the observer's read lock and returns its result unchanged.
    business::观察者& o = 引擎(观察员);
    nb::gil_scoped_release release;
    return business::以视图(o, [&](const algorithm::观察视图& v) { return f(v); });
}

using 组合 = bool (*)(const 虚线&, const 虚线&, 序列视图);

// Registers two static methods for one combined test sharing `f`: the list form under `名` and the
// observer form under `名` + "_OBS". For example, "全量背驰" gives 全量背驰 and 全量背驰_OBS. The observer
// form's docstring gets the observer-sequence suffix.
void 组合方法(nb::class_<背驰分析类>& cls, const char* 名, 组合 f, const char* 说明) {
    cls.def_static(
        名,
        [f](const 虚线& 进入段, const 虚线& 离开段, const K线列表& 普K序列) {
            return 以列表(普K序列, [&](序列视图 s) { return f(进入段, 离开段, s); });
        },
        "进入段"_a, "离开段"_a, "普K序列"_a, 说明);
    // The observer-form name is built at run time, so its Python signature is also spelled out
    // here with nb::sig.
    const std::string obs = std::string(名) + "_OBS";
    cls.def_static(
        obs.c_str(),
        [f](const 虚线& 进入段, const 虚线& 离开段, 观察者对象& 观察员) {
            // The observer form passes the observer's 普K序列 where the list form takes a caller's
            // list.
            return 以观察者(观察员, [&](const algorithm::观察视图& v) { return f(进入段, 离开段, v.普K序列); });
        },
        "进入段"_a, "离开段"_a, "观察员"_a,
        nb::sig(("def " + obs + "(进入段: 虚线, 离开段: 虚线, 观察员: 观察者) -> bool").c_str()),
        (std::string(说明) + "（取观察者的普通K线序列）").c_str());
}

void register_divergence_class(nb::module_& m) {
    // nb::is_final keeps Python code from subclassing 背驰分析.
    nb::class_<背驰分析类> cls(m, "背驰分析", nb::is_final(), "背驰分析：进入段与离开段的背驰检测（仅类方法）");
    cls.def_static(
        "MACD背驰",
        [](const 虚线& 进入段, const 虚线& 离开段, const K线列表& K线序列, const std::string& 方式) {
            // `方式` is passed through unchanged; Python callers get "总" when they omit it.
            return 以列表(K线序列, [&](序列视图 s) { return 背::MACD背驰(进入段, 离开段, s, 方式); });
        },
        "进入段"_a, "离开段"_a, "K线序列"_a, "方式"_a = "总", "MACD柱状线面积背驰");
    cls.def_static(
        "MACD背驰_OBS",
        [](const 虚线& 进入段, const 虚线& 离开段, 观察者对象& 观察员, const std::string& 方式) {
            return 以观察者(观察员, [&](const algorithm::观察视图& v) {
                return 背::MACD背驰(进入段, 离开段, v.普K序列, 方式);
            });
        },
        "进入段"_a, "离开段"_a, "观察员"_a, "方式"_a = "总",
        nb::sig("def MACD背驰_OBS(进入段: 虚线, 离开段: 虚线, 观察员: 观察者, 方式: str = '总') -> bool"),
        "MACD柱状线面积背驰（取观察者的普通K线序列）");
    // 斜率背驰 and 测度背驰 take no bar sequence, so they run with the interpreter lock held.
    cls.def_static("斜率背驰", [](const 虚线& 进入段, const 虚线& 离开段) { return 背::斜率背驰(进入段, 离开段); },
                   "进入段"_a, "离开段"_a, "价格斜率背驰");
    cls.def_static("测度背驰", [](const 虚线& 进入段, const 虚线& 离开段) { return 背::测度背驰(进入段, 离开段); },
                   "进入段"_a, "离开段"_a, "价格测度背驰（欧氏距离）");
    组合方法(cls, "全量背驰", &背::全量背驰, "判断是否满足全部三种背驰条件（MACD + 测度 + 斜率）");
    组合方法(cls, "任意背驰", &背::任意背驰, "判断是否满足任一背驰条件");
    组合方法(cls, "任选背驰", &背::任选背驰, "三个背驰条件中至少两个满足即视为背驰");
    cls.def_static(
        "配置背驰",
        [](const 虚线& 进入段, const 虚线& 离开段, const K线列表& 普K序列, 配置对象& 配置) {
            // The engine record is taken while the lock is held, as 引擎形式 requires, so a conversion
            // error is raised before any test runs. The shared_ptr `c` keeps that record alive
            // while the lock is released, even if Python code changes the configuration meanwhile.
            const auto c = 引擎形式(配置);
            return 以列表(普K序列, [&](序列视图 s) { return 背::配置背驰(进入段, 离开段, s, *c); });
        },
        "进入段"_a, "离开段"_a, "普K序列"_a, "配置"_a, "根据配置选择对应的背驰检测组合");
    cls.def_static(
        "配置背驰_OBS",
        [](const 虚线& 进入段, const 虚线& 离开段, 观察者对象& 观察员, 配置对象& 配置) {
            // As in 配置背驰, the record is taken before the observer's engine and before the lock is
            // released.
            const auto c = 引擎形式(配置);
            return 以观察者(观察员, [&](const algorithm::观察视图& v) {
                return 背::配置背驰(进入段, 离开段, v.普K序列, *c);
            });
        },
        "进入段"_a, "离开段"_a, "观察员"_a, "配置"_a,
        nb::sig("def 配置背驰_OBS(进入段: 虚线, 离开段: 虚线, 观察员: 观察者, 配置: Kovra配置) -> bool"),
        "根据配置选择对应的背驰检测组合（取观察者的普通K线序列）");
    cls.def_static(
        "背驰模式",
        [](const 虚线& 进入段, const 虚线& 离开段, const K线列表& 普K序列, 配置对象& 配置, const std::string& 模式) {
            // Same order as 配置背驰: configuration first, then the lock is released for the test;
            // `模式` picks the strategy inside the engine.
            const auto c = 引擎形式(配置);
            return 以列表(普K序列, [&](序列视图 s) { return 背::背驰模式(进入段, 离开段, s, *c, 模式); });
        },
        "进入段"_a, "离开段"_a, "普K序列"_a, "配置"_a, "模式"_a, "根据模式字符串选择背驰检测策略");
    cls.def_static(
        "背驰模式_OBS",
        [](const 虚线& 进入段, const 虚线& 离开段, 观察者对象& 观察员, 配置对象& 配置, const std::string& 模式) {
            const auto c = 引擎形式(配置);
            return 以观察者(观察员, [&](const algorithm::观察视图& v) {
                return 背::背驰模式(进入段, 离开段, v.普K序列, *c, 模式);
            });
        },
        "进入段"_a, "离开段"_a, "观察员"_a, "配置"_a, "模式"_a,
        nb::sig("def 背驰模式_OBS(进入段: 虚线, 离开段: 虚线, 观察员: 观察者, 配置: Kovra配置, 模式: str) -> bool"),
        "根据模式字符串选择背驰检测策略（取观察者的普通K线序列）");
}

// A class method added to the bound class `cls` (笔 or 线段).
template <typename F, typename... Extra>
void 加类方法(nb::handle cls, const char* 名, F&& f, const Extra&... extra) {
    // Attaches the function to the existing class through nb::scope(cls) under `名`, with any extra
    // annotations forwarded.
    nb::cpp_function_def(std::forward<F>(f), nb::scope(cls), nb::name(名), extra...);
}

void register_line_histories(nb::module_& m) {
    // 笔 and 线段 must already be bound on `m`; otherwise m.attr raises before any method is added.
    nb::handle 笔 = m.attr("笔"), 段 = m.attr("线段");
    加类方法(
        笔, "获取所有停顿位置",
        [](const 虚线& 筆, 观察者对象& 观察员) {
            // 转列表 runs after 以观察者 returns, when its release guard has ended and the interpreter
            // lock is held again.
            return 转列表(以观察者(观察员, [&](const algorithm::观察视图& v) {
                return algorithm::笔::获取所有停顿位置(筆, v);
            }));
        },
        "筆"_a, "观察员"_a, nb::sig("def 获取所有停顿位置(筆: 虚线, 观察员: 观察者) -> list[虚线]"),
        "获取笔内所有可能的停顿位置（用于背驰检测）");
    加类方法(
        笔, "是否背驰过",
        [](const 虚线& 当前筆, 观察者对象& 观察员) {
            return 转列表(以观察者(观察员, [&](const algorithm::观察视图& v) {
                return algorithm::笔::是否背驰过(当前筆, v);
            }));
        },
        "当前筆"_a, "观察员"_a, nb::sig("def 是否背驰过(当前筆: 虚线, 观察员: 观察者) -> list[KovraK线]"),
        "判断笔内是否发生过MACD趋向背驰");
    加类方法(
        段, "获取所有停顿位置",
        [](const 虚线& s, 观察者对象& 观察员) {
            // Same shape as the 笔 form, but calls the 线段 engine functions.
            return 转列表(以观察者(观察员, [&](const algorithm::观察视图& v) {
                return algorithm::线段::获取所有停顿位置(s, v);
            }));
        },
        "段"_a, "观察员"_a, nb::sig("def 获取所有停顿位置(段: 虚线, 观察员: 观察者) -> list[虚线]"), "获取所有停顿位置");
    加类方法(
        段, "是否背驰过",
        [](const 虚线& 当前段, 观察者对象& 观察员) {
            return 转列表(以观察者(观察员, [&](const algorithm::观察视图& v) {
                return algorithm::线段::是否背驰过(当前段, v);
            }));
        },
        "当前段"_a, "观察员"_a, nb::sig("def 是否背驰过(当前段: 虚线, 观察员: 观察者) -> list[KovraK线]"),
        "判断线段内是否发生过背驰（遍历所有停顿位置）");
    加类方法(
        段, "判断线段内部是否背驰",
        [](const 虚线& 当前段, 观察者对象& 观察员) {
            // This form returns the engine's bool directly, with no list conversion.
            return 以观察者(观察员, [&](const algorithm::观察视图& v) {
                return algorithm::线段::判断线段内部是否背驰(当前段, v);
            });
        },
        "当前段"_a, "观察员"_a, nb::sig("def 判断线段内部是否背驰(当前段: 虚线, 观察员: 观察者) -> bool"),
        "判断线段内部是否发生背驰（基于内部中枢和MACD）");
}

}  // namespace

void register_divergence(nb::module_& m) {
    // The class comes first; the history methods are then added to 笔 and 线段, which must exist on
    // `m` by now.
    register_divergence_class(m);
    register_line_histories(m);
}

}  // namespace kovra::py
