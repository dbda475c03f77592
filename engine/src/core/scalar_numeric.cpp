// VOID and the numeric scalars: construction, copies and text forms.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "kva/core/code_buffer.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "scalar_convert_internal.h"

namespace kva {

namespace {

// Shortest round-trip digits, printed fixed for exponents -5..15 and scientific beyond.
template <class F>
std::string floatingText(F value) {
    // NaN and the infinities return early because to_chars prints them without an exponent. Every
    // finite value printed in scientific form does contain an 'e', so the exponent lookup below
    // always finds one.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char sci[64];
    // to_chars with a format but no precision gives the shortest digits that read back to the same
    // value. For example, 1234.5 becomes "1.2345e+03" (exponent 3, so it is reprinted fixed as
    // "1234.5"), while 1e20 gives "1e+20", whose exponent 20 keeps the scientific text.
    auto res = std::to_chars(sci, sci + sizeof(sci), value, std::chars_format::scientific);
    std::string text(sci, res.ptr);
    std::size_t e_pos = text.find('e');
    // atoi reads the signed exponent after the 'e', so "+03" gives 3 and "-05" gives -5. An
    // exponent of -5 still takes the fixed form, so 0.00001 prints as "0.00001".
    int exponent = std::atoi(text.c_str() + e_pos + 1);
    if (exponent < -5 || exponent > 15) return text;
    char fixed[96];
    auto fres = std::to_chars(fixed, fixed + sizeof(fixed), value, std::chars_format::fixed);
    return std::string(fixed, fres.ptr);
}

template <class T>
std::string integerText(T value) {
    // The type's null sentinel prints as empty text. Every other value is widened to long long so
    // one to_chars overload serves char, short, int and long long. A char therefore prints as its
    // numeric code, not as a character.
    if (value == detail::nullOf<T>()) return std::string();
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof(buf), static_cast<long long>(value));
    return std::string(buf, res.ptr);
}

// A script text must read back as a floating literal, not an integer.
std::string floatingScript(const std::string& text) {
    // Text that already holds a '.', an exponent letter or an 'n' (from "nan", "inf" or "-inf")
    // reads back as floating and is kept. Plain digits get ".0", so "3" becomes "3.0".
    if (text.find_first_of(".eEn") != std::string::npos) return text;
    return text + ".0";
}

// Shared block of 16 zero bytes that Void::getBinary returns, so callers reading up to 16 bytes
// from a VOID see zeros without any allocation.
const unsigned char ZERO16[16] = {0};

}  // namespace

// A plain VOID is neither an explicit null nor a default.
Void::Void() : Void(false, false) {}

// The category is NOTHING. The two flags do not change any getter; they are only written by
// serialize and carried over by getValue.
Void::Void(bool explicit_null, bool is_default)
    : Constant(DF_SCALAR, DT_VOID, NOTHING), explicit_null_(explicit_null), is_default_(is_default) {}

std::string Void::getScript() const { return "NULL"; }
const unsigned char* Void::getBinary() const { return ZERO16; }
// The decimal getters ignore the scale and return the null of each storage width.
int Void::getDecimal32(int) const { return INT_NULL; }
long long Void::getDecimal64(int) const { return LONG_NULL; }
__int128 Void::getDecimal128(int) const { return INT128_NULL; }

namespace {
// Writes v into each of len slots and always reports success, so a zero or negative len writes
// nothing and still returns true.
template <class U>
bool fillNull(int len, U* buf, U v) {
    for (int i = 0; i < len; ++i) buf[i] = v;
    return true;
}
}  // namespace

