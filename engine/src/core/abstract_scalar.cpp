// AbstractScalar<T>: typed access, runs, buffers, decimals and serialization of every
// scalar held as one number, instantiated for char, short, int, long long, float, double.
#include <algorithm>
#include <cmath>

#include "kva/core/code_buffer.h"
#include "kva/core/decimal_math.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/vector/vector.h"
#include "scalar_convert_internal.h"

namespace kva {

using detail::convertNullable;
using detail::convertValue;
using detail::isNullOf;

namespace {

// Chooses the decimal type by the width of the raw integer: 4 bytes give DT_DECIMAL32, 8 bytes
// give DT_DECIMAL64, and any other width gives DT_DECIMAL128. Example: decimalTypeOf<int>() is
// DT_DECIMAL32.
template <class U>
constexpr DATA_TYPE decimalTypeOf() {
    return sizeof(U) == 4 ? DT_DECIMAL32 : sizeof(U) == 8 ? DT_DECIMAL64 : DT_DECIMAL128;
}

// A scalar answers a block read by repeating its one value, so every run getter ends here; a len
// of zero or less writes nothing.
template <class U>
void fillRun(U* buf, int len, U v) {
    if (len > 0) std::fill(buf, buf + len, v);
}

// The scale is checked first, so decimal::checkScale can report a bad scale itself. If that check
// passes, the failure is reported as the value overflowing the requested decimal type and scale.
template <class U>
[[noreturn]] void throwDecimalConversion(const Constant& self, int scale) {
    decimal::checkScale(decimalTypeOf<U>(), scale);
    throw RuntimeException("Decimal overflow: " + self.getString() + " does not fit " +
                           Util::getDataTypeString(decimalTypeOf<U>()) + "(" + std::to_string(scale) + ")");
}

}  // namespace

template <class T>
T AbstractScalar<T>::nullValue() noexcept {
    return nullOf<T>();
}

// A null scalar renders as "00" followed by its type symbol; any other value renders as its string
// form.
template <class T>
std::string AbstractScalar<T>::getScript() const {
    if (isNull()) return std::string("00") + Util::getDataTypeSymbol(getType());
    return getString();
}

template <class T>
std::string AbstractScalar<T>::getScript(Heap* heap) const {
    if (isNull()) return std::string("00") + Util::getDataTypeSymbol(getType());
    return getString(heap);
}

// Any nonzero value reads as 1, including a fraction such as 0.5 held in a float scalar.
template <class T>
char AbstractScalar<T>::getBool() const {
    if (isNull()) return CHAR_NULL;
    return val_ != 0 ? 1 : 0;
}

// Each getter maps null to the null of the target type before converting, so a null value never
// reaches convertValue.
template <class T>
char AbstractScalar<T>::getChar() const {
    return isNull() ? CHAR_NULL : convertValue<char>(val_);
}

template <class T>
short AbstractScalar<T>::getShort() const {
    return isNull() ? SHORT_NULL : convertValue<short>(val_);
}

template <class T>
int AbstractScalar<T>::getInt() const {
    return isNull() ? INT_NULL : convertValue<int>(val_);
}

template <class T>
long long AbstractScalar<T>::getLong() const {
    return isNull() ? LONG_NULL : convertValue<long long>(val_);
}

// Goes through getInt, so it follows the same null and conversion rules as an int read.
template <class T>
INDEX AbstractScalar<T>::getIndex() const {
    return getInt();
}

template <class T>
float AbstractScalar<T>::getFloat() const {
    return isNull() ? FLOAT_NULL : convertValue<float>(val_);
}

template <class T>
double AbstractScalar<T>::getDouble() const {
    return isNull() ? DOUBLE_NULL : convertValue<double>(val_);
}

template <class T>
bool AbstractScalar<T>::isNull() const {
    return isNullOf(val_);
}

// The start index is ignored because a scalar has one value: the result is computed once and
// copied into all len slots. An invalid scale or a failed conversion returns false before buf is
// written. An integer moves from scale 0 to the requested scale, so 12 at scale 2 becomes the raw
// 1200; a BOOL is first reduced to 0 or 1.
template <class T>
template <class U>
bool AbstractScalar<T>::getDecimal(INDEX, int len, int scale, U* buf) const {
    if (!decimal::isValidScale(decimalTypeOf<U>(), scale)) return false;
    U out;
    if (isNull()) {
        out = nullOf<U>();
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!decimal::fromDouble(static_cast<double>(val_), scale, out)) return false;
    } else {
        __int128 v = getType() == DT_BOOL ? (val_ != 0) : val_;
        if (!decimal::rescale(v, 0, scale, out)) return false;
    }
    fillRun(buf, len, out);
    return true;
}

