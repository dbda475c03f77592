// Element conversions between storage types with the null rules every vector shares.
//
// A source null becomes the target null. Floating to integral truncates toward zero; NaN or a
// value outside the target range gives the null. Integral narrowing keeps the low bits (so a
// value may land on the target's sentinel and read as null, as the scalars do). FLOAT storage
// holds no NaN and DOUBLE storage no NaN or infinity: both are written as the null.
#pragma once

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "kva/core/decimal_math.h"
#include "kva/core/types.h"

namespace kva::elem {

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

template <class T>
inline bool isNullValue(T v) { return v == nullOf<T>(); }

/// The storage form of a floating value: NaN (and for DOUBLE the infinities) become the null.
template <class T>
inline T normalize(T v) {
    if constexpr (std::is_same_v<T, float>) {
        return v != v ? FLOAT_NULL : v;
    } else if constexpr (std::is_same_v<T, double>) {
        return (v != v || v == HUGE_VAL || v == -HUGE_VAL) ? DOUBLE_NULL : v;
    } else {
        return v;
    }
}

/// Lowest and one-past-highest doubles that truncate into T.
template <class T>
constexpr double truncLow() {
    if constexpr (std::is_same_v<T, long long>) return -9223372036854775808.0;
    else return static_cast<double>(static_cast<T>(nullOf<T>())) - 1.0;
}
template <class T>
constexpr double truncHigh() {
    if constexpr (std::is_same_v<T, long long>) return 9223372036854775808.0;
    else if constexpr (std::is_same_v<T, int>) return 2147483648.0;
    else if constexpr (std::is_same_v<T, short>) return 32768.0;
    else return 128.0;
}

/// One value of From as To.
template <class To, class From>
inline To convert(From v) {
    if constexpr (std::is_same_v<To, From>) {
        return normalize(v);
    } else if constexpr (std::is_floating_point_v<To>) {
        if (v == nullOf<From>()) return nullOf<To>();
        return normalize(static_cast<To>(v));
    } else if constexpr (std::is_floating_point_v<From>) {
        double d = static_cast<double>(v);
        // NaN fails both comparisons.
        if (!(d > truncLow<To>() && d < truncHigh<To>()) || v == nullOf<From>()) return nullOf<To>();
        return static_cast<To>(d);
    } else {
        if (v == nullOf<From>()) return nullOf<To>();
        return static_cast<To>(v);
    }
}

/// One value of From as a BOOL byte: null stays null, anything else 1 when nonzero.
template <class From>
inline char toBool(From v) {
    if constexpr (std::is_floating_point_v<From>) {
        if (v != v || v == nullOf<From>()) return CHAR_NULL;
    } else {
        if (v == nullOf<From>()) return CHAR_NULL;
    }
    return v != 0 ? 1 : 0;
}

// The run loops below work in fixed blocks so that the compiler vectorises the inner loop
// without a scalar epilogue per call; src and dst never overlap.
constexpr std::size_t LOOP_BLOCK = 64;

/// Convert n values; answer whether any result is null.
template <class To, class From>
inline bool convertRun(const From* __restrict src, To* __restrict dst, std::size_t n) {
    bool any_null = false;
    std::size_t i = 0;
    for (; i + LOOP_BLOCK <= n; i += LOOP_BLOCK) {
        bool block_null = false;
        for (std::size_t j = 0; j < LOOP_BLOCK; ++j) {
            To v = convert<To>(src[i + j]);
            dst[i + j] = v;
            block_null |= v == nullOf<To>();
        }
        any_null |= block_null;
    }
    for (; i < n; ++i) {
        To v = convert<To>(src[i]);
        dst[i] = v;
        any_null |= v == nullOf<To>();
    }
    return any_null;
}

/// Widen or narrow n values known to hold no null (the fast loop).
template <class To, class From>
inline void castRun(const From* __restrict src, To* __restrict dst, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<To>(src[i]);
}

template <class From>
inline bool convertBoolRun(const From* __restrict src, char* __restrict dst, std::size_t n) {
    bool any_null = false;
    for (std::size_t i = 0; i < n; ++i) {
        char v = toBool(src[i]);
        dst[i] = v;
        any_null |= v == CHAR_NULL;
    }
    return any_null;
}

/// Copy n values of one type; answer whether any is null (floating values are normalised).
template <class T>
inline bool copyRun(const T* __restrict src, T* __restrict dst, std::size_t n) {
    bool any_null = false;
    std::size_t i = 0;
    for (; i + LOOP_BLOCK <= n; i += LOOP_BLOCK) {
        bool block_null = false;
        for (std::size_t j = 0; j < LOOP_BLOCK; ++j) {
            T v = normalize(src[i + j]);
            dst[i + j] = v;
            block_null |= v == nullOf<T>();
        }
        any_null |= block_null;
    }
    for (; i < n; ++i) {
        T v = normalize(src[i]);
        dst[i] = v;
        any_null |= v == nullOf<T>();
    }
    return any_null;
}

/// Normalise n values in place; answer whether any is null.
template <class T>
inline bool scanRun(T* data, std::size_t n) {
    bool any_null = false;
    for (std::size_t i = 0; i < n; ++i) {
        T v = normalize(data[i]);
        if constexpr (std::is_floating_point_v<T>) data[i] = v;
        any_null |= v == nullOf<T>();
    }
    return any_null;
}

template <class T>
inline bool anyNull(const T* src, std::size_t n) {
    bool any_null = false;
    std::size_t i = 0;
    for (; i + LOOP_BLOCK <= n; i += LOOP_BLOCK) {
        bool block_null = false;
        for (std::size_t j = 0; j < LOOP_BLOCK; ++j) block_null |= src[i + j] == nullOf<T>();
        if (block_null) return true;
    }
    for (; i < n; ++i) any_null |= src[i] == nullOf<T>();
    return any_null;
}

/// BOOL bytes: 0, 1 or the null.
inline void normalizeBoolRun(char* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        char v = data[i];
        data[i] = v == CHAR_NULL ? CHAR_NULL : (v != 0 ? 1 : 0);
    }
}

/// An unscaled decimal unit U at scale for value v; false on overflow or NaN.
template <class U, class From>
inline bool toDecimal(From v, int scale, U& out) {
    if constexpr (std::is_floating_point_v<From>) {
        return decimal::fromDouble(static_cast<double>(v), scale, out);
    } else {
        return decimal::rescale(static_cast<__int128>(v), 0, scale, out);
    }
}

/// The value of an unscaled decimal raw at scale as To: integers round half away from zero
/// (out of range gives the null), floating types divide.
template <class To, class U>
inline To fromDecimal(U raw, int scale) {
    if (raw == nullOf<U>()) return nullOf<To>();
    if constexpr (std::is_floating_point_v<To>) {
        return static_cast<To>(decimal::toDouble(static_cast<__int128>(raw), scale));
    } else {
        long long whole;
        if (!decimal::rescale(static_cast<__int128>(raw), scale, 0, whole)) return nullOf<To>();
        if constexpr (std::is_same_v<To, long long>) {
            return whole;
        } else {
            if (whole <= static_cast<long long>(nullOf<To>()) || whole > static_cast<long long>(-(nullOf<To>() + 1)))
                return nullOf<To>();
            return static_cast<To>(whole);
        }
    }
}

}  // namespace kva::elem
