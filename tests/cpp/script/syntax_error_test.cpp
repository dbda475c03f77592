// Syntax errors: each names its line, column and what is wrong; none is a crash.
#include <gtest/gtest.h>

#include <string>

#include "parse_helpers.h"

namespace kva {
namespace {

// Each case pairs a text the parser must refuse with a fragment its message must contain.
struct ErrorCase {
    const char* text;
    const char* fragment;  // part of the message, position included
};

// gtest calls PrintTo to show a parameter, so a case appears as its input text.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.text; }

class SyntaxErrorMessage : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SyntaxErrorMessage, NamesPositionAndCause) {
    std::string message = test::syntaxErrorOf(GetParam().text);
    // rfind with start 0 can only match at position 0, so this checks that the message begins with
    // the prefix.
    EXPECT_EQ(message.rfind("Syntax Error: [line ", 0), 0u) << message;
    EXPECT_NE(message.find(GetParam().fragment), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyntaxErrorMessage,
    ::testing::Values(
        ErrorCase{"f(x +)", "[line 1, column 6] unexpected token ')' near '(x +'"},
        ErrorCase{"x = 1\ny = 2 +", "[line 2, column 8] unexpected end of input near '= 2 +'"},
        ErrorCase{"x = 1\n\ny = (2 +\n", "[line 4, column 1] unexpected end of input near '(2 +'"},
        ErrorCase{"x = \"abc", "[line 1, column 5] unterminated string near '\"abc'"},
        ErrorCase{"x = 'a\nb", "[line 1, column 5] unterminated string"},
        ErrorCase{"x = 1 /* abc\n", "[line 1, column 7] unterminated comment"},
        ErrorCase{"x = 1\ny = 2024.13.01", "[line 2, column 5] invalid date literal near '2024.13.01'"},
        ErrorCase{"t = 25:00:00", "[line 1, column 5] invalid time literal near '25:00:00'"},
        ErrorCase{"m = 2024.13M", "invalid month literal near '2024.13M'"},
        ErrorCase{"x = 12:30:00.1234567891", "too many fraction digits"},
        ErrorCase{"x = 5q", "[line 1, column 5] invalid number literal near '5q'"},
        ErrorCase{"x = 99999999999999999999", "integer literal out of range"},
        ErrorCase{"x = 40000h", "integer literal out of range near '40000h'"},
        ErrorCase{"x = 1e999", "number out of range"},
        ErrorCase{"x = 1 # 2", "[line 1, column 7] unexpected character '#'"},
        ErrorCase{"def f(a)", "expected '{' to start the body of function 'f' but found end of input"},
        ErrorCase{"g = def (a) a + 1", "expected '{' to start the body of the anonymous function"},
        ErrorCase{"def f(a, a) {}", "duplicate parameter 'a'"},
        ErrorCase{"f(1, 2", "missing ')' for '(' at line 1, column 2"},
        ErrorCase{"x = [1, 2", "missing ']' for '[' at line 1, column 5"},
        ErrorCase{"x = {\"a\": 1", "missing '}' for '{' at line 1, column 5"},
        ErrorCase{"if (x) {\n  y = 1\n", "missing '}' for '{' at line 1, column 8"},
        ErrorCase{"x = (1 + 2]", "missing ')' for '(' at line 1, column 5, found ']'"},
        ErrorCase{"if x > 1 {}", "[line 1, column 4] expected '(' after 'if'"},
        ErrorCase{"try { x = 1 } y = 2", "expected 'catch'"},
        ErrorCase{"1 = 2", "[line 1, column 1] cannot assign to '1'"},
        ErrorCase{"f(x) = 2", "cannot assign to 'f(x)'"},
        ErrorCase{"a, b = 1, 2, 3", "assignment of 3 values to 2 names"},
        ErrorCase{"x = 1 2 \"a\"", "[line 1, column 9] mixed types in vector literal: INT and STRING"},
        ErrorCase{"x = y z", "[line 1, column 7] unexpected token 'z'"},
        ErrorCase{"x = if", "unexpected keyword 'if'"},
        ErrorCase{"}", "[line 1, column 1] unexpected token '}'"},
        ErrorCase{"else x = 1", "unexpected keyword 'else'"},
        ErrorCase{"x = a.", "expected a name after '.'"},
        ErrorCase{"x = v[]", "[line 1, column 6] empty index"},
        ErrorCase{"select from t", "expected a column after 'select'"},
        ErrorCase{"select * from t limit x y", "unexpected token 'y'"},
        ErrorCase{"select top from t", "expected a number after 'top'"},
        ErrorCase{"update t set = 1", "expected a name after 'set'"},
        ErrorCase{"insert into t values 1", "expected '(' to start a row of values"},
        ErrorCase{"x = case when a then b", "expected 'end' but found end of input"},
        ErrorCase{"x = <x > 1>", "[line 1, column 10] unexpected token '1'"},
        ErrorCase{"x = <>", "unexpected token '<>'"},
        ErrorCase{"x = (a + b) -> a", "lambda parameters must be names"}));

TEST(SyntaxError, CarriesPositionAndIsARuntimeException) {
    try {
        // On the second line, two spaces, "y", a space, "=" and a space come before ')', which is
        // therefore column 7.
        parseScript("x = 1\n  y = )");
        // Reached only when parsing did not throw.
        FAIL() << "no error";
    } catch (const RuntimeException& e) {
        // SyntaxError is caught through its RuntimeException base, and the cast proves the
        // concrete type.
        const auto* syntax = dynamic_cast<const SyntaxError*>(&e);
        ASSERT_NE(syntax, nullptr);
        EXPECT_EQ(syntax->line(), 2);
        EXPECT_EQ(syntax->column(), 7);
        // getMessage and what give the same text.
        EXPECT_EQ(e.getMessage(), e.what());
    }
}

// The empty text, a ';' after a full expression and a second term after a full expression are each
// refused.
TEST(SyntaxError, SingleExpressionRefusesTrailingTokensAndNothing) {
    EXPECT_NE(test::syntaxErrorOf("", false).find("empty expression"), std::string::npos);
    EXPECT_NE(test::syntaxErrorOf("a + 1; b", false).find("unexpected token ';'"), std::string::npos);
    EXPECT_NE(test::syntaxErrorOf("a b", false).find("unexpected token 'b'"), std::string::npos);
    // A line end inside one expression does not end it.
    EXPECT_EQ(parseExpression("sourceType = 0 or\n sourceType = 1")->getScript(), "sourceType == 0 or sourceType == 1");
}

}  // namespace
}  // namespace kva
