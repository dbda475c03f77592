// Temporal functions: calendar and clock parts, temporalAdd across units and types.
#include "builtin_cases.h"

namespace kva::test {
namespace {

TEST(TemporalTest, PartsCaseTable) {
    // The sub-second parts count within the second: .008007006 gives millisecond 8, microsecond
    // 8007 and nanosecond 8007006.
    runCases({
        {"year", {"DATE [2024.02.29,,1969.12.31]"}, "INT [2024,,1969]"},
        {"year", {"MONTH 2024.03M"}, "INT 2024"},
        {"monthOfYear", {"TIMESTAMP 2024.03.15T10:00:00.000"}, "INT 3"},
        {"dayOfMonth", {"DATETIME 2024.03.15T23:59:59"}, "INT 15"},
        {"dayOfYear", {"DATE [2024.12.31,2023.12.31]"}, "INT [366,365]"},
        {"dayOfWeek", {"DATE [2024.01.01,2024.01.07,1969.12.31]"}, "INT [0,6,2]"},
        {"isLeapYear", {"DATE [2024.01.01,1900.01.01,2000.06.01]"}, "BOOL [true,false,true]"},
        {"daysInMonth", {"DATE [2024.02.10,2023.02.10,2024.12.01]"}, "INT [29,28,31]"},
        {"hour", {"TIMESTAMP [2024.01.02T13:30:10.008,]"}, "INT [13,]"},
        {"hour", {"TIME 23:59:59.999"}, "INT 23"},
        {"minuteOfHour", {"SECOND 13:30:10"}, "INT 30"},
        {"secondOfMinute", {"NANOTIMESTAMP 2024.01.02T13:30:10.008007006"}, "INT 10"},
        {"millisecond", {"TIMESTAMP 2024.01.02T13:30:10.008"}, "INT 8"},
        {"microsecond", {"NANOTIME 13:30:10.008007006"}, "INT 8007"},
        {"nanosecond", {"NANOTIME 13:30:10.008007006"}, "INT 8007006"},
        // A moment before 1970 still lands in its own day.
        {"hour", {"TIMESTAMP 1969.12.31T23:00:00.000"}, "INT 23"},
    });
}

// Month and year steps clamp to the month's last day: 2024.01.31 plus 1M gives 2024.02.29, and
// 2024.02.29 plus 1y gives 2025.02.28. Adding 25 hours to a DATE moves it by one whole day. A
// MINUTE wraps past midnight, so 23:30 plus 45 gives 00:15.
TEST(TemporalTest, TemporalAddCaseTable) {
    // Unit B counts weekdays. Friday 01.05 plus 1 and Saturday 01.06 plus 1 both land on Monday
    // 01.08. Monday minus 1 gives Friday. Ten weekdays from Monday 01.01 reach Monday 01.15. Unit
    // w adds 7 days per week.
    runCases({
        {"temporalAdd", {"DATE 2024.01.31", "INT 1", "STRING M"}, "DATE 2024.02.29"},
        {"temporalAdd", {"DATE 2024.02.29", "INT 1", "STRING y"}, "DATE 2025.02.28"},
        {"temporalAdd", {"DATE [2024.01.01,]", "INT 2", "STRING d"}, "DATE [2024.01.03,]"},
        {"temporalAdd", {"DATE 2024.01.01", "INT 25", "STRING H"}, "DATE 2024.01.02"},
        {"temporalAdd", {"TIMESTAMP 2024.01.31T10:00:00.000", "INT 1", "STRING M"}, "TIMESTAMP 2024.02.29T10:00:00.000"},
        {"temporalAdd", {"TIMESTAMP 2024.01.01T00:00:00.000", "INT -1", "STRING ms"}, "TIMESTAMP 2023.12.31T23:59:59.999"},
        {"temporalAdd", {"MINUTE 23:30m", "INT 45", "STRING m"}, "MINUTE 00:15m"},
        {"temporalAdd", {"MONTH 2024.11M", "INT 3", "STRING M"}, "MONTH 2025.02M"},
        {"temporalAdd", {"DATE 2024.01.05", "INT 1", "STRING B"}, "DATE 2024.01.08"},
        {"temporalAdd", {"DATE 2024.01.06", "INT 1", "STRING B"}, "DATE 2024.01.08"},
        {"temporalAdd", {"DATE 2024.01.08", "INT -1", "STRING B"}, "DATE 2024.01.05"},
        {"temporalAdd", {"DATE 2024.01.01", "INT 10", "STRING B"}, "DATE 2024.01.15"},
        {"temporalAdd", {"DATETIME 2024.01.01T00:00:00", "INT 2", "STRING w"}, "DATETIME 2024.01.15T00:00:00"},
    });
}

TEST(TemporalTest, TemporalAddTakesADuration) {
    // A parsed Duration stands in for the amount and unit, so the call takes two arguments.
    ConstantSP five_minutes(Duration::parseDuration("5m"));
    ConstantSP r = callBuiltin("temporalAdd", {lit("SECOND 10:00:00"), five_minutes});
    EXPECT_EQ(describe(r), "SECOND 10:05:00");
}

TEST(TemporalTest, NowIsATimestampNearTheClock) {
    // now gives a TIMESTAMP, and with true a NANOTIMESTAMP. Dividing the nanosecond reading by
    // 1,000,000 puts both in milliseconds, and the two readings must lie within 5000 of each
    // other.
    ConstantSP t = callBuiltin("now", {});
    ConstantSP n = callBuiltin("now", {lit("BOOL true")});
    EXPECT_EQ(t->getType(), DT_TIMESTAMP);
    EXPECT_EQ(n->getType(), DT_NANOTIMESTAMP);
    EXPECT_NEAR(static_cast<double>(n->getLong() / 1000000), static_cast<double>(t->getLong()), 5000.0);
    EXPECT_EQ(callBuiltin("today", {})->getType(), DT_DATE);
}

TEST(TemporalTest, RefusedArguments) {
    // Calendar parts need a date, so TIME is refused, and clock parts need a time of day, so DATE
    // is refused. A day step on a MONTH and a month step on a TIME are refused as argument 3.
    // Leaving out the unit is refused as argument 2.
    runErrorCases({
        {"year", {"INT 2024"}, "argument 1 to be a temporal"},
        {"year", {"TIME 10:00:00.000"}, "a value with a date, not TIME"},
        {"hour", {"DATE 2024.01.01"}, "a value with a time of day, not DATE"},
        {"temporalAdd", {"DATE 2024.01.01", "INT 1", "STRING fortnight"}, "argument 3"},
        {"temporalAdd", {"MONTH 2024.01M", "INT 1", "STRING d"}, "argument 3"},
        {"temporalAdd", {"TIME 10:00:00.000", "INT 1", "STRING M"}, "argument 3"},
        {"temporalAdd", {"DATE 2024.01.01", "INT 1"}, "argument 2"},
    });
}

}  // namespace
}  // namespace kva::test
