// Decimal arithmetic on unscaled values: powers of ten, rescaling, conversion and text.
//
// Every function answers false instead of throwing; rounding is half away from zero.
// Nulls (the width's minimum) are not special here: callers test them first.
#pragma once

#include <cstddef>
#include <string>

namespace kva::decimal {

/// The largest scale of a width: 9, 18 or 38.
constexpr int maxScale(int width_bytes) { return width_bytes == 4 ? 9 : width_bytes == 8 ? 18 : 38; }
/// 10 to the power n, 0 <= n <= 38.
__int128 pow10(int n);
/// Throw RuntimeException unless scale is valid for the decimal type code.
void checkScale(int type, int scale);
/// True when scale is valid for the decimal type code.
bool isValidScale(int type, int scale);

/// raw at from_scale rescaled to to_scale into out; false when it does not fit.
bool rescale(__int128 raw, int from_scale, int to_scale, int& out);
bool rescale(__int128 raw, int from_scale, int to_scale, long long& out);
bool rescale(__int128 raw, int from_scale, int to_scale, __int128& out);

/// value * 10^scale rounded; false for NaN, infinities and values out of range.
bool fromDouble(double value, int scale, int& out);
bool fromDouble(double value, int scale, long long& out);
bool fromDouble(double value, int scale, __int128& out);

/// Parse "[-+]digits[.digits][e[-+]digits]" into scale; extra digits are rounded.
bool parse(const char* text, std::size_t len, int scale, int& out);
bool parse(const char* text, std::size_t len, int scale, long long& out);
bool parse(const char* text, std::size_t len, int scale, __int128& out);

/// Text with exactly scale digits after the point (no null test).
std::string toString(__int128 raw, int scale);
/// raw / 10^scale as a double.
double toDouble(__int128 raw, int scale);

}  // namespace kva::decimal
