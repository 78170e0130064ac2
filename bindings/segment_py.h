// The Python side of feature elements, shared by the files that hand them out.
#pragma once

#include <memory>

#include "common.h"
#include "structure/segment_feature.h"

namespace kovra::py {

// A Python 线段特征: a handle to the engine record. Every hand-out is a new object.
struct 特征对象 {
    std::shared_ptr<structure::线段特征> 记录;
};

// A new Python 线段特征 for `e`, None for a null handle. Interpreter lock held.
nb::object 特征交给Python(std::shared_ptr<structure::线段特征> e);

void register_segment_feature(nb::module_& m);  // 线段特征 (after 虚线)
void register_segment(nb::module_& m);          // 线段 (after 笔)

}  // namespace kovra::py
