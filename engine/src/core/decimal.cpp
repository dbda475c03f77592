// DECIMAL32/64/128 scalars: an unscaled value and a scale.
#include <cmath>
#include <limits>

#include "kva/core/code_buffer.h"
#include "kva/core/decimal_math.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "scalar_convert_internal.h"

namespace kva {

namespace {

// Picks the decimal type from the storage width: 4 bytes gives DECIMAL32, 8 bytes gives DECIMAL64,
// and any other width gives DECIMAL128. It supplies both the type tag and the scale range used in
// checks.
template <class T>
constexpr DATA_TYPE decimalType() {
    return sizeof(T) == 4 ? DT_DECIMAL32 : sizeof(T) == 8 ? DT_DECIMAL64 : DT_DECIMAL128;
}

// The null marker for a width is its minimum integer. For 16 bytes it is INT128_NULL. Rescaling
// keeps results within plus or minus the maximum, so it never yields this value.
template <class U>
constexpr U widthNull() {
    if constexpr (sizeof(U) == 16) return INT128_NULL;
    else return std::numeric_limits<U>::min();
}

// The scale is checked first. An invalid scale therefore raises the scale-out-of-bound error, and
// the overflow message only appears when the scale itself is legal.
template <class U>
[[noreturn]] void throwOverflow(const std::string& text, int scale) {
    decimal::checkScale(decimalType<U>(), scale);
    throw RuntimeException("Decimal overflow: " + text + " does not fit " +
                           Util::getDataTypeString(decimalType<U>()) + "(" + std::to_string(scale) + ")");
}

// Drop trailing zero digits so equal values at different scales look alike.
void normalize(__int128& raw, int& scale) {
    // Example: raw 1200 at scale 3 becomes 12 at scale 1. The loop stops at scale 0, so 100 at
    // scale 0 keeps its zeros. Zero at any scale ends as 0 at scale 0.
    while (scale > 0 && raw % 10 == 0) {
        raw /= 10;
        --scale;
    }
}

}  // namespace

// Builds the value zero (not null) at the given scale.
template <class T>
Decimal<T>::Decimal(int scale) : Decimal(scale, 0) {}

template <class T>
Decimal<T>::Decimal(int scale, T raw) : Constant(DF_SCALAR, decimalType<T>(), DENARY), scale_(scale), raw_(raw) {
    decimal::checkScale(decimalType<T>(), scale);
}

template <class T>
int Decimal<T>::maxScale() noexcept {
    return decimal::maxScale(sizeof(T));
}

template <class T>
T Decimal<T>::nullValue() noexcept {
    return widthNull<T>();
}

template <class T>
std::string Decimal<T>::toString(int scale, T raw) {
    if (raw == widthNull<T>()) return std::string();
    return decimal::toString(raw, scale);
}

template <class T>
std::string Decimal<T>::getScript() const {
    std::string name = Util::lower(Util::getDataTypeString(getType()));
    std::string scale = std::to_string(scale_);
    if (isNull()) return name + "(NULL, " + scale + ")";
    return name + "(\"" + getString() + "\", " + scale + ")";
}

namespace {
template <class To>
To narrowWhole(__int128 raw, int scale) {
    long long whole;
    if (!decimal::rescale(raw, scale, 0, whole)) return detail::nullOf<To>();
    if constexpr (sizeof(To) < 8) {
        if (whole <= std::numeric_limits<To>::min() || whole > std::numeric_limits<To>::max()) {
            return detail::nullOf<To>();
        }
    }
    return static_cast<To>(whole);
}
}  // namespace

template <class T>
char Decimal<T>::getBool() const {
    // Any nonzero unscaled value is true, including fractions such as 0.01.
    return isNull() ? CHAR_NULL : (raw_ != 0 ? 1 : 0);
}
template <class T>
char Decimal<T>::getChar() const {
    return isNull() ? CHAR_NULL : narrowWhole<char>(raw_, scale_);
}
template <class T>
short Decimal<T>::getShort() const {
    return isNull() ? SHORT_NULL : narrowWhole<short>(raw_, scale_);
}
template <class T>
int Decimal<T>::getInt() const {
    return isNull() ? INT_NULL : narrowWhole<int>(raw_, scale_);
}
template <class T>
long long Decimal<T>::getLong() const {
    return isNull() ? LONG_NULL : narrowWhole<long long>(raw_, scale_);
}
template <class T>
INDEX Decimal<T>::getIndex() const {
    // Delegates to getInt, so the index follows the same rounding and null rules.
    return getInt();
}
template <class T>
float Decimal<T>::getFloat() const {
    return isNull() ? FLOAT_NULL : static_cast<float>(decimal::toDouble(raw_, scale_));
}
template <class T>
double Decimal<T>::getDouble() const {
    return isNull() ? DOUBLE_NULL : decimal::toDouble(raw_, scale_);
}

// Each expansion serves one target width. The bool forms fill len copies of one rescaled value,
// because a scalar has a single element and ignores the start index. Null maps to the target
// width's null instead of failing. The scalar, Const and Buffer forms turn a false result into an
// exception. The single setter checks the incoming scale first, then reports overflow against this
// object's width and scale.
#define KVA_DECIMAL_GETTERS(BITS, U)                                                             \
    template <class T>                                                                           \
    U Decimal<T>::getDecimal##BITS(int scale) const {                                            \
        U out;                                                                                   \
        if (!getDecimal##BITS(0, 1, scale, &out)) throwOverflow<U>(getString(), scale);          \
        return out;                                                                              \
    }                                                                                            \
    template <class T>                                                                           \
    bool Decimal<T>::getDecimal##BITS(INDEX, int len, int scale, U* buf) const {                 \
        if (!decimal::isValidScale(decimalType<U>(), scale)) return false;                      \
        U out;                                                                                   \
        if (isNull()) out = widthNull<U>();                                                      \
        else if (!decimal::rescale(raw_, scale_, scale, out)) return false;                      \
        for (int i = 0; i < len; ++i) buf[i] = out;                                              \
        return true;                                                                             \
    }                                                                                            \
    template <class T>                                                                           \
    const U* Decimal<T>::getDecimal##BITS##Const(INDEX start, int len, int scale, U* buf) const { \
        if (!getDecimal##BITS(start, len, scale, buf)) throwOverflow<U>(getString(), scale);     \
        return buf;                                                                              \
    }                                                                                            \
    template <class T>                                                                           \
    U* Decimal<T>::getDecimal##BITS##Buffer(INDEX start, int len, int scale, U* buf) const {     \
        if (!getDecimal##BITS(start, len, scale, buf)) throwOverflow<U>(getString(), scale);     \
        return buf;                                                                              \
    }                                                                                            \
    template <class T>                                                                           \
    void Decimal<T>::setDecimal##BITS(INDEX index, int scale, U v) {                             \
        if (!setDecimal<U>(index, 1, scale, &v)) {                                               \
            decimal::checkScale(decimalType<U>(), scale);                                        \
            throwOverflow<T>(decimal::toString(v, scale), scale_);                               \
        }                                                                                        \
    }                                                                                            \
    template <class T>                                                                           \
    bool Decimal<T>::setDecimal##BITS(INDEX start, int len, int scale, const U* buf) {           \
        return setDecimal<U>(start, len, scale, buf);                                            \
    }
