// ForwardingVector: a vector whose elements live in another vector, at an offset.
//
// Base of SubVector (a view of a run of another vector), Pair and Matrix (which own their
// cells through an inner vector). Every element operation is passed to the source with the
// position shifted by the offset; runs and positions outside the view are refused (runs answer
// false, pointers and single elements throw). A view that is not writable refuses every setter
// with "Immutable sub vector doesn't support method <name>".
#pragma once

#include <vector>

#include "kva/core/api.h"
#include "kva/vector/vector.h"

namespace kva {

// Its constructor is protected, so a ForwardingVector exists only as one of its derived classes;
// it keeps no elements of its own, and every read and write reaches the source's storage through
// offset_.
class KVA_API ForwardingVector : public Vector {
public:
    /// The vector holding the elements.
    const VectorSP& source() const noexcept { return source_; }
    // The source position of element 0 of the view. Element i is at source position offset() + i,
    // so with offset 3 element 2 is read from source position 5.
    INDEX offset() const noexcept { return offset_; }
    // When false, checkWritable() throws for every setter before the source is touched, so a
    // read-only view can never change the source's elements.
    bool isWritable() const noexcept { return writable_; }

    using Vector::getBool;
    using Vector::getChar;
    using Vector::getShort;
    using Vector::getInt;
    using Vector::getLong;
    using Vector::getIndex;
    using Vector::getFloat;
    using Vector::getDouble;
    using Vector::getString;
    using Vector::getStringReference;
    using Vector::getInt128;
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
    using Vector::setString;
    using Vector::setBinary;
    using Vector::setNull;
    using Vector::setDecimal32;
    using Vector::setDecimal64;
    using Vector::setDecimal128;
    using Vector::get;
    using Vector::set;
    using Vector::hasNull;
    using Vector::append;
    using Vector::reverse;

    // A view that is not an owner reports length_. An owner reports a size that follows the
    // source, so growth of the source shows through without any update here.
    INDEX size() const override;
    // These type queries ask the source at each call rather than keeping a copy, so they cannot
    // drift from the source's own answer.
    DATA_TYPE getStorageType() const override { return source_->getStorageType(); }
    int getTypeScale() const override { return source_->getTypeScale(); }
    SymbolBaseSP getSymbolBase() const override { return source_->getSymbolBase(); }
    long long getAllocatedMemory() const override;
    bool isFastMode() const override { return source_->isFastMode(); }
    // Returns whatever storageAddress() gives, so the two accessors always agree for a view.
    void* getDataArray() const override { return storageAddress(); }
    void* storageAddress() const override;
    ConstantSP get(const ConstantSP& index) const override;
    int compare(INDEX index, const ConstantSP& target) const override;
    std::uint64_t hash() const override;
    /// True for a value of the same form and type holding the same elements.
    bool equal(const ConstantSP& value) const override;
    ConstantSP getSubVector(INDEX start, INDEX length) const override;
    INDEX find(const ConstantSP& target) const override;
    void fill(INDEX start, INDEX len, const ConstantSP& value, INDEX value_offset = 0) override;
    void reverse(INDEX start, INDEX length) override;
    void nullFill(const ConstantSP& value) override;
    bool set(INDEX index, const ConstantSP& value) override;
    bool set(const ConstantSP& index, const ConstantSP& value) override;

    /// The source's flag: it may hold nulls outside the view too, so it only over-reports.
    bool readNullFlag() const override { return source_->readNullFlag(); }
    void writeNullFlag(bool flag) override;
    bool hasNull() override;
    bool hasNull(INDEX start, INDEX length) override;

