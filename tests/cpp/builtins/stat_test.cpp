// Statistics: pairwise nulls, degenerate inputs, the interpolation methods.
#include "builtin_cases.h"

namespace kva::test {
namespace {

// covar and corr drop every position where either side is null. In the second covar row only the
// pairs (1,2) and (4,8) remain. The means are 2.5 and 5, and (-1.5)(-3) + (1.5)(3) = 9, divided by
// n-1 = 1, gives 9. Unequal null patterns leaving too few pairs, or a constant series in corr,
// give a null.
TEST(StatTest, CaseTable) {
    // percentile skips nulls and sorts, so [4,1,,3,2] becomes [1,2,3,4]. The 25th percentile sits
    // at position 0.25*3 = 0.75, which gives 1.75 by linear interpolation. The other methods read
    // that position as 1 (lower), 2 (higher), 2 (nearest) and 1.5 (midpoint). At 50, position 1.5
    // under nearest picks 3.
    runCases({
        {"covar", {"INT [1,2,3,4]", "DOUBLE [2,4,6,9]"}, "DOUBLE 3.8333333333333335"},
        {"covar", {"INT [1,2,,4]", "DOUBLE [2,,6,8]"}, "DOUBLE 9"},
        {"covar", {"INT [1,]", "INT [1,2]"}, "DOUBLE "},
        {"corr", {"INT [1,2,3]", "INT [3,2,1]"}, "DOUBLE -1"},
        {"corr", {"INT [1,2,3]", "INT [5,5,5]"}, "DOUBLE "},
        {"skew", {"DOUBLE [1,2,3]"}, "DOUBLE 0"},
        {"skew", {"DOUBLE [1,2,10]"}, "DOUBLE 0.6745554845457661"},
        {"skew", {"DOUBLE [1,2,10]", "BOOL false"}, "DOUBLE 1.6523167403329906"},
        {"kurtosis", {"DOUBLE [1,2,3,4]"}, "DOUBLE 1.64"},
        {"kurtosis", {"DOUBLE [1,2,3,4,10]", "BOOL false"}, "DOUBLE 6.152000000000001"},
        {"kurtosis", {"DOUBLE [5,5]"}, "DOUBLE "},
        {"percentile", {"INT [1,2,3,4]", "INT 50"}, "DOUBLE 2.5"},
        {"percentile", {"INT [4,1,,3,2]", "DOUBLE 25"}, "DOUBLE 1.75"},
        {"percentile", {"INT [1,2,3,4]", "INT 25", "STRING lower"}, "DOUBLE 1"},
        {"percentile", {"INT [1,2,3,4]", "INT 25", "STRING higher"}, "DOUBLE 2"},
        {"percentile", {"INT [1,2,3,4]", "INT 25", "STRING nearest"}, "DOUBLE 2"},
        {"percentile", {"INT [1,2,3,4]", "INT 50", "STRING nearest"}, "DOUBLE 3"},
        {"percentile", {"INT [1,2,3,4]", "INT 25", "STRING midpoint"}, "DOUBLE 1.5"},
        {"percentile", {"INT [1,2,3,4]", "INT 100"}, "DOUBLE 4"},
        {"percentile", {"INT [,]", "INT 50"}, "DOUBLE "},
    });
}

TEST(StatTest, RefusedArguments) {
    // The two series must have the same length. A percentile above 100 is refused as argument 2,
    // and an unknown method name as argument 3.
    runErrorCases({
        {"covar", {"INT [1,2]", "INT [1,2,3]"}, "same length"},
        {"corr", {"STRING [a]", "INT [1]"}, "argument 1"},
        {"percentile", {"INT [1]", "INT 101"}, "argument 2"},
        {"percentile", {"INT [1]", "INT 50", "STRING cubic"}, "argument 3"},
    });
}

}  // namespace
}  // namespace kva::test
