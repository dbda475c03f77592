// Access to the Python value objects from the conversion code, kept in one place so the
// value classes can change without touching the conversions.
#pragma once

#include <pybind11/pybind11.h>

#include "kva/fwd.h"

namespace converter {

/// True for an instance of the Python class `Constant` (subclasses included).
bool isConstantObject(pybind11::handle object);
/// True for an instance of the Python class `DataType`.
bool isDataTypeObject(pybind11::handle object);
/// The engine value held by a `Constant` object; empty when it holds none.
kva::ConstantSP heldValue(pybind11::handle object);

}  // namespace converter