// Every slot is null: isNull writes 1s and isValid writes 0s. getBool uses CHAR_NULL, the same
// sentinel that getChar uses.
bool Void::isNull(INDEX, int len, char* buf) const { return fillNull<char>(len, buf, 1); }
bool Void::isValid(INDEX, int len, char* buf) const { return fillNull<char>(len, buf, 0); }
bool Void::getBool(INDEX, int len, char* buf) const { return fillNull(len, buf, CHAR_NULL); }
bool Void::getChar(INDEX, int len, char* buf) const { return fillNull(len, buf, CHAR_NULL); }
bool Void::getShort(INDEX, int len, short* buf) const { return fillNull(len, buf, SHORT_NULL); }
bool Void::getInt(INDEX, int len, int* buf) const { return fillNull(len, buf, INT_NULL); }
bool Void::getLong(INDEX, int len, long long* buf) const { return fillNull(len, buf, LONG_NULL); }
bool Void::getIndex(INDEX, int len, INDEX* buf) const { return fillNull(len, buf, INDEX_NULL); }
bool Void::getFloat(INDEX, int len, float* buf) const { return fillNull(len, buf, FLOAT_NULL); }
bool Void::getDouble(INDEX, int len, double* buf) const { return fillNull(len, buf, DOUBLE_NULL); }
// Each slot gets an empty view, which is the form the string null takes here.
bool Void::getString(INDEX, int len, std::string_view* buf) const {
    return fillNull(len, buf, std::string_view());
}
// Zeroes len * unit_length bytes; the product is taken in size_t. A non-positive len or unit
// length leaves the buffer untouched.
bool Void::getBinary(INDEX, int len, int unit_length, unsigned char* buf) const {
    if (len > 0 && unit_length > 0) std::memset(buf, 0, static_cast<std::size_t>(len) * unit_length);
    return true;
}
bool Void::getDecimal32(INDEX, int len, int, int* buf) const { return fillNull(len, buf, INT_NULL); }
bool Void::getDecimal64(INDEX, int len, int, long long* buf) const { return fillNull(len, buf, LONG_NULL); }
bool Void::getDecimal128(INDEX, int len, int, __int128* buf) const { return fillNull(len, buf, INT128_NULL); }
// Each Const variant fills the caller's buffer through the matching getter. The comma operator
// drops the getter's bool and returns that same buffer.
const char* Void::getBoolConst(INDEX s, int len, char* buf) const { return getBool(s, len, buf), buf; }
const char* Void::getCharConst(INDEX s, int len, char* buf) const { return getChar(s, len, buf), buf; }
const short* Void::getShortConst(INDEX s, int len, short* buf) const { return getShort(s, len, buf), buf; }
const int* Void::getIntConst(INDEX s, int len, int* buf) const { return getInt(s, len, buf), buf; }
const long long* Void::getLongConst(INDEX s, int len, long long* buf) const { return getLong(s, len, buf), buf; }
const INDEX* Void::getIndexConst(INDEX s, int len, INDEX* buf) const { return getIndex(s, len, buf), buf; }
const float* Void::getFloatConst(INDEX s, int len, float* buf) const { return getFloat(s, len, buf), buf; }
const double* Void::getDoubleConst(INDEX s, int len, double* buf) const { return getDouble(s, len, buf), buf; }

// The hash is one fixed mix of a constant, so all VOID scalars hash alike, which is consistent
// with equal below treating any scalar VOID as equal.
std::uint64_t Void::hash() const { return detail::mix64(0x766f6964); }
// Equality ignores the explicit-null and default flags and only needs a non-null scalar whose type
// is VOID.
bool Void::equal(const ConstantSP& value) const { return value && value->getType() == DT_VOID && value->isScalar(); }
// Compares as equal to any null target and as less than every non-null target, so VOID orders
// before all values.
int Void::compare(INDEX, const ConstantSP& target) const { return target->isNull() ? 0 : -1; }

// Writes four bytes in three calls: one zero byte, two zero bytes, then a flag byte with bit 0 set
// for explicit_null_ and bit 1 for is_default_. For example, an explicit-null default VOID ends
// with the byte 3. The 1 + 2 byte split follows the head that String::serialize writes.
void Void::serialize(ByteArrayCodeBuffer& buffer) const {
    const char bytes[4] = {0, 0, 0, static_cast<char>((explicit_null_ ? 1 : 0) | (is_default_ ? 2 : 0))};
    buffer.write(bytes, 1);
    buffer.write(bytes + 1, 2);
    buffer.write(bytes + 3, 1);
}

// A fresh instance has both flags cleared, unlike getValue, which keeps them.
ConstantSP Void::getInstance() const { return ConstantSP(new Void()); }

