// Kovra配置: the configuration record with its value map, dict, JSON and file forms.
#include "config_py.h"

#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/unique_ptr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/error.h"
#include "support/file.h"

namespace kovra::py {

namespace {

using config::JSON值;
using config::JSON对象;
using config::JSON数组;

constexpr const char* k默认文件 = "Kovra配置.json";

// ---- Python objects <-> JSON values -------------------------------------------

// A value as Python's json.loads returns it.
JSON值 转引擎值(nb::handle o) {
    PyObject* p = o.ptr();
    if (p == Py_None) return nullptr;
    if (PyBool_Check(p)) return p == Py_True;
    if (PyLong_Check(p)) {
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(p, &overflow);
        if (v == -1 && PyErr_Occurred()) throw nb::python_error();
        if (overflow == 0) return static_cast<std::int64_t>(v);
        // Beyond 64 bits only a float field can take it, as the nearest float.
        double d = PyLong_AsDouble(p);
        if (d == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            d = overflow > 0 ? HUGE_VAL : -HUGE_VAL;
        }
        return d;
    }
    if (PyFloat_Check(p)) return PyFloat_AS_DOUBLE(p);
    if (PyUnicode_Check(p)) return utf8_of(o);
    if (PyList_Check(p)) {
        JSON数组 out;
        out.reserve(static_cast<std::size_t>(PyList_GET_SIZE(p)));
        for (nb::handle item : nb::borrow<nb::list>(o)) out.push_back(转引擎值(item));
        return out;
    }
    if (PyDict_Check(p)) {
        JSON对象 out;
        out.reserve(static_cast<std::size_t>(PyDict_Size(p)));
        for (auto [k, v] : nb::borrow<nb::dict>(o)) out.emplace_back(utf8_of(k), 转引擎值(v));
        return out;
    }
    throw nb::type_error("配置值无法转换为 JSON");
}

nb::object 转Python值(const JSON值& v) {
    return std::visit(
        [](const auto& x) -> nb::object {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return nb::none();
            } else if constexpr (std::is_same_v<T, bool>) {
                return nb::bool_(x);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return nb::int_(x);
            } else if constexpr (std::is_same_v<T, double>) {
                return nb::float_(x);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return nb::str(x.data(), x.size());
            } else if constexpr (std::is_same_v<T, JSON数组>) {
                nb::list out;
                for (const auto& e : x) out.append(转Python值(e));
                return out;
            } else {
                nb::dict out;
                for (const auto& [k, e] : x) out[nb::str(k.data(), k.size())] = 转Python值(e);
                return out;
            }
        },
        v.值);
}

nb::dict 值表自(const config::Kovra配置& 配置) {
    nb::dict out;
    for (const auto& [k, v] : config::写出(配置)) out[nb::str(k.data(), k.size())] = 转Python值(v);
    return out;
}

// ---- normalisation ----------------------------------------------------------------

// The value map written as JSON text by Python's json module and read back, checked
// against the kinds of the defaults (warnings) and converted strictly. The json module
// is Python code: other threads run meanwhile.
std::shared_ptr<const config::Kovra配置> 规范化并转换(nb::dict 值表) {
    nb::module_ json = nb::module_::import_("json");
    nb::object 解析 = json.attr("loads")(json.attr("dumps")(值表));
    JSON值 值 = 转引擎值(解析);
    auto* 对象 = std::get_if<JSON对象>(&值.值);
    if (对象 == nullptr) throw nb::type_error("配置值表必须是字典");
    config::规范化(*对象);
    return std::make_shared<const config::Kovra配置>(config::读取(*对象));
}

std::unique_ptr<配置对象> 新对象(std::shared_ptr<const config::Kovra配置> 引擎) {
    auto out = std::make_unique<配置对象>();
    out->值表 = 值表自(*引擎);
    out->引擎 = std::move(引擎);
    return out;
}


nb::dict 默认值表() { return 值表自(config::Kovra配置{}); }

bool 是字段(nb::handle name) {
    return PyUnicode_Check(name.ptr()) && config::字段序号(utf8_of(name)).has_value();
}

[[noreturn]] void 没有字段(nb::handle name) {
    属性错误("Kovra配置 没有字段: " + utf8_of(nb::str(name)));
}

void 置引擎(配置对象& self, std::shared_ptr<const config::Kovra配置> 引擎) {
    std::lock_guard<std::mutex> guard(self.锁);
    self.引擎 = std::move(引擎);
}

// The name of an object's type, for messages.
std::string 类型名(nb::handle o) { return utf8_of(nb::handle(Py_TYPE(o.ptr())).attr("__name__")); }

// Copies lists (nested lists too), so that a dict handed out shares no mutable value
// with the value map.
nb::object 复制列表(nb::handle v) {
    if (!PyList_Check(v.ptr())) return nb::borrow(v);
    // A shallow copy first, taken at once: the copies below allocate, which may run
    // Python code, and a list that failed conversion is the caller's, who may change it
    // meanwhile.
    PyObject* items = PyList_GetSlice(v.ptr(), 0, PY_SSIZE_T_MAX);
    if (items == nullptr) throw nb::python_error();
    nb::list out = nb::steal<nb::list>(items);
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items); ++i) {
        nb::object copy = 复制列表(PyList_GET_ITEM(items, i));
        PyList_SetItem(items, i, copy.release().ptr());
    }
    return out;
}

