// Array vectors: creation, validation of row ends, row appends and the print form.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kva/vector/any_vector.h"
#include "kva/vector/array_vector.h"
#include "strvector_fixture.h"

namespace kva::test {
namespace {

using namespace std::string_literals;

ObjectPtr<FastArrayVector> intRows() {
    Vector* made = Util::createArrayVector(DT_INT + ARRAY_TYPE_BASE, 0, 0, 4, 4, true, 0);
    return ObjectPtr<FastArrayVector>(dynamic_cast<FastArrayVector*>(made));
}

ConstantSP anyOf(std::vector<ConstantSP> elements) { return ConstantSP(new AnyVector(std::move(elements))); }

std::vector<INDEX> endsOf(const FastArrayVector& v) { return std::vector<INDEX>(v.getOffsets(), v.getOffsets() + v.size()); }

// Type code is the element type plus ARRAY_TYPE_BASE, and getElementType strips it back to DT_INT;
// a fresh vector has no rows and prints as an empty list.
TEST(ArrayVector, CreatedEmptyWithTheArrayHeader) {
    ObjectPtr<FastArrayVector> v = intRows();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->getType(), DT_INT + ARRAY_TYPE_BASE);
    EXPECT_EQ(v->getForm(), DF_VECTOR);
    EXPECT_EQ(v->getCategory(), ARRAY);
    EXPECT_EQ(v->getElementType(), DT_INT);
    EXPECT_EQ(v->size(), 0);
    EXPECT_EQ(v->getString(), "[]");

