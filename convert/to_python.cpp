// Engine values to plain Python objects: scalars, temporal values, decimals and containers.
#include <Python.h>
#include <datetime.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <string_view>

#include "convert/converter.h"
#include "convert/py_objs.h"
#include "kva/core/temporal.h"
#include "kva/container/table.h"
#include "kva/core/constant.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/runtime/logger.h"
#include "module/exceptions.h"
#include "module/helper.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace converter {

namespace {

// Number of engine values fetched per bulk read in chunkedList. It also caps that function's
// scratch buffer, so a long vector needs only one buffer of this many elements.
constexpr int CHUNK_SIZE = 8192;
// Bytes of undecodable text copied into the log line, so user data cannot flood the log.
constexpr std::size_t LOGGED_BYTES = 64;

// Imports the CPython datetime C API on first use. PyDate_FromDate and the other datetime
// constructors go through PyDateTimeAPI, so each temporal conversion must call this first. A
// failed import leaves a Python error set, and that error is rethrown.
void ensureDatetimeApi() {
    if (PyDateTimeAPI == nullptr) {
        PyDateTime_IMPORT;
        if (PyDateTimeAPI == nullptr) throw py::error_already_set();
    }
}

// Takes ownership of a new reference returned by a C API call. A null result means the call set a
// Python error, which is raised as py::error_already_set.
py::object steal(PyObject* object) {
    if (object == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(object);
}

// Division that rounds toward negative infinity, where C++ truncates toward zero. Example:
// floorDiv(-1, 86400) gives q = 0 with a nonzero remainder and differing signs, so the result is
// -1. A moment before the epoch thus falls on the previous day with a non-negative remainder.
long long floorDiv(long long a, long long b) {
    const long long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// parseDate splits the engine day count into year, month and day for the Python date.
py::object dateOf(long long days) {
    int year = 0, month = 0, day = 0;
    kva::Util::parseDate(static_cast<int>(days), year, month, day);
    return steal(PyDate_FromDate(year, month, day));
}

// The moment days after 1970-01-01 plus microseconds_of_day (0 to one day).
py::object datetimeOf(long long days, long long microseconds_of_day) {
    int year = 0, month = 0, day = 0;
    kva::Util::parseDate(static_cast<int>(days), year, month, day);
    // Example: 3723000500 microseconds gives 3723 seconds, which is 1 h, 2 min and 3 s, leaving
    // 500 microseconds.
    const long long seconds = microseconds_of_day / 1000000;
    return steal(PyDateTime_FromDateAndTime(year, month, day, static_cast<int>(seconds / 3600),
                                            static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                                            static_cast<int>(microseconds_of_day % 1000000)));
}

// Only the hour has an upper bound here, because callers derive minute, second and microsecond by
// modulo. Those fields stay in range for non-negative counts. A negative engine count yields
// negative fields, which are rejected.
py::object timeOf(long long hour, long long minute, long long second, long long microsecond) {
    if (hour < 0 || hour > 23 || minute < 0 || second < 0 || microsecond < 0) {
        // The same error the datetime constructor gives, for counts outside one day.
        throw py::value_error("hour must be in 0..23");
    }
    return steal(PyTime_FromTime(static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second),
                                 static_cast<int>(microsecond)));
}

// Maps each signed raw decimal width to the unsigned type of the same width. This lets the
// magnitude of the most negative value be taken without overflow.
template <class T>
struct UnsignedOf;
template <>
struct UnsignedOf<int> { using type = std::uint32_t; };
template <>
struct UnsignedOf<long long> { using type = std::uint64_t; };
template <>
struct UnsignedOf<__int128> { using type = unsigned __int128; };

template <class T>
py::object decimalToPython(T raw, int scale) {
    using Unsigned = typename UnsignedOf<T>::type;
    const bool negative = raw < 0;
    // Negation happens in the unsigned type. For INT_MIN the magnitude is 2147483648, which int
    // cannot hold.
    const Unsigned magnitude = negative ? static_cast<Unsigned>(0) - static_cast<Unsigned>(raw) : static_cast<Unsigned>(raw);
    std::vector<int> digits;
    // Digits come back most significant first. A zero magnitude appends no digits at all.
    appendDecimalDigits(magnitude, digits);
    PyObjs& objs = ensurePyObjs();
    py::tuple digit_tuple(digits.size());
    for (std::size_t i = 0; i < digits.size(); ++i) digit_tuple[i] = py::int_(digits[i]);
    // Example: raw -12345 at scale 2 builds sign True, digits (1, 2, 3, 4, 5) and exponent -2,
    // which the Decimal constructor reads as -123.45.
    py::object tuple = objs.decimalModule.attr("DecimalTuple")(py::bool_(negative), digit_tuple, py::int_(-scale));
    return objs.decimalType(tuple);
}

// Only decimal types reach this switch from toPython_Scalar, so the default branch handles
// DECIMAL128.
py::object decimalScalarToPython(const kva::Constant& value) {
    switch (value.getType()) {
        case kva::DT_DECIMAL32: {
            const auto& d = static_cast<const kva::Decimal32&>(value);
            return decimalToPython(d.getRawData(), d.getScale());
        }
        case kva::DT_DECIMAL64: {
            const auto& d = static_cast<const kva::Decimal64&>(value);
            return decimalToPython(d.getRawData(), d.getScale());
        }
        default: {
            const auto& d = static_cast<const kva::Decimal128&>(value);
            return decimalToPython(d.getRawData(), d.getScale());
        }
    }
}

// Bulk reads of a typed vector into a list, one chunk of engine values at a time.
template <class T, class Get, class Make>
py::list chunkedList(const kva::Constant& vector, Get get, Make make) {
    // Slots of the new list start empty, so each one up to size must be filled by the loop below.
    const kva::INDEX size = vector.size();
    py::list result(size);
    // Sized min(size, CHUNK_SIZE), so a short vector allocates only its own length. A zero-length
    // vector allocates nothing, and the loop never runs.
    std::vector<T> buffer(static_cast<std::size_t>(std::min(size, CHUNK_SIZE)));
    for (kva::INDEX start = 0; start < size; start += CHUNK_SIZE) {
        const int count = std::min(CHUNK_SIZE, size - start);
        // get returns a pointer to count values, which need not be the buffer itself. The pointer
        // is read before the next chunk is requested.
        const T* values = get(start, count, buffer.data());
        // PyList_SET_ITEM steals the reference, so release() hands ownership of each item to the
        // list.
        for (int i = 0; i < count; ++i) PyList_SET_ITEM(result.ptr(), start + i, make(values[i]).release().ptr());
    }
    return result;
}

// Returns a py::object so both arms of the conditionals below share one type.
py::object none() { return py::none(); }

// A fast list for the element types the engine stores flat; empty when there is none.
py::object typedVectorToList(const kva::Constant& vector) {
    switch (vector.getType()) {
        case kva::DT_BOOL:
            // The engine marks a null bool with CHAR_MIN, and such elements become None.
            return chunkedList<char>(
                vector, [&](int s, int n, char* b) { return vector.getBoolConst(s, n, b); },
                [](char v) { return v == CHAR_MIN ? none() : py::object(py::bool_(v != 0)); });
        case kva::DT_CHAR:
        case kva::DT_SHORT:
        case kva::DT_INT:
        case kva::DT_LONG:
            // All four integer widths are read widened to long long, where LLONG_MIN marks a null.
            return chunkedList<long long>(
                vector, [&](int s, int n, long long* b) { return vector.getLongConst(s, n, b); },
                [](long long v) { return v == LLONG_MIN ? none() : steal(PyLong_FromLongLong(v)); });
        case kva::DT_FLOAT:
        case kva::DT_DOUBLE:
            // FLOAT is read widened to double, where -DBL_MAX marks a null.
            return chunkedList<double>(
                vector, [&](int s, int n, double* b) { return vector.getDoubleConst(s, n, b); },
                [](double v) { return v == -DBL_MAX ? none() : steal(PyFloat_FromDouble(v)); });
        case kva::DT_STRING:
        case kva::DT_SYMBOL:
            return chunkedList<std::string_view>(
                vector, [&](int s, int n, std::string_view* b) { return vector.getStringConst(s, n, b); },
                [](std::string_view v) { return py::object(decodeUtf8(v.data(), v.size())); });
        case kva::DT_BLOB:
            return chunkedList<std::string_view>(
                vector, [&](int s, int n, std::string_view* b) { return vector.getStringConst(s, n, b); },
                [](std::string_view v) { return steal(PyBytes_FromStringAndSize(v.data(), static_cast<Py_ssize_t>(v.size()))); });
        // An empty object tells toPython_Vector to fall back to converting element by element.
        default:
            return py::object();
    }
}

}  // namespace

// Widened to 128 bits so that a single digit loop serves every raw decimal width.
void appendDecimalDigits(std::uint32_t magnitude, std::vector<int>& out) {
    appendDecimalDigits(static_cast<unsigned __int128>(magnitude), out);
}

// Widened to 128 bits for the same shared loop as the 32-bit overload.
void appendDecimalDigits(std::uint64_t magnitude, std::vector<int>& out) {
    appendDecimalDigits(static_cast<unsigned __int128>(magnitude), out);
}

// Digits are pushed least significant first. Then only the part appended in this call is reversed,
// so earlier contents of out are kept. Example: 407 pushes 7, 0, 4, and the reversal gives 4, 0,
// 7.
void appendDecimalDigits(unsigned __int128 magnitude, std::vector<int>& out) {
    const std::size_t first = out.size();
    while (magnitude != 0) {
        out.push_back(static_cast<int>(magnitude % 10));
        magnitude /= 10;
    }
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

py::str decodeUtf8(const char* data, std::size_t length) {
    // First a strict decode. If it fails, the error is cleared and the bytes are decoded again
    // with invalid sequences dropped, so the caller still gets text. Only a failure of that second
    // decode raises.
    PyObject* text = PyUnicode_DecodeUTF8(data, static_cast<Py_ssize_t>(length), nullptr);
    if (text != nullptr) return py::reinterpret_steal<py::str>(text);
    PyErr_Clear();
    text = PyUnicode_DecodeUTF8(data, static_cast<Py_ssize_t>(length), "ignore");
    if (text == nullptr) throw py::error_already_set();
    // The log gets an escaped, bounded copy: raw user bytes could forge or flood log lines.
    const std::size_t shown = std::min(length, LOGGED_BYTES);
    // Invalid bytes are escaped first, then control characters and DEL become '?'. That keeps the
    // message on one log line. Example: a 1000-byte string logs its first 64 bytes followed by
    // "... (1000 bytes)".
    std::string logged = helper::escapeInvalidUtf8(std::string(data, shown));
    for (char& c : logged) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    if (shown < length) logged += "... (" + std::to_string(length) + " bytes)";
    kva::log_inst.error("Cannot decode data: ", logged, ", Please encode the string using the UTF-8 format.");
    return py::reinterpret_steal<py::str>(text);
}

py::object temporalToPython(const kva::ConstantSP& value) {
    ensureDatetimeApi();
    ensurePyObjs();
    const int type = value->getType();
    const TypeHint hint(type, value->getExtraParamForType());
    if (!kva::temporal::isTemporal(type))
        throw pybind_kelvadb::BindDataException("Unsupported conversion from " + getHelperTypeString(hint) +
                                                " to python datetime.datetime/time/date.");
    // Any temporal null becomes None before the type switch.
    if (value->isNull()) return py::none();
    switch (type) {
        case kva::DT_DATE: {
            const int days = value->getInt();
            // Day counts below this bound come back as a plain int instead of a date.
            if (days < -719162) return py::int_(days);
            return dateOf(days);
        }
        case kva::DT_MONTH: {
            const int months = value->getInt();
            // Month counts up to 11 come back as a plain int. Otherwise the year is months / 12
            // and the month is months % 12 + 1. Example: 24241 gives 2020-02-01.
            if (months <= 11) return py::int_(months);
            return steal(PyDate_FromDate(months / 12, months % 12 + 1, 1));
        }
        case kva::DT_TIME: {
            // TIME counts milliseconds of the day. Example: 45296789 gives s = 45296, which is
            // 12:34:56, and 789 ms becomes 789000 microseconds.
            const long long t = value->getInt();
            const long long s = t / 1000;
            return timeOf(s / 3600, s / 60 % 60, s % 60, t % 1000 * 1000);
        }
        case kva::DT_MINUTE: {
            const long long t = value->getInt();
            // MINUTE counts minutes of the day. Example: 754 gives 12:34.
            return timeOf(t / 60, t % 60, 0, 0);
        }
        case kva::DT_SECOND: {
            const long long t = value->getInt();
            // SECOND counts seconds of the day, split the same way as TIME without milliseconds.
            return timeOf(t / 3600, t / 60 % 60, t % 60, 0);
        }
        case kva::DT_DATETIME: {
            const long long t = value->getInt();
            // DATETIME counts seconds from the epoch, and floorDiv keeps the remainder in
            // 0..86399. Example: t = -1 gives days -1 and 86399 s, which is 23:59:59 of the
            // previous day.
            const long long days = floorDiv(t, 86400);
            return datetimeOf(days, (t - days * 86400) * 1000000);
        }
        case kva::DT_TIMESTAMP: {
            const long long t = value->getLong();
            // TIMESTAMP counts milliseconds, split with floorDiv into days and a non-negative
            // remainder.
            const long long days = floorDiv(t, 86400000);
            return datetimeOf(days, (t - days * 86400000) * 1000);
        }
        case kva::DT_DATEHOUR: {
            const long long h = value->getInt();
            // DATEHOUR counts hours. Values at or below this bound are returned as a plain int.
            if (h <= -17259888) return py::int_(h);
            const long long days = floorDiv(h, 24);
            return datetimeOf(days, (h - days * 24) * 3600000000LL);
        }
        // NANOTIME and NANOTIMESTAMP reach here from toPython_Scalar and are returned as their raw
        // 64-bit count.
        default:
            return py::int_(value->getLong());
    }
}

py::object Converter::toPython(const kva::ConstantSP& value, const ToPythonOption& option) {
    // Pairs share the vector path, and any other form raises.
    switch (value->getForm()) {
        case kva::DF_SCALAR: return toPython_Scalar(value, option);
        case kva::DF_VECTOR:
        case kva::DF_PAIR: return toPython_Vector(value, option);
        case kva::DF_MATRIX: return toPython_Matrix(value, option);
        case kva::DF_SET: return toPython_Set(value, option);
        case kva::DF_DICTIONARY: return toPython_Dictionary(value, option);
        case kva::DF_TABLE: return toPython_Table(value, option);
        default:
            throw pybind_kelvadb::BindDataException("Cannot convert " + kva::Util::getDataFormString(value->getForm()) +
                                                    " to a python object.");
    }
}

py::object Converter::toPython_Scalar(const kva::ConstantSP& value, const ToPythonOption&) {
    const int type = value->getType();
    switch (type) {
        case kva::DT_VOID: return py::none();
        // Every non-void branch checks isNull first, so engine nulls become None rather than their
        // sentinel value.
        case kva::DT_BOOL: return value->isNull() ? py::none() : py::object(py::bool_(value->getBool() != 0));
        case kva::DT_CHAR:
        case kva::DT_SHORT:
        case kva::DT_INT:
        case kva::DT_LONG: return value->isNull() ? py::none() : steal(PyLong_FromLongLong(value->getLong()));
        case kva::DT_DATE:
        case kva::DT_MONTH:
        case kva::DT_TIME:
        case kva::DT_MINUTE:
        case kva::DT_SECOND:
        case kva::DT_DATETIME:
        case kva::DT_TIMESTAMP:
        case kva::DT_NANOTIME:
        case kva::DT_NANOTIMESTAMP:
        case kva::DT_DATEHOUR: return temporalToPython(value);
        case kva::DT_FLOAT: return value->isNull() ? py::none() : steal(PyFloat_FromDouble(value->getFloat()));
        case kva::DT_DOUBLE: return value->isNull() ? py::none() : steal(PyFloat_FromDouble(value->getDouble()));
        case kva::DT_SYMBOL:
        case kva::DT_UUID:
        case kva::DT_IPADDR:
        // These types are converted through their text form from getString.
        case kva::DT_INT128: {
            const std::string text = value->getString();
            return decodeUtf8(text.data(), text.size());
        }
        case kva::DT_STRING: {
            const kva::KelvaString& text = value->getKelvaString();
            return decodeUtf8(text.data(), text.size());
        }
        case kva::DT_BLOB: {
            const kva::KelvaString& bytes = value->getKelvaString();
            return steal(PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
        }
        case kva::DT_DECIMAL32:
        case kva::DT_DECIMAL64:
        case kva::DT_DECIMAL128:
            return value->isNull() ? py::none() : decimalScalarToPython(*value);
        default:
            throw pybind_kelvadb::BindDataException("Cannot convert " +
                                                    getHelperTypeString(TypeHint(type, value->getExtraParamForType())) +
                                                    " Scalar to a python object.");
    }
}

py::object Converter::toPython_Vector(const kva::ConstantSP& value, const ToPythonOption& option) {
    // The flat fast path applies only to true vectors. Pairs, and vectors whose element type has
    // no bulk reader, go element by element.
    if (value->getForm() == kva::DF_VECTOR) {
        py::object fast = typedVectorToList(*value);
        if (fast) return fast;
    }
    const kva::INDEX size = value->size();
    py::list result(size);
    // When isAnyType holds, elements are wrapped with wrapConstant instead of being converted to
    // plain Python values.
    const bool any = isAnyType(value);
    for (kva::INDEX i = 0; i < size; ++i) {
        kva::ConstantSP element = value->get(i);
        py::object item = any ? pybind_kelvadb::wrapConstant(element) : toPython(element, option);
        PyList_SET_ITEM(result.ptr(), i, item.release().ptr());
    }
    return result;
}

py::object Converter::toPython_Matrix(const kva::ConstantSP& value, const ToPythonOption& option) {
    // Builds a list of rows, each converted through toPython from getRow.
    const kva::INDEX rows = value->rows();
    py::list result(rows);
    for (kva::INDEX i = 0; i < rows; ++i) {
        PyList_SET_ITEM(result.ptr(), i, toPython(value->getRow(i), option).release().ptr());
    }
    return result;
}

py::object Converter::toPython_Set(const kva::ConstantSP& value, const ToPythonOption& option) {
    // Keys are converted as a list first, then handed to PySet_New. A null result raises through
    // steal.
    py::object keys = toPython_Vector(value->keys(), option);
    return steal(PySet_New(keys.ptr()));
}

py::object Converter::toPython_Dictionary(const kva::ConstantSP& value, const ToPythonOption& option) {
    py::list keys(toPython_Vector(value->keys(), option));
    py::list values(toPython_Vector(value->values(), option));
    py::dict result;
    // Keys and values are paired by position, and the shorter list bounds the loop.
    const std::size_t size = std::min(keys.size(), values.size());
    for (std::size_t i = 0; i < size; ++i) result[keys[i]] = values[i];
    return result;
}

py::object Converter::toPython_Table(const kva::ConstantSP& value, const ToPythonOption& option) {
    const auto* table = value.cast<kva::Table>();
    py::dict result;
    for (int i = 0; i < value->columns(); ++i) {
        const std::string& name = table->getColumnName(i);
        // Names are decoded strictly: undecodable bytes raise through steal instead of being
        // dropped. Dict insertion follows column order, so a repeated name keeps its last column.
        py::object key = steal(PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), nullptr));
        result[key] = toPython_Vector(value->getColumn(i), option);
    }
    return result;
}

}  // namespace converter
