// Python datetime, Decimal and int objects read into engine values.
#include "convert/py_temporal.h"

#include <Python.h>
#include <datetime.h>

#include <climits>
#include <cstring>
#include <limits>

#include "convert/py_objs.h"
#include "convert/scalar_factory.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "module/exceptions.h"

namespace py = pybind11;

namespace converter {

namespace {

// Fields gathered from one Python object before conversion; those the source lacks stay 0, and a
// month of 0 marks a source with no date.
struct TemporalParts {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    // Below the microsecond: only pandas.Timestamp carries it.
    int nanosecond = 0;
};

// The PyDateTime_* macros read through PyDateTimeAPI, so each of the three temporal entry points
// calls this first; a failed import leaves its Python error set for error_already_set to raise.
void ensureDatetimeApi() {
    if (PyDateTimeAPI == nullptr) {
        PyDateTime_IMPORT;
        if (PyDateTimeAPI == nullptr) throw py::error_already_set();
    }
}

// The moment as UTC wall-clock time when it carries a zone, else the object itself.
py::object toUtcWallClock(py::handle datetime) {
    py::object value = py::reinterpret_borrow<py::object>(datetime);
    py::object tz = value.attr("tzinfo");
    if (tz.is_none()) return value;
    py::object offset = value.attr("utcoffset")();
    if (offset.is_none()) return value;
    // Subtracting the offset gives the same instant in UTC, and dropping tzinfo leaves naive
    // fields for the macros; e.g. 10:00 at +02:00 becomes 08:00.
    return (value - offset).attr("replace")(py::arg("tzinfo") = py::none());
}

// Only an instance of the Timestamp type held in PyObjs can give a nonzero count; every other
// object gives 0.
int extraNanoseconds(py::handle object) {
    PyObjs& objs = ensurePyObjs();
    if (!py::isinstance(object, objs.timestampType)) return 0;
    return object.attr("nanosecond").cast<int>();
}

[[noreturn]] void throwUnsupported(const char* python_type, const TypeHint& hint) {
    throw pybind_kelvadb::BindDataException(std::string("Unsupported conversion from python ") + python_type + " to " +
                                            getHelperTypeString(hint));
}

// A date-bearing value the part constructors turned into a null lies outside the type's range.
kva::ConstantSP checkedInRange(kva::ConstantSP value, const TemporalParts& parts, const char* name,
                               const TypeHint& hint) {
    // Only a time-of-day source leaves month 0, so a null built from it passes through without a
    // range error.
    if (value->isNull() && parts.month != 0) {
        throw pybind_kelvadb::BindDataException(std::string(name) + " cannot be converted because it exceeds the range of " +
                                                getHelperTypeString(hint) + ".");
    }
    return value;
}

kva::ConstantSP createTemporalFromParts(const TemporalParts& p, const TypeHint& hint, const char* python_type,
                                        const char* name) {
    // Seconds since midnight in long long, so the nanosecond product below cannot overflow; e.g.
    // 12:30:15 gives 45015.
    const long long day_seconds = static_cast<long long>(p.hour) * 3600 + p.minute * 60 + p.second;
    switch (hint.type) {
        case kva::DT_DATE:
            return checkedInRange(createDate(kva::Util::countDays(p.year, p.month, p.day)), p, name, hint);
        case kva::DT_MONTH:
            // A time-of-day source has neither year nor month, so MONTH gets its null rather than
            // a month built from zeros.
            if (p.year == 0 && p.month == 0) return createNullConstant(TypeHint(kva::DT_MONTH, hint.scale));
            return createMonth(p.year, p.month);
        case kva::DT_TIME:
            // Milliseconds since midnight with the microseconds truncated: 12:30:15.123456 gives
            // 45015123.
            return createTime(static_cast<int>(day_seconds * 1000 + p.microsecond / 1000));
        case kva::DT_MINUTE: return createMinute(p.hour * 60 + p.minute);
        case kva::DT_SECOND: return createSecond(static_cast<int>(day_seconds));
        case kva::DT_DATETIME:
            return checkedInRange(createDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second), p, name, hint);
        case kva::DT_TIMESTAMP:
            return checkedInRange(
                createTimestamp(p.year, p.month, p.day, p.hour, p.minute, p.second, p.microsecond / 1000), p, name, hint);
        case kva::DT_NANOTIME:
            // 12:30:15.123456 plus a Timestamp's 789 extra nanoseconds gives 45015123456789.
            return createNanoTime(day_seconds * 1000000000LL + p.microsecond * 1000LL + p.nanosecond);
        case kva::DT_NANOTIMESTAMP:
            // The sub-second part, microseconds times 1000 plus the extra nanoseconds, stays below
            // 10^9, so it fits the int parameter.
            return checkedInRange(createNanoTimestamp(p.year, p.month, p.day, p.hour, p.minute, p.second,
                                                      p.microsecond * 1000 + p.nanosecond),
                                  p, name, hint);
        case kva::DT_DATEHOUR:
            return checkedInRange(createDateHour(p.year, p.month, p.day, p.hour), p, name, hint);
        default: throwUnsupported(python_type, hint);
    }
}

}  // namespace

kva::ConstantSP createTemporalFromDatetime(py::handle datetime, const TypeHint& hint) {
    ensureDatetimeApi();
    py::object value = toUtcWallClock(datetime);
    PyObject* p = value.ptr();
    TemporalParts parts;
    parts.year = PyDateTime_GET_YEAR(p);
    parts.month = PyDateTime_GET_MONTH(p);
    parts.day = PyDateTime_GET_DAY(p);
    parts.hour = PyDateTime_DATE_GET_HOUR(p);
    parts.minute = PyDateTime_DATE_GET_MINUTE(p);
    parts.second = PyDateTime_DATE_GET_SECOND(p);
    parts.microsecond = PyDateTime_DATE_GET_MICROSECOND(p);
    parts.nanosecond = extraNanoseconds(value);
    return createTemporalFromParts(parts, hint, "datetime.datetime", "datetime");
}

