// Engine scalars: VOID, the numeric and temporal scalars, strings, 16-byte values,
// durations, decimals and named integers.
//
// Nulls: integers and temporal counts use the minimum of their width, FLOAT and DOUBLE use
// -FLT_MAX and -DBL_MAX (a NaN FLOAT also reads as null), strings are null when empty.
// UUID, IPADDR and INT128 are null when all 16 bytes are zero; COMPLEX and POINT are null
// when either component is the DOUBLE null (setNull writes both). Every typed getter maps
// a null to the asked type's null and every setter maps the given type's null to ours.
//
// Scalars have no lock: reads from any thread, no writes concurrent with other access.
#pragma once

#include <cstdint>
#include <string>

#include "kva/core/constant.h"

namespace kva {

/// The VOID value: a null that becomes the null of whatever it is converted to.
class Void : public Constant {
public:
    Void();
    /// explicit_null: written as NULL by a script; is_default: the default-argument marker.
    Void(bool explicit_null, bool is_default);

    bool isExplicitNull() const noexcept { return explicit_null_; }
    bool isDefault() const noexcept { return is_default_; }

    using Constant::getBool;
    using Constant::getChar;
    using Constant::getShort;
    using Constant::getInt;
    using Constant::getLong;
    using Constant::getIndex;
    using Constant::getFloat;
    using Constant::getDouble;
    using Constant::getString;
    using Constant::isNull;
    using Constant::isValid;
    using Constant::getDecimal32;
    using Constant::getDecimal64;
    using Constant::getDecimal128;
    using Constant::serialize;

    std::string getString() const override { return std::string(); }
    std::string getScript() const override;
    bool isNull() const override { return true; }
    char getBool() const override { return CHAR_NULL; }
    char getChar() const override { return CHAR_NULL; }
    short getShort() const override { return SHORT_NULL; }
    int getInt() const override { return INT_NULL; }
    long long getLong() const override { return LONG_NULL; }
    INDEX getIndex() const override { return INDEX_NULL; }
    float getFloat() const override { return FLOAT_NULL; }
    double getDouble() const override { return DOUBLE_NULL; }
    Guid getInt128() const override { return Guid(); }
    const unsigned char* getBinary() const override;
    int getDecimal32(int scale) const override;
    long long getDecimal64(int scale) const override;
    __int128 getDecimal128(int scale) const override;

    bool isNull(INDEX start, int len, char* buf) const override;
    bool isValid(INDEX start, int len, char* buf) const override;
    bool getBool(INDEX start, int len, char* buf) const override;
    bool getChar(INDEX start, int len, char* buf) const override;
    bool getShort(INDEX start, int len, short* buf) const override;
    bool getInt(INDEX start, int len, int* buf) const override;
    bool getLong(INDEX start, int len, long long* buf) const override;
    bool getIndex(INDEX start, int len, INDEX* buf) const override;
    bool getFloat(INDEX start, int len, float* buf) const override;
    bool getDouble(INDEX start, int len, double* buf) const override;
    bool getString(INDEX start, int len, std::string_view* buf) const override;
    bool getBinary(INDEX start, int len, int unit_length, unsigned char* buf) const override;
    bool getDecimal32(INDEX start, int len, int scale, int* buf) const override;
    bool getDecimal64(INDEX start, int len, int scale, long long* buf) const override;
    bool getDecimal128(INDEX start, int len, int scale, __int128* buf) const override;
    const char* getBoolConst(INDEX start, int len, char* buf) const override;
    const char* getCharConst(INDEX start, int len, char* buf) const override;
    const short* getShortConst(INDEX start, int len, short* buf) const override;
    const int* getIntConst(INDEX start, int len, int* buf) const override;
    const long long* getLongConst(INDEX start, int len, long long* buf) const override;
    const INDEX* getIndexConst(INDEX start, int len, INDEX* buf) const override;
    const float* getFloatConst(INDEX start, int len, float* buf) const override;
    const double* getDoubleConst(INDEX start, int len, double* buf) const override;

    std::uint64_t hash() const override;
    /// True for any VOID value.
    bool equal(const ConstantSP& value) const override;
    int compare(INDEX index, const ConstantSP& target) const override;
    void serialize(ByteArrayCodeBuffer& buffer) const override;
    long long getAllocatedMemory() const override { return 16; }
    DATA_TYPE getStorageType() const override { return DT_VOID; }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;

private:
    bool explicit_null_;
    bool is_default_;
};

/// The shared body of every scalar held as one number of type T (char, short, int,
/// long long, float or double).
template <class T>
class AbstractScalar : public Constant {
public:
    AbstractScalar(DATA_TYPE type, DATA_CATEGORY category, T value)
        : Constant(DF_SCALAR, type, category), val_(value) {}

    /// The stored number, null sentinel included.
    T getRawValue() const noexcept { return val_; }
    void setRawValue(T value) noexcept { val_ = value; }
    /// The null sentinel of T.
    static T nullValue() noexcept;