nb::dict 转字典(const 配置对象& self) {
    // The map and each entry are held while they are copied: copying may run Python
    // code (a collection), and another thread may meanwhile store a new value in the
    // map or replace the object's map by a new one.
    const nb::dict 值表 = self.值表;
    nb::dict out;
    for (auto [k, v] : 值表) {
        const nb::object key = nb::borrow(k), value = nb::borrow(v);
        out[key] = 复制列表(value);
    }
    return out;
}

// The record that from_dict builds from `data`.
std::shared_ptr<const config::Kovra配置> 字典转引擎(nb::handle data) {
    if (!PyDict_Check(data.ptr()))
        throw nb::type_error(("from_dict 需要 dict，收到 " + 类型名(data)).c_str());
    nb::dict 值表 = 默认值表();
    for (auto [k, v] : nb::borrow<nb::dict>(data)) {
        // Held: storing the key hashes it, which may run Python code that edits `data`.
        nb::object key = nb::borrow(k), value = nb::borrow(v);
        if (!PyUnicode_Check(key.ptr()))
            throw nb::type_error(("from_dict 的键必须是 str，收到 " + 类型名(key)).c_str());
        if (config::字段序号(utf8_of(key))) 值表[key] = value;
    }
    return 规范化并转换(值表);
}

std::unique_ptr<配置对象> 从字典(nb::handle data) { return 新对象(字典转引擎(data)); }

// Constructs an uninitialised instance in place from a converted record (the
// constructor and unpickling).
void 就地构造(配置对象* self, std::shared_ptr<const config::Kovra配置> 引擎) {
    nb::dict 值表 = 值表自(*引擎);
    new (self) 配置对象();
    self->值表 = std::move(值表);
    self->引擎 = std::move(引擎);
}

std::unique_ptr<配置对象> 从JSON(nb::handle text) {
    nb::object 解析 = nb::module_::import_("json").attr("loads")(text);
    if (!PyDict_Check(解析.ptr())) throw nb::type_error(("from_json 需要 JSON 对象，解析得到 " + 类型名(解析)).c_str());
    nb::dict 值表;
    for (auto [k, v] : nb::borrow<nb::dict>(解析)) 值表[k] = v;
    return 新对象(规范化并转换(值表));
}

// ---- garbage collection: the value map may hold any Python object --------------

int 遍历(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    if (!nb::inst_ready(self)) return 0;
    Py_VISIT(nb::inst_ptr<配置对象>(self)->值表.ptr());
    return 0;
}

int 清理(PyObject* self) {
    if (nb::inst_ready(self)) nb::inst_ptr<配置对象>(self)->值表.clear();
    return 0;
}

PyType_Slot g_slots[] = {{Py_tp_traverse, reinterpret_cast<void*>(遍历)},
                         {Py_tp_clear, reinterpret_cast<void*>(清理)},
                         {0, nullptr}};

}  // namespace

std::shared_ptr<const config::Kovra配置> 引擎形式(配置对象& self) {
    {
        std::lock_guard<std::mutex> guard(self.锁);
        if (self.引擎) return self.引擎;
    }
    const std::uint64_t 起 = self.变更计数.load(std::memory_order_relaxed);
    auto 引擎 = 规范化并转换(self.值表);
    // A change made while the conversion ran leaves its own record (or none): this one
    // is of an older map and is not kept.
    if (self.变更计数.load(std::memory_order_relaxed) == 起) 置引擎(self, 引擎);
    return 引擎;
}

nb::object 包装配置(std::shared_ptr<const config::Kovra配置> 引擎) {
    return nb::cast(新对象(std::move(引擎)));
}