// Only a run of exactly one value is accepted. A raw value equal to the decimal null sets this
// scalar to null, and every false return leaves the value unchanged.
template <class T>
template <class U>
bool AbstractScalar<T>::setDecimal(INDEX, int len, int scale, const U* buf) {
    if (len != 1 || !decimal::isValidScale(decimalTypeOf<U>(), scale)) return false;
    __int128 raw = buf[0];
    if (raw == static_cast<__int128>(nullOf<U>())) {
        setNull();
        return true;
    }
    if constexpr (std::is_floating_point_v<T>) {
        setDouble(decimal::toDouble(raw, scale));
    } else {
        long long whole;
        // The decimal is brought to scale 0 before it is stored, and a failure in that step
        // returns false.
        if (!decimal::rescale(raw, scale, 0, whole)) return false;
        // A BOOL stores whether the whole part is nonzero and skips the range check below.
        if (getType() == DT_BOOL) {
            val_ = whole != 0;
            return true;
        }
        // Accepts only min()+1 through max() of T, so the lowest value of T is rejected along with
        // anything outside the range. Example: for short, a whole part of 40000 returns false.
        if (whole < std::numeric_limits<T>::min() + 1 || whole > std::numeric_limits<T>::max()) return false;
        val_ = static_cast<T>(whole);
    }
    return true;
}

// Throws through throwDecimalConversion where the run form would return false.
template <class T>
int AbstractScalar<T>::getDecimal32(int scale) const {
    int out = 0;
    if (!getDecimal<int>(0, 1, scale, &out)) throwDecimalConversion<int>(*this, scale);
    return out;
}

template <class T>
long long AbstractScalar<T>::getDecimal64(int scale) const {
    long long out = 0;
    if (!getDecimal<long long>(0, 1, scale, &out)) throwDecimalConversion<long long>(*this, scale);
    return out;
}

template <class T>
__int128 AbstractScalar<T>::getDecimal128(int scale) const {
    __int128 out = 0;
    if (!getDecimal<__int128>(0, 1, scale, &out)) throwDecimalConversion<__int128>(*this, scale);
    return out;
}

// The row index is ignored; every position of a scalar holds the same value.
template <class T>
int AbstractScalar<T>::getDecimal32(INDEX, int scale) const {
    return getDecimal32(scale);
}
template <class T>
long long AbstractScalar<T>::getDecimal64(INDEX, int scale) const {
    return getDecimal64(scale);
}
template <class T>
__int128 AbstractScalar<T>::getDecimal128(INDEX, int scale) const {
    return getDecimal128(scale);
}

// A BOOL stores 0 or 1 whatever number it is given; its constructor alone keeps the byte.
#define KVA_STORE(expr)                                                   \
    do {                                                                  \
        T stored_value_ = (expr);                                         \
        if constexpr (std::is_same_v<T, char>) {                          \
            if (getType() == DT_BOOL && !isNullOf(stored_value_))         \
                stored_value_ = stored_value_ != 0;                       \
        }                                                                 \
        val_ = stored_value_;                                             \
    } while (0)

// Each setter maps the null of its argument type to setNull. Any other value is converted and
// stored through KVA_STORE, so a BOOL scalar keeps only 0 or 1; for example, setInt(5) on a BOOL
// stores 1.
template <class T>
void AbstractScalar<T>::setBool(char v) {
    if (v == CHAR_NULL) return setNull();
    KVA_STORE(convertValue<T>(v));
}

template <class T>
void AbstractScalar<T>::setChar(char v) {
    if (v == CHAR_NULL) return setNull();
    KVA_STORE(convertValue<T>(v));
}

template <class T>
void AbstractScalar<T>::setShort(short v) {
    if (v == SHORT_NULL) return setNull();
    KVA_STORE(convertValue<T>(v));
}

