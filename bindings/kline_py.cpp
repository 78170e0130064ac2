// K线: the raw bar.
#include "common.h"

namespace kovra::py {

void register_kline(nb::module_& m) { (void)m; }

}  // namespace kovra::py
