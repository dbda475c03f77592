// String, blob and symbol vectors, and the factories Util::createVector calls for the
// non-fixed-width types.
//
// StringVector (STRING, BLOB): one contiguous buffer of KelvaString cells; each long text
// owns its own buffer. The null is the empty string. Zero bytes inside a text are kept.
// SymbolVector (SYMBOL): int indexes into a SymbolBase shared through SmartPointer; index
// 0 ("") is the null. Every index the vector holds is valid for its base: appends and
// setters refuse other indexes before changing anything.
#pragma once

#include <string>
#include <string_view>

#include "kva/core/api.h"
#include "kva/vector/vector.h"

namespace kva {

/// Create a STRING or BLOB vector of size empty strings with room for capacity.
KVA_API Vector* createStringVector(DATA_TYPE type, INDEX size, INDEX capacity);
/// Create a SYMBOL vector of size "" symbols over base (a new base when base is empty).
KVA_API Vector* createSymbolVector(const SymbolBaseSP& base, INDEX size, INDEX capacity);
/// Create an ANY vector of size VOID elements with room for capacity.
KVA_API Vector* createAnyVector(INDEX size, INDEX capacity);

/// Operations the two string-holding vectors share; the derived class says how a cell
/// reads and writes.
class KVA_API TextVector : public Vector {
public:
    using Vector::Vector;

    using Constant::getString;
    using Constant::getStringConst;
    using Constant::isNull;
    using Constant::isValid;
    using Constant::set;
    using Constant::setString;
    using Vector::append;
    using Vector::getString;
    using Vector::reverse;

    std::string getString() const override;
    std::string getString(INDEX index) const override;
    bool getString(INDEX start, int len, std::string_view* buf) const override;
    bool getString(INDEX start, int len, char** buf) const override;
    bool getString(const INDEX* indices, int len, std::string_view* buf) const override;
    bool getString(const INDEX* indices, int len, char** buf) const override;
    const std::string_view* getStringConst(INDEX start, int len, std::string_view* buf) const override;
    char** getStringConst(INDEX start, int len, char** buf) const override;

    bool isNull(INDEX index) const override;
    bool isNull(INDEX start, int len, char* buf) const override;
    bool isValid(INDEX start, int len, char* buf) const override;
    bool isNull(const INDEX* indices, int len, char* buf) const override;
    bool isValid(const INDEX* indices, int len, char* buf) const override;
    bool hasNull() override;
    bool hasNull(INDEX start, INDEX length) override;
    bool readNullFlag() const override { return null_flag_; }
    void writeNullFlag(bool flag) override { null_flag_ = flag; }

    bool appendString(const std::string* buf, int count) override;
    bool appendString(const char* const* buf, int count) override;
    bool appendString(const std::string_view* buf, int count) override;
    bool appendString(const KelvaString* buf, int count) override;
    bool append(const ConstantSP& value, INDEX start, INDEX length) override;

    void setString(INDEX index, const std::string& v) override;
    void setString(INDEX index, const KelvaString& v) override;
    bool setString(INDEX start, int len, const std::string* buf) override;
    bool setString(INDEX start, int len, char* const* buf) override;
    void setNull(INDEX index) override;
    bool set(INDEX index, const ConstantSP& value) override;
    void fill(INDEX start, INDEX len, const ConstantSP& value, INDEX value_offset = 0) override;
    void nullFill(const ConstantSP& value) override;

    /// Gather: a scalar position gives one element, a vector of positions a new vector;
    /// positions outside the vector give the null text.
    ConstantSP get(const ConstantSP& index) const override;
    using Vector::get;

    std::uint64_t hash() const override;
    bool equal(const ConstantSP& value) const override;
    int compare(INDEX index, const ConstantSP& target) const override;
    INDEX find(const ConstantSP& target) const override;
    bool isFastMode() const override { return true; }

protected:
    /// Return the text of cell index (valid until the cell changes).
    virtual std::string_view textAt(INDEX index) const = 0;
    /// Return the NUL-terminated text of cell index.
    virtual const char* cStringAt(INDEX index) const = 0;
    /// Append count texts; all or nothing.
    virtual void appendTexts(const std::string_view* texts, int count) = 0;
    /// Overwrite cells [start, start + count) with texts.
    virtual void setTexts(INDEX start, const std::string_view* texts, int count) = 0;

    /// Throw when [start, start + len) is not inside the vector.
    void checkRange(INDEX start, INDEX len) const;

    // False only when the vector holds no null.
    bool null_flag_ = false;
};

/// STRING (18) or BLOB (32) vector.
class KVA_API StringVector : public TextVector {
public:
    StringVector(DATA_TYPE type, INDEX size, INDEX capacity);
    /// Adopt cells, a buffer of granted_bytes from kva::memory::allocate whose first size
    /// cells the caller constructed; contains_null must say whether any of them is empty.
    /// Lets a caller build the cells of a large vector on several threads.
    StringVector(DATA_TYPE type, INDEX size, KelvaString* cells, std::size_t granted_bytes, bool contains_null);
    StringVector(const StringVector& other);
    ~StringVector() override;

