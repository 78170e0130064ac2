// Structures: 分型 (虚线, 线段特征 and 中枢 join later).
#include "common.h"

namespace kovra::py {

void register_structures(nb::module_& m) { (void)m; }

}  // namespace kovra::py
