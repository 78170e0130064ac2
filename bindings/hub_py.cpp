// Structures: 中枢.
//
// A Python 中枢 holds one shared handle to its engine record, like 虚线: a hub read
// from an observer's list is the very record the observer keeps extending. Unlike
// 虚线, the handle can move: 设置第三买卖线 on a hub the engine still shares gives the
// Python object a copy of its own. The class is therefore bound over a small handle
// struct, and the one-object-per-record identity is kept by the map below instead of
// nanobind's instance map (which is keyed by the handle's address and cannot follow a
// move). The conversions in hub_caster.h go through that map.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "algorithm/extended.h"
#include "algorithm/hub.h"
#include "config_py.h"
#include "structure/hub.h"
#include "bars.h"
#include "common.h"
#include "record_class.h"
#include "structure/dash_line.h"
#include "structure/fractal_obj.h"
#include "support/error.h"
#include "support/undo.h"
#include "support/settings.h"

namespace kovra::py {

namespace {

using structure::中枢;
using structure::中枢指针;
using structure::分型指针;
using structure::虚线;
using structure::虚线指针;
using 虚线列表 = std::vector<虚线指针>;

void 检查线(const 虚线列表& 序列, const char* 参数) { 检查非空(序列, 参数, "虚线"); }

// The Python-side holder: the instance stores it inline. 记录 is never null in an
// initialised instance.
struct 中枢对象 {
    中枢指针 记录;
    explicit 中枢对象(中枢指针 r) : 记录(std::move(r)) {}
    中枢对象(const 中枢对象&) = delete;
    中枢对象& operator=(const 中枢对象&) = delete;
    ~中枢对象();
};

PyTypeObject* g_类型 = nullptr;  // the bound class (final: no subclasses)

// Record address → its live Python object (borrowed). Invariant: an entry's key is the
// address of the record that object currently holds; an object leaves the map before
// it dies. Touched only with the interpreter lock held. Never destroyed, so objects
// that die late in interpreter shutdown still find it.
using 对象表类型 = std::unordered_map<const 中枢*, PyObject*>;
对象表类型& 对象表() {
    static auto* t = new 对象表类型();
    return *t;
}

bool 是中枢对象(PyObject* o) { return Py_TYPE(o) == g_类型 && nb::inst_ready(o); }

// Removes the entry of `记录` if it belongs to the object that stores `自身` inline.
void 注销(const 中枢* 记录, const 中枢对象* 自身) {
    对象表类型& t = 对象表();
    auto it = t.find(记录);
    if (it != t.end() && nb::inst_ptr<中枢对象>(it->second) == 自身) t.erase(it);
}

// Runs when the Python object is deallocated (interpreter lock held).
中枢对象::~中枢对象() {
    if (记录) 注销(记录.get(), this);
}

const 中枢& 就绪中枢(PyObject* self) {
    if (!nb::inst_ready(self)) 类型错误("中枢 实例未初始化");
    return *nb::inst_ptr<中枢对象>(self)->记录;
}

// The key scalar fields and the current state, in the order pandas users see them.
nb::dict 字典(const 中枢& h) {
    nb::dict d;
    d["序号"] = h.序号();
    d["标识"] = h.标识();
    d["级别"] = h.级别;
    d["图表标题"] = structure::图表标题(h);
    d["方向"] = nb::cast(h.方向());
    d["高"] = h.高();
    d["低"] = h.低();
    d["高高"] = h.高高();
    d["低低"] = h.低低();
    d["当前状态"] = h.当前状态();
    return d;
}

// __dict__ (read-only, pandas 兼容). A hub with fewer than three lines has no zone; that
// failure reaches Python as the internal failure, as it does from the properties.
PyObject* 中枢字段字典(PyObject* self, void*) {
    return 护栏([&] { return 字典(就绪中枢(self)); });
}

// Sets the third line of the hub a Python object holds. The engine decides whether the
// hub is still shared (an observer's list, a line's hub list, an analysis running on
// another thread): then the write goes to a copy, and the object moves to that copy,
// re-keyed in the map; the shared hub is left as it was and, read again from the
// engine, comes back as a new Python object. Otherwise the hub is changed in place.
void 设置第三买卖线(nb::pointer_and_handle<中枢对象> self, 虚线指针 线) {
    中枢对象& o = *self.p;
    中枢指针 目标 = structure::写时设置第三买卖线(o.记录, std::move(线));
    if (目标 == o.记录) return;
    对象表().emplace(目标.get(), self.h.ptr());  // a new record: no entry yet
    注销(o.记录.get(), &o);
    o.记录.swap(目标);
    // 目标 now holds the shared hub; dropping it here leaves the engine's holders.
}

// The record a Python 中枢 stands for (an uninitialised instance only stands for itself).
const void* 身份(nb::handle h) {
    if (是中枢对象(h.ptr())) return nb::inst_ptr<中枢对象>(h)->记录.get();
    return h.ptr();
}

std::string 显示(const 中枢对象& o) { return structure::文本(*o.记录); }

// Wraps a read of the record as a method over the handle.
template <typename F>
auto 读(F f) {
    return [f](const 中枢对象& o) { return f(*o.记录); };
}

// The records of a Python list whose every element must be a 中枢.
std::vector<中枢指针> 读中枢列表(nb::list 列表) {
    std::vector<中枢指针> out;
    out.reserve(nb::len(列表));
    for (nb::handle item : 列表) {
        中枢指针 h;
        if (!中枢取自Python(item.ptr(), h))
            类型错误("中枢序列 的元素必须是 中枢，收到 " + 类型名(item));
        out.push_back(std::move(h));
    }
    return out;
}

void register_hub(nb::module_& m) {
    auto cls = 记录类<中枢对象, 中枢字段字典, &身份>(m, "中枢", "中枢：至少三条连续同级别虚线的重叠价格区间", &显示);
    g_类型 = reinterpret_cast<PyTypeObject*>(cls.ptr());

    cls.def(nb::new_([](std::int64_t 序号, std::string 标识, std::int64_t 级别, const 虚线列表& 基础序列) {
                检查线(基础序列, "基础序列");
                return std::make_shared<中枢>(序号, std::move(标识), 级别, 基础序列);
            }),
            "序号"_a, "标识"_a, "级别"_a, "基础序列"_a,
            "只取 基础序列 的前三条虚线（不足三条时全部取用）；两条第三买卖线为空");

    cls.def_prop_ro("序号", 读([](const 中枢& h) { return h.序号(); }), "在所属中枢序列中的位置编号");
    cls.def_prop_ro("级别", 读([](const 中枢& h) { return h.级别; }), "级别（其虚线的级别）");
    cls.def_prop_ro("标识", 读([](const 中枢& h) { return h.标识(); }), "标识，例如 中枢<笔>");
    cls.def_prop_ro("图表标题", 读([](const 中枢& h) { return structure::图表标题(h); }),
                    "文.中.标识:文.中.周期:标识:序号");
    cls.def_prop_ro("基础序列", 读([](const 中枢& h) { return 转列表(h.基础序列()); }),
                    nb::sig("def 基础序列(self) -> list[虚线]"), "构成中枢的虚线（延伸时增长）");
    cls.def_prop_ro("第三买卖线", 读([](const 中枢& h) { return 可空(h.第三买卖线()); }),
                    "紧接最后一条虚线、以缺口离开中枢的虚线，没有时为 None");
    cls.def_prop_ro("本级_第三买卖线", 读([](const 中枢& h) { return 可空(h.本级_第三买卖线()); }),
                    "同级别第三买卖线，没有时为 None");
    cls.def_prop_ro("离开段", 读([](const 中枢& h) { return 交给Python(h.离开段()); }),
                    ":return: 最后一条虚线");
    cls.def_prop_ro("方向", 读([](const 中枢& h) { return h.方向(); }), "进入中枢的方向（第一条虚线方向的翻转）");
    cls.def_prop_ro("高", 读([](const 中枢& h) { return h.高(); }),
                    ":return: 中枢上沿（前三段中虚线高点的最小值）");
    cls.def_prop_ro("低", 读([](const 中枢& h) { return h.低(); }),
                    ":return: 中枢下沿（前三段中虚线低点的最大值）");
    cls.def_prop_ro("高高", 读([](const 中枢& h) { return h.高高(); }), "全部虚线高点的最大值；没有虚线时为 0.0");
    cls.def_prop_ro("低低", 读([](const 中枢& h) { return h.低低(); }), "全部虚线低点的最小值；没有虚线时为 0.0");
    cls.def_prop_ro("文", 读([](const 中枢& h) { return 交给Python(h.文()); }), "第一条虚线的 文");
    cls.def_prop_ro("武", 读([](const 中枢& h) { return 交给Python(h.武()); }), "最后一条虚线的 武");

    cls.def("设置第三买卖线", &设置第三买卖线, "线"_a,
            "设置第三买卖线；中枢仍被引擎共享时本对象先换成自己的副本再修改，引擎中的中枢保持不变");
    cls.def(
        "获取序列",
        读([](const 中枢& h) {
            虚线列表 out = h.基础序列();
            if (虚线指针 t = h.第三买卖线()) out.push_back(std::move(t));
            return 转列表(out);
        }),
        nb::sig("def 获取序列(self) -> list[虚线]"), "基础序列，设置了第三买卖线时其后再加第三买卖线");
    cls.def(
        "完整性", [](const 中枢对象& o, const std::string& 虚实) { return o.记录->完整性(虚实); }, "虚实"_a = "合",
        "笔中枢: 是否已有第三买卖线；其他: 离开段的 合_中枢序列（虚实 为 合）或 实_中枢序列 中是否有中枢以缺口远离本中枢");
    cls.def("当前状态", 读([](const 中枢& h) { return std::string(h.当前状态()); }),
            "离开段真实终点的中间合并K线相对中枢: 中枢之上、中枢之下 或 中枢之中");
    cls.def("获取数据文本", 读([](const 中枢& h) { return structure::获取数据文本(h); }), "转存用的一行文本");

    cls.def(
        "获取扩展中枢",
        [](const 中枢对象& o, nb::list 扩展中枢, 配置对象& 配置) {
            序列<中枢指针> 列(读中枢列表(扩展中枢));
            const bool 当下 = 引擎形式(配置)->扩展线段_当下分析;
            undo::外部写();
            {
                nb::gil_scoped_release release;
                algorithm::获取扩展中枢(*o.记录, 列, 当下);
            }
            nb::list 结果 = 转列表(列.取出());
            扩展中枢.attr("clear")();
            扩展中枢.attr("extend")(结果);
        },
        "扩展中枢"_a, "配置"_a, nb::sig("def 获取扩展中枢(self, 扩展中枢: list, 配置: Kovra配置) -> None"),
        "当基础序列>=9时，从中枢中提取扩展线段中枢");
    cls.def_static(
        "基础检查",
        [](const 虚线& 左, const 虚线& 中, const 虚线& 右) { return algorithm::基础检查(左, 中, 右); },
        "左"_a, "中"_a, "右"_a, "左→中→右 首尾相接，且 左 与 右 在一段正长度的区间上重叠");
    cls.def_static(
        "创建",
        [](虚线指针 左, 虚线指针 中, 虚线指针 右, std::int64_t 级别, const std::string& 标识) {
            return algorithm::创建(std::move(左), std::move(中), std::move(右), 级别, 标识);
        },
        "左"_a, "中"_a, "右"_a, "级别"_a, "标识"_a = "",
        "由三条虚线构造中枢（标识 为 前缀 + 中枢<中.标识>）；基础检查 不通过时为内部故障");
    cls.def_static(
        "分析",
        [](const 虚线列表& 虚线序列, nb::list 中枢序列, bool 跳过首部, const std::string& 标识,
           std::int64_t 层级) {
            检查线(虚线序列, "虚线序列");
            序列<中枢指针> 列(读中枢列表(中枢序列));
            undo::外部写();
            {
                nb::gil_scoped_release release;
                algorithm::分析(虚线序列, 列, 跳过首部, 标识, 层级);
            }
            nb::list 结果 = 转列表(列.取出());
            中枢序列.attr("clear")();
            中枢序列.attr("extend")(结果);
        },
        "虚线序列"_a, "中枢序列"_a, "跳过首部"_a = true, "标识"_a = "", "层级"_a = 0,
        "在 虚线序列 上增量更新 中枢序列（原地修改：先重新验证最后一个中枢，再延伸并寻找新中枢）");
    cls.def_static(
        "从序列中获取中枢",
        [](const 虚线列表& 虚线序列, 相对方向 起始方向, const std::string& 标识) {
            检查线(虚线序列, "虚线序列");
            return 可空(algorithm::从序列中获取中枢(虚线序列, 起始方向, 标识));
        },
        "虚线序列"_a, "起始方向"_a, "标识"_a, "第一条虚线方向为 起始方向 的第一个中枢（级别 0），没有时为 None");
}

}  // namespace

PyObject* 中枢交给Python(const 中枢指针& 记录) noexcept {
    settings::确定缓存模式();
    对象表类型& t = 对象表();
    if (auto it = t.find(记录.get()); it != t.end()) {
        Py_INCREF(it->second);
        return it->second;
    }
    try {
        nb::object o = nb::inst_alloc(reinterpret_cast<PyObject*>(g_类型));
        new (nb::inst_ptr<中枢对象>(o)) 中枢对象(记录);
        nb::inst_mark_ready(o);
        t.emplace(记录.get(), o.ptr());  // on failure `o` dies and leaves nothing behind
        return o.release().ptr();
    } catch (nb::python_error& e) {
        e.restore();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
    return nullptr;
}

bool 中枢取自Python(PyObject* o, 中枢指针& 记录) noexcept {
    if (!是中枢对象(o)) return false;
    记录 = nb::inst_ptr<中枢对象>(o)->记录;
    return true;
}

void register_hubs(nb::module_& m) { register_hub(m); }

}  // namespace kovra::py
