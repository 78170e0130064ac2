// The conversion of hub handles between the engine and Python.
//
// A Python 中枢 does not wrap the engine record directly: it holds a handle (one
// std::shared_ptr) that it can move to a copy of the record when Python writes to a
// hub the engine still shares. nanobind's own one-object-per-pointer map cannot follow
// such a move, so hubs have their own map from record address to Python object, kept
// by hub_py.cpp; this caster routes every conversion through it. It is included from
// common.h so that every file converting hubs uses this one specialization.
#pragma once

#include <nanobind/nanobind.h>

#include <memory>

namespace kovra::structure {
struct 中枢;
}

namespace kovra::py {

// The Python object of a hub record: the live object already handed out for it (a new
// reference), or a new object registered for it. Fixes the wrapper-cache mode first.
// Returns null with a Python error set on failure. Interpreter lock held.
PyObject* 中枢交给Python(const std::shared_ptr<structure::中枢>& 记录) noexcept;

// The record behind an initialised Python 中枢; false (and `记录` untouched) for any
// other object, None included.
bool 中枢取自Python(PyObject* o, std::shared_ptr<structure::中枢>& 记录) noexcept;

}  // namespace kovra::py

namespace nanobind::detail {

template <>
struct type_caster<std::shared_ptr<kovra::structure::中枢>> {
    NB_TYPE_CASTER(std::shared_ptr<kovra::structure::中枢>, const_name("中枢"))

    bool from_python(handle src, uint32_t, cleanup_list*) noexcept {
        return ::kovra::py::中枢取自Python(src.ptr(), value);
    }

    // A null handle becomes None.
    static handle from_cpp(const Value& v, rv_policy, cleanup_list*) noexcept {
        if (!v) return none().release();
        return ::kovra::py::中枢交给Python(v);
    }
};

}  // namespace nanobind::detail
