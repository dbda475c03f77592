// Vector: the engine's columnar value (form VECTOR), and the operations every vector adds.
//
// A vector owns one contiguous buffer of its storage type (strings: KelvaString cells,
// symbols: int indexes into a SymbolBase). The may-hold-nulls flag (readNullFlag) is kept
// exact: it is false only when the vector holds no null.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "kva/core/constant.h"

namespace kva {

class KVA_API Vector : public Constant {
public:
    Vector(DATA_TYPE type, DATA_CATEGORY category) : Constant(DF_VECTOR, type, category) {}
    explicit Vector(std::uint32_t header) : Constant(header) {}

    // Keep Constant's other overloads visible through a Vector handle.
    using Constant::get;
    using Constant::getString;

    // Appends; each answers whether it appended. Typed appends convert every unit to the
    // vector's element type, the source width's null becoming the vector's null.
    virtual bool append(const ConstantSP& value);
    virtual bool append(const ConstantSP& value, INDEX start, INDEX length);
    virtual bool appendBool(const char* buf, int count);
    virtual bool appendChar(const char* buf, int count);
    virtual bool appendShort(const short* buf, int count);
    virtual bool appendInt(const int* buf, int count);
    virtual bool appendLong(const long long* buf, int count);
    virtual bool appendIndex(const INDEX* buf, int count);
    virtual bool appendFloat(const float* buf, int count);
    virtual bool appendDouble(const double* buf, int count);
    virtual bool appendString(const std::string* buf, int count);
    virtual bool appendString(const char* const* buf, int count);
    virtual bool appendString(const std::string_view* buf, int count);
    virtual bool appendString(const KelvaString* buf, int count);
    virtual bool appendBinary(const unsigned char* buf, int count, int unit_length);
    /// Append count 16-byte units.
    virtual bool appendGuid(const Guid* buf, int count);
    virtual bool appendDecimal32(const int* buf, int count, int scale);
    virtual bool appendDecimal64(const long long* buf, int count, int scale);
    virtual bool appendDecimal128(const __int128* buf, int count, int scale);

    /// Write value (a scalar, or a vector of len elements) into [start, start + len).
    virtual void fill(INDEX start, INDEX len, const ConstantSP& value, INDEX value_offset = 0);
    /// Apply a run operation over the whole vector.
    virtual void reverse();
    virtual void reverse(INDEX start, INDEX length);

    virtual void resize(INDEX size);
    virtual void reserve(INDEX capacity);
    virtual void clear();
    /// Remove the last count elements (count > 0) or the first -count (count < 0).
    virtual bool remove(INDEX count);
    virtual INDEX getCapacity() const;
    /// Return true when the elements live in one contiguous buffer.
    virtual bool isFastMode() const;
    /// Return the contiguous buffer, or null.
    virtual void* getDataArray() const;
    /// Return true for a view over another vector's storage.
    virtual bool isView() const;
    /// Lend the contiguous buffer: the handle points at it, and while any copy of the handle
    /// lives the buffer stays allocated and its first size() elements unchanged (the vector
    /// writes to a copy of its own instead). Empty when the vector cannot lend its storage.
    virtual std::shared_ptr<const void> leaseData() const;
    /// Return a vector over [start, start + length); may share storage when immutable.
    virtual ConstantSP getSubVector(INDEX start, INDEX length) const;
    /// Return the position of target, or -1.
    virtual INDEX find(const ConstantSP& target) const;
    virtual std::string getString() const override;
    virtual std::string getString(INDEX index) const override = 0;
    INDEX size() const override = 0;

    /// The element at index as a new scalar (ANY vectors: the held value).
    ConstantSP get(INDEX index) const override = 0;

protected:
    /// The print form of a vector, shared by every vector class.
    std::string printForm() const;
};

/// A pair a:b (form PAIR), stored as a two-element vector.
class Pair;
/// A column-major matrix (form MATRIX).
class Matrix;

}  // namespace kva
