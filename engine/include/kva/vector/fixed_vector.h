// FixedVector<T>: the vector of one fixed-width numeric or temporal storage type.
//
// Layout: one contiguous buffer of T (from kva::memory, released with free()), a size, a
// capacity and the may-hold-nulls flag. T is char (BOOL, CHAR), short (SHORT), int (INT, DATE,
// MONTH, TIME, MINUTE, SECOND, DATETIME, DATEHOUR), long long (LONG, TIMESTAMP, NANOTIME,
// NANOTIMESTAMP), float (FLOAT) or double (DOUBLE); the type code lives in the header word.
//
// Null flag: false only when no element is null. Every write that may store a null (appends,
// setters, fill, resize) sets it when it does; hasNull() scans and then makes it exact.
//
// BOOL elements are 0, 1 or the null; FLOAT storage holds no NaN and DOUBLE storage no NaN or
// infinity (they are written as the null). The loops live in fixed_vector_inline.h; the six
// instantiations are compiled once in the library.
//
// Leases: leaseData() lends the buffer copy-on-write. The vector keeps a share of the lease;
// every path that writes existing elements, writes past a shrink or moves the buffer first
// calls prepareWrite(), which moves the vector to a private copy while someone else still
// holds the lease (and takes the buffer back once nobody does). Appends past every lent
// element write in place. A leased buffer is never reallocated or freed by the vector.
#pragma once

#include "kva/core/api.h"
#include "kva/vector/vector.h"

namespace kva {

template <class T>
class KVA_API FixedVector : public Vector {
public:
    /// size zero elements with room for capacity.
    FixedVector(DATA_TYPE type, INDEX size, INDEX capacity);
    /// Adopt data, a buffer of capacity elements from malloc or kva::memory, of which the
    /// first size are filled. contains_null false is checked by a scan.
    FixedVector(DATA_TYPE type, INDEX size, INDEX capacity, T* data, bool contains_null);
    /// Tag of the adopting constructor that trusts its caller: data is already in storage
    /// form (BOOL 0/1/null, no NaN or infinity) and contains_null is exact.
    struct Prepared {};
    /// Adopt data as above without scanning it (the caller filled it and saw every value).
    FixedVector(DATA_TYPE type, INDEX size, INDEX capacity, T* data, bool contains_null, Prepared);
    FixedVector(const FixedVector&) = delete;
    FixedVector& operator=(const FixedVector&) = delete;
    ~FixedVector() override;

    /// The element buffer (valid until the next growth). Call prepareWrite() before writing
    /// existing elements through it or through getDataArray().
    T* data() const noexcept { return data_; }
    /// Make the buffer the vector's own before a write: while a lease is held elsewhere the
    /// elements move to a fresh buffer.
    void prepareWrite() {
        if (lease_) [[unlikely]] detach(capacity_);
    }

    using Vector::getBool;
    using Vector::getChar;
    using Vector::getShort;
    using Vector::getInt;
    using Vector::getLong;
    using Vector::getIndex;
    using Vector::getFloat;
    using Vector::getDouble;
    using Vector::getString;
    using Vector::isNull;
    using Vector::isValid;
    using Vector::getDecimal32;
    using Vector::getDecimal64;
    using Vector::getDecimal128;
    using Vector::setBool;
    using Vector::setChar;
    using Vector::setShort;
    using Vector::setInt;
    using Vector::setLong;
    using Vector::setIndex;
    using Vector::setFloat;
    using Vector::setDouble;
    using Vector::setNull;
    using Vector::setDecimal32;
    using Vector::setDecimal64;
    using Vector::setDecimal128;
    using Vector::get;
    using Vector::set;
    using Vector::hasNull;
    using Vector::append;
    using Vector::reverse;

    // Shape and storage.
    INDEX size() const override { return size_; }
    INDEX getCapacity() const override { return capacity_; }
    bool isFastMode() const override { return true; }
    void* getDataArray() const override { return data_; }
    void* storageAddress() const override { return data_; }
    std::shared_ptr<const void> leaseData() const override;
    long long getAllocatedMemory() const override;
    DATA_TYPE getStorageType() const override;
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
    std::string getString(INDEX index) const override;
    std::uint64_t hash() const override;
    /// True for a vector of the same type holding the same elements (nulls equal nulls).
    bool equal(const ConstantSP& value) const override;
    int compare(INDEX index, const ConstantSP& target) const override;

    // One element.
    char getBool(INDEX index) const override;
    char getChar(INDEX index) const override;
    short getShort(INDEX index) const override;
    int getInt(INDEX index) const override;
    long long getLong(INDEX index) const override;
    INDEX getIndex(INDEX index) const override;
    float getFloat(INDEX index) const override;
    double getDouble(INDEX index) const override;
    bool isNull(INDEX index) const override;
    int getDecimal32(INDEX index, int scale) const override;
    long long getDecimal64(INDEX index, int scale) const override;
    __int128 getDecimal128(INDEX index, int scale) const override;
    ConstantSP get(INDEX index) const override;
    ConstantSP get(const ConstantSP& index) const override;

