// Decimal arithmetic on unscaled values: rescaling with rounding, parsing and text.
#include "kva/core/decimal_math.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "kva/core/exceptions.h"
#include "kva/core/types.h"

namespace kva::decimal {

namespace {

using u128 = unsigned __int128;
// All ones shifted right by one gives the largest signed 128-bit value.
constexpr __int128 I128_MAX = static_cast<__int128>(~static_cast<u128>(0) >> 1);

// Holds 10^0 to 10^38, built at compile time. 10^38 still fits a signed 128-bit value, which is
// about 1.7e38.
struct Pow10Table {
    __int128 values[39];
    constexpr Pow10Table() : values() {
        values[0] = 1;
        for (int i = 1; i < 39; ++i) values[i] = values[i - 1] * 10;
    }
};
constexpr Pow10Table POW10;

// The null (minimum) of each width is not a value, so the valid range is symmetric.
template <class U>
constexpr __int128 maxOf() {
    // For example, the 32-bit range accepted is plus or minus 2147483647.
    if constexpr (sizeof(U) == 16) return I128_MAX;
    else return std::numeric_limits<U>::max();
}

template <class U>
bool fits(__int128 v, U& out) {
    if (v > maxOf<U>() || v < -maxOf<U>()) return false;
    out = static_cast<U>(v);
    return true;
}

template <class U>
bool rescaleImpl(__int128 raw, int from_scale, int to_scale, U& out) {
    // Negative scales are never valid.
    if (from_scale < 0 || to_scale < 0) return false;
    if (to_scale >= from_scale) {
        int diff = to_scale - from_scale;
        // Zero fits at any upscale, so it is handled before the table lookup that limits diff to
        // 38.
        if (raw == 0) return fits<U>(0, out);
        if (diff > 38) return false;
        __int128 p = POW10.values[diff];
        // The bound is checked before multiplying so the signed product cannot overflow. For
        // example, with diff 2 the magnitude of raw must be at most I128_MAX / 100.
        __int128 bound = I128_MAX / p;
        if (raw > bound || raw < -bound) return false;
        return fits<U>(raw * p, out);
    }
    int diff = from_scale - to_scale;
    // Dropping more than 38 digits always rounds to zero, because any 128-bit magnitude is below
    // half of 10^39.
    if (diff > 38) return fits<U>(0, out);
    __int128 p = POW10.values[diff];
    __int128 q = raw / p;
    __int128 r = raw % p;
    __int128 abs_r = r < 0 ? -r : r;
    // Rounds half away from zero on the truncated quotient. For example, raw -1235 with diff 1
    // gives q -123 and r -5, so q becomes -124. Comparing against p - abs_r avoids doubling the
    // remainder.
    if (abs_r >= p - abs_r) q += (raw < 0 ? -1 : 1);
    return fits<U>(q, out);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

template <class U>
bool parseImpl(const char* text, std::size_t len, int scale, U& out) {
    if (scale < 0) return false;
    std::size_t i = 0;
    while (i < len && isSpace(text[i])) ++i;
    while (len > i && isSpace(text[len - 1])) --len;
    // At most one leading sign is accepted, and it is applied only after the magnitude is built.
    bool negative = false;
    if (i < len && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Significant digits (leading zeros dropped) and the power of ten of the last one.
    char digits[80];
    // Only up to 80 significant digits are stored. Later digits before the point only raise the
    // exponent, and later digits after it are ignored.
    int ndigits = 0;
    long long exponent = 0;
    bool any_digit = false;
    bool seen_point = false;
    long long dropped = 0;  // digits past the buffer, before the point
    for (; i < len; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            any_digit = true;
            // Leading zeros are not stored, but after the point each one still lowers the
            // exponent. For example, "0.05" gives digit "5" with exponent -2.
            if (ndigits == 0 && c == '0') {
                if (seen_point) --exponent;
                continue;
            }
            if (ndigits < static_cast<int>(sizeof(digits))) {
                digits[ndigits++] = c;
                if (seen_point) --exponent;
            } else {
                if (!seen_point) ++dropped;
            }
        } else if (c == '.' && !seen_point) {
            seen_point = true;
        } else {
            // Any other character, including a second point, ends the mantissa.
            break;
        }
    }
    // Needs at least one digit, so "." and "e5" fail.
    if (!any_digit) return false;
    exponent += dropped;
    if (i < len) {
        // The only thing allowed after the mantissa is an exponent, which must contain digits.
        if (text[i] != 'e' && text[i] != 'E') return false;
        ++i;
        bool exp_negative = false;
        if (i < len && (text[i] == '+' || text[i] == '-')) {
            exp_negative = text[i] == '-';
            ++i;
        }
        if (i >= len) return false;
        long long e = 0;
        for (; i < len; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            // Accumulation stops once e reaches 100000, which keeps the exponent sum far from
            // overflow.
            if (e < 100000) e = e * 10 + (text[i] - '0');
        }
        exponent += exp_negative ? -e : e;
    }
    // All-zero input gives 0 whatever its sign or exponent.
    if (ndigits == 0) return fits<U>(0, out);
    // value = digits * 10^exponent; we want round(value * 10^scale).
    long long shift = exponent + scale;
    int keep = ndigits;
    bool round_up = false;
    if (shift < 0) {
        long long k = static_cast<long long>(ndigits) + shift;
        // A negative k means the value is below a tenth of a unit, so it rounds to zero. For
        // example, "0.0006" at scale 2 gives k = -1.
        if (k < 0) return fits<U>(0, out);
        keep = static_cast<int>(k);
        // Only the first discarded digit decides the rounding. Because the sign is applied later,
        // this rounds half away from zero.
        round_up = digits[keep] >= '5';
        shift = 0;
    }
    // More than 39 digits cannot fit 128 bits, so such results are rejected before building. The
    // checked arithmetic below catches the remaining overflows.
    if (keep + shift > 39) return false;
    __int128 v = 0;
    for (int d = 0; d < keep; ++d) {
        if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, digits[d] - '0', &v)) return false;
    }
    if (round_up && __builtin_add_overflow(v, 1, &v)) return false;
    for (long long s = 0; s < shift; ++s) {
        if (__builtin_mul_overflow(v, 10, &v)) return false;
    }
    return fits<U>(negative ? -v : v, out);
}

template <class U>
bool fromDoubleImpl(double value, int scale, U& out) {
    if (!std::isfinite(value)) return false;
    // Go through the shortest text of the double, so 1.005 rounds as the 1.005 it prints as.
    char buf[64];
    // Scientific format without a precision gives the shortest text that reads back as the same
    // double.
    auto result = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::scientific);
    return parseImpl<U>(buf, static_cast<std::size_t>(result.ptr - buf), scale, out);
}

}  // namespace

