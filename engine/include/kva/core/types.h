// Type, form and category codes shared by every engine value, and the null sentinels.
#pragma once

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstring>

namespace kva {

/// Element position and count type of every vector.
using INDEX = int;

/// Engine data-type codes; 64 plus a code is an array vector of that element type.
enum DATA_TYPE : int {
    DT_VOID = 0, DT_BOOL = 1, DT_CHAR = 2, DT_SHORT = 3, DT_INT = 4, DT_LONG = 5,
    DT_DATE = 6, DT_MONTH = 7, DT_TIME = 8, DT_MINUTE = 9, DT_SECOND = 10, DT_DATETIME = 11,
    DT_TIMESTAMP = 12, DT_NANOTIME = 13, DT_NANOTIMESTAMP = 14, DT_FLOAT = 15, DT_DOUBLE = 16,
    DT_SYMBOL = 17, DT_STRING = 18, DT_UUID = 19, DT_FUNCTIONDEF = 20, DT_HANDLE = 21,
    DT_CODE = 22, DT_DATASOURCE = 23, DT_RESOURCE = 24, DT_ANY = 25, DT_COMPRESS = 26,
    DT_DICTIONARY = 27, DT_DATEHOUR = 28, DT_IPADDR = 30, DT_INT128 = 31, DT_BLOB = 32,
    DT_COMPLEX = 34, DT_POINT = 35, DT_DURATION = 36, DT_DECIMAL32 = 37, DT_DECIMAL64 = 38,
    DT_DECIMAL128 = 39, DT_OBJECT = 40,
    ARRAY_TYPE_BASE = 64,
};

/// Data forms, as read from bits 8-11 of the header word.
enum DATA_FORM : int {
    DF_SCALAR = 0, DF_VECTOR = 1, DF_PAIR = 2, DF_MATRIX = 3, DF_SET = 4, DF_DICTIONARY = 5,
    DF_TABLE = 6, DF_CHART = 7, DF_CHUNK = 8, DF_SYSOBJ = 9,
};

/// Data-type categories. SYSTEM and BINARY numbers are the engine's own choice.
enum DATA_CATEGORY : int {
    NOTHING = 0, LOGICAL = 1, INTEGRAL = 2, FLOATING = 3, TEMPORAL = 4, LITERAL = 5,
    SYSTEM = 6, MIXED = 7, BINARY = 8, COMPLEX = 9, ARRAY = 10, DENARY = 11,
};

/// Units of a DURATION value.
enum DURATION_UNIT : int {
    DU_NS = 0, DU_US = 1, DU_MS = 2, DU_SECOND = 3, DU_MINUTE = 4, DU_HOUR = 5, DU_DAY = 6,
    DU_WEEK = 7, DU_MONTH = 8, DU_YEAR = 9, DU_BUSINESS_DAY = 10,
};

/// Kinds of function definition.
enum FUNCTIONDEF_TYPE : int {
    FT_OPERATOR = 0, FT_SYSTEMFUNC = 1, FT_SYSTEMPROC = 2, FT_USERFUNC = 3, FT_USERPROC = 4,
    FT_PARTIAL = 5, FT_PYTHON = 6,
};

// Null sentinels: the minimum of each integer width, -FLT_MAX and -DBL_MAX.
constexpr char CHAR_NULL = CHAR_MIN;
constexpr short SHORT_NULL = SHRT_MIN;
constexpr int INT_NULL = INT_MIN;
constexpr long long LONG_NULL = LLONG_MIN;
constexpr float FLOAT_NULL = -FLT_MAX;
constexpr double DOUBLE_NULL = -DBL_MAX;
constexpr INDEX INDEX_NULL = INT_MIN;
constexpr __int128 INT128_NULL = static_cast<__int128>(static_cast<unsigned __int128>(1) << 127);

/// The null sentinel of a storage type.
template <class T>
constexpr T nullOf();
template <>
constexpr char nullOf<char>() { return CHAR_NULL; }
template <>
constexpr short nullOf<short>() { return SHORT_NULL; }
template <>
constexpr int nullOf<int>() { return INT_NULL; }
template <>
constexpr long long nullOf<long long>() { return LONG_NULL; }
template <>
constexpr float nullOf<float>() { return FLOAT_NULL; }
template <>
constexpr double nullOf<double>() { return DOUBLE_NULL; }
template <>
constexpr __int128 nullOf<__int128>() { return INT128_NULL; }

/// Sixteen bytes of a UUID, IPADDR, INT128, COMPLEX or POINT value, little-endian.
struct Guid {
    unsigned char bytes[16] = {0};
    Guid() = default;
    explicit Guid(const unsigned char* src) { std::memcpy(bytes, src, 16); }
    bool isZero() const {
        std::uint64_t a, b;
        std::memcpy(&a, bytes, 8);
        std::memcpy(&b, bytes + 8, 8);
        return (a | b) == 0;
    }
    bool operator==(const Guid& o) const { return std::memcmp(bytes, o.bytes, 16) == 0; }
    bool operator!=(const Guid& o) const { return !(*this == o); }
};
static_assert(sizeof(Guid) == 16);

/// Return true for an array-vector type code.
constexpr bool isArrayType(int type) { return type >= ARRAY_TYPE_BASE && type < 128; }
/// Return true for a decimal type code.
constexpr bool isDecimalType(int type) { return type >= DT_DECIMAL32 && type <= DT_DECIMAL128; }

}  // namespace kva