    using TextVector::get;
    using TextVector::getStringReference;
    using TextVector::getSymbol;

    INDEX size() const override { return size_; }
    ConstantSP get(INDEX index) const override;
    const KelvaString& getStringReference(INDEX index) const override;
    bool getSymbol(INDEX start, int len, int* buf, SymbolBase* base, bool insert) const override;
    const int* getSymbolConst(INDEX start, int len, int* buf, SymbolBase* base, bool insert) const override;

    void resize(INDEX size) override;
    void reserve(INDEX capacity) override;
    void clear() override;
    bool remove(INDEX count) override;
    void reverse(INDEX start, INDEX length) override;
    INDEX getCapacity() const override { return capacity_; }
    void* getDataArray() const override { return cells_; }
    ConstantSP getSubVector(INDEX start, INDEX length) const override;

    long long getAllocatedMemory() const override;
    DATA_TYPE getStorageType() const override { return DT_STRING; }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;

protected:
    std::string_view textAt(INDEX index) const override { return cells_[index].view(); }
    const char* cStringAt(INDEX index) const override { return cells_[index].c_str(); }
    void appendTexts(const std::string_view* texts, int count) override;
    void setTexts(INDEX start, const std::string_view* texts, int count) override;

private:
    void growTo(INDEX required);

    KelvaString* cells_ = nullptr;
    INDEX size_ = 0;
    INDEX capacity_ = 0;
    std::size_t granted_bytes_ = 0;
};

/// SYMBOL (17) vector: int indexes into a shared SymbolBase.
class KVA_API SymbolVector : public TextVector {
public:
    /// Create size "" symbols over base (a new base when base is empty).
    SymbolVector(const SymbolBaseSP& base, INDEX size, INDEX capacity);
    /// Adopt indexes, a buffer of granted_bytes from kva::memory::allocate holding size
    /// indexes of base (which must not be empty). Throws RuntimeException, leaving the buffer
    /// to the caller, when an index is not a symbol of base.
    SymbolVector(const SymbolBaseSP& base, INDEX size, int* indexes, std::size_t granted_bytes);
    SymbolVector(const SymbolVector& other);
    ~SymbolVector() override;

    using TextVector::append;
    using TextVector::get;
    using TextVector::getInt;
    using TextVector::getStringReference;
    using TextVector::getSymbol;
    using TextVector::setInt;

    INDEX size() const override { return size_; }
    ConstantSP get(INDEX index) const override;
    const KelvaString& getStringReference(INDEX index) const override;
    SymbolBaseSP getSymbolBase() const override { return base_; }

    // Symbol indexes.
    int getInt(INDEX index) const override;
    bool getInt(INDEX start, int len, int* buf) const override;
    bool getInt(const INDEX* indices, int len, int* buf) const override;
    const int* getIntConst(INDEX start, int len, int* buf) const override;
    bool getSymbol(INDEX start, int len, int* buf, SymbolBase* base, bool insert) const override;
    const int* getSymbolConst(INDEX start, int len, int* buf, SymbolBase* base, bool insert) const override;
    void setInt(INDEX index, int v) override;
    bool setInt(INDEX start, int len, const int* buf) override;
    /// Append symbol indexes of this vector's base; INT_NULL becomes the null symbol 0.
    bool appendInt(const int* buf, int count) override;

    bool append(const ConstantSP& value, INDEX start, INDEX length) override;

    void resize(INDEX size) override;
    void reserve(INDEX capacity) override;
    void clear() override;
    bool remove(INDEX count) override;
    void reverse(INDEX start, INDEX length) override;
    INDEX getCapacity() const override { return capacity_; }
    void* getDataArray() const override { return indexes_; }
    ConstantSP getSubVector(INDEX start, INDEX length) const override;

    long long getAllocatedMemory() const override;
    DATA_TYPE getStorageType() const override { return DT_INT; }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;

protected:
    std::string_view textAt(INDEX index) const override;
    const char* cStringAt(INDEX index) const override;
    void appendTexts(const std::string_view* texts, int count) override;
    void setTexts(INDEX start, const std::string_view* texts, int count) override;

private:
    void growTo(INDEX required);
    /// Throw unless every index in buf is valid for the base (INT_NULL allowed).
    void checkIndexes(const int* buf, int count) const;
    /// Append len symbols of another SYMBOL vector, re-mapping them when its base differs.
    void appendSymbols(const SymbolVector& source, INDEX start, INDEX len);

    SymbolBaseSP base_;
    // base_.get(), never null; read on every element access.
    SymbolBase* symbols_;
    int* indexes_ = nullptr;
    INDEX size_ = 0;
    INDEX capacity_ = 0;
    std::size_t granted_bytes_ = 0;
};

}  // namespace kva