template <class T>
void AbstractScalar<T>::setInt(int v) {
    if (v == INT_NULL) return setNull();
    KVA_STORE(convertValue<T>(v));
}

template <class T>
void AbstractScalar<T>::setLong(long long v) {
    if (v == LONG_NULL) return setNull();
    KVA_STORE(convertValue<T>(v));
}

// Goes through setInt, so an index equal to INT_NULL makes the scalar null.
template <class T>
void AbstractScalar<T>::setIndex(INDEX v) {
    setInt(v);
}

// A floating scalar stores an infinite value as null; in an integer scalar, infinity is left to
// convertValue.
template <class T>
void AbstractScalar<T>::setFloat(float v) {
    if (isNullOf(v)) return setNull();
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isinf(v)) return setNull();
    }
    KVA_STORE(convertValue<T>(v));
}

template <class T>
void AbstractScalar<T>::setDouble(double v) {
    if (isNullOf(v)) return setNull();
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isinf(v)) return setNull();
    }
    KVA_STORE(convertValue<T>(v));
}

template <class T>
void AbstractScalar<T>::setNull() {
    val_ = nullOf<T>();
}

// A scalar index returns this value through getValue. A vector, pair or matrix index gives a new
// vector of this type with one element per position, each set to this value unless the position is
// negative. Example: value 7 indexed by 0, -1, 5 gives 7, null, 7, so a position past any end
// still reads 7. Any other index form throws.
template <class T>
ConstantSP AbstractScalar<T>::get(const ConstantSP& index) const {
    DATA_FORM form = index->getForm();
    if (form == DF_SCALAR) return getValue();
    if (form != DF_VECTOR && form != DF_PAIR && form != DF_MATRIX) {
        throw RuntimeException("Scalar get only support index scalar and index vector yet.");
    }
    INDEX n = index->size();
    Vector* raw = Util::createVector(getType(), n, 0, true, 0, nullptr, nullptr, 0, false);
    if (!raw) throw RuntimeException("Cannot create a vector of " + Util::getDataTypeString(getType()));
    // The vector is handed to a ConstantSP before fill, so it is released if a later step throws.
    ConstantSP result(raw);
    if (n > 0) raw->fill(0, n, getValue());
    // A negative or null position reads nothing, as when a vector is indexed past its end.
    int block = std::max(1, Util::BUF_SIZE);
    std::vector<INDEX> positions(static_cast<std::size_t>(std::min<INDEX>(n, block)));
    for (INDEX start = 0; start < n; start += block) {
        int count = std::min<INDEX>(block, n - start);
        const INDEX* p = index->getIndexConst(start, count, positions.data());
        for (int i = 0; i < count; ++i) {
            if (p[i] < 0) raw->setNull(start + i);
        }
    }
    return result;
}

// All len flags get the same value, 1 for null and 0 otherwise; isValid writes the opposite.
template <class T>
bool AbstractScalar<T>::isNull(INDEX, int len, char* buf) const {
    fillRun<char>(buf, len, isNull() ? 1 : 0);
    return true;
}

template <class T>
bool AbstractScalar<T>::isValid(INDEX, int len, char* buf) const {
    fillRun<char>(buf, len, isNull() ? 0 : 1);
    return true;
}

#define KVA_RUN_GETTER(NAME, U)                                              \
    template <class T>                                                       \
    bool AbstractScalar<T>::NAME(INDEX, int len, U* buf) const {             \
        fillRun<U>(buf, len, NAME());                                        \
        return true;                                                         \
    }                                                                        \
    template <class T>                                                       \
    bool AbstractScalar<T>::NAME(const INDEX*, int len, U* buf) const {      \
        fillRun<U>(buf, len, NAME());                                        \
        return true;                                                         \
    }
// Both run forms, by start and by index array, ignore the positions. They fill len copies of the
// single getter's result and always return true.
KVA_RUN_GETTER(getBool, char)
KVA_RUN_GETTER(getChar, char)
KVA_RUN_GETTER(getShort, short)
KVA_RUN_GETTER(getInt, int)
KVA_RUN_GETTER(getLong, long long)
KVA_RUN_GETTER(getIndex, INDEX)
KVA_RUN_GETTER(getFloat, float)
KVA_RUN_GETTER(getDouble, double)
#undef KVA_RUN_GETTER

