// The Python-side holder of an observer, shared by the binding files that take an
// observer argument (the line methods that read its sequences, for example).
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <utility>

#include "business/observer.h"
#include "common.h"
#include "support/error.h"

namespace kovra::py {

struct 观察者对象 {
    std::shared_ptr<business::观察者> 引擎;
    nb::object 配置;  // the attached Python Kovra配置, or empty
};

inline business::观察者& 引擎(观察者对象& self) {
    if (!self.引擎) 内部故障("观察者 尚未初始化，请通过 __init__(符号, 周期, 配置) 构造");
    return *self.引擎;
}

// Brings the engine configuration up to date with the attached Kovra配置 object when
// that object was edited since the observer last saw it (business_py.cpp).
void 同步配置(观察者对象& self);

// The root directory of a dump as the bytes of a path: None gives none (the temporary-
// files directory); otherwise os.fspath(root), a str encoded as os.fsencode does it,
// bytes as they are. A NUL byte is kept: the engine refuses such a root with its error
// log instead of an exception. Anything else raises TypeError (from os.fspath)
// (business_py.cpp).
std::optional<std::string> 转存根(nb::handle root);

// Runs `f(const 观察者状态&)` under the observer's read lock, the interpreter lock
// released.
template <typename F>
auto 读(观察者对象& self, F&& f) {
    business::观察者& o = 引擎(self);
    nb::gil_scoped_release release;
    return o.读(std::forward<F>(f));
}

}  // namespace kovra::py
