// The scalar value classes' answers: type, text, repr, Python value, int and truth, and the
// shared null objects.
#include "values/scalars.h"

#include <Python.h>

#include <climits>
#include <string>

#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "module/exceptions.h"
#include "values/conversion_internal.h"
#include "values/enums.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

/// The Python class name of a scalar type, as reprs and messages write it.
const char* scalarClassName(int type) {
    // Any code not listed here falls back to "Scalar", so a scalar type added to the
    // instantiations below also needs a case here or its repr and error text read "Scalar".
    switch (type) {
        case kva::DT_VOID: return "Void";
        case kva::DT_BOOL: return "Bool";
        case kva::DT_CHAR: return "Char";
        case kva::DT_SHORT: return "Short";
        case kva::DT_INT: return "Int";
        case kva::DT_LONG: return "Long";
        case kva::DT_FLOAT: return "Float";
        case kva::DT_DOUBLE: return "Double";
        case kva::DT_STRING: return "String";
        case kva::DT_BLOB: return "Blob";
        case kva::DT_DATE: return "Date";
        case kva::DT_MONTH: return "Month";
        case kva::DT_TIME: return "Time";
        case kva::DT_MINUTE: return "Minute";
        case kva::DT_SECOND: return "Second";
        case kva::DT_DATETIME: return "DateTime";
        case kva::DT_TIMESTAMP: return "Timestamp";
        case kva::DT_NANOTIME: return "NanoTime";
        case kva::DT_NANOTIMESTAMP: return "NanoTimestamp";
        case kva::DT_DATEHOUR: return "DateHour";
        case kva::DT_UUID: return "Uuid";
        case kva::DT_INT128: return "Int128";
        case kva::DT_IPADDR: return "Ipaddr";
        case kva::DT_DURATION: return "Duration";
        case kva::DT_HANDLE: return "Handle";
        case kva::DT_RESOURCE: return "Resource";
        case kva::DT_DECIMAL32: return "Decimal32";
        case kva::DT_DECIMAL64: return "Decimal64";
        case kva::DT_DECIMAL128: return "Decimal128";
        case kva::DT_POINT: return "Point";
        default: return "Scalar";
    }
}

// BOOL counts as an integer class, so int() on a Bool goes through getLong() rather than the base
// class's int conversion.
constexpr bool isIntegerClass(int type) {
    return type == kva::DT_BOOL || type == kva::DT_CHAR || type == kva::DT_SHORT || type == kva::DT_INT ||
           type == kva::DT_LONG;
}

// Decimals carry a scale per value, so their data type must be read from the held value rather
// than from Type alone; POINT takes the same path.
constexpr bool readsOwnType(int type) { return kva::isDecimalType(type) || type == kva::DT_POINT; }

// The range test covers every code from DATE to NANOTIMESTAMP, so it is only right while those
// temporal codes sit together in the engine's enum; DATEHOUR is tested on its own.
constexpr bool isTemporalClass(int type) {
    return (type >= kva::DT_DATE && type <= kva::DT_NANOTIMESTAMP) || type == kva::DT_DATEHOUR;
}

// toPython throws BindNotSupportedException for exactly these seven types instead of converting
// them.
constexpr bool hasNoPythonForm(int type) {
    return type == kva::DT_UUID || type == kva::DT_INT128 || type == kva::DT_IPADDR || type == kva::DT_DURATION ||
           type == kva::DT_HANDLE || type == kva::DT_RESOURCE || type == kva::DT_POINT;
}

}  // namespace

template <int Type>
VelmoraTypedScalar<Type>::~VelmoraTypedScalar() = default;

template <int Type>
py::object VelmoraTypedScalar<Type>::getDataType() const {
    // Decimal and POINT ask the held value, so a Decimal64 of scale 4 reports scale 4; every other
    // class reports its fixed Type.
    if constexpr (readsOwnType(Type)) return makeDataTypeOf(*this->getConstant());
    return makeDataType(Type);
}

