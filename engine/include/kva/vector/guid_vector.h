// GuidVector: the vector of 16-byte values (UUID, IPADDR, INT128, COMPLEX, POINT).
//
// One contiguous buffer of 16-byte units. UUID, IPADDR and INT128 elements are null when all
// bytes are zero; COMPLEX and POINT when either double is the DOUBLE null (the scalars' rule).
// The null flag is kept as for the fixed-width vectors.
#pragma once

#include "kva/core/api.h"
#include "kva/vector/vector.h"

namespace kva {

class KVA_API GuidVector : public Vector {
public:
    /// size all-zero units with room for capacity.
    GuidVector(DATA_TYPE type, INDEX size, INDEX capacity);
    /// Adopt data (capacity units from malloc or kva::memory, size of them filled).
    GuidVector(DATA_TYPE type, INDEX size, INDEX capacity, Guid* data, bool contains_null);
    GuidVector(const GuidVector&) = delete;
    GuidVector& operator=(const GuidVector&) = delete;
    ~GuidVector() override;

    const Guid* data() const noexcept { return data_; }

    using Vector::getString;
    using Vector::getInt128;
    using Vector::getBinary;
    using Vector::isNull;
    using Vector::isValid;
    using Vector::setBinary;
    using Vector::setNull;
    using Vector::get;
    using Vector::set;
    using Vector::hasNull;
    using Vector::append;
    using Vector::reverse;

    INDEX size() const override { return size_; }
    INDEX getCapacity() const override { return capacity_; }
    bool isFastMode() const override { return true; }
    void* getDataArray() const override { return data_; }
    void* storageAddress() const override { return data_; }
    long long getAllocatedMemory() const override;
    DATA_TYPE getStorageType() const override { return DT_INT128; }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
    /// The element's text; "" for a null element.
    std::string getString(INDEX index) const override;
    std::uint64_t hash() const override;
    bool equal(const ConstantSP& value) const override;
    /// Nulls first, then the units as unsigned numbers, most significant byte first.
    int compare(INDEX index, const ConstantSP& target) const override;

    Guid getInt128(INDEX index) const override;
    const unsigned char* getBinary(INDEX index) const override;
    bool isNull(INDEX index) const override;
    ConstantSP get(INDEX index) const override;
    ConstantSP get(const ConstantSP& index) const override;

    bool isNull(INDEX start, int len, char* buf) const override;
    bool isValid(INDEX start, int len, char* buf) const override;
    bool isNull(const INDEX* indices, int len, char* buf) const override;
    bool isValid(const INDEX* indices, int len, char* buf) const override;
    /// unit_length must be 16.
    bool getBinary(INDEX start, int len, int unit_length, unsigned char* buf) const override;
    bool getBinary(const INDEX* indices, int len, int unit_length, unsigned char* buf) const override;
    const unsigned char* getBinaryConst(INDEX start, int len, int unit_length, unsigned char* buf) const override;
    unsigned char* getBinaryBuffer(INDEX start, int len, int unit_length, unsigned char* buf) const override;
    void* getRawBuffer(INDEX start, int len, void* buf) const override;

    void setBinary(INDEX index, int unit_length, const unsigned char* bytes) override;
    void setNull(INDEX index) override;
    bool set(INDEX index, const ConstantSP& value) override;
    bool set(const ConstantSP& index, const ConstantSP& value) override;
    bool setBinary(INDEX start, int len, int unit_length, const unsigned char* buf) override;
    bool setRawData(INDEX start, int len, const void* buf) override;
    void nullFill(const ConstantSP& value) override;

    bool readNullFlag() const override { return contains_null_; }
    void writeNullFlag(bool flag) override { contains_null_ = flag; }
    bool hasNull() override;
    bool hasNull(INDEX start, INDEX length) override;

    /// Take values of the same type (and VOID nulls).
    bool append(const ConstantSP& value, INDEX start, INDEX length) override;
    bool appendBinary(const unsigned char* buf, int count, int unit_length) override;

    void fill(INDEX start, INDEX len, const ConstantSP& value, INDEX value_offset = 0) override;
    void reverse(INDEX start, INDEX length) override;
    void resize(INDEX size) override;
    void reserve(INDEX capacity) override;
    void clear() override;
    bool remove(INDEX count) override;
    ConstantSP getSubVector(INDEX start, INDEX length) const override;
    INDEX find(const ConstantSP& target) const override;

private:
    bool isNullUnit(const Guid& unit) const noexcept;
    bool anyNull(INDEX start, INDEX len) const noexcept;
    bool validRun(INDEX start, long long len) const { return start >= 0 && len >= 0 && start + len <= size_; }
    /// Read len units of value from src_start (a scalar: len copies) into dst; false when
    /// the value's type is refused.
    bool readFrom(const Constant& value, INDEX src_start, INDEX len, Guid* dst) const;
    void ensureCapacity(INDEX capacity);
    void growFor(long long required);

    Guid* data_ = nullptr;
    INDEX size_ = 0;
    INDEX capacity_ = 0;
    bool contains_null_ = false;
};

}  // namespace kva
