// Sequences of bars and merged bars handed between Python and the engine.
#pragma once

#include <memory>
#include <vector>

#include "common.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "support/error.h"
#include "support/settings.h"

namespace kovra::py {

// A Python sequence of K线, read once at the call. nanobind lets None through as an
// empty handle, and the engine must never see one: 检查K线 refuses it.
using K线列表 = std::vector<std::shared_ptr<kline::K线>>;

inline void 检查K线(const K线列表& 序列) {
    for (const auto& k : 序列)
        if (!k) 类型错误("序列元素必须是 K线，不能是 None");
}

using KovraK列表 = std::vector<std::shared_ptr<kline::KovraK线>>;

inline void 检查KovraK(const KovraK列表& 序列) {
    for (const auto& k : 序列)
        if (!k) 类型错误("序列元素必须是 KovraK线，不能是 None");
}

// A new Python list of the records (one wrapper per record: a record that already has
// a live Python object comes back as that object). Fixes the wrapper-cache mode first.
template <typename T>
nb::list 转列表(const std::vector<std::shared_ptr<T>>& 序列) {
    settings::确定缓存模式();
    nb::list out;
    for (const auto& p : 序列) out.append(nb::cast(p));
    return out;
}

inline std::string 类型名(nb::handle o) {
    return utf8_of(nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(o.ptr()))).attr("__name__"));
}

// The records of a Python list whose every element must be a `T`; `参数` names the
// argument in the TypeError.
template <typename T>
inline std::vector<std::shared_ptr<T>> 读列表(nb::list 列表, const char* 参数, const char* 类名) {
    std::vector<std::shared_ptr<T>> out;
    out.reserve(nb::len(列表));
    for (nb::handle item : 列表) {
        if (!nb::isinstance<T>(item) || !nb::inst_ready(item))
            类型错误(std::string(参数) + " 的元素必须是 " + 类名 + "，收到 " + 类型名(item));
        out.push_back(nb::cast<std::shared_ptr<T>>(item));
    }
    return out;
}

// Replaces the whole content of `列表` by that of `新`.
inline void 整体替换(nb::list 列表, nb::list 新) {
    if (PyList_SetSlice(列表.ptr(), 0, PY_SSIZE_T_MAX, 新.ptr()) != 0) throw nb::python_error();
}

}  // namespace kovra::py