template <int Type>
py::str VelmoraTypedScalar<Type>::OperatorStr() const {
    // Uses the base text unchanged; OperatorRepr below wraps this same text in the class name.
    return VelmoraConstant::OperatorStr();
}

template <int Type>
py::str VelmoraTypedScalar<Type>::OperatorRepr() const {
    const kva::ConstantSP& value = this->getConstant();
    const std::string name = scalarClassName(Type);
    if constexpr (Type == kva::DT_BOOL) {
        // Null is tested first so the null marker is never read as a boolean; after that only a
        // byte above zero prints true.
        if (value->isNull()) return py::str("Bool(null)");
        return py::str(static_cast<signed char>(value->getBool()) > 0 ? "Bool(true)" : "Bool(false)");
    } else if constexpr (kva::isDecimalType(Type)) {
        // The scale appears even for null: a null Decimal32 of scale 2 reprs as "Decimal32(null,
        // scale=2)", and a value as "Decimal32(<str text>, scale=2)".
        const std::string scale = std::to_string(value->getTypeScale());
        if (value->isNull()) return py::str(name + "(null, scale=" + scale + ")");
        return py::str(name + "(" + VelmoraConstant::OperatorStr().template cast<std::string>() + ", scale=" + scale +
                       ")");
    } else {
        // Every other class puts its name around the str() text, and a null INT gives "Int(null)".
        if (value->isNull()) return py::str(name + "(null)");
        return py::str(name + "(" + VelmoraConstant::OperatorStr().template cast<std::string>() + ")");
    }
}

template <int Type>
py::object VelmoraTypedScalar<Type>::toPython() const {
    // Chosen at compile time: these instantiations always throw, naming the class, e.g. "Cannot
    // convert a Uuid to python object."
    if constexpr (hasNoPythonForm(Type)) {
        throw BindNotSupportedException(std::string("Cannot convert a ") + scalarClassName(Type) + " to python object.");
    } else {
        const kva::ConstantSP& value = this->getConstant();
        if constexpr (Type == kva::DT_STRING) {
            const std::string text = value->getString();
            // Decoded strictly: a STRING whose bytes are not valid UTF-8 raises the
            // UnicodeDecodeError Python set, through error_already_set, instead of giving a str
            // with replaced characters.
            PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
            if (decoded == nullptr) throw py::error_already_set();
            // reinterpret_steal takes over the new reference PyUnicode_DecodeUTF8 returned, so it
            // is released exactly once.
            return py::reinterpret_steal<py::object>(decoded);
        } else if constexpr (Type == kva::DT_BLOB) {
            // BLOB keeps its raw bytes, with no decoding.
            return py::bytes(value->getString());
        } else if constexpr (isTemporalClass(Type)) {
            // Temporal and decimal values, nulls included, are converted by the shared helpers in
            // values_detail.
            return values_detail::temporalToPython(kva::ConstantSP(value));
        } else if constexpr (kva::isDecimalType(Type)) {
            return values_detail::decimalToPython(kva::ConstantSP(value));
        } else {
            // Null becomes None before any getter runs, so the engine's null markers never surface
            // as Python numbers.
            if (value->isNull()) return py::none();
            // Only a positive byte is True.
            if constexpr (Type == kva::DT_BOOL) return py::bool_(static_cast<signed char>(value->getBool()) > 0);
            // The char is read as signed, so a byte of 0xFF becomes -1 in Python rather than 255.
            if constexpr (Type == kva::DT_CHAR) return py::int_(static_cast<signed char>(value->getChar()));
            if constexpr (Type == kva::DT_SHORT) return py::int_(value->getShort());
            if constexpr (Type == kva::DT_INT) return py::int_(value->getInt());
            if constexpr (Type == kva::DT_LONG) return py::int_(value->getLong());
            // FLOAT is widened to double, the precision a Python float holds.
            if constexpr (Type == kva::DT_FLOAT) return py::float_(static_cast<double>(value->getFloat()));
            if constexpr (Type == kva::DT_DOUBLE) return py::float_(value->getDouble());
            return py::none();
        }
    }
}

