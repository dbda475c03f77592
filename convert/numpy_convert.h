// Bulk conversions of numpy arrays, pandas objects and nested sequences.
//
// The entry points of converter.h hand these inputs here. Numeric and temporal data moves as
// whole buffers; text, decimal and object data goes element by element.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

#include "convert/py_objs.h"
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

/// A read-only 1-D array of dtype over the vector's own buffer, whose base holds a lease of
/// it (the bytes never change, whatever the engine does next); empty when it cannot lend.
pybind11::object leasedArray(const kva::ConstantSP& vector, const char* dtype);
/// A pandas Series over a lent array that copies before any write through it or a frame made
/// from it (pandas copy-on-write); empty when this pandas cannot be told so.
pybind11::object seriesSharingArray(PyObjs& objs, const pybind11::object& array);

}  // namespace converter
