// Conversions between the storage types of scalars, null-aware (private to core/).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "kva/core/types.h"

namespace kva::detail {

using ::kva::nullOf;

/// True for the null sentinel of T; a NaN float or double counts as null too.
template <class T>
inline bool isNullOf(T v) {
    if constexpr (std::is_floating_point_v<T>) return v == nullOf<T>() || std::isnan(v);
    else return v == nullOf<T>();
}

/// Convert a non-null value. Integer narrowing keeps the low bits; floating to integer
/// truncates toward zero and gives the target's null for NaN or out of range; a double
/// beyond the float range gives the float null.
template <class To, class From>
inline To convertValue(From v) {
    if constexpr (std::is_same_v<To, From>) {
        return v;
    } else if constexpr (std::is_floating_point_v<To>) {
        if constexpr (std::is_same_v<To, float> && std::is_same_v<From, double>) {
            if (!(std::fabs(v) <= static_cast<double>(FLT_MAX))) return FLOAT_NULL;
        }
        return static_cast<To>(v);
    } else if constexpr (std::is_floating_point_v<From>) {
        double d = std::trunc(static_cast<double>(v));
        if (std::isnan(d)) return nullOf<To>();
        if constexpr (sizeof(To) >= 8) {
            if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return nullOf<To>();
        } else {
            constexpr double lo = static_cast<double>(std::numeric_limits<To>::min());
            constexpr double hi = static_cast<double>(std::numeric_limits<To>::max());
            if (!(d >= lo && d <= hi)) return nullOf<To>();
        }
        return static_cast<To>(d);
    } else {
        return static_cast<To>(v);
    }
}

/// Null-aware conversion: the source's null becomes the target's null.
template <class To, class From>
inline To convertNullable(From v) {
    return isNullOf(v) ? nullOf<To>() : convertValue<To>(v);
}

/// Little-endian byte writes for the code forms.
template <class T>
inline void appendLittleEndian(std::string& out, T v) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    out.append(bytes, sizeof(T));
}

/// Copy a value's bytes in pieces for the byte serializer; see Constant::serialize.
inline int serializeBytes(const void* value, int width, char* buf, int buf_size, int offset, int& num_element,
                          int& partial) {
    int n = width - offset;
    if (n < 0 || offset < 0) return -1;
    if (buf_size < n) {
        std::memcpy(buf, static_cast<const char*>(value) + offset, static_cast<std::size_t>(buf_size));
        num_element = 0;
        partial = offset + buf_size;
        return buf_size;
    }
    std::memcpy(buf, static_cast<const char*>(value) + offset, static_cast<std::size_t>(n));
    num_element = 1;
    partial = 0;
    return n;
}

/// A 64-bit mix for hashing.
inline std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

/// Hash of a byte range (FNV-1a, then mixed).
inline std::uint64_t hashBytes(const void* data, std::size_t len) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::uint64_t h = 1469598103934665603ULL;
    for (std::size_t i = 0; i < len; ++i) {
        h ^= p[i];
        h *= 1099511628211ULL;
    }
    return mix64(h);
}

}  // namespace kva::detail