    // Forwarded element operations.
    char getBool(INDEX index) const override;
    char getChar(INDEX index) const override;
    short getShort(INDEX index) const override;
    int getInt(INDEX index) const override;
    long long getLong(INDEX index) const override;
    INDEX getIndex(INDEX index) const override;
    float getFloat(INDEX index) const override;
    double getDouble(INDEX index) const override;
    std::string getString(INDEX index) const override;
    // The reference is the source's own element, so it stays valid only as long as the source
    // keeps that element unchanged.
    const KelvaString& getStringReference(INDEX index) const override;
    Guid getInt128(INDEX index) const override;
    // The returned bytes belong to the source, so they follow the same lifetime as the source's
    // element.
    const unsigned char* getBinary(INDEX index) const override;
    bool isNull(INDEX index) const override;
    int getDecimal32(INDEX index, int scale) const override;
    long long getDecimal64(INDEX index, int scale) const override;
    __int128 getDecimal128(INDEX index, int scale) const override;
    ConstantSP get(INDEX index) const override;
    // Each run reader checks the run against the view and answers false for a run outside it
    // without throwing, so bulk callers can fall back instead of unwinding.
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
    bool getSymbol(INDEX start, int len, int* buf, SymbolBase* base, bool insert) const override;
    bool getString(INDEX start, int len, std::string_view* buf) const override;
    bool getString(INDEX start, int len, char** buf) const override;
    bool getBinary(INDEX start, int len, int unit_length, unsigned char* buf) const override;
    bool getDecimal32(INDEX start, int len, int scale, int* buf) const override;
    bool getDecimal64(INDEX start, int len, int scale, long long* buf) const override;
    bool getDecimal128(INDEX start, int len, int scale, __int128* buf) const override;
    // Readers of position lists work per position: a position outside the view does not reject the
    // whole list the way a bad run does.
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
    bool getSymbol(const INDEX* indices, int len, int* buf, SymbolBase* base, bool insert) const override;
    bool getString(const INDEX* indices, int len, std::string_view* buf) const override;
    bool getString(const INDEX* indices, int len, char** buf) const override;
    bool getBinary(const INDEX* indices, int len, int unit_length, unsigned char* buf) const override;
    bool getDecimal32(const INDEX* indices, int len, int scale, int* buf) const override;
    bool getDecimal64(const INDEX* indices, int len, int scale, long long* buf) const override;
    bool getDecimal128(const INDEX* indices, int len, int scale, __int128* buf) const override;
    // Unlike the run readers above, these pointer accessors throw for a run outside the view,
    // since no pointer could be returned for it.
    const char* getBoolConst(INDEX start, int len, char* buf) const override;
    const char* getCharConst(INDEX start, int len, char* buf) const override;
    const short* getShortConst(INDEX start, int len, short* buf) const override;
    const int* getIntConst(INDEX start, int len, int* buf) const override;
    const long long* getLongConst(INDEX start, int len, long long* buf) const override;
    const INDEX* getIndexConst(INDEX start, int len, INDEX* buf) const override;
    const float* getFloatConst(INDEX start, int len, float* buf) const override;
    const double* getDoubleConst(INDEX start, int len, double* buf) const override;
    const int* getSymbolConst(INDEX start, int len, int* buf, SymbolBase* base, bool insert) const override;
    const std::string_view* getStringConst(INDEX start, int len, std::string_view* buf) const override;
    char** getStringConst(INDEX start, int len, char** buf) const override;
    const unsigned char* getBinaryConst(INDEX start, int len, int unit_length, unsigned char* buf) const override;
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
    unsigned char* getBinaryBuffer(INDEX start, int len, int unit_length, unsigned char* buf) const override;
    void* getRawBuffer(INDEX start, int len, void* buf) const override;
    int* getDecimal32Buffer(INDEX start, int len, int scale, int* buf) const override;
    long long* getDecimal64Buffer(INDEX start, int len, int scale, long long* buf) const override;
    __int128* getDecimal128Buffer(INDEX start, int len, int scale, __int128* buf) const override;
    // Each setter is refused with checkWritable() on a view that is not writable; otherwise the
    // position is shifted by offset_ and the write lands in the source, where every other holder
    // of the source sees it.
    void setBool(INDEX index, char v) override;
    void setChar(INDEX index, char v) override;
    void setShort(INDEX index, short v) override;
    void setInt(INDEX index, int v) override;
    void setLong(INDEX index, long long v) override;
    void setIndex(INDEX index, INDEX v) override;
    void setFloat(INDEX index, float v) override;
    void setDouble(INDEX index, double v) override;
    void setString(INDEX index, const std::string& v) override;
    void setString(INDEX index, const KelvaString& v) override;
    void setBinary(INDEX index, int unit_length, const unsigned char* bytes) override;
    void setNull(INDEX index) override;
    void setDecimal32(INDEX index, int scale, int v) override;
    void setDecimal64(INDEX index, int scale, long long v) override;
    void setDecimal128(INDEX index, int scale, __int128 v) override;
    // Run setters refuse a run outside the view by returning false, but a view that is not
    // writable still throws, as the single-element setters do.
    bool setBool(INDEX start, int len, const char* buf) override;
    bool setChar(INDEX start, int len, const char* buf) override;
    bool setShort(INDEX start, int len, const short* buf) override;
    bool setInt(INDEX start, int len, const int* buf) override;
    bool setLong(INDEX start, int len, const long long* buf) override;
    bool setIndex(INDEX start, int len, const INDEX* buf) override;
    bool setFloat(INDEX start, int len, const float* buf) override;
    bool setDouble(INDEX start, int len, const double* buf) override;
    bool setString(INDEX start, int len, const std::string* buf) override;
    bool setString(INDEX start, int len, char* const* buf) override;
    bool setBinary(INDEX start, int len, int unit_length, const unsigned char* buf) override;
    bool setRawData(INDEX start, int len, const void* buf) override;
    bool setDecimal32(INDEX start, int len, int scale, const int* buf) override;
    bool setDecimal64(INDEX start, int len, int scale, const long long* buf) override;
    bool setDecimal128(INDEX start, int len, int scale, const __int128* buf) override;

protected:
    /// A view of source from offset: length elements, or all of them when owner is true
    /// (the size then follows the source). The header takes form and the source's type.
    ForwardingVector(DATA_FORM form, const VectorSP& source, INDEX offset, INDEX length, bool writable, bool owner);

    /// The source position of element index; throws when it lies outside the view.
    INDEX element(INDEX index) const;
    // Tells whether [start, start + len) lies inside the view without throwing; with a view of 5
    // elements, start 3 and len 2 fit, while start 3 and len 3 do not. len is a long long so a
    // computed length can be passed in without narrowing.
    bool inView(INDEX start, long long len) const;
    // The throwing form of inView(), for the paths that must fail loudly: single elements and
    // pointer accessors.
    void checkView(INDEX start, long long len) const;
    // method is the name placed in the "Immutable sub vector doesn't support method <name>"
    // message, so each setter passes its own name.
    void checkWritable(const char* method) const;
    /// Positions shifted into the source; those outside the view become -1.
    std::vector<INDEX> shiftPositions(const INDEX* indices, int len) const;
    /// The source as a Constant, where Vector's overloads would hide Constant's.
    Constant* inner() const noexcept { return source_.get(); }
    /// A plain vector holding a copy of the elements.
    ConstantSP copyElements() const;

    // The vector that holds the elements; reads and writes of the view act on its storage, so it
    // has to outlive any pointer or reference the view hands out.
    VectorSP source_;
    // Added to every view position before it reaches the source; it is the same for the whole life
    // of the view.
    INDEX offset_;
    // The element count of a view that is not an owner; an owner's size is taken from the source
    // instead.
    INDEX length_;
    bool writable_;
    // Picks how size() is found: true lets the view span the source and follow its size, false
    // fixes it at length_.
    bool owner_;
};

}  // namespace kva
