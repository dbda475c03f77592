// AnyVector: a vector (type ANY, category MIXED) of arbitrary values.
//
// Cells hold references: get(i) returns the held value itself, set and append store the
// given value without copying it, and getValue copies the list but shares the elements.
// Appending follows one rule: an ANY vector adds its elements; any other value (a scalar,
// a typed vector, a pair, a table...) is added as one element.
#pragma once

#include <vector>

#include "kva/core/api.h"
#include "kva/vector/vector.h"

namespace kva {

class KVA_API AnyVector : public Vector {
public:
    /// Create size VOID elements with room for capacity.
    AnyVector(INDEX size, INDEX capacity);
    /// Take the given elements (a null handle becomes VOID).
    explicit AnyVector(std::vector<ConstantSP> elements);
    AnyVector(const AnyVector& other);

    using Constant::getBool;
    using Constant::getChar;
    using Constant::getDouble;
    using Constant::getFloat;
    using Constant::getIndex;
    using Constant::getInt;
    using Constant::getLong;
    using Constant::getShort;
    using Constant::getStringReference;
    using Constant::isNull;
    using Constant::isValid;
    using Constant::set;
    using Vector::get;
    using Vector::getString;
    using Vector::reverse;

    INDEX size() const override { return static_cast<INDEX>(elements_.size()); }
    /// Return the held value (no copy).
    ConstantSP get(INDEX index) const override;
    /// Gather: a scalar position gives the held value, a vector of positions a new ANY
    /// vector sharing the elements; positions outside the vector give VOID.
    ConstantSP get(const ConstantSP& index) const override;
    /// Store value (no copy) at index; false when index is outside the vector.
    bool set(INDEX index, const ConstantSP& value) override;
    bool append(const ConstantSP& value) override;
    bool append(const ConstantSP& value, INDEX start, INDEX length) override;

    /// Print form: (1,[2,3],"x"); texts quoted, nulls empty.
    std::string getString() const override;
    std::string getString(INDEX index) const override;
    const KelvaString& getStringReference(INDEX index) const override;
    /// A scalar element that is null (VOID included) is null; a vector element never is.
    bool isNull(INDEX index) const override;
    bool isNull(INDEX start, int len, char* buf) const override;
    bool isValid(INDEX start, int len, char* buf) const override;
    bool hasNull() override;
    bool hasNull(INDEX start, INDEX length) override;
    bool readNullFlag() const override { return null_flag_; }
    void writeNullFlag(bool flag) override { null_flag_ = flag; }

    // Elements read as scalars; run forms answer false when an element is not a scalar.
    char getBool(INDEX index) const override;
    char getChar(INDEX index) const override;
    short getShort(INDEX index) const override;
    int getInt(INDEX index) const override;
    long long getLong(INDEX index) const override;
    INDEX getIndex(INDEX index) const override;
    float getFloat(INDEX index) const override;
    double getDouble(INDEX index) const override;
    bool getBool(INDEX start, int len, char* buf) const override;
    bool getChar(INDEX start, int len, char* buf) const override;
    bool getShort(INDEX start, int len, short* buf) const override;
    bool getInt(INDEX start, int len, int* buf) const override;
    bool getLong(INDEX start, int len, long long* buf) const override;
    bool getIndex(INDEX start, int len, INDEX* buf) const override;
    bool getFloat(INDEX start, int len, float* buf) const override;
    bool getDouble(INDEX start, int len, double* buf) const override;

    /// Store value in every cell, or value's elements from value_offset when it is an ANY vector.
    void fill(INDEX start, INDEX len, const ConstantSP& value, INDEX value_offset = 0) override;
    void resize(INDEX size) override;
    void reserve(INDEX capacity) override;
    void clear() override;
    bool remove(INDEX count) override;
    void reverse(INDEX start, INDEX length) override;
    INDEX getCapacity() const override { return static_cast<INDEX>(elements_.capacity()); }
    bool isFastMode() const override { return false; }
    ConstantSP getSubVector(INDEX start, INDEX length) const override;
    /// Return the first position whose element equals target, or -1.
    INDEX find(const ConstantSP& target) const override;

    std::uint64_t hash() const override;
    bool equal(const ConstantSP& value) const override;
    int compare(INDEX index, const ConstantSP& target) const override;

    long long getAllocatedMemory() const override;
    DATA_TYPE getStorageType() const override { return DT_ANY; }
    /// Return an empty ANY vector.
    ConstantSP getInstance() const override;
    /// Return a new list holding the same elements.
    ConstantSP getValue() const override;

private:
    void checkRange(INDEX start, INDEX len) const;
    void push(const ConstantSP& value);

    std::vector<ConstantSP> elements_;
    // False only when no element is null.
    bool null_flag_ = false;
};

}  // namespace kva
