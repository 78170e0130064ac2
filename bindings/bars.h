// Sequences of bars handed from Python to the engine.
#pragma once

#include <memory>
#include <vector>

#include "kline/bar.h"
#include "support/error.h"

namespace kovra::py {

// A Python sequence of K线, read once at the call. nanobind lets None through as an
// empty handle, and the engine must never see one: 检查K线 refuses it.
using K线列表 = std::vector<std::shared_ptr<kline::K线>>;

inline void 检查K线(const K线列表& 序列) {
    for (const auto& k : 序列)
        if (!k) 类型错误("序列元素必须是 K线，不能是 None");
}

}  // namespace kovra::py
