// Drivers: 观察者, the single-timeframe analyzer.
//
// The Python object holds a shared handle to the engine record, the configuration
// object attached to it (if any) and that object's change counter as last seen. The
// engine record has its own read/write lock; it is only ever taken with the
// interpreter lock released. The Python-side state (attached object, seen counter) is
// only touched with the interpreter lock held, which serialises it.
//
// Public entry points dispatch through Python attribute lookup so that overrides in a
// subclass run: 投喂原始数据 → self.增加原始K线, 重置基础序列 → self._重置基础序列,
// 加载本地数据 → self.重置基础序列 and self.投喂原始数据. An instance of the class itself
// has no instance attributes and no overrides, so for it the lookup would always find
// the built-in method; there the call goes straight to the built-in code.
#include <nanobind/stl/filesystem.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bars.h"
#include "business/dump.h"
#include "business/loading.h"
#include "algorithm/hub.h"
#include "business/observer.h"
#include "common.h"
#include "config_py.h"
#include "observer_py.h"
#include "record_class.h"
#include "kline/bar.h"
#include "support/error.h"
#include "support/settings.h"
#include "support/time.h"

namespace kovra::py {

namespace {

using business::观察者;
using business::观察者状态;
using kline::K线;
using kline::K线指针;

PyTypeObject* g_类型 = nullptr;  // the bound class itself (not a subclass)

// Runs engine work on observer `self` with the interpreter lock released.
template <typename F>
auto 放手(观察者对象& self, F&& f) {
    观察者& o = 引擎(self);
    nb::gil_scoped_release release;
    return f(o);
}

// ---- configuration --------------------------------------------------------------

配置对象& 配置对象of(nb::handle h) { return nb::cast<配置对象&>(h); }

bool 是配置(nb::handle h) { return nb::isinstance<配置对象>(h); }

std::uint64_t 计数(nb::handle c) { return 配置对象of(c).变更计数.load(std::memory_order_relaxed); }

}  // namespace

// If an attached configuration object was edited since the observer last saw it, its
// engine form replaces the observer's configuration; a conversion that fails is dropped
// and the old configuration stays. Either way the counter is recorded as seen.
//
// The conversion runs Python code (the json module), so other threads run meanwhile:
// they may edit the object again, or attach another one and drop this one. The object
// is therefore held by a strong reference for the whole sync, and the replacement
// carries the number drawn when it was decided: one decided later (an attachment, or a
// later sync) wins even when this one reaches the engine lock last.
void 同步配置(观察者对象& self) {
    nb::object c = self.配置;
    if (!c.is_valid()) return;
    观察者& 主 = 引擎(self);
    if (!主.配置计数有变(计数(c))) return;
    const std::uint64_t 票 = 主.配置票();
    std::shared_ptr<const config::Kovra配置> e;
    try {
        e = 引擎形式(配置对象of(c));
    } catch (nb::python_error&) {
        return;  // discarded: the error is cleared when the exception object dies
    } catch (const std::exception&) {
        return;
    }
    if (!self.配置.is(c)) return;  // replaced meanwhile: the new object is in place already
    放手(self, [&](观察者& o) { o.替换配置(std::move(e), 票); });
}

// The root directory of a dump as the bytes of a path: None gives none (the temporary-
// files directory); otherwise os.fspath(root), a str encoded as os.fsencode does it,
// bytes as they are. A NUL byte is kept: the engine refuses such a root with its error
// log instead of an exception. Anything else raises TypeError (from os.fspath).
std::optional<std::string> 转存根(nb::handle root) {
    if (root.is_none()) return std::nullopt;
    nb::object p = nb::steal(PyOS_FSPath(root.ptr()));
    if (!p.is_valid()) throw nb::python_error();
    if (PyUnicode_Check(p.ptr())) {
        p = nb::steal(PyUnicode_EncodeFSDefault(p.ptr()));
        if (!p.is_valid()) throw nb::python_error();
    }
    char* data = nullptr;
    Py_ssize_t n = 0;
    if (PyBytes_AsStringAndSize(p.ptr(), &data, &n) != 0) throw nb::python_error();
    return std::string(data, static_cast<std::size_t>(n));
}

namespace {

// ---- the bar pipeline -------------------------------------------------------------

void 管线(观察者对象& self, const K线& k) {
    放手(self, [&](观察者& o) { o.处理K线(k.深拷贝()); });
}

void 增加(观察者对象& self, const K线& k) {
    同步配置(self);
    管线(self, k);
}

bool 原类(nb::handle self) { return Py_TYPE(self.ptr()) == g_类型; }

void 投喂(nb::handle py_self, 观察者对象& self, std::int64_t 时间戳, double 开, double 高, double 低,
          double 收, double 量) {
    if (原类(py_self)) {
        // The built-in 增加原始K线 on a bar nobody else sees: built in place, no copy.
        同步配置(self);
        放手(self, [&](观察者& o) {
            o.处理K线以([&](const 观察者状态& s) { return K线::创建(s.符号, 0, s.周期, 时间戳, 高, 低, 开, 收, 量); });
        });
        return;
    }
    K线指针 k = 读(self, [&](const 观察者状态& s) { return K线::创建(s.符号, 0, s.周期, 时间戳, 高, 低, 开, 收, 量); });
    settings::确定缓存模式();
    py_self.attr("增加原始K线")(nb::cast(std::move(k)));
}

// ---- construction -------------------------------------------------------------------

nb::object 构造(nb::handle type, nb::args args, nb::kwargs kwargs) {
    auto 取 = [&](std::size_t pos, const char* name) -> nb::handle {
        if (args.size() > pos) return args[pos];
        if (kwargs.contains(name)) return kwargs[name];
        throw nb::type_error((std::string("缺少参数: ") + name).c_str());
    };
    nb::handle 符号 = 取(0, "符号");
    nb::handle 周期 = 取(1, "周期");
    if (!PyUnicode_Check(符号.ptr())) throw nb::type_error("观察者: 符号 必须是 str");
    std::int64_t 周期值 = 0;
    if (!PyLong_Check(周期.ptr()) || !nb::try_cast<std::int64_t>(周期, 周期值, false))
        throw nb::type_error("观察者: 周期 必须是 int（有符号 64 位）");

    std::shared_ptr<const config::Kovra配置> cfg;
    if (kwargs.contains("配置")) {
        nb::object c = kwargs["配置"];
        if (!是配置(c)) throw nb::type_error("观察者: 配置 必须是 Kovra配置");
        cfg = 引擎形式(配置对象of(c));
    } else {
        for (std::size_t i = 2; i < args.size(); ++i)
            if (是配置(args[i])) {
                cfg = 引擎形式(配置对象of(args[i]));
                break;
            }
    }
    if (!cfg) cfg = std::make_shared<const config::Kovra配置>();

    auto engine = 观察者::创建(utf8_of(符号), 周期值, std::move(cfg));
    nb::object inst = nb::inst_alloc(type);
    new (nb::inst_ptr<观察者对象>(inst)) 观察者对象{std::move(engine), nb::object()};
    nb::inst_mark_ready(inst);
    return inst;
}

// ---- loading ------------------------------------------------------------------------

// Reads the bar file block by block and feeds each block's bars before reading on, so
// that memory holds one block of the file, not the whole file. Opening or reading the
// file, or a path that is not a regular file (a directory, a device, a FIFO), raises
// ValueError "read file: {错误}"; the bars fed before a failed read stay.
void 加载(nb::handle py_self, 观察者对象& self, const std::filesystem::path& 文件路径) {
    py_self.attr("重置基础序列")();
    auto 读 = [&](auto&& f) {
        try {
            nb::gil_scoped_release release;
            return f();
        } catch (const 故障& e) {
            取值错误("read file: " + e.消息());
        }
    };
    std::optional<business::记录块读取> 文件;
    读([&] { 文件.emplace(文件路径.native()); });
    const bool direct = 原类(py_self);
    nb::object feed = direct ? nb::object() : py_self.attr("投喂原始数据");
    for (;;) {
        const std::span<const std::uint8_t> 块 = 读([&] { return 文件->下一块(); });
        if (块.empty()) return;
        for (std::size_t off = 0; off + kline::记录字节数 <= 块.size(); off += kline::记录字节数) {
            K线指针 r = kline::读取大端字节数组(块.subspan(off, kline::记录字节数), 0, std::string());
            if (direct) {
                投喂(py_self, self, r->时间戳, r->开盘价, r->高, r->低, r->收盘价, r->成交量);
            } else {
                feed(r->时间戳, r->开盘价, r->高, r->低, r->收盘价, r->成交量);
            }
        }
    }
}

nb::object 读取数据文件(nb::handle cls, const std::filesystem::path& 文件路径, nb::handle 配置,
                        nb::handle 观察员) {
    std::shared_ptr<const config::Kovra配置> cfg;
    if (!配置.is_none()) {
        if (!是配置(配置)) throw nb::type_error("读取数据文件: 配置 必须是 Kovra配置 或 None");
        cfg = 引擎形式(配置对象of(配置));
    } else {
        cfg = std::make_shared<const config::Kovra配置>();
    }
    if (!观察员.is_none() && !nb::isinstance<观察者对象>(观察员))
        throw nb::type_error("读取数据文件: 观察员 必须是 观察者 或 None");

    const business::数据文件名 name = business::解析数据文件名(business::末段(文件路径.native()));

    nb::object obs;
    if (!观察员.is_none()) {
        obs = nb::borrow(观察员);
        放手(nb::cast<观察者对象&>(obs), [&](观察者& o) { o.置标的(name.符号, name.周期, cfg); });
    } else {
        obs = cls(nb::str(name.符号.data(), name.符号.size()), name.周期);
        if (!nb::isinstance<观察者对象>(obs)) throw nb::type_error("failed to create 观察者");
        放手(nb::cast<观察者对象&>(obs), [&](观察者& o) { o.替换配置(cfg); });
    }
    obs.attr("加载本地数据")(nb::cast(文件路径));
    return obs;
}

// ---- dumps ----------------------------------------------------------------------------


// The dump under the engine's read lock, with the interpreter lock released (no thread
// holding the interpreter lock ever waits for an engine lock). The directory comes back
// decoded as os.fsdecode does it, so that it names the same bytes.
nb::object 保存数据(观察者对象& self, nb::handle root) {
    const std::optional<std::string> r = 转存根(root);
    const std::string 目录 = 放手(self, [&](观察者& o) { return business::测试_保存数据(o, r); });
    return nb::steal(PyUnicode_DecodeFSDefaultAndSize(目录.data(), static_cast<Py_ssize_t>(目录.size())));
}

// ---- garbage collection: the attached configuration object ----------------------

int 遍历(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    if (!nb::inst_ready(self)) return 0;
    Py_VISIT(nb::inst_ptr<观察者对象>(self)->配置.ptr());
    return 0;
}

int 清理(PyObject* self) {
    if (nb::inst_ready(self)) nb::inst_ptr<观察者对象>(self)->配置.reset();
    return 0;
}

// The C-level constructor slot. A Python subclass whose __new__ bypasses this one
// (object.__new__(cls)) would get an instance nanobind never registered, and
// deallocating it aborts the process; with the slot in place Python refuses that call
// ("object.__new__(X) is not safe, use 观察者.__new__()").
PyObject* 新建(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    return 护栏([&] {
        try {
            return 构造(nb::handle(reinterpret_cast<PyObject*>(type)), nb::borrow<nb::args>(args),
                        kwargs ? nb::borrow<nb::kwargs>(kwargs) : nb::kwargs());
        } catch (const nb::builtin_exception& e) {
            if (e.type() == nb::exception_type::type_error) 类型错误(e.what());
            throw;
        }
    });
}

PyType_Slot g_slots[] = {{Py_tp_new, reinterpret_cast<void*>(新建)},
                         {Py_tp_traverse, reinterpret_cast<void*>(遍历)},
                         {Py_tp_clear, reinterpret_cast<void*>(清理)},
                         {0, nullptr}};

// Level `i` of a group as a new Python list (内部故障 when the level does not exist),
// and a whole group as a list of such lists; each read under one read lock.
template <typename T>
nb::list 层列表(观察者对象& s, business::层组<T> 观察者状态::*group, std::size_t i) {
    return 转列表(读(s, [&](const 观察者状态& o) { return business::层(o.*group, i).值(); }));
}
template <typename T>
nb::list 组列表(观察者对象& s, business::层组<T> 观察者状态::*group) {
    const auto g = 读(s, [&](const 观察者状态& o) {
        std::vector<std::vector<T>> out;
        out.reserve((o.*group).size());
        for (const auto& level : o.*group) out.push_back(level.值());
        return out;
    });
    nb::list out;
    for (const auto& level : g) out.append(转列表(level));
    return out;
}

// The static re-analysis; a failure becomes RuntimeError "[{符号}] 静态重新分析异常: {message}".
void 静态重析(观察者对象& self) {
    放手(self, [](观察者& o) { o.静态重新分析(); });
}

}  // namespace

void register_drivers(nb::module_& m) {
    nb::class_<观察者对象> cls(m, "观察者", nb::type_slots(g_slots),
                                "单周期缠论分析器：逐根接收原始K线，维护合并K线、分型、笔、线段、中枢等全部序列");
    g_类型 = reinterpret_cast<PyTypeObject*>(cls.ptr());

    // __new__ is the constructor slot above: (符号, 周期, 配置), 配置 as a keyword or the
    // first Kovra配置 among the positional arguments from the third on.
    cls.def("__init__", [](nb::handle, nb::args, nb::kwargs) {},
            nb::sig("def __init__(self, *args, **kwargs) -> None"), "不做任何事，便于子类 __init__ 调用");

    cls.def_prop_ro("符号", [](观察者对象& s) { return 读(s, [](const 观察者状态& o) { return o.符号; }); });
    cls.def_prop_ro("周期", [](观察者对象& s) { return 读(s, [](const 观察者状态& o) { return o.周期; }); });
    cls.def_prop_ro("标识", [](观察者对象& s) {
        return 读(s, [](const 观察者状态& o) { return o.符号 + ":" + std::to_string(o.周期); });
    }, "符号:周期，如 btcusd:300");
    cls.def_prop_ro("观察员", [](nb::handle self) { return nb::borrow(self); },
                    nb::sig("def 观察员(self) -> 观察者"), "观察者自身");
    cls.def_prop_ro("当前K线", [](观察者对象& s) -> std::optional<K线指针> {
        auto k = 读(s, [](const 观察者状态& o) { return o.普通K线序列.empty() ? nullptr : o.普通K线序列.back(); });
        if (!k) return std::nullopt;
        settings::确定缓存模式();
        return k;
    }, "普通K线序列的最后一根，或 None");
    cls.def_prop_ro("当前KovraK", [](观察者对象& s) -> std::optional<kline::KovraK指针> {
        auto k = 读(s, [](const 观察者状态& o) { return o.KovraK线序列.empty() ? nullptr : o.KovraK线序列.back(); });
        if (!k) return std::nullopt;
        settings::确定缓存模式();
        return k;
    }, "KovraK线序列的最后一根，或 None");

    cls.def_prop_rw(
        "配置",
        [](观察者对象& s) -> nb::object {
            if (s.配置.is_valid()) return s.配置;
            auto e = 读(s, [](const 观察者状态& o) { return o.配置; });
            nb::object c = 包装配置(std::move(e));
            // Other threads ran while the lock was released: one may have attached an
            // object, which then stands.
            if (s.配置.is_valid()) return s.配置;
            引擎(s).已见配置计数(计数(c));
            s.配置 = c;
            return c;
        },
        [](观察者对象& s, nb::handle value) {
            if (!是配置(value)) throw nb::type_error("观察者.配置: value 必须是 Kovra配置");
            nb::object c = nb::borrow(value);
            auto e = 引擎形式(配置对象of(c));
            观察者& 主 = 引擎(s);
            const std::uint64_t 票 = 主.配置票();
            主.已见配置计数(计数(c));
            // The old object goes only after the engine has the new configuration: its
            // release may run Python code, and with it a sync on another thread.
            nb::object 旧 = std::exchange(s.配置, std::move(c));
            放手(s, [&](观察者& o) { o.替换配置(std::move(e), 票); });
        },
        nb::for_getter(nb::sig("def 配置(self) -> Kovra配置")),
        nb::for_setter(nb::sig("def 配置(self, value: Kovra配置, /) -> None")),
        "附着的配置对象；对它的修改在下一次 增加原始K线 时生效");

    cls.def_prop_ro("普通K线序列", [](观察者对象& s) {
        return 转列表(读(s, [](const 观察者状态& o) { return o.普通K线序列; }));
    }, nb::sig("def 普通K线序列(self) -> list[K线]"));
    cls.def_prop_ro("KovraK线序列", [](观察者对象& s) {
        return 转列表(读(s, [](const 观察者状态& o) { return o.KovraK线序列; }));
    }, nb::sig("def KovraK线序列(self) -> list[KovraK线]"));
    cls.def_prop_ro("分型序列", [](观察者对象& s) {
        return 转列表(读(s, [](const 观察者状态& o) { return o.分型序列.值(); }));
    }, nb::sig("def 分型序列(self) -> list[分型]"));
    cls.def_prop_rw(
        "基础KovraK序列",
        [](观察者对象& s) { return 转列表(读(s, [](const 观察者状态& o) { return o.基础KovraK序列; })); },
        [](观察者对象& s, nb::handle value) {
            if (!PyList_Check(value.ptr())) throw nb::type_error("观察者.基础KovraK序列: value 必须是 list[KovraK线]");
            std::vector<kline::KovraK指针> v;
            v.reserve(nb::len(value));
            for (nb::handle item : nb::borrow<nb::list>(value)) {
                kline::KovraK指针 k;
                if (!nb::try_cast(item, k) || !k)
                    throw nb::type_error("观察者.基础KovraK序列: 元素必须是 KovraK线");
                v.push_back(std::move(k));
            }
            放手(s, [&](观察者& o) { o.换基础KovraK序列(v); });
            // the old elements die here, with the interpreter lock held and no engine lock
        },
        nb::for_getter(nb::sig("def 基础KovraK序列(self) -> list[KovraK线]")),
        nb::for_setter(nb::sig("def 基础KovraK序列(self, value: list[KovraK线], /) -> None")),
        "调用方保管的合并K线序列；设置时整体替换");

    cls.def_prop_ro("笔序列", [](观察者对象& s) {
        return 转列表(读(s, [](const 观察者状态& o) { return o.笔序列.值(); }));
    }, nb::sig("def 笔序列(self) -> list[虚线]"));
    cls.def_prop_ro("笔_中枢序列", [](观察者对象& s) {
        return 转列表(读(s, [](const 观察者状态& o) { return o.笔_中枢序列.值(); }));
    }, nb::sig("def 笔_中枢序列(self) -> list[中枢]"));
    using 线组 = business::层组<business::虚线指针> 观察者状态::*;
    using 枢组 = business::层组<business::中枢指针> 观察者状态::*;
    struct 线层 { const char* name; std::size_t level; 线组 group; };
    struct 枢层 { const char* name; std::size_t level; 枢组 group; };
    static const 线层 线层表[] = {
        {"线段序列", 0, &观察者状态::线段序列组}, {"扩展线段序列", 0, &观察者状态::扩展线段序列组},
        {"扩展线段序列_线段", 0, &观察者状态::混合扩展线段序列组}, {"线段_线段序列", 1, &观察者状态::线段序列组},
        {"扩展线段序列_扩展线段", 1, &观察者状态::扩展线段序列组},
    };
    static const 枢层 枢层表[] = {
        {"中枢序列", 0, &观察者状态::中枢序列组}, {"扩展中枢序列", 0, &观察者状态::扩展中枢序列组},
        {"扩展中枢序列_线段", 0, &观察者状态::混合扩展中枢序列组}, {"线段_中枢序列", 1, &观察者状态::中枢序列组},
        {"扩展中枢序列_扩展线段", 1, &观察者状态::扩展中枢序列组},
    };
    for (const 线层& p : 线层表) {
        const std::string sig = std::string("def ") + p.name + "(self) -> list[虚线]";
        cls.def_prop_ro(p.name, [p](观察者对象& s) { return 层列表(s, p.group, p.level); }, nb::sig(sig.c_str()));
    }
    for (const 枢层& p : 枢层表) {
        const std::string sig = std::string("def ") + p.name + "(self) -> list[中枢]";
        cls.def_prop_ro(p.name, [p](观察者对象& s) { return 层列表(s, p.group, p.level); }, nb::sig(sig.c_str()));
    }
    static const std::pair<const char*, 线组> 线组表[] = {
        {"线段序列组", &观察者状态::线段序列组}, {"扩展线段序列组", &观察者状态::扩展线段序列组},
        {"混合扩展线段序列组", &观察者状态::混合扩展线段序列组}};
    static const std::pair<const char*, 枢组> 枢组表[] = {
        {"中枢序列组", &观察者状态::中枢序列组}, {"扩展中枢序列组", &观察者状态::扩展中枢序列组},
        {"混合扩展中枢序列组", &观察者状态::混合扩展中枢序列组}};
    for (const auto& [name, group] : 线组表) {
        const std::string sig = std::string("def ") + name + "(self) -> list[list[虚线]]";
        cls.def_prop_ro(name, [group](观察者对象& s) { return 组列表(s, group); }, nb::sig(sig.c_str()));
    }
    for (const auto& [name, group] : 枢组表) {
        const std::string sig = std::string("def ") + name + "(self) -> list[list[中枢]]";
        cls.def_prop_ro(name, [group](观察者对象& s) { return 组列表(s, group); }, nb::sig(sig.c_str()));
    }

    cls.def("增加原始K线", &增加, "普K"_a, "接收一根原始K线：先同步附着配置的修改，再运行分析管线（K线被复制，原对象不变）");
    cls.def("_增加原始K线", [](观察者对象& s, const K线& k) { 管线(s, k); }, "普K"_a,
            "分析管线本身，不同步配置");
    cls.def(
        "投喂原始数据",
        [](nb::handle py_self, std::int64_t 时间戳, double 开, double 高, double 低, double 收, double 量) {
            投喂(py_self, nb::cast<观察者对象&>(py_self), 时间戳, 开, 高, 低, 收, 量);
        },
        "时间戳"_a, "开"_a, "高"_a, "低"_a, "收"_a, "量"_a,
        nb::sig("def 投喂原始数据(self, 时间戳: int, 开: float, 高: float, 低: float, 收: float, 量: float) -> None"),
        "以 符号、周期 构造一根K线并经 self.增加原始K线 送入");
    cls.def("重置基础序列", [](nb::handle self) { self.attr("_重置基础序列")(); },
            nb::sig("def 重置基础序列(self) -> None"), "经 self._重置基础序列 清空全部序列");
    cls.def("_重置基础序列", [](观察者对象& s) { 放手(s, [](观察者& o) { o.重置(); }); },
            "清空全部序列；各层组按当前分析层次重建空层");
    cls.def("静态重新分析", [](nb::handle self) { self.attr("_静态重新分析")(); },
            nb::sig("def 静态重新分析(self) -> None"), "经 self._静态重新分析 从合并K线重建笔及以上的全部结构");
    cls.def("_静态重新分析", &静态重析,
            "保留普通K线与合并K线（及其标记），从头重建分型、笔、中枢等；各层组按当前分析层次重建");

    auto 层次 = [&](const char* name, business::层次种类 k) {
        cls.def_prop_rw(
            name, [k](观察者对象& s) { return 放手(s, [&](观察者& o) { return o.分析层次(k); }); },
            [k](观察者对象& s, std::uint64_t value) { 放手(s, [&](观察者& o) { o.置分析层次(k, value); }); },
            nb::arg("value"), "层数；在下一次 重置基础序列 时生效");
    };
    层次("线段分析层次", business::层次种类::线段);
    层次("扩展线段分析层次", business::层次种类::扩展线段);
    层次("混合扩展线段分析层次", business::层次种类::混合扩展线段);

    cls.def("加载本地数据",
            [](nb::handle py_self, const std::filesystem::path& 文件路径) {
                加载(py_self, nb::cast<观察者对象&>(py_self), 文件路径);
            },
            "文件路径"_a, nb::sig("def 加载本地数据(self, 文件路径: str | os.PathLike) -> None"),
            "重置后把 48 字节记录的K线文件逐根经 self.投喂原始数据 送入");
    cls.def("测试_保存数据", [](nb::handle self, nb::handle root) { return self.attr("_测试_保存数据")(root); },
            "root"_a.none() = nb::none(),
            nb::sig("def 测试_保存数据(self, root: str | os.PathLike | None = None) -> str"),
            "经 self._测试_保存数据 把各序列分文件转存为文本，返回其结果");
    cls.def("_测试_保存数据", &保存数据, "root"_a.none() = nb::none(),
            nb::sig("def _测试_保存数据(self, root: str | os.PathLike | None = None) -> str"),
            "在 root（默认系统临时目录）下的 Natv_{符号}:{周期}_{首}_{末} 目录中每个序列写一个文本文件，"
            "返回目录；目录无法创建时记错误日志并返回空串");
    nb::object classmethod = nb::module_::import_("builtins").attr("classmethod");
    cls.attr("读取数据文件") = classmethod(nb::cpp_function(
        &读取数据文件, nb::name("读取数据文件"), nb::scope(cls), "cls"_a,
        "文件路径"_a, "配置"_a.none() = nb::none(), "观察员"_a.none() = nb::none(),
        nb::sig("def 读取数据文件(cls, 文件路径: str | os.PathLike, 配置: Kovra配置 | None = None, 观察员: 观察者 | None = None) -> typing.Any"),
        "由文件名 \"{符号}-{周期}-{始}-{终}.{扩展名}\" 取符号与周期，创建（或设置）观察者并加载文件"));
}

}  // namespace kovra::py
