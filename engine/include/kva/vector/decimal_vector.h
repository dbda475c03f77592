// DecimalVector<U>: DECIMAL32/64/128 vectors, unscaled units of width U and one scale.
//
// The null is the width's minimum. Values of another scale or type are rescaled on the way in
// and out, rounding half away from zero; a value that does not fit makes a run operation
// answer false (nothing stored) and a single-element or pointer operation throw.
#pragma once

#include "kva/core/api.h"
#include "kva/vector/vector.h"

namespace kva {

// The template is instantiated for the unit types int, long long and __int128. Each cell holds a
// value times 10^scale as an integer: at scale 2, the value 1.25 is stored as 125 and -0.5 as -50.
template <class U>
class KVA_API DecimalVector : public Vector {
public:
    /// size zeros of scale; throws RuntimeException for a scale outside the width's range.
    DecimalVector(int scale, INDEX size, INDEX capacity);
    /// Adopt data (capacity units from malloc or kva::memory, size of them filled).
    DecimalVector(int scale, INDEX size, INDEX capacity, U* data, bool contains_null);
    // data_ is a raw buffer the vector allocates or adopts, so copying is refused rather than
    // leaving two vectors holding one buffer.
    DecimalVector(const DecimalVector&) = delete;
    DecimalVector& operator=(const DecimalVector&) = delete;
    ~DecimalVector() override;

    int getScale() const noexcept { return scale_; }
    // Returns the units exactly as stored, at scale_; a null cell holds the minimum of U.
    const U* data() const noexcept { return data_; }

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

    INDEX size() const override { return size_; }
    INDEX getCapacity() const override { return capacity_; }
    bool isFastMode() const override { return true; }
    // Both return the vector's own unit buffer, not a copy, so writes through it change the
    // elements directly.
    void* getDataArray() const override { return data_; }
    void* storageAddress() const override { return data_; }
    long long getAllocatedMemory() const override;
    DATA_TYPE getStorageType() const override { return getType(); }
    int getTypeScale() const override { return scale_; }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
    /// Exactly scale digits after the point; "" for a null element.
    std::string getString(INDEX index) const override;
    std::uint64_t hash() const override;
    /// True for a vector of the same type and scale holding the same elements.
    bool equal(const ConstantSP& value) const override;
    int compare(INDEX index, const ConstantSP& target) const override;

    char getBool(INDEX index) const override;
    char getChar(INDEX index) const override;
    short getShort(INDEX index) const override;
    int getInt(INDEX index) const override;
    long long getLong(INDEX index) const override;
    INDEX getIndex(INDEX index) const override;
    float getFloat(INDEX index) const override;
    double getDouble(INDEX index) const override;
    bool isNull(INDEX index) const override;
    // Rescales the element from scale_ to scale and throws when it does not fit. For example, 125
    // at scale 2 reads as 1250 at scale 3, and as 13 at scale 1 (12.5 rounded away from zero).
    int getDecimal32(INDEX index, int scale) const override;
    long long getDecimal64(INDEX index, int scale) const override;
    __int128 getDecimal128(INDEX index, int scale) const override;
    ConstantSP get(INDEX index) const override;
    ConstantSP get(const ConstantSP& index) const override;

    // Run forms cover positions [start, start + len) and fill buf with len results. They answer
    // false rather than throwing when a value does not fit the target.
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
    bool getBinary(INDEX start, int len, int unit_length, unsigned char* buf) const override;
    bool getDecimal32(INDEX start, int len, int scale, int* buf) const override;
    bool getDecimal64(INDEX start, int len, int scale, long long* buf) const override;
    bool getDecimal128(INDEX start, int len, int scale, __int128* buf) const override;

    // Gather forms read the len positions listed in indices, in that order, and put the i-th
    // result at buf[i].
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

    // The result points either into the vector or at buf, so buf must have room for len values.
    // Read the result only, and only until the vector next changes.
    const char* getBoolConst(INDEX start, int len, char* buf) const override;
    const char* getCharConst(INDEX start, int len, char* buf) const override;
    const short* getShortConst(INDEX start, int len, short* buf) const override;
    const int* getIntConst(INDEX start, int len, int* buf) const override;
    const long long* getLongConst(INDEX start, int len, long long* buf) const override;
    const INDEX* getIndexConst(INDEX start, int len, INDEX* buf) const override;
    const float* getFloatConst(INDEX start, int len, float* buf) const override;
    const double* getDoubleConst(INDEX start, int len, double* buf) const override;
    /// Own storage for unit_length equal to the unit width (the unscaled values).
    const unsigned char* getBinaryConst(INDEX start, int len, int unit_length, unsigned char* buf) const override;
    /// Own storage when width and scale match, else the rescaled values in buf.
    const int* getDecimal32Const(INDEX start, int len, int scale, int* buf) const override;
    const long long* getDecimal64Const(INDEX start, int len, int scale, long long* buf) const override;
    const __int128* getDecimal128Const(INDEX start, int len, int scale, __int128* buf) const override;
    int* getDecimal32Buffer(INDEX start, int len, int scale, int* buf) const override;
    long long* getDecimal64Buffer(INDEX start, int len, int scale, long long* buf) const override;
    __int128* getDecimal128Buffer(INDEX start, int len, int scale, __int128* buf) const override;
    void* getRawBuffer(INDEX start, int len, void* buf) const override;