kva::ConstantSP createTemporalFromDate(py::handle date, const TypeHint& hint) {
    ensureDatetimeApi();
    PyObject* p = date.ptr();
    TemporalParts parts;
    parts.year = PyDateTime_GET_YEAR(p);
    parts.month = PyDateTime_GET_MONTH(p);
    parts.day = PyDateTime_GET_DAY(p);
    return createTemporalFromParts(parts, hint, "datetime.date", "date");
}

kva::ConstantSP createTemporalFromTime(py::handle time, const TypeHint& hint) {
    ensureDatetimeApi();
    PyObject* p = time.ptr();
    TemporalParts parts;
    // day is 1 while year and month stay 0; the month of 0 makes MONTH give its null and lets
    // checkedInRange skip its error.
    parts.day = 1;
    parts.hour = PyDateTime_TIME_GET_HOUR(p);
    parts.minute = PyDateTime_TIME_GET_MINUTE(p);
    parts.second = PyDateTime_TIME_GET_SECOND(p);
    parts.microsecond = PyDateTime_TIME_GET_MICROSECOND(p);
    // A zoned time of day becomes the UTC time of day, as zoned datetimes do.
    py::object offset = py::reinterpret_borrow<py::object>(time).attr("utcoffset")();
    if (!offset.is_none()) {
        // The offset in seconds; a negative offset is negative days plus positive seconds, e.g.
        // -05:00 is -1 day and 68400 s, so -18000.
        const long long shift = offset.attr("days").cast<long long>() * 86400 + offset.attr("seconds").cast<long long>();
        // C++ % keeps the dividend's sign, so times before midnight are wrapped into 0..86399:
        // 03:00 at +05:30 gives -9000, then 77400, which is 21:30.
        long long seconds = (static_cast<long long>(parts.hour) * 3600 + parts.minute * 60 + parts.second - shift) % 86400;
        if (seconds < 0) seconds += 86400;
        parts.hour = static_cast<int>(seconds / 3600);
        parts.minute = static_cast<int>(seconds / 60 % 60);
        parts.second = static_cast<int>(seconds % 60);
    }
    return createTemporalFromParts(parts, hint, "datetime.time", "time");
}

// as_tuple() describes the value as sign, digit tuple and exponent, value = digits × 10^exponent
// with sign 1 meaning negative; the unscaled result is rebuilt digit by digit from it.
template <class T>
T pyDecimalToUnscaled(py::handle decimal, bool& not_finite, int scale) {
    py::object tuple = decimal.attr("as_tuple")();
    py::object exponent_object = tuple.attr("exponent");
    // as_tuple() has a string exponent only for NaN and infinities.
    if (PyUnicode_Check(exponent_object.ptr())) {
        not_finite = true;
        return std::numeric_limits<T>::min();
    }
    const int sign = tuple.attr("sign").cast<int>();
    py::tuple digits = py::tuple(tuple.attr("digits"));
    const long long count = static_cast<long long>(digits.size());
    const long long exponent = exponent_object.cast<long long>();
    // A positive exponent counts as scale 0, so 1E+2 is 100 rather than 1 at scale -2.
    const long long target_scale = scale == TypeHint::NO_SCALE ? (exponent < 0 ? -exponent : 0) : scale;
    // positions is the result's digit count: 12.345 (digits 12345, exponent -3) at scale 2 gives 5
    // - 3 + 2 = 4, so 1234; zero or fewer positions give 0.
    const long long positions = count + exponent + target_scale;
    using Magnitude = unsigned __int128;
    const Magnitude limit = static_cast<Magnitude>(std::numeric_limits<T>::max());
    Magnitude magnitude = 0;
    for (long long i = 0; i < positions; ++i) {
        // Positions past the last digit are zero-filled: 1.5 at scale 3 takes digits 1, 5, 0, 0
        // and gives 1500.
        const int digit = i < count ? PyLong_AsLong(PyTuple_GET_ITEM(digits.ptr(), i)) : 0;
        // Tests magnitude*10 + digit <= limit without overflowing, so magnitude never passes T's
        // maximum and the negation below stays in range.
        if (magnitude > (limit - static_cast<Magnitude>(digit)) / 10) {
            throw pybind_kelvadb::BindDataException("Decimal math overflow.");
        }
        magnitude = magnitude * 10 + static_cast<Magnitude>(digit);
    }
    const T value = static_cast<T>(magnitude);
    return sign == 1 ? static_cast<T>(-value) : value;
}

// The header's extern declarations resolve to these instantiations, since the definition is only
// in this file.
template int pyDecimalToUnscaled<int>(py::handle, bool&, int);
template long long pyDecimalToUnscaled<long long>(py::handle, bool&, int);
template __int128 pyDecimalToUnscaled<__int128>(py::handle, bool&, int);

bool pyIntToInt128(py::handle value, __int128& out) {
    if (!PyLong_Check(value.ptr())) throw pybind_kelvadb::BindDataException("Expected a Python int");
    unsigned char bytes[16] = {0};
    // Writes the int as 16 little-endian two's-complement bytes; an int needing more fails with
    // OverflowError set, which is cleared, leaving out untouched.
    if (_PyLong_AsByteArray(reinterpret_cast<PyLongObject*>(value.ptr()), bytes, sizeof(bytes), 1, 1) < 0) {
        PyErr_Clear();
        return false;
    }
    __int128 result = 0;
    std::memcpy(&result, bytes, sizeof(result));
    out = result;
    return true;
}

}  // namespace converter
