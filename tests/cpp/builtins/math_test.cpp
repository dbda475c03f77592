// Element-wise math: result types, nulls, domain errors, shapes and refused arguments.
#include "builtin_cases.h"

namespace kva::test {
namespace {

// Each row names a built-in, its argument literals and the expected "TYPE value" text, where an
// empty cell is a null. So sqrt of -1 and log of 0 give nulls, not errors. INT, LONG and DECIMAL
// inputs come out DOUBLE, while floor, ceil and round keep the input type.
TEST(MathTest, CaseTable) {
    // round has two pinned cases. 0.49999999999999994 is the largest double below 0.5 and must
    // give 0, which rules out adding 0.5 and flooring. A negative digit count rounds left of the
    // point, so 1234.5 at -2 gives 1200, and on INT input the result widens to LONG.
    runCases({
        {"sqrt", {"INT [4,,9]"}, "DOUBLE [2,,3]"},
        {"sqrt", {"DOUBLE -1"}, "DOUBLE "},
        {"log", {"DOUBLE [1,0]"}, "DOUBLE [0,]"},
        {"exp", {"INT 0"}, "DOUBLE 1"},
        {"log10", {"LONG [1000,]"}, "DOUBLE [3,]"},
        {"reciprocal", {"INT [2,0]"}, "DOUBLE [0.5,]"},
        {"square", {"DECIMAL32.1 [1.5,]"}, "DOUBLE [2.25,]"},
        {"rad2deg", {"DOUBLE 0"}, "DOUBLE 0"},
        {"floor", {"DOUBLE [1.5,-1.5,]"}, "DOUBLE [1,-2,]"},
        {"ceil", {"FLOAT [1.25,-1.25]"}, "FLOAT [2,-1]"},
        {"floor", {"INT [3,]"}, "INT [3,]"},
        {"round", {"DOUBLE [2.5,-2.5,0.49999999999999994,]"}, "DOUBLE [3,-3,0,]"},
        {"round", {"DOUBLE [2.675,-2.675,1.005]", "INT 2"}, "DOUBLE [2.68,-2.68,1.01]"},
        {"round", {"DOUBLE [0.07,0.007,9.96]", "INT 1"}, "DOUBLE [0.1,0,10]"},
        {"round", {"DOUBLE 1234.5", "INT -2"}, "DOUBLE 1200"},
        {"round", {"INT [1250,-1250,1249,]", "INT -2"}, "LONG [1300,-1300,1200,]"},
        {"round", {"SHORT 7", "INT 1"}, "SHORT 7"},
        {"signum", {"DOUBLE [-2,0,3,]"}, "INT [-1,0,1,]"},
    });
}

TEST(MathTest, MatrixKeepsItsShape) {
    // The four cells, one of them null, fill a 2 by 2 matrix. sqrt must hand back the same shape
    // with the null still in the last cell.
    ConstantSP m = matrixLit(2, 2, "DOUBLE [1,4,9,]");
    EXPECT_EQ(describe(callBuiltin("sqrt", {m})), "DOUBLE 2x2 [1,2,3,]");
}

TEST(MathTest, RefusedArguments) {
    // Each row pairs a call that must fail with text expected in its error message. round refuses
    // both a DOUBLE digit count and a count of 40.
    runErrorCases({
        {"sqrt", {"STRING abc"}, "argument 1 to be a numeric"},
        {"exp", {"DATE 2024.01.02"}, "argument 1"},
        {"round", {"DOUBLE 1.5", "DOUBLE 1.5"}, "argument 2"},
        {"round", {"DOUBLE 1.5", "INT 40"}, "argument 2"},
        {"log", {}, "expects 1 argument(s), but the actual number of arguments is: 0"},
    });
}

}  // namespace
}  // namespace kva::test
