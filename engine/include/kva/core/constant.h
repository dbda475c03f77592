// Constant: the base of every engine value, with the default answer of every operation.
//
// Header word (after the count): bits 0-7 flags (3 when built; bit 0 cleared when a
// holder such as a Python wrapper keeps the value; bit 4 the "nothing" mark), bits 8-11
// DATA_FORM, bits 16-23 DATA_TYPE, bits 24-31 DATA_CATEGORY. A subclass overrides what its
// form and type support; every other operation throws a fixed message, answers a neutral
// value or forwards to a more general operation of the same object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kva/core/kelva_string.h"
#include "kva/fwd.h"

namespace kva {

// Subclasses must supply getString(), getStorageType(), getInstance() and getValue(), the four
// pure virtual operations; every other operation has a default, and the inline accessors decode
// header_ without a virtual call.
class KVA_API Constant : public Object {
public:
    // Bit 0, read by isTemporary. makeHeader always sets it together with FLAG_BUILT, so a value
    // built from form, type and category starts temporary until setTemporary(false) clears it.
    static constexpr std::uint32_t FLAG_TEMPORARY = 0x01;
    // Bit 1. Nothing in this class reads or clears it; it is set only through the 0x03 constant in
    // makeHeader.
    static constexpr std::uint32_t FLAG_BUILT = 0x02;
    // Bit 4 of the flag byte, read by isNothing and changed by setNothing; makeHeader never sets
    // it.
    static constexpr std::uint32_t FLAG_NOTHING = 0x10;

    /// The shared empty string returned by string references of values without text.
    static const KelvaString DEMPTY;

    // The word is taken as given, with no masking, so the caller owns every bit. The flags are not
    // forced to 3 here, unlike the form/type/category constructor.
    explicit Constant(std::uint32_t header) : header_(header) {}
    // The flag byte starts at 0x03 (temporary and built), because makeHeader ORs that constant in.
    Constant(DATA_FORM form, DATA_TYPE type, DATA_CATEGORY category)
        : header_(makeHeader(form, type, category)) {}
    // The whole header, flags included, is copied, so a copy of a held value also has bit 0
    // cleared. The Object base is default-constructed, not copied from o.
    Constant(const Constant& o) : Object(), header_(o.header_) {}
    ~Constant() override = default;

    // Each field is masked before shifting, so an out-of-range input cannot spill into a
    // neighbour: form 17 becomes 1. Bits 12-15 are always zero. Example: form 1, type 4, category
    // 2 gives 0x03 | 0x100 | 0x40000 | 0x2000000 = 0x02040103.
    static constexpr std::uint32_t makeHeader(int form, int type, int category) {
        return 0x03u | (static_cast<std::uint32_t>(form & 0xF) << 8) |
               (static_cast<std::uint32_t>(type & 0xFF) << 16) |
               (static_cast<std::uint32_t>(category & 0xFF) << 24);
    }