    // Rows of equal length when values are asked for up front.
    ObjectPtr<FastArrayVector> square(
        dynamic_cast<FastArrayVector*>(Util::createArrayVector(DT_DOUBLE + ARRAY_TYPE_BASE, 2, 6, 0, 0, true, 0)));
    ASSERT_TRUE(square);
    // With 2 rows and 6 values the rows share the values equally, so the ends are 6 / 2 = 3 and 6.
    EXPECT_EQ(endsOf(*square), (std::vector<INDEX>{3, 6}));
}

TEST(ArrayVector, FactoryRefusesWhatItCannotBuild) {
    // The factory signals refusal by returning nullptr, not by throwing, for a type code without
    // ARRAY_TYPE_BASE, for ANY and VOID elements, and for counts it cannot split.
    EXPECT_EQ(Util::createArrayVector(DT_INT, 0, 0, 1, 1, true, 0), nullptr) << "not an array code";
    EXPECT_EQ(Util::createArrayVector(DT_ANY + ARRAY_TYPE_BASE, 0, 0, 1, 1, true, 0), nullptr);
    EXPECT_EQ(Util::createArrayVector(DT_VOID + ARRAY_TYPE_BASE, 0, 0, 1, 1, true, 0), nullptr);
    // Here the second and third arguments are the row count and the value count, and two equal
    // rows cannot hold three values.
    EXPECT_EQ(Util::createArrayVector(DT_INT + ARRAY_TYPE_BASE, 2, 3, 2, 3, true, 0), nullptr) << "3 values, 2 rows";
}

// The conversion layer adds one value as one row by wrapping it in a one-element ANY vector.
TEST(ArrayVector, AnyVectorOfOneVectorAddsOneRow) {
    ObjectPtr<FastArrayVector> v = intRows();
    // Without the one-element ANY wrapper the INT vector would be read as the row itself; with it,
    // [1,2,3] is a single row rather than three.
    ASSERT_TRUE(v->append(anyOf({intVector({1, 2, 3})})));
    ASSERT_EQ(v->size(), 1);
    EXPECT_EQ(textsOf(v->get(0)), (std::vector<std::string>{"1", "2", "3"}));
    // get(row) hands back the row as a plain vector of the element type, not as an array vector.
    EXPECT_EQ(v->get(0)->getType(), DT_INT);
}

TEST(ArrayVector, AnyElementsBecomeRows) {
    ObjectPtr<FastArrayVector> v = intRows();
    // Traced: [1,2] ends at 2, the scalar Int 3 becomes a one-value row ending at 3, and both the
    // null and the empty vector add empty rows, so the ends are 2,3,3,3 over three flat values.
    ASSERT_TRUE(v->append(anyOf({intVector({1, 2}), ConstantSP(new Int(3)), Expression::null_, intVector({})})));
    EXPECT_EQ(endsOf(*v), (std::vector<INDEX>{2, 3, 3, 3}));
    EXPECT_EQ(v->getString(), "[[1,2],[3],[],[]]");
    EXPECT_EQ(v->getFlatValues()->size(), 3);
    EXPECT_FALSE(v->isNull(2)) << "an empty row is not null";

    // A typed vector on its own is one row too.
    ASSERT_TRUE(v->append(intVector({4, 5})));
    EXPECT_EQ(v->getString(4), "[4,5]");
}

// A refused row anywhere in the batch leaves rows and values as they were.
TEST(ArrayVector, RefusedAppendsChangeNothing) {
    ObjectPtr<FastArrayVector> v = intRows();
    ASSERT_TRUE(v->append(anyOf({intVector({1})})));
    // The three refusals: a STRING row after a good INT row, a nested ANY element, and a STRING
    // vector whose type does not match INT.
    const std::vector<ConstantSP> refused = {
        anyOf({intVector({2, 3}), ConstantSP(textVector(DT_STRING, {"x"}))}),
        anyOf({intVector({2}), anyOf({ConstantSP(new Int(1))})}),
        ConstantSP(textVector(DT_STRING, {"x"})),
    };
    for (const ConstantSP& value : refused) {
        EXPECT_FALSE(v->append(value)) << value->getString();
        // Checked after each refusal: the good [2,3] row before the bad element must not be kept,
        // so the ends stay {1} and the flat values stay at one.
        EXPECT_EQ(endsOf(*v), (std::vector<INDEX>{1}));
        EXPECT_EQ(v->getFlatValues()->size(), 1);
    }
    // append(value, start, length) with start 1 and length 1 on a one-element ANY vector runs past
    // its end and is refused.
    EXPECT_FALSE(v->append(anyOf({intVector({2})}), 1, 1)) << "range past the end";
}

TEST(ArrayVector, AppendingArrayVectorsShiftsTheirEnds) {
    ObjectPtr<FastArrayVector> a = intRows();
    ObjectPtr<FastArrayVector> b = intRows();
    a->append(anyOf({intVector({1, 2}), intVector({3})}));
    b->append(anyOf({intVector({4}), intVector({}), intVector({5, 6})}));

    // Rows 1 and 2 of b are [] and [5,6]; their ends are rebased on a's last end 3, giving 3 and
    // 5.
    ASSERT_TRUE(a->append(b, 1, 2));
    EXPECT_EQ(endsOf(*a), (std::vector<INDEX>{2, 3, 3, 5}));
    EXPECT_EQ(a->getString(), "[[1,2],[3],[],[5,6]]");

    // Appending a vector to itself must read its rows as they were before the call, so the result
    // is exactly the four rows twice.
    ASSERT_TRUE(a->append(a));
    EXPECT_EQ(a->getString(), "[[1,2],[3],[],[5,6],[1,2],[3],[],[5,6]]");
}

TEST(ArrayVector, EndsAndValuesJoinAfterValidation) {
    // Ends {2,2,5} over five values give rows [1,2], [] and [3,4,5]; the vector's type follows the
    // INT values.
    ObjectPtr<FastArrayVector> v(new FastArrayVector(intVector({2, 2, 5}), intVector({1, 2, 3, 4, 5})));
    EXPECT_EQ(v->getType(), DT_INT + ARRAY_TYPE_BASE);
    EXPECT_EQ(v->getString(), "[[1,2],[],[3,4,5]]");

    // The values are copied unless the caller hands them over.
    VectorSP values = intVector({7, 8});
    ObjectPtr<FastArrayVector> copied(new FastArrayVector(intVector({2}), values));
    // The third argument true makes the vector take the caller's values object itself; the checks
    // compare the flat-value pointers.
    ObjectPtr<FastArrayVector> shared(new FastArrayVector(intVector({2}), values, true));
    EXPECT_NE(copied->getFlatValues().get(), values.get());
    EXPECT_EQ(shared->getFlatValues().get(), values.get());

    // Zero ends over zero values is accepted and gives zero rows.
    ObjectPtr<FastArrayVector> none(new FastArrayVector(intVector({}), intVector({})));
    EXPECT_EQ(none->size(), 0);
}

// One refused construction: name labels the case, ends and values are factories so every run
// builds fresh inputs, and message is the exact exception text.
struct BadJoin {
    const char* name;
    std::function<ConstantSP()> ends;
    std::function<ConstantSP()> values;
    const char* message;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadJoin& c, std::ostream* os) { *os << c.name; }

class ArrayVectorBadJoin : public ::testing::TestWithParam<BadJoin> {};

TEST_P(ArrayVectorBadJoin, IsRefusedWithAReason) {
    try {
        // Construction must throw RuntimeException; reaching FAIL means the bad pair was accepted.
        ObjectPtr<FastArrayVector> v(new FastArrayVector(GetParam().ends(), GetParam().values()));
        FAIL() << "accepted " << v->getString();
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

// Cases cover decreasing ends, a negative first end checked against an implied start of 0, an INT
// null end, a last end below or above the value count, non-integral ends, and ANY or scalar
// values; each test is named after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayVectorBadJoin,
    ::testing::Values(
        BadJoin{"Decreasing", [] { return ConstantSP(intVector({2, 1, 3})); },
                [] { return ConstantSP(intVector({1, 2, 3})); },
                "array vector row ends must not decrease: end 1 is 1 after 2"},
        BadJoin{"Negative", [] { return ConstantSP(intVector({-1, 3})); }, [] { return ConstantSP(intVector({1, 2, 3})); },
                "array vector row ends must not decrease: end 0 is -1 after 0"},
        BadJoin{"NullEnd", [] { return ConstantSP(intVector({INT_NULL})); }, [] { return ConstantSP(intVector({})); },
                "array vector row ends must not decrease: end 0 is null after 0"},
        BadJoin{"ShortOfValues", [] { return ConstantSP(intVector({1, 2})); },
                [] { return ConstantSP(intVector({1, 2, 3})); },
                "the last array vector row end must equal the value count 3, got 2"},
        BadJoin{"PastTheValues", [] { return ConstantSP(intVector({4})); }, [] { return ConstantSP(intVector({1, 2, 3})); },
                "the last array vector row end must equal the value count 3, got 4"},
        BadJoin{"TextEnds", [] { return ConstantSP(textVector(DT_STRING, {"1"})); },
                [] { return ConstantSP(intVector({1})); }, "array vector row ends must be an integral vector, not STRING"},
        BadJoin{"AnyValues", [] { return ConstantSP(intVector({1})); },
                [] { return anyOf({ConstantSP(new Int(1))}); },
                "array vector values must be a vector of a scalar type, not ANY"},
        BadJoin{"ScalarValues", [] { return ConstantSP(intVector({1})); }, [] { return ConstantSP(new Int(1)); },
                "array vector values must be a vector of a scalar type, not INT"}),
    [](const ::testing::TestParamInfo<BadJoin>& info) { return std::string(info.param.name); });

TEST(ArrayVector, RowEditsKeepEndsAndValuesInStep) {
    // Ends {1,3,6} give rows [1], [2,3], [4,5,6]; getSubVector(1, 2) takes two rows from row 1.
    ObjectPtr<FastArrayVector> v(new FastArrayVector(intVector({1, 3, 6}), intVector({1, 2, 3, 4, 5, 6})));
    ConstantSP sub = v->getSubVector(1, 2);
    EXPECT_EQ(sub->getString(), "[[2,3],[4,5,6]]");
    // Taken before the edits so it can be compared with a copy made afterwards.
    const ConstantSP first_row_only = v->getSubVector(1, 1);

    // A negative count removes rows from the front: [1] goes, and the remaining ends 3 and 6 are
    // rebased by 1 to 2 and 5.
    ASSERT_TRUE(v->remove(-1));
    EXPECT_EQ(endsOf(*v), (std::vector<INDEX>{2, 5}));
    EXPECT_EQ(v->getString(), "[[2,3],[4,5,6]]");

    // Growing adds empty rows; shrinking drops rows and trims the flat values to the last kept
    // end, 2 here.
    v->resize(3);
    EXPECT_EQ(v->getString(), "[[2,3],[4,5,6],[]]");
    v->resize(1);
    EXPECT_EQ(v->getString(), "[[2,3]]");
    EXPECT_EQ(v->getFlatValues()->size(), 2);

    // getValue gives an independent copy, so the later append to v does not reach it, while its
    // rows still compare equal to the sub vector taken earlier.
    ConstantSP copy = v->getValue();
    v->append(anyOf({intVector({9})}));
    EXPECT_EQ(copy->getString(), "[[2,3]]");
    EXPECT_TRUE(copy->equal(first_row_only));
    EXPECT_FALSE(copy->equal(v));
}

TEST(ArrayVector, StringRows) {
    Vector* made = Util::createArrayVector(DT_STRING + ARRAY_TYPE_BASE, 0, 0, 2, 2, true, 0);
    ASSERT_NE(made, nullptr);
    VectorSP v(made);
    // A SYMBOL row is accepted into a STRING array vector and its texts are stored as STRING,
    // which the type check on row 1 confirms.
    ASSERT_TRUE(v->append(anyOf({textVector(DT_STRING, {"a", "b"}), textVector(DT_SYMBOL, {"c"})})));
    EXPECT_EQ(v->getString(), R"([["a","b"],["c"]])");
    EXPECT_EQ(v->get(1)->getType(), DT_STRING);
}

}  // namespace
}  // namespace kva::test