template <class T>
bool AbstractScalar<T>::isNull(const INDEX*, int len, char* buf) const {
    // The positions make no difference, so the start-based form does the work.
    return isNull(0, len, buf);
}
template <class T>
bool AbstractScalar<T>::isValid(const INDEX*, int len, char* buf) const {
    return isValid(0, len, buf);
}

#define KVA_DECIMAL_RUNS(BITS, U)                                                                      \
    template <class T>                                                                                 \
    bool AbstractScalar<T>::getDecimal##BITS(INDEX start, int len, int scale, U* buf) const {          \
        return getDecimal<U>(start, len, scale, buf);                                                  \
    }                                                                                                  \
    template <class T>                                                                                 \
    bool AbstractScalar<T>::getDecimal##BITS(const INDEX*, int len, int scale, U* buf) const {         \
        return getDecimal<U>(0, len, scale, buf);                                                      \
    }                                                                                                  \
    template <class T>                                                                                 \
    const U* AbstractScalar<T>::getDecimal##BITS##Const(INDEX start, int len, int scale, U* buf) const { \
        if (!getDecimal<U>(start, len, scale, buf)) throwDecimalConversion<U>(*this, scale);          \
        return buf;                                                                                    \
    }                                                                                                  \
    template <class T>                                                                                 \
    U* AbstractScalar<T>::getDecimal##BITS##Buffer(INDEX start, int len, int scale, U* buf) const {    \
        if (!getDecimal<U>(start, len, scale, buf)) throwDecimalConversion<U>(*this, scale);          \
        return buf;                                                                                    \
    }                                                                                                  \
    template <class T>                                                                                 \
    bool AbstractScalar<T>::setDecimal##BITS(INDEX start, int len, int scale, const U* buf) {          \
        return setDecimal<U>(start, len, scale, buf);                                                  \
    }                                                                                                  \
    template <class T>                                                                                 \
    void AbstractScalar<T>::setDecimal##BITS(INDEX index, int scale, U v) {                            \
        if (!setDecimal<U>(index, 1, scale, &v)) {                                                     \
            decimal::checkScale(decimalTypeOf<U>(), scale);                                            \
            throw RuntimeException("Decimal value " + decimal::toString(v, scale) +                    \
                                   " does not fit " + Util::getDataTypeString(getType()));             \
        }                                                                                              \
    }
// For each decimal width, the run forms forward to getDecimal and setDecimal and report failure as
// false. The Const and Buffer forms instead throw through throwDecimalConversion, or return the
// caller's buf filled. The single-value setDecimal throws with the value and this scalar's type
// named.
KVA_DECIMAL_RUNS(32, int)
KVA_DECIMAL_RUNS(64, long long)
KVA_DECIMAL_RUNS(128, __int128)
#undef KVA_DECIMAL_RUNS

#define KVA_CONST_GETTER(NAME, GETTER, U)                                    \
    template <class T>                                                       \
    const U* AbstractScalar<T>::NAME##Const(INDEX, int len, U* buf) const {  \
        fillRun<U>(buf, len, GETTER());                                      \
        return buf;                                                          \
    }                                                                        \
    template <class T>                                                       \
    U* AbstractScalar<T>::NAME##Buffer(INDEX, int len, U* buf) const {       \
        fillRun<U>(buf, len, GETTER());                                      \
        return buf;                                                          \
    }
KVA_CONST_GETTER(getBool, getBool, char)
KVA_CONST_GETTER(getChar, getChar, char)
KVA_CONST_GETTER(getShort, getShort, short)
KVA_CONST_GETTER(getInt, getInt, int)
KVA_CONST_GETTER(getLong, getLong, long long)
KVA_CONST_GETTER(getIndex, getIndex, INDEX)
KVA_CONST_GETTER(getFloat, getFloat, float)
KVA_CONST_GETTER(getDouble, getDouble, double)
#undef KVA_CONST_GETTER

