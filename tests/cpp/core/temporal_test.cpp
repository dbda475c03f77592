// Temporal scalars: text forms both ways, part constructors, equality and unit conversion.
#include <gtest/gtest.h>

#include "kva/core/scalar.h"
#include "kva/core/temporal.h"
#include "kva/core/util.h"

namespace kva {
namespace {

// A type, a raw value counted in that type's unit, and the text expected for it.
struct TextCase {
    int type;
    long long value;
    const char* text;
};

// 2024.01.02T13:30:10.008007006 in each type's unit.
const TextCase TEXT_CASES[] = {
    {DT_DATE, 19724, "2024.01.02"},
    {DT_MONTH, 2024 * 12, "2024.01M"},
    {DT_TIME, 48610008, "13:30:10.008"},
    {DT_MINUTE, 810, "13:30m"},
    {DT_SECOND, 48610, "13:30:10"},
    {DT_DATETIME, 1704202210, "2024.01.02T13:30:10"},
    {DT_TIMESTAMP, 1704202210008LL, "2024.01.02T13:30:10.008"},
    {DT_NANOTIME, 48610008007006LL, "13:30:10.008007006"},
    {DT_NANOTIMESTAMP, 1704202210008007006LL, "2024.01.02T13:30:10.008007006"},
    {DT_DATEHOUR, 473389, "2024.01.02T13"},
    {DT_DATE, -1, "1969.12.31"},
    {DT_TIMESTAMP, -1, "1969.12.31T23:59:59.999"},
    {DT_MONTH, 23999, "1999.12M"},
};

TEST(TemporalTextTest, PrintsAndReadsBack) {
    // Each case is printed, parsed back and printed again; DATE 19724 is days since 1970.01.01,
    // MONTH 2024 * 12 is January 2024, DATETIME 19724 * 86400 + 48610 = 1704202210 seconds,
    // DATEHOUR 19724 * 24 + 13 = 473389, and -1 falls on 1969.12.31.
    for (const TextCase& c : TEXT_CASES) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(temporal::toString(c.type, c.value), c.text);
        ConstantSP parsed = temporal::parse(c.type, c.text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->getType(), c.type);
        EXPECT_EQ(parsed->getLong(), c.value);
        EXPECT_EQ(parsed->getString(), c.text);
    }
}

TEST(TemporalTextTest, ParsersTakeIsoForms) {
    // Dashes, spaces and unpadded fields are accepted; a DATETIME given only a date is midnight
    // (19724 * 86400), March is 2024 * 12 + 2 since January counts as + 0, and "13:30" as TIME has
    // zero seconds.
    const TextCase cases[] = {
        {DT_DATE, 19724, "2024-01-02"},
        {DT_DATE, 19724, "2024.1.2"},
        {DT_MONTH, 2024 * 12 + 2, "2024-03"},
        {DT_DATETIME, 1704202210, "2024-01-02 13:30:10"},
        {DT_DATETIME, 1704153600, "2024-01-02"},
        {DT_TIMESTAMP, 1704202210500LL, "2024-01-02T13:30:10.5"},
        {DT_TIMESTAMP, 1704202210123LL, "2024-01-02T13:30:10.123999"},  // truncated to ms
        {DT_NANOTIMESTAMP, 1704202210000001000LL, "2024-01-02 13:30:10.000001"},
        {DT_TIME, 48600000, "13:30"},
        {DT_MINUTE, 810, "13:30"},
        {DT_DATEHOUR, 473389, "2024-01-02 13"},
        {DT_SECOND, 48610, " 13:30:10 "},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        long long value = 0;
        ASSERT_TRUE(temporal::parse(c.type, c.text, std::strlen(c.text), value));
        EXPECT_EQ(value, c.value);
    }
}

TEST(TemporalTextTest, ParsersRejectGarbageAndBadFields) {
    struct Case {
        int type;
        const char* text;
    };
    // Refused: month 13, April 31, February 29 of 2023, trailing characters, slashes, mixed
    // separators, hour 24, minute 60, second 61, ten fraction digits, a DATETIME without minutes,
    // dates beyond a type's range, a trailing Z, and month 00.
    const Case cases[] = {
        {DT_DATE, "2024.13.01"},          {DT_DATE, "2024.04.31"},      {DT_DATE, "2023.02.29"},
        {DT_DATE, "2024.01.02x"},         {DT_DATE, "2024/01/02"},      {DT_DATE, "abc"},
        {DT_DATE, "2024.01-02"},          {DT_TIME, "24:00:00.000"},    {DT_TIME, "12:60"},
        {DT_SECOND, "12:30:61"},          {DT_TIME, "12:30:10.1234567890"},
        {DT_DATETIME, "2024.01.02T13"},   {DT_DATETIME, "2050.01.01T00:00:00"},  // past the 32-bit range
        {DT_NANOTIMESTAMP, "2300.01.01"}, {DT_TIMESTAMP, "2024.01.02T13:30:10Z"},
        {DT_MONTH, "2024.00M"},           {DT_MINUTE, "13:30x"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(temporal::parse(c.type, std::string(c.text))) << c.text;
    }
    // parseDate answers a bad date with a null pointer, while the leap day of 2024 is accepted.
    EXPECT_EQ(Date::parseDate("2024.02.30"), nullptr);
    ConstantSP leap(Date::parseDate("2024.02.29"));
    ASSERT_TRUE(leap);
    EXPECT_EQ(leap->getString(), "2024.02.29");
    // Empty text is not a failure: it yields a null timestamp.
    ConstantSP empty(Timestamp::parseTimestamp(""));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isNull());
}

TEST(TemporalScalarTest, PartConstructors) {
    // The part constructors answer invalid or out-of-range parts with a null value rather than
    // throwing.
    EXPECT_EQ(Date(2024, 1, 2).getInt(), 19724);
    EXPECT_TRUE(Date(2024, 2, 30).isNull());
    EXPECT_EQ(Month(1999, 12).getInt(), 23999);
    EXPECT_TRUE(Month(2024, 13).isNull());
    EXPECT_EQ(DateTime(2024, 1, 2, 13, 30, 10).getInt(), 1704202210);
    EXPECT_TRUE(DateTime(2040, 1, 1, 0, 0, 0).isNull());  // beyond 2038
    EXPECT_EQ(DateHour(2024, 1, 2, 13).getInt(), 473389);
    EXPECT_EQ(Timestamp(2024, 1, 2, 13, 30, 10, 8).getLong(), 1704202210008LL);
    EXPECT_TRUE(Timestamp(2024, 1, 2, 24, 0, 0, 0).isNull());
    // The last part is nanoseconds, so 8007006 is 8 ms, 7 µs and 6 ns after 13:30:10.
    EXPECT_EQ(NanoTimestamp(2024, 1, 2, 13, 30, 10, 8007006).getLong(), 1704202210008007006LL);
    EXPECT_EQ(NanoTimestamp(1969, 12, 31, 23, 59, 59, 999999999).getLong(), -1);
    EXPECT_TRUE(NanoTimestamp(2300, 1, 1, 0, 0, 0, 0).isNull());
    EXPECT_EQ(Time(13, 30, 10, 8).getInt(), 48610008);
    // Time takes milliseconds (48610 * 1000 + 8) and NanoTime nanoseconds (1 second + 5).
    EXPECT_EQ(NanoTime(0, 0, 1, 5).getLong(), 1000000005LL);
}

TEST(TemporalScalarTest, EqualityIsTypeStrict) {
    // Equality needs the same type: raw 5 as a Date differs from 5 as a Month or an Int, and the
    // hash differs by type too.
    ConstantSP date(new Date(5));
    EXPECT_TRUE(date->equal(ConstantSP(new Date(5))));
    EXPECT_FALSE(date->equal(ConstantSP(new Month(5))));
    EXPECT_FALSE(date->equal(ConstantSP(new Int(5))));
    EXPECT_TRUE(Date(INT_NULL).equal(ConstantSP(new Date(INT_NULL))));
    EXPECT_NE(Date(5).hash(), Month(5).hash());

    ConstantSP ts(new Timestamp(5));
    EXPECT_FALSE(ts->equal(ConstantSP(new NanoTimestamp(5))));
    EXPECT_FALSE(ts->equal(ConstantSP(new Long(5))));
    EXPECT_TRUE(ts->equal(ConstantSP(new Timestamp(5))));
    EXPECT_TRUE(NanoTimestamp(5).equal(ConstantSP(new NanoTimestamp(5))));
    EXPECT_FALSE(NanoTimestamp(5).equal(ConstantSP(new NanoTime(5))));
    EXPECT_EQ(Timestamp(5).hash(), Timestamp(5).hash());
}

TEST(TemporalScalarTest, InstancesAndCopies) {
    EXPECT_EQ(Month(7).getInstance()->getInt(), 23999);
    for (ConstantSP v : {ConstantSP(new Date(9)), ConstantSP(new DateTime(9)), ConstantSP(new DateHour(9)),
                         ConstantSP(new Timestamp(9)), ConstantSP(new NanoTimestamp(9))}) {
        // Each instance is a new value of the same type holding 0, with a single reference.
        ConstantSP instance = v->getInstance();
        EXPECT_EQ(instance->getLong(), 0);
        EXPECT_EQ(instance->getType(), v->getType());
        EXPECT_EQ(instance.count(), 1);
    }
    Timestamp null_ts(LONG_NULL);
    // The copy is independent, so setting it leaves the original null.
    ConstantSP copy = null_ts.getValue();
    EXPECT_TRUE(copy->isNull());
    copy->setLong(1);
    EXPECT_TRUE(null_ts.isNull());
    EXPECT_EQ(Date(1).getHeader(), 0x04060003u);
    // Timestamp keeps a long underneath and Date an int.
    EXPECT_EQ(Timestamp(1).getStorageType(), DT_LONG);
    EXPECT_EQ(Date(1).getStorageType(), DT_INT);
}

TEST(TemporalConvertTest, UnitsFloorTowardNegativeInfinity) {
    struct Case {
        int from;
        int to;
        long long value;
        long long expected;
    };
    // Conversions floor: the last millisecond of day 0 gives day 0, nanosecond -1 gives day -1 and
    // second 86399 of that day, 119 seconds gives minute 1, February 2024 (2024 * 12 + 1) gives
    // its first day 19754, and both null kinds give LONG_NULL.
    const Case cases[] = {
        {DT_DATE, DT_TIMESTAMP, 1, 86400000},
        {DT_TIMESTAMP, DT_DATE, 86399999, 0},
        {DT_NANOTIMESTAMP, DT_DATE, -1, -1},  // the last nanosecond of 1969.12.31
        {DT_SECOND, DT_MINUTE, 119, 1},
        {DT_DATETIME, DT_DATEHOUR, 7200, 2},
        {DT_DATE, DT_MONTH, 19724, 2024 * 12},
        {DT_MONTH, DT_DATE, 2024 * 12 + 1, 19754},  // the first day of the month
        {DT_TIMESTAMP, DT_TIME, 86400000LL + 5, 5},
        {DT_NANOTIMESTAMP, DT_SECOND, -1, 86399},
        {DT_TIME, DT_NANOTIME, 1, 1000000},
        {DT_TIMESTAMP, DT_TIMESTAMP, 42, 42},
        {DT_DATE, DT_TIMESTAMP, LONG_NULL, LONG_NULL},
        {DT_DATE, DT_TIMESTAMP, INT_NULL, LONG_NULL},
        {DT_TIMESTAMP, DT_DATETIME, 1LL << 50, LONG_NULL},  // does not fit 32 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(temporal::convert(c.from, c.to, c.value), c.expected)
            << Util::getDataTypeString(c.from) << " -> " << Util::getDataTypeString(c.to) << " of " << c.value;
    }
}

TEST(TemporalConvertTest, RefusesPairsWithoutMeaning) {
    // Time-of-day and date-only types do not convert into each other, nor does INT into DATE; the
    // message names both types.
    const int pairs[][2] = {{DT_TIME, DT_DATE}, {DT_DATE, DT_TIME}, {DT_MONTH, DT_SECOND}, {DT_INT, DT_DATE}};
    for (const auto& p : pairs) {
        try {
            temporal::convert(p[0], p[1], 1);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot convert " + Util::getDataTypeString(p[0]) + " to " + Util::getDataTypeString(p[1]));
        }
    }
}

TEST(CalendarTest, CountDaysAndBack) {
    EXPECT_EQ(Util::countDays(1970, 1, 1), 0);
    // 2000.03.01 is 11017 days after 1970.01.01, and 2000.02.29 one day before it.
    EXPECT_EQ(Util::countDays(2000, 3, 1), 11017);
    EXPECT_EQ(Util::countDays(1969, 12, 31), -1);
    // 1900 is a century year not divisible by 400, so its February 29 gives INT_NULL, as does
    // month 0.
    EXPECT_EQ(Util::countDays(1900, 2, 29), INT_NULL);
    EXPECT_EQ(Util::countDays(2000, 2, 29), 11016);
    EXPECT_EQ(Util::countDays(2024, 0, 1), INT_NULL);
    // Days to parts and back must give the same count, from far before 1970 to far after it.
    for (int days : {-800000, -1, 0, 59, 11016, 19724, 2932896}) {
        int y, m, d;
        Util::parseDate(days, y, m, d);
        EXPECT_EQ(Util::countDays(y, m, d), days);
    }
}

}  // namespace
}  // namespace kva
