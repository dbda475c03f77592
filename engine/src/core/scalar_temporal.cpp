// Temporal scalars: part constructors, type-strict equality and copies.
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "scalar_convert_internal.h"

namespace kva {

namespace {

constexpr long long MS_PER_DAY = 86400000LL;
constexpr long long NS_PER_SECOND = 1000000000LL;

// Part constructors use this range check to return null for any out-of-range part instead of
// wrapping it, so minute 60 gives null.
bool validTime(int hour, int minute, int second) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

// Count of units since the epoch for a date and time of day, or the null when invalid.
long long countSince(int year, int month, int day, long long time_units, long long units_per_day, long long lo,
                     long long hi, long long null_value) {
    // countDays signals an invalid date with INT_NULL. The product is formed in __int128, so days
    // * units_per_day cannot overflow before the range check. For example, days 2, units_per_day
    // 86400 and time_units 3600 give 176400.
    int days = Util::countDays(year, month, day);
    if (days == INT_NULL) return null_value;
    __int128 v = static_cast<__int128>(days) * units_per_day + time_units;
    if (v < lo || v > hi) return null_value;
    return static_cast<long long>(v);
}

}  // namespace

// Equality needs the same type as well as the same value, so a DATE 5 and a MONTH 5 are not equal.
bool TemporalScalar::equal(const ConstantSP& value) const {
    return value && value->getType() == getType() && value->isScalar() && value->getInt() == val_;
}

std::uint64_t TemporalScalar::hash() const {
    // The value is cut to 32 unsigned bits before widening, so a negative value does not fill the
    // high bits. The type goes in at bit 48, so equal counts of different types hash differently.
    return detail::mix64(static_cast<std::uint64_t>(static_cast<unsigned int>(val_)) ^
                         (static_cast<std::uint64_t>(getType()) << 48));
}

bool LongTemporalScalar::equal(const ConstantSP& value) const {
    return value && value->getType() == getType() && value->isScalar() && value->getLong() == val_;
}

std::uint64_t LongTemporalScalar::hash() const {
    // The 64-bit value is mixed with the type shifted to bit 56, keeping counts of different types
    // apart.
    return detail::mix64(static_cast<std::uint64_t>(val_) ^ (static_cast<std::uint64_t>(getType()) << 56));
}

// All date validity checks are left to countDays.
Date::Date(int year, int month, int day) : TemporalScalar(DT_DATE, Util::countDays(year, month, day)) {}

// Accepts months 1 to 12 and years from 0 below 178956970, which keeps year * 12 + 11 within int.
// For example, 2024 and 1 give 24288.
Month::Month(int year, int month)
    : TemporalScalar(DT_MONTH, month >= 1 && month <= 12 && year >= 0 && year < 178956970 ? year * 12 + month - 1
                                                                                            : INT_NULL) {}

// Stores milliseconds since midnight. For example, 13:30:10.008 gives ((13*60+30)*60+10)*1000+8 =
// 48610008.
Time::Time(int hour, int minute, int second, int millisecond)
    : TemporalScalar(DT_TIME, validTime(hour, minute, second) && millisecond >= 0 && millisecond < 1000
                                  ? ((hour * 60 + minute) * 60 + second) * 1000 + millisecond
                                  : INT_NULL) {}

Minute::Minute(int hour, int minute)
    : TemporalScalar(DT_MINUTE, validTime(hour, minute, 0) ? hour * 60 + minute : INT_NULL) {}

Second::Second(int hour, int minute, int second)
    : TemporalScalar(DT_SECOND, validTime(hour, minute, second) ? (hour * 60 + minute) * 60 + second : INT_NULL) {}

// Seconds since the epoch, limited to INT_MIN+1 through INT_MAX before the cast. The time of day
// is built in 64 bits (60LL).
DateTime::DateTime(int year, int month, int day, int hour, int minute, int second)
    : TemporalScalar(DT_DATETIME,
                     validTime(hour, minute, second)
                         ? static_cast<int>(countSince(year, month, day, (hour * 60LL + minute) * 60 + second, 86400,
                                                       INT_MIN + 1LL, INT_MAX, INT_NULL))
                         : INT_NULL) {}

// Hours since the epoch; only hours 0 to 23 are accepted.
DateHour::DateHour(int year, int month, int day, int hour)
    : TemporalScalar(DT_DATEHOUR, hour >= 0 && hour < 24 ? static_cast<int>(countSince(year, month, day, hour, 24,
                                                                                       INT_MIN + 1LL, INT_MAX,
                                                                                       INT_NULL))
                                                         : INT_NULL) {}

// Milliseconds since the epoch, checked against the long long range in countSince.
Timestamp::Timestamp(int year, int month, int day, int hour, int minute, int second, int millisecond)
    : LongTemporalScalar(DT_TIMESTAMP,
                         validTime(hour, minute, second) && millisecond >= 0 && millisecond < 1000
                             ? countSince(year, month, day, ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond,
                                          MS_PER_DAY, LLONG_MIN + 1, LLONG_MAX, LONG_NULL)
                             : LONG_NULL) {}

// Nanoseconds since midnight, formed in 64 bits; a nanosecond part of 1e9 or more gives null.
NanoTime::NanoTime(int hour, int minute, int second, int nanosecond)
    : LongTemporalScalar(DT_NANOTIME, validTime(hour, minute, second) && nanosecond >= 0 && nanosecond < NS_PER_SECOND
                                          ? ((hour * 60LL + minute) * 60 + second) * NS_PER_SECOND + nanosecond
                                          : LONG_NULL) {}

// A day holds 86400e9 nanoseconds. countSince multiplies in __int128 and then checks the long long
// range, so dates too far out give LONG_NULL instead of wrapping.
NanoTimestamp::NanoTimestamp(int year, int month, int day, int hour, int minute, int second, int nanosecond)
    : LongTemporalScalar(
          DT_NANOTIMESTAMP,
          validTime(hour, minute, second) && nanosecond >= 0 && nanosecond < NS_PER_SECOND
              ? countSince(year, month, day, ((hour * 60LL + minute) * 60 + second) * NS_PER_SECOND + nanosecond,
                           86400LL * NS_PER_SECOND, LLONG_MIN + 1, LLONG_MAX, LONG_NULL)
              : LONG_NULL) {}

// getInstance builds the class from the given starting value; getValue copies val_.
#define KVA_TEMPORAL_COPIES(CLASS, INITIAL)                                          \
    ConstantSP CLASS::getInstance() const { return ConstantSP(new CLASS(INITIAL)); } \
    ConstantSP CLASS::getValue() const { return ConstantSP(new CLASS(val_)); }
KVA_TEMPORAL_COPIES(Date, 0)
KVA_TEMPORAL_COPIES(Month, 23999)
KVA_TEMPORAL_COPIES(Time, 0)
KVA_TEMPORAL_COPIES(Minute, 0)
KVA_TEMPORAL_COPIES(Second, 0)
KVA_TEMPORAL_COPIES(DateTime, 0)
KVA_TEMPORAL_COPIES(DateHour, 0)
KVA_TEMPORAL_COPIES(Timestamp, 0LL)
KVA_TEMPORAL_COPIES(NanoTime, 0LL)
KVA_TEMPORAL_COPIES(NanoTimestamp, 0LL)
#undef KVA_TEMPORAL_COPIES

}  // namespace kva
