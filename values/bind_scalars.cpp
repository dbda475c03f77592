// Registration of the scalar classes Void .. Point: their typed constructors and the
// read-only NULL_VALUE class attributes (plus VOID_VALUE and DFLT_VALUE of Void).
//
// Constructor overloads are tried in registration order; the no-argument forms of most
// classes give the null of their type.
#include <pybind11/pybind11.h>

#include <cfloat>
#include <climits>
#include <memory>
#include <string>

#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "module/exceptions.h"
#include "values/bind_internal.h"
#include "values/conversion_internal.h"
#include "values/enums.h"
#include "values/scalars.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

/// A new Wrapper holding a new engine value.
template <class Wrapper>
std::unique_ptr<Wrapper> hold(kva::Constant* value) {
    // The ConstantSP takes ownership of the raw engine object, and every caller passes one just
    // made with new for this purpose.
    return std::make_unique<Wrapper>(kva::ConstantSP(value));
}

// Adds a read-only NULL_VALUE on the class that hands Python the given pointer itself: with the
// reference policy Python neither copies it nor frees it, so the pointed-to scalar has to outlive
// every use of the class.
template <class Class>
void addNullValue(Class& cls, const VelmoraScalar* value) {
    cls.def_property_readonly_static(
        "NULL_VALUE", [value](const py::object&) { return value; }, py::return_value_policy::reference);
}

void bindNumericScalars(py::module_& m) {
    using null_values::ofType;
    // Void has only this no-argument constructor, which sets both flags to false; the VOID_VALUE,
    // DFLT_VALUE and NULL_VALUE statics return the three shared Void objects of null_values by
    // reference.
    py::class_<VelmoraVoid, VelmoraScalar> void_class(m, "Void");
    void_class.def(py::init([] { return std::make_unique<VelmoraVoid>(false, false); }))
        .def("is_nothing", &VelmoraVoid::isNothing)
        .def("is_default", &VelmoraVoid::isDefault)
        .def_property_readonly_static(
            "VOID_VALUE", [](const py::object&) { return &null_values::voidValue(); },
            py::return_value_policy::reference)
        .def_property_readonly_static(
            "DFLT_VALUE", [](const py::object&) { return &null_values::defaultValue(); },
            py::return_value_policy::reference);
    addNullValue(void_class, &null_values::nullValue());

    py::class_<VelmoraBool, VelmoraScalar> bool_class(m, "Bool");
    // True and False are stored as 1 and 0; the second overload takes no argument and stores
    // CHAR_NULL, so Bool() gives the null and not false.
    bool_class.def(py::init([](bool data) { return hold<VelmoraBool>(new kva::Bool(data ? 1 : 0)); }))
        .def(py::init([] { return hold<VelmoraBool>(new kva::Bool(kva::CHAR_NULL)); }))
        .def("__int__", &VelmoraBool::OperatorInt);
    addNullValue(bool_class, ofType(kva::DT_BOOL));

    py::class_<VelmoraChar, VelmoraScalar> char_class(m, "Char");
    // A one-character str matches the char overload first. An int keeps only its low 8 bits, so
    // Char(300) holds 44. Both overloads default to CHAR_NULL, and Char() with no argument reaches
    // the first, giving the null.
    char_class.def(py::init([](char data) { return hold<VelmoraChar>(new kva::Char(data)); }),
                   py::arg("data") = static_cast<char>(kva::CHAR_NULL))
        .def(py::init([](int data) { return hold<VelmoraChar>(new kva::Char(static_cast<char>(data))); }),
             py::arg("data") = static_cast<int>(kva::CHAR_NULL))
        .def("__int__", &VelmoraChar::OperatorInt);
    addNullValue(char_class, ofType(kva::DT_CHAR));

    py::class_<VelmoraShort, VelmoraScalar> short_class(m, "Short");
    // The pybind11 short caster rejects a Python int outside the short range, so such a value
    // matches no overload and raises a TypeError; with no argument the value is SHORT_NULL.
    short_class.def(py::init([](short data) { return hold<VelmoraShort>(new kva::Short(data)); }),
                    py::arg("data") = kva::SHORT_NULL)
        .def("__int__", &VelmoraShort::OperatorInt);
    addNullValue(short_class, ofType(kva::DT_SHORT));

    py::class_<VelmoraInt, VelmoraScalar> int_class(m, "Int");
    int_class.def(py::init([](int data) { return hold<VelmoraInt>(new kva::Int(data)); }),
                  py::arg("data") = kva::INT_NULL)
        .def("__int__", &VelmoraInt::OperatorInt);
    addNullValue(int_class, ofType(kva::DT_INT));

    py::class_<VelmoraLong, VelmoraScalar> long_class(m, "Long");
    long_class.def(py::init([](long long data) { return hold<VelmoraLong>(new kva::Long(data)); }),
                   py::arg("data") = kva::LONG_NULL)
        .def("__int__", &VelmoraLong::OperatorInt);
    addNullValue(long_class, ofType(kva::DT_LONG));

    py::class_<VelmoraFloat, VelmoraScalar> float_class(m, "Float");
    // The Python value is narrowed to a C float before it is stored; with no argument FLOAT_NULL
    // is used.
    float_class.def(py::init([](float data) { return hold<VelmoraFloat>(new kva::Float(data)); }),
                    py::arg("data") = kva::FLOAT_NULL);
    addNullValue(float_class, ofType(kva::DT_FLOAT));

    // The engine's DOUBLE stores NaN and magnitudes beyond DBL_MAX as its null.
    py::class_<VelmoraDouble, VelmoraScalar> double_class(m, "Double");
    double_class.def(py::init([](double data) { return hold<VelmoraDouble>(new kva::Double(data)); }),
                     py::arg("data") = kva::DOUBLE_NULL);
    addNullValue(double_class, ofType(kva::DT_DOUBLE));

    py::class_<VelmoraString, VelmoraScalar> string_class(m, "String");
    // Unlike the other classes this one doesn't go through hold: the wrapper is built directly
    // from the text, and with no argument the text is empty.
    string_class.def(py::init([](const std::string& data) { return std::make_unique<VelmoraString>(data); }),
                     py::arg("data") = std::string());
    addNullValue(string_class, ofType(kva::DT_STRING));

    py::class_<VelmoraBlob, VelmoraScalar> blob_class(m, "Blob");
    blob_class.def(py::init([](const py::bytes& data) {
                       // Converting py::bytes to std::string copies every byte, zero bytes
                       // included, and the engine String is built with its flag set to true.
                       return hold<VelmoraBlob>(new kva::String(static_cast<std::string>(data), true));
                   }),
                   py::arg("data") = py::bytes());
    addNullValue(blob_class, ofType(kva::DT_BLOB));
}