    using Constant::getBool;
    using Constant::getChar;
    using Constant::getShort;
    using Constant::getInt;
    using Constant::getLong;
    using Constant::getIndex;
    using Constant::getFloat;
    using Constant::getDouble;
    using Constant::getString;
    using Constant::getScript;
    using Constant::isNull;
    using Constant::isValid;
    using Constant::getDecimal32;
    using Constant::getDecimal64;
    using Constant::getDecimal128;
    using Constant::setBool;
    using Constant::setChar;
    using Constant::setShort;
    using Constant::setInt;
    using Constant::setLong;
    using Constant::setIndex;
    using Constant::setFloat;
    using Constant::setDouble;
    using Constant::setNull;
    using Constant::setDecimal32;
    using Constant::setDecimal64;
    using Constant::setDecimal128;
    using Constant::get;
    using Constant::set;
    using Constant::serialize;

    std::string getScript() const override;
    std::string getScript(Heap* heap) const override;
    char getBool() const override;
    char getChar() const override;
    short getShort() const override;
    int getInt() const override;
    long long getLong() const override;
    INDEX getIndex() const override;
    float getFloat() const override;
    double getDouble() const override;
    bool isNull() const override;
    int getDecimal32(int scale) const override;
    long long getDecimal64(int scale) const override;
    __int128 getDecimal128(int scale) const override;

    void setBool(char v) override;
    void setChar(char v) override;
    void setShort(short v) override;
    void setInt(int v) override;
    void setLong(long long v) override;
    void setIndex(INDEX v) override;
    void setFloat(float v) override;
    void setDouble(double v) override;
    void setNull() override;

    int getDecimal32(INDEX index, int scale) const override;
    long long getDecimal64(INDEX index, int scale) const override;
    __int128 getDecimal128(INDEX index, int scale) const override;

    ConstantSP get(const ConstantSP& index) const override;

    bool isNull(INDEX start, int len, char* buf) const override;
    bool isValid(INDEX start, int len, char* buf) const override;
    bool getBool(INDEX start, int len, char* buf) const override;
    bool getChar(INDEX start, int len, char* buf) const override;
    bool getShort(INDEX start, int len, short* buf) const override;
    bool getInt(INDEX start, int len, int* buf) const override;
    bool getLong(INDEX start, int len, long long* buf) const override;
    bool getIndex(INDEX start, int len, INDEX* buf) const override;
    bool getFloat(INDEX start, int len, float* buf) const override;
    bool getDouble(INDEX start, int len, double* buf) const override;
    bool getDecimal32(INDEX start, int len, int scale, int* buf) const override;
    bool getDecimal64(INDEX start, int len, int scale, long long* buf) const override;
    bool getDecimal128(INDEX start, int len, int scale, __int128* buf) const override;

    bool isNull(const INDEX* indices, int len, char* buf) const override;
    bool isValid(const INDEX* indices, int len, char* buf) const override;
    bool getBool(const INDEX* indices, int len, char* buf) const override;
    bool getChar(const INDEX* indices, int len, char* buf) const override;
    bool getShort(const INDEX* indices, int len, short* buf) const override;
    bool getInt(const INDEX* indices, int len, int* buf) const override;
    bool getLong(const INDEX* indices, int len, long long* buf) const override;
    bool getIndex(const INDEX* indices, int len, INDEX* buf) const override;
    bool getFloat(const INDEX* indices, int len, float* buf) const override;
    bool getDouble(const INDEX* indices, int len, double* buf) const override;
    bool getDecimal32(const INDEX* indices, int len, int scale, int* buf) const override;
    bool getDecimal64(const INDEX* indices, int len, int scale, long long* buf) const override;
    bool getDecimal128(const INDEX* indices, int len, int scale, __int128* buf) const override;

    const char* getBoolConst(INDEX start, int len, char* buf) const override;
    const char* getCharConst(INDEX start, int len, char* buf) const override;
    const short* getShortConst(INDEX start, int len, short* buf) const override;
    const int* getIntConst(INDEX start, int len, int* buf) const override;
    const long long* getLongConst(INDEX start, int len, long long* buf) const override;
    const INDEX* getIndexConst(INDEX start, int len, INDEX* buf) const override;
    const float* getFloatConst(INDEX start, int len, float* buf) const override;
    const double* getDoubleConst(INDEX start, int len, double* buf) const override;
    const int* getDecimal32Const(INDEX start, int len, int scale, int* buf) const override;
    const long long* getDecimal64Const(INDEX start, int len, int scale, long long* buf) const override;
    const __int128* getDecimal128Const(INDEX start, int len, int scale, __int128* buf) const override;