template <class T>
void AbstractScalar<T>::serialize(ByteArrayCodeBuffer& buffer) const {
    // The record is a leading zero byte, then the type code in two bytes as
    // detail::appendLittleEndian writes it, then the sizeof(T) value bytes. An int scalar thus
    // writes 1 + 2 + 4 = 7 bytes. The element and partial counters from the inner serialize are
    // not used.
    std::string bytes;
    bytes.push_back('\0');
    detail::appendLittleEndian<std::uint16_t>(bytes, static_cast<std::uint16_t>(getType()));
    char value[sizeof(T)];
    int num_element = 0;
    int partial = 0;
    serialize(value, static_cast<int>(sizeof(T)), 0, 0, num_element, partial);
    buffer.write(bytes.data(), 1);
    buffer.write(bytes.data() + 1, 2);
    buffer.write(value, sizeof(T));
}

// The index is ignored; the raw bytes of val_ go to detail::serializeBytes together with the
// caller's buffer, offset and counters.
template <class T>
int AbstractScalar<T>::serialize(char* buf, int buf_size, INDEX, int offset, int& num_element, int& partial) const {
    return detail::serializeBytes(&val_, static_cast<int>(sizeof(T)), buf, buf_size, offset, num_element, partial);
}

// Only a null scalar with a non-null replacement changes. The double path is taken when either
// side is floating, so a fraction reaches convertValue instead of being read through getLong
// first.
template <class T>
void AbstractScalar<T>::nullFill(const ConstantSP& value) {
    if (!isNull() || value->isNull()) return;
    if (value->getCategory() == FLOATING || std::is_floating_point_v<T>) {
        setDouble(value->getDouble());
    } else {
        setLong(value->getLong());
    }
}

// The value is read at value_index with the getter that matches T; the target index is ignored,
// and the call always returns true. BOOL and CHAR share char storage, so the declared type picks
// the getter. For int and long long, the result goes straight into val_ rather than through setInt
// or setLong.
template <class T>
bool AbstractScalar<T>::set(INDEX, const ConstantSP& value, INDEX value_index) {
    if constexpr (std::is_same_v<T, char>) {
        if (getType() == DT_BOOL) setBool(value->getBool(value_index));
        else setChar(value->getChar(value_index));
    } else if constexpr (std::is_same_v<T, short>) {
        setShort(value->getShort(value_index));
    } else if constexpr (std::is_same_v<T, int>) {
        val_ = value->getInt(value_index);
    } else if constexpr (std::is_same_v<T, long long>) {
        val_ = value->getLong(value_index);
    } else if constexpr (std::is_same_v<T, float>) {
        setFloat(value->getFloat(value_index));
    } else {
        setDouble(value->getDouble(value_index));
    }
    return true;
}

// Only numeric-like categories are accepted; any other returns false and leaves the value
// unchanged. A null source sets null. The double path is used when this scalar is floating or the
// source is floating or DENARY, and the long path otherwise. Example: assigning a DENARY 1.5 to an
// int scalar goes through setDouble.
template <class T>
bool AbstractScalar<T>::assign(const ConstantSP& value) {
    DATA_CATEGORY category = value->getCategory();
    if (category != NOTHING && category != LOGICAL && category != INTEGRAL && category != FLOATING &&
        category != TEMPORAL && category != DENARY) {
        return false;
    }
    if (value->isNull(0)) {
        setNull();
    } else if (getCategory() == FLOATING || category == FLOATING || category == DENARY) {
        setDouble(value->getDouble());
    } else {
        setLong(value->getLong());
    }
    return true;
}

#define KVA_RUN_SETTER(NAME, U)                                   \
    template <class T>                                            \
    bool AbstractScalar<T>::NAME(INDEX, int len, const U* buf) {  \
        if (len != 1) return false;                               \
        NAME(buf[0]);                                             \
        return true;                                              \
    }
// Only a run of exactly one value is accepted. It is written through the matching single-value
// setter, and any other len returns false.
KVA_RUN_SETTER(setBool, char)
KVA_RUN_SETTER(setChar, char)
KVA_RUN_SETTER(setShort, short)
KVA_RUN_SETTER(setInt, int)
KVA_RUN_SETTER(setLong, long long)
KVA_RUN_SETTER(setFloat, float)
KVA_RUN_SETTER(setDouble, double)
#undef KVA_RUN_SETTER