    // Header word: read without a virtual call.
    std::uint32_t getHeader() const { return header_; }
    // Reads bits 8-11; a value of 0x02040103 gives form 1.
    DATA_FORM getForm() const { return static_cast<DATA_FORM>((header_ >> 8) & 0xF); }
    DATA_TYPE getType() const { return static_cast<DATA_TYPE>((header_ >> 16) & 0xFF); }
    // Keeps only the low 6 bits of the type byte, so bits 6 and 7 are dropped: type 0x45 gives 5,
    // and so does 0x05.
    DATA_TYPE getRawType() const { return static_cast<DATA_TYPE>(getType() & 0x3F); }
    // The shift leaves only the top byte, so the 0xFF mask changes nothing; 0x02040103 gives
    // category 2.
    DATA_CATEGORY getCategory() const { return static_cast<DATA_CATEGORY>((header_ >> 24) & 0xFF); }
    // The low byte only; on a fresh header it is 0x03.
    std::uint32_t getFlags() const { return header_ & 0xFF; }
    // These form tests compare getForm() alone and ignore type and category. A value whose form
    // was rewritten with setForm answers by its new form.
    bool isScalar() const { return getForm() == DF_SCALAR; }
    bool isVector() const { return getForm() == DF_VECTOR; }
    bool isPair() const { return getForm() == DF_PAIR; }
    bool isMatrix() const { return getForm() == DF_MATRIX; }
    bool isArray() const { return getForm() == DF_VECTOR; }
    bool isSet() const { return getForm() == DF_SET; }
    bool isDictionary() const { return getForm() == DF_DICTIONARY; }
    bool isTable() const { return getForm() == DF_TABLE; }
    // Tests bit 0 only. A copy keeps whatever state the source had, because the copy constructor
    // copies the flags.
    bool isTemporary() const { return (header_ & FLAG_TEMPORARY) != 0; }
    // Goes through setFlag, so only bit 0 changes.
    void setTemporary(bool on) { setFlag(FLAG_TEMPORARY, on); }
    bool isNothing() const { return (header_ & FLAG_NOTHING) != 0; }
    // Goes through setFlag; only bit 4 changes, and the form, type and category bits stay as they
    // are.
    void setNothing(bool on) { setFlag(FLAG_NOTHING, on); }
    /// Rewrite the form bits (conversions view a matrix as a flat vector for a moment).
    void setForm(DATA_FORM form) { header_ = (header_ & ~0xF00u) | (static_cast<std::uint32_t>(form & 0xF) << 8); }
    // Clears bits 16-23, then writes the new type masked to 8 bits. Flags, form and category are
    // untouched. Example: 0x02040103 with type 9 becomes 0x02090103.
    void setType(DATA_TYPE type) { header_ = (header_ & ~0xFF0000u) | (static_cast<std::uint32_t>(type & 0xFF) << 16); }
    // The category is cast to 32-bit unsigned before the shift by 24. A category of 0x80 therefore
    // lands in bit 31 without a signed shift overflow.
    void setCategory(DATA_CATEGORY c) { header_ = (header_ & ~0xFF000000u) | (static_cast<std::uint32_t>(c & 0xFF) << 24); }

    // Values, copies and text.
    virtual ConstantSP getValue(Heap* heap) const;
    virtual ConstantSP getValue(Heap* heap, ConstantSP& result) const;
    virtual ConstantSP getReference(Heap* heap);
    virtual ConstantSP getReference(Heap* heap, ConstantSP& result);
    virtual std::string getScript() const;
    virtual std::string getScript(Heap* heap) const;
    // Table overrides this to answer true; every other value answers false here.
    virtual bool isTableObject() const { return false; }
    virtual ConstantSP getIterator(const ConstantSP& self) const;
    virtual ConstantSP next();
    virtual std::uint64_t hash() const;
    virtual bool equal(const ConstantSP& value) const;
    // Table overrides this and takes the name when header bit 0 or its pending-name flag is set;
    // the answer tells the caller whether the name was taken.
    virtual bool offerName(const std::string& name);

    // One value of a type.
    virtual char getBool() const;
    virtual char getChar() const;
    virtual short getShort() const;
    virtual int getInt() const;
    virtual long long getLong() const;
    virtual INDEX getIndex() const;
    virtual float getFloat() const;
    virtual double getDouble() const;
    // One of the four operations every concrete value must define; the overload with a Heap is
    // separate and virtual in its own right.
    virtual std::string getString() const = 0;
    virtual std::string getString(Heap* heap) const;
    virtual const KelvaString& getStringReference() const;
    virtual Guid getInt128() const;
    virtual const unsigned char* getBinary() const;
    virtual bool isNull() const;
    // The scalar decimal getters take the scale the caller wants the result in, not the value's
    // own scale.
    virtual int getDecimal32(int scale) const;
    virtual long long getDecimal64(int scale) const;
    virtual __int128 getDecimal128(int scale) const;

    virtual void setBool(char v);
    virtual void setChar(char v);
    virtual void setShort(short v);
    virtual void setInt(int v);
    virtual void setLong(long long v);
    virtual void setIndex(INDEX v);
    virtual void setFloat(float v);
    virtual void setDouble(double v);
    virtual void setString(const std::string& v);
    virtual void setString(const KelvaString& v);
    virtual void setBinary(const unsigned char* bytes, int unit_length);
    // Clearing a scalar to null is separate from the element form setNull(INDEX), which names a
    // position.
    virtual void setNull();

    // One element.
    virtual char getBool(INDEX index) const;
    virtual char getChar(INDEX index) const;
    virtual short getShort(INDEX index) const;
    virtual int getInt(INDEX index) const;
    virtual long long getLong(INDEX index) const;
    virtual INDEX getIndex(INDEX index) const;
    virtual float getFloat(INDEX index) const;
    virtual double getDouble(INDEX index) const;
    virtual std::string getString(INDEX index) const;
    virtual const KelvaString& getStringReference(INDEX index) const;
    virtual Guid getInt128(INDEX index) const;
    virtual const unsigned char* getBinary(INDEX index) const;
    virtual bool isNull(INDEX index) const;
    virtual int getDecimal32(INDEX index, int scale) const;
    virtual long long getDecimal64(INDEX index, int scale) const;
    virtual __int128 getDecimal128(INDEX index, int scale) const;

