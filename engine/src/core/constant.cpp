// Default answers of Constant: a fixed message, a neutral value, or a forward.
#include "kva/core/constant.h"

#include <cstdio>

namespace kva {

// A shared empty string with static storage, so the references returned by the getStringReference
// defaults stay valid for the life of the program.
const KelvaString Constant::DEMPTY;

// The owner whose decrement takes the count from 1 to 0 deletes the object. Acq_rel ordering makes
// the writes of other owners visible before the deletion. Because of delete this, every Object
// released this way must have come from new.
void Object::release() noexcept {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

RefCountHelper* RefCountHelper::inst_ = nullptr;

// Example: source "INT" and target "STRING" give "cast from type<INT> to type<STRING> is not
// allowed".
void throwBadCast(const char* source_name, const char* target_name) {
    throw RuntimeException(std::string("cast from type<") + source_name + "> to type<" + target_name +
                           "> is not allowed");
}

namespace {
// Never returns, so defaults that must return a value can end with a call to it.
[[noreturn]] void fail(const char* message) { throw RuntimeException(message); }
}  // namespace

// Type and form are printed as numeric codes, and 16 bytes hold any int with its sign and
// terminator. Example: type 4 and form 0 for getDecimal32 give "Data type [4] form [0] does not
// implement `getDecimal32`".
void Constant::throwDecimalUnsupported(const char* operation) const {
    char type_text[16];
    char form_text[16];
    std::snprintf(type_text, sizeof(type_text), "%d", static_cast<int>(getType()));
    std::snprintf(form_text, sizeof(form_text), "%d", static_cast<int>(getForm()));
    throw RuntimeException(std::string("Data type [") + type_text + "] form [" + form_text +
                           "] does not implement `" + operation + "`");
}

// The Heap overloads ignore the heap; the result forms also store the value in result and return
// it.
ConstantSP Constant::getValue(Heap*) const { return getValue(); }
ConstantSP Constant::getValue(Heap*, ConstantSP& result) const {
    result = getValue();
    return result;
}
// With no reference form of its own, a constant answers with getValue.
ConstantSP Constant::getReference(Heap*) { return getValue(); }
ConstantSP Constant::getReference(Heap*, ConstantSP& result) {
    result = getValue();
    return result;
}
std::string Constant::getScript() const { return getString(); }
std::string Constant::getScript(Heap*) const { return getScript(); }
// Iteration is unsupported by default, and both calls throw.
ConstantSP Constant::getIterator(const ConstantSP&) const { fail("getIterator method not supported."); }
ConstantSP Constant::next() { fail("next method not supported."); }
// Hashing and equality both go by identity: only the same object is equal, and it hashes by its
// address.
std::uint64_t Constant::hash() const { return reinterpret_cast<std::uintptr_t>(this); }
bool Constant::equal(const ConstantSP& value) const { return value.get() == this; }
// By default, a constant refuses every name offered to it.
bool Constant::offerName(const std::string&) { return false; }

// A type with no scalar value of the requested kind throws on each of these reads.
char Constant::getBool() const { fail("The object can't be converted to boolean scalar."); }
char Constant::getChar() const { fail("The object can't be converted to char scalar."); }
short Constant::getShort() const { fail("The object can't be converted to short scalar."); }
int Constant::getInt() const { fail("The object can't be converted to int scalar."); }
long long Constant::getLong() const { fail("The object can't be converted to long scalar."); }
INDEX Constant::getIndex() const { fail("The object can't be converted to index scalar."); }
float Constant::getFloat() const { fail("The object can't be converted to float scalar."); }
double Constant::getDouble() const { fail("The object can't be converted to double scalar."); }
// The Heap overload ignores the heap.
std::string Constant::getString(Heap*) const { return getString(); }
// Returns the shared empty string instead of throwing.
const KelvaString& Constant::getStringReference() const { return DEMPTY; }
Guid Constant::getInt128() const { fail("The object can't be converted to int128 scalar."); }
const unsigned char* Constant::getBinary() const { fail("The object can't be converted to int128 scalar."); }
// By default, nothing is null.
bool Constant::isNull() const { return false; }
// Decimal reads throw with the type and form codes rather than a fixed message.
int Constant::getDecimal32(int) const { throwDecimalUnsupported("getDecimal32"); }
long long Constant::getDecimal64(int) const { throwDecimalUnsupported("getDecimal64"); }
__int128 Constant::getDecimal128(int) const { throwDecimalUnsupported("getDecimal128"); }

// By default, writes are silently dropped, unlike reads, which throw; a type that does not
// override a setter keeps its old value.
void Constant::setBool(char) {}
void Constant::setChar(char) {}
void Constant::setShort(short) {}
void Constant::setInt(int) {}
void Constant::setLong(long long) {}
void Constant::setIndex(INDEX) {}
void Constant::setFloat(float) {}
void Constant::setDouble(double) {}
void Constant::setString(const std::string&) {}
void Constant::setString(const KelvaString&) {}
void Constant::setBinary(const unsigned char*, int) {}
void Constant::setNull() {}

// Indexed reads ignore the index and answer with the scalar read, so a type that does not override
// them gives the same value for every index.
char Constant::getBool(INDEX) const { return getBool(); }
char Constant::getChar(INDEX) const { return getChar(); }
short Constant::getShort(INDEX) const { return getShort(); }
int Constant::getInt(INDEX) const { return getInt(); }
long long Constant::getLong(INDEX) const { return getLong(); }
INDEX Constant::getIndex(INDEX) const { return getIndex(); }
float Constant::getFloat(INDEX) const { return getFloat(); }
double Constant::getDouble(INDEX) const { return getDouble(); }
std::string Constant::getString(INDEX) const { return getString(); }
const KelvaString& Constant::getStringReference(INDEX) const { return DEMPTY; }
Guid Constant::getInt128(INDEX) const { return getInt128(); }
const unsigned char* Constant::getBinary(INDEX) const { return getBinary(); }
bool Constant::isNull(INDEX) const { return isNull(); }
int Constant::getDecimal32(INDEX, int) const { throwDecimalUnsupported("getDecimal32"); }
long long Constant::getDecimal64(INDEX, int) const { throwDecimalUnsupported("getDecimal64"); }
__int128 Constant::getDecimal128(INDEX, int) const { throwDecimalUnsupported("getDecimal128"); }

// By default, element access returns the whole value. The two-index form drops the first index and
// uses the second as the row, and the result form always reports success.
ConstantSP Constant::get(INDEX) const { return getValue(); }
ConstantSP Constant::get(INDEX, INDEX row) const { return get(row); }
ConstantSP Constant::get(const ConstantSP&) const { return getValue(); }
bool Constant::get(const ConstantSP& index, ConstantSP& result) const {
    result = get(index);
    return true;
}
// Column, row and item access reuse getValue or get, so a default constant is its own only column,
// row and item.
ConstantSP Constant::getColumn(INDEX) const { return getValue(); }
ConstantSP Constant::getRow(INDEX index) const { return get(index); }
ConstantSP Constant::getItem(INDEX index) const { return get(index); }
ConstantSP Constant::getItem(INDEX index, ConstantSP& result) const {
    result = getItem(index);
    return result;
}
ConstantSP Constant::getItems(const ConstantSP& index) const { return get(index); }
bool Constant::getItems(const ConstantSP& index, ConstantSP& result) const { return get(index, result); }
// A window of any size gives back the whole value.
ConstantSP Constant::getWindow(INDEX, int, INDEX, int) const { return getValue(); }
ConstantSP Constant::getSlice(const ConstantSP&, const ConstantSP&) const { fail("getSlice method not supported"); }
// By default there are no labels, so an empty ConstantSP is returned.
ConstantSP Constant::getRowLabel() const { return ConstantSP(); }
ConstantSP Constant::getColumnLabel() const { return ConstantSP(); }

// Block reads, by index range or by index array, return false without writing to buf, while the
// decimal forms throw.
bool Constant::isNull(INDEX, int, char*) const { return false; }
bool Constant::isValid(INDEX, int, char*) const { return false; }
bool Constant::getBool(INDEX, int, char*) const { return false; }
bool Constant::getChar(INDEX, int, char*) const { return false; }
bool Constant::getShort(INDEX, int, short*) const { return false; }
bool Constant::getInt(INDEX, int, int*) const { return false; }
bool Constant::getLong(INDEX, int, long long*) const { return false; }
bool Constant::getIndex(INDEX, int, INDEX*) const { return false; }
bool Constant::getFloat(INDEX, int, float*) const { return false; }
bool Constant::getDouble(INDEX, int, double*) const { return false; }
bool Constant::getSymbol(INDEX, int, int*, SymbolBase*, bool) const { return false; }
bool Constant::getString(INDEX, int, std::string_view*) const { return false; }
bool Constant::getString(INDEX, int, char**) const { return false; }
bool Constant::getBinary(INDEX, int, int, unsigned char*) const { return false; }
bool Constant::getDecimal32(INDEX, int, int, int*) const { throwDecimalUnsupported("getDecimal32"); }
bool Constant::getDecimal64(INDEX, int, int, long long*) const { throwDecimalUnsupported("getDecimal64"); }
bool Constant::getDecimal128(INDEX, int, int, __int128*) const { throwDecimalUnsupported("getDecimal128"); }

bool Constant::isNull(const INDEX*, int, char*) const { return false; }
bool Constant::isValid(const INDEX*, int, char*) const { return false; }
bool Constant::getBool(const INDEX*, int, char*) const { return false; }
bool Constant::getChar(const INDEX*, int, char*) const { return false; }
bool Constant::getShort(const INDEX*, int, short*) const { return false; }
bool Constant::getInt(const INDEX*, int, int*) const { return false; }
bool Constant::getLong(const INDEX*, int, long long*) const { return false; }
bool Constant::getIndex(const INDEX*, int, INDEX*) const { return false; }
bool Constant::getFloat(const INDEX*, int, float*) const { return false; }
bool Constant::getDouble(const INDEX*, int, double*) const { return false; }
bool Constant::getSymbol(const INDEX*, int, int*, SymbolBase*, bool) const { return false; }
bool Constant::getString(const INDEX*, int, std::string_view*) const { return false; }
bool Constant::getString(const INDEX*, int, char**) const { return false; }
bool Constant::getBinary(const INDEX*, int, int, unsigned char*) const { return false; }
bool Constant::getDecimal32(const INDEX*, int, int, int*) const { throwDecimalUnsupported("getDecimal32"); }
bool Constant::getDecimal64(const INDEX*, int, int, long long*) const { throwDecimalUnsupported("getDecimal64"); }
bool Constant::getDecimal128(const INDEX*, int, int, __int128*) const { throwDecimalUnsupported("getDecimal128"); }

// The Const reads throw, since by default there is no value to expose.
const char* Constant::getBoolConst(INDEX, int, char*) const { fail("getBoolConst method not supported"); }
const char* Constant::getCharConst(INDEX, int, char*) const { fail("getCharConst method not supported"); }
const short* Constant::getShortConst(INDEX, int, short*) const { fail("getShortConst method not supported"); }
const int* Constant::getIntConst(INDEX, int, int*) const { fail("getIntConst method not supported"); }
const long long* Constant::getLongConst(INDEX, int, long long*) const { fail("getLongConst method not supported"); }
const INDEX* Constant::getIndexConst(INDEX, int, INDEX*) const { fail("getIndexConst method not supported"); }
const float* Constant::getFloatConst(INDEX, int, float*) const { fail("getFloatConst method not supported"); }
const double* Constant::getDoubleConst(INDEX, int, double*) const { fail("getDoubleConst method not supported"); }
const int* Constant::getSymbolConst(INDEX, int, int*, SymbolBase*, bool) const {
    fail("getSymbolConst method not supported");
}
const std::string_view* Constant::getStringConst(INDEX, int, std::string_view*) const {
    fail("getStringConst method not supported");
}
char** Constant::getStringConst(INDEX, int, char**) const { fail("getStringConst method not supported"); }
const unsigned char* Constant::getBinaryConst(INDEX, int, int, unsigned char*) const {
    fail("getBinaryConst method not supported");
}
const int* Constant::getDecimal32Const(INDEX, int, int, int*) const { throwDecimalUnsupported("getDecimal32Const"); }
const long long* Constant::getDecimal64Const(INDEX, int, int, long long*) const {
    throwDecimalUnsupported("getDecimal64Const");
}
const __int128* Constant::getDecimal128Const(INDEX, int, int, __int128*) const {
    throwDecimalUnsupported("getDecimal128Const");
}

// getBoolBuffer and the other defaults here that return buf give it back without writing into it.
char* Constant::getBoolBuffer(INDEX, int, char* buf) const { return buf; }
char* Constant::getCharBuffer(INDEX, int, char* buf) const { return buf; }
short* Constant::getShortBuffer(INDEX, int, short* buf) const { return buf; }
int* Constant::getIntBuffer(INDEX, int, int*) const { return nullptr; }
long long* Constant::getLongBuffer(INDEX, int, long long* buf) const { return buf; }
INDEX* Constant::getIndexBuffer(INDEX, int, INDEX* buf) const { return buf; }
float* Constant::getFloatBuffer(INDEX, int, float* buf) const { return buf; }
double* Constant::getDoubleBuffer(INDEX, int, double* buf) const { return buf; }
unsigned char* Constant::getBinaryBuffer(INDEX, int, int, unsigned char* buf) const { return buf; }
void* Constant::getRawBuffer(INDEX, int, void* buf) const { return buf; }
int* Constant::getDecimal32Buffer(INDEX, int, int, int*) const { throwDecimalUnsupported("getDecimal32Buffer"); }
long long* Constant::getDecimal64Buffer(INDEX, int, int, long long*) const {
    throwDecimalUnsupported("getDecimal64Buffer");
}
__int128* Constant::getDecimal128Buffer(INDEX, int, int, __int128*) const {
    throwDecimalUnsupported("getDecimal128Buffer");
}

// By default, serialization throws in both directions.
void Constant::serialize(ByteArrayCodeBuffer&) const { fail("code serialize method not supported"); }
int Constant::serialize(char*, int, INDEX, int, int&, int&) const { fail("serialize method not supported"); }
int Constant::deserialize(DataInputStream*, INDEX, int, int&) { fail("deserialize method not supported"); }

// By default, filling nulls does nothing.
void Constant::nullFill(const ConstantSP&) {}

// Indexed writes ignore the index and forward to the scalar setter, which by default drops the
// value.
void Constant::setBool(INDEX, char v) { setBool(v); }
void Constant::setChar(INDEX, char v) { setChar(v); }
void Constant::setShort(INDEX, short v) { setShort(v); }
void Constant::setInt(INDEX, int v) { setInt(v); }
void Constant::setLong(INDEX, long long v) { setLong(v); }
void Constant::setIndex(INDEX, INDEX v) { setIndex(v); }
void Constant::setFloat(INDEX, float v) { setFloat(v); }
void Constant::setDouble(INDEX, double v) { setDouble(v); }
void Constant::setString(INDEX, const std::string& v) { setString(v); }
void Constant::setString(INDEX, const KelvaString& v) { setString(v); }
// The arguments change order: the scalar setBinary takes the bytes first and the unit length
// second.
void Constant::setBinary(INDEX, int unit_length, const unsigned char* bytes) { setBinary(bytes, unit_length); }
void Constant::setNull(INDEX) { setNull(); }
// Decimal writes throw instead of being dropped like the other setters.
void Constant::setDecimal32(INDEX, int, int) { throwDecimalUnsupported("setDecimal32"); }
void Constant::setDecimal64(INDEX, int, long long) { throwDecimalUnsupported("setDecimal64"); }
void Constant::setDecimal128(INDEX, int, __int128) { throwDecimalUnsupported("setDecimal128"); }

// Extracts the element at value_index as a constant and stores it with the two-argument set, which
// returns false unless a type overrides it.
bool Constant::set(INDEX index, const ConstantSP& value, INDEX value_index) {
    return set(index, value->get(value_index));
}
bool Constant::set(INDEX, const ConstantSP&) { return false; }
bool Constant::set(INDEX, INDEX, const ConstantSP&) { return false; }
bool Constant::set(const ConstantSP&, const ConstantSP&) { return false; }
// setItem simply forwards to set.
bool Constant::setItem(INDEX index, const ConstantSP& value) { return set(index, value); }
// Assignment is refused by default.
bool Constant::assign(const ConstantSP&) { return false; }

// Block writes return false without reading buf.
bool Constant::setBool(INDEX, int, const char*) { return false; }
bool Constant::setChar(INDEX, int, const char*) { return false; }
bool Constant::setShort(INDEX, int, const short*) { return false; }
bool Constant::setInt(INDEX, int, const int*) { return false; }
bool Constant::setLong(INDEX, int, const long long*) { return false; }
bool Constant::setIndex(INDEX, int, const INDEX*) { return false; }
bool Constant::setFloat(INDEX, int, const float*) { return false; }
bool Constant::setDouble(INDEX, int, const double*) { return false; }
bool Constant::setString(INDEX, int, const std::string*) { return false; }
bool Constant::setString(INDEX, int, char* const*) { return false; }
bool Constant::setBinary(INDEX, int, int, const unsigned char*) { return false; }
bool Constant::setRawData(INDEX, int, const void*) { return false; }
bool Constant::setDecimal32(INDEX, int, int, const int*) { throwDecimalUnsupported("setDecimal32"); }
bool Constant::setDecimal64(INDEX, int, int, const long long*) { throwDecimalUnsupported("setDecimal64"); }
bool Constant::setDecimal128(INDEX, int, int, const __int128*) { throwDecimalUnsupported("setDecimal128"); }

// Increments are refused, and compare reports equality for any target.
bool Constant::add(INDEX, INDEX, long long) { return false; }
bool Constant::add(INDEX, INDEX, double) { return false; }
int Constant::compare(INDEX, const ConstantSP&) const { return 0; }

// The null flag mirrors isNull and cannot be written, and hasNull ignores its range.
bool Constant::readNullFlag() const { return isNull(); }
void Constant::writeNullFlag(bool) {}
bool Constant::hasNull() { return isNull(); }
bool Constant::hasNull(INDEX, INDEX) { return isNull(); }

// A default constant counts as one element in one column. For a matrix, count returns the column
// count; otherwise it returns size().
INDEX Constant::size() const { return 1; }
INDEX Constant::count() const { return getForm() == DF_MATRIX ? columns() : size(); }
INDEX Constant::rows() const { return size(); }
INDEX Constant::uncompressedRows() const { return size(); }
INDEX Constant::columns() const { return 1; }

// Member, key, value, method, operator and contain lookups throw by default.
ConstantSP Constant::getMember(const ConstantSP&) const { fail("getMember method not supported"); }
ConstantSP Constant::getMember(const std::string&) const { fail("getMember method not supported"); }
ConstantSP Constant::keys() const { fail("keys method not supported"); }
ConstantSP Constant::values() const { fail("values method not supported"); }
ConstantSP Constant::getMethod(const std::string&) const { fail("getMethod not supported"); }
ConstantSP Constant::getOperator(const std::string&, bool) const { fail("getOperator not supported"); }
bool Constant::contain(const ConstantSP&, const ConstantSP&) const { fail("contain method not supported"); }

// Neutral answers: no memory, scale 0, no symbol base, no storage address and kind 0.
long long Constant::getAllocatedMemory() const { return 0; }
int Constant::getTypeScale() const { return 0; }
SymbolBaseSP Constant::getSymbolBase() const { return SymbolBaseSP(); }
void* Constant::storageAddress() const { return nullptr; }
int Constant::getObjectKind() const { return 0; }

}  // namespace kva
