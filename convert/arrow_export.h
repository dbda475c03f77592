// Text columns to pandas Series backed by Arrow string arrays.
#pragma once

#include <pybind11/pybind11.h>

#include "kva/fwd.h"

namespace converter {

/// A STRING or SYMBOL vector as a pandas Series of pandas' default string dtype, built from
/// Arrow buffers. An empty object when that dtype is not Arrow-backed here (pandas without
/// string inference or without pyarrow) or the text is not valid UTF-8: the caller then
/// takes the object-array route.
pybind11::object textColumnToPandas(const kva::ConstantSP& vector);

}  // namespace converter