    // Element and sub-value access.
    virtual ConstantSP get(INDEX index) const;
    virtual ConstantSP get(INDEX column, INDEX row) const;
    // Dictionary forwards this overload to getMember, so indexing a dictionary looks a key up.
    virtual ConstantSP get(const ConstantSP& index) const;
    virtual bool get(const ConstantSP& index, ConstantSP& result) const;
    virtual ConstantSP getColumn(INDEX index) const;
    virtual ConstantSP getRow(INDEX index) const;
    virtual ConstantSP getItem(INDEX index) const;
    virtual ConstantSP getItem(INDEX index, ConstantSP& result) const;
    virtual ConstantSP getItems(const ConstantSP& index) const;
    virtual bool getItems(const ConstantSP& index, ConstantSP& result) const;
    virtual ConstantSP getWindow(INDEX col_start, int col_length, INDEX row_start, int row_length) const;
    virtual ConstantSP getSlice(const ConstantSP& row_index, const ConstantSP& col_index) const;
    virtual ConstantSP getRowLabel() const;
    virtual ConstantSP getColumnLabel() const;

    // Runs of elements (start, length, buffer); answer whether they could.
    virtual bool isNull(INDEX start, int len, char* buf) const;
    virtual bool isValid(INDEX start, int len, char* buf) const;
    virtual bool getBool(INDEX start, int len, char* buf) const;
    virtual bool getChar(INDEX start, int len, char* buf) const;
    virtual bool getShort(INDEX start, int len, short* buf) const;
    virtual bool getInt(INDEX start, int len, int* buf) const;
    virtual bool getLong(INDEX start, int len, long long* buf) const;
    virtual bool getIndex(INDEX start, int len, INDEX* buf) const;
    virtual bool getFloat(INDEX start, int len, float* buf) const;
    virtual bool getDouble(INDEX start, int len, double* buf) const;
    // base is the symbol table the codes refer to; the insert flag is passed through to the
    // subclass unchanged.
    virtual bool getSymbol(INDEX start, int len, int* buf, SymbolBase* base, bool insert) const;
    virtual bool getString(INDEX start, int len, std::string_view* buf) const;
    virtual bool getString(INDEX start, int len, char** buf) const;
    virtual bool getBinary(INDEX start, int len, int unit_length, unsigned char* buf) const;
    virtual bool getDecimal32(INDEX start, int len, int scale, int* buf) const;
    virtual bool getDecimal64(INDEX start, int len, int scale, long long* buf) const;
    virtual bool getDecimal128(INDEX start, int len, int scale, __int128* buf) const;

    // Lists of positions (indices, length, buffer).
    virtual bool isNull(const INDEX* indices, int len, char* buf) const;
    virtual bool isValid(const INDEX* indices, int len, char* buf) const;
    virtual bool getBool(const INDEX* indices, int len, char* buf) const;
    virtual bool getChar(const INDEX* indices, int len, char* buf) const;
    virtual bool getShort(const INDEX* indices, int len, short* buf) const;
    virtual bool getInt(const INDEX* indices, int len, int* buf) const;
    virtual bool getLong(const INDEX* indices, int len, long long* buf) const;
    virtual bool getIndex(const INDEX* indices, int len, INDEX* buf) const;
    virtual bool getFloat(const INDEX* indices, int len, float* buf) const;
    virtual bool getDouble(const INDEX* indices, int len, double* buf) const;
    virtual bool getSymbol(const INDEX* indices, int len, int* buf, SymbolBase* base, bool insert) const;
    virtual bool getString(const INDEX* indices, int len, std::string_view* buf) const;
    virtual bool getString(const INDEX* indices, int len, char** buf) const;
    virtual bool getBinary(const INDEX* indices, int len, int unit_length, unsigned char* buf) const;
    virtual bool getDecimal32(const INDEX* indices, int len, int scale, int* buf) const;
    virtual bool getDecimal64(const INDEX* indices, int len, int scale, long long* buf) const;
    virtual bool getDecimal128(const INDEX* indices, int len, int scale, __int128* buf) const;

