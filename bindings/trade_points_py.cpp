// Buy/sell points: 基础买卖点 (subclassable; the record is held inside the Python
// object) and its final subclass 买卖点 with one factory per type and 生成买卖点.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bars.h"
#include "business/trade_points.h"
#include "common.h"
#include "record_class.h"
#include "structure/fractal_obj.h"
#include "support/error.h"

namespace kovra::py {

namespace {

using business::基础买卖点;
using kline::K线指针;
using structure::分型指针;

// The Python 买卖点: the same record, a class of its own.
struct 买卖点对象 : 基础买卖点 {
    // The subclass adds no data, so a 基础买卖点 moves into it unchanged. The factories return this
    // type so that Python sees a 买卖点 rather than the base class.
    explicit 买卖点对象(基础买卖点 p) : 基础买卖点(std::move(p)) {}
};

// __dict__ (read-only, pandas 兼容): the key scalar fields; 结构 only when present.
PyObject* 买卖点字典(PyObject* self, void*) {
    return 护栏([&] {
        const 基础买卖点& p = 就绪<基础买卖点>(self, "基础买卖点");
        bool macd = false, 分型macd = false;
        {
            // Both MACD reads share one lock release, and they finish before the dict or any other
            // Python object of this call is created.
            nb::gil_scoped_release release;
            macd = p.与MACD柱子匹配();
            分型macd = p.与MACD柱子分型匹配();
        }
        nb::dict d;
        d["备注"] = p.备注;
        d["类型"] = nb::cast(p.类型);
        d["破位值"] = p.破位值;
        d["偏移"] = p.偏移();
        d["失效偏移"] = p.失效偏移();
        d["有效性"] = p.有效性();
        d["与MACD柱子匹配"] = macd;
        d["与MACD柱子分型匹配"] = 分型macd;
        // 结构 is optional on the record; the key is left out instead of being set to None.
        if (p.结构) d["结构"] = nb::cast(*p.结构);
        return d;
    });
}

// A CPython getset table: __dict__ has a getter and a null setter, so it is read-only. The
// all-null row ends the table, as CPython requires.
PyGetSetDef g_字典定义[] = {
    {"__dict__", 买卖点字典, nullptr, "pandas 兼容 — 返回关键标量字段构成的字典", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
// The slot list also ends with a {0, nullptr} row; nb::type_slots installs the table so this
// getter supplies __dict__ for 基础买卖点 and its subclass.
PyType_Slot g_字典槽[] = {{Py_tp_getset, g_字典定义}, {0, nullptr}};

// The factories of 买卖点, one per type: the method name and the type it builds.
struct 工厂 {
    const char* 名;
    买卖点类型 类型;
};
// Each row becomes one static method of 买卖点 in the loop below; the 18 rows give 18 factories.
constexpr 工厂 k工厂[] = {
    {"一买点", 买卖点类型::一买},   {"一卖点", 买卖点类型::一卖},   {"二买点", 买卖点类型::二买},
    {"二卖点", 买卖点类型::二卖},   {"三买点", 买卖点类型::三买},   {"三卖点", 买卖点类型::三卖},
    {"T1买点", 买卖点类型::T1买},   {"T1卖点", 买卖点类型::T1卖},   {"T1P买点", 买卖点类型::T1P买},
    {"T1P卖点", 买卖点类型::T1P卖}, {"T2买点", 买卖点类型::T2买},   {"T2卖点", 买卖点类型::T2卖},
    {"T2S买点", 买卖点类型::T2S买}, {"T2S卖点", 买卖点类型::T2S卖}, {"T3A买点", 买卖点类型::T3A买},
    {"T3A卖点", 买卖点类型::T3A卖}, {"T3B买点", 买卖点类型::T3B买}, {"T3B卖点", 买卖点类型::T3B卖},
};

}  // namespace

void register_trade_points(nb::module_& m) {
    nb::class_<基础买卖点> base(
        m, "基础买卖点", nb::type_slots(g_字典槽),
        "基础买卖点 — 买卖点的数据结构，描述偏离买入/卖出位置的程度。\n\n"
        "偏移: int — 买卖点距当前K线的偏差\n"
        "失效偏移: int — 买卖点失效的最大偏差\n"
        "有效性: bool — 买卖点是否仍有效\n"
        "与MACD柱子匹配: bool|None — 是否与MACD柱状图方向匹配\n"
        "与MACD柱子分型匹配: bool|None — 是否与MACD柱分型匹配");
    // nanobind hands __init__ uninitialised storage, so the record is placement-constructed there
    // by value. It lives inside the Python object rather than behind a shared handle.
    base.def(
        "__init__",
        [](基础买卖点* self, 买卖点类型 类型, K线指针 当前K线, 分型指针 买卖点分型, std::string 备注,
           double 中枢破位值) {
            new (self) 基础买卖点(business::创建买卖点(类型, std::move(当前K线), std::move(买卖点分型),
                                                      std::move(备注), 中枢破位值));
        },
        "类型"_a, "当前K线"_a, "买卖点分型"_a, "备注"_a, "中枢破位值"_a,
        "由类型、当前K线、买卖点分型、备注与中枢破位值构造；买卖点K线 取 买卖点分型.中");
    base.def_prop_ro("类型", [](const 基础买卖点& p) { return p.类型; }, "买卖点类型");
    base.def_prop_ro("当前K线", [](const 基础买卖点& p) { return 交给Python(p.当前K线); }, "识别买卖点时的原始K线");
    base.def_prop_ro("买卖点分型", [](const 基础买卖点& p) { return 交给Python(p.买卖点分型); }, "买卖点所在的分型");
    base.def_prop_ro("买卖点K线", [](const 基础买卖点& p) { return 交给Python(p.买卖点K线); },
                     "买卖点分型 的中间合并K线");
    base.def_prop_rw(
        "备注", [](const 基础买卖点& p) { return p.备注; },
        [](基础买卖点& p, std::string value) { p.备注 = std::move(value); }, nb::arg("value"), "备注文本（可修改）");
    base.def_prop_ro("破位值", [](const 基础买卖点& p) { return p.破位值; }, "中枢破位值");
    base.def_prop_ro("偏移", [](const 基础买卖点& p) { return p.偏移(); },
                     "(参考序号 或 当前K线.序号) − 买卖点K线.序号");
    base.def_prop_ro("失效偏移", [](const 基础买卖点& p) { return p.失效偏移(); },
                     "失效K线.序号 − 买卖点K线.序号；没有失效K线时为 −1");
    base.def_prop_ro("有效性", [](const 基础买卖点& p) { return p.有效性(); }, "是否有 失效K线");
    base.def_prop_ro("失效K线", [](const 基础买卖点& p) { return 可空(p.失效K线); }, "买卖点失效时的原始K线，没有时为 None");
    base.def_prop_ro("终结K线", [](const 基础买卖点& p) { return 可空(p.终结K线); }, "买卖点终结时的原始K线，没有时为 None");
    base.def_prop_ro("结构", [](const 基础买卖点& p) { return p.结构; }, "分型结构，没有时为 None");
    base.def_prop_ro(
        "与MACD柱子匹配",
        [](const 基础买卖点& p) {
            // The MACD reads run with the interpreter lock released and return plain bools.
            nb::gil_scoped_release release;
            return p.与MACD柱子匹配();
        },
        "买卖点K线.与MACD柱子匹配");
    base.def_prop_ro(
        "与MACD柱子分型匹配",
        [](const 基础买卖点& p) {
            nb::gil_scoped_release release;
            return p.与MACD柱子分型匹配();
        },
        "买卖点分型.与MACD柱子分型匹配");
    base.def("__str__", [](const 基础买卖点& p) { return business::文本(p); });
    base.def("__repr__", [](const 基础买卖点& p) { return business::文本(p); });

    nb::class_<买卖点对象, 基础买卖点> cls(
        m, "买卖点", nb::is_final(),
        "买卖点 — 继承 基础买卖点，提供一二三类及扩展类型（T1/T1P/T2/T2S/T3A/T3B）的工厂类方法。");
    // Always raises. The factories do not go through __init__: a 买卖点对象 returned by value is moved
    // into a new instance by nanobind.
    cls.def(
        "__init__", [](买卖点对象*, nb::args, nb::kwargs) { 类型错误("买卖点 没有构造函数，请使用工厂类方法（如 买卖点.一买点）"); },
        nb::sig("def __init__(self, *args, **kwargs) -> None"), "不可直接构造：请使用工厂类方法");
    for (const 工厂& f : k工厂) {
        const std::string doc = "构造类型为 " + std::string(f.类型.名称()) + " 的买卖点；标识 须为文本，不参与构造";
        // The type is copied into the lambda's capture, so each bound method builds its own type,
        // independent of the loop variable.
        const 买卖点类型 类型 = f.类型;
        cls.def_static(
            f.名,
            [类型](分型指针 买卖点分型, K线指针 当前K线, const std::string& 标识, std::string 备注, double 中枢破位值) {
                (void)标识;
                return 买卖点对象(
                    business::创建买卖点(类型, std::move(当前K线), std::move(买卖点分型), std::move(备注), 中枢破位值));
            },
            "买卖点分型"_a, "当前K线"_a, "标识"_a, "备注"_a, "中枢破位值"_a, doc.c_str());
    }
    cls.def_static(
        "生成买卖点",
        [](const std::string& 特征, const std::string& 序号, const std::string& 级别, 分型指针 买卖点分型,
           const kline::KovraK线& 当前KovraK) {
            // 买卖点对象 has no default constructor, so an optional lets the engine call fill it inside
            // the released-lock scope. It is moved out after the lock is regained, so the
            // conversion to Python happens with the lock held.
            std::optional<买卖点对象> p;
            {
                nb::gil_scoped_release release;
                p.emplace(business::生成买卖点(特征, 序号, 级别, std::move(买卖点分型), 当前KovraK));
            }
            return std::move(*p);
        },
        "特征"_a, "序号"_a, "级别"_a, "买卖点分型"_a, "当前KovraK"_a,
        "按 序号（一、二、三、T1、T1P、T2、T2S、T3A、T3B）与分型方向（下/底 为买，其余为卖）生成买卖点；"
        "备注 为 {特征}_{级别}{序号}{买卖}，参考序号 取 当前KovraK.序号");
}

}  // namespace kovra::py
