// Conversion type hints: the parser of the Python `type` argument, merging, casting and error texts.
#include "convert/type_hint.h"

#include <climits>
#include <regex>

#include "convert/py_objs.h"
#include "convert/wrapped_internal.h"
#include "kva/core/constant.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/ops/operator_imp.h"
#include "module/exceptions.h"

namespace py = pybind11;

namespace converter {

namespace {

const char* const INVALID_TYPE = "Conversion failed. Specify a valid type.";
const char* const INVALID_FIRST =
    "Conversion failed. Specify a valid type, the first element of the list must be of type int, str or DataType.";
const char* const INVALID_SECOND =
    "Conversion failed. Specify a valid type, the second element of the list must be of type int or None.";

// Python int(object) as a signed 32-bit code; false when it cannot be made or does not fit.
bool toTypeCode(py::handle object, int& code) {
    // Any int is used as it is; any other object goes through Python's int(), so a float 3.7
    // becomes 3 and an object int() refuses yields false rather than an exception.
    py::object number;
    if (PyLong_Check(object.ptr())) {
        number = py::reinterpret_borrow<py::object>(object);
    } else {
        PyObject* converted = PyNumber_Long(object.ptr());
        if (converted == nullptr) {
            // The pending Python error is cleared so it does not surface later, after the caller
            // has raised its own exception.
            PyErr_Clear();
            return false;
        }
        // PyNumber_Long returns a new reference, so it is stolen and released when number goes out
        // of scope.
        number = py::reinterpret_steal<py::object>(converted);
    }
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    // A -1 result is only a failure when a Python error is pending, because -1 is also a
    // legitimate value.
    if (value == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    // overflow flags values beyond long long; the range test catches the rest, e.g. 2147483648
    // fits long long but exceeds INT_MAX, so it is refused.
    if (overflow != 0 || value < INT_MIN || value > INT_MAX) return false;
    code = static_cast<int>(value);
    return true;
}

// The hint held by a `DataType` object, or false when object is not one.
bool dataTypeHint(py::handle object, TypeHint& hint) {
    if (!isDataTypeObject(object)) return false;
    kva::ConstantSP value = heldValue(object);
    // An object of class DataType that holds no value raises InterfaceException, not the
    // DataException used for the other refusals.
    if (!value) throw pybind_kelvadb::BindInterfaceException("Invalid Reference of Object.");
    // The held INT is a packed type code integer, so a decimal's scale is unpacked along with its
    // code.
    hint = hintFromTypeCodeInteger(value->getInt());
    return true;
}

// Any base that is not DECIMAL32 or DECIMAL64 gets 38; checkDecimalScale calls this only after
// confirming the code is a decimal.
int maxDecimalScale(HELPER_TYPE base) {
    switch (base) {
        case kva::DT_DECIMAL32: return 9;
        case kva::DT_DECIMAL64: return 18;
        default: return 38;
    }
}

TypeHint parseListHint(py::handle list) {
    const Py_ssize_t length = PyList_GET_SIZE(list.ptr());
    // Only [type] or [type, scale] lists are accepted; an empty list or one of three or more
    // elements raises INVALID_TYPE.
    if (length == 0 || length > 2) throw pybind_kelvadb::BindDataException(INVALID_TYPE);
    py::handle first(PyList_GET_ITEM(list.ptr(), 0));
    TypeHint hint;
    // The first element is tried as a DataType, then as a type string, then as an int code; the
    // empty branch is intended because dataTypeHint has already filled hint.
    if (dataTypeHint(first, hint)) {
    } else if (PyUnicode_Check(first.ptr())) {
        hint = parseTypeString(first.cast<std::string>());
    } else {
        int code = 0;
        if (!toTypeCode(first, code)) throw pybind_kelvadb::BindDataException(INVALID_FIRST);
        hint = TypeHint(code);
    }
    // A second element replaces whatever scale the first gave, so ["DECIMAL32(3)", 5] yields scale
    // 5 and ["DECIMAL32(3)", None] yields no scale.
    if (length == 2) {
        py::handle second(PyList_GET_ITEM(list.ptr(), 1));
        if (second.is_none()) {
            hint.scale = TypeHint::NO_SCALE;
        } else if (PyLong_Check(second.ptr())) {
            int scale = 0;
            // NO_SCALE itself is refused because it would be read as "no scale"; the range is not
            // checked here, since parseTypeHint calls checkDecimalScale on the result.
            if (!toTypeCode(second, scale) || scale == TypeHint::NO_SCALE) {
                throw pybind_kelvadb::BindDataException(INVALID_SECOND);
            }
            hint.scale = scale;
        } else {
            throw pybind_kelvadb::BindDataException(INVALID_SECOND);
        }
    }
    return hint;
}

}  // namespace

bool isDecimalCode(HELPER_TYPE code) {
    // The array offset is removed first, so an array of decimals also counts as decimal.
    const HELPER_TYPE base = code >= HT_ARRAY_OFFSET ? code - HT_ARRAY_OFFSET : code;
    return kva::isDecimalType(base);
}

// A decimal scale outside the width's range can never be built; refuse it where it is given.
void checkDecimalScale(const TypeHint& hint) {
    if (!hint.hasScale() || !isDecimalCode(hint.type)) return;
    // baseType gives an array of decimals its element's bound; e.g. DECIMAL64 with scale 19 raises
    // "Scale out of bound (valid range: [0, 18], but get: 19)".
    const int bound = maxDecimalScale(hint.baseType());
    if (hint.scale < 0 || hint.scale > bound) {
        throw pybind_kelvadb::BindDataException("Scale out of bound (valid range: [0, " + std::to_string(bound) +
                                                "], but get: " + std::to_string(hint.scale) + ")");
    }
}

TypeHint parseTypeHint(py::handle type) {
    // None returns before the scale check; unknown carries no scale anyway.
    if (type.is_none()) return TypeHint::unknown();
    TypeHint hint;
    if (dataTypeHint(type, hint)) {
    } else if (PyUnicode_Check(type.ptr())) {
        hint = parseTypeString(type.cast<std::string>());
    } else if (PyList_Check(type.ptr())) {
        hint = parseListHint(type);
    } else {
        int code = 0;
        if (!toTypeCode(type, code)) throw pybind_kelvadb::BindDataException(INVALID_TYPE);
        hint = TypeHint(code);
    }
    // Every path, including strings and lists, goes through the range check before the hint is
    // returned.
    checkDecimalScale(hint);
    return hint;
}

TypeHint parseTypeString(const std::string& text) {
    // Matching is case-insensitive because the whole text is upper-cased before every comparison
    // below.
    const std::string upper = kva::Util::upper(text);
    if (kva::Util::endWith(upper, "[]")) {
        // Each "[]" is removed by recursion, so "int[][]" parses "INT[]" as an array element and
        // is refused below.
        TypeHint element = parseTypeString(upper.substr(0, upper.size() - 2));
        // Arrays of arrays are no engine type; refuse them here rather than at creation.
        if (element.isArray() || element.isInferred() || element.type == HT_EXTENSION) {
            throw pybind_kelvadb::BindDataException(INVALID_TYPE);
        }
        // withType keeps the element's scale, so "DECIMAL32(2)[]" becomes the array code with
        // scale 2.
        return element.withType(element.type + HT_ARRAY_OFFSET);
    }
    static const std::regex decimal_pattern("^DECIMAL(\\d+)\\((\\d+)\\)$", std::regex::ECMAScript);
    std::smatch match;
    if (std::regex_match(upper, match, decimal_pattern)) {
        const std::string width = match[1].str();
        const std::string scale = match[2].str();
        HELPER_TYPE code;
        // The width must match exactly: "DECIMAL16(2)" or "DECIMAL032(2)" raises "Unsupported
        // DECIMAL16." or "Unsupported DECIMAL032." respectively.
        if (width == "32") code = kva::DT_DECIMAL32;
        else if (width == "64") code = kva::DT_DECIMAL64;
        else if (width == "128") code = kva::DT_DECIMAL128;
        else throw pybind_kelvadb::BindDataException("Invalid type string. Unsupported DECIMAL" + width + ".");
        // More than nine digits can never be a valid scale; the range check reports it.
        const int value = scale.size() > 9 ? INT_MAX : std::stoi(scale);
        // The scale is not range-checked here; parseTypeHint does that after parsing.
        return TypeHint(code, value);
    }
    try {
        return TypeHint(kva::Util::getDataType(upper));
    } catch (const kva::RuntimeException&) {
        throw pybind_kelvadb::BindDataException(INVALID_TYPE);
    }
}

bool mergeTypeHints(const TypeHint& running, const TypeHint& element, TypeHint& out) {
    const TypeHint any = TypeHint::any();
    // VOID acts as "no information": it yields the other hint, and two VOIDs merge to ANY.
    if (running.type == kva::DT_VOID && element.type == kva::DT_VOID) {
        out = any;
        return true;
    }
    if (running.type == kva::DT_VOID) {
        out = element;
        return true;
    }
    if (element.type == kva::DT_VOID) {
        out = running;
        return true;
    }
    // ANY absorbs everything and still counts as success; only the conflict cases below return
    // false.
    if (running.type == kva::DT_ANY || element.type == kva::DT_ANY) {
        out = any;
        return true;
    }
    if (running.type == element.type) {
        // A missing scale and the scale 0 count as equal; any other difference conflicts.
        const int a = running.hasScale() ? running.scale : 0;
        const int b = element.hasScale() ? element.scale : 0;
        if (a != b) {
            out = any;
            return false;
        }
        // The running hint's scale wins when it has one; otherwise the element's scale, possibly
        // NO_SCALE, is taken.
        out = TypeHint(running.type, running.hasScale() ? running.scale : element.scale);
        return true;
    }
    const kva::DATA_CATEGORY a = kva::Util::getCategory(running.type);
    const kva::DATA_CATEGORY b = kva::Util::getCategory(element.type);
    if (a == kva::LOGICAL && b == kva::LOGICAL) {
        out = TypeHint(kva::DT_BOOL);
        return true;
    }
    auto numeric = [](kva::DATA_CATEGORY c) { return c == kva::INTEGRAL || c == kva::FLOATING; };
    if (numeric(a) && numeric(b)) {
        // Mixed integral and floating hints take the larger of the two type codes and drop any
        // scale; any other category mix falls through to ANY and false.
        out = TypeHint(std::max(running.type, element.type));
        return true;
    }
    out = any;
    return false;
}

std::string getHelperTypeString(const TypeHint& hint) {
    // Extension and unknown are not engine codes, so they are named here; array codes go to the
    // engine lookup as they are.
    if (hint.type == HT_EXTENSION) return "extension";
    if (hint.type == HT_UNKNOWN) return "unknown";
    return kva::Util::getDataTypeString(hint.type);
}

int typeCodeInteger(const TypeHint& hint) {
    if (!isDecimalCode(hint.type)) return hint.type;
    // Decimal codes pack bit 31 set, the scale in bits 16-30 and the code in bits 0-15; a missing
    // scale packs as 0, e.g. scale 2 gives 0x80000000 | 0x20000 | code, a negative int.
    const std::uint32_t scale = static_cast<std::uint32_t>(hint.scaleOrZero()) & 0x7FFFu;
    return static_cast<int>(0x80000000u | (scale << 16) | (static_cast<std::uint32_t>(hint.type) & 0xFFFFu));
}

TypeHint hintFromTypeCodeInteger(int value) {
    // A non-negative decimal code carries no packed scale and is read as scale 0; a negative
    // non-decimal result maps to VOID.
    if (value >= 0) return isDecimalCode(value) ? TypeHint(value, 0) : TypeHint(value);
    const HELPER_TYPE code = value & 0xFFFF;
    if (!isDecimalCode(code)) return TypeHint(kva::DT_VOID);
    // This inverts typeCodeInteger for scales 0 to 0x7FFF.
    return TypeHint(code, (value >> 16) & 0x7FFF);
}

kva::ConstantSP createTypeCodeConstant(const TypeHint& hint) { return kva::ConstantSP(new kva::Int(typeCodeInteger(hint))); }

kva::ConstantSP castToHintFlagged(const kva::ConstantSP& value, const TypeHint& hint, bool& cast) {
    // An unknown hint or an empty value returns at once and leaves cast untouched.
    if (hint.isUnknown() || !value) return value;
    const bool decimal = isDecimalCode(hint.type);
    // The value already meets the hint when the type codes match and, for a decimal hint with a
    // scale, getExtraParamForType equals that scale.
    if (value->getType() == hint.type && (!decimal || !hint.hasScale() || value->getExtraParamForType() == hint.scale)) {
        return value;
    }
    // cast is set before the cast is attempted, so it stays true even when the cast throws.
    cast = true;
    // A decimal hint without a scale keeps the value's own scale: the engine does that for
    // an unpacked decimal code.
    kva::ConstantSP target = decimal && !hint.hasScale() ? kva::ConstantSP(new kva::Int(hint.type))
                                                         : createTypeCodeConstant(hint);
    try {
        return kva::OperatorImp::cast(value, target);
    } catch (const pybind_kelvadb::BindBaseException&) {
        throw;
    } catch (const kva::TraceableException& e) {
        // A value the engine cannot cast to the hint is a conversion failure like any other.
        throw pybind_kelvadb::BindDataException(e.what());
    }
}

kva::ConstantSP castToHint(const kva::ConstantSP& value, const TypeHint& hint) {
    bool cast = false;
    // The flag is discarded, leaving only the value.
    return castToHintFlagged(value, hint, cast);
}

bool isAnyType(const kva::ConstantSP& value) { return value && value->getType() == kva::DT_ANY; }

void checkDataForm(const kva::ConstantSP& value, kva::DATA_FORM expected) {
    // value is dereferenced here, so callers must pass a non-empty value.
    const kva::DATA_FORM actual = value->getForm();
    if (actual == expected) return;
    throw pybind_kelvadb::BindDataException("Cannot convert " + kva::Util::getDataFormString(actual) + " to " +
                                            kva::Util::getDataFormString(expected) + ".");
}

void throwDataError(ErrorInfo* record, int code, const std::string& message) {
    // The record is filled before the throw so a caller catching the exception can read code and
    // message; a null record only throws.
    if (record != nullptr) {
        record->code = code;
        record->message = message;
    }
    throw pybind_kelvadb::BindDataException(message);
}

void throwValueTypeError(std::int64_t index, const std::string& value_text, const std::string& type_name,
                         const VectorInfo& info) {
    std::string text = "The value " + value_text + " (";
    // For example, kind 1 with column "price" and index 3 gives "(column \"price\", row 3)"; kind
    // 2 without the flag swaps roles, giving "(column <index>, col <info.index>)".
    if (info.kind == 1) {
        text += "column \"" + info.name + "\", row " + std::to_string(index);
    } else if (info.kind == 2 && info.flag) {
        text += "column " + std::to_string(info.index) + ", row " + std::to_string(index);
    } else if (info.kind == 2) {
        text += "column " + std::to_string(index) + ", col " + std::to_string(info.index);
    } else {
        text += "at index " + std::to_string(index);
    }
    text += ") must be of " + type_name + " type.";
    const PyObjs* objs = getPyObjs();
    // The extra sentence is added only when getPyObjs returns an object whose numpyAtLeast_1_20 is
    // false.
    if (objs != nullptr && !objs->numpyAtLeast_1_20) text += " Also check if the object is of an unsupported numpy dtype.";
    throw pybind_kelvadb::BindDataException(text);
}

void throwCreationError(CreationKind kind, const std::string& reason) {
    const char* opening;
    switch (kind) {
        case CreationKind::VECTOR: opening = "Cannot create a Vector "; break;
        case CreationKind::ANY_VECTOR: opening = "Cannot create an AnyVector "; break;
        case CreationKind::ARRAY_VECTOR: opening = "Cannot create an ArrayVector "; break;
        case CreationKind::SET: opening = "Cannot create a Set "; break;
        // DICTIONARY_KEY and any other value share this opening; reason is appended directly after
        // its trailing space.
        default: opening = "Cannot create a Dictionary key "; break;
    }
    throw pybind_kelvadb::BindDataException(opening + reason);
}

}  // namespace converter