void bindTemporalScalars(py::module_& m) {
    using null_values::ofType;
    py::class_<VelmoraDate, VelmoraScalar> date_class(m, "Date");
    // The two overloads differ in argument count: one int is the stored value as it stands, and
    // three ints are turned into that value by countDays.
    date_class.def(py::init([](int data) { return hold<VelmoraDate>(new kva::Date(data)); }),
                   py::arg("data") = kva::INT_NULL)
        .def(py::init([](int year, int month, int day) {
                 return hold<VelmoraDate>(new kva::Date(kva::Util::countDays(year, month, day)));
             }),
             py::arg("year"), py::arg("month"), py::arg("day"));
    addNullValue(date_class, ofType(kva::DT_DATE));

    py::class_<VelmoraMonth, VelmoraScalar> month_class(m, "Month");
    month_class.def(py::init([](int data) { return hold<VelmoraMonth>(new kva::Month(data)); }),
                    py::arg("data") = kva::INT_NULL)
        .def(py::init([](int year, int month) { return hold<VelmoraMonth>(new kva::Month(year * 12 + month - 1)); }),
             py::arg("year"), py::arg("month"));
    addNullValue(month_class, ofType(kva::DT_MONTH));

    py::class_<VelmoraTime, VelmoraScalar> time_class(m, "Time");
    time_class.def(py::init([](int data) { return hold<VelmoraTime>(new kva::Time(data)); }),
                   py::arg("data") = kva::INT_NULL)
        .def(py::init([](int hour, int minute, int second, int millisecond) {
                 // Milliseconds of the day: 1, 2, 3, 4 gives ((60 + 2) * 60 + 3) * 1000 + 4 =
                 // 3723004. The parts aren't range-checked, so 0, 90, 0, 0 gives the same value as
                 // 1, 30, 0, 0.
                 return hold<VelmoraTime>(new kva::Time(((hour * 60 + minute) * 60 + second) * 1000 + millisecond));
             }),
             py::arg("hour"), py::arg("minute"), py::arg("second"), py::arg("millisecond"));
    addNullValue(time_class, ofType(kva::DT_TIME));

    py::class_<VelmoraMinute, VelmoraScalar> minute_class(m, "Minute");
    minute_class.def(py::init([](int data) { return hold<VelmoraMinute>(new kva::Minute(data)); }),
                     py::arg("data") = kva::INT_NULL)
        .def(py::init([](int hour, int minute) { return hold<VelmoraMinute>(new kva::Minute(hour * 60 + minute)); }),
             py::arg("hour"), py::arg("minute"));
    addNullValue(minute_class, ofType(kva::DT_MINUTE));

    py::class_<VelmoraSecond, VelmoraScalar> second_class(m, "Second");
    second_class.def(py::init([](int data) { return hold<VelmoraSecond>(new kva::Second(data)); }),
                     py::arg("data") = kva::INT_NULL)
        .def(py::init([](int hour, int minute, int second) {
                 // Seconds of the day: 1, 0, 5 gives 3605.
                 return hold<VelmoraSecond>(new kva::Second((hour * 60 + minute) * 60 + second));
             }),
             py::arg("hour"), py::arg("minute"), py::arg("second"));
    addNullValue(second_class, ofType(kva::DT_SECOND));

    py::class_<VelmoraDateTime, VelmoraScalar> datetime_class(m, "DateTime");
    datetime_class.def(py::init([](int data) { return hold<VelmoraDateTime>(new kva::DateTime(data)); }),
                       py::arg("data") = kva::INT_NULL)
        .def(py::init([](int year, int month, int day, int hour, int minute, int second) {
                 // The components go unchanged to the engine's own DateTime constructor, which
                 // does the arithmetic itself.
                 return hold<VelmoraDateTime>(new kva::DateTime(year, month, day, hour, minute, second));
             }),
             py::arg("year"), py::arg("month"), py::arg("day"), py::arg("hour"), py::arg("minute"), py::arg("second"));
    addNullValue(datetime_class, ofType(kva::DT_DATETIME));

    py::class_<VelmoraTimestamp, VelmoraScalar> timestamp_class(m, "Timestamp");
    // The raw form takes a long long, and the component form ends in milliseconds, which the
    // engine constructor combines with the other parts.
    timestamp_class.def(py::init([](long long data) { return hold<VelmoraTimestamp>(new kva::Timestamp(data)); }),
                        py::arg("data") = kva::LONG_NULL)
        .def(py::init([](int year, int month, int day, int hour, int minute, int second, int millisecond) {
                 return hold<VelmoraTimestamp>(
                     new kva::Timestamp(year, month, day, hour, minute, second, millisecond));
             }),
             py::arg("year"), py::arg("month"), py::arg("day"), py::arg("hour"), py::arg("minute"), py::arg("second"),
             py::arg("millisecond"));
    addNullValue(timestamp_class, ofType(kva::DT_TIMESTAMP));

    // The seconds of the day in 32-bit arithmetic, the nanoseconds in 64-bit.
    py::class_<VelmoraNanoTime, VelmoraScalar> nanotime_class(m, "NanoTime");
    nanotime_class.def(py::init([](long long data) { return hold<VelmoraNanoTime>(new kva::NanoTime(data)); }),
                       py::arg("data") = kva::LONG_NULL)
        .def(py::init([](int hour, int minute, int second, int nanosecond) {
                 const int seconds = (hour * 60 + minute) * 60 + second;
                 // Example: 1, 0, 0, 5 gives 3600 seconds and then 3600 * 1000000000 + 5 =
                 // 3600000000005, which needs more than 32 bits. That is why seconds is widened
                 // before the multiply.
                 return hold<VelmoraNanoTime>(
                     new kva::NanoTime(static_cast<long long>(seconds) * 1000000000LL + nanosecond));
             }),
             py::arg("hour"), py::arg("minute"), py::arg("second"), py::arg("nanosecond"));
    addNullValue(nanotime_class, ofType(kva::DT_NANOTIME));

    py::class_<VelmoraNanoTimestamp, VelmoraScalar> nanotimestamp_class(m, "NanoTimestamp");
    nanotimestamp_class
        .def(py::init([](long long data) { return hold<VelmoraNanoTimestamp>(new kva::NanoTimestamp(data)); }),
             py::arg("data") = kva::LONG_NULL)
        .def(py::init([](int year, int month, int day, int hour, int minute, int second, int nanosecond) {
                 // Same component order as Timestamp, but the last part is nanoseconds and the raw
                 // form is a long long.
                 return hold<VelmoraNanoTimestamp>(
                     new kva::NanoTimestamp(year, month, day, hour, minute, second, nanosecond));
             }),
             py::arg("year"), py::arg("month"), py::arg("day"), py::arg("hour"), py::arg("minute"), py::arg("second"),
             py::arg("nanosecond"));
    addNullValue(nanotimestamp_class, ofType(kva::DT_NANOTIMESTAMP));

    py::class_<VelmoraDateHour, VelmoraScalar> datehour_class(m, "DateHour");
    // The raw form is an int, and the component form stops at the hour.
    datehour_class.def(py::init([](int data) { return hold<VelmoraDateHour>(new kva::DateHour(data)); }),
                       py::arg("data") = kva::INT_NULL)
        .def(py::init([](int year, int month, int day, int hour) {
                 return hold<VelmoraDateHour>(new kva::DateHour(year, month, day, hour));
             }),
             py::arg("year"), py::arg("month"), py::arg("day"), py::arg("hour"));
    addNullValue(datehour_class, ofType(kva::DT_DATEHOUR));
}

