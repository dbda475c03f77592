// Construction and conversion functions named after their target type: bool ... double,
// decimal32/64/128, string, symbol, blob, date ... nanotimestamp, datehour, uuid, ipaddr,
// int128, duration.
//
// Each is the cast operator with a fixed target (numbers convert by value, temporal values
// between units, texts are parsed and anything converts to text); a value the target cannot
// take is an IllegalArgumentException naming the function. Called without an argument, each
// gives the target's null.
#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "arg_check_internal.h"
#include "families_internal.h"
#include "kva/core/decimal_math.h"
#include "kva/ops/operator_imp.h"

namespace kva::builtins {

namespace {

// Narrows the view from both ends while the edge character is whitespace; the cast to unsigned
// char keeps std::isspace defined for bytes above 127. An all-space text ends empty, and the
// result points into the caller's text, so it must not outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The conversion itself is the cast operator's; a refusal names this function.
ConstantSP castTo(const char* fn, Args& args, int type, int scale) {
    // An omitted first argument returns the target's null at the given scale at once, before any
    // other check on the argument.
    if (isOmitted(args, 0)) return newNull(type, scale);
    requirePlain(fn, args, 0);
    // Decimal targets reach the cast operator as one int: the top bit set, the scale shifted to
    // bit 16 and up, and the type in the low bits. With scale 2 that is 0x80000000 | 0x20000 |
    // type. Other targets pass the bare type code.
    const int code = isDecimalType(type) ? static_cast<int>(0x80000000u | (static_cast<unsigned>(scale) << 16) |
                                                            static_cast<unsigned>(type))
                                         : type;
    try {
        return OperatorImp::cast(args[0], newInt(code));
    } catch (const RuntimeException& e) {
        usageError(fn, std::string("cannot convert its argument: ") + e.what());
    }
}

// One row per generated cast function: the name it registers under and reports in errors, its
// fixed target type, and its documentation text.
struct Target {
    const char* name;
    DATA_TYPE type;
    const char* doc;
};

// ORDER CAST_TARGETS: the registration rows are generated from this table.
constexpr Target CAST_TARGETS[] = {
    {"bool", DT_BOOL, "Convert to BOOL: non-zero numbers are true; texts true/false/1/0."},
    {"char", DT_CHAR, "Convert to CHAR."},
    {"short", DT_SHORT, "Convert to SHORT."},
    {"int", DT_INT, "Convert to INT: floats truncate toward zero; texts are parsed."},
    {"long", DT_LONG, "Convert to LONG: floats truncate toward zero; texts are parsed."},
    {"float", DT_FLOAT, "Convert to FLOAT."},
    {"double", DT_DOUBLE, "Convert to DOUBLE; texts are parsed."},
    {"string", DT_STRING, "Convert to STRING through the print form."},
    {"symbol", DT_SYMBOL, "Convert to SYMBOL through the print form."},
    {"blob", DT_BLOB, "Convert to BLOB."},
    {"date", DT_DATE, "Convert to DATE: from a temporal value, a day count or a text."},
    {"month", DT_MONTH, "Convert to MONTH: from a temporal value, a month count or a text."},
    {"time", DT_TIME, "Convert to TIME (milliseconds of the day)."},
    {"minute", DT_MINUTE, "Convert to MINUTE (minutes of the day)."},
    {"second", DT_SECOND, "Convert to SECOND (seconds of the day)."},
    {"datetime", DT_DATETIME, "Convert to DATETIME."},
    {"timestamp", DT_TIMESTAMP, "Convert to TIMESTAMP."},
    {"nanotime", DT_NANOTIME, "Convert to NANOTIME."},
    {"nanotimestamp", DT_NANOTIMESTAMP, "Convert to NANOTIMESTAMP."},
    {"datehour", DT_DATEHOUR, "Convert to DATEHOUR."},
    {"uuid", DT_UUID, "Parse UUID texts (8-4-4-4-12 hex)."},
    {"ipaddr", DT_IPADDR, "Parse IPv4 or IPv6 address texts."},
    {"int128", DT_INT128, "Parse INT128 texts (32 hex digits)."},
};

// Each table row gets its own instantiation, so each row becomes a distinct plain function
// pointer; these targets always use scale 0.
template <std::size_t I>
ConstantSP castFn(Heap*, Args& args) {
    return castTo(CAST_TARGETS[I].name, args, CAST_TARGETS[I].type, 0);
}

template <DATA_TYPE TYPE>
ConstantSP decimalFn(Heap*, Args& args) {
    static const std::string NAME = TYPE == DT_DECIMAL32 ? "decimal32" : TYPE == DT_DECIMAL64 ? "decimal64" : "decimal128";
    // The scale is read and checked even when X is omitted, so an omitted X still gives a null
    // with a valid scale.
    const long long scale = integerArg(NAME.c_str(), args, 1);
    // Clamping to -1..99 before narrowing keeps a huge scale from wrapping into a small int that
    // would pass. For example, 4294967298 would narrow to 2, but it clamps to 99 and is refused.
    if (!decimal::isValidScale(TYPE, static_cast<int>(std::clamp<long long>(scale, -1, 99))))
        argumentError(NAME.c_str(), 2,
                      "a scale between 0 and " + std::to_string(decimal::maxScale(Util::getDataTypeSize(TYPE))));
    return castTo(NAME.c_str(), args, TYPE, static_cast<int>(scale));
}

ConstantSP durationFn(Heap*, Args& args) {
    const std::string text = stringArg("duration", args, 0);
    // Surrounding whitespace is dropped before parsing, so " 5m " parses as 5m. A null from the
    // parser means the text could not be read.
    Constant* d = Duration::parseDuration(std::string(trimmed(text)));
    if (!d) argumentError("duration", 1, "a duration text such as 5m, 100ms or 2d");
    return ConstantSP(d);
}

template <std::size_t... I>
constexpr std::array<BuiltinSpec, sizeof...(I)> castRows(std::index_sequence<I...>) {
    // Every row registers with 0 to 1 arguments and scalar kind, so adding a row to CAST_TARGETS
    // is all a new target needs.
    return {BuiltinSpec{CAST_TARGETS[I].name, castFn<I>, 0, 1, BuiltinKind::Scalar, CAST_TARGETS[I].doc}...};
}

constexpr auto CAST_ROWS = castRows(std::make_index_sequence<std::size(CAST_TARGETS)>());

// The decimal functions need both X and the scale, and duration needs its text, so unlike the
// table rows none of them accepts zero arguments.
constexpr BuiltinSpec OTHER_CASTS[] = {
    {"decimal32", decimalFn<DT_DECIMAL32>, 2, 2, BuiltinKind::Scalar, "Convert to DECIMAL32 with scale Y (0-9)."},
    {"decimal64", decimalFn<DT_DECIMAL64>, 2, 2, BuiltinKind::Scalar, "Convert to DECIMAL64 with scale Y (0-18)."},
    {"decimal128", decimalFn<DT_DECIMAL128>, 2, 2, BuiltinKind::Scalar, "Convert to DECIMAL128 with scale Y (0-38)."},
    {"duration", durationFn, 1, 1, BuiltinKind::Scalar, "Parse a DURATION text such as 5m, 100ms or 2d."},
};

}  // namespace

void registerCastFunctions(FunctionRegistry& registry) {
    registry.addAll(CAST_ROWS.data(), CAST_ROWS.size());
    registry.addAll(OTHER_CASTS, std::size(OTHER_CASTS));
}

}  // namespace kva::builtins
