// Engine scalars built from C values: plain constructors, decimals and the typed conversions.
#include "convert/scalar_factory.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "kva/core/decimal_math.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "module/exceptions.h"

namespace converter {

namespace {

// Every plain constructor below goes through this, handing the freshly allocated engine object
// straight to a ConstantSP.
kva::ConstantSP hold(kva::Constant* value) { return kva::ConstantSP(value); }

std::string typeName(const TypeHint& hint) { return getHelperTypeString(hint); }

// Records the code and text in record through throwDataError before raising; code 1 is used for a
// type mismatch, code 2 for text the engine cannot parse or a CHAR text of the wrong length.
[[noreturn]] void throwCannotConvert(const TypeHint& hint, const char* name, ErrorInfo* record, int code) {
    throwDataError(record, code, std::string("Cannot convert ") + name + " to " + typeName(hint) + ".");
}

// Range errors always carry code 2, the same code as unparsable text.
[[noreturn]] void throwOutOfRange(const TypeHint& hint, const char* name, ErrorInfo* record) {
    throwDataError(record, 2, std::string(name) + " cannot be converted because it exceeds the range of " +
                                  typeName(hint) + ".");
}

// Each decimal path tests this before allocating, so an invalid scale gives an empty result and no
// object is built.
bool validScale(int type, int scale) { return kva::decimal::isValidScale(type, scale); }

// A decimal of scale whose value the engine's assign takes from source; empty when refused.
template <class T>
kva::ConstantSP assignedDecimal(int type, int scale, const kva::ConstantSP& source) {
    if (!validScale(type, scale)) return kva::ConstantSP();
    kva::ConstantSP decimal(new kva::Decimal<T>(scale));
    // The engine's assign converts source into the decimal; when it returns false the new decimal
    // is dropped and the result is empty, which the typed conversions turn into an error.
    if (!decimal->assign(source)) return kva::ConstantSP();
    return decimal;
}

// raw is stored as the unscaled integer as it is: raw 12345 at scale 2 is 123.45.
template <class T>
kva::ConstantSP storedDecimal(int type, int scale, T raw) {
    if (!validScale(type, scale)) return kva::ConstantSP();
    return kva::ConstantSP(new kva::Decimal<T>(scale, raw));
}

// BOOL holds 0 or 1 (or its null); a wider integer's other values would make an invalid BOOL.
kva::ConstantSP boolFromInteger(long long value) {
    // A value equal to CHAR_MIN is kept as the BOOL null; any other nonzero value, e.g. 5 or -3,
    // becomes 1.
    if (value == CHAR_MIN) return createBool(CHAR_MIN);
    return createBool(value != 0 ? 1 : 0);
}

// The int group: INT, the 32-bit temporal types and DECIMAL32.
kva::ConstantSP intGroup(const TypeHint& hint, int value, bool unscaled) {
    // Each group returns empty for a type outside it, so callers can try one group after another;
    // a DECIMAL32 whose creation is refused is also empty here.
    switch (hint.type) {
        case kva::DT_INT: return createInt(value);
        case kva::DT_DATE: return createDate(value);
        case kva::DT_MONTH: return createMonth(value);
        case kva::DT_TIME: return createTime(value);
        case kva::DT_MINUTE: return createMinute(value);
        case kva::DT_SECOND: return createSecond(value);
        case kva::DT_DATETIME: return createDateTime(value);
        case kva::DT_DATEHOUR: return createDateHour(value);
        case kva::DT_DECIMAL32: return createDecimal32FromInt(hint.scaleOrZero(), value, unscaled);
        default: return kva::ConstantSP();
    }
}

// The long long group: LONG, the 64-bit temporal types and DECIMAL64.
kva::ConstantSP longGroup(const TypeHint& hint, long long value, bool unscaled) {
    switch (hint.type) {
        case kva::DT_LONG: return createLong(value);
        case kva::DT_TIMESTAMP: return createTimestamp(value);
        case kva::DT_NANOTIME: return createNanoTime(value);
        case kva::DT_NANOTIMESTAMP: return createNanoTimestamp(value);
        case kva::DT_DECIMAL64: return createDecimal64FromLong(hint.scaleOrZero(), value, unscaled);
        default: return kva::ConstantSP();
    }
}

kva::ConstantSP int128Group(const TypeHint& hint, __int128 value, bool unscaled) {
    // Every integer width can reach this group; a long, for instance, passes through unchanged as
    // __int128.
    if (hint.type != kva::DT_DECIMAL128) return kva::ConstantSP();
    return createDecimal128FromInt128(hint.scaleOrZero(), value, unscaled);
}

kva::ConstantSP floatGroup(const TypeHint& hint, float value, bool decimals) {
    switch (hint.type) {
        case kva::DT_FLOAT: return createFloat(value);
        // decimals is false when the source is an integer, so an integer never reaches a decimal
        // through float; the empty answer lets the caller move on.
        case kva::DT_DECIMAL32: return decimals ? createDecimal32FromFloat(hint.scaleOrZero(), value) : nullptr;
        case kva::DT_DECIMAL64: return decimals ? createDecimal64FromFloat(hint.scaleOrZero(), value) : nullptr;
        case kva::DT_DECIMAL128: return decimals ? createDecimal128FromFloat(hint.scaleOrZero(), value) : nullptr;
        default: return kva::ConstantSP();
    }
}

kva::ConstantSP doubleGroup(const TypeHint& hint, double value, bool decimals) {
    switch (hint.type) {
        case kva::DT_DOUBLE: return createDouble(value);
        case kva::DT_DECIMAL32: return decimals ? createDecimal32FromDouble(hint.scaleOrZero(), value) : nullptr;
        case kva::DT_DECIMAL64: return decimals ? createDecimal64FromDouble(hint.scaleOrZero(), value) : nullptr;
        case kva::DT_DECIMAL128: return decimals ? createDecimal128FromDouble(hint.scaleOrZero(), value) : nullptr;
        default: return kva::ConstantSP();
    }
}

// The groups every integer width shares once it is known to fit a wider type.
kva::ConstantSP wideGroups(const TypeHint& hint, long long value, bool unscaled) {
    // The int group is tried only when the value fits an int, so no narrowing cast reaches INT or
    // the 32-bit types; the char, short and int callers always fit.
    if (value >= INT_MIN && value <= INT_MAX) {
        if (kva::ConstantSP r = intGroup(hint, static_cast<int>(value), unscaled)) return r;
    }
    // A type in none of the groups, e.g. STRING, leaves every step empty; a short 300 with a
    // TIMESTAMP hint falls past the int group to createTimestamp(300).
    if (kva::ConstantSP r = longGroup(hint, value, unscaled)) return r;
    if (kva::ConstantSP r = int128Group(hint, value, unscaled)) return r;
    if (kva::ConstantSP r = floatGroup(hint, static_cast<float>(value), false)) return r;
    return doubleGroup(hint, static_cast<double>(value), false);
}

// The range tests and narrow targets that follow the wider groups. The tests run whatever
// the target is, so a value too wide for SHORT reports the range even for a STRING target.
kva::ConstantSP narrowGroups(const TypeHint& hint, const char* name, long long value, ErrorInfo* record) {
    // Where char is signed, an int 200 with a CHAR hint passes the SHORT test but not the CHAR
    // one, and so does 1000 with a BOOL hint, since BOOL is only reached after both tests.
    if (value < SHRT_MIN || value > SHRT_MAX) throwOutOfRange(hint, name, record);
    if (hint.type == kva::DT_SHORT) return createShort(static_cast<int>(value));
    if (value < CHAR_MIN || value > CHAR_MAX) throwOutOfRange(hint, name, record);
    if (hint.type == kva::DT_CHAR) return createChar(static_cast<int>(value));
    if (hint.type == kva::DT_BOOL) return boolFromInteger(value);
    return kva::ConstantSP();
}

template <class T>
kva::ConstantSP decimalFromText(int type, int scale, const char* text) {
    if (text == nullptr) return kva::ConstantSP();
    // Without a scale the text sets it: "3.1400" gives scale 4, so the trailing zeros are kept.
    if (scale == TypeHint::NO_SCALE) scale = countFractionDigits(text);
    // The text goes to the engine's assign wrapped in a String constant, so the engine does the
    // parsing.
    return assignedDecimal<T>(type, scale, kva::ConstantSP(new kva::String(std::string(text))));
}

}  // namespace

kva::ConstantSP createBool(int value) { return hold(new kva::Bool(static_cast<char>(value))); }
kva::ConstantSP createChar(int value) { return hold(new kva::Char(static_cast<char>(value))); }
kva::ConstantSP createShort(int value) { return hold(new kva::Short(static_cast<short>(value))); }
kva::ConstantSP createInt(int value) { return hold(new kva::Int(value)); }
kva::ConstantSP createLong(long long value) { return hold(new kva::Long(value)); }
kva::ConstantSP createFloat(float value) { return hold(new kva::Float(value)); }
kva::ConstantSP createDouble(double value) { return hold(new kva::Double(value)); }
kva::ConstantSP createString(const std::string& text) { return hold(new kva::String(text, kva::DT_STRING)); }
// BLOB and STRING share the engine String class, told apart only by the type passed in.
kva::ConstantSP createBlob(const std::string& bytes) { return hold(new kva::String(bytes, kva::DT_BLOB)); }
kva::ConstantSP createDate(int days) { return hold(new kva::Date(days)); }
kva::ConstantSP createDate(int year, int month, int day) { return hold(new kva::Date(kva::Util::countDays(year, month, day))); }
kva::ConstantSP createMonth(int months) { return hold(new kva::Month(months)); }
// Months are counted from year 0: year * 12 + month - 1, so month 1 of year 0 is 0 and month 3 of
// year 10 is 122.
kva::ConstantSP createMonth(int year, int month) { return hold(new kva::Month(year * 12 + month - 1)); }
kva::ConstantSP createTime(int milliseconds) { return hold(new kva::Time(milliseconds)); }
kva::ConstantSP createTime(int hour, int minute, int second, int millisecond) {
    // 1:02:03.004 gives 3600000 + 120000 + 3000 + 4 = 3723004 ms; a day's 86400000 ms fits in int.
    return hold(new kva::Time(hour * 3600000 + minute * 60000 + second * 1000 + millisecond));
}
kva::ConstantSP createMinute(int minutes) { return hold(new kva::Minute(minutes)); }
kva::ConstantSP createMinute(int hour, int minute) { return hold(new kva::Minute(hour * 60 + minute)); }
kva::ConstantSP createSecond(int seconds) { return hold(new kva::Second(seconds)); }
kva::ConstantSP createSecond(int hour, int minute, int second) {
    return hold(new kva::Second(hour * 3600 + minute * 60 + second));
}
kva::ConstantSP createNanoTime(long long nanoseconds) { return hold(new kva::NanoTime(nanoseconds)); }
kva::ConstantSP createNanoTime(int hour, int minute, int second, int nanosecond) {
    // Seconds are summed in long long because a day's nanoseconds, 86400 × 10^9, exceed int.
    const long long seconds = (static_cast<long long>(hour) * 60 + minute) * 60 + second;
    return hold(new kva::NanoTime(seconds * 1000000000LL + nanosecond));
}
kva::ConstantSP createDateTime(int seconds) { return hold(new kva::DateTime(seconds)); }
kva::ConstantSP createDateTime(int year, int month, int day, int hour, int minute, int second) {
    return hold(new kva::DateTime(year, month, day, hour, minute, second));
}
kva::ConstantSP createTimestamp(long long milliseconds) { return hold(new kva::Timestamp(milliseconds)); }
kva::ConstantSP createTimestamp(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    return hold(new kva::Timestamp(year, month, day, hour, minute, second, millisecond));
}
kva::ConstantSP createNanoTimestamp(long long nanoseconds) { return hold(new kva::NanoTimestamp(nanoseconds)); }
kva::ConstantSP createNanoTimestamp(int year, int month, int day, int hour, int minute, int second, int nanosecond) {
    return hold(new kva::NanoTimestamp(year, month, day, hour, minute, second, nanosecond));
}
kva::ConstantSP createDateHour(int hours) { return hold(new kva::DateHour(hours)); }
kva::ConstantSP createDateHour(int year, int month, int day, int hour) {
    return hold(new kva::DateHour(year, month, day, hour));
}

kva::ConstantSP createDecimal32FromFloat(int scale, float value) {
    return assignedDecimal<int>(kva::DT_DECIMAL32, scale, hold(new kva::Float(value)));
}
kva::ConstantSP createDecimal64FromFloat(int scale, float value) {
    return assignedDecimal<long long>(kva::DT_DECIMAL64, scale, hold(new kva::Float(value)));
}
kva::ConstantSP createDecimal128FromFloat(int scale, float value) {
    return assignedDecimal<__int128>(kva::DT_DECIMAL128, scale, hold(new kva::Float(value)));
}
// Doubles and floats reach the decimal through assign, so any rounding to the scale is done by the
// engine.
kva::ConstantSP createDecimal32FromDouble(int scale, double value) {
    return assignedDecimal<int>(kva::DT_DECIMAL32, scale, hold(new kva::Double(value)));
}
kva::ConstantSP createDecimal64FromDouble(int scale, double value) {
    return assignedDecimal<long long>(kva::DT_DECIMAL64, scale, hold(new kva::Double(value)));
}
kva::ConstantSP createDecimal128FromDouble(int scale, double value) {
    return assignedDecimal<__int128>(kva::DT_DECIMAL128, scale, hold(new kva::Double(value)));
}
kva::ConstantSP createDecimal32FromString(int scale, const char* text) {
    return decimalFromText<int>(kva::DT_DECIMAL32, scale, text);
}
kva::ConstantSP createDecimal64FromString(int scale, const char* text) {
    return decimalFromText<long long>(kva::DT_DECIMAL64, scale, text);
}
kva::ConstantSP createDecimal128FromString(int scale, const char* text) {
    return decimalFromText<__int128>(kva::DT_DECIMAL128, scale, text);
}

kva::ConstantSP createDecimal32FromInt(int scale, int value, bool unscaled) {
    // With unscaled the value is stored as given, 700 at scale 2 meaning 7.00; otherwise the INT
    // is handed to the engine's assign.
    if (unscaled) return storedDecimal<int>(kva::DT_DECIMAL32, scale, value);
    return assignedDecimal<int>(kva::DT_DECIMAL32, scale, hold(new kva::Int(value)));
}

kva::ConstantSP createDecimal64FromLong(int scale, long long value, bool unscaled) {
    if (unscaled) return storedDecimal<long long>(kva::DT_DECIMAL64, scale, value);
    return assignedDecimal<long long>(kva::DT_DECIMAL64, scale, hold(new kva::Long(value)));
}

kva::ConstantSP createDecimal128FromInt128(int scale, __int128 value, bool unscaled) {
    if (!validScale(kva::DT_DECIMAL128, scale)) return kva::ConstantSP();
    // INT128_NULL is stored untouched so a null source stays null instead of being multiplied.
    if (unscaled || value == kva::INT128_NULL) return storedDecimal<__int128>(kva::DT_DECIMAL128, scale, value);
    __int128 scaled = 0;
    // The minimum is the null, so a product equal to it does not fit either.
    if (__builtin_mul_overflow(value, kva::decimal::pow10(scale), &scaled) || scaled == kva::INT128_NULL) {
        return kva::ConstantSP();
    }
    return storedDecimal<__int128>(kva::DT_DECIMAL128, scale, scaled);
}

int countFractionDigits(const char* text) {
    if (text == nullptr) return 0;
    const char* point = std::strchr(text, '.');
    if (point == nullptr) return 0;
    // Only the digits count, so an exponent ("1.5e3") does not lengthen the scale.
    int digits = 0;
    // The scan stops at the first non-digit: "12.340" gives 3 and "1.5e3" gives 1.
    for (const char* p = point + 1; *p >= '0' && *p <= '9'; ++p) ++digits;
    return digits;
}

kva::ConstantSP createScalarFromBool(const TypeHint& hint, const char* name, bool value, ErrorInfo* record) {
    // Only a BOOL hint takes a Python bool; every other target is a code 1 error.
    if (hint.type == kva::DT_BOOL) return createBool(value ? 1 : 0);
    throwCannotConvert(hint, name, record, 1);
}

kva::ConstantSP createScalarFromChar(const TypeHint& hint, const char* name, signed char value, ErrorInfo* record,
                                     bool unscaled) {
    // A char fits BOOL, CHAR and SHORT, so these need no range test and narrowGroups is never
    // used.
    if (hint.type == kva::DT_BOOL) return boolFromInteger(value);
    if (hint.type == kva::DT_CHAR) return createChar(value);
    if (hint.type == kva::DT_SHORT) return createShort(value);
    if (kva::ConstantSP r = wideGroups(hint, value, unscaled)) return r;
    throwCannotConvert(hint, name, record, 1);
}

kva::ConstantSP createScalarFromShort(const TypeHint& hint, const char* name, short value, ErrorInfo* record,
                                      bool unscaled) {
    if (hint.type == kva::DT_SHORT) return createShort(value);
    if (kva::ConstantSP r = wideGroups(hint, value, unscaled)) return r;
    // Of the remaining targets only CHAR and BOOL can succeed, and narrowGroups range-checks them
    // first: 300 to CHAR is a range error.
    if (kva::ConstantSP r = narrowGroups(hint, name, value, record)) return r;
    throwCannotConvert(hint, name, record, 1);
}

kva::ConstantSP createScalarFromInt(const TypeHint& hint, const char* name, int value, ErrorInfo* record,
                                    bool unscaled) {
    if (kva::ConstantSP r = wideGroups(hint, value, unscaled)) return r;
    if (kva::ConstantSP r = narrowGroups(hint, name, value, record)) return r;
    throwCannotConvert(hint, name, record, 1);
}

kva::ConstantSP createScalarFromLong(const TypeHint& hint, const char* name, long long value, ErrorInfo* record,
                                     bool unscaled) {
    // The 64-bit and 128-bit groups and FLOAT/DOUBLE come first because they take any long long
    // without a range test.
    if (kva::ConstantSP r = longGroup(hint, value, unscaled)) return r;
    if (kva::ConstantSP r = int128Group(hint, value, unscaled)) return r;
    if (hint.type == kva::DT_FLOAT) return createFloat(static_cast<float>(value));
    if (hint.type == kva::DT_DOUBLE) return createDouble(static_cast<double>(value));
    // Every remaining target is 32 bits or less, so a value beyond int raises the range error
    // whatever the hint, even STRING: 5000000000 with an INT hint fails here.
    if (value < INT_MIN || value > INT_MAX) throwOutOfRange(hint, name, record);
    if (kva::ConstantSP r = intGroup(hint, static_cast<int>(value), unscaled)) return r;
    if (kva::ConstantSP r = narrowGroups(hint, name, value, record)) return r;
    throwCannotConvert(hint, name, record, 1);
}

kva::ConstantSP createScalarFromInt128(const TypeHint& hint, const char* name, const __int128& value,
                                       ErrorInfo* record, bool unscaled) {
    // Same ladder as for a long, one width up: DECIMAL128, FLOAT and DOUBLE take the full value,
    // then the long range and then the int range are tested.
    if (kva::ConstantSP r = int128Group(hint, value, unscaled)) return r;
    if (hint.type == kva::DT_FLOAT) return createFloat(static_cast<float>(value));
    if (hint.type == kva::DT_DOUBLE) return createDouble(static_cast<double>(value));
    if (value < LLONG_MIN || value > LLONG_MAX) throwOutOfRange(hint, name, record);
    const long long narrow = static_cast<long long>(value);
    if (kva::ConstantSP r = longGroup(hint, narrow, unscaled)) return r;
    // The long group runs before the int test so LONG and the 64-bit temporal types see values an
    // int cannot hold: 2^40 with a TIMESTAMP hint passes, with INT it is a range error.
    if (narrow < INT_MIN || narrow > INT_MAX) throwOutOfRange(hint, name, record);
    if (kva::ConstantSP r = intGroup(hint, static_cast<int>(narrow), unscaled)) return r;
    if (kva::ConstantSP r = narrowGroups(hint, name, narrow, record)) return r;
    throwCannotConvert(hint, name, record, 1);
}

kva::ConstantSP createScalarFromFloat(const TypeHint& hint, const char* name, float value, ErrorInfo* record) {
    // fabs > FLT_MAX is true only for infinities, so NaN and ±inf give the hinted null before any
    // type test, even for a hint neither group serves.
    if (std::isnan(value) || std::fabs(value) > FLT_MAX) return createNullConstant(hint);
    if (kva::ConstantSP r = floatGroup(hint, value, true)) return r;
    // Serves a DOUBLE hint with the float widened, and retries a decimal the float path refused
    // with the same value as double.
    if (kva::ConstantSP r = doubleGroup(hint, static_cast<double>(value), true)) return r;
    throwCannotConvert(hint, name, record, 1);
}

kva::ConstantSP createScalarFromDouble(const TypeHint& hint, const char* name, double value, ErrorInfo* record) {
    // Here fabs > DBL_MAX catches only infinities; a finite double above FLT_MAX is handled after
    // doubleGroup.
    if (std::isnan(value) || std::fabs(value) > DBL_MAX) return createNullConstant(hint);
    if (kva::ConstantSP r = doubleGroup(hint, value, true)) return r;
    // A double beyond the float range is the FLOAT null, as in the engine's own conversions.
    if (hint.type == kva::DT_FLOAT && std::fabs(value) > FLT_MAX) return createNullConstant(hint);
    // Reached for a FLOAT hint within range, and again for a decimal the double path refused,
    // which is then retried from the narrowed float.
    if (kva::ConstantSP r = floatGroup(hint, static_cast<float>(value), true)) return r;
    throwCannotConvert(hint, name, record, 1);
}

kva::ConstantSP createScalarFromString(const TypeHint& hint, const char* name, const std::string& text,
                                       ErrorInfo* record) {
    // Forwards unchanged; both names give the same parsing.
    return parseScalarFromString(hint, name, text, record);
}

kva::ConstantSP parseScalarFromString(const TypeHint& hint, const char* name, const std::string& text,
                                      ErrorInfo* record) {
    // The empty text is checked before the switch, so it gives the null even for hints the switch
    // would reject.
    if (text.empty()) return createNullConstant(hint);
    // Engine parsers answer a null pointer for text they cannot read; that becomes a code 2 error,
    // while the default case's code 1 means the hint takes no text at all.
    auto parsed = [&](kva::Constant* value) {
        if (value == nullptr) throwCannotConvert(hint, name, record, 2);
        return hold(value);
    };
    const char* data = text.c_str();
    const int length = static_cast<int>(text.size());
    switch (hint.type) {
        case kva::DT_CHAR:
            // CHAR takes exactly one byte, read as unsigned char; "ab" is a code 2 error.
            if (text.size() != 1) throwCannotConvert(hint, name, record, 2);
            return createChar(static_cast<unsigned char>(text[0]));
        case kva::DT_DATE: return parsed(kva::Date::parseDate(text));
        case kva::DT_MONTH: return parsed(kva::Month::parseMonth(text));
        case kva::DT_TIME: return parsed(kva::Time::parseTime(text));
        case kva::DT_MINUTE: return parsed(kva::Minute::parseMinute(text));
        case kva::DT_SECOND: return parsed(kva::Second::parseSecond(text));
        case kva::DT_DATETIME: return parsed(kva::DateTime::parseDateTime(text));
        case kva::DT_TIMESTAMP: return parsed(kva::Timestamp::parseTimestamp(text));
        case kva::DT_NANOTIME: return parsed(kva::NanoTime::parseNanoTime(text));
        case kva::DT_NANOTIMESTAMP: return parsed(kva::NanoTimestamp::parseNanoTimestamp(text));
        case kva::DT_DATEHOUR: return parsed(kva::DateHour::parseDateHour(text));
        case kva::DT_DURATION: return parsed(kva::Duration::parseDuration(text));
        case kva::DT_UUID: return parsed(kva::Uuid::parseUuid(data, length));
        case kva::DT_IPADDR: return parsed(kva::IPAddr::parseIPAddr(data, length));
        case kva::DT_INT128: return parsed(kva::Int128::parseInt128(data, length));
        case kva::DT_SYMBOL: return createSymbolConstant(text);
        case kva::DT_STRING: return createString(text);
        case kva::DT_BLOB: return createBlob(text);
        case kva::DT_DECIMAL32:
        case kva::DT_DECIMAL64:
        case kva::DT_DECIMAL128: {
            // Text with a NUL inside is no number; the engine must not see a shortened copy.
            kva::ConstantSP value;
            if (std::memchr(data, '\0', text.size()) == nullptr) {
                // hint.scale may be NO_SCALE here; decimalFromText then takes the scale from the
                // text's fraction digits.
                if (hint.type == kva::DT_DECIMAL32) value = createDecimal32FromString(hint.scale, data);
                else if (hint.type == kva::DT_DECIMAL64) value = createDecimal64FromString(hint.scale, data);
                else value = createDecimal128FromString(hint.scale, data);
            }
            if (!value) throwCannotConvert(hint, name, record, 2);
            return value;
        }
        // Hints with no case here, numeric ones included, are code 1: "42" with an INT hint cannot
        // be converted by this path.
        default: throwCannotConvert(hint, name, record, 1);
    }
}

kva::ConstantSP createNullConstant(const TypeHint& hint) {
    if (hint.type == HT_UNKNOWN || hint.type == kva::DT_VOID) return hold(new kva::Void(true, false));
    kva::Constant* value = nullptr;
    // Both a thrown RuntimeException and a null return end in the one BindDataException below.
    try {
        value = kva::Util::createNullConstant(hint.type, hint.scaleOrZero());
    } catch (const kva::RuntimeException&) {
        value = nullptr;
    }
    if (value == nullptr) {
        throw pybind_kelvadb::BindDataException("Cannot create a null Constant with data type " + typeName(hint) + ".");
    }
    return hold(value);
}

kva::ConstantSP createSymbolConstant(const std::string& text) {
    // The SYMBOL constant is made first and then given its text through setString; a null from
    // createConstant raises with the text in the message.
    kva::Constant* value = kva::Util::createConstant(kva::DT_SYMBOL, 0);
    if (value == nullptr) throw pybind_kelvadb::BindDataException("Cannot create a Symbol Constant with val [" + text + "].");
    kva::ConstantSP held(value);
    held->setString(text);
    return held;
}

}  // namespace converter
