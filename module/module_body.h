// The module body: everything the import registers, in its fixed order.
#pragma once

#include <pybind11/pybind11.h>

namespace pybind_kelvadb {

/// Register the module's functions and classes on a freshly created module object.
/// Failures propagate as exceptions; the init function turns them into ImportError.
void initModuleBody(pybind11::module_& m);

}  // namespace pybind_kelvadb