    char* getBoolBuffer(INDEX start, int len, char* buf) const override;
    char* getCharBuffer(INDEX start, int len, char* buf) const override;
    short* getShortBuffer(INDEX start, int len, short* buf) const override;
    int* getIntBuffer(INDEX start, int len, int* buf) const override;
    long long* getLongBuffer(INDEX start, int len, long long* buf) const override;
    INDEX* getIndexBuffer(INDEX start, int len, INDEX* buf) const override;
    float* getFloatBuffer(INDEX start, int len, float* buf) const override;
    double* getDoubleBuffer(INDEX start, int len, double* buf) const override;
    int* getDecimal32Buffer(INDEX start, int len, int scale, int* buf) const override;
    long long* getDecimal64Buffer(INDEX start, int len, int scale, long long* buf) const override;
    __int128* getDecimal128Buffer(INDEX start, int len, int scale, __int128* buf) const override;

    /// Code form: byte 0, the type code as 2 bytes, then the value bytes, little-endian.
    void serialize(ByteArrayCodeBuffer& buffer) const override;
    int serialize(char* buf, int buf_size, INDEX index_start, int offset, int& num_element,
                  int& partial) const override;
    void nullFill(const ConstantSP& value) override;

    void setDecimal32(INDEX index, int scale, int v) override;
    void setDecimal64(INDEX index, int scale, long long v) override;
    void setDecimal128(INDEX index, int scale, __int128 v) override;

    bool set(INDEX index, const ConstantSP& value, INDEX value_index) override;
    bool assign(const ConstantSP& value) override;

    bool setBool(INDEX start, int len, const char* buf) override;
    bool setChar(INDEX start, int len, const char* buf) override;
    bool setShort(INDEX start, int len, const short* buf) override;
    bool setInt(INDEX start, int len, const int* buf) override;
    bool setLong(INDEX start, int len, const long long* buf) override;
    bool setFloat(INDEX start, int len, const float* buf) override;
    bool setDouble(INDEX start, int len, const double* buf) override;
    bool setDecimal32(INDEX start, int len, int scale, const int* buf) override;
    bool setDecimal64(INDEX start, int len, int scale, const long long* buf) override;
    bool setDecimal128(INDEX start, int len, int scale, const __int128* buf) override;

    bool add(INDEX start, INDEX len, long long inc) override;
    bool add(INDEX start, INDEX len, double inc) override;
    int compare(INDEX index, const ConstantSP& target) const override;

    /// Value-based: equal to a scalar of the same category holding the same value.
    std::uint64_t hash() const override;
    bool equal(const ConstantSP& value) const override;

    long long getAllocatedMemory() const override;
    DATA_TYPE getStorageType() const override;

protected:
    /// Convert the value into len decimal units at scale; false on overflow or bad scale.
    template <class U>
    bool getDecimal(INDEX start, int len, int scale, U* buf) const;
    /// Store the first unit of a decimal run at scale; false unless len is 1 and it fits.
    template <class U>
    bool setDecimal(INDEX start, int len, int scale, const U* buf);

