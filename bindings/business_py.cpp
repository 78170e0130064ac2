// Drivers: 观察者.
#include "common.h"

namespace kovra::py {

void register_drivers(nb::module_& m) { (void)m; }

}  // namespace kovra::py
