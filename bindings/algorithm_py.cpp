// Algorithm classes: 笔.
#include "common.h"

namespace kovra::py {

void register_algorithms(nb::module_& m) { (void)m; }

}  // namespace kovra::py