    T val_;
};

extern template class AbstractScalar<char>;
extern template class AbstractScalar<short>;
extern template class AbstractScalar<int>;
extern template class AbstractScalar<long long>;
extern template class AbstractScalar<float>;
extern template class AbstractScalar<double>;

/// BOOL (LOGICAL): any byte is kept as passed; CHAR_NULL is the null.
class Bool : public AbstractScalar<char> {
public:
    explicit Bool(char value = 0) : AbstractScalar<char>(DT_BOOL, LOGICAL, value) {}
    /// "true", "false", or "" for null.
    static std::string toString(char value);
    std::string getString() const override { return toString(val_); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// CHAR (INTEGRAL).
class Char : public AbstractScalar<char> {
public:
    explicit Char(char value = 0) : AbstractScalar<char>(DT_CHAR, INTEGRAL, value) {}
    /// The character when printable ASCII, else its number; "" for null.
    static std::string toString(char value);
    std::string getString() const override { return toString(val_); }
    /// 'a' for a printable character, else the number.
    std::string getScript() const override;
    using AbstractScalar<char>::getScript;
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// SHORT (INTEGRAL).
class Short : public AbstractScalar<short> {
public:
    explicit Short(short value = 0) : AbstractScalar<short>(DT_SHORT, INTEGRAL, value) {}
    static std::string toString(short value);
    std::string getString() const override { return toString(val_); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// INT (INTEGRAL); the base of the 32-bit temporal scalars and of EnumInt.
class Int : public AbstractScalar<int> {
public:
    explicit Int(int value = 0) : AbstractScalar<int>(DT_INT, INTEGRAL, value) {}
    static std::string toString(int value);
    std::string getString() const override { return toString(val_); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;

protected:
    Int(DATA_TYPE type, DATA_CATEGORY category, int value) : AbstractScalar<int>(type, category, value) {}
};

/// LONG (INTEGRAL); the base of the 64-bit temporal scalars.
class Long : public AbstractScalar<long long> {
public:
    explicit Long(long long value = 0) : AbstractScalar<long long>(DT_LONG, INTEGRAL, value) {}
    static std::string toString(long long value);
    std::string getString() const override { return toString(val_); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;

protected:
    Long(DATA_TYPE type, DATA_CATEGORY category, long long value)
        : AbstractScalar<long long>(type, category, value) {}
};

/// FLOAT (FLOATING): the float is kept as passed; NaN reads as null.
class Float : public AbstractScalar<float> {
public:
    explicit Float(float value = 0) : AbstractScalar<float>(DT_FLOAT, FLOATING, value) {}
    /// Shortest text that reads back to the same float; "" for null.
    static std::string toString(float value);
    std::string getString() const override { return toString(val_); }
    /// A literal that reads back as FLOAT ("1.5f").
    std::string getScript() const override;
    using AbstractScalar<float>::getScript;
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// DOUBLE (FLOATING): NaN and both infinities are stored as the null.
class Double : public AbstractScalar<double> {
public:
    explicit Double(double value = 0);
    /// Shortest text that reads back to the same double; "" for null.
    static std::string toString(double value);
    /// The stored double, without a null test.
    double getDouble() const override { return val_; }
    using AbstractScalar<double>::getDouble;
    std::string getString() const override { return toString(val_); }
    /// A literal that reads back as DOUBLE ("1.0").
    std::string getScript() const override;
    using AbstractScalar<double>::getScript;
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// Base of DATE, MONTH, TIME, MINUTE, SECOND, DATETIME and DATEHOUR: equality is
/// type-strict and the text is the type's own form.
class TemporalScalar : public Int {
public:
    /// True when value has this scalar's type code and its getInt() equals ours.
    bool equal(const ConstantSP& value) const override;
    std::uint64_t hash() const override;

protected:
    TemporalScalar(DATA_TYPE type, int value) : Int(type, TEMPORAL, value) {}
};

/// DATE: days since 1970.01.01. Text 2024.01.02.
class Date : public TemporalScalar {
public:
    explicit Date(int days = 0) : TemporalScalar(DT_DATE, days) {}
    /// An invalid y.m.d makes the null.
    Date(int year, int month, int day);
    static std::string toString(int days);
    static Constant* parseDate(const std::string& text);
    std::string getString() const override { return toString(val_); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// MONTH: months since year 0 (year * 12 + month - 1). Text 2024.01M.
class Month : public TemporalScalar {
public:
    explicit Month(int months = 23999) : TemporalScalar(DT_MONTH, months) {}
    /// A month outside 1..12 makes the null.
    Month(int year, int month);
    static std::string toString(int months);
    static Constant* parseMonth(const std::string& text);
    std::string getString() const override { return toString(val_); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// TIME: milliseconds since midnight. Text 13:30:10.008.
class Time : public TemporalScalar {
public:
    explicit Time(int milliseconds = 0) : TemporalScalar(DT_TIME, milliseconds) {}
    Time(int hour, int minute, int second, int millisecond);
    static std::string toString(int milliseconds);
    static Constant* parseTime(const std::string& text);
    std::string getString() const override { return toString(val_); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// MINUTE: minutes since midnight. Text 13:30m.
class Minute : public TemporalScalar {
public:
    explicit Minute(int minutes = 0) : TemporalScalar(DT_MINUTE, minutes) {}
    Minute(int hour, int minute);
    static std::string toString(int minutes);
    static Constant* parseMinute(const std::string& text);
    std::string getString() const override { return toString(val_); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// SECOND: seconds since midnight. Text 13:30:10.
class Second : public TemporalScalar {
public:
    explicit Second(int seconds = 0) : TemporalScalar(DT_SECOND, seconds) {}
    Second(int hour, int minute, int second);
    static std::string toString(int seconds);
    static Constant* parseSecond(const std::string& text);
    std::string getString() const override { return toString(val_); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// DATETIME: seconds since 1970.01.01T00:00:00. Text 2024.01.02T13:30:10.
class DateTime : public TemporalScalar {
public:
    explicit DateTime(int seconds = 0) : TemporalScalar(DT_DATETIME, seconds) {}
    /// Invalid fields or a moment outside the 32-bit range make the null.
    DateTime(int year, int month, int day, int hour, int minute, int second);
    static std::string toString(int seconds);
    static Constant* parseDateTime(const std::string& text);
    std::string getString() const override { return toString(val_); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// DATEHOUR: hours since 1970.01.01T00. Text 2024.01.02T13.
class DateHour : public TemporalScalar {
public:
    explicit DateHour(int hours = 0) : TemporalScalar(DT_DATEHOUR, hours) {}
    DateHour(int year, int month, int day, int hour);
    static std::string toString(int hours);
    static Constant* parseDateHour(const std::string& text);
    std::string getString() const override { return toString(val_); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// Base of the 64-bit temporal scalars: type-strict equality.
class LongTemporalScalar : public Long {
public:
    bool equal(const ConstantSP& value) const override;
    std::uint64_t hash() const override;

protected:
    LongTemporalScalar(DATA_TYPE type, long long value) : Long(type, TEMPORAL, value) {}
};

/// TIMESTAMP: milliseconds since 1970.01.01T00:00:00. Text 2024.01.02T13:30:10.008.
class Timestamp : public LongTemporalScalar {
public:
    explicit Timestamp(long long milliseconds = 0) : LongTemporalScalar(DT_TIMESTAMP, milliseconds) {}
    Timestamp(int year, int month, int day, int hour, int minute, int second, int millisecond);
    static std::string toString(long long milliseconds);
    static Constant* parseTimestamp(const std::string& text);
    std::string getString() const override { return toString(val_); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// NANOTIME: nanoseconds since midnight. Text 13:30:10.008007006.
class NanoTime : public LongTemporalScalar {
public:
    explicit NanoTime(long long nanoseconds = 0) : LongTemporalScalar(DT_NANOTIME, nanoseconds) {}
    NanoTime(int hour, int minute, int second, int nanosecond);
    static std::string toString(long long nanoseconds);
    static Constant* parseNanoTime(const std::string& text);
    std::string getString() const override { return toString(val_); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// NANOTIMESTAMP: nanoseconds since 1970.01.01T00:00:00. Text 2024.01.02T13:30:10.008007006.
class NanoTimestamp : public LongTemporalScalar {
public:
    explicit NanoTimestamp(long long nanoseconds = 0) : LongTemporalScalar(DT_NANOTIMESTAMP, nanoseconds) {}
    NanoTimestamp(int year, int month, int day, int hour, int minute, int second, int nanosecond);
    static std::string toString(long long nanoseconds);
    static Constant* parseNanoTimestamp(const std::string& text);
    std::string getString() const override { return toString(val_); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// An INT that prints as its name: the value of an enumeration member.
class EnumInt : public Int {
public:
    EnumInt(int value, std::string name) : Int(value), name_(std::move(name)) {}
    const std::string& getName() const noexcept { return name_; }
    std::string getString() const override { return name_; }
    std::string getScript() const override { return name_; }
    using Int::getScript;
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;

private:
    std::string name_;
};

/// STRING, BLOB (LITERAL) or SYMBOL scalar holding one KelvaString; null when empty.
class String : public Constant {
public:
    explicit String(KelvaString value, bool blob = false);
    explicit String(std::string value, bool blob = false);
    /// type is STRING, BLOB or SYMBOL.
    String(std::string value, DATA_TYPE type);
    String(KelvaString value, DATA_TYPE type);

    using Constant::getString;
    using Constant::getStringReference;
    using Constant::setString;
    using Constant::isNull;
    using Constant::isValid;
    using Constant::set;
    using Constant::serialize;

    std::string getString() const override { return value_.str(); }
    /// Quoted and escaped for STRING and BLOB; `name for a SYMBOL that is a name.
    std::string getScript() const override;
    const KelvaString& getStringReference() const override { return value_; }
    const KelvaString& getStringReference(INDEX) const override { return value_; }
    bool isNull() const override { return value_.empty(); }
    void setString(const std::string& v) override { value_.assign(v.data(), v.size()); }
    void setString(const KelvaString& v) override { value_ = v; }
    void setNull() override { value_.clear(); }

    bool isNull(INDEX start, int len, char* buf) const override;
    bool isValid(INDEX start, int len, char* buf) const override;
    bool isNull(const INDEX* indices, int len, char* buf) const override;
    bool isValid(const INDEX* indices, int len, char* buf) const override;
    bool getString(INDEX start, int len, std::string_view* buf) const override;
    bool getString(INDEX start, int len, char** buf) const override;
    bool getString(const INDEX* indices, int len, std::string_view* buf) const override;
    bool getString(const INDEX* indices, int len, char** buf) const override;
    const std::string_view* getStringConst(INDEX start, int len, std::string_view* buf) const override;
    char** getStringConst(INDEX start, int len, char** buf) const override;
    bool setString(INDEX start, int len, const std::string* buf) override;
    bool setString(INDEX start, int len, char* const* buf) override;

    void nullFill(const ConstantSP& value) override;
    bool set(INDEX index, const ConstantSP& value, INDEX value_index) override;
    /// Take the text of a LITERAL value; false for any other category.
    bool assign(const ConstantSP& value) override;
    int compare(INDEX index, const ConstantSP& target) const override;
    std::uint64_t hash() const override;
    /// True for a LITERAL value with the same text.
    bool equal(const ConstantSP& value) const override;

    /// Code form: 0, the type as 2 bytes, then the text and a NUL (BLOB: 4-byte length, bytes).
    void serialize(ByteArrayCodeBuffer& buffer) const override;
    int serialize(char* buf, int buf_size, INDEX index_start, int offset, int& num_element,
                  int& partial) const override;
    long long getAllocatedMemory() const override;
    DATA_TYPE getStorageType() const override;
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;

private:
    KelvaString value_;
};

/// INT128 (BINARY): 16 bytes, little-endian. Text: 32 lower-case hex digits, most
/// significant first. Null when all bytes are zero.
class Int128 : public Constant {
public:
    Int128();
    explicit Int128(const unsigned char* bytes);

    static std::string toString(const unsigned char* bytes);
    /// A new INT128 for 32 hex digits, or null.
    static Constant* parseInt128(const char* text, int len);
    /// Write the 16 bytes of 32 hex digits into buf; false when the text is not that.
    static bool parseInt128(const char* text, std::size_t len, unsigned char* buf);

    const Guid& getGuid() const noexcept { return value_; }
    const unsigned char* bytes() const noexcept { return value_.bytes; }

    using Constant::getInt128;
    using Constant::getBinary;
    using Constant::getString;
    using Constant::isNull;
    using Constant::isValid;
    using Constant::setBinary;
    using Constant::setNull;
    using Constant::set;
    using Constant::serialize;

    std::string getString() const override;
    std::string getScript() const override;
    Guid getInt128() const override { return value_; }
    const unsigned char* getBinary() const override { return value_.bytes; }
    bool isNull() const override;
    void setBinary(const unsigned char* bytes, int unit_length) override;
    void setNull() override;

    bool isNull(INDEX start, int len, char* buf) const override;
    bool isValid(INDEX start, int len, char* buf) const override;
    bool isNull(const INDEX* indices, int len, char* buf) const override;
    bool isValid(const INDEX* indices, int len, char* buf) const override;
    bool getBinary(INDEX start, int len, int unit_length, unsigned char* buf) const override;
    bool getBinary(const INDEX* indices, int len, int unit_length, unsigned char* buf) const override;
    const unsigned char* getBinaryConst(INDEX start, int len, int unit_length, unsigned char* buf) const override;
    unsigned char* getBinaryBuffer(INDEX start, int len, int unit_length, unsigned char* buf) const override;
    bool setBinary(INDEX start, int len, int unit_length, const unsigned char* buf) override;

    /// Code form: 0, the type as 2 bytes, the 16 value bytes as stored.
    void serialize(ByteArrayCodeBuffer& buffer) const override;
    int serialize(char* buf, int buf_size, INDEX index_start, int offset, int& num_element,
                  int& partial) const override;
    void nullFill(const ConstantSP& value) override;
    bool set(INDEX index, const ConstantSP& value, INDEX value_index) override;
    /// Take the 16 bytes of a value of the same type (or parse a STRING); false otherwise.
    bool assign(const ConstantSP& value) override;
    int compare(INDEX index, const ConstantSP& target) const override;
    std::uint64_t hash() const override;
    /// True for a value of the same type with the same bytes.
    bool equal(const ConstantSP& value) const override;

    long long getAllocatedMemory() const override { return 40; }
    DATA_TYPE getStorageType() const override { return DT_INT128; }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;

protected:
    Int128(DATA_TYPE type, DATA_CATEGORY category, const unsigned char* bytes);

    Guid value_;
};

/// UUID (BINARY). Text 8-4-4-4-12 lower-case hex, byte 15 first.
class Uuid : public Int128 {
public:
    /// random: a new version-4 id; otherwise the null (all zero).
    explicit Uuid(bool random = false);
    explicit Uuid(const unsigned char* bytes);
    static std::string toString(const unsigned char* bytes);
    static Constant* parseUuid(const char* text, int len);
    /// Write the bytes of a 36-character id into buf; false when malformed.
    static bool parseUuid(const char* text, std::size_t len, unsigned char* buf);
    std::string getString() const override { return toString(value_.bytes); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// Write the 36 characters of the id in bytes into buf (no NUL).
void guidToString(const unsigned char* bytes, char* buf36);
/// Parse 36 characters 8-4-4-4-12 into 16 bytes; false when malformed.
bool guidFromString(const char* text, unsigned char* bytes);

/// IPADDR (BINARY). IPv4 sits in the low 4 bytes (the address as a little-endian
/// number) with the rest zero and prints dotted; IPv6 fills the 16 bytes reversed and
/// prints in compressed form. A value whose top 12 bytes are zero prints as IPv4.
class IPAddr : public Int128 {
public:
    IPAddr();
    explicit IPAddr(const unsigned char* bytes);
    /// Malformed text makes the null.
    IPAddr(const char* text, int len);
    static std::string toString(const unsigned char* bytes);
    /// A new IPADDR, or null for malformed text.
    static Constant* parseIPAddr(const char* text, int len);
    static bool parseIPAddr(const char* text, std::size_t len, unsigned char* buf);
    std::string getString() const override { return toString(value_.bytes); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// Two doubles in 16 bytes (x at bytes 0-7, y at 8-15); null when either is the DOUBLE null.
class Double2 : public Int128 {
public:
    double x() const noexcept;
    double y() const noexcept;
    static bool isNullBytes(const unsigned char* bytes) noexcept;
    static void setNullBytes(unsigned char* bytes) noexcept;
    bool isNull() const override { return isNullBytes(value_.bytes); }
    using Int128::isNull;
    void setNull() override { setNullBytes(value_.bytes); }
    using Int128::setNull;
    /// complex(1, 2) or point(1, 2); the type name and NULL, NULL for null.
    std::string getScript() const override;
    /// Equal when the other value has the same type and both components are equal.
    bool equal(const ConstantSP& value) const override;
    std::uint64_t hash() const override;
    DATA_TYPE getStorageType() const override { return DT_INT128; }

protected:
    /// The null pair.
    explicit Double2(DATA_TYPE type);
    Double2(DATA_TYPE type, double x, double y);
    Double2(DATA_TYPE type, const unsigned char* bytes);
};

/// COMPLEX: real and imaginary parts. Text "1+2i", "1-2.5i"; "" for null.
class Complex : public Double2 {
public:
    Complex() : Double2(DT_COMPLEX) {}
    Complex(double real, double imag) : Double2(DT_COMPLEX, real, imag) {}
    explicit Complex(const unsigned char* bytes) : Double2(DT_COMPLEX, bytes) {}
    static std::string toString(const unsigned char* bytes);
    std::string getString() const override { return toString(value_.bytes); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// POINT: x and y. Text "(1, 2)"; "" for null.
class Point : public Double2 {
public:
    Point() : Double2(DT_POINT) {}
    Point(double x, double y) : Double2(DT_POINT, x, y) {}
    explicit Point(const unsigned char* bytes) : Double2(DT_POINT, bytes) {}
    static std::string toString(const unsigned char* bytes);
    std::string getString() const override { return toString(value_.bytes); }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
};

/// Null test and null write of one 16-byte unit of a UUID/IPADDR/INT128/COMPLEX/POINT type.
bool isNull16(int type, const unsigned char* bytes) noexcept;
void setNull16(int type, unsigned char* bytes) noexcept;

/// DURATION: a length and a unit. Text: the length and the unit's name
/// (ns us ms s m H d w M y B), e.g. "5m", "100ms", "2M". Category SYSTEM.
class Duration : public Constant {
public:
    Duration(DURATION_UNIT unit, int length);

    DURATION_UNIT getUnit() const noexcept { return unit_; }
    int getDuration() const noexcept { return length_; }
    /// The unit named by its text form ("h" is also taken for hours); throws RuntimeException.
    static DURATION_UNIT getDuration(const std::string& unit_name);
    static std::string getUnitString(DURATION_UNIT unit);
    /// A new DURATION for text like "5m" or "-3d", or null.
    static Constant* parseDuration(const std::string& text);
    /// Nanoseconds, microseconds, ..., weeks in one unit; -1 for months, years, business days.
    static long long unitNanoseconds(DURATION_UNIT unit);

    using Constant::getString;
    std::string getString() const override;
    bool isNull() const override { return length_ == INT_NULL; }
    using Constant::isNull;
    void setNull() override { length_ = INT_NULL; }
    using Constant::setNull;
    int getInt() const override { return length_; }
    using Constant::getInt;
    long long getLong() const override { return length_ == INT_NULL ? LONG_NULL : length_; }
    using Constant::getLong;
    std::uint64_t hash() const override;
    bool equal(const ConstantSP& value) const override;
    int compare(INDEX index, const ConstantSP& target) const override;
    using Constant::serialize;
    /// Code form: 0, the type as 2 bytes, the length (4 bytes), the unit (4 bytes).
    void serialize(ByteArrayCodeBuffer& buffer) const override;
    long long getAllocatedMemory() const override { return 24; }
    DATA_TYPE getStorageType() const override { return DT_DURATION; }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;

private:
    DURATION_UNIT unit_;
    int length_;
};

/// DECIMAL32/64/128 (DENARY): an unscaled value of width T and a scale (digits after
/// the point). Scales: 0..9, 0..18, 0..38. The null is the width's minimum. Rescaling
/// rounds half away from zero and throws RuntimeException on overflow.
template <class T>
class Decimal : public Constant {
public:
    /// Throws RuntimeException for a scale outside the width's range.
    explicit Decimal(int scale);
    Decimal(int scale, T raw);

    static int maxScale() noexcept;
    static T nullValue() noexcept;
    int getScale() const noexcept { return scale_; }
    T getRawData() const noexcept { return raw_; }
    void setRawData(T raw) noexcept { raw_ = raw; }
    /// Text with exactly scale digits after the point ("1.2300"); "" for null.
    static std::string toString(int scale, T raw);

    using Constant::getBool;
    using Constant::getChar;
    using Constant::getShort;
    using Constant::getInt;
    using Constant::getLong;
    using Constant::getIndex;
    using Constant::getFloat;
    using Constant::getDouble;
    using Constant::getString;
    using Constant::isNull;
    using Constant::isValid;
    using Constant::getDecimal32;
    using Constant::getDecimal64;
    using Constant::getDecimal128;
    using Constant::setDecimal32;
    using Constant::setDecimal64;
    using Constant::setDecimal128;
    using Constant::setString;
    using Constant::setNull;
    using Constant::set;
    using Constant::serialize;

    std::string getString() const override { return toString(scale_, raw_); }
    std::string getScript() const override;
    int getTypeScale() const override { return scale_; }
    bool isNull() const override { return raw_ == nullValue(); }
    void setNull() override { raw_ = nullValue(); }

    // Integer getters round half away from zero; a value out of range is that type's null.
    char getBool() const override;
    char getChar() const override;
    short getShort() const override;
    int getInt() const override;
    long long getLong() const override;
    INDEX getIndex() const override;
    float getFloat() const override;
    double getDouble() const override;

    int getDecimal32(int scale) const override;
    long long getDecimal64(int scale) const override;
    __int128 getDecimal128(int scale) const override;
    int getDecimal32(INDEX, int scale) const override { return getDecimal32(scale); }
    long long getDecimal64(INDEX, int scale) const override { return getDecimal64(scale); }
    __int128 getDecimal128(INDEX, int scale) const override { return getDecimal128(scale); }
    bool getDecimal32(INDEX start, int len, int scale, int* buf) const override;
    bool getDecimal64(INDEX start, int len, int scale, long long* buf) const override;
    bool getDecimal128(INDEX start, int len, int scale, __int128* buf) const override;
    bool getDecimal32(const INDEX*, int len, int scale, int* buf) const override {
        return getDecimal32(0, len, scale, buf);
    }
    bool getDecimal64(const INDEX*, int len, int scale, long long* buf) const override {
        return getDecimal64(0, len, scale, buf);
    }
    bool getDecimal128(const INDEX*, int len, int scale, __int128* buf) const override {
        return getDecimal128(0, len, scale, buf);
    }
    const int* getDecimal32Const(INDEX start, int len, int scale, int* buf) const override;
    const long long* getDecimal64Const(INDEX start, int len, int scale, long long* buf) const override;
    const __int128* getDecimal128Const(INDEX start, int len, int scale, __int128* buf) const override;
    int* getDecimal32Buffer(INDEX start, int len, int scale, int* buf) const override;
    long long* getDecimal64Buffer(INDEX start, int len, int scale, long long* buf) const override;
    __int128* getDecimal128Buffer(INDEX start, int len, int scale, __int128* buf) const override;

    void setDecimal32(INDEX index, int scale, int v) override;
    void setDecimal64(INDEX index, int scale, long long v) override;
    void setDecimal128(INDEX index, int scale, __int128 v) override;
    bool setDecimal32(INDEX start, int len, int scale, const int* buf) override;
    bool setDecimal64(INDEX start, int len, int scale, const long long* buf) override;
    bool setDecimal128(INDEX start, int len, int scale, const __int128* buf) override;

    bool isNull(INDEX start, int len, char* buf) const override;
    bool isValid(INDEX start, int len, char* buf) const override;
    bool getDouble(INDEX start, int len, double* buf) const override;
    bool getFloat(INDEX start, int len, float* buf) const override;
    bool getInt(INDEX start, int len, int* buf) const override;
    bool getLong(INDEX start, int len, long long* buf) const override;

    /// Parse decimal text into this scale; nothing changes and false for bad text or overflow.
    bool setStringValue(const std::string& text);
    void setString(const std::string& v) override { setStringValue(v); }
    /// Take a FLOAT, DOUBLE, integral, decimal or STRING scalar at this scale; false when
    /// out of range or unparsable (the value is then unchanged). A null becomes the null.
    bool assign(const ConstantSP& value) override;
    bool set(INDEX index, const ConstantSP& value, INDEX value_index) override;
    void nullFill(const ConstantSP& value) override;
    int compare(INDEX index, const ConstantSP& target) const override;
    /// Equal to a decimal of any width or scale with the same numeric value.
    bool equal(const ConstantSP& value) const override;
    std::uint64_t hash() const override;

    /// Code form: 0, the type as 2 bytes, the scale (4 bytes), the unscaled value bytes.
    void serialize(ByteArrayCodeBuffer& buffer) const override;
    int serialize(char* buf, int buf_size, INDEX index_start, int offset, int& num_element,
                  int& partial) const override;
    long long getAllocatedMemory() const override;
    DATA_TYPE getStorageType() const override;
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;

protected:
    /// The engine's conversion of a decimal run into this scalar; false unless len is 1
    /// and the rescaled value fits.
    template <class U>
    bool setDecimal(INDEX start, int len, int scale, const U* buf);

    int scale_;
    T raw_;
};

extern template class Decimal<int>;
extern template class Decimal<long long>;
extern template class Decimal<__int128>;

using Decimal32 = Decimal<int>;
using Decimal64 = Decimal<long long>;
using Decimal128 = Decimal<__int128>;

}  // namespace kva