// Generates the getter and setter families for 32-, 64- and 128-bit targets.
KVA_DECIMAL_GETTERS(32, int)
KVA_DECIMAL_GETTERS(64, long long)
KVA_DECIMAL_GETTERS(128, __int128)
#undef KVA_DECIMAL_GETTERS

template <class T>
template <class U>
bool Decimal<T>::setDecimal(INDEX, int len, int scale, const U* buf) {
    // Only single-element writes are accepted. Any other len returns false, as does an invalid
    // source scale.
    if (len != 1 || !decimal::isValidScale(decimalType<U>(), scale)) return false;
    // A null is detected by the source width's marker, not this object's.
    if (buf[0] == widthNull<U>()) {
        setNull();
        return true;
    }
    T out;
    // Rounds half away from zero when narrowing. For example, 1.235 (raw 1235, scale 3) stored at
    // scale 2 becomes 124, i.e. 1.24. On failure raw_ is left unchanged.
    if (!decimal::rescale(buf[0], scale, scale_, out)) return false;
    raw_ = out;
    return true;
}

template <class T>
bool Decimal<T>::isNull(INDEX, int len, char* buf) const {
    // Broadcasts the single null flag to every requested slot. This never fails.
    for (int i = 0; i < len; ++i) buf[i] = isNull() ? 1 : 0;
    return true;
}
template <class T>
bool Decimal<T>::isValid(INDEX, int len, char* buf) const {
    for (int i = 0; i < len; ++i) buf[i] = isNull() ? 0 : 1;
    return true;
}
// The buffer getters below copy the scalar result len times and always return true. A null or an
// unrepresentable value arrives as the element type's null.
template <class T>
bool Decimal<T>::getDouble(INDEX, int len, double* buf) const {
    double v = getDouble();
    for (int i = 0; i < len; ++i) buf[i] = v;
    return true;
}
template <class T>
bool Decimal<T>::getFloat(INDEX, int len, float* buf) const {
    float v = getFloat();
    for (int i = 0; i < len; ++i) buf[i] = v;
    return true;
}
template <class T>
bool Decimal<T>::getInt(INDEX, int len, int* buf) const {
    int v = getInt();
    for (int i = 0; i < len; ++i) buf[i] = v;
    return true;
}
template <class T>
bool Decimal<T>::getLong(INDEX, int len, long long* buf) const {
    long long v = getLong();
    for (int i = 0; i < len; ++i) buf[i] = v;
    return true;
}

