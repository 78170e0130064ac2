// Structures: 分型 (虚线, 线段特征 and 中枢 join later).
//
// A Python 分型 holds a shared handle to its engine record, like K线 and KovraK线: the
// record made by the constructor or by the merged-bar analysis is the very record that
// the engine's sequences hold, so identity comparison works across both sides.
#include <nanobind/stl/tuple.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "bars.h"
#include "common.h"
#include "kline/kovra_kline.h"
#include "structure/fractal_obj.h"
#include "support/error.h"
#include "support/settings.h"

namespace kovra::py {

namespace {

using kline::KovraK线;
using kline::KovraK指针;
using structure::分型;
using structure::分型指针;

分型指针 交给Python(分型指针 f) {
    settings::确定缓存模式();
    return f;
}

// A neighbour bar, None when absent.
std::optional<KovraK指针> 可空(const KovraK指针& k) {
    if (!k) return std::nullopt;
    return k;
}

// (左→中, 中→右, 左→右), None without both neighbours.
using 三方向 = std::tuple<相对方向, 相对方向, 相对方向>;
std::optional<三方向> 关系组元组(const 分型& f) {
    const auto r = f.关系组();
    if (!r) return std::nullopt;
    return 三方向{(*r)[0], (*r)[1], (*r)[2]};
}

// The MACD comparison reads three representative bars and their containers under
// their locks: never while holding the interpreter lock.
bool 读MACD匹配(const 分型& f) {
    nb::gil_scoped_release release;
    return f.与MACD柱子分型匹配();
}

const 分型& 就绪分型(PyObject* self) {
    if (!nb::inst_ready(self)) 类型错误("分型 实例未初始化");
    return *nb::inst_ptr<分型>(self);
}

// __dict__ (read-only, pandas 兼容): the mode-dependent values, then the bars that are
// present, then 关系组 when both neighbours are.
PyObject* 分型字段字典(PyObject* self, void*) {
    return 字典获取([&] {
        const 分型& f = 就绪分型(self);
        const bool macd = 读MACD匹配(f);
        nb::dict d;
        d["结构"] = nb::cast(f.结构());
        d["时间戳"] = f.时间戳();
        d["分型特征值"] = f.分型特征值();
        d["强度"] = f.强度();
        d["与MACD柱子分型匹配"] = macd;
        if (f.左) d["左"] = nb::cast(f.左);
        d["中"] = nb::cast(f.中);
        if (f.右) d["右"] = nb::cast(f.右);
        if (auto r = 关系组元组(f)) d["关系组"] = nb::cast(*r);
        return d;
    });
}

PyGetSetDef 分型字段字典定义[] = {
    {"__dict__", 分型字段字典, nullptr, "pandas 兼容: 字段名到值的新字典", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyType_Slot 分型槽[] = {
    {Py_tp_getset, 分型字段字典定义},
    {0, nullptr},
};

void register_fractal(nb::module_& m) {
    nb::class_<分型> cls(m, "分型", nb::is_final(), nb::type_slots(分型槽),
                         "分型：左、中、右三根相邻合并K线构成的转折（顶、底）或延续（上、下）");

    cls.def(nb::new_([](std::optional<KovraK指针> 左, KovraK指针 中, std::optional<KovraK指针> 右) {
                return 交给Python(std::make_shared<分型>(左.value_or(nullptr), std::move(中),
                                                         右.value_or(nullptr)));
            }),
            "左"_a.none(), "中"_a, "右"_a.none(),
            "由左、中、右合并K线构造；左右都给出时三者时间戳必须严格递增");

    cls.def_prop_ro("左", [](const 分型& f) { return 可空(f.左); },
                    "左侧合并K线，没有时为 None");
    cls.def_prop_ro("中", [](const 分型& f) { return f.中; }, "中间（转折）合并K线");
    cls.def_prop_ro("右", [](const 分型& f) { return 可空(f.右); },
                    "右侧合并K线，没有时为 None");
    cls.def_prop_ro("结构", [](const 分型& f) { return f.结构(); },
                    "分型模式开: 构造时的结构；关: 中 当前的分型标记（未标记为 散）");
    cls.def_prop_ro("时间戳", [](const 分型& f) { return f.时间戳(); },
                    "分型模式开: 构造时的时间戳；关: 中 当前的时间戳");
    cls.def_prop_ro("分型特征值", [](const 分型& f) { return f.分型特征值(); },
                    "分型模式开: 构造时的分型特征值；关: 中 当前的分型特征值");
    cls.def_prop_ro("_结构", [](const 分型& f) { return f.存结构; }, "构造时缓存的结构");
    cls.def_prop_ro("_时间戳", [](const 分型& f) { return f.存时间戳; }, "构造时缓存的时间戳");
    cls.def_prop_ro("_分型特征值", [](const 分型& f) { return f.存特征值; }, "构造时缓存的分型特征值");
    cls.def_prop_ro("关系组", [](const 分型& f) { return 关系组元组(f); },
                    "(左→中, 中→右, 左→右) 三个相对方向；缺左或右时为 None");
    cls.def_prop_ro("强度", [](const 分型& f) { return std::string(f.强度()); },
                    "强、中、弱 或 未知（按右相对左的方向）");
    cls.def_prop_ro("与MACD柱子分型匹配", [](const 分型& f) { return 读MACD匹配(f); },
                    "底: 中的 MACD柱 严格低于左右；顶: 严格高于左右");

    cls.def("__str__", [](const 分型& f) { return structure::文本(f); });
    cls.def("__repr__", [](const 分型& f) { return structure::文本(f); });
    按身份比较(cls);

    cls.def_static(
        "判断分型",
        [](const 分型& 左, const 分型& 右, const std::string& 模式) {
            (void)模式;
            return &左 == &右;
        },
        "左"_a, "右"_a, "模式"_a = "中", "左 与 右 是否为同一个分型");

    cls.def_static(
        "从KovraK序列中获取分型",
        [](const KovraK列表& K线序列, const KovraK线& 中) -> std::optional<分型指针> {
            检查KovraK(K线序列);
            分型指针 f = structure::从KovraK序列中获取分型(K线序列, 中);
            if (!f) return std::nullopt;
            return 交给Python(std::move(f));
        },
        "K线序列"_a, "中"_a, "以 中 在 K线序列 中的前后相邻合并K线构造分型；不在序列中时为 None");

    cls.def_static(
        "向序列中添加",
        [](nb::handle 分型序列, nb::handle_t<分型> 当前分型) { 分型序列.attr("append")(当前分型); },
        "分型序列"_a, "当前分型"_a,
        nb::sig("def 向序列中添加(分型序列: typing.Any, 当前分型: 分型) -> None"),
        "调用 分型序列.append(当前分型)；不做检查");
}

}  // namespace

void register_structures(nb::module_& m) { register_fractal(m); }

}  // namespace kovra::py
