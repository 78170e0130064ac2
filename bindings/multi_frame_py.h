// The Python-side holder of a multi-timeframe analyzer, shared by the binding files that
// take an analyzer argument.
#pragma once

#include <memory>

#include "business/multi_frame.h"

namespace kovra::py {

struct 立体分析器对象 {
    std::unique_ptr<business::立体分析器> 引擎;
};

}  // namespace kovra::py
