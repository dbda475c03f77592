// Conversion type hints: the hint word, its parser, merging, casting and the conversion error texts.
//
// A hint is a type code and a decimal scale. Codes 0-40 are engine type codes, 41 is
// "extension", 42 is "unknown" (infer from the value), element code + 64 is an array vector.
// The scale NO_SCALE (0x80000000) means none; as one 64-bit word the code is the low half
// and the scale the high half, so the unknown hint is 0x800000000000002A.
//
// Every function here needs the interpreter lock (parseTypeHint reads Python objects); the
// throwers raise pybind_kelvadb::BindDataException with the exact texts the callers rely on.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "kva/core/types.h"
#include "kva/fwd.h"

namespace converter {

/// A hint's type code: an engine type code, HT_EXTENSION, HT_UNKNOWN, or element + 64.
using HELPER_TYPE = int;

constexpr HELPER_TYPE HT_OBJECT = 40;
constexpr HELPER_TYPE HT_EXTENSION = 41;
constexpr HELPER_TYPE HT_UNKNOWN = 42;
constexpr HELPER_TYPE HT_ARRAY_OFFSET = 64;

/// A type code and a scale (NO_SCALE when there is none).
struct TypeHint {
    static constexpr int NO_SCALE = INT32_MIN;

    HELPER_TYPE type = HT_UNKNOWN;
    int scale = NO_SCALE;

    constexpr TypeHint() = default;
    constexpr TypeHint(HELPER_TYPE code, int scale_value = NO_SCALE) : type(code), scale(scale_value) {}

    static constexpr TypeHint unknown() { return TypeHint(HT_UNKNOWN); }
    static constexpr TypeHint any() { return TypeHint(kva::DT_ANY); }
    /// Build from the packed word (low 32 bits code, high 32 bits scale).
    static constexpr TypeHint fromWord(std::uint64_t word) {
        return TypeHint(static_cast<int>(static_cast<std::uint32_t>(word)),
                        static_cast<int>(static_cast<std::uint32_t>(word >> 32)));
    }
    constexpr std::uint64_t toWord() const {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(scale)) << 32) |
               static_cast<std::uint32_t>(type);
    }

    constexpr bool hasScale() const { return scale != NO_SCALE; }
    /// The scale, or 0 when there is none (what creation calls pass to the engine).
    constexpr int scaleOrZero() const { return hasScale() ? scale : 0; }
    constexpr bool isUnknown() const { return type == HT_UNKNOWN; }
    /// Unknown and OBJECT both ask sequence conversions to infer the element type.
    constexpr bool isInferred() const { return type == HT_UNKNOWN || type == HT_OBJECT; }
    constexpr bool isArray() const { return type >= HT_ARRAY_OFFSET; }
    /// The element code of an array code, else the code itself.
    constexpr HELPER_TYPE baseType() const { return type >= HT_ARRAY_OFFSET ? type - HT_ARRAY_OFFSET : type; }
    constexpr TypeHint withType(HELPER_TYPE code) const { return TypeHint(code, scale); }
    constexpr TypeHint withoutScale() const { return TypeHint(type); }

    constexpr bool operator==(const TypeHint& o) const { return type == o.type && scale == o.scale; }
    constexpr bool operator!=(const TypeHint& o) const { return !(*this == o); }
};

/// Return true when code's base type is a decimal (category DENARY).
bool isDecimalCode(HELPER_TYPE code);

/// Raise DataError "Scale out of bound ..." when hint is a decimal whose scale the width
/// cannot hold (DECIMAL32 0-9, DECIMAL64 0-18, DECIMAL128 0-38).
void checkDecimalScale(const TypeHint& hint);

/// What a sequence conversion builds; selects the opening words of creation errors.
enum class CreationKind : int {
    VECTOR = 0,
    ANY_VECTOR = 1,
    ARRAY_VECTOR = 2,
    SET = 3,
    DICTIONARY_KEY = 4,
};

/// Where a failing element sits, for the value-type error text.
struct VectorInfo {
    /// 0 a standalone value, 1 a table column, 2 a sequence nested in an outer sequence.
    int kind = 0;
    /// The column name (kind 1).
    std::string name;
    /// The position of the nested sequence in its outer one (kind 2).
    std::uint64_t index = 0;
    /// Kind 2 only: picks "(column <index>, row <i>)" (set) or "(column <i>, col <index>)".
    bool flag = false;

    static VectorInfo standalone() { return VectorInfo(); }
    static VectorInfo column(std::string column_name) { return VectorInfo{1, std::move(column_name), 0, false}; }
    static VectorInfo nested(std::uint64_t position, bool flag_value) { return VectorInfo{2, std::string(), position, flag_value}; }
};

/// Optional out-record of the scalar constructors: code 1 wrong type, 2 out of range.
struct ErrorInfo {
    int code = 0;
    std::string message;
};

/// Options of the engine-to-Python conversions; no field changes a result yet.
struct ToPythonOption {
    unsigned char reserved = 0;
};

/// Parse the Python `type` argument: None, a `DataType`, a type string, an int code or a
/// [type, scale] list. Raises DataError (InterfaceError for an empty `DataType`).
TypeHint parseTypeHint(pybind11::handle type);

/// Parse a type string: an engine type name in any letter case, DECIMALw(s), each
/// optionally followed by "[]". Unknown names raise "Conversion failed. Specify a valid type.".
TypeHint parseTypeString(const std::string& text);

/// Combine the running hint of a sequence with one element's hint into out; false (out
/// ANY) when they cannot be combined.
bool mergeTypeHints(const TypeHint& running, const TypeHint& element, TypeHint& out);

/// The type name used in messages: "extension", "unknown" or the engine's name (no scale).
std::string getHelperTypeString(const TypeHint& hint);

/// The 32-bit type code integer the engine's cast and `DataType` use for hint.
int typeCodeInteger(const TypeHint& hint);
/// The hint a type code integer stands for (VOID for a negative non-decimal value).
TypeHint hintFromTypeCodeInteger(int value);

/// A new INT scalar holding typeCodeInteger(hint).
kva::ConstantSP createTypeCodeConstant(const TypeHint& hint);

/// Return value itself when the hint is unknown or already met, else the engine's cast.
/// A decimal hint without a scale keeps the value's own scale (only the code is compared).
kva::ConstantSP castToHint(const kva::ConstantSP& value, const TypeHint& hint);
/// The same; sets cast to true when it had to cast (never clears it).
kva::ConstantSP castToHintFlagged(const kva::ConstantSP& value, const TypeHint& hint, bool& cast);

/// Return true when value's type code is ANY.
bool isAnyType(const kva::ConstantSP& value);

/// Raise "Cannot convert <form> to <expected form>." when value's form differs.
void checkDataForm(const kva::ConstantSP& value, kva::DATA_FORM expected);

/// Store code and message in record (when given), then raise DataError with message.
[[noreturn]] void throwDataError(ErrorInfo* record, int code, const std::string& message);
/// Raise "The value <text> (<place>) must be of <type_name> type." for element index.
[[noreturn]] void throwValueTypeError(std::int64_t index, const std::string& value_text, const std::string& type_name,
                                      const VectorInfo& info);
/// Raise the creation error of kind ("Cannot create a Set " ...) followed by reason.
[[noreturn]] void throwCreationError(CreationKind kind, const std::string& reason);

}  // namespace converter
