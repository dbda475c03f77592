// Temporal units, conversions between temporal types, text forms and parsing.
//
// Text forms: DATE 2024.01.02, MONTH 2024.01M, TIME 13:30:10.008, MINUTE 13:30m,
// SECOND 13:30:10, DATETIME 2024.01.02T13:30:10, TIMESTAMP 2024.01.02T13:30:10.008,
// NANOTIME 13:30:10.008007006, NANOTIMESTAMP 2024.01.02T13:30:10.008007006,
// DATEHOUR 2024.01.02T13. Parsing also takes '-' as the date separator, ' ' or 'T'
// between date and time, and 1-9 fraction digits, truncated to the type's resolution.
#include <cstdio>
#include <cstring>

#include "kva/core/exceptions.h"
#include "kva/core/scalar.h"
#include "kva/core/temporal.h"
#include "kva/core/util.h"

namespace kva {

namespace {

constexpr long long NS_PER_SECOND = 1000000000LL;
constexpr long long NS_PER_DAY = 86400LL * NS_PER_SECOND;

// Rounds toward negative infinity, so floorDiv(-1, 12) is -1 and floorMod(-1, 12) is 11. A month
// count of -1 therefore splits into year -1, month 12.
long long floorDiv(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
long long floorMod(long long a, long long b) { return a - floorDiv(a, b) * b; }

// Nanoseconds per unit of a type; 0 for MONTH and non-temporal types.
long long unitNs(int type) {
    // DATETIME shares SECOND's unit, and TIMESTAMP shares TIME's. A zero return is what isTemporal
    // uses to reject non-temporal types, with MONTH checked separately.
    switch (type) {
        case DT_DATE: return NS_PER_DAY;
        case DT_TIME: return 1000000LL;
        case DT_MINUTE: return 60 * NS_PER_SECOND;
        case DT_SECOND:
        case DT_DATETIME: return NS_PER_SECOND;
        case DT_TIMESTAMP: return 1000000LL;
        case DT_NANOTIME:
        case DT_NANOTIMESTAMP: return 1;
        case DT_DATEHOUR: return 3600 * NS_PER_SECOND;
        default: return 0;
    }
}

// Any type other than the three 64-bit ones counts as 32-bit here, non-temporal types included;
// this picks the int or long long range in the range checks below.
bool is32Bit(int type) { return type != DT_TIMESTAMP && type != DT_NANOTIME && type != DT_NANOTIMESTAMP; }

// Fields are zero-padded to a minimum width only, so a year wider than four digits prints in full.
void appendDate(std::string& out, int days) {
    int y, m, d;
    Util::parseDate(days, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%04d.%02d.%02d", y, m, d);
    out += buf;
}

// Time of day from nanoseconds; digits is the number of fraction digits (0, 3 or 9).
void appendTimeOfDay(std::string& out, long long ns, int digits, bool with_seconds = true) {
    // A negative value prints as a minus sign followed by the magnitude. Hours are not reduced
    // modulo 24, so 90000 seconds prints as "25:00:00".
    if (ns < 0) {
        out.push_back('-');
        ns = -ns;
    }
    long long seconds = ns / NS_PER_SECOND;
    long long frac = ns % NS_PER_SECOND;
    char buf[48];
    if (!with_seconds) {
        std::snprintf(buf, sizeof(buf), "%02lld:%02lld", seconds / 3600, seconds / 60 % 60);
    } else {
        std::snprintf(buf, sizeof(buf), "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    out += buf;
    // With 3 digits, the milliseconds come from dividing the fraction by 1e6. With 0 digits, no
    // fraction is printed.
    if (digits == 3) {
        std::snprintf(buf, sizeof(buf), ".%03lld", frac / 1000000);
        out += buf;
    } else if (digits == 9) {
        std::snprintf(buf, sizeof(buf), ".%09lld", frac);
        out += buf;
    }
}

// Date and time of day from nanoseconds since the epoch (as __int128 to cover every type).
std::string dateTimeText(__int128 ns, int digits, bool hour_only = false) {
    // Floor division keeps the time of day between 0 and one day minus 1. For example, ns = -1
    // gives day -1 and tod = NS_PER_DAY - 1, which prints 23:59:59.999999999 on the previous date.
    long long day = static_cast<long long>(ns >= 0 ? ns / NS_PER_DAY : -((-ns + NS_PER_DAY - 1) / NS_PER_DAY));
    long long tod = static_cast<long long>(ns - static_cast<__int128>(day) * NS_PER_DAY);
    std::string out;
    appendDate(out, static_cast<int>(day));
    out.push_back('T');
    // DATEHOUR prints only a two-digit hour after the 'T'.
    if (hour_only) {
        char buf[24];
        std::snprintf(buf, sizeof(buf), "%02lld", tod / (3600 * NS_PER_SECOND));
        out += buf;
    } else {
        appendTimeOfDay(out, tod, digits);
    }
    return out;
}

// Parsed fields of a temporal text.
struct Fields {
    // parseTimePart always stores nanos scaled to nine digits. The has_ flags record which parts
    // were present so parseFields can insist on minutes.
    bool has_date = false;
    bool has_time = false;
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    long long nanos = 0;
    bool has_seconds = false;
    bool has_minutes = false;
};

class Scanner {
public:
    // Spaces are trimmed from both ends, so atEnd later means the whole text was consumed.
    Scanner(const char* text, std::size_t len) : p_(text), end_(text + len) {
        while (p_ < end_ && *p_ == ' ') ++p_;
        while (end_ > p_ && end_[-1] == ' ') --end_;
    }
    bool atEnd() const { return p_ == end_; }
    bool empty() const { return p_ == end_; }
    // Past the end, peek returns '\0', which matches no separator.
    char peek() const { return p_ < end_ ? *p_ : '\0'; }
    bool accept(char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    // Read between min and max digits.
    bool digits(int min, int max, long long& value, int* count = nullptr) {
        // Fails when fewer than min digits are read, or when another digit follows after max
        // digits. So "123" with max 2 is rejected rather than split. value still holds the digits
        // read, even on failure.
        int n = 0;
        value = 0;
        while (p_ < end_ && n < max && *p_ >= '0' && *p_ <= '9') {
            value = value * 10 + (*p_ - '0');
            ++p_;
            ++n;
        }
        if (count) *count = n;
        return n >= min && !(p_ < end_ && n == max && *p_ >= '0' && *p_ <= '9');
    }
    const char* pos() const { return p_; }
    void reset(const char* p) { p_ = p; }

private:
    const char* p_;
    const char* end_;
};

bool parseDatePart(Scanner& s, Fields& f, bool month_only) {
    long long y, m, d;
    // The year takes 1 to 6 digits. The first separator, '.' or '-', must be repeated before the
    // day, so "2024-01.02" is rejected. The month is checked to be 1 to 12 here, and the whole
    // date is checked through countDays.
    if (!s.digits(1, 6, y)) return false;
    char sep = s.peek();
    if (sep != '.' && sep != '-') return false;
    s.accept(sep);
    if (!s.digits(1, 2, m) || m < 1 || m > 12) return false;
    f.year = static_cast<int>(y);
    f.month = static_cast<int>(m);
    f.has_date = true;
    if (month_only) return true;
    if (!s.accept(sep)) return false;
    if (!s.digits(1, 2, d)) return false;
    f.day = static_cast<int>(d);
    return Util::countDays(f.year, f.month, f.day) != INT_NULL;
}

// hh[:mm[:ss[.f{1,9}]]]; minutes are required unless hours_alone.
bool parseTimePart(Scanner& s, Fields& f, bool hours_alone) {
    long long h, m, sec, frac;
    // Hours run from 0 to 23. Without a ':' the parse succeeds only when hours_alone is set.
    // Minutes and seconds need exactly two digits, and a fraction of fewer than nine digits is
    // padded, so ".5" gives 500000000 ns.
    if (!s.digits(1, 2, h) || h > 23) return false;
    f.hour = static_cast<int>(h);
    f.has_time = true;
    if (!s.accept(':')) return hours_alone;
    if (!s.digits(2, 2, m) || m > 59) return false;
    f.minute = static_cast<int>(m);
    f.has_minutes = true;
    if (!s.accept(':')) return true;
    if (!s.digits(2, 2, sec) || sec > 59) return false;
    f.second = static_cast<int>(sec);
    f.has_seconds = true;
    if (!s.accept('.')) return true;
    int count = 0;
    if (!s.digits(1, 9, frac, &count)) return false;
    for (int i = count; i < 9; ++i) frac *= 10;
    f.nanos = frac;
    return true;
}

bool parseFields(int type, const char* text, std::size_t len, Fields& f) {
    Scanner s(text, len);
    // MONTH may end in 'M' and MINUTE in 'm'. TIME, SECOND and NANOTIME need minutes, but seconds
    // are optional. The dated types also take a date alone, giving time zero, and DATEHOUR accepts
    // "2024.01.02T13".
    switch (type) {
        case DT_DATE:
            if (!parseDatePart(s, f, false)) return false;
            break;
        case DT_MONTH:
            if (!parseDatePart(s, f, true)) return false;
            s.accept('M');
            break;
        case DT_TIME:
        case DT_SECOND:
        case DT_NANOTIME:
            if (!parseTimePart(s, f, false) || !f.has_minutes) return false;
            break;
        case DT_MINUTE:
            if (!parseTimePart(s, f, false) || !f.has_minutes) return false;
            s.accept('m');
            break;
        case DT_DATETIME:
        case DT_TIMESTAMP:
        case DT_NANOTIMESTAMP:
        case DT_DATEHOUR:
            if (!parseDatePart(s, f, false)) return false;
            if (s.accept('T') || s.accept(' ')) {
                if (!parseTimePart(s, f, type == DT_DATEHOUR)) return false;
            }
            break;
        default:
            return false;
    }
    // Any text left after the parsed fields makes the parse fail.
    return s.atEnd();
}

// Count of type for parsed fields; false when it does not fit.
bool fieldsToCount(int type, const Fields& f, long long& out) {
    if (type == DT_MONTH) {
        // With at most six year digits, year * 12 + 11 always fits, so no range check is done
        // here.
        out = static_cast<long long>(f.year) * 12 + f.month - 1;
        return true;
    }
    // Everything is added up in __int128 nanoseconds, then floor-divided by the type's unit, which
    // truncates extra precision. For TIME, "13:30:10.0089" gives 8900000 ns of fraction, which
    // becomes 48610008 ms.
    __int128 ns = static_cast<__int128>(f.hour) * 3600 * NS_PER_SECOND +
                  static_cast<__int128>(f.minute) * 60 * NS_PER_SECOND +
                  static_cast<__int128>(f.second) * NS_PER_SECOND + f.nanos;
    if (f.has_date) ns += static_cast<__int128>(Util::countDays(f.year, f.month, f.day)) * NS_PER_DAY;
    __int128 unit = unitNs(type);
    __int128 q = ns / unit;
    if (ns % unit != 0 && ns < 0) --q;
    // The lower bound is one above the type's minimum, so a parse never produces that minimum
    // value.
    __int128 lo = is32Bit(type) ? static_cast<__int128>(INT_MIN) + 1 : static_cast<__int128>(LLONG_MIN) + 1;
    __int128 hi = is32Bit(type) ? static_cast<__int128>(INT_MAX) : static_cast<__int128>(LLONG_MAX);
    if (q < lo || q > hi) return false;
    out = static_cast<long long>(q);
    return true;
}

// Builds a scalar from an existing count; returns nullptr for non-temporal types. The caller owns
// the object.
Constant* makeScalar(int type, long long v) {
    switch (type) {
        case DT_DATE: return new Date(static_cast<int>(v));
        case DT_MONTH: return new Month(static_cast<int>(v));
        case DT_TIME: return new Time(static_cast<int>(v));
        case DT_MINUTE: return new Minute(static_cast<int>(v));
        case DT_SECOND: return new Second(static_cast<int>(v));
        case DT_DATETIME: return new DateTime(static_cast<int>(v));
        case DT_TIMESTAMP: return new Timestamp(v);
        case DT_NANOTIME: return new NanoTime(v);
        case DT_NANOTIMESTAMP: return new NanoTimestamp(v);
        case DT_DATEHOUR: return new DateHour(static_cast<int>(v));
        default: return nullptr;
    }
}

bool isNullCount(int type, long long v) {
    // LONG_NULL is null for every type, and INT_NULL is also null for 32-bit types, so a null
    // count of either width is recognized.
    return v == LONG_NULL || (is32Bit(type) && v == INT_NULL);
}

Constant* parseScalar(int type, const std::string& text) {
    // Empty or all-space text gives the type's null constant. Text that does not parse gives
    // nullptr.
    bool blank = text.find_first_not_of(' ') == std::string::npos;
    if (blank) return Util::createNullConstant(type);
    long long v;
    if (!temporal::parse(type, text.data(), text.size(), v)) return nullptr;
    return makeScalar(type, v);
}

[[noreturn]] void refuse(int from_type, int to_type) {
    throw RuntimeException("Cannot convert " + Util::getDataTypeString(from_type) + " to " +
                           Util::getDataTypeString(to_type));
}

}  // namespace

namespace temporal {

// MONTH is checked by name because unitNs returns 0 for it.
bool isTemporal(int type) { return type == DT_MONTH || unitNs(type) != 0; }

bool hasDate(int type) {
    return type == DT_DATE || type == DT_MONTH || type == DT_DATETIME || type == DT_TIMESTAMP ||
           type == DT_NANOTIMESTAMP || type == DT_DATEHOUR;
}

bool hasTime(int type) { return isTemporal(type) && type != DT_DATE && type != DT_MONTH; }

// Both types must be temporal. A time-of-day type cannot become a dated one, and a time-of-day
// target needs a source with a time part, so DATE to TIME throws. A null source gives LONG_NULL,
// even when the target is 32-bit.
long long convert(int from_type, int to_type, long long value) {
    if (!isTemporal(from_type) || !isTemporal(to_type)) refuse(from_type, to_type);
    bool from_tod = !hasDate(from_type);
    bool to_tod = !hasDate(to_type);
    if (from_tod && !to_tod) refuse(from_type, to_type);
    if (to_tod && !hasTime(from_type)) refuse(from_type, to_type);
    if (isNullCount(from_type, value)) return LONG_NULL;
    if (from_type == to_type) return value;
    __int128 ns;
    // A MONTH becomes midnight on the first day of that month. A year outside int, or a date that
    // countDays rejects, gives LONG_NULL.
    if (from_type == DT_MONTH) {
        long long year = floorDiv(value, 12);
        int month = static_cast<int>(floorMod(value, 12)) + 1;
        if (year < INT_MIN || year > INT_MAX) return LONG_NULL;
        int days = Util::countDays(static_cast<int>(year), month, 1);
        if (days == INT_NULL) return LONG_NULL;
        ns = static_cast<__int128>(days) * NS_PER_DAY;
    } else {
        // The product is taken in __int128 so that, for example, days * NS_PER_DAY for DATE cannot
        // overflow.
        ns = static_cast<__int128>(value) * unitNs(from_type);
    }
    __int128 result;
    if (to_type == DT_MONTH) {
        // The day is floored before parseDate, so a moment before the epoch falls into the earlier
        // month.
        __int128 day = ns / NS_PER_DAY;
        if (ns % NS_PER_DAY != 0 && ns < 0) --day;
        if (day < INT_MIN || day > INT_MAX) return LONG_NULL;
        int y, m, d;
        Util::parseDate(static_cast<int>(day), y, m, d);
        result = static_cast<__int128>(y) * 12 + m - 1;
    } else {
        // A time-of-day target keeps only the position within the day, wrapping negative values,
        // so TIMESTAMP -1 ms becomes 23:59:59.999.
        if (to_tod) {
            ns %= NS_PER_DAY;
            if (ns < 0) ns += NS_PER_DAY;
        }
        __int128 unit = unitNs(to_type);
        result = ns / unit;
        // Floor division, so TIMESTAMP 1500 ms gives SECOND 1, and -1500 ms gives -2.
        if (ns % unit != 0 && ns < 0) --result;
    }
    __int128 lo = is32Bit(to_type) ? static_cast<__int128>(INT_MIN) + 1 : static_cast<__int128>(LLONG_MIN) + 1;
    __int128 hi = is32Bit(to_type) ? static_cast<__int128>(INT_MAX) : static_cast<__int128>(LLONG_MAX);
    // A result outside the target's range gives LONG_NULL rather than wrapping.
    if (result < lo || result > hi) return LONG_NULL;
    return static_cast<long long>(result);
}

std::string toString(int type, long long value) {
    if (isNullCount(type, value)) return std::string();
    switch (type) {
        case DT_DATE: return Date::toString(static_cast<int>(value));
        case DT_MONTH: return Month::toString(static_cast<int>(value));
        case DT_TIME: return Time::toString(static_cast<int>(value));
        case DT_MINUTE: return Minute::toString(static_cast<int>(value));
        case DT_SECOND: return Second::toString(static_cast<int>(value));
        case DT_DATETIME: return DateTime::toString(static_cast<int>(value));
        case DT_TIMESTAMP: return Timestamp::toString(value);
        case DT_NANOTIME: return NanoTime::toString(value);
        case DT_NANOTIMESTAMP: return NanoTimestamp::toString(value);
        case DT_DATEHOUR: return DateHour::toString(static_cast<int>(value));
        // A non-temporal type throws through refuse.
        default: refuse(type, type);
    }
}

// Parsing happens in two steps: text to fields, then fields to a count. Either step returning
// false fails the whole parse.
bool parse(int type, const char* text, std::size_t len, long long& value) {
    Fields fields;
    if (!parseFields(type, text, len, fields)) return false;
    return fieldsToCount(type, fields, value);
}

// A blank text gives the null constant. A bad text gives an empty ConstantSP, because parseScalar
// returns nullptr.
ConstantSP parse(int type, const std::string& text) { return ConstantSP(parseScalar(type, text)); }

}  // namespace temporal

std::string Date::toString(int days) {
    if (days == INT_NULL) return std::string();
    std::string out;
    appendDate(out, days);
    return out;
}

std::string Month::toString(int months) {
    if (months == INT_NULL) return std::string();
    char buf[32];
    // Floor division keeps the month between 1 and 12 for negative counts, so -1 prints year -1
    // with month 12.
    std::snprintf(buf, sizeof(buf), "%04lld.%02lldM", floorDiv(months, 12), floorMod(months, 12) + 1);
    return buf;
}

std::string Time::toString(int milliseconds) {
    if (milliseconds == INT_NULL) return std::string();
    std::string out;
    // Milliseconds are scaled to nanoseconds and printed with three fraction digits.
    appendTimeOfDay(out, static_cast<long long>(milliseconds) * 1000000, 3);
    return out;
}

std::string Minute::toString(int minutes) {
    if (minutes == INT_NULL) return std::string();
    std::string out;
    // Only hours and minutes are printed, followed by the 'm' suffix.
    appendTimeOfDay(out, static_cast<long long>(minutes) * 60 * NS_PER_SECOND, 0, false);
    out.push_back('m');
    return out;
}

std::string Second::toString(int seconds) {
    if (seconds == INT_NULL) return std::string();
    std::string out;
    appendTimeOfDay(out, static_cast<long long>(seconds) * NS_PER_SECOND, 0);
    return out;
}

std::string DateTime::toString(int seconds) {
    if (seconds == INT_NULL) return std::string();
    // Seconds are widened to nanoseconds in __int128 before splitting into date and time.
    return dateTimeText(static_cast<__int128>(seconds) * NS_PER_SECOND, 0);
}

std::string DateHour::toString(int hours) {
    if (hours == INT_NULL) return std::string();
    // Hours are scaled to nanoseconds; the hour_only flag prints just the two-digit hour.
    return dateTimeText(static_cast<__int128>(hours) * 3600 * NS_PER_SECOND, 0, true);
}

std::string Timestamp::toString(long long milliseconds) {
    if (milliseconds == LONG_NULL) return std::string();
    // Milliseconds are scaled by 1e6 and printed with three fraction digits.
    return dateTimeText(static_cast<__int128>(milliseconds) * 1000000, 3);
}

std::string NanoTime::toString(long long nanoseconds) {
    if (nanoseconds == LONG_NULL) return std::string();
    std::string out;
    // The nanoseconds are printed directly with nine fraction digits; hours are not wrapped at 24.
    appendTimeOfDay(out, nanoseconds, 9);
    return out;
}

std::string NanoTimestamp::toString(long long nanoseconds) {
    if (nanoseconds == LONG_NULL) return std::string();
    return dateTimeText(nanoseconds, 9);
}

// Each typed entry point calls parseScalar with its own type. Blank text gives the null constant,
// and text that does not parse gives nullptr.
Constant* Date::parseDate(const std::string& text) { return parseScalar(DT_DATE, text); }
Constant* Month::parseMonth(const std::string& text) { return parseScalar(DT_MONTH, text); }
Constant* Time::parseTime(const std::string& text) { return parseScalar(DT_TIME, text); }
Constant* Minute::parseMinute(const std::string& text) { return parseScalar(DT_MINUTE, text); }
Constant* Second::parseSecond(const std::string& text) { return parseScalar(DT_SECOND, text); }
Constant* DateTime::parseDateTime(const std::string& text) { return parseScalar(DT_DATETIME, text); }
Constant* Timestamp::parseTimestamp(const std::string& text) { return parseScalar(DT_TIMESTAMP, text); }
Constant* NanoTime::parseNanoTime(const std::string& text) { return parseScalar(DT_NANOTIME, text); }
Constant* NanoTimestamp::parseNanoTimestamp(const std::string& text) { return parseScalar(DT_NANOTIMESTAMP, text); }
Constant* DateHour::parseDateHour(const std::string& text) { return parseScalar(DT_DATEHOUR, text); }

}  // namespace kva