    // Single-element setters convert v to units at scale_ and throw when it does not fit. For
    // example, setInt(i, 3) on a scale-2 vector stores 300.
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

    // Run setters write len values from start, and nothing is stored when any one of them does not
    // fit.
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

    bool readNullFlag() const override { return contains_null_; }
    void writeNullFlag(bool flag) override { contains_null_ = flag; }
    bool hasNull() override;
    bool hasNull(INDEX start, INDEX length) override;

    /// Take numeric and decimal values (rescaled) and VOID nulls.
    bool append(const ConstantSP& value, INDEX start, INDEX length) override;
    // Appended numbers are converted to units at scale_; appendInt of {1, 2} on a scale-3 vector
    // adds 1000 and 2000. If any value does not fit, the call answers false and the size is
    // unchanged.
    bool appendBool(const char* buf, int count) override;
    bool appendChar(const char* buf, int count) override;
    bool appendShort(const short* buf, int count) override;
    bool appendInt(const int* buf, int count) override;
    bool appendLong(const long long* buf, int count) override;
    bool appendIndex(const INDEX* buf, int count) override;
    bool appendFloat(const float* buf, int count) override;
    bool appendDouble(const double* buf, int count) override;
    // scale is the scale of buf's units. On a scale-0 vector, appending 15 at scale 1 adds 2,
    // because 1.5 rounds away from zero.
    bool appendDecimal32(const int* buf, int count, int scale) override;
    bool appendDecimal64(const long long* buf, int count, int scale) override;
    bool appendDecimal128(const __int128* buf, int count, int scale) override;

    void fill(INDEX start, INDEX len, const ConstantSP& value, INDEX value_offset = 0) override;
    void reverse(INDEX start, INDEX length) override;
    void resize(INDEX size) override;
    void reserve(INDEX capacity) override;
    void clear() override;
    bool remove(INDEX count) override;
    ConstantSP getSubVector(INDEX start, INDEX length) const override;
    INDEX find(const ConstantSP& target) const override;

private:
    // Bounds test for a run: start 1 with len 4 passes on a size-5 vector, and start 2 with len 4
    // fails. len is a long long, so the sum start + len is formed in at least that width.
    bool validRun(INDEX start, long long len) const { return start >= 0 && len >= 0 && start + len <= size_; }
    // Shared body of the numeric run reads: each unit is converted from scale_ to the number type
    // V.
    template <class V>
    bool readNumbers(INDEX start, int len, V* buf) const;
    template <class V>
    bool readNumbers(const INDEX* indices, int len, V* buf) const;
    // Shared body of the decimal run reads: units are rescaled from scale_ to scale in V's width,
    // and the read answers false when one does not fit.
    template <class V>
    bool readDecimals(INDEX start, int len, int scale, V* buf) const;
    template <class V>
    bool readDecimals(const INDEX* indices, int len, int scale, V* buf) const;
    // Shared body of the DecimalNConst forms. It gives the own buffer when V is U and scale equals
    // scale_; otherwise it converts into buf.
    template <class V>
    const V* decimalPointer(INDEX start, int len, int scale, V* buf) const;
    /// Units at our scale for n values of V (numbers, or decimals at from_scale when
    /// from_scale >= 0); false when one does not fit.
    template <class V>
    bool toUnits(const V* src, int n, int from_scale, U* dst, bool& any_null) const;
    // Shared body of the run setters. The values are converted through toUnits first, so a value
    // that does not fit leaves the cells as they were. A negative from_scale marks plain numbers.
    template <class V>
    bool writeValues(INDEX start, int len, const V* buf, int from_scale);
    // Shared body of the append forms, using the same from_scale convention as writeValues. Room
    // is made only for count more units, after size_.
    template <class V>
    bool appendValues(const V* buf, int count, int from_scale);
    // Shared body of the single-element setters; it throws where the run forms would answer false.
    template <class V>
    void writeOne(INDEX index, V v, int from_scale);
    /// Read len values of value from src_start (a scalar: len copies) as units.
    bool readFrom(const Constant& value, INDEX src_start, INDEX len, U* dst, bool& any_null) const;
    void ensureCapacity(INDEX capacity);
    // required is the total number of units needed, taken as a long long.
    void growFor(long long required);

    // The number of digits after the decimal point, fixed at construction; a unit u stands for u /
    // 10^scale_.
    int scale_;
    U* data_ = nullptr;
    // The number of filled units; positions from size_ up to capacity_ are allocated but not
    // elements.
    INDEX size_ = 0;
    INDEX capacity_ = 0;
    // May be true only if some element could be null. It is false when no null has been stored,
    // and writeNullFlag overrides it.
    bool contains_null_ = false;
};

// These are explicit instantiation declarations: other translation units link to the one
// definition of each width instead of instantiating the template again.
extern template class DecimalVector<int>;
extern template class DecimalVector<long long>;
extern template class DecimalVector<__int128>;

}  // namespace kva
