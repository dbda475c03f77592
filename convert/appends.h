// Bulk appends into engine vectors: typed blocks with null-flag upkeep, one value as one
// element, and Python text items in batches.
//
// Typed appends answer false when the engine refuses the block; callers raise. After a
// successful append the vector's null flag is set exactly when it was set before or the
// appended range holds a null. The string operations read Python objects and need the
// interpreter lock; the typed appends touch only the engine vector.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

#include "convert/type_hint.h"
#include "kva/fwd.h"

namespace converter {

/// Items handed to the engine per appendString call.
constexpr int STRING_BATCH_SIZE = 1024;

bool appendBool(const kva::ConstantSP& vector, const char* data, int count);
bool appendShort(const kva::ConstantSP& vector, const short* data, int count);
bool appendInt(const kva::ConstantSP& vector, const int* data, int count);
bool appendLong(const kva::ConstantSP& vector, const long long* data, int count);
bool appendFloat(const kva::ConstantSP& vector, const float* data, int count);
bool appendDouble(const kva::ConstantSP& vector, const double* data, int count);
/// Unscaled units at scale; false (vector unchanged) when the engine refuses them.
bool appendDecimal32(const kva::ConstantSP& vector, const int* data, int count, int scale);
bool appendDecimal64(const kva::ConstantSP& vector, const long long* data, int count, int scale);
bool appendDecimal128(const kva::ConstantSP& vector, const __int128* data, int count, int scale);

/// Add value as one element of an ANY vector, or one row of an array vector.
bool appendAsElement(const kva::ConstantSP& target, const kva::ConstantSP& value);

/// Append count items of iterable, skipping the first start, to a SYMBOL, STRING, BLOB,
/// UUID, INT128 or IPADDR vector. Nulls give the null; str gives UTF-8 (a str that cannot
/// be encoded fails), bytes their bytes, anything else its str(). A failing item raises
/// the value-type error naming its position.
void appendStringValues(const kva::ConstantSP& vector, pybind11::handle iterable, std::uint64_t count,
                        std::uint64_t start, const VectorInfo& info);
/// Write the items of iterable from position start on into a sized STRING or BLOB vector;
/// only str, bytes and nulls are taken.
void setStringValues(const kva::ConstantSP& vector, pybind11::handle iterable, std::uint64_t count,
                     std::uint64_t start, const VectorInfo& info);

}  // namespace converter
