// Column extraction for the kovra package's tables.
#include "native_py.h"

namespace kovra::py {

void register_native_tables(nb::module_& native) { (void)native; }

}  // namespace kovra::py
