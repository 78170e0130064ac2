// What every record class shares: a record class (a Python class over a shared engine
// record) needs only its own fields and methods on top of these.
//
// - `记录类`: the class itself: final, a read-only `__dict__` built by the class's
//   getter, `__str__`/`__repr__` from its display text, identity comparison.
// - `按身份比较`: `==`/`!=` by record identity, NotImplemented against any other type
//   (Python then falls back to object identity, so `record == 1` is False and a
//   foreign type's own `__eq__` gets its turn); `__hash__` from the record's address.
// - `可空`, `交给Python`: handing a record to Python (None for a null handle); the first
//   hand-over fixes the wrapper-cache mode.
// - `检查非空`: the None check of a converted list argument.
// - `护栏`: the body of a C-level slot, turning an engine failure into the Python
//   exception the rest of the layer raises for it.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common.h"
#include "support/error.h"

namespace kovra::py {

// Sets the Python exception that engine failure `e` stands for, exactly as the
// exception translator does (an internal failure becomes kovra.内部故障).
void 设置错误(const 故障& e) noexcept;
// MemoryError with the text of `e`: what the translator raises for std::bad_alloc and
// std::length_error (a size beyond what a container can hold).
void 设置内存错误(const std::exception& e) noexcept;

// Runs `build()` and hands its result to Python, or sets the Python error that an
// exception stands for and returns null.
template <typename F>
PyObject* 护栏(F&& build) noexcept {
    try {
        return build().release().ptr();
    } catch (nb::python_error& e) {
        e.restore();
    } catch (const 故障& e) {
        设置错误(e);
    } catch (const std::bad_alloc& e) {
        设置内存错误(e);
    } catch (const std::length_error& e) {
        设置内存错误(e);
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
    return nullptr;
}

// A handle for Python, None when null.
template <typename T>
std::optional<std::shared_ptr<T>> 可空(std::shared_ptr<T> p) {
    if (!p) return std::nullopt;
    return 交给Python(std::move(p));
}

// nanobind hands None in a list through as an empty handle; the engine never sees one:
// TypeError "{参数} 元素必须是 {类名}，不能是 None".
template <typename T>
void 检查非空(const std::vector<std::shared_ptr<T>>& 序列, std::string_view 参数, std::string_view 类名) {
    for (const auto& x : 序列)
        if (!x) 类型错误(std::string(参数) + " 元素必须是 " + std::string(类名) + "，不能是 None");
}

// The record a Python instance of `T` stands for: by default the bound object itself.
template <typename T>
const void* 默认身份(nb::handle h) {
    return nb::inst_ptr<T>(h);
}

template <typename T>
void 按身份比较(nb::class_<T>& cls, const void* (*身份)(nb::handle) = &默认身份<T>) {
    auto 同一 = [身份](nb::handle self, nb::handle other) -> std::optional<bool> {
        if (!nb::isinstance<T>(other)) return std::nullopt;
        return 身份(self) == 身份(other);
    };
    auto 未实现 = [] { return nb::borrow(Py_NotImplemented); };
    cls.def(
        "__eq__",
        [同一, 未实现](nb::handle self, nb::handle other) -> nb::object {
            const auto r = 同一(self, other);
            return r ? nb::bool_(*r) : 未实现();
        },
        "other"_a.none(), nb::sig("def __eq__(self, other: object, /) -> bool"));
    cls.def(
        "__ne__",
        [同一, 未实现](nb::handle self, nb::handle other) -> nb::object {
            const auto r = 同一(self, other);
            return r ? nb::bool_(!*r) : 未实现();
        },
        "other"_a.none(), nb::sig("def __ne__(self, other: object, /) -> bool"));
    cls.def("__hash__", [身份](nb::handle self) {
        // The record's address, with the low bits that alignment keeps at zero dropped.
        auto h = static_cast<Py_hash_t>(reinterpret_cast<std::uintptr_t>(身份(self)) >> 4);
        return h == -1 ? Py_hash_t{-2} : h;
    });
}

// A final record class over `T` with a read-only `__dict__` from `取字典`, `__str__` and
// `__repr__` from `显示`, and identity comparison by `身份`; `额外` are further class
// options (nb::is_weak_referenceable(), …).
template <typename T, getter 取字典, const void* (*身份)(nb::handle) = &默认身份<T>, typename... E>
nb::class_<T> 记录类(nb::handle scope, const char* 名, const char* 说明, std::string (*显示)(const T&),
                     const E&... 额外) {
    nb::class_<T> cls(scope, 名, nb::is_final(), nb::type_slots(字典槽<取字典>::槽), 额外..., 说明);
    cls.def("__str__", [显示](const T& x) { return 显示(x); });
    cls.def("__repr__", [显示](const T& x) { return 显示(x); });
    按身份比较(cls, 身份);
    return cls;
}

}  // namespace kovra::py
