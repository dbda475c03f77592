// The extension's entry point: refuse other interpreters, create the module, run its body.
#include <pybind11/pybind11.h>

#include <exception>

#include "module/module_body.h"
#include "module/version_check.h"

namespace py = pybind11;

// Written by hand rather than with PYBIND11_MODULE: the version guard must run before
// pybind11 touches the interpreter, and the module uses single-phase initialisation.
extern "C" PYBIND11_EXPORT PyObject* PyInit__velmoracpp() {
    const char* version = Py_GetVersion();
    if (!pybind_kelvadb::isCompatiblePythonVersion(version)) {
        PyErr_SetString(PyExc_ImportError,
                        pybind_kelvadb::pythonVersionMismatchMessage(version).c_str());
        return nullptr;
    }

    try {
        py::detail::ensure_internals();

        static PyModuleDef module_def;
        // create_extension_module hands back a borrowed view of a new reference; owning
        // that reference here frees the half-built module if the body throws.
        py::module_ m = py::module_::create_extension_module("_velmoracpp", nullptr, &module_def);
        auto owned = py::reinterpret_steal<py::object>(m.ptr());

        pybind_kelvadb::initModuleBody(m);
        return owned.release().ptr();
    } catch (py::error_already_set& e) {
        py::raise_from(e, PyExc_ImportError, "initialization failed");
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_ImportError, "initialization failed");
    }
    return nullptr;
}
