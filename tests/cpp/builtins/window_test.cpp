// Window functions: the null rules, minPeriods, type rules and the moving-window edges.
#include "builtin_cases.h"

#include <cmath>
#include <random>

namespace kva::test {
namespace {

// Cumulative functions carry the last result past a null, but leading nulls stay null: cumsum
// [,1,,2] gives [,1,1,3]. cumsum widens INT to LONG and DECIMAL32 to DECIMAL64, and cumprod
// returns DOUBLE. cumcount starts at 0. move by 2 shifts right, a negative count shifts left, and
// a shift past the length gives all nulls. deltas of two DATEs is a LONG day count, and ratios
// over a zero gives null.
TEST(WindowTest, CaseTable) {
    // With the default minPeriods of 2, msum of [1,,3,4] over window 2 has only its last window
    // full of values, so it gives [,,,7]. With minPeriods 1 it gives [1,1,3,7]. mstd over window 3
    // with minimum 2 starts null, then [1,2] gives 0.707. A window longer than the data with
    // minPeriods 1 acts like cumsum.
    runCases({
        {"cumsum", {"INT [,1,,2]"}, "LONG [,1,1,3]"},
        {"cumsum", {"DOUBLE [1.5,,1]"}, "DOUBLE [1.5,1.5,2.5]"},
        {"cumsum", {"DECIMAL32.1 [,1.5,,2]"}, "DECIMAL64 [,1.5,1.5,3.5]"},
        {"cumsum", {"INT []"}, "LONG []"},
        {"cumprod", {"INT [2,,3]"}, "DOUBLE [2,2,6]"},
        {"cumavg", {"INT [,2,4]"}, "DOUBLE [,2,3]"},
        {"cumcount", {"STRING [,a,,b]"}, "INT [0,1,1,2]"},
        {"cummax", {"INT [1,,3,2]"}, "INT [1,1,3,3]"},
        {"cummin", {"STRING [b,,a,c]"}, "STRING [\"b\",\"b\",\"a\",\"a\"]"},
        {"cummax", {"DATE [,2024.01.02,2023.01.01]"}, "DATE [,2024.01.02,2024.01.02]"},
        {"prev", {"INT [1,2,3]"}, "INT [,1,2]"},
        {"next", {"SYMBOL [a,b,c]"}, "SYMBOL [\"b\",\"c\",\"\"]"},
        {"move", {"INT [1,2,3]", "INT 2"}, "INT [,,1]"},
        {"move", {"INT [1,2,3]", "INT -1"}, "INT [2,3,]"},
        {"move", {"INT [1,2,3]", "INT 5"}, "INT [,,]"},
        {"deltas", {"INT [1,4,,9]"}, "LONG [,3,,]"},
        {"deltas", {"DATE [2024.01.01,2024.01.31]"}, "LONG [,30]"},
        {"deltas", {"DOUBLE [1,1.5]"}, "DOUBLE [,0.5]"},
        {"ratios", {"INT [2,4,0,5]"}, "DOUBLE [,2,0,]"},
        // Moving windows: minPeriods defaults to the window.
        {"msum", {"INT [1,2,3,4]", "INT 2"}, "LONG [,3,5,7]"},
        {"msum", {"INT [1,,3,4]", "INT 2"}, "LONG [,,,7]"},
        {"msum", {"INT [1,,3,4]", "INT 2", "INT 1"}, "LONG [1,1,3,7]"},
        {"mavg", {"DOUBLE [1,2,3,4]", "INT 3"}, "DOUBLE [,,2,3]"},
        {"mavg", {"DOUBLE [1,,3]", "INT 2", "INT 1"}, "DOUBLE [1,1,3]"},
        {"mcount", {"INT [1,,3,4]", "INT 2"}, "INT [,1,1,2]"},
        {"mmax", {"INT [1,3,2,,1]", "INT 2", "INT 1"}, "INT [1,3,3,2,1]"},
        {"mmin", {"STRING [b,a,c,d]", "INT 2"}, "STRING [\"\",\"a\",\"a\",\"c\"]"},
        {"mstd", {"DOUBLE [1,2,3,,5]", "INT 3", "INT 2"}, "DOUBLE [,0.7071067811865476,1,0.7071067811865476,1.4142135623730951]"},
        {"mvar", {"INT [1,1]", "INT 2"}, "DOUBLE [,0]"},
        {"msum", {"INT [1,2]", "INT 5", "INT 1"}, "LONG [1,3]"},
    });
}

// The moving functions against a direct recomputation of each window, with nulls.
TEST(WindowTest, MovingFunctionsMatchRecomputation) {
    // The fixed seed makes the data repeat between runs. About one cell in five is null, written
    // as an empty cell. Values near 1e9 make the sums large enough that a drifting running sum
    // would show.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    std::string cells;
    std::vector<double> data;
    for (int i = 0; i < 200; ++i) {
        const bool null = random() % 5 == 0;
        data.push_back(null ? NAN : 1e9 + value(random));
        if (i) cells += ",";
        // to_string prints six decimals, so the parsed cells can differ from data by under 1e-6,
        // which the tolerances below absorb.
        if (!null) cells += std::to_string(data.back());
    }
    ConstantSP x = lit("DOUBLE [" + cells + "]");
    const int window = 7, min_periods = 3;
    ConstantSP sums = callBuiltin("msum", {x, lit("INT 7"), lit("INT 3")});
    ConstantSP stds = callBuiltin("mstd", {x, lit("INT 7"), lit("INT 3")});
    ConstantSP maxes = callBuiltin("mmax", {x, lit("INT 7"), lit("INT 3")});
    for (int i = 0; i < 200; ++i) {
        std::vector<double> in_window;
        // The window covers i-6 through i, clipped at 0, and keeps only the non-null values.
        for (int j = std::max(0, i - window + 1); j <= i; ++j) {
            if (!std::isnan(data[static_cast<std::size_t>(j)])) in_window.push_back(data[static_cast<std::size_t>(j)]);
        }
        SCOPED_TRACE(i);
        // With fewer than 3 values in the window, msum and mmax must give null and the position is
        // skipped.
        if (static_cast<int>(in_window.size()) < min_periods) {
            EXPECT_TRUE(sums->isNull(i));
            EXPECT_TRUE(maxes->isNull(i));
            continue;
        }
        double sum = 0, max = in_window[0];
        for (double v : in_window) sum += v, max = std::max(max, v);
        double mean = sum / in_window.size(), ss = 0;
        for (double v : in_window) ss += (v - mean) * (v - mean);
        // Sums near 7e9 are compared within 1e-3, and mstd against the sample deviation, which
        // divides by n-1.
        EXPECT_NEAR(sums->getDouble(i), sum, 1e-3);
        EXPECT_DOUBLE_EQ(maxes->getDouble(i), max);
        EXPECT_NEAR(stds->getDouble(i), std::sqrt(ss / (in_window.size() - 1)), 1e-4);
    }
}

TEST(WindowTest, MatrixRunsPerColumn) {
    // Columns [1,2,3] and [10,20,30]: nothing leaks from one column into the next.
    ConstantSP m = matrixLit(2, 3, "INT [1,2,3,10,20,30]");
    // cumsum restarts at 10 in the second column, giving 10,30,60. prev and msum also start each
    // column with a null.
    EXPECT_EQ(describe(callBuiltin("cumsum", {m})), "LONG 3x2 [1,3,6,10,30,60]");
    EXPECT_EQ(describe(callBuiltin("prev", {m})), "INT 3x2 [,1,2,,10,20]");
    EXPECT_EQ(describe(callBuiltin("msum", {m, lit("INT 2")})), "LONG 3x2 [,3,5,,30,50]");
}

TEST(WindowTest, RefusedArguments) {
    // A window of 0 is refused, and so is a minPeriods above the window. mavg refuses STRING
    // input, cumsum refuses DATE, and move refuses a fractional count.
    runErrorCases({
        {"msum", {"INT [1]", "INT 0"}, "argument 2"},
        {"mavg", {"INT [1]", "INT 2", "INT 3"}, "argument 3"},
        {"mavg", {"STRING [a]", "INT 2"}, "argument 1"},
        {"cumsum", {"DATE [2024.01.02]"}, "argument 1"},
        {"move", {"INT [1]", "DOUBLE 1.5"}, "argument 2"},
        {"mmax", {"INT [1]"}, "expects 2 to 3 argument(s), but the actual number of arguments is: 1"},
    });
}

}  // namespace
}  // namespace kva::test
