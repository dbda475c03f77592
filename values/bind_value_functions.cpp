// Registration of create_partial and the convert_* and create_* value functions.
//
// Only convert_scalar and convert_vector name their parameters; the others take them
// positionally and have no defaults.
#include <pybind11/pybind11.h>

#include "functions/function_def.h"
#include "module/registration.h"
#include "values/value_functions.h"

namespace py = pybind11;

namespace pybind_kelvadb {

void bindValueFunctions(py::module_& m) {
    // The partial-application constructor of FunctionDef reports its own errors.
    m.def("create_partial", [](const VelmoraFunctionDef& func, const py::args& args, const py::kwargs& kwargs) {
        return py::cast(VelmoraFunctionDef::fromPartial(func, args, kwargs));
    });
    m.def("convert_scalar", &convertScalar, py::arg("data"), py::arg("type") = py::none());
    m.def("convert_vector", &convertVector, py::arg("data"), py::arg("option"), py::arg("type") = py::none());
    m.def("convert_matrix", &convertMatrix);
    m.def("convert_set", &convertSet);
    m.def("convert_dictionary", &convertDictionary);
    m.def("convert_table", &convertTable);
    m.def("create_vector", &createVector);
    m.def("create_any_vector", &createAnyVector);
    m.def("create_array_vector", &createArrayVector);
    m.def("create_pair", &createPair);
    m.def("create_matrix", &createMatrix);
    m.def("create_set", &createSet);
    m.def("create_dictionary_with_key_and_val", &createDictionaryWithKeyAndValue);
    m.def("create_dictionary", &createDictionary);
    m.def("create_table", &createTable);
}

}  // namespace pybind_kelvadb
