// Maps engine failures to Python exceptions.
#include <new>
#include <stdexcept>

#include "record_class.h"
#include "support/error.h"

namespace kovra::py {

namespace {
PyObject* g_internal_failure = nullptr;
}

void 安装异常转换(nb::module_& m) {
    // Derives from BaseException so that `except Exception` does not swallow a broken
    // engine invariant. The package re-exports it as kovra.内部故障.
    g_internal_failure = PyErr_NewExceptionWithDoc(
        "kovra.内部故障", "引擎内部故障（不变量失效、拒绝的构造等），派生自 BaseException",
        PyExc_BaseException, nullptr);
    if (g_internal_failure == nullptr) throw nb::python_error();
    m.attr("_内部故障") = nb::borrow(g_internal_failure);

    nb::register_exception_translator([](const std::exception_ptr& p, void*) {
        try {
            std::rethrow_exception(p);
        } catch (const 故障& e) {
            设置错误(e);
        } catch (const std::bad_alloc& e) {
            设置内存错误(e);
        } catch (const std::length_error& e) {
            设置内存错误(e);  // a size beyond what a container can hold
        }
    });
}

void 设置内存错误(const std::exception& e) noexcept { PyErr_SetString(PyExc_MemoryError, e.what()); }

void 设置错误(const 故障& e) noexcept {
    try {
        PyObject* type = PyExc_RuntimeError;
        switch (e.种类()) {
            case 故障种类::内部: type = g_internal_failure; break;
            case 故障种类::取值: type = PyExc_ValueError; break;
            case 故障种类::类型: type = PyExc_TypeError; break;
            case 故障种类::运行: type = PyExc_RuntimeError; break;
            case 故障种类::文件: type = PyExc_OSError; break;
            case 故障种类::属性: type = PyExc_AttributeError; break;
            case 故障种类::键: type = PyExc_KeyError; break;
        }
        const std::string& msg = e.消息();
        if (e.错误码() != 0) {
            // OSError(errno, strerror, filename) picks the matching subclass,
            // FileNotFoundError for ENOENT and so on.
            const std::string& path = e.路径();
            PyObject* filename = PyUnicode_DecodeFSDefaultAndSize(
                path.data(), static_cast<Py_ssize_t>(path.size()));
            if (filename == nullptr) return;  // the decoding error stays set
            nb::object args = nb::make_tuple(e.错误码(), nb::str(msg.data(), msg.size()),
                                             nb::steal(filename));
            PyErr_SetObject(PyExc_OSError, args.ptr());
            return;
        }
        // Sized, so that a message quoting user text keeps any embedded NUL.
        PyObject* text = PyUnicode_DecodeUTF8(msg.data(), static_cast<Py_ssize_t>(msg.size()),
                                              "replace");
        if (text == nullptr) return;  // the decoding error stays set
        PyErr_SetObject(type, text);
        Py_DECREF(text);
    } catch (nb::python_error& err) {
        err.restore();
    } catch (const std::exception& err) {
        PyErr_SetString(PyExc_RuntimeError, err.what());
    }
}

}  // namespace kovra::py