// The two-argument constructor does not carry the nothing marker, so it is copied separately with
// setNothing.
ConstantSP Void::getValue() const {
    Void* copy = new Void(explicit_null_, is_default_);
    copy->setNothing(isNothing());
    return ConstantSP(copy);
}

// Only CHAR_NULL gives empty text; any other non-zero byte prints "true".
std::string Bool::toString(char value) {
    if (value == CHAR_NULL) return std::string();
    return value ? "true" : "false";
}
ConstantSP Bool::getInstance() const { return ConstantSP(new Bool(0)); }
ConstantSP Bool::getValue() const { return ConstantSP(new Bool(val_)); }

// Printable ASCII from 32 to 126 prints as the character itself. Any other non-null byte prints as
// its decimal code, so 10 gives "10".
std::string Char::toString(char value) {
    if (value == CHAR_NULL) return std::string();
    if (value >= 32 && value <= 126) return std::string(1, value);
    return integerText<char>(value);
}
// The script forms read back as char literals. Null is "00c", a quote or backslash is escaped
// inside the quotes, and a non-printable byte becomes char(n), for example 7 gives "char(7)".
std::string Char::getScript() const {
    if (isNull()) return "00c";
    if (val_ >= 32 && val_ <= 126) {
        if (val_ == '\'' || val_ == '\\') return std::string("'\\") + val_ + "'";
        return std::string("'") + val_ + "'";
    }
    return "char(" + integerText<char>(val_) + ")";
}
ConstantSP Char::getInstance() const { return ConstantSP(new Char(0)); }
ConstantSP Char::getValue() const { return ConstantSP(new Char(val_)); }

// Short, Int and Long all print through integerText, so their nulls print as empty text.
std::string Short::toString(short value) { return integerText<short>(value); }
ConstantSP Short::getInstance() const { return ConstantSP(new Short(0)); }
ConstantSP Short::getValue() const { return ConstantSP(new Short(val_)); }

std::string Int::toString(int value) { return integerText<int>(value); }
ConstantSP Int::getInstance() const { return ConstantSP(new Int(0)); }
ConstantSP Int::getValue() const { return ConstantSP(new Int(val_)); }

std::string Long::toString(long long value) { return integerText<long long>(value); }
ConstantSP Long::getInstance() const { return ConstantSP(new Long(0)); }
ConstantSP Long::getValue() const { return ConstantSP(new Long(val_)); }

// isNullOf also counts NaN as null, so a NaN float prints as empty text here rather than "nan".
std::string Float::toString(float value) {
    if (detail::isNullOf(value)) return std::string();
    return floatingText(value);
}
// Builds the literal in three steps: 2.0f prints as "2", floatingScript makes it "2.0", then the
// suffix gives "2.0f", which marks the literal as float rather than double. Null is written "00f".
std::string Float::getScript() const {
    if (isNull()) return "00f";
    return floatingScript(floatingText(val_)) + "f";
}
ConstantSP Float::getInstance() const { return ConstantSP(new Float(0)); }
ConstantSP Float::getValue() const { return ConstantSP(new Float(val_)); }

// NaN and the infinities are replaced by DOUBLE_NULL, so a Double built through this constructor
// holds either a finite value or the null.
Double::Double(double value) : AbstractScalar<double>(DT_DOUBLE, FLOATING, std::isfinite(value) ? value : DOUBLE_NULL) {}

std::string Double::toString(double value) {
    if (detail::isNullOf(value)) return std::string();
    return floatingText(value);
}
// A double literal has no suffix. Its null is "00F", with the capital letter setting it apart from
// the float null "00f".
std::string Double::getScript() const {
    if (isNull()) return "00F";
    return floatingScript(floatingText(val_));
}
ConstantSP Double::getInstance() const { return ConstantSP(new Double(0)); }
ConstantSP Double::getValue() const { return ConstantSP(new Double(val_)); }

// Both copies keep val_ and name_. Unlike the numeric classes, an EnumInt's getInstance does not
// start again from zero.
ConstantSP EnumInt::getInstance() const { return ConstantSP(new EnumInt(val_, name_)); }
ConstantSP EnumInt::getValue() const { return ConstantSP(new EnumInt(val_, name_)); }

}  // namespace kva