    // Read-only pointers: into the value's own storage when its layout matches, else into buf.
    virtual const char* getBoolConst(INDEX start, int len, char* buf) const;
    virtual const char* getCharConst(INDEX start, int len, char* buf) const;
    virtual const short* getShortConst(INDEX start, int len, short* buf) const;
    virtual const int* getIntConst(INDEX start, int len, int* buf) const;
    virtual const long long* getLongConst(INDEX start, int len, long long* buf) const;
    virtual const INDEX* getIndexConst(INDEX start, int len, INDEX* buf) const;
    virtual const float* getFloatConst(INDEX start, int len, float* buf) const;
    virtual const double* getDoubleConst(INDEX start, int len, double* buf) const;
    virtual const int* getSymbolConst(INDEX start, int len, int* buf, SymbolBase* base, bool insert) const;
    virtual const std::string_view* getStringConst(INDEX start, int len, std::string_view* buf) const;
    virtual char** getStringConst(INDEX start, int len, char** buf) const;
    virtual const unsigned char* getBinaryConst(INDEX start, int len, int unit_length, unsigned char* buf) const;
    virtual const int* getDecimal32Const(INDEX start, int len, int scale, int* buf) const;
    virtual const long long* getDecimal64Const(INDEX start, int len, int scale, long long* buf) const;
    virtual const __int128* getDecimal128Const(INDEX start, int len, int scale, __int128* buf) const;

    // Writable pointers: into storage when possible; write back with the run setters.
    virtual char* getBoolBuffer(INDEX start, int len, char* buf) const;
    virtual char* getCharBuffer(INDEX start, int len, char* buf) const;
    virtual short* getShortBuffer(INDEX start, int len, short* buf) const;
    virtual int* getIntBuffer(INDEX start, int len, int* buf) const;
    virtual long long* getLongBuffer(INDEX start, int len, long long* buf) const;
    virtual INDEX* getIndexBuffer(INDEX start, int len, INDEX* buf) const;
    virtual float* getFloatBuffer(INDEX start, int len, float* buf) const;
    virtual double* getDoubleBuffer(INDEX start, int len, double* buf) const;
    virtual unsigned char* getBinaryBuffer(INDEX start, int len, int unit_length, unsigned char* buf) const;
    virtual void* getRawBuffer(INDEX start, int len, void* buf) const;
    virtual int* getDecimal32Buffer(INDEX start, int len, int scale, int* buf) const;
    virtual long long* getDecimal64Buffer(INDEX start, int len, int scale, long long* buf) const;
    virtual __int128* getDecimal128Buffer(INDEX start, int len, int scale, __int128* buf) const;

    // Serialization (code form and marshalled bytes).
    virtual void serialize(ByteArrayCodeBuffer& buffer) const;
    // Marshalled form: the answer and the out parameters num_element and partial report how far
    // serialization got within buf_size bytes, starting at index_start.
    virtual int serialize(char* buf, int buf_size, INDEX index_start, int offset, int& num_element, int& partial) const;
    virtual int deserialize(DataInputStream* in, INDEX index_start, int target_num_element, int& num_element);

    virtual void nullFill(const ConstantSP& value);

    // Setters of one element.
    virtual void setBool(INDEX index, char v);
    virtual void setChar(INDEX index, char v);
    virtual void setShort(INDEX index, short v);
    virtual void setInt(INDEX index, int v);
    virtual void setLong(INDEX index, long long v);
    virtual void setIndex(INDEX index, INDEX v);
    virtual void setFloat(INDEX index, float v);
    virtual void setDouble(INDEX index, double v);
    virtual void setString(INDEX index, const std::string& v);
    virtual void setString(INDEX index, const KelvaString& v);
    virtual void setBinary(INDEX index, int unit_length, const unsigned char* bytes);
    virtual void setNull(INDEX index);
    virtual void setDecimal32(INDEX index, int scale, int v);
    virtual void setDecimal64(INDEX index, int scale, long long v);
    virtual void setDecimal128(INDEX index, int scale, __int128 v);

    // Dictionary overrides the ConstantSP-index overload to map keys to values, and it leaves the
    // position-based overloads as they are here.
    virtual bool set(INDEX index, const ConstantSP& value, INDEX value_index);
    virtual bool set(INDEX index, const ConstantSP& value);
    virtual bool set(INDEX column, INDEX row, const ConstantSP& value);
    virtual bool set(const ConstantSP& index, const ConstantSP& value);
    virtual bool setItem(INDEX index, const ConstantSP& value);
    virtual bool assign(const ConstantSP& value);

