// Python datetime, Decimal and int objects read into engine values.
//
// Time zones: an aware datetime is converted to UTC first (utcoffset subtracted), so two
// spellings of one instant give the same engine value; a naive datetime is taken as it
// stands. Engine temporal values carry no zone.
#pragma once

#include <pybind11/pybind11.h>

#include "convert/type_hint.h"
#include "kva/fwd.h"

namespace converter {

/// A datetime.datetime (pandas.Timestamp included) as the hinted temporal type.
kva::ConstantSP createTemporalFromDatetime(pybind11::handle datetime, const TypeHint& hint);
/// A datetime.date as the hinted temporal type.
kva::ConstantSP createTemporalFromDate(pybind11::handle date, const TypeHint& hint);
/// A datetime.time as the hinted temporal type (MONTH gives its null).
kva::ConstantSP createTemporalFromTime(pybind11::handle time, const TypeHint& hint);

/// The unscaled value of a decimal.Decimal at scale (NO_SCALE: its own digits). Digits
/// beyond the scale are dropped (truncation toward zero). A NaN or infinity sets
/// not_finite and gives T's minimum; a value beyond T raises "Decimal math overflow.".
template <class T>
T pyDecimalToUnscaled(pybind11::handle decimal, bool& not_finite, int scale);

extern template int pyDecimalToUnscaled<int>(pybind11::handle, bool&, int);
extern template long long pyDecimalToUnscaled<long long>(pybind11::handle, bool&, int);
extern template __int128 pyDecimalToUnscaled<__int128>(pybind11::handle, bool&, int);

/// A Python int as a signed 128-bit integer; false when it does not fit (no error pending).
bool pyIntToInt128(pybind11::handle value, __int128& out);

}  // namespace converter
