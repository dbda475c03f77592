// Registration of the Python class `FunctionDef` and of the wrapping of function values.
#include <pybind11/pybind11.h>
#include <pybind11/detail/exception_translation.h>

#include <memory>
#include <string>

#include "functions/function_def.h"
#include "kva/core/types.h"
#include "kva/runtime/function_def.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

// Function values the engine hands back: no signature and no built-in mark.
py::object wrapFunctionDef(const kva::ConstantSP& value) {
    kva::FunctionDefSP definition(static_cast<kva::FunctionDef*>(value.get()));
    return py::cast(std::make_unique<VelmoraFunctionDef>(std::move(definition), BUILTIN, py::none(), false));
}

// The type's call slot, so that a call reaches callFunctionDef without building a bound
// method, an argument tuple and a keyword dict first (what __call__ through the binding
// library costs on every call).
PyObject* callSlot(PyObject* self, PyObject* args, PyObject* kwargs) {
    try {
        const auto& function = py::handle(self).cast<const VelmoraFunctionDef&>();
        return function.call(py::reinterpret_borrow<py::tuple>(args), kwargs).release().ptr();
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (...) {
        py::detail::try_translate_exceptions();
    }
    return nullptr;
}

}  // namespace

void bindFunctionDefClass(py::module_& m) {
    using namespace pybind11::literals;
    setScalarWrapper(kva::DT_FUNCTIONDEF, &wrapFunctionDef);

    py::class_<VelmoraFunctionDef, VelmoraScalar> cls(m, "FunctionDef");
    cls
        // py::function loads callables only, so anything else falls through to the code form.
        .def(py::init([](const py::function& func, const std::string& name, bool aggregation) {
                 return VelmoraFunctionDef::fromCallable(func, name, aggregation);
             }),
             "func"_a, "name"_a = "<lambda>", "aggregation"_a = py::none())
        .def(py::init([](const std::string& code, bool state) { return VelmoraFunctionDef::fromPython(code, state); }),
             "code"_a, "state"_a = py::none())
        .def("set_meta", &VelmoraFunctionDef::setMeta, py::arg(), py::arg())
        .def(
            "__get__",
            [](const py::object& self, const py::object& instance, const py::object&) {
                return VelmoraFunctionDef::bindAsMethod(self, instance);
            },
            "instance"_a, "owner"_a)
        .def("__call__",
             [](const VelmoraFunctionDef& self, const py::args& args, const py::kwargs& kwargs) {
                 return self.call(args, kwargs);
             })
        // What inspect.signature() reports: the signature calls bind through.
        .def_property_readonly("__signature__", [](const VelmoraFunctionDef& self) -> py::object {
            py::handle signature = self.signature();
            return signature ? py::reinterpret_borrow<py::object>(signature) : py::none();
        });
    // Set after __call__ is defined: defining it resets the slot to the generic one.
    reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_call = &callSlot;
    PyType_Modified(reinterpret_cast<PyTypeObject*>(cls.ptr()));
}

}  // namespace pybind_kelvadb
