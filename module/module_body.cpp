// The module body: everything the import registers, in its fixed order.
#include "module/module_body.h"

#include <string>

#include "module/version_check.h"

namespace py = pybind11;

namespace pybind_kelvadb {

void initModuleBody(py::module_& m) {
    m.doc() = "Velmora engine's accelerated interface for Python";

    // Private hooks for the test suite, so the import guard's rule and message can be
    // checked on version strings other than the running interpreter's.
    m.def("_is_compatible_python_version",
          [](const std::string& version) { return isCompatiblePythonVersion(version.c_str()); });
    m.def("_python_version_mismatch_message",
          [](const std::string& version) { return pythonVersionMismatchMessage(version.c_str()); });
}

}  // namespace pybind_kelvadb
