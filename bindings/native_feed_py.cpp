// Bulk feeds of the kovra package.
#include "native_py.h"

namespace kovra::py {

void register_native_feed(nb::module_& native) { (void)native; }

}  // namespace kovra::py