/// Decimal32 and Decimal64: (int raw, int scale), (float, int), (str, int), (data, scale).
template <class Wrapper, class Raw, int Code>
void bindNarrowDecimal(py::module_& m, const char* name) {
    // Code is both the data-type code given to the conversion helpers and the key used to look up
    // NULL_VALUE.
    py::class_<Wrapper, VelmoraScalar> cls(m, name);
    // Raw is int or long long, so a Python int matches this first overload and is stored unscaled
    // as the raw value.
    cls.def(py::init([](Raw raw, int scale) {
               // Only this raw form turns NO_SCALE into 0 itself; the float and str forms pass
               // scale on unchanged to their helpers.
               const int s = scale == NO_SCALE ? 0 : scale;
               return hold<Wrapper>(new kva::Decimal<Raw>(s, raw));
           }))
        .def(py::init([](double value, int scale) {
            return std::make_unique<Wrapper>(values_detail::decimalFromDouble(Code, scale, value));
        }))
        .def(py::init([](const py::str& data, int scale) {
            return std::make_unique<Wrapper>(values_detail::decimalFromObject(Code, scale, data));
        }))
        .def(py::init([](const py::object& data, int scale) {
                 // Only the last overload has defaults, so Decimal32() or Decimal64() with no
                 // argument reaches decimalFromObject with None and NO_SCALE, as does any data the
                 // earlier overloads reject.
                 return std::make_unique<Wrapper>(values_detail::decimalFromObject(Code, scale, data));
             }),
             py::arg("data") = py::none(), py::arg("scale") = NO_SCALE);
    addNullValue(cls, null_values::ofType(Code));
}

