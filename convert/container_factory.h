// Empty and null-filled engine containers made from type hints, with fixed refusal texts.
//
// The single place conversions ask the engine for containers. An unknown hint is refused
// before the engine is called ("Vector creation requires a specific type." ...); an engine
// refusal raises "Cannot create a Vector with data type T." and its siblings. Sizes are
// 64-bit here and refused with DataError when they exceed the engine's 32-bit counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/type_hint.h"
#include "kva/container/dictionary.h"
#include "kva/container/set.h"
#include "kva/container/table.h"
#include "kva/vector/vector.h"

namespace converter {

/// An empty-or-sized vector (scale from the hint, 0 when none).
kva::VectorSP createVector(const TypeHint& hint, std::int64_t size, std::int64_t capacity);
/// size null elements; capacity is raised to size when smaller.
kva::VectorSP createNullVector(const TypeHint& hint, std::int64_t size, std::int64_t capacity = 0);
/// An empty array vector of the array hint (element code + 64) with room for capacity rows.
kva::VectorSP createArrayVector(const TypeHint& hint, std::int64_t capacity);
/// A matrix of columns x rows with column capacity at least columns.
kva::VectorSP createMatrix(const TypeHint& hint, std::int64_t columns, std::int64_t rows, std::int64_t column_capacity);
kva::VectorSP createNullMatrix(const TypeHint& hint, std::int64_t columns, std::int64_t rows,
                               std::int64_t column_capacity);
/// A matrix of vector's type filled column after column from vector (rows x columns elements).
kva::VectorSP createMatrixFromVector(const kva::ConstantSP& vector, std::int64_t columns, std::int64_t rows);
/// A matrix whose column i is columns[i] (each of rows elements).
kva::VectorSP createMatrixFromColumns(const std::vector<kva::ConstantSP>& columns, const TypeHint& hint,
                                      std::int64_t column_count, std::int64_t row_count);

/// An empty set of the hint's type (decimal sets take the hint's scale).
kva::SetSP createSet(const TypeHint& hint, std::int64_t capacity);
/// A set of vector's type and scale holding its elements.
kva::SetSP createSetFromVector(const kva::ConstantSP& vector);
kva::DictionarySP createDictionary(const TypeHint& key_hint, const TypeHint& value_hint, bool ordered);
/// A dictionary typed after the two vectors, keys and values paired by position.
kva::DictionarySP createDictionaryFromVectors(const kva::ConstantSP& keys, const kva::ConstantSP& values,
                                              bool ordered);
kva::TableSP createTableFromColumns(const std::vector<std::string>& names, const std::vector<kva::ConstantSP>& columns);
kva::VectorSP createIndexVector(int start, int length);
kva::VectorSP createIndexVector(int length, bool flag);

kva::ConstantSP makePair(const kva::ConstantSP& first, const kva::ConstantSP& second);
/// Join INT cumulative row ends (no leading 0) to flat values.
kva::ConstantSP makeArrayVector(const kva::ConstantSP& index, const kva::ConstantSP& values);
void fillNull(const kva::ConstantSP& vector, std::int64_t start, std::int64_t length);
void fillRange(const kva::ConstantSP& vector, std::int64_t start, std::int64_t length, const kva::ConstantSP& value);

kva::ConstantSP getVoidConstant();
kva::ConstantSP getDefaultConstant();
kva::ConstantSP getNullConstant();

/// True for an array vector (category ARRAY).
bool isArrayVector(const kva::ConstantSP& value);

}  // namespace converter
