// Enumeration values: the EnumInt family, DataType names and packed values, and the static
// enumeration objects behind the module constants.
#include "values/enums.h"

#include <memory>
#include <string>
#include <vector>

#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "module/exceptions.h"
#include "module/helper.h"
#include "values/enum_statics_internal.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

// Array codes sit at ARRAY_TYPE_BASE plus the element code; subtracting the base recovers the
// element, and smaller codes pass through unchanged.
int elementCode(int code) { return code >= kva::ARRAY_TYPE_BASE ? code - kva::ARRAY_TYPE_BASE : code; }

// Only codes in the engine's DENARY category get a scale in their name and a packed value from
// describeType.
bool isDenary(int code) { return kva::Util::getCategory(code) == kva::DENARY; }

/// The name and value of the DataType of code and scale.
struct TypeDescription {
    std::string name;
    int value;
};

// Name and value are built together from the same code and scale, so a DataType's str() and int()
// always describe the same type.
TypeDescription describeType(int code, int scale) {
    // NO_SCALE is printed and packed as scale 0, so a decimal DataType built without a scale reads
    // as "(0)".
    const int s = scale == NO_SCALE ? 0 : scale;
    const kva::DATA_CATEGORY category = kva::Util::getCategory(code);
    // A decimal array keeps the array code in its packed value and gets the "(s)[]" suffix, so
    // unpackTypeValue later returns the array code, not the element code.
    if (category == kva::ARRAY && isDenary(code - kva::ARRAY_TYPE_BASE)) {
        return {kva::Util::getDataTypeString(code - kva::ARRAY_TYPE_BASE) + "(" + std::to_string(s) + ")[]",
                packDecimalType(code, s)};
    }
    if (category == kva::DENARY) {
        return {kva::Util::getDataTypeString(code) + "(" + std::to_string(s) + ")", packDecimalType(code, s)};
    }
    // Outside decimals the scale is ignored and the value is the bare code, which is non-negative.
    return {kva::Util::getDataTypeString(code), code};
}

}  // namespace

// Example: code 39, scale 4 packs to 39 | (4 << 16) | 0x80000000; the top bit makes the int
// negative, which is how unpackTypeValue tells packed values from plain codes.
int packDecimalType(int code, int scale) {
    const std::uint32_t packed = (static_cast<std::uint32_t>(code) & 0xFFFFu) |
                                 (static_cast<std::uint32_t>(scale) << 16) | 0x80000000u;
    return static_cast<int>(packed);
}

// Non-negative values are plain codes, matching describeType, which returns the bare code for
// every non-decimal type.
void unpackTypeValue(int value, int& code, int& scale) {
    if (value >= 0) {
        code = value;
        scale = NO_SCALE;
        return;
    }
    // The low 16 bits are the code; the 0x7FFF mask drops the sign bit that the shift carries
    // down. Example: a value of 39 | (4 << 16) | 0x80000000 gives code 39 and scale 4.
    code = value & 0xFFFF;
    scale = (value >> 16) & 0x7FFF;
}

std::string dataTypeName(int code, int scale) { return describeType(code, scale).name; }

// Each enumeration object gets a new engine EnumInt; function_ stays null until setFunction is
// called.
VelmoraEnumInt::VelmoraEnumInt(const std::string& name, int value, int kind)
    : VelmoraScalar(kva::ConstantSP(new kva::EnumInt(value, name))), kind_(kind) {}

// The engine value is shared through VelmoraScalar's copy, while the callable gets one more
// reference so that each copy's destructor releases exactly one.
VelmoraEnumInt::VelmoraEnumInt(const VelmoraEnumInt& other)
    : VelmoraScalar(other), kind_(other.kind_), function_(other.function_) {
    Py_XINCREF(function_);
}

VelmoraEnumInt::~VelmoraEnumInt() {
    // Static objects are destroyed after the interpreter; they never hold a callable, and
    // a callable left on a copy then is leaked rather than released without Python.
    if (function_ != nullptr && Py_IsInitialized()) {
        // The destructor may run on a thread that does not hold the GIL, and Py_DECREF requires
        // it.
        py::gil_scoped_acquire gil;
        Py_DECREF(function_);
    }
}

int VelmoraEnumInt::intValue() const { return getConstant()->getInt(); }

// None is stored as null, so getItem's single null test covers both "never set" and "set to None".
void VelmoraEnumInt::setFunction(const py::object& func) {
    PyObject* next = func.is_none() ? nullptr : func.ptr();
    if (next == function_) return;
    // The new reference is taken and the field updated before the old one is released, so anything
    // run by the old callable's destruction never sees a released pointer in function_.
    Py_XINCREF(next);
    PyObject* old = function_;
    function_ = next;
    Py_XDECREF(old);
}

// Every kind reports INT, since the held engine value is always an INT scalar.
py::object VelmoraEnumInt::getDataType() const { return makeDataType(kva::DT_INT); }

py::object VelmoraEnumInt::OperatorInt() const { return py::int_(intValue()); }

py::str VelmoraEnumInt::OperatorStr() const { return py::str(helper::escapeInvalidUtf8(getConstant()->getString())); }

