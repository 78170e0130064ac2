// Runtime settings: log mode and level, wrapper-cache mode, the two structure flags,
// and timestamp conversion.
#include <cmath>
#include <string>

#include "common.h"
#include "support/error.h"
#include "support/log.h"
#include "support/settings.h"
#include "support/time.h"

namespace kovra::py {

void register_settings(nb::module_& m) {
    m.def("get_分型模式", &settings::分型模式, "获取分型模式（True: 分型使用构造时的值）");
    m.def("set_分型模式", &settings::设置分型模式, "value"_a, "设置分型模式");
    m.def("get_扩展线段模式", &settings::扩展线段模式, "获取扩展线段模式");
    m.def("set_扩展线段模式", &settings::设置扩展线段模式, "value"_a, "设置扩展线段模式");
    m.def("get_log_level", [] { return std::string(log::当前级别名()); }, "获取日志级别");
    m.def("set_log_level", [](std::string_view level) { log::设置级别(level); }, "level"_a,
          "设置日志级别: trace, debug, info, warn, error, off");
    m.def("get_log_mode", [] { return std::string(log::当前模式名()); }, "获取日志模式");
    m.def("set_log_mode", [](std::string_view mode) { log::设置模式(mode); }, "mode"_a,
          "设置日志模式: 'off', 'simple', 'tracing'");
    m.def("get_cache_mode", [] { return std::string(settings::缓存模式名()); },
          "获取包装缓存模式");
    m.def("set_cache_mode", [](std::string_view mode) { settings::设置缓存模式(mode); },
          "mode"_a, "设置包装缓存模式: 'thread_local', 'global'（只能在首次使用前设置一次）");
}

namespace {

// A float conversion as Python's float() protocol does it; nullopt when the object
// does not support it (the pending Python error is cleared).
std::optional<double> as_float(nb::handle h) {
    double v = PyFloat_AsDouble(h.ptr());
    if (v == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return std::nullopt;
    }
    return v;
}

std::int64_t to_timestamp(nb::handle ts) {
    // Integers (bool and integer-like objects such as numpy integers included) pass
    // through exactly, without a detour through float.
    if (PyLong_Check(ts.ptr()) || (!PyFloat_Check(ts.ptr()) && PyIndex_Check(ts.ptr()))) {
        nb::object index = nb::steal(PyNumber_Index(ts.ptr()));
        if (!index.is_valid()) throw nb::python_error();
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
        if (v == -1 && PyErr_Occurred()) throw nb::python_error();
        if (overflow != 0) {
            nb::object message = nb::str("时间戳超出 64 位整数范围: ") + nb::str(ts);
            PyErr_SetObject(PyExc_OverflowError, message.ptr());
            throw nb::python_error();
        }
        return v;
    }
    if (!PyUnicode_Check(ts.ptr())) {
        if (auto f = as_float(ts)) return time::浮点转时间戳(*f);
    } else {
        std::string text = utf8_of(ts);
        if (auto parsed = time::解析时间文本(text)) return *parsed;
        取值错误("无法解析时间字符串: " + text);
    }
    if (!nb::hasattr(ts, "timestamp")) {
        取值错误("无法转化为时间戳: " + utf8_of(nb::str(ts)));
    }
    nb::object result = ts.attr("timestamp")();
    if (auto f = as_float(result)) return time::浮点转时间戳(*f);
    类型错误("无法获取时间戳");
}

}  // namespace

void register_timestamps(nb::module_& m) {
    constexpr const char* doc =
        "将 int、float、时间文本（%Y-%m-%dT%H:%M:%S、%Y-%m-%d %H:%M:%S、%Y-%m-%d，按 UTC）"
        "或带 timestamp() 的对象转化为 Unix 秒";
    m.def("转化为时间戳", &to_timestamp, "ts"_a.none(), doc);
    m.def("转化为时间戳_数字", &to_timestamp, "ts"_a.none(), doc);
}

}  // namespace kovra::py
