// Private hooks through which the test suite reaches the conversion layer directly.
#pragma once

namespace pybind11 {
class module_;
}  // namespace pybind11

namespace converter {

/// Register the underscore-named conversion hooks (called from the module's test hooks).
void bindConvertHooks(pybind11::module_& m);

}  // namespace converter
