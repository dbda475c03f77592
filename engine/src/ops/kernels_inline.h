// Element operations and loop drivers behind the operators; included only by the ops sources.
//
// A kernel runs one operation over operands already brought to one compute type C and
// writes results of type O. Two loops: the fast one when no operand may hold a null (no
// test per element), the checking one otherwise (null in, null out). Comparisons need no
// null test at all: every null sentinel is the smallest value of its type, which is the
// ordering the engine gives nulls. Operations that can make a null from valid inputs
// (division by zero, a floating overflow) say so, and their output is scanned for nulls.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "kva/core/exceptions.h"
#include "kva/core/types.h"

// The element loops are built to vectorise; the project's -O2 uses the very cheap
// vectoriser cost model, which refuses loops that need an alias check or a scalar tail.
#pragma GCC push_options
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")

namespace kva::kernel::detail {

using i128 = __int128;
using u128 = unsigned __int128;

using ::kva::nullOf;

template <class T>
constexpr bool isFloat = std::is_same_v<T, float> || std::is_same_v<T, double>;

/// True for the null of T; a NaN float is null too.
template <class T>
inline bool isNullValue(T v) {
    if constexpr (isFloat<T>) return v == nullOf<T>() || v != v;
    else return v == nullOf<T>();
}

/// A floating result that is not finite becomes the null (storage never holds NaN or inf).
template <class T>
inline T finiteOrNull(T v) {
    if constexpr (std::is_same_v<T, float>) return (v >= -FLT_MAX && v <= FLT_MAX) ? v : nullOf<T>();
    else return (v >= -DBL_MAX && v <= DBL_MAX) ? v : nullOf<T>();
}

/// Integer arithmetic wraps (two's complement) instead of being undefined.
template <class T>
inline T wrapAdd(T x, T y) {
    if constexpr (std::is_same_v<T, i128>) return static_cast<i128>(static_cast<u128>(x) + static_cast<u128>(y));
    else return static_cast<T>(static_cast<std::make_unsigned_t<T>>(x) + static_cast<std::make_unsigned_t<T>>(y));
}
template <class T>
inline T wrapSub(T x, T y) {
    if constexpr (std::is_same_v<T, i128>) return static_cast<i128>(static_cast<u128>(x) - static_cast<u128>(y));
    else return static_cast<T>(static_cast<std::make_unsigned_t<T>>(x) - static_cast<std::make_unsigned_t<T>>(y));
}
template <class T>
inline T wrapMul(T x, T y) {
    if constexpr (std::is_same_v<T, i128>) return static_cast<i128>(static_cast<u128>(x) * static_cast<u128>(y));
    else return static_cast<T>(static_cast<std::make_unsigned_t<T>>(x) * static_cast<std::make_unsigned_t<T>>(y));
}
template <class T>
inline T wrapNeg(T x) {
    return wrapSub<T>(0, x);
}

[[noreturn]] void throwDecimalOverflow(const char* operation);

/// 128-bit arithmetic of decimal results: overflow (or landing on the null) is an error.
inline i128 checkedAdd(i128 x, i128 y) {
    i128 r;
    if (__builtin_add_overflow(x, y, &r) || r == INT128_NULL) throwDecimalOverflow("add");
    return r;
}
inline i128 checkedSub(i128 x, i128 y) {
    i128 r;
    if (__builtin_sub_overflow(x, y, &r) || r == INT128_NULL) throwDecimalOverflow("sub");
    return r;
}
inline i128 checkedMul(i128 x, i128 y) {
    i128 r;
    if (__builtin_mul_overflow(x, y, &r) || r == INT128_NULL) throwDecimalOverflow("multiply");
    return r;
}

/// Bring a 128-bit decimal result to the output width; a value that does not fit is an error.
template <class O, class R>
inline O narrowResult(R r) {
    if constexpr (std::is_same_v<O, R>) {
        return r;
    } else {
        static_assert(std::is_same_v<R, i128>, "only decimal results are narrowed");
        if (r == INT128_NULL) return nullOf<O>();
        if (r > static_cast<i128>(-(static_cast<long long>(nullOf<O>()) + 1)) ||
            r <= static_cast<i128>(nullOf<O>()))
            throwDecimalOverflow("store");
        return static_cast<O>(r);
    }
}

// Binary operations. Each has apply(x, y); kNullSafe means apply gives the engine's answer
// for null inputs itself, kMakesNull that it can answer null for valid inputs.

struct AddOp {
    static constexpr bool kNullSafe = false, kMakesNull = true;
    template <class T>
    static T apply(T x, T y) {
        if constexpr (isFloat<T>) return finiteOrNull<T>(x + y);
        else if constexpr (std::is_same_v<T, i128>) return checkedAdd(x, y);
        else return wrapAdd(x, y);
    }
};

struct SubOp {
    static constexpr bool kNullSafe = false, kMakesNull = true;
    template <class T>
    static T apply(T x, T y) {
        if constexpr (isFloat<T>) return finiteOrNull<T>(x - y);
        else if constexpr (std::is_same_v<T, i128>) return checkedSub(x, y);
        else return wrapSub(x, y);
    }
};

struct MulOp {
    static constexpr bool kNullSafe = false, kMakesNull = true;
    template <class T>
    static T apply(T x, T y) {
        if constexpr (isFloat<T>) return finiteOrNull<T>(x * y);
        else if constexpr (std::is_same_v<T, i128>) return checkedMul(x, y);
        else return wrapMul(x, y);
    }
};

/// True division (always floating); division by zero is null.
struct RatioOp {
    static constexpr bool kNullSafe = false, kMakesNull = true;
    template <class T>
    static T apply(T x, T y) {
        static_assert(isFloat<T>);
        return y == 0 ? nullOf<T>() : finiteOrNull<T>(x / y);
    }
};

/// Floor division, as Python's //; division by zero is null.
struct DivideOp {
    static constexpr bool kNullSafe = false, kMakesNull = true;
    template <class T>
    static T apply(T x, T y) {
        if constexpr (isFloat<T>) {
            return y == 0 ? nullOf<T>() : finiteOrNull<T>(std::floor(x / y));
        } else {
            if (y == 0) return nullOf<T>();
            if (y == -1) return wrapNeg(x);
            T q = x / y;
            if ((x % y != 0) && ((x < 0) != (y < 0))) --q;
            return q;
        }
    }
};

/// Remainder with the sign of the divisor, as Python's %; modulo zero is null.
struct ModOp {
    static constexpr bool kNullSafe = false, kMakesNull = true;
    template <class T>
    static T apply(T x, T y) {
        if constexpr (isFloat<T>) {
            if (y == 0) return nullOf<T>();
            T r = std::fmod(x, y);
            if (r != 0 && ((r < 0) != (y < 0))) r += y;
            return finiteOrNull<T>(r);
        } else {
            if (y == 0) return nullOf<T>();
            if (y == -1) return 0;
            T r = x % y;
            if (r != 0 && ((r < 0) != (y < 0))) r += y;
            return r;
        }
    }
};

struct PowOp {
    static constexpr bool kNullSafe = false, kMakesNull = true;
    template <class T>
    static T apply(T x, T y) {
        static_assert(isFloat<T>);
        return finiteOrNull<T>(static_cast<T>(std::pow(x, y)));
    }
};

/// One 16-byte value as an unsigned number (byte 15 most significant).
inline u128 b16Value(const Guid& g) {
    u128 v;
    std::memcpy(&v, g.bytes, 16);
    return v;
}

template <class T>
inline int threeWay(T x, T y) {
    if constexpr (std::is_same_v<T, std::string_view>) {
        int c = x.compare(y);
        return (c > 0) - (c < 0);
    } else if constexpr (std::is_same_v<T, Guid>) {
        u128 a = b16Value(x), b = b16Value(y);
        return (a > b) - (a < b);
    } else {
        return (x > y) - (x < y);
    }
}

// Comparisons rely on the sentinel order: a null equals a null and is less than any value.
#define KVA_COMPARE_OP(Name, expr)                                           \
    struct Name {                                                            \
        static constexpr bool kNullSafe = true, kMakesNull = false;          \
        template <class T>                                                   \
        static char apply(T x, T y) {                                        \
            if constexpr (std::is_same_v<T, std::string_view> ||             \
                          std::is_same_v<T, Guid>) {                         \
                int c = threeWay(x, y);                                      \
                (void)c;                                                     \
                return static_cast<char>(expr(c, 0));                        \
            } else {                                                         \
                return static_cast<char>(expr(x, y));                        \
            }                                                                \
        }                                                                    \
    };
#define KVA_LT(p, q) ((p) < (q))
#define KVA_LE(p, q) ((p) <= (q))
#define KVA_GT(p, q) ((p) > (q))
#define KVA_GE(p, q) ((p) >= (q))
#define KVA_EQ(p, q) ((p) == (q))
#define KVA_NE(p, q) ((p) != (q))
KVA_COMPARE_OP(LtOp, KVA_LT)
KVA_COMPARE_OP(LeOp, KVA_LE)
KVA_COMPARE_OP(GtOp, KVA_GT)
KVA_COMPARE_OP(GeOp, KVA_GE)
KVA_COMPARE_OP(EqOp, KVA_EQ)
KVA_COMPARE_OP(NeOp, KVA_NE)
#undef KVA_COMPARE_OP
#undef KVA_LT
#undef KVA_LE
#undef KVA_GT
#undef KVA_GE
#undef KVA_EQ
#undef KVA_NE

struct BitAndOp {
    static constexpr bool kNullSafe = false, kMakesNull = false;
    template <class T>
    static T apply(T x, T y) { return static_cast<T>(x & y); }
};
struct BitOrOp {
    static constexpr bool kNullSafe = false, kMakesNull = false;
    template <class T>
    static T apply(T x, T y) { return static_cast<T>(x | y); }
};
struct BitXorOp {
    static constexpr bool kNullSafe = false, kMakesNull = false;
    template <class T>
    static T apply(T x, T y) { return static_cast<T>(x ^ y); }
};
// Logical operations see operands already reduced to 0, 1 or the null.
using AndOp = BitAndOp;
using OrOp = BitOrOp;

// Unary operations.

struct NegOp {
    static constexpr bool kMakesNull = false;
    template <class T>
    static T apply(T x) {
        if constexpr (isFloat<T>) return -x;
        else return wrapNeg(x);
    }
};
struct AbsOp {
    static constexpr bool kMakesNull = false;
    template <class T>
    static T apply(T x) {
        if constexpr (isFloat<T>) return std::fabs(x);
        else return x < 0 ? wrapNeg(x) : x;
    }
};
struct NotOp {
    static constexpr bool kMakesNull = false;
    template <class T>
    static T apply(T x) { return static_cast<T>(x ^ 1); }
};
struct BitNotOp {
    static constexpr bool kMakesNull = false;
    template <class T>
    static T apply(T x) { return static_cast<T>(~x); }
};

// Loop drivers.

/// True when an output holds a null. Outputs never hold NaN, so comparing bit patterns is
/// exact; 8-byte values are compared as two 4-byte halves, which the baseline instruction set
/// can do in vector lanes.
template <class O>
inline bool anyNull(const O* out, int n) {
    if constexpr (sizeof(O) == 8) {
        constexpr O null_value = nullOf<O>();
        std::uint32_t null_half[2];
        std::memcpy(null_half, &null_value, 8);
        std::uint32_t hits = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(out);
        for (int i = 0; i < n; ++i) {
            std::uint32_t lo, hi;
            std::memcpy(&lo, bytes + 8 * i, 4);
            std::memcpy(&hi, bytes + 8 * i + 4, 4);
            hits |= static_cast<std::uint32_t>(lo == null_half[0]) & static_cast<std::uint32_t>(hi == null_half[1]);
        }
        return hits != 0;
    } else if constexpr (sizeof(O) == 4 && isFloat<O>) {
        constexpr O null_value = nullOf<O>();
        std::uint32_t null_bits;
        std::memcpy(&null_bits, &null_value, 4);
        std::uint32_t hits = 0;
        for (int i = 0; i < n; ++i) {
            std::uint32_t b;
            std::memcpy(&b, out + i, 4);
            hits |= static_cast<std::uint32_t>(b == null_bits);
        }
        return hits != 0;
    } else {
        int count = 0;
        for (int i = 0; i < n; ++i) count += out[i] == nullOf<O>();
        return count != 0;
    }
}

template <class Op, class C, class O, bool AS, bool BS>
inline void binaryLoop(const C* a, const C* b, int n, O* out, bool check_nulls, bool& has_null) {
    if constexpr (Op::kNullSafe) {
        for (int i = 0; i < n; ++i) out[i] = Op::apply(a[AS ? 0 : i], b[BS ? 0 : i]);
    } else {
        if (!check_nulls) {
            for (int i = 0; i < n; ++i) out[i] = narrowResult<O>(Op::apply(a[AS ? 0 : i], b[BS ? 0 : i]));
            if constexpr (Op::kMakesNull) has_null |= anyNull(out, n);
            return;
        }
        bool any = false;
        for (int i = 0; i < n; ++i) {
            const C x = a[AS ? 0 : i];
            const C y = b[BS ? 0 : i];
            const bool null_in = isNullValue(x) | isNullValue(y);
            out[i] = null_in ? nullOf<O>() : narrowResult<O>(Op::apply(x, y));
            any |= null_in;
        }
        if constexpr (Op::kMakesNull) any = any || anyNull(out, n);
        has_null |= any;
    }
}

/// The kernel entry stored in the dispatch table.
template <class Op, class C, class O>
void binaryKernel(const void* av, bool a_scalar, const void* bv, bool b_scalar, int n, void* ov, bool check_nulls,
                  bool& has_null) {
    const C* a = static_cast<const C*>(av);
    const C* b = static_cast<const C*>(bv);
    O* out = static_cast<O*>(ov);
    if (a_scalar && b_scalar) binaryLoop<Op, C, O, true, true>(a, b, n, out, check_nulls, has_null);
    else if (a_scalar) binaryLoop<Op, C, O, true, false>(a, b, n, out, check_nulls, has_null);
    else if (b_scalar) binaryLoop<Op, C, O, false, true>(a, b, n, out, check_nulls, has_null);
    else binaryLoop<Op, C, O, false, false>(a, b, n, out, check_nulls, has_null);
}

template <class Op, class C>
void unaryKernel(const void* av, int n, void* ov, bool check_nulls, bool& has_null) {
    const C* a = static_cast<const C*>(av);
    C* out = static_cast<C*>(ov);
    if (!check_nulls) {
        for (int i = 0; i < n; ++i) out[i] = Op::apply(a[i]);
        if constexpr (Op::kMakesNull) has_null |= anyNull(out, n);
        return;
    }
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const bool null_in = isNullValue(a[i]);
        out[i] = null_in ? nullOf<C>() : Op::apply(a[i]);
        any |= null_in;
    }
    has_null |= any;
}

