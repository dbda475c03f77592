// Registration of the runtime functions: pyobjs_init, vl_init, vl_uninit, vl_check, vl_info.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "convert/py_objs.h"
#include "module/registration.h"
#include "module/runtime.h"

namespace py = pybind11;

namespace pybind_kelvadb {

// All of them keep the interpreter lock for the whole call, the engine's start and stop
// included, so no other Python thread runs in between.
void bindRuntime(py::module_& m) {
    m.def("pyobjs_init", [] { converter::initPyObjs(); });
    m.def("vl_init", [](const std::vector<std::string>& args) { startRuntime(args); });
    m.def("vl_uninit", [] { stopRuntime(); });
    m.def("vl_check", [] { return isRuntimeInitialized(); });
    m.def("vl_info", [](const std::string& text, long long number, const std::string& node_alias) {
        storeRuntimeInfo(text, number, node_alias);
    });
}

}  // namespace pybind_kelvadb
