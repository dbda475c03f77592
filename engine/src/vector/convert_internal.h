// Element conversions between storage types with the null rules every vector shares.
//
// A source null becomes the target null. Floating to integral truncates toward zero; NaN or a
// value outside the target range gives the null. Integral narrowing keeps the low bits (so a
// value may land on the target's sentinel and read as null, as the scalars do). FLOAT storage
// holds no NaN and DOUBLE storage no NaN or infinity: both are written as the null.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "kva/core/decimal_math.h"
#include "kva/core/memory.h"
#include "kva/core/types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kva::elem {

using ::kva::nullOf;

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
inline bool copyRunPortable(const T* __restrict src, T* __restrict dst, std::size_t n) {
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

#if defined(__SSE2__)
namespace simd {

// Each kernel turns 16 loaded bytes into the stored bytes and a mask of null lanes.
template <class T>
struct Lanes;

template <>
struct Lanes<char> {
    static __m128i apply(__m128i v, __m128i& nulls) {
        nulls = _mm_or_si128(nulls, _mm_cmpeq_epi8(v, _mm_set1_epi8(CHAR_NULL)));
        return v;
    }
};
template <>
struct Lanes<short> {
    static __m128i apply(__m128i v, __m128i& nulls) {
        nulls = _mm_or_si128(nulls, _mm_cmpeq_epi16(v, _mm_set1_epi16(SHORT_NULL)));
        return v;
    }
};
template <>
struct Lanes<int> {
    static __m128i apply(__m128i v, __m128i& nulls) {
        nulls = _mm_or_si128(nulls, _mm_cmpeq_epi32(v, _mm_set1_epi32(INT_NULL)));
        return v;
    }
};
template <>
struct Lanes<long long> {
    static __m128i apply(__m128i v, __m128i& nulls) {
        // SSE2 has no 64-bit compare: both 32-bit halves must match the null's halves.
        __m128i halves = _mm_cmpeq_epi32(v, _mm_set_epi32(INT_MIN, 0, INT_MIN, 0));
        nulls = _mm_or_si128(nulls, _mm_and_si128(halves, _mm_shuffle_epi32(halves, 0xB1)));
        return v;
    }
};
template <>
struct Lanes<float> {
    static __m128i apply(__m128i bits, __m128i& nulls) {
        __m128 v = _mm_castsi128_ps(bits);
        __m128 null_value = _mm_set1_ps(FLOAT_NULL);
        __m128 nan = _mm_cmpunord_ps(v, v);
        nulls = _mm_or_si128(nulls, _mm_castps_si128(_mm_or_ps(nan, _mm_cmpeq_ps(v, null_value))));
        return _mm_castps_si128(_mm_or_ps(_mm_and_ps(nan, null_value), _mm_andnot_ps(nan, v)));
    }
};

template <>
struct Lanes<double> {
    static __m128i apply(__m128i bits, __m128i& nulls) {
        __m128d v = _mm_castsi128_pd(bits);
        __m128d null_value = _mm_set1_pd(DOUBLE_NULL);
        // |v| > DBL_MAX holds for the infinities and, being unordered, for NaN.
        __m128d bad = _mm_cmpnle_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), v), _mm_set1_pd(DBL_MAX));
        nulls = _mm_or_si128(nulls, _mm_castpd_si128(_mm_or_pd(bad, _mm_cmpeq_pd(v, null_value))));
        return _mm_castpd_si128(_mm_or_pd(_mm_and_pd(bad, null_value), _mm_andnot_pd(bad, v)));
    }
};

// Runs of at least this many bytes are copied a huge page at a time, each piece the way that
// suits where it goes: memory written before takes stores that bypass the cache (the copy then
// runs at write bandwidth), memory never touched takes memcpy, whose string moves write the
// freshly zeroed page while it is still in cache, and is scanned for nulls right after.
constexpr std::size_t STREAM_BYTES = std::size_t{4} << 20;
constexpr std::size_t PIECE_BYTES = std::size_t{2} << 20;

template <class T>
inline bool copyVectors(const T* __restrict src, T* __restrict dst, std::size_t n, bool stream) {
    constexpr std::size_t PER = 16 / sizeof(T);
    __m128i nulls = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 2 * PER <= n; i += 2 * PER) {
        __m128i a = Lanes<T>::apply(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), nulls);
        __m128i b = Lanes<T>::apply(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + PER)), nulls);
        if (stream) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), a);
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + PER), b);
        } else {
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), a);
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + i + PER), b);
        }
    }
    bool any_null = _mm_movemask_epi8(nulls) != 0;
    return copyRunPortable(src + i, dst + i, n - i) || any_null;
}

// Scan n values in place for nulls (the piece memcpy just wrote, still in cache); floating
// pieces that hold a null or NaN go through the normalising loop as well.
template <class T>
inline bool scanVectors(T* data, std::size_t n) {
    constexpr std::size_t PER = 16 / sizeof(T);
    __m128i nulls = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + PER <= n; i += PER) Lanes<T>::apply(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), nulls);
    bool any_null = _mm_movemask_epi8(nulls) != 0;
    if (std::is_floating_point_v<T> && any_null) return scanRun(data, n);
    return scanRun(data + i, n - i) || any_null;
}

template <class T>
inline bool copyRun(const T* __restrict src, T* __restrict dst, std::size_t n) {
    std::size_t i = 0;
    bool any_null = false;
    // Scalar head until the destination is 16-byte aligned.
    while (i < n && (reinterpret_cast<std::uintptr_t>(dst + i) & 15) != 0) {
        T v = normalize(src[i]);
        dst[i] = v;
        any_null |= v == nullOf<T>();
        ++i;
    }
    if ((n - i) * sizeof(T) < STREAM_BYTES) return copyVectors(src + i, dst + i, n - i, false) || any_null;
    bool streamed = false;
    while (i < n) {
        // Pieces end on huge-page boundaries of the destination.
        auto address = reinterpret_cast<std::uintptr_t>(dst + i);
        std::size_t piece = (PIECE_BYTES - (address & (PIECE_BYTES - 1))) / sizeof(T);
        piece = std::min(std::max<std::size_t>(piece, 1), n - i);
        if (memory::isResident(dst + i)) {
            any_null |= copyVectors(src + i, dst + i, piece, true);
            streamed = true;
        } else {
            std::memcpy(dst + i, src + i, piece * sizeof(T));
            any_null |= scanVectors(dst + i, piece);
        }
        i += piece;
    }
    if (streamed) _mm_sfence();
    return any_null;
}

}  // namespace simd

template <class T>
inline bool copyRun(const T* __restrict src, T* __restrict dst, std::size_t n) {
    return simd::copyRun(src, dst, n);
}
#else
template <class T>
inline bool copyRun(const T* __restrict src, T* __restrict dst, std::size_t n) {
    return copyRunPortable(src, dst, n);
}
#endif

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