// Example: the LogLevel INFO prints as "LogLevel(INFO, val=1)", with the prefix supplied by the
// subclass.
py::str VelmoraEnumInt::OperatorRepr() const {
    const kva::ConstantSP& value = getConstant();
    return py::str(std::string(reprPrefix()) + helper::escapeInvalidUtf8(value->getString()) +
                   ", val=" + std::to_string(value->getInt()) + ")");
}

py::object VelmoraEnumInt::getItem(const py::object& key) const {
    // Only DataForm objects (kind 2) with a callable respond; the callable receives the form's
    // engine name and the key, and everything else gives None.
    if (kind_ != 2 || function_ == nullptr) return py::none();
    const std::string name = kva::Util::getDataFormString(intValue());
    return py::reinterpret_borrow<py::object>(function_)(py::str(name), key);
}

py::object VelmoraEnumInt::toPython() const { return OperatorInt(); }

VelmoraDataType::VelmoraDataType(int code, int scale)
    : VelmoraEnumInt(describeType(code, scale).name, describeType(code, scale).value, 1) {}

VelmoraDataType::~VelmoraDataType() = default;

// The name is the engine's form string and the value the form number; kind 2 is what enables
// subscripting in getItem.
VelmoraDataForm::VelmoraDataForm(int form) : VelmoraEnumInt(kva::Util::getDataFormString(form), form, 2) {}

VelmoraDataForm::~VelmoraDataForm() = default;
VelmoraObjectType::~VelmoraObjectType() = default;
VelmoraLogLevel::~VelmoraLogLevel() = default;
VelmoraPartitionType::~VelmoraPartitionType() = default;

py::object makeDataType(int code, int scale) { return newValueObject<VelmoraDataType>(code, scale); }

py::object makeDataTypeOf(const kva::Constant& value) { return makeDataType(value.getType(), value.getTypeScale()); }

py::object makeDataForm(int form) { return newValueObject<VelmoraDataForm>(form); }

VelmoraDataType arrayTypeOf(const VelmoraEnumInt& t) {
    const int v = t.intValue();
    if (v >= 0) {
        // A plain code gets the base added, and a decimal element gets scale 0, since a plain
        // decimal code carries no scale of its own.
        const int element = v > 63 ? v - kva::ARRAY_TYPE_BASE : v;
        return VelmoraDataType(v + kva::ARRAY_TYPE_BASE, isDenary(element) ? 0 : NO_SCALE);
    }
    int code = 0;
    int scale = 0;
    unpackTypeValue(v, code, scale);
    // A packed decimal keeps its scale in the array DataType; elementCode lets a code that is
    // already an array still pass the decimal test.
    if (isDenary(elementCode(code))) return VelmoraDataType(code + kva::ARRAY_TYPE_BASE, scale);
    // A negative value that is not a decimal falls back to the bare ARRAY_TYPE_BASE code with no
    // scale.
    return VelmoraDataType(kva::ARRAY_TYPE_BASE, NO_SCALE);
}

namespace enum_statics {

// ORDER enum-statics: built at module load in this order, destroyed in the reverse one.
const std::vector<VelmoraEnumInt> PLAIN = {
    VelmoraEnumInt("ALL", 0, 0), VelmoraEnumInt("FIRST", 1, 0), VelmoraEnumInt("LAST", 2, 0),
    VelmoraEnumInt("NONE", 0, 0)};

// Each code is built with NO_SCALE, so decimal codes in this table print with scale 0.
const std::vector<VelmoraDataType> DATA_TYPES = [] {
    static constexpr int CODES[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                    18, 19, 20, 21, 22, 23, 24, 25, 27, 28, 30, 31, 32, 34, 35, 36, 40};
    std::vector<VelmoraDataType> types;
    // The reserve is sized from CODES, so emplace_back never reallocates while the 35 entries are
    // built.
    types.reserve(sizeof(CODES) / sizeof(CODES[0]));
    for (int code : CODES) types.emplace_back(code, NO_SCALE);
    return types;
}();

const std::vector<VelmoraDataForm> DATA_FORMS = [] {
    std::vector<VelmoraDataForm> forms;
    // Every integer from DF_SCALAR through DF_TABLE becomes one DataForm, in numeric order.
    for (int form = kva::DF_SCALAR; form <= kva::DF_TABLE; ++form) forms.emplace_back(form);
    return forms;
}();

const std::vector<VelmoraObjectType> OBJECT_TYPES = {
    VelmoraObjectType("VAR", 1), VelmoraObjectType("SHARED", 14), VelmoraObjectType("DEF", 0)};

// ERROR (3) is listed before WARNING (2), so the vector order is not the value order.
const std::vector<VelmoraLogLevel> LOG_LEVELS = {VelmoraLogLevel("DEBUG", 0), VelmoraLogLevel("INFO", 1),
                                                 VelmoraLogLevel("ERROR", 3), VelmoraLogLevel("WARNING", 2)};

const std::vector<VelmoraPartitionType> PARTITION_TYPES = {
    VelmoraPartitionType("SEQ", 0),  VelmoraPartitionType("VALUE", 1), VelmoraPartitionType("RANGE", 2),
    VelmoraPartitionType("LIST", 3), VelmoraPartitionType("COMPO", 4), VelmoraPartitionType("HASH", 5)};

}  // namespace enum_statics

}  // namespace pybind_kelvadb