/// Decimal128: the same four overloads, all reaching one constructor.
std::unique_ptr<VelmoraDecimal128> makeDecimal128(const py::object& data, int scale) {
    // s is used only by the int branch; the float, str and fallback branches pass the original
    // scale.
    const int s = scale == NO_SCALE ? 0 : scale;
    // Python bool is a subclass of int and passes PyLong_Check, so True becomes raw value 1.
    if (PyLong_Check(data.ptr())) {
        const auto raw = data.cast<py::int_>();
        // Two 64-bit halves: Python ints carry no native 128-bit conversion.
        const py::int_ mask(0xFFFFFFFFFFFFFFFFULL);
        const auto low = static_cast<unsigned long long>(raw.attr("__and__")(mask).cast<unsigned long long>());
        // Python's >> keeps the sign, so -1 gives low 0xFFFFFFFFFFFFFFFF and high -1, which
        // recombine to -1. An int wider than 128 signed bits leaves a high half that can't cast to
        // long long, and the cast throws.
        const auto high = raw.attr("__rshift__")(64).cast<long long>();
        // The signed high half fills the upper 64 bits and the unsigned low half is ORed into the
        // lower 64, so no sign extension spills out of the low half.
        const __int128 value = (static_cast<__int128>(high) << 64) | static_cast<__int128>(low);
        return hold<VelmoraDecimal128>(new kva::Decimal128(s, value));
    }
    if (PyFloat_Check(data.ptr())) {
        return std::make_unique<VelmoraDecimal128>(
            values_detail::decimalFromDouble(kva::DT_DECIMAL128, scale, data.cast<double>()));
    }
    if (PyUnicode_Check(data.ptr())) {
        // Text takes its own 128-bit parser instead of decimalFromObject.
        return std::make_unique<VelmoraDecimal128>(values_detail::decimal128FromString(scale, data.cast<std::string>()));
    }
    // Everything that is not an int, float or str, None included, goes to the generic object
    // conversion.
    return std::make_unique<VelmoraDecimal128>(values_detail::decimalFromObject(kva::DT_DECIMAL128, scale, data));
}

