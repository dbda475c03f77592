// Element type inference for Python sequences converted without a given type.
//
// A null element does not take part in the merge of types; it offers its own hint, which
// replaces the null hint when its priority is strictly greater: None/NA 1, float32 NaN 2,
// float NaN 3, NaT 4, a Decimal without scale 5, a wrapped null scalar 999.
#pragma once

#include <pybind11/pybind11.h>

#include "convert/type_hint.h"

namespace converter {

/// The running state of one inference pass.
struct InferenceState {
    TypeHint running = TypeHint::unknown();
    bool array_like = false;
    int null_priority = 0;
    TypeHint null_hint = TypeHint::unknown();
    bool all_null = true;
};

/// The hint a Python scalar converts to by default; is_null and null_priority report a null.
/// An object no rule accepts gives ANY under kind ANY_VECTOR and raises otherwise.
TypeHint inferScalarType(pybind11::handle object, bool& is_null, int& null_priority, CreationKind kind);
/// The scale of a decimal.Decimal (positive exponents give 0); NO_SCALE when not finite.
int getDecimalScale(pybind11::handle decimal);

/// Fold one element into state; true when the scan must stop (a conflict, ANY or an
/// array-like element). element_null reports whether the element was null.
bool inferElementType(pybind11::handle element, InferenceState& state, CreationKind kind, bool& element_null);
/// The element type of a whole iterable (the null hint when every element is null).
TypeHint inferIterableType(pybind11::handle iterable, CreationKind kind, InferenceState& state);
/// True for ndarray, list, tuple, Series, Index and a `Constant` holding a vector, pair or matrix.
bool isArrayLike(pybind11::handle object);

/// The scale of the first non-null element of sequence, for a decimal hint without one;
/// NO_SCALE when every element is null. A non-decimal element raises the value-type error.
int scanDecimalScale(pybind11::handle sequence, const TypeHint& hint, const VectorInfo& info);

}  // namespace converter