void register_config(nb::module_& m) {
    nb::class_<配置对象> cls(m, "Kovra配置", nb::is_final(), nb::type_slots(g_slots),
                             "缠论分析的全部参数（74 个字段）");

    cls.def(
        "__init__",
        [](配置对象* self, nb::kwargs kwargs) {
            nb::dict 值表 = 默认值表();
            for (auto [k, v] : kwargs) {
                if (!是字段(k)) 没有字段(k);
                值表[k] = v;
            }
            就地构造(self, 规范化并转换(值表));
        },
        nb::sig("def __init__(self, **kwargs: typing.Any) -> None"),
        "以默认值为底，按关键字参数设置字段");

    cls.def(
        "__getattr__",
        [](配置对象& self, nb::handle name) -> nb::object {
            PyObject* v = PyUnicode_Check(name.ptr()) ? PyDict_GetItem(self.值表.ptr(), name.ptr())
                                                      : nullptr;
            if (v == nullptr) 没有字段(name);
            return nb::borrow(v);
        },
        "name"_a, nb::sig("def __getattr__(self, name: str, /) -> typing.Any"));

    cls.def(
        "__setattr__",
        [](配置对象& self, nb::handle name, nb::handle value) {
            if (!是字段(name)) 没有字段(name);
            self.值表[name] = value;
            // The old record no longer matches the map: drop it before converting, so a
            // failed conversion leaves it absent and every later use repeats the error.
            置引擎(self, nullptr);
            const std::uint64_t 次 = self.变更计数.fetch_add(1, std::memory_order_relaxed) + 1;
            auto 引擎 = 规范化并转换(self.值表);
            nb::dict 新值表 = 值表自(*引擎);
            // A change made by another thread while this one converted saw this one's
            // value in the map, and what it writes (or leaves absent) includes it.
            if (self.变更计数.load(std::memory_order_relaxed) != 次) return;
            self.值表 = std::move(新值表);
            置引擎(self, std::move(引擎));
        },
        "name"_a, "value"_a.none(),
        nb::sig("def __setattr__(self, name: str, value: typing.Any, /) -> None"));

    cls.def(
        "__delattr__", [](配置对象&, nb::handle) { 属性错误("can't delete attribute"); },
        "name"_a, nb::sig("def __delattr__(self, name: str, /) -> None"));

    // Pickling and copy.copy / copy.deepcopy go through the dict form.
    cls.def("__getstate__", &转字典);
    cls.def(
        "__setstate__",
        [](配置对象& self, nb::handle state) { 就地构造(&self, 字典转引擎(state)); },
        "state"_a.none());

    cls.def("__dir__", [](const 配置对象&) {
        auto 名表 = config::字段名表();
        std::sort(名表.begin(), 名表.end());  // UTF-8 byte order
        nb::list out;
        for (auto 名 : 名表) out.append(nb::str(名.data(), 名.size()));
        return out;
    });

    auto 文本 = [](const 配置对象& self) {
        return "Kovra配置(" + std::to_string(nb::len(self.值表)) + " fields)";
    };
    cls.def("__str__", 文本);
    cls.def("__repr__", 文本);

    cls.def_static(
        "不推送",
        [] {
            config::Kovra配置 c;
            c.线段内部中枢图显 = false;
            c.图表展示 = c.推送K线 = c.推送笔 = c.推送线段 = c.推送中枢 = false;
            c.图表展示_笔 = c.图表展示_线段 = c.图表展示_扩展线段 = c.图表展示_扩展线段_线段 = false;
            c.图表展示_线段_线段 = c.图表展示_中枢_笔 = c.图表展示_中枢_线段 = false;
            c.图表展示_中枢_扩展线段 = c.图表展示_中枢_扩展线段_线段 = false;
            c.图表展示_中枢_线段_线段 = c.图表展示_中枢_线段内部 = false;
            return 新对象(std::make_shared<const config::Kovra配置>(std::move(c)));
        },
        "默认配置，但关闭内部中枢图显与全部展示、推送开关（纯计算用）");

    cls.def("to_dict", &转字典, "字段名到值的新字典");

    cls.def(
        "to_json",
        [](配置对象& self) {
            引擎形式(self);
            return nb::borrow<nb::str>(nb::module_::import_("json").attr("dumps")(转字典(self)));
        },
        "json.dumps(to_dict())");

    cls.def(
        "保存配置",
        [](配置对象& self, const std::filesystem::path& path) {
            引擎形式(self);
            nb::object text = nb::module_::import_("json").attr("dumps")(转字典(self));
            std::string bytes = utf8_of(text);
            nb::gil_scoped_release release;
            file::原子写入(path.native(), bytes);
        },
        "path"_a = std::filesystem::path(k默认文件),
        // The default stays out of the signature text: the stub generator would take the
        // dotted file name for a module to import.
        nb::sig("def 保存配置(self, path: str | os.PathLike[str] = ...) -> None"),
        "把 to_json() 写入 path（默认 \"Kovra配置.json\"），先写同目录临时文件再改名");

    cls.def_static(
        "加载配置",
        [](const std::filesystem::path& path) {
            std::string bytes;
            {
                nb::gil_scoped_release release;
                bytes = file::读取全部(path.native());
            }
            PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                                  nullptr);
            if (text == nullptr) {
                PyErr_Clear();
                系统文件错误(EILSEQ, path.native());
            }
            return 从JSON(nb::steal(text));
        },
        "path"_a = std::filesystem::path(k默认文件),
        nb::sig("def 加载配置(path: str | os.PathLike[str] = ...) -> Kovra配置"),
        "读取 UTF-8 文件 path（默认 \"Kovra配置.json\"），按 from_json 构造");

    cls.def_static(
        "from_json", [](nb::str json_str) { return 从JSON(json_str); }, "json_str"_a,
        "由 JSON 对象文本构造；缺少的字段取默认值");

    cls.def_static(
        "from_dict", [](nb::handle data) { return 从字典(data); }, "data"_a,
        nb::sig("def from_dict(data: dict) -> Kovra配置"),
        "由字典构造；非字段的键被忽略");

    cls.def(
        "model_copy",
        [](const 配置对象& self, nb::handle update) {
            nb::dict d = 转字典(self);
            if (!update.is_none()) {
                if (!PyDict_Check(update.ptr()))
                    throw nb::type_error(("model_copy 的 update 需要 dict，收到 " + 类型名(update)).c_str());
                for (auto [k, v] : nb::borrow<nb::dict>(update)) d[nb::borrow(k)] = nb::borrow(v);
            }
            return 从字典(d);
        },
        "update"_a.none() = nb::none(),
        nb::sig("def model_copy(self, update: dict | None = None) -> Kovra配置"),
        "复制，并以 update 的条目覆盖");

    cls.def(
        "对比",
        [](const 配置对象& self, nb::handle other) {
            if (!nb::isinstance<配置对象>(other))
                throw nb::type_error(("对比 需要 Kovra配置，收到 " + 类型名(other)).c_str());
            // Both maps and the values compared are held: a comparison may run Python
            // code, and another thread may meanwhile give either object a new map.
            const nb::dict mine = self.值表;
            const nb::dict theirs = nb::cast<const 配置对象&>(other).值表;
            nb::dict out;
            for (auto 名 : config::显示顺序()) {
                nb::str key(名.data(), 名.size());
                PyObject* pa = PyDict_GetItem(mine.ptr(), key.ptr());
                PyObject* pb = PyDict_GetItem(theirs.ptr(), key.ptr());
                if (pa == nullptr || pb == nullptr) continue;
                const nb::object a = nb::borrow(pa), b = nb::borrow(pb);
                int same = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_EQ);
                if (same < 0) throw nb::python_error();
                if (!same) out[key] = b;
            }
            return out;
        },
        "other"_a.none(), nb::sig("def 对比(self, other: Kovra配置) -> dict"),
        "值不同的字段（按展示顺序）: 字段名 -> other 的值");

    cls.def_static(
        "按序号重组字典",
        [](nb::handle 默认配置, nb::handle 原始字典) {
            if (!PyDict_Check(原始字典.ptr()))
                throw nb::type_error(("原始字典 需要 dict，收到 " + 类型名(原始字典)).c_str());
            nb::dict out;
            if (!PyDict_Check(默认配置.ptr())) return out;
            nb::dict 原始 = nb::borrow<nb::dict>(原始字典);
            for (auto [k, v] : nb::borrow<nb::dict>(默认配置)) {
                // Held: hashing the key may run Python code that edits either dict.
                nb::object key = nb::borrow(k), value = nb::borrow(v);
                PyObject* given = PyDict_GetItemWithError(原始.ptr(), key.ptr());
                if (given == nullptr && PyErr_Occurred()) throw nb::python_error();
                out[key] = given != nullptr ? nb::borrow(given) : value;
            }
            return out;
        },
        "默认配置"_a.none(), "原始字典"_a.none(),
        nb::sig("def 按序号重组字典(默认配置: typing.Any, 原始字典: dict) -> dict"),
        "按 默认配置 的键序取 原始字典 的值，缺者取默认");
}

}  // namespace kovra::py
