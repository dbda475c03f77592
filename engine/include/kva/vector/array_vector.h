// FastArrayVector: a vector whose elements are rows of one element type (type element + 64,
// category ARRAY).
//
// Layout: one flat vector of the element type holding every row back to back, and the
// cumulative row ends (row i is values[ends[i-1], ends[i]), ends[-1] taken as 0; no
// leading 0). Ends never decrease and the last one equals the value count.
// Rows are never null: an empty row is a row of length 0. get(i) returns a copy of row i.
// Appends change nothing when they fail.
#pragma once

#include <vector>

#include "kva/core/api.h"
#include "kva/vector/vector.h"

namespace kva {

class KVA_API FastArrayVector : public Vector {
public:
    /// Create size rows over value_size values of element type type - 64; value_size must
    /// be 0 (empty rows) or a multiple of size (rows of equal length). extra is the scale.
    FastArrayVector(DATA_TYPE type, INDEX size, INDEX value_size, INDEX capacity, INDEX value_capacity, int extra);
    /// Join cumulative row ends (an integer vector) to values; throws RuntimeException when
    /// an end is negative or decreases, or the last end is not values->size(). values is
    /// copied unless share_values is set, in which case the caller must not change it.
    FastArrayVector(const ConstantSP& ends, const ConstantSP& values, bool share_values = false);
    FastArrayVector(const FastArrayVector& other);

    using Constant::set;
    using Vector::get;
    using Vector::getString;

    INDEX size() const override { return static_cast<INDEX>(ends_.size()); }
    /// Return row index as a new vector of the element type.
    ConstantSP get(INDEX index) const override;
    /// Append rows: those of an array vector, one per element of an ANY vector, or the
    /// value itself as one row (a VOID scalar gives an empty row).
    bool append(const ConstantSP& value) override;
    bool append(const ConstantSP& value, INDEX start, INDEX length) override;

    /// Print form: [[1,2],[3]].
    std::string getString() const override;
    std::string getString(INDEX index) const override;

    void resize(INDEX size) override;
    void reserve(INDEX capacity) override;
    void clear() override;
    bool remove(INDEX count) override;
    INDEX getCapacity() const override { return static_cast<INDEX>(ends_.capacity()); }
    bool isFastMode() const override { return true; }
    ConstantSP getSubVector(INDEX start, INDEX length) const override;

    std::uint64_t hash() const override;
    bool equal(const ConstantSP& value) const override;

    long long getAllocatedMemory() const override;
    DATA_TYPE getStorageType() const override { return getType(); }
    int getTypeScale() const override;
    /// Return an empty array vector of the same type and scale.
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;

    /// The cumulative row ends, size() of them.
    const INDEX* getOffsets() const noexcept { return ends_.data(); }
    /// The flat vector of every row's values.
    VectorSP getFlatValues() const noexcept { return values_; }
    DATA_TYPE getElementType() const noexcept { return static_cast<DATA_TYPE>(getType() - ARRAY_TYPE_BASE); }
    INDEX getValueSize() const;
    /// First value position of row index.
    INDEX rowStart(INDEX index) const noexcept { return index == 0 ? 0 : ends_[static_cast<std::size_t>(index - 1)]; }

private:
    /// Append rows [start, start + length) of an array vector.
    bool appendRows(const FastArrayVector& source, INDEX start, INDEX length);
    /// Append value (a scalar or a typed vector, [start, start + length)) as one row.
    bool appendRow(const ConstantSP& value, INDEX start, INDEX length);
    void checkRange(INDEX start, INDEX len) const;

    std::vector<INDEX> ends_;
    VectorSP values_;
};

}  // namespace kva
