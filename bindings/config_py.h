// The Python configuration object, as other areas of the binding see it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common.h"
#include "config/config.h"

namespace kovra::py {

// State of one Python `Kovra配置`: the value map that Python code reads and writes,
// and the engine record built from it.
struct 配置对象 {
    nb::dict 值表;  // field name -> Python value; private, never handed out
    std::mutex 锁;  // guards 引擎
    std::shared_ptr<const config::Kovra配置> 引擎;  // absent after a failed conversion
    std::atomic<std::uint64_t> 变更计数{0};  // +1 on every change from Python
};

// The engine record of `self`, converted again from the value map when it is absent
// (raising the conversion's error while the map holds an unusable value).
// Requires the interpreter lock.
std::shared_ptr<const config::Kovra配置> 引擎形式(配置对象& self);

// A new Python `Kovra配置` holding `引擎` (its value map built from the record).
// Requires the interpreter lock.
nb::object 包装配置(std::shared_ptr<const config::Kovra配置> 引擎);

}  // namespace kovra::py