    // Setters of runs (start, length, buffer).
    virtual bool setBool(INDEX start, int len, const char* buf);
    virtual bool setChar(INDEX start, int len, const char* buf);
    virtual bool setShort(INDEX start, int len, const short* buf);
    virtual bool setInt(INDEX start, int len, const int* buf);
    virtual bool setLong(INDEX start, int len, const long long* buf);
    virtual bool setIndex(INDEX start, int len, const INDEX* buf);
    virtual bool setFloat(INDEX start, int len, const float* buf);
    virtual bool setDouble(INDEX start, int len, const double* buf);
    virtual bool setString(INDEX start, int len, const std::string* buf);
    virtual bool setString(INDEX start, int len, char* const* buf);
    virtual bool setBinary(INDEX start, int len, int unit_length, const unsigned char* buf);
    virtual bool setRawData(INDEX start, int len, const void* buf);
    virtual bool setDecimal32(INDEX start, int len, int scale, const int* buf);
    virtual bool setDecimal64(INDEX start, int len, int scale, const long long* buf);
    virtual bool setDecimal128(INDEX start, int len, int scale, const __int128* buf);

    virtual bool add(INDEX start, INDEX len, long long inc);
    virtual bool add(INDEX start, INDEX len, double inc);
    // Compares element index with target; the sign of the answer gives the order.
    virtual int compare(INDEX index, const ConstantSP& target) const;

    // Null flags: readNullFlag is the may-hold-nulls flag; hasNull really looks.
    virtual bool readNullFlag() const;
    virtual void writeNullFlag(bool flag);
    // Not const, unlike readNullFlag.
    virtual bool hasNull();
    virtual bool hasNull(INDEX start, INDEX length);

    // Shape.
    virtual INDEX size() const;
    virtual INDEX count() const;
    virtual INDEX rows() const;
    virtual INDEX uncompressedRows() const;
    virtual INDEX columns() const;

    // Members of containers.
    virtual ConstantSP getMember(const ConstantSP& key) const;
    // AbstractTable answers with the column of that name, and Dictionary with the value of a
    // STRING or SYMBOL key.
    virtual ConstantSP getMember(const std::string& key) const;
    virtual ConstantSP keys() const;
    virtual ConstantSP values() const;
    virtual ConstantSP getMethod(const std::string& name) const;
    virtual ConstantSP getOperator(const std::string& name, bool unary) const;
    virtual bool contain(const ConstantSP& target, const ConstantSP& result) const;

    // Metadata.
    virtual long long getAllocatedMemory() const;
    // Pure virtual; Table answers DT_DICTIONARY, and Dictionary and AbstractStreamEngine override
    // it in their own way.
    virtual DATA_TYPE getStorageType() const = 0;
    // The scale of decimal values. getExtraParamForType forwards here, and Dictionary answers its
    // value scale.
    virtual int getTypeScale() const;
    virtual ConstantSP getInstance() const = 0;
    virtual ConstantSP getValue() const = 0;
    // Set answers with its own base; the default is not shown in this header.
    virtual SymbolBaseSP getSymbolBase() const;
    /// Return the storage of a contiguous vector, or null.
    virtual void* storageAddress() const;
    /// Return true for values the engine treats as the same kind of object when undefining.
    virtual int getObjectKind() const;

    // Names used by the conversion layer for the operations above.
    int getExtraParamForType() const { return getTypeScale(); }
    // A reference, not a copy. For values without text the documented answer is the shared DEMPTY.
    const KelvaString& getKelvaString() const { return getStringReference(); }
    // The conversion-layer names forward to readNullFlag and writeNullFlag, so a subclass
    // overrides those and not these non-virtual wrappers.
    bool getNullFlag() const { return readNullFlag(); }
    void setNullFlag(bool flag) { writeNullFlag(flag); }

protected:
    // bit is a mask, so passing 0x11 sets or clears bits 0 and 4 together; it is used by
    // setTemporary and setNothing.
    void setFlag(std::uint32_t bit, bool on) { header_ = on ? (header_ | bit) : (header_ & ~bit); }
    /// Throw the message naming an unimplemented decimal operation.
    [[noreturn]] void throwDecimalUnsupported(const char* operation) const;

    // Layout as in the file header; no accessor reads or writes bits 12-15, and only the setters
    // and setFlag change it after construction.
    std::uint32_t header_;
};

}  // namespace kva
