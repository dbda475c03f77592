// Shared pieces of the numpy and pandas conversions (not for use outside convert/).
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

#include "convert/type_hint.h"
#include "kva/fwd.h"

namespace converter {

/// Refuse counts the engine's 32-bit sizes cannot hold with DataError.
void checkElementCount(std::int64_t n);
/// A 1-D numpy array (any dtype but object) filled in bulk into a vector of hint.
kva::ConstantSP fillVectorFromArray(pybind11::handle array, const TypeHint& hint, const VectorInfo& info);
/// A 1-D numpy array to a vector; an unknown hint takes the dtype's type.
kva::ConstantSP ndarrayToVector(pybind11::handle array, const TypeHint& hint, CreationKind kind, const VectorInfo& info);
/// True when the vector holds a null (the flag first, then a scan).
bool vectorHasNull(const kva::ConstantSP& vector);

}  // namespace converter
