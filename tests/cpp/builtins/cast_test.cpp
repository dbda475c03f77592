// Conversion functions: between numbers, temporal units and texts, with nulls and refusals.
#include "builtin_cases.h"

namespace kva::test {
namespace {

TEST(CastTest, CaseTable) {
    // Also run twice with different block sizes. Doubles are truncated toward zero (1.9 to 1, -1.9
    // to -1); text that does not parse ("x") becomes null instead of failing, while "1.5" gives 1
    // and " 7 " gives 7. An INT read as a DATE counts days from 1970.01.01, so 1 is 1970.01.02,
    // and long of that date gives 1 back. decimal32 at scale 2 turns 1.235 into 1.24 and -1.235
    // into -1.24. int called with no argument gives a null INT.
    runCases({
        {"int", {"DOUBLE [1.9,-1.9,]"}, "INT [1,-1,]"},
        {"int", {"STRING [12, 7 ,x,1.5,]"}, "INT [12,7,,1,]"},
        {"long", {"DATE 1970.01.02"}, "LONG 1"},
        {"double", {"STRING 2.5"}, "DOUBLE 2.5"},
        {"double", {"STRING nan"}, "DOUBLE "},
        {"short", {"INT 300"}, "SHORT 300"},
        {"bool", {"INT [0,2,]"}, "BOOL [false,true,]"},
        {"bool", {"STRING [true,False,x]"}, "BOOL [true,false,]"},
        {"string", {"INT [1,,3]"}, "STRING [\"1\",\"\",\"3\"]"},
        {"string", {"DATE 2024.01.02"}, "STRING 2024.01.02"},
        {"string", {"SYMBOL abc"}, "STRING abc"},
        {"symbol", {"STRING [a,,b]"}, "SYMBOL [\"a\",\"\",\"b\"]"},
        {"date", {"TIMESTAMP 2024.01.02T23:59:59.999"}, "DATE 2024.01.02"},
        {"date", {"STRING [2024.01.02,2024-1-3,bad,]"}, "DATE [2024.01.02,2024.01.03,,]"},
        {"date", {"INT 1"}, "DATE 1970.01.02"},
        {"month", {"DATE 2024.03.15"}, "MONTH 2024.03M"},
        {"second", {"TIMESTAMP 2024.01.02T10:11:12.500"}, "SECOND 10:11:12"},
        {"timestamp", {"DATE 2024.01.02"}, "TIMESTAMP 2024.01.02T00:00:00.000"},
        {"nanotimestamp", {"STRING 2024.01.02T10:00:00.000000001"}, "NANOTIMESTAMP 2024.01.02T10:00:00.000000001"},
        {"decimal32", {"DOUBLE [1.235,-1.235,]", "INT 2"}, "DECIMAL32 [1.24,-1.24,]"},
        {"decimal64", {"STRING [1.5,x]", "INT 3"}, "DECIMAL64 [1.500,]"},
        {"decimal128", {"INT 7", "INT 1"}, "DECIMAL128 7.0"},
        {"int", {}, "INT "},
        {"date", {"VOID NULL"}, "DATE "},
        {"uuid", {"STRING 5d212a78-cc48-e3b1-4235-b4d91473ee87"}, "UUID 5d212a78-cc48-e3b1-4235-b4d91473ee87"},
        {"ipaddr", {"STRING [192.168.1.1,nope]"}, "IPADDR [192.168.1.1,]"},
        {"duration", {"STRING 5m"}, "DURATION 5m"},
    });
}

TEST(CastTest, MatrixKeepsItsShape) {
    // Two columns of one row; describe prints rows first, so the shape reads 1x2, and 1.5 and -2.5
    // are truncated to 1 and -2.
    EXPECT_EQ(describe(callBuiltin("long", {matrixLit(2, 1, "DOUBLE [1.5,-2.5]")})), "LONG 1x2 [1,-2]");
}

TEST(CastTest, RefusedArguments) {
    // Unlike unparseable numbers, which become null, these are refused: type pairs with no
    // conversion give "Cannot convert X to Y", scale 10 is refused for decimal32 as argument 2,
    // and "5x" is not read as a duration.
    runErrorCases({
        {"date", {"UUID NULL"}, "cannot convert its argument: Cannot convert UUID to DATE"},
        {"date", {"TIME 10:00:00.000"}, "Cannot convert TIME to DATE"},
        {"int", {"UUID NULL"}, "Cannot convert UUID to INT"},
        {"decimal32", {"INT 1", "INT 10"}, "argument 2"},
        {"decimal64", {"INT 1"}, "expects 2 argument(s)"},
        {"duration", {"STRING 5x"}, "argument 1"},
    });
}

}  // namespace
}  // namespace kva::test
