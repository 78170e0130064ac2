// Structures: 分型 and 虚线 (线段特征 is bound in segment_py.cpp, 中枢 in hub_py.cpp).
//
// A Python 分型 or 虚线 holds a shared handle to its engine record, like K线 and
// KovraK线: the record made by the constructor or by an analysis is the very record
// that the engine's sequences hold, so identity comparison works across both sides.
#include <nanobind/stl/tuple.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "algorithm/line_text.h"
#include "structure/hub.h"
#include "bars.h"
#include "common.h"
#include "record_class.h"
#include "segment_py.h"
#include "kline/kovra_kline.h"
#include "observer_py.h"
#include "structure/dash_line.h"
#include "structure/fractal_obj.h"
#include "support/error.h"
#include "support/settings.h"

namespace kovra::py {

namespace {

using kline::KovraK线;
using kline::KovraK指针;
using structure::分型;
using structure::分型指针;
using structure::虚线;
using structure::虚线指针;

// (左→中, 中→右, 左→右), None without both neighbours.
using 三方向 = std::tuple<相对方向, 相对方向, 相对方向>;
// 关系组 returns an optional three-slot value; the slots are copied in order into a tuple type that
// nanobind returns as a Python tuple, and an empty result becomes None.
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

// __dict__ (read-only, pandas 兼容): the mode-dependent values, then the bars that are
// present, then 关系组 when both neighbours are.
PyObject* 分型字段字典(PyObject* self, void*) {
    return 护栏([&] {
        const 分型& f = 就绪<分型>(self, "分型");
        // The MACD check is done before the dict is built, so the one lock release in this getter
        // happens before any Python object of this call exists.
        const bool macd = 读MACD匹配(f);
        nb::dict d;
        d["结构"] = nb::cast(f.结构());
        d["时间戳"] = f.时间戳();
        d["分型特征值"] = f.分型特征值();
        d["强度"] = f.强度();
        d["与MACD柱子分型匹配"] = macd;
        // 左 and 右 are left out of the dict when absent rather than set to None; 中 is always
        // present.
        if (f.左) d["左"] = nb::cast(f.左);
        d["中"] = nb::cast(f.中);
        if (f.右) d["右"] = nb::cast(f.右);
        if (auto r = 关系组元组(f)) d["关系组"] = nb::cast(*r);
        return d;
    });
}

void register_fractal(nb::module_& m) {
    auto cls = 记录类<分型, 分型字段字典>(m, "分型", "分型：左、中、右三根相邻合并K线构成的转折（顶、底）或延续（上、下）",
                                         &structure::文本);

    // None for 左 or 右 becomes a null handle. The new record is handed out through 交给Python, so the
    // Python object and any later engine sequence share that one record.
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
    // These three read either the values cached at construction (the underscore properties below)
    // or 中's current state, depending on the global 分型模式 setting.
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


    // Compares the two records' addresses, so it is true only when both Python objects hold the
    // same engine record. 模式 is accepted but never read.
    cls.def_static(
        "判断分型",
        [](const 分型& 左, const 分型& 右, const std::string& 模式) {
            (void)模式;
            return &左 == &右;
        },
        "左"_a, "右"_a, "模式"_a = "中", "左 与 右 是否为同一个分型");

    cls.def_static(
        "从KovraK序列中获取分型",
        [](const KovraK列表& K线序列, const KovraK线& 中) {
            // The bar sequence is checked first; if 中 is not found the engine returns a null
            // handle, which 可空 maps to None.
            检查KovraK(K线序列);
            return 可空(structure::从KovraK序列中获取分型(K线序列, 中));
        },
        "K线序列"_a, "中"_a, "以 中 在 K线序列 中的前后相邻合并K线构造分型；不在序列中时为 None");

    // handle_t<分型> makes nanobind reject a second argument that is not a 分型; the first argument
    // can be any object with an append method.
    cls.def_static(
        "向序列中添加",
        [](nb::handle 分型序列, nb::handle_t<分型> 当前分型) { 分型序列.attr("append")(当前分型); },
        "分型序列"_a, "当前分型"_a,
        nb::sig("def 向序列中添加(分型序列: typing.Any, 当前分型: 分型) -> None"),
        "调用 分型序列.append(当前分型)；不做检查");
}

// ---- 虚线 ---------------------------------------------------------------------------

// __dict__ (read-only, pandas 兼容): the key scalar fields and the two end times.
PyObject* 虚线字段字典(PyObject* self, void*) {
    return 护栏([&] {
        const 虚线& l = 就绪<虚线>(self, "虚线");
        nb::dict d;
        // Unlike the fractal dict, every key here is always set.
        d["标识"] = l.标识();
        d["序号"] = l.序号();
        d["级别"] = l.级别;
        d["有效性"] = l.有效性();
        d["模式"] = l.模式();
        d["短路修正"] = l.短路修正();
        d["图表标题"] = structure::图表标题(l);
        d["文_时间戳"] = l.文->时间戳();
        d["武_时间戳"] = l.武()->时间戳();
        return d;
    });
}

// The three slots of the feature-sequence fractal, each a new Python 线段特征 or None.
nb::list 特征序列列表(const 虚线& l) {
    // The slots are read once into a local three-slot value, then each one is wrapped, so the list
    // always has three entries.
    const structure::特征三元 slots = l.特征序列();
    nb::list out;
    // Every read makes new 线段特征 objects, so two reads give objects that are distinct under `is`
    // even when they hold the same records.
    for (const auto& f : slots) out.append(特征交给Python(f));
    return out;
}

void register_dash_line(nb::module_& m) {
    auto cls = 记录类<虚线, 虚线字段字典>(m, "虚线", "虚线：两个分型之间的线（笔、线段、扩展线段）", &structure::文本);

    cls.def(nb::new_([](std::int64_t 序号, std::string 标识, 分型指针 文, 分型指针 武, std::int64_t 级别,
                        bool 有效性) {
                // The record is handed out through 交给Python, so the same record later placed in
                // engine sequences maps back to this Python object.
                return 交给Python(std::make_shared<虚线>(序号, std::move(标识), std::move(文),
                                                         std::move(武), 级别, 有效性));
            }),
            "序号"_a, "标识"_a, "文"_a, "武"_a, "级别"_a, "有效性"_a = true,
            "由序号、标识、起止分型与级别构造；其余字段取初始值");

    cls.def_prop_ro("序号", [](const 虚线& l) { return l.序号(); }, "在所属序列中的位置编号");
    cls.def_prop_ro("级别", [](const 虚线& l) { return l.级别; }, "级别：笔为 1，线段为元素级别 + 1");
    cls.def_prop_ro("标识", [](const 虚线& l) { return l.标识(); }, "种类标识：笔、线段、线段<…> 等");
    cls.def_prop_ro("模式", [](const 虚线& l) { return l.模式(); }, "模式标识，通常为 文武");
    cls.def_prop_ro("图表标题", [](const 虚线& l) { return structure::图表标题(l); },
                    "文.中.标识:文.中.周期:标识:序号");
    cls.def_prop_ro("文", [](const 虚线& l) { return 交给Python(l.文); }, "起点分型");
    // 武 is read through its accessor on each access, so after the line is extended in place a new
    // read returns the new end fractal.
    cls.def_prop_ro("武", [](const 虚线& l) { return 交给Python(l.武()); }, "终点分型（延伸时原地替换）");
    cls.def_prop_ro("方向", [](const 虚线& l) { return l.方向(); },
                    "顶→下/底 为 向下，底→上/顶 为 向上；其余组合为内部故障");
    cls.def_prop_ro("高", [](const 虚线& l) { return l.高(); }, "最高价（取自分型的中间合并K线）");
    cls.def_prop_ro("低", [](const 虚线& l) { return l.低(); }, "最低价（取自分型的中间合并K线）");
    cls.def_prop_ro("有效性", [](const 虚线& l) { return l.有效性(); }, "为 False 时已被算法作废");
    cls.def_prop_ro("短路修正", [](const 虚线& l) { return l.短路修正(); }, "线段是否被修正提前结束");
    cls.def_prop_rw(
        "_特征序列_显示", [](const 虚线& l) { return l.特征序列显示(); },
        [](虚线& l, bool value) { l.置特征序列显示(value); }, nb::arg("value"),
        "绘图用：是否显示特征序列");
    cls.def_prop_ro("确认K线", [](const 虚线& l) { return 可空(l.确认K线()); }, "确认时的合并K线，没有时为 None");
    cls.def_prop_ro("前一缺口", [](const 虚线& l) { return l.前一缺口(); },
                    "前一线段第一、二特征元素之间的缺口，没有时为 None");
    cls.def_prop_ro("前一结束位置", [](const 虚线& l) { return 可空(l.前一结束位置()); },
                    "前一线段结束处的线，没有时为 None");
    // 笔序列 is another name for 基础序列.
    auto 基础列表 = [](const 虚线& l) { return 转列表(l.基础序列()); };
    // 基础序列 and 笔序列 share one lambda; each access builds a fresh list over the same records.
    cls.def_prop_ro("基础序列", 基础列表, nb::sig("def 基础序列(self) -> list[虚线]"),
                    "构成本线的低一级线（笔为空）");
    cls.def_prop_ro("笔序列", 基础列表, nb::sig("def 笔序列(self) -> list[虚线]"), "基础序列 的别名");
    cls.def_prop_ro("特征序列", [](const 虚线& l) { return 特征序列列表(l); },
                    nb::sig("def 特征序列(self) -> list[线段特征 | None]"),
                    "特征序列分型的左、中、右三个元素，缺位为 None");
    cls.def_prop_ro("实_中枢序列", [](const 虚线& l) { return 转列表(l.实_中枢序列()); },
                    nb::sig("def 实_中枢序列(self) -> list[中枢]"), "结束点之前的中枢");
    cls.def_prop_ro("虚_中枢序列", [](const 虚线& l) { return 转列表(l.虚_中枢序列()); },
                    nb::sig("def 虚_中枢序列(self) -> list[中枢]"), "结束点之后的中枢");
    cls.def_prop_ro("合_中枢序列", [](const 虚线& l) { return 转列表(l.合_中枢序列()); },
                    nb::sig("def 合_中枢序列(self) -> list[中枢]"), "全部元素上的中枢");

    cls.def("之前是", [](const 虚线& self, const 虚线& 之前) { return self.之前是(之前); }, "之前"_a,
            "标识相同且 之前.武 就是 self.文");
    cls.def("之后是", [](const 虚线& self, const 虚线& 之后) { return self.之后是(之后); }, "之后"_a,
            "标识相同且 self.武 就是 之后.文");
    cls.def(
        "获取普K序列",
        [](const 虚线& self, 观察者对象& 观察员) {
            // The engine result is built inside 读 from the observer's 普通K线序列, and it is turned
            // into a Python list only after 读 returns.
            return 转列表(读(观察员, [&](const business::观察者状态& o) {
                return structure::获取普K序列(self, o.普通K线序列);
            }));
        },
        "观察员"_a, nb::sig("def 获取普K序列(self, 观察员: 观察者) -> list[K线]"),
        "观察者普通K线序列中 文 到 武 的原始K线；按身份找不到时回退到序号区间");
    cls.def(
        "获取KovraK序列",
        [](const 虚线& self, 观察者对象& 观察员) {
            return 转列表(读(观察员, [&](const business::观察者状态& o) {
                return structure::获取KovraK序列(self, o.KovraK线序列);
            }));
        },
        "观察员"_a, nb::sig("def 获取KovraK序列(self, 观察员: 观察者) -> list[KovraK线]"),
        "观察者KovraK线序列中 文.中 到 武.中 的合并K线；任一不在时为空");
    // Reads many fields, each under its own lock: never while holding the interpreter lock.
    cls.def(
        "获取数据文本",
        [](const 虚线& self) {
            nb::gil_scoped_release release;
            return algorithm::获取数据文本(self);
        },
        "转存用的一行文本：标识、序号、级别、文、武、有效性；线段另有元素数、特征序列状态、分割序列、内部中枢、模式、"
        "前一缺口、前一结束位置、短路修正");

    cls.def_static(
        "获取_武", [](const 虚线& 实线) { return 交给Python(structure::获取_武(实线)); }, "实线"_a,
        "笔级别的真实终点分型：沿 基础序列 的最后一项下降到笔");
    cls.def_static(
        "创建笔",
        [](分型指针 文, 分型指针 武, bool 有效性) {
            // The arguments are moved into the engine's 创建笔, and the resulting record is handed
            // out through 交给Python.
            return 交给Python(structure::创建笔(std::move(文), std::move(武), 有效性));
        },
        "文"_a, "武"_a, "有效性"_a = true, "序号 0、标识 笔、级别 1 的新笔");
    cls.def_static(
        "创建线段",
        [](const std::vector<虚线指针>& 虚线序列) {
            // The check runs before 创建线段; any rule about how many lines are allowed is left to the
            // engine.
            检查非空(虚线序列, "虚线序列", "虚线");
            return 交给Python(structure::创建线段(虚线序列));
        },
        "虚线序列"_a, "由单数（至少 3）条线构造线段");
}

}  // namespace

// Registration order is 分型, 虚线, then 线段特征, which keeps the rule in segment_py.h that the feature
// class comes after 虚线.
void register_structures(nb::module_& m) {
    register_fractal(m);
    register_dash_line(m);
    register_segment_feature(m);
}

}  // namespace kovra::py