void bindDecimal128(py::module_& m) {
    py::class_<VelmoraDecimal128, VelmoraScalar> cls(m, "Decimal128");
    // The int_, float_ and str overloads check the Python type directly, so each of those kinds
    // stops at its typed overload. Only other objects, or a call with no argument, reach the
    // defaulted last one, and all four land in makeDecimal128.
    cls.def(py::init([](const py::int_& data, int scale) { return makeDecimal128(data, scale); }))
        .def(py::init([](const py::float_& data, int scale) { return makeDecimal128(data, scale); }))
        .def(py::init([](const py::str& data, int scale) { return makeDecimal128(data, scale); }))
        .def(py::init([](const py::object& data, int scale) { return makeDecimal128(data, scale); }),
             py::arg("data") = py::none(), py::arg("scale") = NO_SCALE);
    addNullValue(cls, null_values::ofType(kva::DT_DECIMAL128));
}

void bindOtherScalars(py::module_& m) {
    using null_values::ofType;
    // Uuid, and Ipaddr below, get no constructor here, only their NULL_VALUE.
    py::class_<VelmoraUuid, VelmoraScalar> uuid_class(m, "Uuid");
    addNullValue(uuid_class, ofType(kva::DT_UUID));

    py::class_<VelmoraInt128, VelmoraScalar> int128_class(m, "Int128");
    int128_class.def(py::init([](const std::string& data) {
                         // The text is passed with its length, and a null result means it could
                         // not be parsed.
                         kva::ConstantSP value(kva::Int128::parseInt128(data.data(), static_cast<int>(data.size())));
                         // An unparsable text would leave the object without a value.
                         if (!value) throw BindDataException("Cannot convert str to INT128.");
                         return std::make_unique<VelmoraInt128>(value);
                     }),
                     py::arg("data") = std::string());
    addNullValue(int128_class, ofType(kva::DT_INT128));

    py::class_<VelmoraIpaddr, VelmoraScalar> ipaddr_class(m, "Ipaddr");
    addNullValue(ipaddr_class, ofType(kva::DT_IPADDR));

    py::class_<VelmoraDuration, VelmoraScalar> duration_class(m, "Duration");
    duration_class
        .def(py::init([](const std::string& data) {
                 // A null result from parseDuration means the text wasn't a duration.
                 kva::ConstantSP value(kva::Duration::parseDuration(data));
                 if (!value) throw BindDataException("Cannot convert str to DURATION.");
                 return std::make_unique<VelmoraDuration>(value);
             }),
             py::arg("data"))
        .def(py::init([](const py::object& val, const std::string& unit) {
                 // A single str matches the first overload, so this one is reached with a value
                 // and an optional unit, which defaults to "ns".
                 return std::make_unique<VelmoraDuration>(val, unit);
             }),
             py::arg("val"), py::arg("unit") = std::string("ns"));
    addNullValue(duration_class, ofType(kva::DT_DURATION));

    // Called here so that MetaCode is registered after Duration and before Handle.
    bindMetaCodeClass(m);

    // Handle and Resource get neither a constructor nor NULL_VALUE.
    py::class_<VelmoraHandle, VelmoraScalar>(m, "Handle");
    py::class_<VelmoraResource, VelmoraScalar>(m, "Resource");

    // Decimal32 keeps an int raw value and Decimal64 a long long, each with its own type code.
    bindNarrowDecimal<VelmoraDecimal32, int, kva::DT_DECIMAL32>(m, "Decimal32");
    bindNarrowDecimal<VelmoraDecimal64, long long, kva::DT_DECIMAL64>(m, "Decimal64");
    bindDecimal128(m);

    // Both coordinates are required, and Point gets no NULL_VALUE.
    py::class_<VelmoraPoint, VelmoraScalar>(m, "Point").def(
        py::init([](double x, double y) { return hold<VelmoraPoint>(new kva::Point(x, y)); }), py::arg("x"),
        py::arg("y"));
}

}  // namespace

// The three calls run in the order that registers the classes from Void first to Point last.
void bindScalarClasses(py::module_& m) {
    bindNumericScalars(m);
    bindTemporalScalars(m);
    bindOtherScalars(m);
}

}  // namespace pybind_kelvadb