template <int Type>
py::object VelmoraTypedScalar<Type>::OperatorInt() const {
    // Integer classes answer with getLong() and no null test, so a null gives whatever getLong()
    // returns for it rather than None; other classes use the base conversion.
    if constexpr (isIntegerClass(Type)) return py::int_(this->getConstant()->getLong());
    return VelmoraConstant::OperatorInt();
}

template <int Type>
bool VelmoraTypedScalar<Type>::OperatorBool() const {
    // No null test here: a null Bool answers with getBool() != 0 like any other value, while
    // toPython gives None for it.
    if constexpr (Type == kva::DT_BOOL) return this->getConstant()->getBool() != 0;
    return VelmoraConstant::OperatorBool();
}

// Explicit instantiations matching the extern template declarations in scalars.h; a new scalar
// type needs a line in both places and a case in scalarClassName.
template class VelmoraTypedScalar<kva::DT_BOOL>;
template class VelmoraTypedScalar<kva::DT_CHAR>;
template class VelmoraTypedScalar<kva::DT_SHORT>;
template class VelmoraTypedScalar<kva::DT_INT>;
template class VelmoraTypedScalar<kva::DT_LONG>;
template class VelmoraTypedScalar<kva::DT_FLOAT>;
template class VelmoraTypedScalar<kva::DT_DOUBLE>;
template class VelmoraTypedScalar<kva::DT_STRING>;
template class VelmoraTypedScalar<kva::DT_BLOB>;
template class VelmoraTypedScalar<kva::DT_DATE>;
template class VelmoraTypedScalar<kva::DT_MONTH>;
template class VelmoraTypedScalar<kva::DT_TIME>;
template class VelmoraTypedScalar<kva::DT_MINUTE>;
template class VelmoraTypedScalar<kva::DT_SECOND>;
template class VelmoraTypedScalar<kva::DT_DATETIME>;
template class VelmoraTypedScalar<kva::DT_TIMESTAMP>;
template class VelmoraTypedScalar<kva::DT_NANOTIME>;
template class VelmoraTypedScalar<kva::DT_NANOTIMESTAMP>;
template class VelmoraTypedScalar<kva::DT_DATEHOUR>;
template class VelmoraTypedScalar<kva::DT_UUID>;
template class VelmoraTypedScalar<kva::DT_INT128>;
template class VelmoraTypedScalar<kva::DT_IPADDR>;
template class VelmoraTypedScalar<kva::DT_DURATION>;
template class VelmoraTypedScalar<kva::DT_HANDLE>;
template class VelmoraTypedScalar<kva::DT_RESOURCE>;
template class VelmoraTypedScalar<kva::DT_DECIMAL32>;
template class VelmoraTypedScalar<kva::DT_DECIMAL64>;
template class VelmoraTypedScalar<kva::DT_DECIMAL128>;
template class VelmoraTypedScalar<kva::DT_POINT>;

namespace {

// Null wins over default: (true, true) yields Expression::null_, and (false, false) the plain
// void_.
kva::ConstantSP sharedVoid(bool null_value, bool default_value) {
    if (null_value) return kva::Expression::null_;
    if (default_value) return kva::Expression::default_;
    return kva::Expression::void_;
}

}  // namespace

VelmoraVoid::VelmoraVoid(bool null_value, bool default_value) : VelmoraScalar(sharedVoid(null_value, default_value)) {}

VelmoraVoid::~VelmoraVoid() = default;

// heldConstant() is tested for emptiness before it is dereferenced, so a Void with no held value
// still reports null.
bool VelmoraVoid::isNull() const { return !heldConstant() || heldConstant()->isNull(); }

py::object VelmoraVoid::getDataType() const { return makeDataType(kva::DT_VOID); }

py::str VelmoraVoid::OperatorStr() const { return py::str("NULL"); }

py::str VelmoraVoid::OperatorRepr() const { return py::str(""); }

py::object VelmoraVoid::toPython() const { return py::none(); }

bool VelmoraVoid::isNothing() const { return getConstant()->isNothing(); }