// Conversions of operands into the compute type.

/// One value of S as D: nulls map to nulls; a value D cannot hold becomes the null.
template <class S, class D>
inline D convertValue(S v) {
    if (isNullValue(v)) return nullOf<D>();
    if constexpr (std::is_same_v<S, D>) {
        return v;
    } else if constexpr (isFloat<D>) {
        if constexpr (std::is_same_v<D, float> && std::is_same_v<S, double>)
            return (v >= -FLT_MAX && v <= FLT_MAX) ? static_cast<float>(v) : nullOf<D>();
        else return static_cast<D>(v);
    } else if constexpr (isFloat<S>) {
        // Truncate toward zero; out of range is null.
        const double t = std::trunc(static_cast<double>(v));
        const double lo = static_cast<double>(nullOf<D>());
        if (!(t > lo && t < -lo)) return nullOf<D>();
        return static_cast<D>(t);
    } else if constexpr (sizeof(D) >= sizeof(S)) {
        return static_cast<D>(v);
    } else {
        const long long w = static_cast<long long>(v);
        if (w <= static_cast<long long>(nullOf<D>()) || w > -(static_cast<long long>(nullOf<D>()) + 1))
            return nullOf<D>();
        return static_cast<D>(w);
    }
}

template <class S, class D>
inline void convertRun(const S* src, int n, D* dst) {
    for (int i = 0; i < n; ++i) dst[i] = convertValue<S, D>(src[i]);
}

/// Reduce numbers to 0, 1 or the BOOL null (non-zero is true).
template <class S>
inline void truthRun(const S* src, int n, char* dst) {
    for (int i = 0; i < n; ++i) dst[i] = isNullValue(src[i]) ? CHAR_NULL : static_cast<char>(src[i] != 0);
}

}  // namespace kva::kernel::detail

#pragma GCC pop_options
