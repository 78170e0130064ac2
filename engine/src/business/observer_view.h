// The line-level questions (divergence, stop positions, 买卖意义) asked of an observer:
// what they read of its state, under its read lock for the whole question.
#pragma once

#include <utility>

#include "algorithm/significance.h"
#include "business/observer.h"

namespace kovra::business {

inline algorithm::观察视图 视图(const 观察者状态& s) {
    return {s.普通K线序列, s.KovraK线序列, s.笔序列, *s.配置};
}

// `f(const algorithm::观察视图&)` under the observer's read lock.
template <typename F>
decltype(auto) 以视图(const 观察者& o, F&& f) {
    return o.读([&](const 观察者状态& s) -> decltype(auto) { return f(视图(s)); });
}

}  // namespace kovra::business
