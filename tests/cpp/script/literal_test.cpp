// Literal tokens: the type and value each literal makes, vectors of literals, and their prints.
#include <gtest/gtest.h>

#include <string>

#include "kva/core/util.h"
#include "kva/vector/vector.h"
#include "parse_helpers.h"

namespace kva {
namespace {

// Parses text as a single expression and returns the literal's value. For any other node kind it
// records a non-fatal failure and returns an empty pointer, so a caller's ASSERT_TRUE(value) stops
// the test instead of casting a non-literal node.
ConstantSP literalOf(const std::string& text) {
    CodeNodeSP node = parseExpression(text);
    EXPECT_EQ(node->kind(), NodeKind::Literal) << text;
    if (node->kind() != NodeKind::Literal) return ConstantSP();
    return static_cast<const LiteralNode&>(*node).value;
}

// One row per literal text. For example, "2147483648" is one past the INT maximum 2147483647, so
// it becomes DT_LONG and prints with an "l" suffix so that reading the print again gives the same
// long.
struct ScalarCase {
    const char* text;
    DATA_TYPE type;
    // For a char this is the numeric code: '\n' gives "10".
    const char* value;    // getString() of the scalar
    const char* printed;  // the literal as the tree prints it
};

// gtest calls this to describe a parameter in failure output, so a failing row shows its literal
// text.
void PrintTo(const ScalarCase& c, std::ostream* os) { *os << c.text; }

class ScalarLiteral : public ::testing::TestWithParam<ScalarCase> {};

// Checks the scalar form, type and string. roundTrip then checks that the print reparses to an
// equal tree and prints the same a second time.
TEST_P(ScalarLiteral, MakesTypeAndValueAndPrintsBack) {
    const ScalarCase& c = GetParam();
    ConstantSP value = literalOf(c.text);
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->isScalar());
    // On a mismatch the streamed type name makes the failure readable.
    EXPECT_EQ(value->getType(), c.type) << Util::getDataTypeString(value->getType());
    EXPECT_EQ(value->getString(), c.value);
    EXPECT_EQ(test::roundTrip(c.text), c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ScalarLiteral,
    ::testing::Values(
        ScalarCase{"true", DT_BOOL, "true", "true"}, ScalarCase{"false", DT_BOOL, "false", "false"},
        ScalarCase{"'a'", DT_CHAR, "a", "'a'"}, ScalarCase{"'\\n'", DT_CHAR, "10", "'\\n'"},
        ScalarCase{"7h", DT_SHORT, "7", "7h"}, ScalarCase{"7", DT_INT, "7", "7"},
        ScalarCase{"2147483647", DT_INT, "2147483647", "2147483647"},
        ScalarCase{"2147483648", DT_LONG, "2147483648", "2147483648l"}, ScalarCase{"7l", DT_LONG, "7", "7l"},
        ScalarCase{"-7", DT_INT, "-7", "-7"}, ScalarCase{"-2147483648", DT_LONG, "-2147483648", "-2147483648l"},
        ScalarCase{"1.5f", DT_FLOAT, "1.5", "1.5f"}, ScalarCase{"2f", DT_FLOAT, "2", "2.0f"},
        ScalarCase{"1.5", DT_DOUBLE, "1.5", "1.5"}, ScalarCase{"1e-3", DT_DOUBLE, "0.001", "0.001"},
        ScalarCase{"2.0", DT_DOUBLE, "2", "2.0"}, ScalarCase{"-0.25", DT_DOUBLE, "-0.25", "-0.25"},
        ScalarCase{"\"text\"", DT_STRING, "text", "\"text\""}, ScalarCase{"'text'", DT_STRING, "text", "\"text\""},
        ScalarCase{"''", DT_STRING, "", "\"\""},
        ScalarCase{"\"a\\tb\\\"c\\\\\"", DT_STRING, "a\tb\"c\\", "\"a\\tb\\\"c\\\\\""},
        ScalarCase{"\"C:\\data\"", DT_STRING, "C:\\data", "\"C:\\\\data\""},
        ScalarCase{"\"\\x41\\x01\"", DT_STRING, "A\x01", "\"A\\x01\""},
        ScalarCase{"`sym", DT_SYMBOL, "sym", "`sym"}, ScalarCase{"`600000.SH", DT_SYMBOL, "600000.SH", "`600000.SH"},
        ScalarCase{"`\"a b\"", DT_SYMBOL, "a b", "`\"a b\""},
        ScalarCase{"2024.01.02", DT_DATE, "2024.01.02", "2024.01.02"},
        ScalarCase{"2024.01M", DT_MONTH, "2024.01M", "2024.01M"},
        ScalarCase{"13:30:10.008", DT_TIME, "13:30:10.008", "13:30:10.008"},
        ScalarCase{"13:30:10.5", DT_TIME, "13:30:10.500", "13:30:10.500"},
        ScalarCase{"13:30m", DT_MINUTE, "13:30m", "13:30m"},
        ScalarCase{"13:30:10", DT_SECOND, "13:30:10", "13:30:10"},
        ScalarCase{"2024.01.02T13:30:10", DT_DATETIME, "2024.01.02T13:30:10", "2024.01.02T13:30:10"},
        ScalarCase{"2024.01.02T13:30:10.008", DT_TIMESTAMP, "2024.01.02T13:30:10.008", "2024.01.02T13:30:10.008"},
        ScalarCase{"13:30:10.008007006", DT_NANOTIME, "13:30:10.008007006", "13:30:10.008007006"},
        ScalarCase{"2024.01.02T13:30:10.008007006", DT_NANOTIMESTAMP, "2024.01.02T13:30:10.008007006",
                   "2024.01.02T13:30:10.008007006"},
        ScalarCase{"2024.01.02T13", DT_DATEHOUR, "2024.01.02T13", "2024.01.02T13"},
        ScalarCase{"5m", DT_DURATION, "5m", "5m"}, ScalarCase{"100ms", DT_DURATION, "100ms", "100ms"},
        ScalarCase{"1d", DT_DURATION, "1d", "1d"}, ScalarCase{"30s", DT_DURATION, "30s", "30s"},
        ScalarCase{"2M", DT_DURATION, "2M", "2M"}, ScalarCase{"3H", DT_DURATION, "3H", "3H"},
        ScalarCase{"NULL", DT_VOID, "", "NULL"}));

// The counts behind the text: an off-by-one in the calendar shows here, not in the text.
TEST(TemporalLiteral, CountsFromTheEpoch) {
    // Each text is paired with the raw count that getLong returns for it.
    struct Case {
        const char* text;
        long long count;
    };
    // Worked values: 2024.01.02 is 19724 days after 1970.01.01. For the timestamp, 19724*86400000
    // + 48610*1000 + 8 gives 1704202210008 ms. Months count from year 0, so 2024.01M is 2024*12. A
    // datehour counts hours, so 1970.01.02T01 is 24+1 = 25.
    const Case cases[] = {
        {"1970.01.01", 0},
        {"1969.12.31", -1},
        {"2000.03.01", 11017},
        {"2024.01.02", 19724},
        {"2024.01.02T13:30:10.008", 1704202210008LL},
        {"1969.12.31T23:59:59", -1},
        {"2024.01M", 2024 * 12},
        {"13:30m", 13 * 60 + 30},
        {"00:00:00.000000001", 1},
        {"1970.01.02T01", 25},
    };
    // ASSERT stops at the first text that does not give a literal, because the next line
    // dereferences the value.
    for (const Case& c : cases) {
        ConstantSP value = literalOf(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(value->getLong(), c.count) << c.text;
    }
}

// 2000 is divisible by 400, so it is a leap year. 1900 is divisible by 100 but not by 400, so it
// is not. The list also covers a 29th February outside leap years, a 31st day in April, month 0
// and day 0.
TEST(TemporalLiteral, LeapDaysFollowTheGregorianRule) {
    EXPECT_EQ(literalOf("2000.02.29")->getType(), DT_DATE);
    EXPECT_EQ(literalOf("2024.02.29")->getType(), DT_DATE);
    for (const char* text : {"1900.02.29", "2023.02.29", "2024.04.31", "2024.00.10", "2024.01.00"}) {
        // syntaxErrorOf returns "" when the text parses, so find gives npos and the check fails.
        EXPECT_NE(test::syntaxErrorOf(text, false).find("invalid date literal"), std::string::npos) << text;
    }
}

// Every type with a null symbol reads "00" + symbol as its null, and prints that way.
TEST(NullLiteral, TypedNullOfEveryScalarType) {
    // Each type's suffix comes from Util::getDataTypeSymbol, so the list and the symbol table must
    // agree.
    const int types[] = {DT_BOOL, DT_CHAR, DT_SHORT, DT_INT, DT_LONG, DT_DATE, DT_MONTH, DT_TIME, DT_MINUTE,
                         DT_SECOND, DT_DATETIME, DT_TIMESTAMP, DT_NANOTIME, DT_NANOTIMESTAMP, DT_FLOAT, DT_DOUBLE,
                         DT_DATEHOUR};
    // Each "00" plus symbol must give that type, be null, and print back exactly as written.
    for (int type : types) {
        std::string text = std::string("00") + Util::getDataTypeSymbol(type);
        ConstantSP value = literalOf(text);
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(value->getType(), type) << text;
        EXPECT_TRUE(value->isNull()) << text;
        EXPECT_EQ(test::roundTrip(text), text);
    }
    // The forms scripts are written with.
    EXPECT_EQ(literalOf("00i")->getType(), DT_INT);
    // These rows show that "F" reads as DT_DOUBLE and "T" as DT_TIMESTAMP.
    EXPECT_EQ(literalOf("00l")->getType(), DT_LONG);
    EXPECT_EQ(literalOf("00F")->getType(), DT_DOUBLE);
    EXPECT_EQ(literalOf("00d")->getType(), DT_DATE);
    EXPECT_EQ(literalOf("00T")->getType(), DT_TIMESTAMP);
    // Two zeros and a unit of more than one letter is a zero duration, not a null.
    EXPECT_EQ(literalOf("00ms")->getType(), DT_DURATION);
    // With no suffix, "00" is the integer zero, not a null.
    EXPECT_EQ(literalOf("00")->getInt(), 0);
}

// One row per vector literal text, with the expected type, size, null position and print.
struct VectorCase {
    const char* text;
    DATA_TYPE type;
    INDEX size;
    // Because -1 equals no index, every element must be non-null.
    INDEX null_at;  // -1: no null
    const char* printed;
};

void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.text; }

class VectorLiteral : public ::testing::TestWithParam<VectorCase> {};

// Neighbouring scalars fold into one vector literal whose type comes from the mix, checked here by
// form, type, size and nulls.
TEST_P(VectorLiteral, NeighbouringLiteralsMakeOneVector) {
    const VectorCase& c = GetParam();
    ConstantSP value = literalOf(c.text);
    ASSERT_TRUE(value);
    ASSERT_TRUE(value->isVector());
    EXPECT_EQ(value->getType(), c.type) << Util::getDataTypeString(value->getType());
    ASSERT_EQ(value->size(), c.size);
    // The check is isNull(i) == (i == null_at), so a row allows at most one null, and only at
    // null_at.
    for (INDEX i = 0; i < c.size; ++i) EXPECT_EQ(value->isNull(i), i == c.null_at) << c.text << " at " << i;
    EXPECT_EQ(test::roundTrip(c.text), c.printed);
}

// In these rows, "1 2.5" widens to DOUBLE and prints "1.0 2.5" so the first element rereads as a
// double. "1 2l" prints every element with "l". NULL takes the vector's type and prints as that
// type's null, such as 00F or 00s. Spaced symbols print joined.
INSTANTIATE_TEST_SUITE_P(
    Types, VectorLiteral,
    ::testing::Values(VectorCase{"1 2 3", DT_INT, 3, -1, "1 2 3"},
                      VectorCase{"1 2.5", DT_DOUBLE, 2, -1, "1.0 2.5"},
                      VectorCase{"1 2l", DT_LONG, 2, -1, "1l 2l"},
                      VectorCase{"1 00i 3", DT_INT, 3, 1, "1 00i 3"},
                      VectorCase{"1.5 NULL", DT_DOUBLE, 2, 1, "1.5 00F"},
                      VectorCase{"`a`b`c", DT_SYMBOL, 3, -1, "`a`b`c"},
                      VectorCase{"`a `b", DT_SYMBOL, 2, -1, "`a`b"},
                      VectorCase{"`a`\"x y\"", DT_SYMBOL, 2, -1, "`a`\"x y\""},
                      VectorCase{"\"x\" \"y\"", DT_STRING, 2, -1, "\"x\" \"y\""},
                      VectorCase{"true false", DT_BOOL, 2, -1, "true false"},
                      VectorCase{"2024.01.01 2024.01.02", DT_DATE, 2, -1, "2024.01.01 2024.01.02"},
                      VectorCase{"09:30:00 NULL", DT_SECOND, 2, 1, "09:30:00 00s"}));

TEST(VectorLiteral, ElementsOfDifferentKindsAreRefused) {
    // The pairs are number and string, symbol and string, date and second, char and string, and
    // int and bool. The char 'a' and the string "bc" count as different kinds.
    for (const char* text : {"1 \"a\"", "`a \"b\"", "2024.01.01 13:30:00", "'a' \"bc\"", "1 true"}) {
        EXPECT_NE(test::syntaxErrorOf(text, false).find("mixed types in vector literal"), std::string::npos) << text;
    }
}

// A line end separates statements, so literals on two lines stay two values.
TEST(VectorLiteral, DoesNotReachOverALineEnd) {
    // Outside brackets the line end ends "x = 1", so 2 stands alone as a second statement.
    CodeNodeSP block = parseScript("x = 1\n2");
    ASSERT_EQ(test::nodeAs<BlockNode>(block).statements.size(), 2u);
    // Inside brackets the line end does not separate, so the two numbers fold into one literal
    // node of size 2.
    ConstantSP inside = literalOf("(1\n2)");
    EXPECT_EQ(inside->size(), 2);
}

TEST(Literal, WordsAndIdentifiersAroundLiterals) {
    // append! is one name; a!=b is a comparison.
    EXPECT_EQ(parseExpression("t.append!(x)")->getScript(), "t.append!(x)");
    // grouped shows that "!=" became a binary comparison.
    EXPECT_EQ(test::grouped(parseExpression("a!=b")), "(a != b)");
    // Identifiers may use letters beyond ASCII (column names often do).
    EXPECT_EQ(parseExpression("价格 * 2")->getScript(), "价格 * 2");
    // 1..10 is a range, not the double 1. followed by .10.
    EXPECT_EQ(test::grouped(parseExpression("1..10")), "(1 .. 10)");
    // After "1.5" the ".." is still read as the range operator.
    EXPECT_EQ(test::grouped(parseExpression("1.5..2.5")), "(1.5 .. 2.5)");
}

TEST(Literal, CommentsAndByteOrderMarkAreSkipped) {
    // Comments leave nothing in the print. The two statements print joined by one newline.
    CodeNodeSP block = parseScript("// line comment\nx = 1 /* inline */ + 2\n/* two\nlines */ y = 3 // end");
    EXPECT_EQ(block->getScript(), "x = 1 + 2\ny = 3");
    // The three bytes EF BB BF are a UTF-8 byte order mark.
    CodeNodeSP marked = parseScript("\xEF\xBB\xBFx = 1");
    EXPECT_EQ(marked->getScript(), "x = 1");
    // Column 1 shows that the skipped mark does not shift the columns.
    EXPECT_EQ(marked->children()[0]->column(), 1);
}

}  // namespace
}  // namespace kva