bool VelmoraVoid::isDefault() const {
    // A held value that is not an engine Void makes the cast give nullptr, and the answer is then
    // false rather than a crash.
    const auto* engine_void = dynamic_cast<const kva::Void*>(getConstant().get());
    return engine_void != nullptr && engine_void->isDefault();
}

VelmoraString::VelmoraString(const std::string& data)
    : VelmoraTypedScalar<kva::DT_STRING>(kva::ConstantSP(new kva::String(data, false))) {}

VelmoraString::~VelmoraString() = default;

namespace {

kva::ConstantSP makeDuration(const py::object& val, const std::string& unit) {
    // None builds the null duration: the unit from getDuration(unit) with length INT_MIN, the same
    // length DURATION_NULL uses.
    if (val.is_none()) return kva::ConstantSP(new kva::Duration(kva::Duration::getDuration(unit), INT_MIN));
    // PyLong_Check also admits Python bools, so True gives a length of 1; floats and strings raise
    // std::invalid_argument, which pybind11 turns into ValueError.
    if (!PyLong_Check(val.ptr())) throw std::invalid_argument("Value must be an int.");
    // cast<int> raises a pybind11 cast error when the int does not fit 32 bits, e.g. 2**31.
    const int length = val.cast<int>();
    return kva::ConstantSP(new kva::Duration(kva::Duration::getDuration(unit), length));
}

}  // namespace

VelmoraDuration::VelmoraDuration(const py::object& val, const std::string& unit)
    : VelmoraTypedScalar<kva::DT_DURATION>(makeDuration(val, unit)) {}

VelmoraDuration::~VelmoraDuration() = default;

