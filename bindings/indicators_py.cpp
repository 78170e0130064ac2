// 指标容器, 指标, 均线工具, 平滑异同移动平均线, 相对强弱指数, 随机指标, 布林带, 指标计算器.
#include "common.h"

namespace kovra::py {

void register_indicators(nb::module_& m) { (void)m; }

}  // namespace kovra::py
