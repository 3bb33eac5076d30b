// varnozlc.Error: every report of the library, with its code, message and function.
#include "Bindings.h"

namespace varnopy {

void bindErrors(py::module_& m) {
    // static, so the exception type outlives this call and the translator can use it without
    // capturing it. It derives from RuntimeError.
    static py::exception<varno::Error> error(m, "Error", PyExc_RuntimeError);
    error.doc() =
        "A failure reported by the library.\n\n"
        "Attributes: code (the library's error code, an int), message (what went wrong), "
        "function (the library function that reported it).";
    m.attr("CANCELLED") = varno::kCancelled;
    // Only varno::Error is caught here, so other exceptions leave this translator and reach
    // pybind11's other translators. The Python instance carries code, message and function as
    // attributes.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const varno::Error& e) {
            py::object instance = py::reinterpret_borrow<py::object>(error.ptr())(py::str(e.what()));
            instance.attr("code") = e.code();
            instance.attr("message") = e.message();
            instance.attr("function") = e.function();
            PyErr_SetObject(error.ptr(), instance.ptr());
        }
    });
}

}  // namespace varnopy
