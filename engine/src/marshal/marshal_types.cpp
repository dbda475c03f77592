// Which types and forms the codec writes, and how their elements are encoded.
#include "kva/core/util.h"
#include "marshal_codec_internal.h"

namespace kva::marshal_detail {

// Maps a type code to the shape its elements take when encoded, and several types share one shape:
// DATE, MONTH and DATETIME are each a 4-byte INT, TIMESTAMP and NANOTIME an 8-byte LONG, and UUID,
// IPADDR, INT128, COMPLEX and POINT all 16 raw bytes.
Kind kindOf(int type) {
    switch (type) {
        case DT_VOID: return Kind::VOID;
        case DT_BOOL:
        case DT_CHAR: return Kind::BYTE;
        case DT_SHORT: return Kind::SHORT;
        case DT_INT:
        case DT_DATE:
        case DT_MONTH:
        case DT_TIME:
        case DT_MINUTE:
        case DT_SECOND:
        case DT_DATETIME:
        case DT_DATEHOUR: return Kind::INT;
        case DT_LONG:
        case DT_TIMESTAMP:
        case DT_NANOTIME:
        case DT_NANOTIMESTAMP: return Kind::LONG;
        case DT_FLOAT: return Kind::FLOAT;
        case DT_DOUBLE: return Kind::DOUBLE;
        case DT_STRING:
        case DT_BLOB: return Kind::TEXT;
        case DT_SYMBOL: return Kind::SYMBOL;
        case DT_UUID:
        case DT_IPADDR:
        case DT_INT128:
        case DT_COMPLEX:
        case DT_POINT: return Kind::BYTES16;
        case DT_DECIMAL32: return Kind::DECIMAL32;
        case DT_DECIMAL64: return Kind::DECIMAL64;
        case DT_DECIMAL128: return Kind::DECIMAL128;
        case DT_DURATION: return Kind::DURATION;
        case DT_ANY: return Kind::ANY;
        // Functions, code, handles, data sources, resources and objects are never marshalled:
        // read back from untrusted bytes they would be something to run.
        default: return Kind::NONE;
    }
}

// Scalars accept DURATION but not ANY, since a lone ANY has nothing to encode.
bool isScalarType(int type) {
    Kind kind = kindOf(type);
    return kind != Kind::ANY && kind != Kind::NONE;
}

// Elements of vectors, pairs, matrices and sets may be ANY or VOID but never DURATION, which only
// exists as a scalar.
bool isElementType(int type) {
    Kind kind = kindOf(type);
    return kind != Kind::DURATION && kind != Kind::NONE;
}

// Array vector rows hold flat values only, so ANY and VOID are also excluded here, on top of what
// isElementType refuses.
bool isArrayElementType(int type) {
    Kind kind = kindOf(type);
    return kind != Kind::VOID && kind != Kind::ANY && kind != Kind::DURATION && kind != Kind::NONE;
}

// Fewest bytes one encoded element of the kind takes: TEXT counts its 4-byte length, SYMBOL its
// 4-byte index, DURATION its unit and count ints, and ANY the 2-byte flag of a nested value.
std::size_t minElementBytes(Kind kind) {
    switch (kind) {
        case Kind::VOID: return 0;
        case Kind::BYTE: return 1;
        case Kind::SHORT: return 2;
        case Kind::INT:
        case Kind::FLOAT:
        case Kind::TEXT:
        case Kind::SYMBOL:
        case Kind::DECIMAL32: return 4;
        case Kind::LONG:
        case Kind::DOUBLE:
        case Kind::DECIMAL64:
        case Kind::DURATION: return 8;
        case Kind::BYTES16:
        case Kind::DECIMAL128: return 16;
        case Kind::ANY: return 2;
        case Kind::NONE: return 0;
    }
    // Reached only when kind holds a value outside the enumerators.
    return 0;
}

// Forms outside 0..DF_SYSOBJ, such as -1, are printed as their number so an error message never
// asks the lookup for an unknown code.
std::string formText(int form) {
    if (form >= 0 && form <= DF_SYSOBJ) return Util::getDataFormString(form);
    return std::to_string(form);
}

std::string typeText(int type) { return Util::getDataTypeString(type); }

}  // namespace kva::marshal_detail