// The table only holds exponents 0 to 38, so n must stay in that range.
__int128 pow10(int n) { return POW10.values[n]; }

// Any type other than the three decimal widths has no valid scale.
bool isValidScale(int type, int scale) {
    switch (type) {
        case DT_DECIMAL32: return scale >= 0 && scale <= 9;
        case DT_DECIMAL64: return scale >= 0 && scale <= 18;
        case DT_DECIMAL128: return scale >= 0 && scale <= 38;
        default: return false;
    }
}

void checkScale(int type, int scale) {
    if (isValidScale(type, scale)) return;
    // The bound in the message is 38 for any non-32/64 type, including non-decimal ones.
    int max = type == DT_DECIMAL32 ? 9 : type == DT_DECIMAL64 ? 18 : 38;
    throw RuntimeException("Scale out of bound (valid range: [0, " + std::to_string(max) +
                           "], but get: " + std::to_string(scale) + ")");
}

// Each overload only picks the output width. Range checks and rounding happen in the shared
// template.
bool rescale(__int128 raw, int from_scale, int to_scale, int& out) {
    return rescaleImpl(raw, from_scale, to_scale, out);
}
bool rescale(__int128 raw, int from_scale, int to_scale, long long& out) {
    return rescaleImpl(raw, from_scale, to_scale, out);
}
bool rescale(__int128 raw, int from_scale, int to_scale, __int128& out) {
    return rescaleImpl(raw, from_scale, to_scale, out);
}

bool fromDouble(double value, int scale, int& out) { return fromDoubleImpl(value, scale, out); }
bool fromDouble(double value, int scale, long long& out) { return fromDoubleImpl(value, scale, out); }
bool fromDouble(double value, int scale, __int128& out) { return fromDoubleImpl(value, scale, out); }

bool parse(const char* text, std::size_t len, int scale, int& out) { return parseImpl(text, len, scale, out); }
bool parse(const char* text, std::size_t len, int scale, long long& out) {
    return parseImpl(text, len, scale, out);
}
bool parse(const char* text, std::size_t len, int scale, __int128& out) {
    return parseImpl(text, len, scale, out);
}

std::string toString(__int128 raw, int scale) {
    bool negative = raw < 0;
    // Negating in unsigned arithmetic handles the 128-bit minimum without overflow.
    u128 mag = negative ? static_cast<u128>(0) - static_cast<u128>(raw) : static_cast<u128>(raw);
    char digits[48];
    int n = 0;
    // A do-while loop ensures zero still emits one digit.
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(mag % 10));
        mag /= 10;
    } while (mag != 0);
    while (n <= scale) digits[n++] = '0';
    std::string out;
    out.reserve(static_cast<std::size_t>(n) + 2);
    if (negative) out.push_back('-');
    for (int i = n - 1; i >= 0; --i) {
        out.push_back(digits[i]);
        // The point is placed after the digit for 10^scale. For example, raw -12345 at scale 2
        // prints as "-123.45".
        if (i == scale && scale > 0) out.push_back('.');
    }
    return out;
}

double toDouble(__int128 raw, int scale) {
    static constexpr double EXACT_POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Integers below 2^53 in magnitude and powers 10^0 to 10^22 are exact doubles.
    constexpr __int128 EXACT = static_cast<__int128>(1) << 53;
    if (scale >= 0 && scale <= 22 && raw < EXACT && raw > -EXACT) {
        // Both operands are exact doubles, so one division rounds correctly.
        return static_cast<double>(static_cast<long long>(raw)) / EXACT_POW10[scale];
    }
    // Larger values or scales fall back to parsing the exact decimal text with strtod.
    std::string text = toString(raw, scale);
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace kva::decimal
