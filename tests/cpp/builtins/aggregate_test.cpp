// Aggregates: result types, null rules, empty inputs, matrices and refused arguments.
#include "builtin_cases.h"

namespace kva::test {
namespace {

TEST(AggregateTest, CaseTable) {
    // runCases runs each row twice, with blocks of 1024 and of 2 elements, so every aggregate must
    // give the same answer when its input is split across block boundaries. Note the edge rows: an
    // all-null or empty input gives a null of the result type, not 0; imin of an empty vector
    // gives -1; imax of [3,7,,7] picks the first 7 (index 1); the 9e18 and -9e18 terms cancel, so
    // that sum stays in range and gives 5.
    runCases({
        // sum: integers widen to LONG, floats to DOUBLE; nulls are skipped.
        {"sum", {"INT [1,2,,4]"}, "LONG 7"},
        {"sum", {"BOOL [true,false,true]"}, "LONG 2"},
        {"sum", {"SHORT [30000,30000,30000]"}, "LONG 90000"},
        {"sum", {"LONG [9000000000000000000,-9000000000000000000,5]"}, "LONG 5"},
        {"sum", {"FLOAT [1.5,,2.5]"}, "DOUBLE 4"},
        {"sum", {"DECIMAL32.2 [1.25,,2.50]"}, "DECIMAL64 3.75"},
        {"sum", {"INT [,]"}, "LONG "},
        {"sum", {"DOUBLE []"}, "DOUBLE "},
        {"sum", {"INT 5"}, "LONG 5"},
        {"sum2", {"INT [1,,3]"}, "DOUBLE 10"},
        {"avg", {"INT [1,2,,6]"}, "DOUBLE 3"},
        {"mean", {"DOUBLE [,]"}, "DOUBLE "},
        // min/max keep the input's type and work on ordered non-numeric types.
        {"min", {"INT [,3,1,2]"}, "INT 1"},
        {"max", {"DOUBLE [-1.5,,-0.5]"}, "DOUBLE -0.5"},
        {"max", {"DATE [2024.01.02,,2023.12.31]"}, "DATE 2024.01.02"},
        {"min", {"STRING [pear,,apple]"}, "STRING apple"},
        {"max", {"SYMBOL [b,c,a]"}, "SYMBOL c"},
        {"max", {"DECIMAL64.3 [1.5,,-2]"}, "DECIMAL64 1.500"},
        {"min", {"INT [,]"}, "INT "},
        {"imax", {"INT [3,7,,7]"}, "INT 1"},
        {"imin", {"DOUBLE [,2,1,1]"}, "INT 2"},
        {"imin", {"INT []"}, "INT -1"},
        // count counts non-null elements of every type.
        {"count", {"INT [1,,3]"}, "LONG 2"},
        {"count", {"STRING [a,,c,]"}, "LONG 2"},
        {"count", {"INT NULL"}, "LONG 0"},
        {"std", {"INT [2,4,4,4,5,5,7,9]"}, "DOUBLE 2.138089935299395"},
        {"stdp", {"INT [2,4,4,4,5,5,7,9]"}, "DOUBLE 2"},
        {"var", {"DOUBLE [1,,3]"}, "DOUBLE 2"},
        {"varp", {"DOUBLE [1,,3]"}, "DOUBLE 1"},
        {"std", {"DOUBLE [1,]"}, "DOUBLE "},
        {"med", {"INT [5,1,,3,2]"}, "DOUBLE 2.5"},
        {"med", {"DOUBLE [3,1,2]"}, "DOUBLE 2"},
        {"med", {"INT [,]"}, "DOUBLE "},
        {"first", {"INT [,2,3]"}, "INT "},
        {"last", {"STRING [a,b]"}, "STRING b"},
        {"first", {"INT []"}, "INT "},
        {"prod", {"INT [2,,3,4]"}, "DOUBLE 24"},
    });
}

// A large constant offset would swamp a naive sum-of-squares variance.
TEST(AggregateTest, VarianceStaysAccurateFarFromZero) {
    // The three values differ by 0.1, so the sample variance is (0.01+0+0.01)/2 = 0.01. With an
    // offset of 1e9, their squares are near 1e18 and would leave the small part below a double's
    // precision.
    ConstantSP r = callLit("var", {"DOUBLE [1000000000.1,1000000000.2,1000000000.3]"});
    EXPECT_NEAR(r->getDouble(), 0.01, 1e-6);
}

TEST(AggregateTest, LongSumOverflowIsAnError) {
    // 9e18 + 9e18 = 1.8e19 is larger than the LONG maximum of about 9.22e18, so the sum must throw
    // instead of wrapping.
    EXPECT_THROW(callLit("sum", {"LONG [9000000000000000000,9000000000000000000]"}), IllegalArgumentException);
}

TEST(AggregateTest, MatrixGivesOneResultPerColumn) {
    // Columns [1,2,3], [4,,6].
    ConstantSP m = matrixLit(2, 3, "INT [1,2,3,4,,6]");
    // Column sums are 1+2+3 = 6 and 4+6 = 10 with the null skipped; count gives 2 for column 1 for
    // the same reason.
    EXPECT_EQ(describe(callBuiltin("sum", {m})), "LONG [6,10]");
    EXPECT_EQ(describe(callBuiltin("max", {m})), "INT [3,6]");
    // Each column's smallest value is its first cell, so imin gives index 0 twice.
    EXPECT_EQ(describe(callBuiltin("imin", {m})), "INT [0,0]");
    EXPECT_EQ(describe(callBuiltin("count", {m})), "LONG [3,2]");
    EXPECT_EQ(describe(callBuiltin("last", {m})), "INT [3,6]");
}

TEST(AggregateTest, RefusedArguments) {
    // Each row must throw IllegalArgumentException naming the function and containing the
    // fragment; the last row checks the full arity text.
    runErrorCases({
        {"sum", {"STRING [a,b]"}, "argument 1"},
        {"avg", {"DATE [2024.01.02]"}, "numeric"},
        {"min", {"UUID NULL"}, "argument 1"},
        {"sum", {"INT 1", "INT 2"}, "expects 1 argument(s), but the actual number of arguments is: 2"},
    });
}

}  // namespace
}  // namespace kva::test
