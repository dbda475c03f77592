// Helpers shared by the vector classes: typed dispatch over Constant's run getters, element
// scalars and texts, and the common messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kva/core/constant.h"

namespace kva::vecimpl {

/// Read len elements of value from start as T through the run getter of T.
inline bool readAs(const Constant& v, INDEX start, int len, char* buf) { return v.getChar(start, len, buf); }
inline bool readAs(const Constant& v, INDEX start, int len, short* buf) { return v.getShort(start, len, buf); }
inline bool readAs(const Constant& v, INDEX start, int len, int* buf) { return v.getInt(start, len, buf); }
inline bool readAs(const Constant& v, INDEX start, int len, long long* buf) { return v.getLong(start, len, buf); }
inline bool readAs(const Constant& v, INDEX start, int len, float* buf) { return v.getFloat(start, len, buf); }
inline bool readAs(const Constant& v, INDEX start, int len, double* buf) { return v.getDouble(start, len, buf); }

/// A read-only pointer to len elements of value from start as T.
inline const char* constAs(const Constant& v, INDEX start, int len, char* buf) { return v.getCharConst(start, len, buf); }
inline const short* constAs(const Constant& v, INDEX start, int len, short* buf) {
    return v.getShortConst(start, len, buf);
}
inline const int* constAs(const Constant& v, INDEX start, int len, int* buf) { return v.getIntConst(start, len, buf); }
inline const long long* constAs(const Constant& v, INDEX start, int len, long long* buf) {
    return v.getLongConst(start, len, buf);
}
inline const float* constAs(const Constant& v, INDEX start, int len, float* buf) {
    return v.getFloatConst(start, len, buf);
}
inline const double* constAs(const Constant& v, INDEX start, int len, double* buf) {
    return v.getDoubleConst(start, len, buf);
}

/// A new scalar of a numeric or temporal type holding value (no reference taken).
Constant* makeScalar(DATA_TYPE type, char value);
Constant* makeScalar(DATA_TYPE type, short value);
Constant* makeScalar(DATA_TYPE type, int value);
Constant* makeScalar(DATA_TYPE type, long long value);
Constant* makeScalar(DATA_TYPE type, float value);
Constant* makeScalar(DATA_TYPE type, double value);

/// The text of one element of a numeric or temporal type; "" for the null.
std::string elementText(DATA_TYPE type, char value);
std::string elementText(DATA_TYPE type, short value);
std::string elementText(DATA_TYPE type, int value);
std::string elementText(DATA_TYPE type, long long value);
std::string elementText(DATA_TYPE type, float value);
std::string elementText(DATA_TYPE type, double value);

/// How a numeric or temporal vector of target_type takes values of source: refused, element
/// by element through the run getters, or through the temporal unit conversion.
enum class Acceptance { REFUSED, DIRECT, TEMPORAL_UNITS };
Acceptance acceptance(DATA_TYPE target_type, const Constant& source);

/// The engine's name of a type code.
std::string typeName(int type);

[[noreturn]] void throwOutOfRange(const char* operation, long long start, long long length, long long size);
[[noreturn]] void throwFillRefused(int target_type, const Constant& value);
[[noreturn]] void throwBadIndex();
[[noreturn]] void throwDecimalOverflow(int decimal_type, int scale);

/// The positions a vector index names: an integral vector lists them (a null or out-of-range
/// position reads as null), a BOOL vector of the vector's size masks, a pair a:b is the run
/// a, a+1, ..., b-1. Throws RuntimeException for any other index.
std::vector<INDEX> selectPositions(const Constant& index, INDEX size);

/// One step of the vector hash.
inline std::uint64_t hashMix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

}  // namespace kva::vecimpl
