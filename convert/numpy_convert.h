// Bulk conversions of numpy arrays, pandas objects and nested sequences.
//
// The entry points of converter.h hand these inputs here. Numeric and temporal data moves as
// whole buffers; text, decimal and object data goes element by element.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

#include "convert/type_hint.h"
#include "kva/fwd.h"

namespace converter {

/// What ndarrayToVectorOrMatrix may build: by dimension, a vector only, a matrix only.
enum class ShapeRequest : int { ANY_SHAPE = 0, VECTOR = 1, MATRIX = 2 };

kva::ConstantSP ndarrayToVectorOrMatrix(pybind11::handle array, const TypeHint& hint, CreationKind kind,
                                        ShapeRequest shape);
/// A pandas Series or Index to a vector.
kva::ConstantSP seriesToVector(pybind11::handle series, const TypeHint& hint, CreationKind kind,
                               const VectorInfo& info);
/// A DataFrame to a table (columns typed by inference).
kva::ConstantSP dataFrameToTable(pybind11::handle frame);

/// A sequence whose elements are sequences to an array vector (types inferred per row).
kva::ConstantSP createAsArrayVector(pybind11::handle sequence, std::uint64_t size, const VectorInfo& info);
/// A sequence of rows to an array vector of the array hint (element code + 64).
kva::ConstantSP createAndIndicateAsArrayVector(pybind11::handle sequence, const TypeHint& hint, std::uint64_t size,
                                               const VectorInfo& info);
/// A list or tuple to a matrix (inner sequences become columns).
kva::ConstantSP createAsMatrix(pybind11::handle sequence, const TypeHint& hint);

}  // namespace converter
