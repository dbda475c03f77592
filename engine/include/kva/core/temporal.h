// Unit conversions, text forms and parsing shared by every temporal type.
//
// Temporal values are zone-less local times. Conversions between two types of different
// resolution floor toward negative infinity, so a moment before 1970 lands in the unit
// that contains it; nulls stay null.
#pragma once

#include <cstddef>
#include <string>

#include "kva/fwd.h"

namespace kva::temporal {

/// True for DATE, MONTH, TIME, MINUTE, SECOND, DATETIME, TIMESTAMP, NANOTIME,
/// NANOTIMESTAMP and DATEHOUR.
bool isTemporal(int type);
/// True for the types that hold a date (all temporal types but TIME, MINUTE, SECOND,
/// NANOTIME).
bool hasDate(int type);
/// True for the types that hold a time of day (all but DATE and MONTH).
bool hasTime(int type);
/// Convert a count of from_type into a count of to_type. LONG_NULL and INT_NULL stay
/// LONG_NULL. Throws RuntimeException naming both types for a pair that has no meaning
/// (a time of day to a type that needs a date, MONTH to a time of day, non-temporal types).
long long convert(int from_type, int to_type, long long value);
/// The text form of a count of type; "" for null.
std::string toString(int type, long long value);
/// A new scalar of type read from text, or an empty pointer when the text is not one.
ConstantSP parse(int type, const std::string& text);
/// The count of type read from text into value; false when the text is not one.
bool parse(int type, const char* text, std::size_t len, long long& value);

}  // namespace kva::temporal
