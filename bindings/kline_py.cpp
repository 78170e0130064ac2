// K线: the raw bar.
//
// A Python K线 always holds a shared handle to its engine record (instances are made
// from std::shared_ptr, never owned inline), so converting it back hands the engine
// the very same record, and nanobind's instance map gives the same Python object for
// the same record while that object lives.
#include <nanobind/stl/filesystem.h>

#include <cstdint>
#include <filesystem>

#include "bars.h"
#include "common.h"
#include "indicators/container.h"
#include "kline/bar.h"
#include "support/error.h"
#include "support/settings.h"

namespace kovra::py {

namespace {

using kline::K线;
using kline::K线指针;

// Every hand-over of a new bar to Python fixes the wrapper-cache mode first.
K线指针 交给Python(K线指针 k) {
    settings::确定缓存模式();
    return k;
}

// A copy of the bar's indicator container; the interpreter lock is released while
// the bar's lock is taken.
indicators::指标容器 指标快照(const K线& k) {
    nb::gil_scoped_release release;
    return k.指标副本();
}

template <typename T>
std::optional<T> 取值(const indicators::指标容器& c, indicators::名称 name) {
    const indicators::条目视图 v = c.查找(name);
    if constexpr (std::is_same_v<T, indicators::平滑异同移动平均线>) {
        if (auto* p = v.macd()) return *p;
    } else if constexpr (std::is_same_v<T, indicators::相对强弱指数>) {
        if (auto* p = v.rsi()) return *p;
    } else {
        if (auto* p = v.kdj()) return *p;
    }
    return std::nullopt;
}

template <typename T>
std::optional<T> 读单项(const K线& k, indicators::名称 name) {
    nb::gil_scoped_release release;
    return k.读指标([&](const indicators::指标容器& c) { return 取值<T>(c, name); });
}

// __dict__ (read-only, for table-building tools such as pandas): a new dict of the
// fields in property order; "macd", "rsi" and "kdj" only when the bar has them.
PyObject* 字段字典(PyObject* self, void*) {
    try {
        const K线& k = *nb::inst_ptr<K线>(self);
        const indicators::指标容器 c = 指标快照(k);
        nb::dict d;
        d["标识"] = k.标识;
        d["序号"] = k.序号;
        d["周期"] = k.周期;
        d["时间戳"] = k.时间戳;
        d["高"] = k.高;
        d["低"] = k.低;
        d["开盘价"] = k.开盘价;
        d["收盘价"] = k.收盘价;
        d["成交量"] = k.成交量;
        d["方向"] = nb::cast(k.方向());
        if (auto v = 取值<indicators::平滑异同移动平均线>(c, indicators::名称::macd())) d["macd"] = nb::cast(*v);
        if (auto v = 取值<indicators::相对强弱指数>(c, indicators::名称::rsi())) d["rsi"] = nb::cast(*v);
        if (auto v = 取值<indicators::随机指标>(c, indicators::名称::kdj())) d["kdj"] = nb::cast(*v);
        d["指标"] = nb::cast(std::move(c));
        return d.release().ptr();
    } catch (nb::python_error& e) {
        e.restore();
        return nullptr;
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
    }
}

PyGetSetDef 字段字典定义[] = {
    {"__dict__", 字段字典, nullptr, "pandas 兼容: 字段名到值的新字典", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyType_Slot K线槽[] = {
    {Py_tp_getset, 字段字典定义},
    {0, nullptr},
};

// 方向 of 根据当前K线生成新K线: a 相对方向 (any member) or an integer code 0..5.
int 方向代码(nb::handle 方向) {
    if (Py_TYPE(方向.ptr()) == 枚举登记<相对方向>::类型) return nb::inst_ptr<枚举持有<相对方向>>(方向)->值.值();
    if (!PyLong_Check(方向.ptr())) 类型错误("方向 必须是 相对方向 或 int (0-5)");
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(方向.ptr(), &overflow);
    if (overflow != 0 || n < 0 || n > 5) 取值错误("无效方向: " + utf8_of(nb::str(方向)));
    return static_cast<int>(n);
}

}  // namespace

void register_kline(nb::module_& m) {
    nb::class_<K线> cls(m, "K线", nb::is_final(), nb::type_slots(K线槽), "原始K线（普K）：一个 OHLCV 样本");

    cls.def(nb::new_([](std::string 标识, std::int64_t 序号, std::int64_t 周期, std::int64_t 时间戳,
                        double 高, double 低, double 开盘价, double 收盘价, double 成交量) {
                return 交给Python(K线::创建(std::move(标识), 序号, 周期, 时间戳, 高, 低, 开盘价,
                                            收盘价, 成交量));
            }),
            "标识"_a = "bar", "序号"_a = 0, "周期"_a = 60, "时间戳"_a = 0, "高"_a = 0.0, "低"_a = 0.0,
            "开盘价"_a = 0.0, "收盘价"_a = 0.0, "成交量"_a = 0.0);

    cls.def_static(
        "创建普K",
        [](std::string 标识, std::int64_t 时间戳, double 开盘价, double 最高价, double 最低价,
           double 收盘价, double 成交量, std::optional<std::int64_t> 序号, std::optional<std::int64_t> 周期) {
            return 交给Python(K线::创建(std::move(标识), 序号.value_or(0), 周期.value_or(60), 时间戳,
                                        最高价, 最低价, 开盘价, 收盘价, 成交量));
        },
        "标识"_a, "时间戳"_a, "开盘价"_a, "最高价"_a, "最低价"_a, "收盘价"_a, "成交量"_a,
        "序号"_a = nb::none(), "周期"_a = nb::none(),
        "由开高低收量创建普K（注意参数顺序：开盘价在最高价、最低价之前）；序号默认 0，周期默认 60");

    cls.def_prop_ro("标识", [](const K线& k) { return k.标识; });
    cls.def_prop_ro("序号", [](const K线& k) { return k.序号; });
    cls.def_prop_ro("周期", [](const K线& k) { return k.周期; });
    cls.def_prop_ro("时间戳", [](const K线& k) { return k.时间戳; });
    cls.def_prop_ro("高", [](const K线& k) { return k.高; });
    cls.def_prop_ro("低", [](const K线& k) { return k.低; });
    cls.def_prop_ro("开盘价", [](const K线& k) { return k.开盘价; });
    cls.def_prop_ro("收盘价", [](const K线& k) { return k.收盘价; });
    cls.def_prop_ro("成交量", [](const K线& k) { return k.成交量; });
    cls.def_prop_ro("方向", [](const K线& k) { return k.方向(); },
                    "收盘价 > 开盘价 为 相对方向.向上，否则 相对方向.向下");
    cls.def_prop_ro("macd", [](const K线& k) { return 读单项<indicators::平滑异同移动平均线>(k, indicators::名称::macd()); },
                    "指标容器中 \"macd\" 的副本，没有时为 None");
    cls.def_prop_ro("rsi", [](const K线& k) { return 读单项<indicators::相对强弱指数>(k, indicators::名称::rsi()); },
                    "指标容器中 \"rsi\" 的副本，没有时为 None");
    cls.def_prop_ro("kdj", [](const K线& k) { return 读单项<indicators::随机指标>(k, indicators::名称::kdj()); },
                    "指标容器中 \"kdj\" 的副本，没有时为 None");
    cls.def_prop_ro("指标", [](const K线& k) { return 指标快照(k); },
                    "整个指标容器的副本；修改副本不影响K线");

    cls.def("__str__", [](const K线& k) { return kline::文本(k); });
    cls.def("__repr__", [](const K线& k) { return kline::文本(k); });
    cls.def(
        "__eq__",
        [](nb::handle self, nb::handle other) {
            return nb::isinstance<K线>(other) && nb::inst_ptr<K线>(self) == nb::inst_ptr<K线>(other);
        },
        "other"_a.none(), nb::sig("def __eq__(self, other: object, /) -> bool"));
    cls.def(
        "__ne__",
        [](nb::handle self, nb::handle other) {
            return !(nb::isinstance<K线>(other) && nb::inst_ptr<K线>(self) == nb::inst_ptr<K线>(other));
        },
        "other"_a.none(), nb::sig("def __ne__(self, other: object, /) -> bool"));
    cls.def("__hash__", [](nb::handle self) {
        // The record's address, with the low bits that alignment keeps at zero dropped.
        auto h = static_cast<Py_hash_t>(reinterpret_cast<std::uintptr_t>(nb::inst_ptr<K线>(self)) >> 4);
        return h == -1 ? Py_hash_t{-2} : h;
    });
    cls.def("__bytes__", [](const K线& k) {
        const auto rec = kline::转字节(k);
        return nb::bytes(reinterpret_cast<const char*>(rec.data()), rec.size());
    }, "48 字节大端记录：时间戳、开盘价、高、低、收盘价、成交量");

    cls.def_static(
        "读取大端字节数组",
        [](nb::bytes 字节组, std::int64_t 周期, std::string 标识) -> std::optional<K线指针> {
            const auto* data = static_cast<const std::uint8_t*>(字节组.data());
            K线指针 k = kline::读取大端字节数组({data, 字节组.size()}, 周期, std::move(标识));
            if (!k) return std::nullopt;
            return 交给Python(std::move(k));
        },
        "字节组"_a, "周期"_a, "标识"_a, "由 48 字节大端记录创建K线；不足 48 字节时返回 None");

    cls.def_static(
        "保存到DAT文件",
        [](const std::filesystem::path& 路径, const K线列表& K线序列) {
            检查K线(K线序列);
            nb::gil_scoped_release release;
            kline::保存到DAT文件(路径.native(), K线序列);
        },
        "路径"_a, "K线序列"_a, "把每根K线的 48 字节记录依次写入 路径（创建或截断）");

    cls.def_static(
        "截取",
        [](const K线列表& 序列, const K线& 始, const K线& 终) {
            检查K线(序列);
            const auto [i, j] = kline::截取范围(序列, 始, 终);
            return K线列表(序列.begin() + static_cast<std::ptrdiff_t>(i),
                           序列.begin() + static_cast<std::ptrdiff_t>(j) + 1);
        },
        "序列"_a, "始"_a, "终"_a, "从 始 到 终（含两端）的K线；按同一对象或相同时间戳定位");

    cls.def_static(
        "获取MACD",
        [](const K线列表& k线序列, const K线& 始, const K线& 终) {
            检查K线(k线序列);
            kline::MACD面积 r;
            {
                nb::gil_scoped_release release;
                r = kline::获取MACD(k线序列, 始, 终);
            }
            nb::dict d;
            d["阳"] = r.阳;
            d["阴"] = r.阴;
            d["合"] = r.合;
            d["总"] = r.总;
            return d;
        },
        "k线序列"_a, "始"_a, "终"_a,
        nb::sig("def 获取MACD(k线序列: collections.abc.Sequence[K线], 始: K线, 终: K线) -> dict[str, float]"),
        "始 到 终 的 MACD 柱面积：阳、阴、合、总");

    cls.def(
        "根据当前K线生成新K线",
        [](const K线& self, nb::handle 方向, bool 居中) {
            return 交给Python(kline::根据当前K线生成新K线(self, 方向代码(方向), 居中));
        },
        "方向"_a.none(), "居中"_a = false,
        nb::sig("def 根据当前K线生成新K线(self, 方向: typing.Any, 居中: bool = False) -> K线"),
        "按方向随机生成下一根K线（居中时取固定偏移），用于随机回测");
}

}  // namespace kovra::py
