// Vector functions: element moves over every type, null tests and fills, refused arguments.
#include "builtin_cases.h"

namespace kva::test {
namespace {

// size counts nulls, and a scalar has size 1. take cycles: 5 from [1,2,3] gives 1,2,3,1,2, and -5
// counts from the end to give 2,3,1,2,3. reverse keeps the DECIMAL scale, so 1.5 prints as 1.50.
// sort puts nulls first when ascending and last when descending.
TEST(VectorTest, CaseTable) {
    // isort gives positions: [2,1,2,0] yields 3,1,0,2, with the equal 2s kept in original order.
    // join widens INT with DOUBLE to DOUBLE. distinct keeps first-seen order, one null, and treats
    // -0 as 0. find returns the first match (6 at 1, not 3) or -1, and matches INT 2 against
    // DOUBLE 2.
    runCases({
        {"size", {"INT [1,,3]"}, "INT 3"},
        {"size", {"STRING x"}, "INT 1"},
        {"til", {"INT 4"}, "INT [0,1,2,3]"},
        {"til", {"INT 0"}, "INT []"},
        {"take", {"INT [1,2,3]", "INT 5"}, "INT [1,2,3,1,2]"},
        {"take", {"INT [1,2,3]", "INT -5"}, "INT [2,3,1,2,3]"},
        {"take", {"STRING ab", "INT 2"}, "STRING [\"ab\",\"ab\"]"},
        {"take", {"DOUBLE [1.5]", "INT 0"}, "DOUBLE []"},
        {"reverse", {"SYMBOL [a,,c]"}, "SYMBOL [\"c\",\"\",\"a\"]"},
        {"reverse", {"DECIMAL32.2 [1.5,2]"}, "DECIMAL32 [2.00,1.50]"},
        {"sort", {"INT [3,,1,2]"}, "INT [,1,2,3]"},
        {"sort", {"INT [3,,1,2]", "BOOL false"}, "INT [3,2,1,]"},
        {"sort", {"STRING [pear,apple,]"}, "STRING [\"\",\"apple\",\"pear\"]"},
        {"sort", {"DATE [2024.01.02,2023.05.06]"}, "DATE [2023.05.06,2024.01.02]"},
        {"isort", {"DOUBLE [2,1,2,0]"}, "INT [3,1,0,2]"},
        {"join", {"INT [1,2]", "INT 3"}, "INT [1,2,3]"},
        {"join", {"INT [1,2]", "DOUBLE [2.5]"}, "DOUBLE [1,2,2.5]"},
        {"join", {"STRING [a]", "SYMBOL [b]"}, "STRING [\"a\",\"b\"]"},
        {"distinct", {"INT [3,1,3,,1,]"}, "INT [3,1,]"},
        {"distinct", {"STRING [b,a,b]"}, "STRING [\"b\",\"a\"]"},
        {"distinct", {"DOUBLE [0,-0,1]"}, "DOUBLE [0,1]"},
        {"find", {"INT [5,6,7,6]", "INT 6"}, "INT 1"},
        {"find", {"INT [5,6,7]", "INT [7,9,5]"}, "INT [2,-1,0]"},
        {"find", {"DOUBLE [1.5,2]", "INT 2"}, "INT 1"},
        {"find", {"STRING [a,b]", "STRING c"}, "INT -1"},
        {"isNull", {"INT [1,,3]"}, "BOOL [false,true,false]"},
        {"isNull", {"STRING [a,]"}, "BOOL [false,true]"},
        {"isValid", {"DOUBLE NULL"}, "BOOL false"},
        {"hasNull", {"INT [1,2]"}, "BOOL false"},
        {"nullFill", {"INT [1,,3]", "INT 0"}, "INT [1,0,3]"},
        {"nullFill", {"DOUBLE [,2]", "INT 7"}, "DOUBLE [7,2]"},
        {"nullFill", {"INT NULL", "INT 4"}, "INT 4"},
    });
}

TEST(VectorTest, NullFillLeavesTheSourceAloneButTheBangFormEdits) {
    // nullFill builds a new result and leaves x as it was. nullFill! writes into x and returns
    // that same object.
    ConstantSP x = lit("INT [1,,3]");
    callBuiltin("nullFill", {x, lit("INT 9")});
    EXPECT_EQ(x->getString(), "[1,,3]");
    ConstantSP r = callBuiltin("nullFill!", {x, lit("INT 9")});
    EXPECT_EQ(x->getString(), "[1,9,3]");
    EXPECT_EQ(r.get(), x.get());
}

TEST(VectorTest, FlattenArrayVectorsTuplesAndMatrices) {
    // A tuple holding a vector, a scalar and an empty vector flattens to [1,2,3].
    VectorSP tuple(Util::createVector(DT_ANY, 0, 3));
    tuple->append(lit("INT [1,2]"));
    tuple->append(lit("INT 3"));
    tuple->append(lit("INT []"));
    EXPECT_EQ(describe(callBuiltin("flatten", {tuple})), "INT [1,2,3]");
    EXPECT_EQ(describe(callBuiltin("flatten", {matrixLit(2, 2, "INT [1,2,3,4]")})), "INT [1,2,3,4]");
    // Two rows of lengths 2 and 1 are appended to the array vector, and flatten joins them in row
    // order.
    ConstantSP rows(Util::createArrayVector(DT_INT + ARRAY_TYPE_BASE, 0, 0, 2, 4));
    static_cast<Vector*>(rows.get())->append(lit("INT [1,2]"));
    static_cast<Vector*>(rows.get())->append(lit("INT [3]"));
    EXPECT_EQ(describe(callBuiltin("flatten", {rows})), "INT [1,2,3]");
}

// Descending isort of [1,0,1,0] lists the 1s at positions 0 and 2 before the 0s at 1 and 3.
TEST(VectorTest, SortIsStableForEqualKeys) {
    // Positions of equal keys keep their order in both directions.
    EXPECT_EQ(describe(callLit("isort", {"INT [1,0,1,0]", "BOOL false"})), "INT [0,2,1,3]");
}

TEST(VectorTest, RefusedArguments) {
    // take from an empty vector is refused, as is a null count. nullFill refuses a STRING fill and
    // a fill vector whose length differs from the source. nullFill! refuses a scalar as argument
    // 1.
    runErrorCases({
        {"til", {"INT -1"}, "argument 1"},
        {"til", {"DOUBLE 2.5"}, "argument 1"},
        {"take", {"INT []", "INT 2"}, "empty vector"},
        {"take", {"INT [1]", "INT NULL"}, "argument 2"},
        {"sort", {"UUID [,]"}, "argument 1"},
        {"join", {"INT [1]", "STRING [a]"}, "cannot put a STRING value into a INT vector"},
        {"find", {"INT [1]", "STRING a"}, "argument 2"},
        {"nullFill", {"INT [1,]", "STRING a"}, "argument 2"},
        {"nullFill", {"INT [1,]", "INT [1,2]"}, "argument 2"},
        {"nullFill!", {"INT 1", "INT 2"}, "argument 1"},
    });
}

}  // namespace
}  // namespace kva::test
