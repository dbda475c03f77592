// Engine scalars built from C values: plain constructors and the typed conversions with
// their type and range checks.
//
// Plain constructors cannot fail (except for memory). The typed conversions
// createScalarFrom* take a source value, the name of its Python type (for messages) and a
// hint, try the hinted target and raise DataError with "Cannot convert <name> to <type>."
// (code 1) or "<name> cannot be converted because it exceeds the range of <type>." (code 2).
// Decimal constructors answer an empty pointer when the engine refuses the value; the
// typed conversions turn that into an error.
#pragma once

#include <string>

#include "convert/type_hint.h"
#include "kva/fwd.h"

namespace converter {

kva::ConstantSP createBool(int value);
kva::ConstantSP createChar(int value);
kva::ConstantSP createShort(int value);
kva::ConstantSP createInt(int value);
kva::ConstantSP createLong(long long value);
kva::ConstantSP createFloat(float value);
/// NaN and infinities become the DOUBLE null.
kva::ConstantSP createDouble(double value);
kva::ConstantSP createString(const std::string& text);
kva::ConstantSP createBlob(const std::string& bytes);
kva::ConstantSP createDate(int days);
kva::ConstantSP createDate(int year, int month, int day);
kva::ConstantSP createMonth(int months);
kva::ConstantSP createMonth(int year, int month);
kva::ConstantSP createTime(int milliseconds);
kva::ConstantSP createTime(int hour, int minute, int second, int millisecond);
kva::ConstantSP createMinute(int minutes);
kva::ConstantSP createMinute(int hour, int minute);
kva::ConstantSP createSecond(int seconds);
kva::ConstantSP createSecond(int hour, int minute, int second);
kva::ConstantSP createNanoTime(long long nanoseconds);
kva::ConstantSP createNanoTime(int hour, int minute, int second, int nanosecond);
kva::ConstantSP createDateTime(int seconds);
kva::ConstantSP createDateTime(int year, int month, int day, int hour, int minute, int second);
kva::ConstantSP createTimestamp(long long milliseconds);
kva::ConstantSP createTimestamp(int year, int month, int day, int hour, int minute, int second, int millisecond);
kva::ConstantSP createNanoTimestamp(long long nanoseconds);
kva::ConstantSP createNanoTimestamp(int year, int month, int day, int hour, int minute, int second,
                                    int nanosecond);
kva::ConstantSP createDateHour(int hours);
kva::ConstantSP createDateHour(int year, int month, int day, int hour);

// Decimals: empty when the engine refuses the value or the scale is outside the width's
// range (DECIMAL32 0-9, DECIMAL64 0-18, DECIMAL128 0-38).
kva::ConstantSP createDecimal32FromFloat(int scale, float value);
kva::ConstantSP createDecimal64FromFloat(int scale, float value);
kva::ConstantSP createDecimal128FromFloat(int scale, float value);
kva::ConstantSP createDecimal32FromDouble(int scale, double value);
kva::ConstantSP createDecimal64FromDouble(int scale, double value);
kva::ConstantSP createDecimal128FromDouble(int scale, double value);
/// scale TypeHint::NO_SCALE takes the count of characters after the first '.'.
kva::ConstantSP createDecimal32FromString(int scale, const char* text);
kva::ConstantSP createDecimal64FromString(int scale, const char* text);
kva::ConstantSP createDecimal128FromString(int scale, const char* text);
/// unscaled: value already is the unscaled decimal; else it is multiplied by 10^scale.
kva::ConstantSP createDecimal32FromInt(int scale, int value, bool unscaled);
kva::ConstantSP createDecimal64FromLong(int scale, long long value, bool unscaled);
kva::ConstantSP createDecimal128FromInt128(int scale, __int128 value, bool unscaled);

/// Characters after the first '.' of text (0 for none or a null pointer).
int countFractionDigits(const char* text);

// Typed conversions. record (may be null) receives the error code and text before a raise.
kva::ConstantSP createScalarFromBool(const TypeHint& hint, const char* name, bool value, ErrorInfo* record);
kva::ConstantSP createScalarFromChar(const TypeHint& hint, const char* name, signed char value, ErrorInfo* record,
                                     bool unscaled);
kva::ConstantSP createScalarFromShort(const TypeHint& hint, const char* name, short value, ErrorInfo* record,
                                      bool unscaled);
kva::ConstantSP createScalarFromInt(const TypeHint& hint, const char* name, int value, ErrorInfo* record,
                                    bool unscaled);
kva::ConstantSP createScalarFromLong(const TypeHint& hint, const char* name, long long value, ErrorInfo* record,
                                     bool unscaled);
kva::ConstantSP createScalarFromInt128(const TypeHint& hint, const char* name, const __int128& value,
                                       ErrorInfo* record, bool unscaled);
/// NaN and infinities give the null of the hinted type.
kva::ConstantSP createScalarFromFloat(const TypeHint& hint, const char* name, float value, ErrorInfo* record);
kva::ConstantSP createScalarFromDouble(const TypeHint& hint, const char* name, double value, ErrorInfo* record);
/// Text under any hint: parsed for temporal, UUID, IPADDR, INT128, DECIMAL and CHAR targets,
/// kept for STRING, BLOB and SYMBOL; the empty text is the null of the hint.
kva::ConstantSP createScalarFromString(const TypeHint& hint, const char* name, const std::string& text,
                                       ErrorInfo* record);
kva::ConstantSP parseScalarFromString(const TypeHint& hint, const char* name, const std::string& text,
                                      ErrorInfo* record);

/// The null of the hinted type (VOID for unknown and VOID); raises "Cannot create a null
/// Constant with data type T." when the engine has none.
kva::ConstantSP createNullConstant(const TypeHint& hint);
/// A SYMBOL scalar holding text.
kva::ConstantSP createSymbolConstant(const std::string& text);

}  // namespace converter
