// The extension module `kovra._kovra`: set-up in a fixed order, one step per area.
#include "common.h"
#include "support/log.h"

NB_MODULE(_kovra, m) {
    m.doc() = "kovra 缠论分析引擎: 逐根K线增量分解为合并K线、分型、笔、线段、中枢、背驰与买卖点";

    // 1. Logging obeys KOVRA_LOG_MODE before any class exists.
    kovra::log::从环境初始化();
    kovra::py::安装异常转换(m);
    // 2. Runtime settings.
    kovra::py::register_settings(m);
    // 3. Value types and their members, then the timestamp conversions.
    kovra::py::register_types(m);
    kovra::py::register_timestamps(m);
    // 4. The configuration record.
    kovra::py::register_config(m);
    // 5. Indicator classes.
    kovra::py::register_indicators(m);
    // 6. Bars and merged bars.
    kovra::py::register_kline(m);
    // 7. Structures.
    kovra::py::register_structures(m);
    kovra::py::register_hubs(m);
    kovra::py::register_line_measures(m);
    // 8. Algorithm classes.
    kovra::py::register_algorithms(m);
    // 9. Drivers (buy/sell points join here too).
    kovra::py::register_drivers(m);
    kovra::py::register_trade_points(m);
    kovra::py::register_multi_frame(m);
    // 10. The equality helpers.
    kovra::py::register_equality(m);

    // The kovra package's private native module (not an attribute of this one).
    kovra::py::register_native(m);

    // Member objects are process-wide references: drop them before the interpreter
    // tears the types down.
    nb::module_::import_("atexit").attr("register")(
        nb::cpp_function([] {
            kovra::py::释放枚举成员();
            kovra::py::释放买卖点缓存();
        }));
}
