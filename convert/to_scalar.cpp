// Python scalars to engine scalars: Converter::toScalar, inferScalarType and getDecimalScale.
#include <cfloat>
#include <climits>
#include <cmath>

#include "convert/converter.h"
#include "convert/dtype_hint.h"
#include "convert/infer.h"
#include "convert/py_objs.h"
#include "convert/py_temporal.h"
#include "convert/scalar_factory.h"
#include "kva/core/constant.h"
#include "module/exceptions.h"

namespace py = pybind11;

namespace converter {

namespace {

// Text of the object's type, such as <class 'list'>. It is used in messages and as the source
// label for string scalars.
std::string classText(py::handle object) { return py::str(py::type::handle_of(object)).cast<std::string>(); }

// Marked noreturn so that non-void functions can end on this call.
[[noreturn]] void throwUnsupportedDtype(py::handle dtype) {
    throw pybind_kelvadb::BindDataException("Cannot convert " + py::str(dtype).cast<std::string>() +
                                            " to Scalar as it is an unsupported numpy dtype.");
}

// A known hint wins. An unknown hint takes the natural type of the Python value through withType.
TypeHint orDefault(const TypeHint& hint, HELPER_TYPE code) { return hint.isUnknown() ? hint.withType(code) : hint; }

// The UTF-8 bytes of a str; a str that cannot be encoded (a lone surrogate) is refused.
bool utf8Of(py::handle text, std::string& out) {
    Py_ssize_t size = 0;
    // The UTF-8 buffer belongs to the str, so it is copied into out. The error is cleared so
    // callers can raise their own message.
    const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (data == nullptr) {
        PyErr_Clear();
        return false;
    }
    out.assign(data, static_cast<std::size_t>(size));
    return true;
}

kva::ConstantSP intToScalar(py::handle object, const TypeHint& hint) {
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(object.ptr(), &overflow);
    // A result of -1 is ambiguous. Only -1 together with a pending error is a failure; -1 alone is
    // a real value.
    if (value == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow == 0) return createScalarFromLong(hint, "int", value, nullptr, false);
    // Beyond 64 bits: a DECIMAL128, FLOAT or DOUBLE target may still hold it.
    __int128 wide = 0;
    // pyIntToInt128 fails for integers beyond 128 bits, which no target can hold.
    if (!pyIntToInt128(object, wide)) {
        throw pybind_kelvadb::BindDataException("int cannot be converted because it exceeds the range of " +
                                                getHelperTypeString(hint) + ".");
    }
    return createScalarFromInt128(hint, "int", wide, nullptr, false);
}

kva::ConstantSP decimalToScalar(py::handle object, const TypeHint& hint) {
    const int own_scale = getDecimalScale(object);
    // A scale carried by the hint overrides the value's own scale.
    const int scale = hint.hasScale() ? hint.scale : own_scale;
    // With no hint, a Decimal becomes DECIMAL128.
    const HELPER_TYPE code = hint.isUnknown() ? kva::DT_DECIMAL128 : hint.type;
    // Reached when the hint gives no scale and the value is NaN or infinite (see getDecimalScale),
    // so the result is a null of the target type.
    if (scale == TypeHint::NO_SCALE) return createNullConstant(TypeHint(code));
    const TypeHint target(code, scale);
    // NaN and infinities (signalling ones too) are the null of a target that is no decimal.
    if (own_scale == TypeHint::NO_SCALE && !isDecimalCode(code)) return createNullConstant(target);
    bool not_finite = false;
    switch (code) {
        case kva::DT_DECIMAL32:
            checkDecimalScale(target);
            return createScalarFromInt(target, "Decimal", pyDecimalToUnscaled<int>(object, not_finite, scale), nullptr,
                                       true);
        case kva::DT_DECIMAL64:
            checkDecimalScale(target);
            return createScalarFromLong(target, "Decimal", pyDecimalToUnscaled<long long>(object, not_finite, scale),
                                        nullptr, true);
        case kva::DT_DECIMAL128:
            checkDecimalScale(target);
            return createScalarFromInt128(target, "Decimal", pyDecimalToUnscaled<__int128>(object, not_finite, scale),
                                          nullptr, true);
        default:
            // A non-decimal target receives the Decimal converted through Python float.
            return createScalarFromDouble(target, "Decimal", py::float_(py::reinterpret_borrow<py::object>(object)),
                                          nullptr);
    }
}

// Pairs a cached numpy datetime64 dtype with the engine type its counts map to.
struct Datetime64Unit {
    const py::object* dtype;
    kva::DATA_TYPE type;
};

// The engine type of a datetime64 unit, or false for a unit the engine has no type for.
bool datetime64Unit(const PyObjs& objs, py::handle dtype, kva::DATA_TYPE& type) {
    // Searched in order, and the first equal dtype wins. Minute and second both map to DATETIME.
    // Micro, nano and the plain datetime64 dtype all map to NANOTIMESTAMP.
    const Datetime64Unit units[] = {
        {&objs.npDatetime64NanoDtype, kva::DT_NANOTIMESTAMP}, {&objs.npDatetime64DayDtype, kva::DT_DATE},
        {&objs.npDatetime64MonthDtype, kva::DT_MONTH},        {&objs.npDatetime64MinuteDtype, kva::DT_DATETIME},
        {&objs.npDatetime64SecondDtype, kva::DT_DATETIME},    {&objs.npDatetime64HourDtype, kva::DT_DATEHOUR},
        {&objs.npDatetime64MilliDtype, kva::DT_TIMESTAMP},    {&objs.npDatetime64MicroDtype, kva::DT_NANOTIMESTAMP},
        {&objs.npDatetime64Dtype, kva::DT_NANOTIMESTAMP},
    };
    for (const auto& unit : units) {
        if (dtype.equal(*unit.dtype)) {
            type = unit.type;
            return true;
        }
    }
    return false;
}

[[noreturn]] void throwDatetime64Range(kva::DATA_TYPE type) {
    throw pybind_kelvadb::BindDataException("numpy.datetime64 cannot be converted because it exceeds the range of " +
                                            getHelperTypeString(TypeHint(type)) + ".");
}

// Example: a count of 2147483648 exceeds INT_MAX and raises, where a plain cast would wrap.
int checkedInt(long long value, kva::DATA_TYPE type) {
    // INT_MIN is the null of the 32-bit types, so it is no value either.
    if (value <= INT_MIN || value > INT_MAX) throwDatetime64Range(type);
    return static_cast<int>(value);
}

// The value of a datetime64 count in its unit's engine type; counts that the type cannot
// hold raise instead of wrapping.
kva::ConstantSP datetime64Value(const PyObjs& objs, py::handle dtype, kva::DATA_TYPE type, long long count) {
    if (dtype.equal(objs.npDatetime64DayDtype)) return createDate(checkedInt(count, type));
    // MONTH counts are shifted by a fixed offset before the range check.
    if (dtype.equal(objs.npDatetime64MonthDtype)) return createMonth(checkedInt(count + 23640, type));
    if (dtype.equal(objs.npDatetime64HourDtype)) return createDateHour(checkedInt(count, type));
    // Milliseconds fit the 64-bit TIMESTAMP directly, so no check is needed.
    if (dtype.equal(objs.npDatetime64MilliDtype)) return createTimestamp(count);
    if (dtype.equal(objs.npDatetime64SecondDtype)) return createDateTime(checkedInt(count, type));
    long long scaled = 0;
    if (dtype.equal(objs.npDatetime64MinuteDtype)) {
        // Minutes become seconds. Both the multiply and the 32-bit result are checked. Example:
        // 35791395 minutes times 60 is 2147483700, above INT_MAX, so it raises.
        if (__builtin_mul_overflow(count, 60LL, &scaled)) throwDatetime64Range(type);
        return createDateTime(checkedInt(scaled, type));
    }
    if (dtype.equal(objs.npDatetime64MicroDtype)) {
        // Microseconds become nanoseconds. LLONG_MIN is refused as well because it reads as null.
        if (__builtin_mul_overflow(count, 1000LL, &scaled) || scaled == LLONG_MIN) throwDatetime64Range(type);
        return createNanoTimestamp(scaled);
    }
    // Nanosecond and plain datetime64 counts pass through unchanged.
    return createNanoTimestamp(count);
}

// numpy gives NaT the int64 minimum as its count, which callers test for.
long long datetime64Count(py::handle object) { return object.attr("astype")("int64").cast<long long>(); }

kva::ConstantSP numpyScalarToScalar(const PyObjs& objs, py::handle object, py::handle dtype, const TypeHint& hint) {
    if (py::isinstance(object, objs.npDatetime64Type)) {
        kva::DATA_TYPE unit_type;
        if (!datetime64Unit(objs, dtype, unit_type)) throwUnsupportedDtype(dtype);
        // An unknown hint takes the unit's engine type but keeps the hint's scale field.
        const TypeHint target = hint.isUnknown() ? TypeHint(unit_type, hint.scale) : hint;
        const long long count = datetime64Count(object);
        if (count == LLONG_MIN) return createNullConstant(target);
        kva::ConstantSP value = datetime64Value(objs, dtype, unit_type, count);
        // A cast happens only when the hint asks for a type other than the unit's own.
        if (target.type == unit_type) return value;
        return castToHint(value, target);
    }
    if (dtype.equal(objs.npBoolDtype)) {
        return createScalarFromBool(orDefault(hint, kva::DT_BOOL), "bool", PyObject_IsTrue(object.ptr()) == 1, nullptr);
    }
    if (dtype.equal(objs.npInt8Dtype)) {
        return createScalarFromChar(orDefault(hint, kva::DT_CHAR), "int8", object.cast<signed char>(), nullptr, false);
    }
    if (dtype.equal(objs.npInt16Dtype)) {
        return createScalarFromShort(orDefault(hint, kva::DT_SHORT), "int16", object.cast<short>(), nullptr, false);
    }
    if (dtype.equal(objs.npInt32Dtype)) {
        return createScalarFromInt(orDefault(hint, kva::DT_INT), "int32", object.cast<int>(), nullptr, false);
    }
    if (dtype.equal(objs.npInt64Dtype)) {
        return createScalarFromLong(orDefault(hint, kva::DT_LONG), "int64", object.cast<long long>(), nullptr, false);
    }
    if (dtype.equal(objs.npFloat32Dtype)) {
        const TypeHint target = orDefault(hint, kva::DT_FLOAT);
        const float value = object.cast<float>();
        // NaN and infinities become the target's null. A magnitude above FLT_MAX catches the
        // infinities.
        if (std::isnan(value) || std::fabs(value) > FLT_MAX) return createNullConstant(target);
        return createScalarFromFloat(target, "float32", value, nullptr);
    }
    if (dtype.equal(objs.npFloat64Dtype)) {
        const TypeHint target = orDefault(hint, kva::DT_DOUBLE);
        const double value = object.cast<double>();
        if (std::isnan(value) || std::fabs(value) > DBL_MAX) return createNullConstant(target);
        return createScalarFromDouble(target, "float64", value, nullptr);
    }
    // A numpy str scalar is matched by its dtype's scalar type and converted through str().
    if (py::object(dtype.attr("type")).is(objs.npStrType)) {
        return createScalarFromString(orDefault(hint, kva::DT_STRING), classText(object).c_str(),
                                      py::str(object).cast<std::string>(), nullptr);
    }
    throwUnsupportedDtype(dtype);
}

}  // namespace

kva::ConstantSP Converter::toScalar(py::handle object, const TypeHint& hint, bool accept_wrapped) {
    PyObjs& objs = ensurePyObjs();
    // Wrapped engine values are accepted only when the caller allows it. They must be scalars, and
    // they are then cast to the hint.
    if (accept_wrapped) {
        kva::ConstantSP wrapped;
        if (getWrappedConstant(object, wrapped)) {
            checkDataForm(wrapped, kva::DF_SCALAR);
            return castToHint(wrapped, hint);
        }
    }
    PyObject* p = object.ptr();
    // None keeps the hint as given, so an unknown hint yields an untyped null.
    if (p == Py_None) return createNullConstant(hint);
    // bool is a subclass of int in Python, so it must be tested before PyLong_Check.
    if (PyBool_Check(p)) return createScalarFromBool(orDefault(hint, kva::DT_BOOL), "bool", p == Py_True, nullptr);
    if (PyLong_Check(p)) return intToScalar(object, orDefault(hint, kva::DT_LONG));
    if (PyFloat_Check(p)) return createScalarFromDouble(orDefault(hint, kva::DT_DOUBLE), "float", PyFloat_AS_DOUBLE(p), nullptr);
    if (PyUnicode_Check(p)) {
        const TypeHint target = orDefault(hint, kva::DT_STRING);
        std::string text;
        if (!utf8Of(object, text)) {
            throw pybind_kelvadb::BindDataException("Cannot convert str to " + getHelperTypeString(target) + ".");
        }
        return createScalarFromString(target, "str", text, nullptr);
    }
    if (PyBytes_Check(p)) {
        return createScalarFromString(orDefault(hint, kva::DT_BLOB), "bytes",
                                      std::string(PyBytes_AS_STRING(p), static_cast<std::size_t>(PyBytes_GET_SIZE(p))),
                                      nullptr);
    }
    if (py::isinstance(object, objs.decimalType)) return decimalToScalar(object, hint);
    if (py::isinstance(object, objs.natType)) return createNullConstant(orDefault(hint, kva::DT_NANOTIMESTAMP));
    // datetime is a subclass of date, so it must be tested before dateType, or datetimes would
    // lose their time.
    if (py::isinstance(object, objs.datetimeType)) {
        return createTemporalFromDatetime(object, hint.isUnknown() ? TypeHint(kva::DT_TIMESTAMP) : hint);
    }
    if (py::isinstance(object, objs.dateType)) {
        return createTemporalFromDate(object, hint.isUnknown() ? TypeHint(kva::DT_DATE) : hint);
    }
    if (py::isinstance(object, objs.timeType)) {
        return createTemporalFromTime(object, hint.isUnknown() ? TypeHint(kva::DT_NANOTIME) : hint);
    }
    if (py::isinstance(object, objs.naType)) return createNullConstant(hint);
    // Anything that reaches here needs a numpy dtype. Objects without one are refused.
    py::object dtype = getDtype(object);
    if (!dtype) {
        throw pybind_kelvadb::BindDataException("Cannot convert " + classText(object) +
                                                " to Scalar as it is an unsupported python type.");
    }
    return numpyScalarToScalar(objs, object, dtype, hint);
}

int getDecimalScale(py::handle decimal) {
    // as_tuple gives a string exponent for NaN and infinities, and that string maps to NO_SCALE.
    py::object exponent = decimal.attr("as_tuple")().attr("exponent");
    if (PyUnicode_Check(exponent.ptr())) return TypeHint::NO_SCALE;
    const long long value = exponent.cast<long long>();
    // A positive exponent (1E+2) is a whole number: scale 0, never a negative scale.
    if (value >= 0) return 0;
    // Exponents below -INT_MAX clamp to INT_MAX rather than overflowing int.
    return value < -INT_MAX ? INT_MAX : static_cast<int>(-value);
}

TypeHint inferScalarType(py::handle object, bool& is_null, int& null_priority, CreationKind kind) {
    PyObjs& objs = ensurePyObjs();
    // is_null is reset on each call. null_priority is written only when the value is a null.
    is_null = false;
    PyObject* p = object.ptr();
    auto null = [&](HELPER_TYPE code, int priority) {
        is_null = true;
        null_priority = priority;
        return TypeHint(code);
    };
    if (p == Py_None || py::isinstance(object, objs.naType)) return null(kva::DT_VOID, 1);
    // A numpy float32 fails PyFloat_Check, so its NaN and infinity are caught here, before the
    // float branch.
    if (py::isinstance(object, objs.npFloat32Type) && isNanOrInf(object)) return null(kva::DT_FLOAT, 2);
    if (!PyFloat_Check(p) && py::isinstance(object, objs.natType)) return null(kva::DT_NANOTIMESTAMP, 4);
    // PyFloat_Check also accepts float subclasses such as numpy float64. Their NaN and infinity
    // become DOUBLE nulls.
    if (PyFloat_Check(p)) {
        const double value = PyFloat_AS_DOUBLE(p);
        if (std::isnan(value) || std::fabs(value) > DBL_MAX) return null(kva::DT_DOUBLE, 3);
        return TypeHint(kva::DT_DOUBLE);
    }
    // Tested before PyLong_Check because bool is a subclass of int.
    if (PyBool_Check(p)) return TypeHint(kva::DT_BOOL);
    if (PyLong_Check(p)) return TypeHint(kva::DT_LONG);
    if (PyUnicode_Check(p)) return TypeHint(kva::DT_STRING);
    if (PyBytes_Check(p)) return TypeHint(kva::DT_BLOB);
    if (py::isinstance(object, objs.decimalType)) {
        const int scale = getDecimalScale(object);
        // A NaN or infinite Decimal infers a DECIMAL128 null, since it has no scale.
        if (scale == TypeHint::NO_SCALE) return null(kva::DT_DECIMAL128, 5);
        return TypeHint(kva::DT_DECIMAL128, scale);
    }
    // Tested before dateType because datetime is a subclass of date.
    if (py::isinstance(object, objs.datetimeType)) return TypeHint(kva::DT_TIMESTAMP);
    if (py::isinstance(object, objs.dateType)) return TypeHint(kva::DT_DATE);
    if (py::isinstance(object, objs.timeType)) return TypeHint(kva::DT_NANOTIME);
    py::object dtype = getDtype(object);
    if (!dtype) {
        // When building an ANY_VECTOR, values without a dtype yield the any hint instead of
        // raising.
        if (kind == CreationKind::ANY_VECTOR) return TypeHint::any();
        throw pybind_kelvadb::BindDataException("Cannot convert " + classText(object) +
                                                " to Scalar as it is an unsupported numpy dtype.");
    }
    if (py::isinstance(object, objs.npDatetime64Type)) {
        kva::DATA_TYPE unit_type;
        if (!datetime64Unit(objs, dtype, unit_type)) throwUnsupportedDtype(dtype);
        // A NaT datetime64 infers a null of its unit's type.
        if (datetime64Count(object) == LLONG_MIN) return null(unit_type, 4);
        return TypeHint(unit_type);
    }
    if (dtype.equal(objs.npBoolDtype)) return TypeHint(kva::DT_BOOL);
    if (dtype.equal(objs.npInt8Dtype)) return TypeHint(kva::DT_CHAR);
    if (dtype.equal(objs.npInt16Dtype)) return TypeHint(kva::DT_SHORT);
    if (dtype.equal(objs.npInt32Dtype)) return TypeHint(kva::DT_INT);
    if (dtype.equal(objs.npInt64Dtype)) return TypeHint(kva::DT_LONG);
    if (dtype.equal(objs.npFloat32Dtype)) return TypeHint(kva::DT_FLOAT);
    if (dtype.equal(objs.npFloat64Dtype)) return TypeHint(kva::DT_DOUBLE);
    // On numpy before 1.20 the remaining dtypes infer the object hint instead of being checked
    // further.
    if (!objs.numpyAtLeast_1_20) return TypeHint(HT_OBJECT);
    if (py::object(dtype.attr("type")).is(objs.npStrType)) return TypeHint(kva::DT_STRING);
    throwUnsupportedDtype(dtype);
}

}  // namespace converter
