// K线 (the raw bar) and KovraK线 (the merged bar).
//
// A Python K线 or KovraK线 always holds a shared handle to its engine record (instances
// are made from std::shared_ptr, never owned inline), so converting it back hands the
// engine the very same record, and nanobind's instance map gives the same Python
// object for the same record while that object lives.
#include <nanobind/stl/filesystem.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bars.h"
#include "common.h"
#include "record_class.h"
#include "config_py.h"
#include "indicators/bar_values.h"
#include "indicators/calculator.h"
#include "indicators/container.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "structure/fractal_obj.h"
#include "support/error.h"
#include "support/settings.h"

namespace kovra::py {

namespace {

using kline::K线;
using kline::K线指针;

// Every hand-over of a new bar to Python fixes the wrapper-cache mode first.
// A copy of the bar's indicator container (empty without a snapshot); the interpreter
// lock is released while the bar's lock is taken.
indicators::指标容器 指标快照(const K线& k) {
    nb::gil_scoped_release release;
    return indicators::指标副本(k);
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
    return indicators::读指标(k, [&](const indicators::指标容器& c) { return 取值<T>(c, name); });
}

// __dict__ (read-only, for table-building tools such as pandas): a new dict of the
// fields in property order; "macd", "rsi" and "kdj" only when the bar has them.
PyObject* 字段字典(PyObject* self, void*) {
    return 护栏([&] {
        const K线& k = *nb::inst_ptr<K线>(self);
        const indicators::指标容器 c = 指标快照(k);
        nb::dict d;
        d["标识"] = k.标识();
        d["序号"] = k.序号;
        d["周期"] = k.周期();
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
        return d;
    });
}

// 方向 of 根据当前K线生成新K线: a 相对方向 (any member) or an integer code 0..5.
int 方向代码(nb::handle 方向) {
    if (Py_TYPE(方向.ptr()) == 枚举登记<相对方向>::类型) return nb::inst_ptr<枚举持有<相对方向>>(方向)->值.值();
    if (!PyLong_Check(方向.ptr())) 类型错误("方向 必须是 相对方向 或 int (0-5)");
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(方向.ptr(), &overflow);
    if (overflow != 0 || n < 0 || n > 5) 取值错误("无效方向: " + utf8_of(nb::str(方向)));
    return static_cast<int>(n);
}

// ---- KovraK线 -------------------------------------------------------------------

using kline::KovraK线;
using kline::KovraK指针;

constexpr const char* k拒绝KovraK = "not implemented: 使用 创建KovraK 创建";

// The indicator matches read the representative bar and its container under their
// locks: never while holding the interpreter lock.
struct 指标匹配 {
    bool macd, rsi, kdj;
};
指标匹配 读匹配(const KovraK线& k) {
    nb::gil_scoped_release release;
    return {indicators::与MACD柱子匹配(k), indicators::与RSI匹配(k), indicators::与KDJ匹配(k)};
}

// The Python sets behind 买卖点信息, one per live wrapper: built from the record at the
// first read and handed out again on every later read of that wrapper, so that what
// Python code adds to it stays on the Python side. A weakref.WeakKeyDictionary keyed by
// the wrapper: an entry goes when its wrapper goes.
PyObject* g_买卖点缓存 = nullptr;

nb::object 买卖点集合(nb::handle self) {
    const KovraK线& k = 就绪<KovraK线>(self.ptr(), "KovraK线");
    // Held: the lookup runs Python code, and the interpreter-exit release may drop the
    // cache meanwhile.
    const nb::object cache = nb::borrow(g_买卖点缓存);
    if (cache.is_valid()) {
        nb::object hit = cache.attr("get")(self);
        if (!hit.is_none()) return hit;
    }
    std::set<std::string> marks;
    {
        nb::gil_scoped_release release;
        marks = k.买卖点信息();
    }
    nb::set out;
    for (const auto& s : marks) out.add(nb::str(s.data(), s.size()));
    // After the interpreter-exit release there is no cache: hand out a fresh set.
    if (cache.is_valid()) cache[self] = out;
    return out;
}

// __dict__ (read-only, pandas 兼容): the fields in property order, "分型" only when the
// bar carries a mark.
PyObject* KovraK字段字典(PyObject* self, void*) {
    return 护栏([&] {
        const KovraK线& k = 就绪<KovraK线>(self, "KovraK线");
        const 指标匹配 match = 读匹配(k);
        nb::dict d;
        d["序号"] = k.序号();
        d["时间戳"] = k.时间戳();
        d["高"] = k.高();
        d["低"] = k.低();
        d["方向"] = nb::cast(k.方向());
        d["周期"] = k.周期();
        d["标识"] = k.标识();
        d["分型特征值"] = k.分型特征值();
        d["原始起始序号"] = k.原始起始序号();
        d["原始结束序号"] = k.原始结束序号();
        d["与MACD柱子匹配"] = match.macd;
        d["与RSI匹配"] = match.rsi;
        d["与KDJ匹配"] = match.kdj;
        if (auto mark = k.分型()) d["分型"] = nb::cast(*mark);
        return d;
    });
}

void register_kovra_kline(nb::module_& m) {
    g_买卖点缓存 = nb::module_::import_("weakref").attr("WeakKeyDictionary")().release().ptr();
    auto cls = 记录类<KovraK线, KovraK字段字典>(m, "KovraK线", "合并K线：经包含处理后的K线", &kline::文本,
                                                nb::is_weak_referenceable());

    cls.def("__init__", [](KovraK线*, nb::args, nb::kwargs) { 内部故障(k拒绝KovraK); },
            "不可直接构造：请使用 创建KovraK");

    cls.def_static(
        "创建KovraK",
        [](std::int64_t 时间戳, double 高, double 低, 相对方向 方向, std::optional<分型结构> 结构,
           std::int64_t 原始序号, K线指针 普k, std::optional<KovraK指针> 之前) {
            const KovraK线* prev = 之前 ? 之前->get() : nullptr;
            return 交给Python(kline::创建KovraK(时间戳, 高, 低, 方向, 结构, 原始序号, std::move(普k), prev));
        },
        "时间戳"_a, "高"_a, "低"_a, "方向"_a, "结构"_a.none(), "原始序号"_a, "普k"_a,
        "之前"_a.none() = nb::none(),
        "新建合并K线；给出 之前 时序号为其序号 + 1，且新区间必须严格高于或低于 之前");

    cls.def_static(
        "分析",
        [](const K线& 当前K线, nb::list KovraK序列, nb::list 普K序列, 配置对象& 配置) {
            if (KovraK序列.is(普K序列)) 取值错误("KovraK序列 与 普K序列 不能是同一个列表");
            KovraK列表 合并序列 = 读列表<KovraK线>(KovraK序列, "KovraK序列", "KovraK线");
            K线列表 普序列 = 读列表<K线>(普K序列, "普K序列", "K线");
            const auto cfg = 引擎形式(配置);
            std::optional<indicators::计算方案> 方案;
            if (cfg->计算指标) 方案 = indicators::计算方案::由配置(*cfg);
            kline::分析结果 r;
            std::shared_ptr<structure::分型> 候选分型;
            {
                // The copy, the indicators and the merge take record locks.
                nb::gil_scoped_release release;
                kline::追加后步骤 指标步骤;
                std::optional<indicators::指标计算器::逐K挂载> 挂载;
                if (方案) 指标步骤 = 挂载.emplace(*方案);
                r = kline::分析(当前K线.深拷贝(), 普序列, 合并序列, cfg->标识, 指标步骤, cfg->KovraK合并替换,
                                nullptr);
                if (r.候选) 候选分型 = std::make_shared<structure::分型>(r.候选->左, r.候选->中, r.候选->右);
            }
            settings::确定缓存模式();
            // Both lists are built before either is replaced, so that a failure here
            // leaves the caller's lists as they were.
            nb::list 新合并 = 转列表(合并序列);
            nb::list 新普 = 转列表(普序列);
            nb::object 候选 = 候选分型 ? nb::cast(候选分型) : nb::none();
            nb::str 状态(kline::文本(r.状态).data(), kline::文本(r.状态).size());
            整体替换(KovraK序列, 新合并);
            整体替换(普K序列, 新普);
            return nb::make_tuple(状态, 候选);
        },
        "当前K线"_a, "KovraK序列"_a, "普K序列"_a, "配置"_a,
        nb::sig("def 分析(当前K线: K线, KovraK序列: list, 普K序列: list, 配置: Kovra配置) -> tuple[str, 分型 | None]"),
        "把 当前K线 的副本加入 普K序列 并做包含处理与分型标记（两个列表原地修改）；"
        "返回 (状态, 候选分型)，状态为 新建、创建、替换 或 兼并");

    cls.def_static(
        "时间戳对齐",
        [](const KovraK列表& 基线, const KovraK线& k线) {
            检查KovraK(基线);
            return kline::时间戳对齐(基线, k线);
        },
        "基线"_a, "k线"_a, "在另一周期的合并K线 基线 中找与 k线 时间相容且分型特征值相同者的时间戳；没有时为 k线.时间戳");

    cls.def_static(
        "截取",
        [](const KovraK列表& 序列, const KovraK线& 始, const KovraK线& 终) {
            检查KovraK(序列);
            const auto [i, j] = kline::截取范围(序列, 始, 终);
            return KovraK列表(序列.begin() + static_cast<std::ptrdiff_t>(i),
                              序列.begin() + static_cast<std::ptrdiff_t>(j) + 1);
        },
        "序列"_a, "始"_a, "终"_a, "从 始 到 终（含两端）的合并K线；按同一对象或相同时间戳定位");

    cls.def_prop_ro("序号", [](const KovraK线& k) { return k.序号(); });
    cls.def_prop_ro("时间戳", [](const KovraK线& k) { return k.时间戳(); });
    cls.def_prop_ro("高", [](const KovraK线& k) { return k.高(); });
    cls.def_prop_ro("低", [](const KovraK线& k) { return k.低(); });
    cls.def_prop_ro("周期", [](const KovraK线& k) { return k.周期(); });
    cls.def_prop_ro("标识", [](const KovraK线& k) { return k.标识(); });
    cls.def_prop_ro("分型特征值", [](const KovraK线& k) { return k.分型特征值(); },
                    "顶与上取高，底与下取低；创建时为 高");
    cls.def_prop_ro("原始起始序号", [](const KovraK线& k) { return k.原始起始序号(); });
    cls.def_prop_ro("原始结束序号", [](const KovraK线& k) { return k.原始结束序号(); });
    cls.def_prop_ro("方向", [](const KovraK线& k) { return k.方向(); }, "最后并入的普K的方向");
    cls.def_prop_ro("分型", [](const KovraK线& k) { return k.分型(); }, "分型标记，未标记时为 None");
    cls.def_prop_ro(
        "标的K线",
        [](const KovraK线& k) {
            K线指针 bar;
            {
                nb::gil_scoped_release release;
                bar = k.标的K线();
            }
            return bar;
        },
        "代表本合并K线的普K（同一对象）");
    cls.def_prop_ro("与MACD柱子匹配", [](const KovraK线& k) { return 读匹配(k).macd; },
                    "上/顶: MACD柱 > 0；下/底: MACD柱 < 0");
    cls.def_prop_ro("与RSI匹配", [](const KovraK线& k) { return 读匹配(k).rsi; },
                    "上/顶: RSI > RSI_SMA；下/底: RSI < RSI_SMA");
    cls.def_prop_ro("与KDJ匹配", [](const KovraK线& k) { return 读匹配(k).kdj; },
                    "上/顶: K > D；下/底: K < D");
    cls.def_prop_ro(
        "镜像",
        [](const KovraK线& k) {
            KovraK指针 copy;
            {
                nb::gil_scoped_release release;
                copy = k.镜像();
            }
            return 交给Python(std::move(copy));
        },
        "各字段的副本组成的新合并K线（标的K线 为同一普K）");
    cls.def_prop_ro(
        "买卖点信息",
        [](nb::handle self) { return nb::borrow<nb::typed<nb::set, nb::str>>(买卖点集合(self)); },
        "买卖点标签集合；同一对象每次读取返回同一个 set");

}

}  // namespace

void register_kline(nb::module_& m) {
    auto cls = 记录类<K线, 字段字典>(m, "K线", "原始K线（普K）：一个 OHLCV 样本", &kline::文本);

    cls.def(nb::new_([](std::string 标识, std::int64_t 序号, std::int64_t 周期, std::int64_t 时间戳,
                        double 高, double 低, double 开盘价, double 收盘价, double 成交量) {
                return 交给Python(K线::创建(std::move(标识), 序号, 周期, 时间戳, 高, 低, 开盘价,
                                            收盘价, 成交量));
            }),
            "标识"_a = std::string(kline::缺省标识), "序号"_a = 0, "周期"_a = kline::缺省周期, "时间戳"_a = 0, "高"_a = 0.0, "低"_a = 0.0,
            "开盘价"_a = 0.0, "收盘价"_a = 0.0, "成交量"_a = 0.0);

    cls.def_static(
        "创建普K",
        [](std::string 标识, std::int64_t 时间戳, double 开盘价, double 最高价, double 最低价,
           double 收盘价, double 成交量, std::optional<std::int64_t> 序号, std::optional<std::int64_t> 周期) {
            return 交给Python(K线::创建(std::move(标识), 序号.value_or(0), 周期.value_or(kline::缺省周期), 时间戳,
                                        最高价, 最低价, 开盘价, 收盘价, 成交量));
        },
        "标识"_a, "时间戳"_a, "开盘价"_a, "最高价"_a, "最低价"_a, "收盘价"_a, "成交量"_a,
        "序号"_a = nb::none(), "周期"_a = nb::none(),
        "由开高低收量创建普K（注意参数顺序：开盘价在最高价、最低价之前）；序号默认 0，周期默认 60");

    cls.def_prop_ro("标识", [](const K线& k) { return k.标识(); });
    cls.def_prop_ro("序号", [](const K线& k) { return k.序号; });
    cls.def_prop_ro("周期", [](const K线& k) { return k.周期(); });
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

    cls.def("__bytes__", [](const K线& k) {
        const auto rec = kline::转字节(k);
        return nb::bytes(reinterpret_cast<const char*>(rec.data()), rec.size());
    }, "48 字节大端记录：时间戳、开盘价、高、低、收盘价、成交量");

    cls.def_static(
        "读取大端字节数组",
        [](nb::bytes 字节组, std::int64_t 周期, std::string 标识) -> std::optional<K线指针> {
            const auto* data = static_cast<const std::uint8_t*>(字节组.data());
            K线指针 k = kline::读取大端字节数组({data, 字节组.size()}, 周期, 标识);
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
            indicators::MACD面积 r;
            {
                nb::gil_scoped_release release;
                r = indicators::获取MACD(k线序列, 始, 终);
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

    register_kovra_kline(m);
}

void 释放买卖点缓存() { Py_CLEAR(g_买卖点缓存); }

}  // namespace kovra::py