template <class T>
bool AbstractScalar<T>::add(INDEX, INDEX, long long inc) {
    // A null scalar stays null, and the call returns false.
    if (isNull()) return false;
    // Example: for int, 2147483647 plus 1 gives -2147483648; doing the sum in the unsigned type
    // avoids signed overflow in the addition itself.
    if constexpr (std::is_floating_point_v<T>) {
        val_ = static_cast<T>(val_ + static_cast<T>(inc));
    } else {
        // Wrap in the width of T.
        using UT = std::make_unsigned_t<T>;
        val_ = static_cast<T>(static_cast<UT>(static_cast<UT>(val_) + static_cast<UT>(inc)));
    }
    return true;
}

// The sum is formed in double, and an integer scalar converts it back through convertValue.
template <class T>
bool AbstractScalar<T>::add(INDEX, INDEX, double inc) {
    if (isNull()) return false;
    double sum = static_cast<double>(val_) + inc;
    if constexpr (std::is_floating_point_v<T>) {
        val_ = static_cast<T>(sum);
    } else {
        val_ = convertValue<T>(sum);
    }
    return true;
}

// Null sorts below every value and equals only null; the index is ignored. The comparison is done
// in double when this scalar is floating or the target is FLOATING or DENARY, and in long long
// otherwise. Example: int 2 against a FLOATING 2.5 compares 2.0 with 2.5 and returns -1.
template <class T>
int AbstractScalar<T>::compare(INDEX, const ConstantSP& target) const {
    bool self_null = isNull();
    bool target_null = target->isNull();
    if (self_null) return target_null ? 0 : -1;
    if (target_null) return 1;
    DATA_CATEGORY category = target->getCategory();
    if (std::is_floating_point_v<T> || category == FLOATING || category == DENARY) {
        double a = static_cast<double>(val_);
        double b = target->getDouble();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    long long a = static_cast<long long>(val_);
    long long b = target->getLong();
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The category goes into the top byte, so equal numbers of different categories hash apart; this
// matches equal, which requires the same category. Floating values hash their double bits, LOGICAL
// values use getBool, and the rest use getLong.
template <class T>
std::uint64_t AbstractScalar<T>::hash() const {
    std::uint64_t category = static_cast<std::uint64_t>(getCategory());
    if (getCategory() == FLOATING) {
        double d = getDouble();
        if (d == 0) d = 0;  // -0.0 and 0.0 are equal, so they must hash alike
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof(bits));
        return detail::mix64(bits ^ (category << 56));
    }
    long long v = getCategory() == LOGICAL ? getBool() : getLong();
    return detail::mix64(static_cast<std::uint64_t>(v) ^ (category << 56));
}

// Apart from identity, only a scalar of the same category can match. Null equals only null;
// otherwise the values compare through getDouble, getBool or getLong, chosen by category, so two
// INTEGRAL scalars of different widths can be equal.
template <class T>
bool AbstractScalar<T>::equal(const ConstantSP& value) const {
    if (!value) return false;
    if (value.get() == this) return true;
    if (value->getForm() != DF_SCALAR || value->getCategory() != getCategory()) return false;
    bool self_null = isNull();
    if (self_null || value->isNull()) return self_null && value->isNull();
    if (getCategory() == FLOATING) return getDouble() == value->getDouble();
    if (getCategory() == LOGICAL) return getBool() == value->getBool();
    return getLong() == value->getLong();
}

// A fixed estimate: 24 for values of 4 bytes or less, 32 for wider ones.
template <class T>
long long AbstractScalar<T>::getAllocatedMemory() const {
    return sizeof(T) <= 4 ? 24 : 32;
}

// Maps T back to its storage type; for char, the declared type decides between BOOL and CHAR.
template <class T>
DATA_TYPE AbstractScalar<T>::getStorageType() const {
    if constexpr (std::is_same_v<T, char>) return getType() == DT_BOOL ? DT_BOOL : DT_CHAR;
    else if constexpr (std::is_same_v<T, short>) return DT_SHORT;
    else if constexpr (std::is_same_v<T, int>) return DT_INT;
    else if constexpr (std::is_same_v<T, long long>) return DT_LONG;
    else if constexpr (std::is_same_v<T, float>) return DT_FLOAT;
    else return DT_DOUBLE;
}

#undef KVA_STORE

// Member definitions are instantiated only for these six types.
template class AbstractScalar<char>;
template class AbstractScalar<short>;
template class AbstractScalar<int>;
template class AbstractScalar<long long>;
template class AbstractScalar<float>;
template class AbstractScalar<double>;

}  // namespace kva
