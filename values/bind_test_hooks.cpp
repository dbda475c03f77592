// Private hooks of the value tests: live value objects and engine reference counts.
#include <pybind11/pybind11.h>

#include "kva/core/constant.h"
#include "values/bind_internal.h"
#include "values/constant.h"

namespace py = pybind11;

namespace pybind_kelvadb {

void bindValueTestHooks(py::module_& m) {
    m.def("_value_object_count", &liveValueObjects);
    // The engine reference count of the value an object holds (0 for an empty object).
    m.def("_engine_ref_count", [](const VelmoraConstant& value) { return value.heldConstant().count(); });
}

}  // namespace pybind_kelvadb
