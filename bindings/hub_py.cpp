// Structures: 中枢.
#include "common.h"

namespace kovra::py {

void register_hubs(nb::module_& m) { (void)m; }

}  // namespace kovra::py
