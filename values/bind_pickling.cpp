// Registration of dump, load, dumps and loads, and of Constant.__reduce__ over them.
#include <pybind11/pybind11.h>

#include "module/registration.h"
#include "values/pickling.h"

namespace py = pybind11;

namespace pybind_kelvadb {

void bindPickling(py::module_& m) {
    m.def("dump", &dumpConstant, py::arg("obj"), py::arg("file"));
    m.def("load", &loadConstant, py::arg("file"));
    m.def("dumps", &dumpsConstant, py::arg("obj"));
    m.def("loads", &loadsConstant, py::arg("data"));

    // pickle and copy reach every value class through Constant: the value is rebuilt by
    // loads from its marshalled bytes, so a copy never shares the engine value.
    py::object loads = m.attr("loads");
    py::object constant = m.attr("Constant");
    constant.attr("__reduce__") = py::cpp_function(
        [loads](const py::object& self) { return py::make_tuple(loads, py::make_tuple(dumpsConstant(self))); },
        py::name("__reduce__"), py::is_method(constant));
}

}  // namespace pybind_kelvadb