    // Runs.
    bool isNull(INDEX start, int len, char* buf) const override;
    bool isValid(INDEX start, int len, char* buf) const override;
    bool getBool(INDEX start, int len, char* buf) const override;
    bool getChar(INDEX start, int len, char* buf) const override;
    bool getShort(INDEX start, int len, short* buf) const override;
    bool getInt(INDEX start, int len, int* buf) const override;
    bool getLong(INDEX start, int len, long long* buf) const override;
    bool getIndex(INDEX start, int len, INDEX* buf) const override;
    bool getFloat(INDEX start, int len, float* buf) const override;
    bool getDouble(INDEX start, int len, double* buf) const override;
    bool getDecimal32(INDEX start, int len, int scale, int* buf) const override;
    bool getDecimal64(INDEX start, int len, int scale, long long* buf) const override;
    bool getDecimal128(INDEX start, int len, int scale, __int128* buf) const override;

    // Lists of positions; a position outside the vector reads as null.
    bool isNull(const INDEX* indices, int len, char* buf) const override;
    bool isValid(const INDEX* indices, int len, char* buf) const override;
    bool getBool(const INDEX* indices, int len, char* buf) const override;
    bool getChar(const INDEX* indices, int len, char* buf) const override;
    bool getShort(const INDEX* indices, int len, short* buf) const override;
    bool getInt(const INDEX* indices, int len, int* buf) const override;
    bool getLong(const INDEX* indices, int len, long long* buf) const override;
    bool getIndex(const INDEX* indices, int len, INDEX* buf) const override;
    bool getFloat(const INDEX* indices, int len, float* buf) const override;
    bool getDouble(const INDEX* indices, int len, double* buf) const override;
    bool getDecimal32(const INDEX* indices, int len, int scale, int* buf) const override;
    bool getDecimal64(const INDEX* indices, int len, int scale, long long* buf) const override;
    bool getDecimal128(const INDEX* indices, int len, int scale, __int128* buf) const override;

    // Read-only and writable pointers: own storage when the element layout matches.
    const char* getBoolConst(INDEX start, int len, char* buf) const override;
    const char* getCharConst(INDEX start, int len, char* buf) const override;
    const short* getShortConst(INDEX start, int len, short* buf) const override;
    const int* getIntConst(INDEX start, int len, int* buf) const override;
    const long long* getLongConst(INDEX start, int len, long long* buf) const override;
    const INDEX* getIndexConst(INDEX start, int len, INDEX* buf) const override;
    const float* getFloatConst(INDEX start, int len, float* buf) const override;
    const double* getDoubleConst(INDEX start, int len, double* buf) const override;
    const int* getDecimal32Const(INDEX start, int len, int scale, int* buf) const override;
    const long long* getDecimal64Const(INDEX start, int len, int scale, long long* buf) const override;
    const __int128* getDecimal128Const(INDEX start, int len, int scale, __int128* buf) const override;
    char* getBoolBuffer(INDEX start, int len, char* buf) const override;
    char* getCharBuffer(INDEX start, int len, char* buf) const override;
    short* getShortBuffer(INDEX start, int len, short* buf) const override;
    int* getIntBuffer(INDEX start, int len, int* buf) const override;
    long long* getLongBuffer(INDEX start, int len, long long* buf) const override;
    INDEX* getIndexBuffer(INDEX start, int len, INDEX* buf) const override;
    float* getFloatBuffer(INDEX start, int len, float* buf) const override;
    double* getDoubleBuffer(INDEX start, int len, double* buf) const override;
    void* getRawBuffer(INDEX start, int len, void* buf) const override;
    int* getDecimal32Buffer(INDEX start, int len, int scale, int* buf) const override;
    long long* getDecimal64Buffer(INDEX start, int len, int scale, long long* buf) const override;
    __int128* getDecimal128Buffer(INDEX start, int len, int scale, __int128* buf) const override;

    // Setters of one element.
    void setBool(INDEX index, char v) override;
    void setChar(INDEX index, char v) override;
    void setShort(INDEX index, short v) override;
    void setInt(INDEX index, int v) override;
    void setLong(INDEX index, long long v) override;
    void setIndex(INDEX index, INDEX v) override;
    void setFloat(INDEX index, float v) override;
    void setDouble(INDEX index, double v) override;
    void setNull(INDEX index) override;
    void setDecimal32(INDEX index, int scale, int v) override;
    void setDecimal64(INDEX index, int scale, long long v) override;
    void setDecimal128(INDEX index, int scale, __int128 v) override;
    bool set(INDEX index, const ConstantSP& value) override;
    bool set(const ConstantSP& index, const ConstantSP& value) override;