// ORDER null-statics: built at module load in this order, destroyed in the reverse one.
namespace null_values {
namespace {

// Each object holds its engine value from construction; the accessors and ofType below hand out
// references and pointers to these objects.
const VelmoraVoid VOID_VALUE(false, false);
const VelmoraVoid NULL_VALUE(true, false);
const VelmoraVoid DFLT_VALUE(false, true);
const VelmoraBool BOOL_NULL(kva::ConstantSP(new kva::Bool(kva::CHAR_NULL)));
const VelmoraChar CHAR_NULL(kva::ConstantSP(new kva::Char(kva::CHAR_NULL)));
const VelmoraShort SHORT_NULL(kva::ConstantSP(new kva::Short(kva::SHORT_NULL)));
const VelmoraInt INT_NULL(kva::ConstantSP(new kva::Int(kva::INT_NULL)));
const VelmoraLong LONG_NULL(kva::ConstantSP(new kva::Long(kva::LONG_NULL)));
const VelmoraFloat FLOAT_NULL(kva::ConstantSP(new kva::Float(kva::FLOAT_NULL)));
const VelmoraDouble DOUBLE_NULL(kva::ConstantSP(new kva::Double(kva::DOUBLE_NULL)));
const VelmoraString STRING_NULL(std::string{});
const VelmoraBlob BLOB_NULL(kva::ConstantSP(new kva::String(std::string(), true)));
const VelmoraDate DATE_NULL(kva::ConstantSP(new kva::Date(kva::INT_NULL)));
const VelmoraMonth MONTH_NULL(kva::ConstantSP(new kva::Month(kva::INT_NULL)));
const VelmoraTime TIME_NULL(kva::ConstantSP(new kva::Time(kva::INT_NULL)));
const VelmoraMinute MINUTE_NULL(kva::ConstantSP(new kva::Minute(kva::INT_NULL)));
const VelmoraSecond SECOND_NULL(kva::ConstantSP(new kva::Second(kva::INT_NULL)));
const VelmoraDateTime DATETIME_NULL(kva::ConstantSP(new kva::DateTime(kva::INT_NULL)));
const VelmoraTimestamp TIMESTAMP_NULL(kva::ConstantSP(new kva::Timestamp(kva::LONG_NULL)));
const VelmoraNanoTime NANOTIME_NULL(kva::ConstantSP(new kva::NanoTime(kva::LONG_NULL)));
const VelmoraNanoTimestamp NANOTIMESTAMP_NULL(kva::ConstantSP(new kva::NanoTimestamp(kva::LONG_NULL)));
const VelmoraDateHour DATEHOUR_NULL(kva::ConstantSP(new kva::DateHour(kva::INT_NULL)));
const VelmoraUuid UUID_NULL(kva::ConstantSP(new kva::Uuid(false)));
const VelmoraInt128 INT128_NULL(kva::ConstantSP(new kva::Int128()));
const VelmoraIpaddr IPADDR_NULL(kva::ConstantSP(new kva::IPAddr()));
const VelmoraDecimal32 DECIMAL32_NULL(kva::ConstantSP(new kva::Decimal32(0, kva::Decimal32::nullValue())));
const VelmoraDecimal64 DECIMAL64_NULL(kva::ConstantSP(new kva::Decimal64(0, kva::Decimal64::nullValue())));
// Always a value: an engine that made no null DECIMAL128 would otherwise leave it empty.
const VelmoraDecimal128 DECIMAL128_NULL([] {
    kva::ConstantSP value(kva::Util::createNullConstant(kva::DT_DECIMAL128, 0));
    return value ? value : kva::ConstantSP(new kva::Decimal128(0, kva::Decimal128::nullValue()));
}());
// The shared Duration null uses nanoseconds as its unit, while a None Duration built through
// makeDuration keeps the caller's unit.
const VelmoraDuration DURATION_NULL(kva::ConstantSP(new kva::Duration(kva::DU_NS, INT_MIN)));

}  // namespace

const VelmoraVoid& voidValue() { return VOID_VALUE; }
const VelmoraVoid& nullValue() { return NULL_VALUE; }
const VelmoraVoid& defaultValue() { return DFLT_VALUE; }

// VOID maps to NULL_VALUE, not VOID_VALUE; HANDLE, RESOURCE and POINT have no shared null and,
// like unknown codes, give nullptr, so callers must check before dereferencing.
const VelmoraScalar* ofType(int type) {
    switch (type) {
        case kva::DT_VOID: return &NULL_VALUE;
        case kva::DT_BOOL: return &BOOL_NULL;
        case kva::DT_CHAR: return &CHAR_NULL;
        case kva::DT_SHORT: return &SHORT_NULL;
        case kva::DT_INT: return &INT_NULL;
        case kva::DT_LONG: return &LONG_NULL;
        case kva::DT_FLOAT: return &FLOAT_NULL;
        case kva::DT_DOUBLE: return &DOUBLE_NULL;
        case kva::DT_STRING: return &STRING_NULL;
        case kva::DT_BLOB: return &BLOB_NULL;
        case kva::DT_DATE: return &DATE_NULL;
        case kva::DT_MONTH: return &MONTH_NULL;
        case kva::DT_TIME: return &TIME_NULL;
        case kva::DT_MINUTE: return &MINUTE_NULL;
        case kva::DT_SECOND: return &SECOND_NULL;
        case kva::DT_DATETIME: return &DATETIME_NULL;
        case kva::DT_TIMESTAMP: return &TIMESTAMP_NULL;
        case kva::DT_NANOTIME: return &NANOTIME_NULL;
        case kva::DT_NANOTIMESTAMP: return &NANOTIMESTAMP_NULL;
        case kva::DT_DATEHOUR: return &DATEHOUR_NULL;
        case kva::DT_UUID: return &UUID_NULL;
        case kva::DT_INT128: return &INT128_NULL;
        case kva::DT_IPADDR: return &IPADDR_NULL;
        case kva::DT_DECIMAL32: return &DECIMAL32_NULL;
        case kva::DT_DECIMAL64: return &DECIMAL64_NULL;
        case kva::DT_DECIMAL128: return &DECIMAL128_NULL;
        case kva::DT_DURATION: return &DURATION_NULL;
        default: return nullptr;
    }
}

}  // namespace null_values

}  // namespace pybind_kelvadb
