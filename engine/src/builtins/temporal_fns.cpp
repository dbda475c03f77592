// Temporal functions: now, today, temporalAdd and the calendar and clock parts (year,
// hour, dayOfWeek, ...). The conversions date, month, minute, second, ... are casts.
//
// Temporal values are zone-less local times; now and today read the machine's local
// clock. temporalAdd keeps the input's type: it works in nanoseconds, floors back to the
// type's unit, wraps time-of-day types around midnight, and adds months and years on the
// calendar, clamping the day to the end of a shorter month (2024.01.31 + 1M is 2024.02.29).
#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <utility>

#include "arg_check_internal.h"
#include "families_internal.h"
#include "kva/core/temporal.h"

namespace kva::builtins {

namespace {

constexpr long long NS_PER_SECOND = 1000000000LL;
constexpr long long NS_PER_DAY = 86400LL * NS_PER_SECOND;

// Rounds the quotient toward negative infinity, where C++ division truncates toward zero:
// floorDiv(-1, 1000000) is -1, not 0, so an instant one nanosecond before the epoch falls in the
// previous millisecond.
__int128 floorDiv(__int128 a, __int128 b) {
    __int128 q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

// Nanoseconds per unit of a temporal type; 0 for MONTH.
long long typeUnitNs(int type) {
    // addOne multiplies by this factor to reach nanoseconds and floor-divides by it to come back;
    // it handles MONTH before calling this, since a zero factor would divide by zero.
    switch (type) {
        case DT_DATE: return NS_PER_DAY;
        case DT_TIME:
        case DT_TIMESTAMP: return 1000000LL;
        case DT_MINUTE: return 60 * NS_PER_SECOND;
        case DT_SECOND:
        case DT_DATETIME: return NS_PER_SECOND;
        case DT_NANOTIME:
        case DT_NANOTIMESTAMP: return 1;
        case DT_DATEHOUR: return 3600 * NS_PER_SECOND;
        default: return 0;
    }
}

// True for every type except the three listed; addOne uses it to pick INT or LONG bounds for a
// result.
bool is32Bit(int type) { return type != DT_TIMESTAMP && type != DT_NANOTIME && type != DT_NANOTIMESTAMP; }

// Passes only for an argument that exists, holds an object, has plain form and is TEMPORAL or
// VOID; otherwise the error names the 1-based position i + 1.
void requireTemporal(const char* fn, const Args& args, std::size_t i) {
    if (i < args.size() && !args[i].isNull() && isPlainForm(*args[i]) &&
        (args[i]->getCategory() == TEMPORAL || args[i]->getType() == DT_VOID))
        return;
    argumentError(fn, static_cast<int>(i + 1), "a temporal scalar, vector or matrix");
}

// Local wall-clock time in nanoseconds since the epoch.
long long localNanos() {
    // The UTC instant plus the zone offset in effect at that instant; at an offset of +02:00 this
    // adds 7200 seconds, giving local wall time counted as if it were UTC.
    const auto now = std::chrono::system_clock::now();
    const long long utc = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(utc / NS_PER_SECOND);
    std::tm local{};
    localtime_r(&seconds, &local);
    return utc + static_cast<long long>(local.tm_gmtoff) * NS_PER_SECOND;
}

// The optional argument defaults to false; the millisecond TIMESTAMP floors the nanoseconds, so a
// pre-epoch instant also lands on its own millisecond.
ConstantSP nowFn(Heap*, Args& args) {
    const bool nano = boolArg("now", args, 0, false);
    const long long ns = localNanos();
    if (nano) return ConstantSP(new NanoTimestamp(ns));
    return ConstantSP(new Timestamp(static_cast<long long>(floorDiv(ns, 1000000))));
}

// Whole local days since the epoch, floored so every time of day maps to its own date.
ConstantSP todayFn(Heap*, Args&) { return ConstantSP(new Date(static_cast<int>(floorDiv(localNanos(), NS_PER_DAY)))); }

// Parts.

struct Part {
    const char* name;
    bool needs_date;  // else needs a time of day
    int (*extract)(long long value);  // days since the epoch, or nanoseconds of the day
    const char* doc;
};

// which selects 0 year, 1 month, 2 day; each call parses the date afresh, so daysInMonth parses it
// twice.
int dayField(long long days, int which) {
    int y, m, d;
    Util::parseDate(static_cast<int>(days), y, m, d);
    return which == 0 ? y : which == 1 ? m : d;
}

// ORDER TEMPORAL_PARTS: the registration rows are generated from this table.
constexpr Part TEMPORAL_PARTS[] = {
    {"year", true, [](long long d) { return dayField(d, 0); }, "The year, as INT."},
    {"monthOfYear", true, [](long long d) { return dayField(d, 1); }, "The month 1-12, as INT."},
    {"dayOfMonth", true, [](long long d) { return dayField(d, 2); }, "The day of the month 1-31, as INT."},
    {"dayOfYear", true,
     [](long long d) { return static_cast<int>(d - Util::countDays(dayField(d, 0), 1, 1)) + 1; },
     "The day of the year 1-366, as INT."},
    {"dayOfWeek", true, [](long long d) { return static_cast<int>(((d + 3) % 7 + 7) % 7); },
     "The day of the week, Monday 0 to Sunday 6, as INT."},
    {"isLeapYear", true, [](long long d) { return Util::isLeapYear(dayField(d, 0)) ? 1 : 0; },
     "BOOL: whether the year is a leap year."},
    {"daysInMonth", true,
     [](long long d) {
         // December is fixed at 31 so the next month never crosses into a new year; other months
         // subtract the day counts of consecutive firsts, e.g. 2024 February gives countDays(2024,
         // 3, 1) - countDays(2024, 2, 1) = 29.
         const int y = dayField(d, 0);
         const int m = dayField(d, 1);
         return m == 12 ? 31 : Util::countDays(y, m + 1, 1) - Util::countDays(y, m, 1);
     },
     "Days in the month, as INT."},
    {"hour", false, [](long long ns) { return static_cast<int>(ns / (3600 * NS_PER_SECOND)); }, "The hour 0-23, as INT."},
    {"hourOfDay", false, [](long long ns) { return static_cast<int>(ns / (3600 * NS_PER_SECOND)); },
     "The hour 0-23, as INT (same as hour)."},
    {"minuteOfHour", false, [](long long ns) { return static_cast<int>(ns / (60 * NS_PER_SECOND) % 60); },
     "The minute 0-59, as INT."},
    {"secondOfMinute", false, [](long long ns) { return static_cast<int>(ns / NS_PER_SECOND % 60); },
     "The second 0-59, as INT."},
    {"millisecond", false, [](long long ns) { return static_cast<int>(ns % NS_PER_SECOND / 1000000); },
     "Milliseconds within the second, as INT."},
    {"microsecond", false, [](long long ns) { return static_cast<int>(ns % NS_PER_SECOND / 1000); },
     "Microseconds within the second, as INT."},
    {"nanosecond", false, [](long long ns) { return static_cast<int>(ns % NS_PER_SECOND); },
     "Nanoseconds within the second, as INT."},
};

// Each element is first converted to days since the epoch (DATE) or nanoseconds of the day
// (NANOTIME), so one extractor per part serves every input type carrying that component; types
// lacking it are refused before any element is read.
ConstantSP extractPart(const Part& part, Args& args) {
    requireTemporal(part.name, args, 0);
    const int type = args[0]->getType();
    if (type != DT_VOID && (part.needs_date ? !temporal::hasDate(type) : !temporal::hasTime(type)))
        argumentError(part.name, 1,
                      std::string(part.needs_date ? "a value with a date" : "a value with a time of day") + ", not " +
                          Util::getDataTypeString(type));
    const int to = part.needs_date ? DT_DATE : DT_NANOTIME;
    // isLeapYear is matched by name as the only part whose result is BOOL; every other part builds
    // an INT vector.
    const bool boolean = std::string(part.name) == "isLeapYear";
    return keepShape(args[0], [&](const Constant& x, INDEX start, INDEX len) -> ConstantSP {
        // Prefilled with LONG_NULL so a VOID input, which skips the loop, yields all nulls.
        std::vector<long long> values(static_cast<std::size_t>(len), LONG_NULL);
        if (type != DT_VOID) {
            forEachBlock<long long>(x, start, len, [&](const long long* p, INDEX offset, int n) {
                for (int i = 0; i < n; ++i) {
                    // A null stays null without conversion, and a conversion that yields LONG_NULL
                    // is also kept null rather than passed to extract.
                    const long long unit = p[i] == LONG_NULL ? LONG_NULL : temporal::convert(type, to, p[i]);
                    values[static_cast<std::size_t>(offset + i)] = unit == LONG_NULL ? LONG_NULL : part.extract(unit);
                }
            });
        }
        VectorSP out = newVector(boolean ? DT_BOOL : DT_INT, 0, len);
        if (len) out->appendLong(values.data(), static_cast<int>(len));
        return out;
    });
}

// One instantiation per table row: the index is fixed at compile time, so a plain function pointer
// carries which Part it serves.
template <std::size_t I>
ConstantSP partFn(Heap*, Args& args) {
    return extractPart(TEMPORAL_PARTS[I], args);
}

// temporalAdd.

enum class Step { Fixed, Months, BusinessDays };

// Only the field matching step is meaningful; ns is 128-bit so a large count of a long unit cannot
// overflow before addOne checks the range.
struct Amount {
    Step step;
    __int128 ns;     // Fixed
    long long count;  // Months (years are 12 months) and BusinessDays
};

// Years become months (2y is 24 months) so both share the calendar path; the exception for an
// unknown unit name becomes an argument error at position 3.
Amount amountOf(const char* fn, long long n, const std::string& unit_name) {
    DURATION_UNIT unit;
    try {
        unit = Duration::getDuration(unit_name);
    } catch (const RuntimeException&) {
        argumentError(fn, 3, "a unit among ns, us, ms, s, m, H, d, w, M, y, B");
    }
    switch (unit) {
        case DU_MONTH: return {Step::Months, 0, n};
        case DU_YEAR: return {Step::Months, 0, n * 12};
        case DU_BUSINESS_DAY: return {Step::BusinessDays, 0, n};
        default: return {Step::Fixed, static_cast<__int128>(n) * Duration::unitNanoseconds(unit), 0};
    }
}

// Works in one month count: 2024.01.31 + 1 gives total 2024*12 + 0 + 1, so year 2024 and month 2;
// that month's last day is 29, so day 31 clamps to 2024.02.29.
long long addMonths(long long days, long long months) {
    int y, m, d;
    Util::parseDate(static_cast<int>(days), y, m, d);
    const long long total = static_cast<long long>(y) * 12 + (m - 1) + months;
    // Floor division by 12 written out, so a negative total such as -1 gives year -1 and month 12
    // rather than year 0.
    const long long year = total >= 0 ? total / 12 : -((-total + 11) / 12);
    const int month = static_cast<int>(total - year * 12) + 1;
    // Years outside -9999 to 99999 give null before countDays is called.
    if (year < -9999 || year > 99999) return LONG_NULL;
    const int last = month == 12 ? 31 : Util::countDays(static_cast<int>(year), month + 1, 1) - Util::countDays(static_cast<int>(year), month, 1);
    return Util::countDays(static_cast<int>(year), month, std::min(d, last));
}

// Monday is 0 because day 0, 1970-01-01, was a Thursday, hence the +3. Whole weeks add 7 days per
// 5, then the remainder is walked a day at a time skipping weekends: Friday + 1 steps to Saturday,
// skips Sunday, lands on Monday. n / 5 and n % 5 both truncate toward zero, so -7 is one week back
// plus two weekdays back.
long long addBusinessDays(long long days, long long n) {
    auto weekday = [](long long d) { return static_cast<int>(((d + 3) % 7 + 7) % 7); };  // Monday 0
    // From a weekend, count from the Friday before (forward) or the Monday after (back).
    if (weekday(days) >= 5) days += n >= 0 ? 4 - weekday(days) : 7 - weekday(days);
    days += n / 5 * 7;
    const int step = n >= 0 ? 1 : -1;
    for (long long rest = n % 5; rest != 0; rest -= step) {
        days += step;
        while (weekday(days) >= 5) days += step;
    }
    return days;
}

// Null in, null out. MONTH values count months and move directly; other types go through
// nanoseconds in 128 bits, and calendar steps split day from time of day so the time of day is
// carried over unchanged.
long long addOne(int type, long long value, const Amount& a) {
    if (value == LONG_NULL) return LONG_NULL;
    if (type == DT_MONTH) return value + a.count;
    const __int128 unit = typeUnitNs(type);
    __int128 ns = static_cast<__int128>(value) * unit;
    if (a.step == Step::Fixed) {
        ns += a.ns;
    } else {
        const __int128 day = floorDiv(ns, NS_PER_DAY);
        const __int128 time_of_day = ns - day * NS_PER_DAY;
        // The calendar helpers take int days, so a day beyond int range gives null.
        if (day < INT_MIN || day > INT_MAX) return LONG_NULL;
        const long long moved = a.step == Step::Months ? addMonths(static_cast<long long>(day), a.count)
                                                       : addBusinessDays(static_cast<long long>(day), a.count);
        if (moved == LONG_NULL || moved == INT_NULL) return LONG_NULL;
        ns = static_cast<__int128>(moved) * NS_PER_DAY + time_of_day;
    }
    // Time-of-day types wrap around midnight: TIME 23:30 plus 1H gives 00:30, and 00:30 minus 1H
    // gives 23:30 through the negative-remainder correction.
    if (!temporal::hasDate(type)) {
        ns %= NS_PER_DAY;
        if (ns < 0) ns += NS_PER_DAY;
    }
    // Floors back to the type's unit, so a TIMESTAMP plus 1ns stays on the same millisecond; a
    // result outside the type's width, or equal to its minimum, becomes null.
    const __int128 result = floorDiv(ns, unit);
    const __int128 lo = is32Bit(type) ? static_cast<__int128>(INT_MIN) + 1 : static_cast<__int128>(LLONG_MIN) + 1;
    const __int128 hi = is32Bit(type) ? static_cast<__int128>(INT_MAX) : static_cast<__int128>(LLONG_MAX);
    return result < lo || result > hi ? LONG_NULL : static_cast<long long>(result);
}

// The amount is parsed before the VOID check, so a VOID X with a malformed amount still raises an
// error.
ConstantSP temporalAddFn(Heap*, Args& args) {
    requireTemporal("temporalAdd", args, 0);
    Amount amount;
    if (isOmitted(args, 2)) {
        // Two arguments: a DURATION such as 5m.
        const auto* d = args[1].isNull() ? nullptr : dynamic_cast<const Duration*>(args[1].get());
        if (!d || d->isNull()) argumentError("temporalAdd", 2, "a DURATION, or an integer followed by a unit");
        amount = amountOf("temporalAdd", d->getDuration(), Duration::getUnitString(d->getUnit()));
    } else {
        amount = amountOf("temporalAdd", integerArg("temporalAdd", args, 1), stringArg("temporalAdd", args, 2));
    }
    const int type = args[0]->getType();
    if (type == DT_VOID) return args[0];
    // A MONTH value has no days, so only month-based steps apply to it.
    if (type == DT_MONTH && amount.step != Step::Months)
        argumentError("temporalAdd", 3, "the unit M or y for a MONTH value");
    // Calendar and business-day steps need a date to move, so time-of-day types take only
    // fixed-length units.
    if (!temporal::hasDate(type) && amount.step != Step::Fixed)
        argumentError("temporalAdd", 3, "a unit of fixed length for a time of day");
    return keepShape(args[0], [&](const Constant& x, INDEX start, INDEX len) {
        std::vector<long long> values(static_cast<std::size_t>(len));
        forEachBlock<long long>(x, start, len, [&](const long long* p, INDEX offset, int n) {
            for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(offset + i)] = addOne(type, p[i], amount);
        });
        VectorSP out = newVector(type, 0, len);
        if (len) out->appendLong(values.data(), static_cast<int>(len));
        return out;
    });
}

// Expands one BuiltinSpec per TEMPORAL_PARTS index, each pairing partFn<I> with that row's name
// and doc, so the registration rows follow the table's order.
template <std::size_t... I>
constexpr std::array<BuiltinSpec, sizeof...(I)> partRows(std::index_sequence<I...>) {
    return {BuiltinSpec{TEMPORAL_PARTS[I].name, partFn<I>, 1, 1, BuiltinKind::Scalar, TEMPORAL_PARTS[I].doc}...};
}

constexpr auto PART_ROWS = partRows(std::make_index_sequence<std::size(TEMPORAL_PARTS)>());

constexpr BuiltinSpec TEMPORAL_FUNCTIONS[] = {
    {"now", nowFn, 0, 1, BuiltinKind::System,
     "The local time as TIMESTAMP, or as NANOTIMESTAMP when the argument is true."},
    {"today", todayFn, 0, 0, BuiltinKind::System, "The local date."},
    {"temporalAdd", temporalAddFn, 2, 3, BuiltinKind::Scalar,
     "X moved by Y units Z (ns us ms s m H d w M y B), or by the DURATION Y; keeps X's type."},
};

}  // namespace

void registerTemporalFunctions(FunctionRegistry& registry) {
    registry.addAll(PART_ROWS.data(), PART_ROWS.size());
    registry.addAll(TEMPORAL_FUNCTIONS, std::size(TEMPORAL_FUNCTIONS));
}

}  // namespace kva::builtins