template <class T>
bool Decimal<T>::setStringValue(const std::string& text) {
    // Empty text, or text of only spaces and tabs, sets null. A lone newline is not caught here:
    // it reaches the parser, which finds no digit and returns false.
    if (text.find_first_not_of(" \t") == std::string::npos) {
        setNull();
        return true;
    }
    T out;
    // Parses directly at this object's scale. On a parse or range failure, raw_ keeps its old
    // value.
    if (!decimal::parse(text.data(), text.size(), scale_, out)) return false;
    raw_ = out;
    return true;
}

template <class T>
bool Decimal<T>::assign(const ConstantSP& value) {
    DATA_CATEGORY category = value->getCategory();
    // Literals skip the null test so that their text decides, for example blank text becomes null.
    if (category == NOTHING || (category != LITERAL && value->isNull())) {
        setNull();
        return true;
    }
    T out;
    switch (category) {
        case FLOATING:
            // Doubles go through their shortest text, so the rounding matches the printed value.
            if (!decimal::fromDouble(value->getDouble(), scale_, out)) return false;
            break;
        case LOGICAL:
        case INTEGRAL:
            // Logical and integral values are whole numbers at scale 0, scaled up. For example, 7
            // at scale 2 becomes 700.
            if (!decimal::rescale(value->getLong(), 0, scale_, out)) return false;
            break;
        case DENARY: {
            // Another decimal is read as 128 bits at its own scale, so no rounding happens before
            // the single rescale.
            int scale = value->getTypeScale();
            if (!decimal::rescale(value->getDecimal128(scale), scale, scale_, out)) return false;
            break;
        }
        case LITERAL:
            return setStringValue(value->getString());
        // Any other category is rejected without changing the value.
        default:
            return false;
    }
    raw_ = out;
    return true;
}

template <class T>
bool Decimal<T>::set(INDEX, const ConstantSP& value, INDEX value_index) {
    // This object's index is ignored. The element at value_index of the source is assigned.
    return assign(value->get(value_index));
}

