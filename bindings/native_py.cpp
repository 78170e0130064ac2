// The private module `kovra._native`: native helpers of the kovra package that are not
// part of `_kovra`'s own surface (bulk feeds, column extraction for tables). It is
// created inside this shared object so that it shares the one engine (its settings,
// log sinks and records) with `_kovra`; `_kovra` gets no attribute for it, the module
// is only entered in sys.modules.
#include "common.h"
#include "native_py.h"

namespace kovra::py {

void register_native(nb::module_& m) {
    (void)m;
    nb::module_ native = nb::steal<nb::module_>(PyModule_New("kovra._native"));
    if (!native.is_valid()) throw nb::python_error();
    native.doc() = "kovra 的内部原生函数（批量投喂、表格列提取）；不属于 _kovra 的公开接口";
    register_native_feed(native);
    register_native_tables(native);
    nb::module_::import_("sys").attr("modules")["kovra._native"] = native;
}

}  // namespace kovra::py
