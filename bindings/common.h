// Shared pieces of the binding layer: registration entry points of each area, the
// internal-failure exception, and the casters that hand out enumeration members.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/shared_ptr.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>
#include <nanobind/stl/vector.h>

#include "hub_caster.h"
#include "support/error.h"
#include "support/settings.h"
#include "types/direction.h"
#include "types/fractal.h"
#include "types/trade_point_type.h"

namespace nb = nanobind;
using namespace nb::literals;

namespace kovra::py {

// Creates the BaseException-derived class for internal failures and maps engine
// failures (故障) to Python exceptions by their kind.
void 安装异常转换(nb::module_& m);

// Registration steps, in module set-up order.
void register_settings(nb::module_& m);   // the ten runtime-setting functions
void register_types(nb::module_& m);      // 相对方向, 分型结构, 缺口, 买卖点类型 and their members
void register_timestamps(nb::module_& m); // 转化为时间戳, 转化为时间戳_数字
void register_config(nb::module_& m);     // Kovra配置
void register_indicators(nb::module_& m); // 指标容器, 指标, 均线工具, the four value classes, 指标计算器
void register_kline(nb::module_& m);      // K线, KovraK线
void register_structures(nb::module_& m); // 分型, 虚线, 线段特征
void register_hubs(nb::module_& m);       // 中枢 (the last structure class)
void register_line_measures(nb::module_& m); // the measuring class methods of 虚线
void register_trade_points(nb::module_& m);  // 基础买卖点, 买卖点 (after 观察者)
void register_algorithms(nb::module_& m); // 笔, 线段, 背驰分析
void register_divergence(nb::module_& m); // 背驰分析 and the divergence class methods of 笔 and 线段
void register_drivers(nb::module_& m);    // 观察者 (the other drivers join later)
void register_multi_frame(nb::module_& m); // K线合成器, 立体分析器 (after 买卖点)
void register_equality(nb::module_& m);   // the nine …相等 functions
void register_native(nb::module_& m);     // the private module kovra._native (native_py.cpp)

// The UTF-8 text of a Python str, embedded NULs included.
inline std::string utf8_of(nb::handle text) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (utf8 == nullptr) throw nb::python_error();
    return std::string(utf8, static_cast<std::size_t>(size));
}

// A record about to be handed to Python: the first hand-over fixes the wrapper-cache
// mode.
template <typename T>
std::shared_ptr<T> 交给Python(std::shared_ptr<T> p) {
    settings::确定缓存模式();
    return p;
}

// The record a Python instance of a record class wraps; TypeError "{类名} 实例未初始化"
// for an instance whose construction never ran.
template <typename T>
const T& 就绪(PyObject* self, const char* 类名) {
    if (!nb::inst_ready(self)) 类型错误(std::string(类名) + " 实例未初始化");
    return *nb::inst_ptr<T>(self);
}

// Releases the global Python references the layer keeps (run at interpreter exit).
void 释放枚举成员();
// Drops the cache behind KovraK线.买卖点信息 (register_kline arranges the call at
// interpreter exit); later reads hand out fresh sets.
void 释放买卖点缓存();

// An enumeration class is bound over a one-field holder; its members are the only
// instances, created at set-up and handed out by the casters below.
template <typename E>
struct 枚举持有 {
    E 值;
};

template <typename E>
struct 枚举登记 {
    static inline PyObject* 成员[E::成员数] = {};
    static inline PyTypeObject* 类型 = nullptr;
};

// The type slots that give a record class a read-only `__dict__` ("pandas 兼容"),
// built on every access by `取字典`: `nb::type_slots(字典槽<取字典>::槽)`.
template <getter 取字典>
struct 字典槽 {
    static inline PyGetSetDef 定义[] = {
        {"__dict__", 取字典, nullptr, "pandas 兼容: 字段名到值的新字典", nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    static inline PyType_Slot 槽[] = {
        {Py_tp_getset, 定义},
        {0, nullptr},
    };
};

}  // namespace kovra::py

#define KOVRA_ENUM_CASTER(Type, PyName)                                                  \
    namespace nanobind::detail {                                                         \
    template <>                                                                          \
    struct type_caster<Type> {                                                           \
        NB_TYPE_CASTER(Type, const_name(PyName))                                         \
        bool from_python(handle src, uint32_t, cleanup_list*) noexcept {                 \
            if (Py_TYPE(src.ptr()) != ::kovra::py::枚举登记<Type>::类型) return false;   \
            value = nb::inst_ptr<::kovra::py::枚举持有<Type>>(src)->值;                  \
            return true;                                                                 \
        }                                                                                \
        static handle from_cpp(Type v, rv_policy, cleanup_list*) noexcept {              \
            PyObject* o = ::kovra::py::枚举登记<Type>::成员[v.值()];                     \
            Py_XINCREF(o);                                                               \
            return o;                                                                    \
        }                                                                                \
    };                                                                                   \
    }

KOVRA_ENUM_CASTER(kovra::相对方向, "相对方向")
KOVRA_ENUM_CASTER(kovra::分型结构, "分型结构")
KOVRA_ENUM_CASTER(kovra::买卖点类型, "买卖点类型")
