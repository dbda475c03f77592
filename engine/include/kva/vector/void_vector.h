// VoidVector: a vector of VOID nulls (type VOID, category NOTHING), just a count.
#pragma once

#include "kva/core/api.h"
#include "kva/vector/vector.h"

namespace kva {

/// n nulls. Every getter answers the asked type's null, every pointer getter fills the
/// caller's buffer; appends take only VOID values.
class KVA_API VoidVector : public Vector {
public:
    // size is the element count. No per-element storage is allocated, since every element is the
    // same null.
    explicit VoidVector(INDEX size);

    using Vector::getBool;
    using Vector::getChar;
    using Vector::getShort;
    using Vector::getInt;
    using Vector::getLong;
    using Vector::getIndex;
    using Vector::getFloat;
    using Vector::getDouble;
    using Vector::getString;
    using Vector::getBinary;
    using Vector::isNull;
    using Vector::isValid;
    using Vector::getDecimal32;
    using Vector::getDecimal64;
    using Vector::getDecimal128;
    using Vector::get;
    using Vector::hasNull;
    using Vector::append;

    // With no buffer to reserve, capacity always equals the current count.
    INDEX size() const override { return size_; }
    INDEX getCapacity() const override { return size_; }
    DATA_TYPE getStorageType() const override { return DT_VOID; }
    // Reports only the object's own footprint, so a vector of a million nulls reports the same as
    // an empty one.
    long long getAllocatedMemory() const override { return sizeof(*this); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
    // Every index, in range or not, yields an empty std::string, because no text is stored.
    std::string getString(INDEX index) const override { return std::string(); }
    std::uint64_t hash() const override;
    bool equal(const ConstantSP& value) const override;
    int compare(INDEX index, const ConstantSP& target) const override;

    // The single-element getters ignore the index and return the asked type's null marker. The
    // decimal getters below also ignore the scale, since a null has none.
    char getBool(INDEX) const override { return CHAR_NULL; }
    char getChar(INDEX) const override { return CHAR_NULL; }
    short getShort(INDEX) const override { return SHORT_NULL; }
    int getInt(INDEX) const override { return INT_NULL; }
    long long getLong(INDEX) const override { return LONG_NULL; }
    INDEX getIndex(INDEX) const override { return INDEX_NULL; }
    float getFloat(INDEX) const override { return FLOAT_NULL; }
    double getDouble(INDEX) const override { return DOUBLE_NULL; }
    bool isNull(INDEX) const override { return true; }
    // A default-constructed Guid stands for the 128-bit value here; nothing is read from storage.
    Guid getInt128(INDEX) const override { return Guid(); }
    int getDecimal32(INDEX, int) const override { return INT_NULL; }
    long long getDecimal64(INDEX, int) const override { return LONG_NULL; }
    __int128 getDecimal128(INDEX, int) const override { return INT128_NULL; }
    ConstantSP get(INDEX index) const override;
    ConstantSP get(const ConstantSP& index) const override;

    // The run forms fill len entries of the caller's buffer for [start, start + len).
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
    bool getString(INDEX start, int len, std::string_view* buf) const override;
    bool getString(INDEX start, int len, char** buf) const override;
    bool getBinary(INDEX start, int len, int unit_length, unsigned char* buf) const override;
    bool getDecimal32(INDEX start, int len, int scale, int* buf) const override;
    bool getDecimal64(INDEX start, int len, int scale, long long* buf) const override;
    bool getDecimal128(INDEX start, int len, int scale, __int128* buf) const override;

    // The indexed forms take len positions from indices, one result per position into buf.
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

    // size_ is the only field and there is no element array. These const getters therefore cannot
    // hand back a pointer into own storage the way a typed vector may.
    const char* getBoolConst(INDEX start, int len, char* buf) const override;
    const char* getCharConst(INDEX start, int len, char* buf) const override;
    const short* getShortConst(INDEX start, int len, short* buf) const override;
    const int* getIntConst(INDEX start, int len, int* buf) const override;
    const long long* getLongConst(INDEX start, int len, long long* buf) const override;
    const INDEX* getIndexConst(INDEX start, int len, INDEX* buf) const override;
    const float* getFloatConst(INDEX start, int len, float* buf) const override;
    const double* getDoubleConst(INDEX start, int len, double* buf) const override;
    char** getStringConst(INDEX start, int len, char** buf) const override;
    const std::string_view* getStringConst(INDEX start, int len, std::string_view* buf) const override;
    const unsigned char* getBinaryConst(INDEX start, int len, int unit_length, unsigned char* buf) const override;

    // Every element is null, so the null flag is true exactly when the vector is non-empty; an
    // empty one has no null.
    bool readNullFlag() const override { return size_ > 0; }
    bool hasNull() override { return size_ > 0; }
    // The range form answers for [start, start + length) only, so an empty range has no null.
    bool hasNull(INDEX start, INDEX length) override;

    /// Take VOID values only (one null per element).
    bool append(const ConstantSP& value, INDEX start, INDEX length) override;
    /// Only VOID values (nulls) can be written.
    void fill(INDEX start, INDEX len, const ConstantSP& value, INDEX value_offset = 0) override;
    // Reversing a run of identical nulls changes nothing, so the bounds are ignored.
    void reverse(INDEX, INDEX) override {}
    void resize(INDEX size) override;
    // Clearing only drops the count; there is nothing else to release.
    void clear() override { size_ = 0; }
    bool remove(INDEX count) override;
    ConstantSP getSubVector(INDEX start, INDEX length) const override;
    INDEX find(const ConstantSP& target) const override;

private:
    // len is long long, so start + len is computed in 64 bits and cannot wrap for INDEX operands.
    // Example: size_ 8, start 5, len 3 gives 8 <= 8, which is valid; start 6 gives 9 > 8, which is
    // not. An empty run at start == size_ is valid.
    bool validRun(INDEX start, long long len) const { return start >= 0 && len >= 0 && start + len <= size_; }

    // The element count and the vector's only state. clear, resize and remove change it, and the
    // null-flag answers are derived from it.
    INDEX size_;
};

}  // namespace kva
