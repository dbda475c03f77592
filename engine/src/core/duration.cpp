// DURATION scalars: a length and a unit, with their text form.
#include <cstdio>

#include "kva/core/code_buffer.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "scalar_convert_internal.h"

namespace kva {

namespace {

// Pairs a unit with its printed name; UNIT_NAMES is the single table that both findUnit and
// getUnitString read.
struct UnitName {
    DURATION_UNIT unit;
    const char* name;
};

// ORDER DURATION_UNIT: the printed name of each unit.
constexpr UnitName UNIT_NAMES[] = {
    {DU_NS, "ns"},    {DU_US, "us"},   {DU_MS, "ms"},   {DU_SECOND, "s"}, {DU_MINUTE, "m"},         {DU_HOUR, "H"},
    {DU_DAY, "d"},    {DU_WEEK, "w"},  {DU_MONTH, "M"}, {DU_YEAR, "y"},   {DU_BUSINESS_DAY, "B"},
};

// Matches the whole suffix exactly and case-sensitively, so "m" is minutes and "M" is months. "h"
// is also accepted for hours, though printing gives "H". On false, unit is left untouched.
bool findUnit(const std::string& name, DURATION_UNIT& unit) {
    for (const UnitName& entry : UNIT_NAMES) {
        if (name == entry.name) {
            unit = entry.unit;
            return true;
        }
    }
    if (name == "h") {
        unit = DU_HOUR;
        return true;
    }
    return false;
}

}  // namespace

Duration::Duration(DURATION_UNIT unit, int length)
    : Constant(DF_SCALAR, DT_DURATION, SYSTEM), unit_(unit), length_(length) {}

DURATION_UNIT Duration::getDuration(const std::string& unit_name) {
    DURATION_UNIT unit;
    if (!findUnit(unit_name, unit)) throw RuntimeException("Unknown duration unit: " + unit_name);
    return unit;
}

// A unit absent from the table prints as "?" rather than throwing.
std::string Duration::getUnitString(DURATION_UNIT unit) {
    for (const UnitName& entry : UNIT_NAMES) {
        if (entry.unit == unit) return entry.name;
    }
    return "?";
}

// Takes an optional sign, at least one decimal digit, then a unit name with nothing between. For
// example, "-15m" gives length 15, negative, unit DU_MINUTE, so a Duration of -15 minutes. Missing
// digits, an unknown unit or a length above INT_MAX give nullptr; the caller owns a returned
// object.
Constant* Duration::parseDuration(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::size_t digits_start = i;
    long long length = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        length = length * 10 + (text[i] - '0');
        if (length > INT_MAX) return nullptr;
        ++i;
    }
    if (i == digits_start) return nullptr;
    DURATION_UNIT unit;
    if (!findUnit(text.substr(i), unit)) return nullptr;
    return new Duration(unit, static_cast<int>(negative ? -length : length));
}

// Months, years and business days have no fixed length here and get -1, which compare treats as
// not convertible.
long long Duration::unitNanoseconds(DURATION_UNIT unit) {
    switch (unit) {
        case DU_NS: return 1;
        case DU_US: return 1000;
        case DU_MS: return 1000000;
        case DU_SECOND: return 1000000000LL;
        case DU_MINUTE: return 60000000000LL;
        case DU_HOUR: return 3600000000000LL;
        case DU_DAY: return 86400000000000LL;
        case DU_WEEK: return 7 * 86400000000000LL;
        default: return -1;
    }
}

std::string Duration::getString() const {
    if (isNull()) return std::string();
    return std::to_string(length_) + getUnitString(unit_);
}

// The length is shifted 8 bits left, clear of the unit XORed in below. The unsigned cast keeps a
// negative length from sign-extending first.
std::uint64_t Duration::hash() const {
    return detail::mix64((static_cast<std::uint64_t>(static_cast<unsigned>(length_)) << 8) ^
                         static_cast<std::uint64_t>(unit_));
}

// Needs the same unit and the same length, so 60s and 1m differ here even though compare returns 0
// for them.
bool Duration::equal(const ConstantSP& value) const {
    if (!value || value->getType() != DT_DURATION || !value->isScalar()) return false;
    const Duration* other = dynamic_cast<const Duration*>(value.get());
    return other && other->unit_ == unit_ && other->length_ == length_;
}

int Duration::compare(INDEX, const ConstantSP& target) const {
    const Duration* other = dynamic_cast<const Duration*>(target.get());
    if (!other) throw RuntimeException("A DURATION can only be compared with a DURATION");
    // A null sorts before any non-null duration, and two nulls compare equal.
    if (isNull() || other->isNull()) return isNull() ? (other->isNull() ? 0 : -1) : 1;
    long long a = unitNanoseconds(unit_);
    long long b = unitNanoseconds(other->unit_);
    if (unit_ != other->unit_ && (a < 0 || b < 0)) {
        throw RuntimeException("Cannot compare durations in " + getUnitString(unit_) + " and " +
                               getUnitString(other->unit_));
    }
    // Different units are scaled to nanoseconds in 128 bits, since INT_MAX weeks overflows 64
    // bits. Equal units compare lengths directly, so 3M against 5M needs no scale. Example: 90s
    // against 1m is 90e9 against 60e9 ns, giving 1.
    __int128 x = static_cast<__int128>(length_) * (unit_ == other->unit_ ? 1 : a);
    __int128 y = static_cast<__int128>(other->length_) * (unit_ == other->unit_ ? 1 : b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Writes 11 bytes: a zero byte, the 2-byte type code, the 4-byte length and the 4-byte unit code,
// each little-endian.
void Duration::serialize(ByteArrayCodeBuffer& buffer) const {
    std::string bytes;
    bytes.push_back('\0');
    detail::appendLittleEndian<std::uint16_t>(bytes, static_cast<std::uint16_t>(DT_DURATION));
    detail::appendLittleEndian<std::int32_t>(bytes, length_);
    detail::appendLittleEndian<std::int32_t>(bytes, static_cast<std::int32_t>(unit_));
    buffer.write(bytes.data(), bytes.size());
}

ConstantSP Duration::getInstance() const { return ConstantSP(new Duration(unit_, 0)); }
ConstantSP Duration::getValue() const { return ConstantSP(new Duration(unit_, length_)); }

}  // namespace kva