template <class T>
void Decimal<T>::nullFill(const ConstantSP& value) {
    // Only an existing null is replaced, and only by a non-null value.
    if (isNull() && !value->isNull()) assign(value);
}

template <class T>
int Decimal<T>::compare(INDEX, const ConstantSP& target) const {
    // Null sorts lowest, and two nulls compare equal.
    bool self_null = isNull();
    bool target_null = target->isNull();
    if (self_null) return target_null ? 0 : -1;
    if (target_null) return 1;
    // Decimals are compared exactly at the larger scale. For example, 1.5 (15, 1) against 1.50
    // (150, 2) becomes 150 against 150, which is equal. If upscaling either side overflows, the
    // comparison falls back to doubles, as it does for non-decimal targets.
    if (target->getCategory() == DENARY) {
        int other_scale = target->getTypeScale();
        __int128 other = target->getDecimal128(other_scale);
        int common = std::max(scale_, other_scale);
        __int128 a, b;
        if (decimal::rescale(raw_, scale_, common, a) && decimal::rescale(other, other_scale, common, b)) {
            return a < b ? -1 : (a > b ? 1 : 0);
        }
    }
    double a = getDouble();
    double b = target->getDouble();
    return a < b ? -1 : (a > b ? 1 : 0);
}

template <class T>
bool Decimal<T>::equal(const ConstantSP& value) const {
    // Equality holds only against decimal scalars. An integer or double of the same numeric value
    // is not equal.
    if (!value || !value->isScalar() || value->getCategory() != DENARY) return false;
    if (isNull() || value->isNull()) return isNull() && value->isNull();
    return compare(0, value) == 0;
}

template <class T>
std::uint64_t Decimal<T>::hash() const {
    // Null hashes to a fixed mixed constant.
    if (isNull()) return detail::mix64(0xdec);
    __int128 raw = raw_;
    int scale = scale_;
    // Normalizing gives one form per value, so 1.50 and 1.5 both hash as (15, 1), matching equal.
    // The value is split into its low and high 64 bits plus the scale.
    normalize(raw, scale);
    std::uint64_t parts[3] = {static_cast<std::uint64_t>(raw), static_cast<std::uint64_t>(raw >> 64),
                              static_cast<std::uint64_t>(scale)};
    return detail::hashBytes(parts, sizeof(parts));
}

template <class T>
void Decimal<T>::serialize(ByteArrayCodeBuffer& buffer) const {
    // The layout is a zero byte, the type as 16-bit little endian, the scale as 32-bit little
    // endian, then the unscaled value at its own width.
    std::string bytes;
    bytes.push_back('\0');
    detail::appendLittleEndian<std::uint16_t>(bytes, static_cast<std::uint16_t>(getType()));
    detail::appendLittleEndian<std::int32_t>(bytes, scale_);
    detail::appendLittleEndian<T>(bytes, raw_);
    buffer.write(bytes.data(), bytes.size());
}

template <class T>
int Decimal<T>::serialize(char* buf, int buf_size, INDEX, int offset, int& num_element, int& partial) const {
    // Only the unscaled bytes are written here, without type or scale. Partial writes are handled
    // by serializeBytes.
    return detail::serializeBytes(&raw_, static_cast<int>(sizeof(T)), buf, buf_size, offset, num_element, partial);
}

template <class T>
long long Decimal<T>::getAllocatedMemory() const {
    return static_cast<long long>(sizeof(Decimal<T>));
}

template <class T>
DATA_TYPE Decimal<T>::getStorageType() const {
    return getType();
}

template <class T>
ConstantSP Decimal<T>::getInstance() const {
    // Produces a zero, not a null, of the same width and scale.
    return ConstantSP(new Decimal<T>(scale_, 0));
}

template <class T>
ConstantSP Decimal<T>::getValue() const {
    return ConstantSP(new Decimal<T>(scale_, raw_));
}

// Explicit instantiations let other files link against the three widths defined here.
template class Decimal<int>;
template class Decimal<long long>;
template class Decimal<__int128>;

}  // namespace kva
