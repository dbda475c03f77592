// System functions: type descriptions and shape queries.
#include "builtin_cases.h"

namespace kva::test {
namespace {

// Vectors report form 1 and scalars form 0. A plain vector counts as 3 rows and 1 column. isVoid
// is true only for a VOID null, not for a typed INT null.
TEST(SystemTest, CaseTable) {
    runCases({
        {"typestr", {"INT 1"}, "STRING INT"},
        {"typestr", {"DOUBLE [1]"}, "STRING FAST DOUBLE VECTOR"},
        {"typestr", {"SYMBOL [a]"}, "STRING FAST SYMBOL VECTOR"},
        {"type", {"DATE [2024.01.02]"}, "INT 6"},
        {"form", {"INT [1]"}, "INT 1"},
        {"form", {"INT 1"}, "INT 0"},
        {"rows", {"INT [1,2,3]"}, "INT 3"},
        {"cols", {"INT [1,2,3]"}, "INT 1"},
        {"isVoid", {"VOID NULL"}, "BOOL true"},
        {"isVoid", {"INT NULL"}, "BOOL false"},
    });
}

TEST(SystemTest, ContainersAndMatrices) {
    // The first count is the number of columns: six cells fill two columns of three. That is why
    // rows gives 3, cols gives 2, and the description reads 3x2 elsewhere.
    ConstantSP m = matrixLit(2, 3, "DOUBLE [1,2,3,4,5,6]");
    EXPECT_EQ(describe(callBuiltin("typestr", {m})), "STRING FAST DOUBLE MATRIX");
    EXPECT_EQ(describe(callBuiltin("rows", {m})), "INT 3");
    EXPECT_EQ(describe(callBuiltin("cols", {m})), "INT 2");
    // Even an empty ANY vector and a set built from an INT vector report a type description.
    EXPECT_EQ(describe(callBuiltin("typestr", {Util::createVector(DT_ANY, 0, 0)})), "STRING ANY VECTOR");
    EXPECT_EQ(describe(callBuiltin("typestr", {callLit("set", {"INT [1]"})})), "STRING INT SET");
    EXPECT_EQ(describe(callBuiltin("isNothing", {Expression::void_})), "BOOL true");
}

}  // namespace
}  // namespace kva::test
