// Util: type names, categories, symbols, sizes and the scalar factories.
#include <cctype>
#include <cstdio>

#include "kva/core/exceptions.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"

namespace kva {

// Default buffer size in bytes. It is not const, so it can change at run time.
int Util::BUF_SIZE = 1024;
std::string Util::HOME_DIR;
std::string Util::WORKING_DIR;
std::string Util::EXEC_DIR;

namespace {

// One row of the type table: code, display name, category, one-character symbol and byte size. A
// size of 0 marks a type with no fixed size.
struct TypeInfo {
    int code;
    const char* name;
    DATA_CATEGORY category;
    char symbol;
    int size;
};

// ORDER TYPE_INFO: one row per defined DATA_TYPE code.
constexpr TypeInfo TYPE_INFO[] = {
    {DT_VOID, "VOID", NOTHING, 'v', 1},
    {DT_BOOL, "BOOL", LOGICAL, 'b', 1},
    {DT_CHAR, "CHAR", INTEGRAL, 'c', 1},
    {DT_SHORT, "SHORT", INTEGRAL, 'h', 2},
    {DT_INT, "INT", INTEGRAL, 'i', 4},
    {DT_LONG, "LONG", INTEGRAL, 'l', 8},
    {DT_DATE, "DATE", TEMPORAL, 'd', 4},
    {DT_MONTH, "MONTH", TEMPORAL, 'M', 4},
    {DT_TIME, "TIME", TEMPORAL, 't', 4},
    {DT_MINUTE, "MINUTE", TEMPORAL, 'm', 4},
    {DT_SECOND, "SECOND", TEMPORAL, 's', 4},
    {DT_DATETIME, "DATETIME", TEMPORAL, 'D', 4},
    {DT_TIMESTAMP, "TIMESTAMP", TEMPORAL, 'T', 8},
    {DT_NANOTIME, "NANOTIME", TEMPORAL, 'n', 8},
    {DT_NANOTIMESTAMP, "NANOTIMESTAMP", TEMPORAL, 'N', 8},
    {DT_FLOAT, "FLOAT", FLOATING, 'f', 4},
    {DT_DOUBLE, "DOUBLE", FLOATING, 'F', 8},
    {DT_SYMBOL, "SYMBOL", LITERAL, 'S', 4},
    {DT_STRING, "STRING", LITERAL, 'W', 0},
    {DT_UUID, "UUID", BINARY, 'U', 16},
    {DT_FUNCTIONDEF, "FUNCTIONDEF", SYSTEM, '?', 0},
    {DT_HANDLE, "HANDLE", SYSTEM, '?', 0},
    {DT_CODE, "CODE", SYSTEM, '?', 0},
    {DT_DATASOURCE, "DATASOURCE", SYSTEM, '?', 0},
    {DT_RESOURCE, "RESOURCE", SYSTEM, '?', 0},
    {DT_ANY, "ANY", MIXED, '?', 0},
    {DT_COMPRESS, "COMPRESS", SYSTEM, '?', 0},
    {DT_DICTIONARY, "DICTIONARY", SYSTEM, '?', 0},
    {DT_DATEHOUR, "DATEHOUR", TEMPORAL, 'H', 4},
    {DT_IPADDR, "IPADDR", BINARY, 'I', 16},
    {DT_INT128, "INT128", BINARY, 'X', 16},
    {DT_BLOB, "BLOB", LITERAL, 'B', 0},
    {DT_COMPLEX, "COMPLEX", COMPLEX, 'C', 16},
    {DT_POINT, "POINT", COMPLEX, 'P', 16},
    {DT_DURATION, "DURATION", SYSTEM, 'R', 8},
    {DT_DECIMAL32, "DECIMAL32", DENARY, 'x', 4},
    {DT_DECIMAL64, "DECIMAL64", DENARY, 'y', 8},
    {DT_DECIMAL128, "DECIMAL128", DENARY, 'z', 16},
    {DT_OBJECT, "OBJECT", SYSTEM, '?', 0},
};

// Linear search by code that returns nullptr for codes not in the table. Callers test isArrayType
// first where array codes matter.
const TypeInfo* findType(int type) {
    for (const TypeInfo& info : TYPE_INFO) {
        if (info.code == type) return &info;
    }
    return nullptr;
}

// 32 bytes holds "Unknown(" with any int value and ")", so snprintf does not truncate.
std::string unknownName(int code) {
    char text[32];
    std::snprintf(text, sizeof(text), "Unknown(%d)", code);
    return text;
}

}  // namespace

// An array code is the element code plus ARRAY_TYPE_BASE, so the element's row supplies the name
// and "[]" is appended: an INT array gives "INT[]". An unknown code is reported in full, not as
// its element code.
std::string Util::getDataTypeString(int type) {
    if (isArrayType(type)) {
        const TypeInfo* info = findType(type - ARRAY_TYPE_BASE);
        if (info) return std::string(info->name) + "[]";
        return unknownName(type);
    }
    const TypeInfo* info = findType(type);
    return info ? std::string(info->name) : unknownName(type);
}

std::string Util::getDataFormString(int form) {
    static const char* const NAMES[] = {"SCALAR", "VECTOR", "PAIR",  "MATRIX", "SET",
                                        "DICTIONARY", "TABLE", "CHART", "CHUNK", "SYSOBJ"};
    // The form value is used directly as the index, so NAMES must stay in form-number order.
    // Values out of range give "Unknown(n)".
    if (form >= 0 && form < static_cast<int>(sizeof(NAMES) / sizeof(NAMES[0]))) return NAMES[form];
    return unknownName(form);
}

std::string Util::getCategoryString(int category) {
    static const char* const NAMES[] = {"NOTHING", "LOGICAL", "INTEGRAL", "FLOATING", "TEMPORAL", "LITERAL",
                                        "SYSTEM",  "MIXED",   "BINARY",   "COMPLEX",  "ARRAY",    "DENARY"};
    // Indexed directly by the category value, so this order must track the numbering of
    // DATA_CATEGORY.
    if (category >= 0 && category < static_cast<int>(sizeof(NAMES) / sizeof(NAMES[0]))) return NAMES[category];
    return unknownName(category);
}

// Every array code maps to ARRAY whatever its element type. Unknown codes fall back to NOTHING,
// the same category as VOID.
DATA_CATEGORY Util::getCategory(int type) {
    if (isArrayType(type)) return ARRAY;
    const TypeInfo* info = findType(type);
    return info ? info->category : NOTHING;
}

// Case-insensitive inverse of getDataTypeString: "int[]" gives the INT code plus ARRAY_TYPE_BASE.
// Unlike the other lookups, it throws RuntimeException instead of returning a default.
DATA_TYPE Util::getDataType(const std::string& name) {
    std::string key = upper(name);
    bool array = false;
    // The size() > 2 test keeps a bare "[]" from becoming an empty key; it is looked up as it is
    // and throws.
    if (key.size() > 2 && endWith(key, "[]")) {
        array = true;
        key.resize(key.size() - 2);
    }
    for (const TypeInfo& info : TYPE_INFO) {
        // The first row in table order whose name matches wins.
        if (key == info.name) {
            return static_cast<DATA_TYPE>(array ? info.code + ARRAY_TYPE_BASE : info.code);
        }
    }
    throw RuntimeException("Unknown data type name: " + name);
}

// Array codes are not stripped here. Codes not in the table give '?', as do the SYSTEM and MIXED
// rows.
char Util::getDataTypeSymbol(int type) {
    const TypeInfo* info = findType(type);
    return info ? info->symbol : '?';
}

int Util::getDataTypeSize(int type) {
    // Arrays report 0, like STRING, BLOB and the system types, which have no fixed size.
    if (isArrayType(type)) return 0;
    const TypeInfo* info = findType(type);
    return info ? info->size : 0;
}

// Returns a zero or empty value made with new, which the caller takes ownership of. Codes without
// a case below, such as the SYSTEM and MIXED ones, give nullptr. scale reaches only the decimal
// types.
Constant* Util::createConstant(int type, int scale) {
    switch (type) {
        case DT_VOID: return new Void();
        case DT_BOOL: return new Bool(0);
        case DT_CHAR: return new Char(0);
        case DT_SHORT: return new Short(0);
        case DT_INT: return new Int(0);
        case DT_LONG: return new Long(0);
        case DT_DATE: return new Date(0);
        case DT_MONTH: return new Month(0);
        case DT_TIME: return new Time(0);
        case DT_MINUTE: return new Minute(0);
        case DT_SECOND: return new Second(0);
        case DT_DATETIME: return new DateTime(0);
        case DT_TIMESTAMP: return new Timestamp(0);
        case DT_NANOTIME: return new NanoTime(0);
        case DT_NANOTIMESTAMP: return new NanoTimestamp(0);
        case DT_DATEHOUR: return new DateHour(0);
        case DT_FLOAT: return new Float(0);
        case DT_DOUBLE: return new Double(0);
        // SYMBOL, STRING and BLOB share the String class and are told apart by the type argument.
        case DT_SYMBOL: return new String(std::string(), DT_SYMBOL);
        case DT_STRING: return new String(std::string(), DT_STRING);
        case DT_BLOB: return new String(std::string(), DT_BLOB);
        case DT_UUID: return new Uuid(false);
        case DT_IPADDR: return new IPAddr();
        case DT_INT128: return new Int128();
        case DT_COMPLEX: return new Complex(0.0, 0.0);
        case DT_POINT: return new Point(0.0, 0.0);
        case DT_DURATION: return new Duration(DU_SECOND, 0);
        case DT_DECIMAL32: return new Decimal32(scale, 0);
        case DT_DECIMAL64: return new Decimal64(scale, 0);
        case DT_DECIMAL128: return new Decimal128(scale, 0);
        default: return nullptr;
    }
}

// Same ownership and nullptr cases as createConstant. Numeric and temporal types get their null
// sentinel through the constructor, and Bool shares CHAR_NULL with Char.
Constant* Util::createNullConstant(int type, int scale) {
    switch (type) {
        case DT_VOID: return new Void(true, false);
        case DT_BOOL: return new Bool(CHAR_NULL);
        case DT_CHAR: return new Char(CHAR_NULL);
        case DT_SHORT: return new Short(SHORT_NULL);
        case DT_INT: return new Int(INT_NULL);
        case DT_LONG: return new Long(LONG_NULL);
        case DT_DATE: return new Date(INT_NULL);
        case DT_MONTH: return new Month(INT_NULL);
        case DT_TIME: return new Time(INT_NULL);
        case DT_MINUTE: return new Minute(INT_NULL);
        case DT_SECOND: return new Second(INT_NULL);
        case DT_DATETIME: return new DateTime(INT_NULL);
        case DT_TIMESTAMP: return new Timestamp(LONG_NULL);
        case DT_NANOTIME: return new NanoTime(LONG_NULL);
        case DT_NANOTIMESTAMP: return new NanoTimestamp(LONG_NULL);
        case DT_DATEHOUR: return new DateHour(INT_NULL);
        case DT_FLOAT: return new Float(FLOAT_NULL);
        case DT_DOUBLE: return new Double(DOUBLE_NULL);
        case DT_SYMBOL:
        case DT_STRING:
        case DT_BLOB:
        case DT_UUID:
        case DT_IPADDR:
        case DT_INT128:
        case DT_DECIMAL32:
        case DT_DECIMAL64:
        // Built as empty values through createConstant and then switched with setNull, so scale
        // still reaches the decimal types.
        case DT_DECIMAL128: {
            Constant* value = createConstant(type, scale);
            value->setNull();
            return value;
        }
        // Complex and Point use their default constructors rather than a sentinel argument.
        case DT_COMPLEX: return new Complex();
        case DT_POINT: return new Point();
        // The null Duration keeps the second unit and has an INT_NULL count.
        case DT_DURATION: return new Duration(DU_SECOND, INT_NULL);
        default: return nullptr;
    }
}

}  // namespace kva