    // Setters of runs.
    bool setBool(INDEX start, int len, const char* buf) override;
    bool setChar(INDEX start, int len, const char* buf) override;
    bool setShort(INDEX start, int len, const short* buf) override;
    bool setInt(INDEX start, int len, const int* buf) override;
    bool setLong(INDEX start, int len, const long long* buf) override;
    bool setIndex(INDEX start, int len, const INDEX* buf) override;
    bool setFloat(INDEX start, int len, const float* buf) override;
    bool setDouble(INDEX start, int len, const double* buf) override;
    bool setRawData(INDEX start, int len, const void* buf) override;
    bool setDecimal32(INDEX start, int len, int scale, const int* buf) override;
    bool setDecimal64(INDEX start, int len, int scale, const long long* buf) override;
    bool setDecimal128(INDEX start, int len, int scale, const __int128* buf) override;
    void nullFill(const ConstantSP& value) override;

    // Null flag.
    bool readNullFlag() const override { return contains_null_; }
    void writeNullFlag(bool flag) override { contains_null_ = flag; }
    bool hasNull() override;
    bool hasNull(INDEX start, INDEX length) override;

    // Appends.
    bool append(const ConstantSP& value, INDEX start, INDEX length) override;
    bool appendBool(const char* buf, int count) override;
    bool appendChar(const char* buf, int count) override;
    bool appendShort(const short* buf, int count) override;
    bool appendInt(const int* buf, int count) override;
    bool appendLong(const long long* buf, int count) override;
    bool appendIndex(const INDEX* buf, int count) override;
    bool appendFloat(const float* buf, int count) override;
    bool appendDouble(const double* buf, int count) override;
    bool appendDecimal32(const int* buf, int count, int scale) override;
    bool appendDecimal64(const long long* buf, int count, int scale) override;
    bool appendDecimal128(const __int128* buf, int count, int scale) override;

    // Whole-vector edits.
    void fill(INDEX start, INDEX len, const ConstantSP& value, INDEX value_offset = 0) override;
    void reverse(INDEX start, INDEX length) override;
    void resize(INDEX size) override;
    void reserve(INDEX capacity) override;
    void clear() override;
    bool remove(INDEX count) override;
    ConstantSP getSubVector(INDEX start, INDEX length) const override;
    INDEX find(const ConstantSP& target) const override;

private:
    template <class U>
    bool readRun(INDEX start, int len, U* buf) const;
    template <class U>
    bool readIndexed(const INDEX* indices, int len, U* buf) const;
    template <class U>
    const U* constRun(INDEX start, int len, U* buf) const;
    /// constRun for a caller about to write through the pointer: own storage is detached first.
    template <class U>
    U* writableRun(INDEX start, int len, U* buf) const;
    template <class U>
    bool writeRun(INDEX start, int len, const U* buf);
    template <class U>
    void writeOne(INDEX index, U v);
    template <class U>
    bool appendRun(const U* buf, int count);
    template <class U>
    bool readDecimalRun(INDEX start, int len, int scale, U* buf) const;
    template <class U>
    bool readDecimalIndexed(const INDEX* indices, int len, int scale, U* buf) const;
    template <class U>
    bool writeDecimalRun(INDEX start, int len, int scale, const U* buf);
    template <class U>
    bool appendDecimalRun(const U* buf, int count, int scale);
    /// Convert len elements of value from src_start (a scalar: len copies) into dst; false
    /// when the value's type cannot be taken. any_null tells whether a null landed.
    bool convertFrom(const Constant& value, INDEX src_start, INDEX len, T* dst, bool& any_null) const;
    /// Make room for at least capacity elements; throws RuntimeException when memory fails.
    void ensureCapacity(INDEX capacity);
    void checkRange(INDEX start, long long len, const char* operation) const;
    bool isBool() const noexcept { return getType() == DT_BOOL; }
    /// Leave a leased buffer: copy the elements into a buffer of at least capacity elements
    /// when the lease is held elsewhere, else take the buffer back.
    void detach(INDEX capacity);
    /// Before writing the slots [size, size + count): only slots that may still hold lent
    /// elements (after a shrink) force a copy; growth is left to ensureCapacity.
    void prepareAppend(INDEX count) {
        if (lease_) [[unlikely]] detachForAppend(count);
    }
    void detachForAppend(INDEX count);

    /// Owns a lent buffer; frees it when the last share goes unless the vector took it back.
    struct Lease;

    T* data_ = nullptr;
    INDEX size_ = 0;
    INDEX capacity_ = 0;
    bool contains_null_ = false;
    /// Set while the buffer is lent (the vector's share); data_ then belongs to the lease.
    mutable std::shared_ptr<Lease> lease_;
};

extern template class FixedVector<char>;
extern template class FixedVector<short>;
extern template class FixedVector<int>;
extern template class FixedVector<long long>;
extern template class FixedVector<float>;
extern template class FixedVector<double>;

}  // namespace kva
