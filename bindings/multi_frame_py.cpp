// Drivers: K线合成器 (the bar synthesizer) and 立体分析器 (the multi-timeframe analyzer).
//
// A Python K线合成器 holds its engine record inline and has no completion callback.
// Its methods never run Python code and never lock anything: the interpreter lock
// serialises them.
//
// A Python 立体分析器 holds its engine record through a unique handle. The engine
// analyzer has locks of its own (its synthesizer's, each observer's), so every call
// that reaches them releases the interpreter lock first; a feed on one thread and a
// dump or an observer read on another then serialise on the engine locks.
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "business/multi_frame.h"
#include "business/synthesizer.h"
#include "common.h"
#include "config_py.h"
#include "kline/bar.h"
#include "multi_frame_py.h"
#include "observer_py.h"
#include "support/error.h"

namespace kovra::py {

namespace {

using business::K线合成器;
using business::输入K线;
using kline::K线;

输入K线 值of(const K线& k) { return {k.时间戳, k.开盘价, k.高, k.低, k.收盘价, k.成交量}; }

constexpr const char* 合成器说明 =
    "K线合成器 — 将小周期K线合成为大周期K线。\n"
    "\n"
    "K线合成器(标识, 周期组) — 周期组为升序排列的整数列表（如 [60, 300, 900]）\n"
    "投喂K线(普K) — 喂入普通K线，完成事件通过回调分发\n"
    "投喂(时间戳, 开盘价, 最高价, 最低价, 收盘价, 成交量) — 快捷入口\n"
    "获取当前K线(周期) -> K线|None — 获取指定周期的当前合成结果";

constexpr const char* 分析器说明 =
    "立体分析器 — 多周期分析器，内部包含 K线合成器 + 每周期一个观察者。\n"
    "通过最小周期数据合成大周期，并将各周期分析结果对齐。\n"
    "\n"
    "立体分析器(符号, 周期组, 配置?, 配置组?) — 周期组为升序列表（如 [60, 300, 900]）\n"
    "配置为默认配置，配置组为各周期独立配置（dict[周期, Kovra配置]）\n"
    "投喂K线(普K) — 喂入最小周期K线，自动合成大周期并分发给各周期观察者\n"
    "测试_保存数据(root?) — 保存各周期的分析数据到文件";

// The engine form of a Python Kovra配置 (the conversion's own error when it fails).
std::shared_ptr<const config::Kovra配置> 配置of(nb::handle c, const char* 错误) {
    if (!nb::isinstance<配置对象>(c)) throw nb::type_error(错误);
    return 引擎形式(nb::cast<配置对象&>(c));
}

// 配置组: None or a dict (subclasses too) from int to Kovra配置. The items are taken
// out first: converting a configuration runs Python code, which may change the dict.
std::vector<std::pair<std::int64_t, std::shared_ptr<const config::Kovra配置>>> 配置组of(nb::handle 配置组) {
    std::vector<std::pair<std::int64_t, std::shared_ptr<const config::Kovra配置>>> out;
    if (配置组.is_none()) return out;
    if (!PyDict_Check(配置组.ptr())) throw nb::type_error("立体分析器: 配置组 必须是 dict[int, Kovra配置] 或 None");
    nb::list items = nb::steal<nb::list>(PyDict_Items(配置组.ptr()));
    if (!items.is_valid()) throw nb::python_error();
    out.reserve(items.size());
    for (nb::handle item : items) {
        nb::handle key = PyTuple_GET_ITEM(item.ptr(), 0), value = PyTuple_GET_ITEM(item.ptr(), 1);
        std::int64_t 周期 = 0;
        if (!PyLong_Check(key.ptr()) || !nb::try_cast<std::int64_t>(key, 周期, false))
            throw nb::type_error("立体分析器: 配置组 的键必须是 int（有符号 64 位）");
        out.emplace_back(周期, 配置of(value, "立体分析器: 配置组 的值必须是 Kovra配置"));
    }
    return out;
}

// A new Python 观察者 over the engine observer `o` (no configuration object attached).
nb::object 包装观察者(std::shared_ptr<business::观察者> o) {
    nb::object inst = nb::inst_alloc(nb::type<观察者对象>());
    new (nb::inst_ptr<观察者对象>(inst)) 观察者对象{std::move(o), nb::object()};
    nb::inst_mark_ready(inst);
    return inst;
}

void register_synthesizer(nb::module_& m) {
    nb::class_<K线合成器> cls(m, "K线合成器", nb::is_final(), 合成器说明);
    cls.def(nb::init<std::string, std::vector<std::int64_t>>(), "标识"_a, "周期组"_a,
            nb::sig("def __init__(self, 标识: str, 周期组: collections.abc.Sequence[int]) -> None"),
            "周期组为升序排列的整数列表（如 [60, 300, 900]）；构造时排序");
    cls.def_prop_ro("标识", [](const K线合成器& s) { return s.标识(); }, "写入每根合成K线的标识");
    cls.def_prop_ro("周期组", [](const K线合成器& s) { return s.周期组(); },
                    nb::sig("def 周期组(self) -> list[int]"), "升序排列的周期（秒）");
    cls.def("投喂K线", [](K线合成器& s, const K线& k) { s.投喂(值of(k)); }, "普K"_a,
            "喂入普通K线（只读取其时间戳与开高低收量），完成事件通过回调分发");
    cls.def(
        "投喂",
        [](K线合成器& s, std::int64_t 时间戳, double 开, double 高, double 低, double 收, double 量) {
            s.投喂({时间戳, 开, 高, 低, 收, 量});
        },
        "时间戳"_a, "开"_a, "高"_a, "低"_a, "收"_a, "量"_a, "快捷入口：由时间戳与开高低收量构造K线并喂入");
    cls.def(
        "获取当前K线",
        [](const K线合成器& s, std::int64_t 周期) -> std::optional<kline::K线指针> {
            kline::K线指针 k = s.当前K线(周期);
            if (!k) return std::nullopt;
            return 交给Python(std::move(k));
        },
        "周期"_a, "获取指定周期的当前合成结果（新的K线对象）；周期不在周期组中或尚无K线时为 None");
}

void register_analyzer(nb::module_& m) {
    nb::class_<立体分析器对象> cls(m, "立体分析器", nb::is_final(), 分析器说明);
    cls.def(
        "__init__",
        [](立体分析器对象* self, std::string 符号, std::vector<std::int64_t> 周期组, nb::handle 配置,
           nb::handle 配置组) {
            std::shared_ptr<const config::Kovra配置> 默认;
            if (!配置.is_none()) 默认 = 配置of(配置, "立体分析器: 配置 必须是 Kovra配置 或 None");
            const auto 各自 = 配置组of(配置组);
            std::unique_ptr<business::立体分析器> e;
            {
                nb::gil_scoped_release release;  // construction takes the observers' locks
                e = std::make_unique<business::立体分析器>(std::move(符号), std::move(周期组), std::move(默认), 各自);
            }
            new (self) 立体分析器对象{std::move(e)};
        },
        "符号"_a, "周期组"_a, "配置"_a.none() = nb::none(), "配置组"_a.none() = nb::none(),
        nb::sig("def __init__(self, 符号: str, 周期组: collections.abc.Sequence[int], 配置: Kovra配置 | None = None, "
                "配置组: dict[int, Kovra配置] | None = None) -> None"),
        "周期组排序后至少两个周期；配置为默认配置，配置组为各周期独立配置");
    cls.def(
        "投喂K线",
        [](立体分析器对象& self, const K线& k) {
            const 输入K线 b = 值of(k);
            const std::int64_t 周期 = k.周期();
            business::立体分析器& e = *self.引擎;
            nb::gil_scoped_release release;
            e.投喂K线(b, 周期);
        },
        "普K"_a, "喂入最小周期K线，自动合成大周期并分发给各周期观察者；各观察者只收到本周期已完成的K线");
    cls.def(
        "测试_保存数据",
        [](立体分析器对象& self, nb::handle root) {
            const std::optional<std::string> r = 转存根(root);
            const business::立体分析器& e = *self.引擎;
            nb::gil_scoped_release release;
            e.测试_保存数据(r);
        },
        "root"_a.none(), nb::sig("def 测试_保存数据(self, root: str | os.PathLike | None) -> None"),
        "保存各周期的分析数据到文件：root 为 None 时取环境变量 KOVRA_DATA_DIR，再取系统临时目录");
    cls.def_prop_ro("周期组", [](const 立体分析器对象& self) { return self.引擎->周期组(); },
                    nb::sig("def 周期组(self) -> list[int]"), "升序排列的周期（秒）");
    cls.def_prop_ro(
        "_单体分析器",
        [](const 立体分析器对象& self) {
            nb::dict out;
            for (const auto& [周期, o] : self.引擎->观察者们()) out[nb::int_(周期)] = 包装观察者(o);
            return out;
        },
        nb::sig("def _单体分析器(self) -> dict[int, 观察者]"),
        "_单体分析器 — 对应 Python 立体分析器._单体分析器: dict[周期, 观察者]");
}

}  // namespace

void register_multi_frame(nb::module_& m) {
    register_synthesizer(m);
    register_analyzer(m);
}

}  // namespace kovra::py
