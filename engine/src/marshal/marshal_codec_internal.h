// The value codec shared by the marshallers, the unmarshallers and the free functions.
#pragma once

#include <string>

#include "kva/core/constant.h"
#include "kva/marshal/marshal.h"

namespace kva::marshal_detail {

/// How the elements of a type are encoded.
enum class Kind {
    VOID,        // no bytes per element
    BYTE,        // BOOL, CHAR: 1 byte
    SHORT,       // 2 bytes
    INT,         // INT and the 32-bit temporal types: 4 bytes
    LONG,        // LONG and the 64-bit temporal types: 8 bytes
    FLOAT,       // 4 bytes, IEEE
    DOUBLE,      // 8 bytes, IEEE
    TEXT,        // STRING, BLOB: 4-byte length and the bytes
    SYMBOL,      // scalar: as TEXT; vector: a symbol table, then 4-byte indexes
    BYTES16,     // UUID, IPADDR, INT128, COMPLEX, POINT: 16 bytes
    DECIMAL32,   // 4-byte scale once, then 4-byte units
    DECIMAL64,   // 8-byte units
    DECIMAL128,  // 16-byte units
    DURATION,    // scalar only: unit and length, 4 bytes each
    ANY,         // vector only: each element a whole marshalled value
    NONE,        // not marshalled
};

/// The encoding of a plain (non-array) type code; NONE for codes with no encoding.
Kind kindOf(int type);
/// True when a scalar of type can be written and read.
bool isScalarType(int type);
/// True when a vector, pair or matrix of type (not an array type) can be written and read.
bool isElementType(int type);
/// True when an array vector may hold elements of type.
bool isArrayElementType(int type);
/// The fewest bytes one element of a vector of kind takes on the wire.
std::size_t minElementBytes(Kind kind);
/// "VECTOR", or the number for a form outside the known ones.
std::string formText(int form);
/// "INT", "INT[]", or "Unknown(N)".
std::string typeText(int type);

/// Write the flag and body of value. Throws RuntimeException for what cannot be written and
/// MarshalException with the stream's status when the stream refuses bytes.
void writeValue(DataOutputStream& out, const Constant& value);
/// Read a flag and a body.
ConstantSP readValue(DataInputStream& in, int depth);
/// Read the body of a value whose flag gave form and type.
ConstantSP readBody(DataInputStream& in, int form, int type, int depth);

}  // namespace kva::marshal_detail
