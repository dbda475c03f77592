// Conversions the function objects share: Python arguments to engine values and back.
#pragma once

#include <pybind11/pybind11.h>

#include "kva/fwd.h"

namespace pybind_kelvadb::functions_internal {

/// Convert one Python argument with the unknown hint (wrapped values pass unchanged).
kva::ConstantSP toEngineValue(pybind11::handle object);

/// Wrap an engine result as a Python value object.
pybind11::object toPythonValue(const kva::ConstantSP& value);

/// A new Python object over the engine's default-argument marker (a copy of Void.DFLT_VALUE).
pybind11::object newDefaultMarker();

/// True for a VOID scalar carrying the default-argument mark (Void.DFLT_VALUE).
bool isDefaultMarker(const kva::ConstantSP& value);

}  // namespace pybind_kelvadb::functions_internal
