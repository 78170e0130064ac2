// Registration steps of the private module `kovra._native`, one file per area.
#pragma once

#include "common.h"

namespace kovra::py {

void register_native_feed(nb::module_& native);    // native_feed_py.cpp: bulk feeds
void register_native_tables(nb::module_& native);  // native_tables_py.cpp: table columns

}  // namespace kovra::py
