// The chunk interface the evaluator fuses: operand reads, range kernels and reductions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kva/container/table.h"
#include "kva/ops/kernels.h"
#include "kva/vector/any_vector.h"
#include "ops_fixture.h"

namespace kva::test {
namespace {

using kernel::BinaryOp;
using kernel::CHUNK_SIZE;
using kernel::Operand;
using kernel::OperandBuffer;
using kernel::ReduceOp;
using kernel::UnaryOp;

TEST(ChunkKernels, RangeOverVectorAndScalar) {
    VectorSP v(Util::createVector(DT_INT, 10));
    // v is 0..9 with row 7 set to null. INT times LONG is typed LONG.
    for (INDEX i = 0; i < 10; ++i) v->setInt(i, i);
    v->setNull(7);
    ConstantSP two = scalar(DT_LONG, 2);
    ASSERT_EQ(kernel::resultType(BinaryOp::Mul, *v, *two), DT_LONG);

    long long out[4];
    bool has_null = false;
    // The arguments after the operands are start row, count, output type, output buffer and null
    // flag. Rows 2..5 times 2 give {4, 6, 8, 10}.
    kernel::evalBinaryRange(BinaryOp::Mul, *v, *two, 2, 4, DT_LONG, out, has_null);
    EXPECT_EQ((std::vector<long long>(out, out + 4)), (std::vector<long long>{4, 6, 8, 10}));
    EXPECT_FALSE(has_null);
    // Rows 6..9 include the null row 7, which lands in out[1].
    kernel::evalBinaryRange(BinaryOp::Mul, *v, *two, 6, 4, DT_LONG, out, has_null);
    EXPECT_EQ(out[1], LONG_NULL);
    EXPECT_TRUE(has_null);
    // The flag accumulates: a later clean chunk leaves it set.
    kernel::evalBinaryRange(BinaryOp::Mul, *v, *two, 0, 2, DT_LONG, out, has_null);
    EXPECT_TRUE(has_null);

    char flags[3];
    bool unused = false;
    // BOOL output goes into a char buffer of 0/1. Rows 4, 5 and 6 against 4 give {0, 1, 1}.
    kernel::evalBinaryRange(BinaryOp::Gt, *v, *scalar(DT_INT, 4), 4, 3, DT_BOOL, flags, unused);
    EXPECT_EQ((std::vector<int>{flags[0], flags[1], flags[2]}), (std::vector<int>{0, 1, 1}));

    int negated[2];
    // Negation from row 8 gives -8 as its first value.
    kernel::evalUnaryRange(UnaryOp::Neg, *v, 8, 2, DT_INT, negated, has_null);
    EXPECT_EQ(negated[0], -8);

    // Asking for INT output when the operation's result type is LONG is refused.
    EXPECT_THROW(kernel::evalBinaryRange(BinaryOp::Mul, *v, *two, 0, 1, DT_INT, out, has_null), RuntimeException);
}

TEST(ChunkKernels, RawOperandsOfDifferentWidths) {
    const short left[] = {1, -2, 300, SHORT_NULL};
    const int right[] = {10, 20, 30, 40};
    // Operand fields used here are type, a second field left 0, data pointer, scalar flag and
    // may_have_null. The short side may hold a null; the int side may not.
    Operand a{DT_SHORT, 0, left, false, true};
    Operand b{DT_INT, 0, right, false, false};
    int out[4];
    bool has_null = false;
    kernel::evalBinary(BinaryOp::Add, a, b, 4, DT_INT, out, has_null);
    // SHORT plus INT widens to INT, and SHORT_NULL comes out as INT_NULL.
    EXPECT_EQ((std::vector<int>(out, out + 4)), (std::vector<int>{11, 18, 330, INT_NULL}));
    EXPECT_TRUE(has_null);

    // A promise of no nulls takes the fast loop, which must agree on valid values.
    has_null = false;
    a.may_have_null = false;
    // Only the first three items are read, so the promised-clean loop never meets the SHORT_NULL.
    kernel::evalBinary(BinaryOp::Sub, a, b, 3, DT_INT, out, has_null);
    EXPECT_EQ((std::vector<int>(out, out + 3)), (std::vector<int>{-9, -22, 270}));
    EXPECT_FALSE(has_null);

    const std::string_view words[] = {"ab", ""};
    const std::string_view suffix[] = {"!"};
    Operand w{DT_STRING, 0, words, false, true};
    // The symbol side is a scalar, so its one "!" is added to every row. The empty text gives just
    // "!".
    Operand s{DT_SYMBOL, 0, suffix, true, false};
    std::string texts[2];
    kernel::evalBinary(BinaryOp::Add, w, s, 2, DT_STRING, texts, has_null);
    EXPECT_EQ(texts[0], "ab!");
    EXPECT_EQ(texts[1], "!");
}

TEST(ChunkKernels, ReadOperandReadsInPlace) {
    VectorSP v = vec(DT_INT, {1, 2, 3, 4});
    OperandBuffer buf;
    // A vector is read in place: data points into its own array at row 1. Because v holds no null,
    // may_have_null is false.
    Operand o = kernel::readOperand(*v, 1, 2, buf);
    EXPECT_EQ(o.type, DT_INT);
    EXPECT_EQ(o.data, static_cast<const int*>(v->getDataArray()) + 1);
    EXPECT_FALSE(o.may_have_null);
    EXPECT_FALSE(o.scalar);
    // A scalar comes back flagged scalar, with data pointing at its value.
    Operand s = kernel::readOperand(*dbl(1.5), 0, 1, buf);
    EXPECT_TRUE(s.scalar);
    EXPECT_DOUBLE_EQ(*static_cast<const double*>(s.data), 1.5);

    ConstantSP any(new AnyVector({scalar(DT_INT, 1)}));
    EXPECT_FALSE(kernel::isChunkOperand(*any));
    // An AnyVector is not a chunk operand, and reading it throws.
    EXPECT_THROW(kernel::readOperand(*any, 0, 1, buf), IncompatibleTypeException);
    // A read longer than CHUNK_SIZE is refused.
    EXPECT_THROW(kernel::readOperand(*v, 0, CHUNK_SIZE + 1, buf), RuntimeException);
    ConstantSP table(Util::createTable({"x"}, {vec(DT_INT, {1})}));
    EXPECT_FALSE(kernel::isChunkOperand(*table));
    // Tables are not chunk operands and have no result type. SYMBOL vectors are accepted.
    EXPECT_THROW(kernel::resultType(BinaryOp::Add, *table, *v), IncompatibleTypeException);
    EXPECT_TRUE(kernel::isChunkOperand(*svec(DT_SYMBOL, {"a"})));
}

struct ReduceCase {
    const char* name;
    ReduceOp op;
    ConstantSP values;
    DATA_TYPE type;
    // A null text pointer means the result must be null.
    const char* text;  // nullptr: null result
};

void PrintTo(const ReduceCase& c, std::ostream* os) { *os << c.name; }

class Reduce : public ::testing::TestWithParam<ReduceCase> {};

TEST_P(Reduce, SkipsNullsAndGivesTheDocumentedType) {
    const ReduceCase& c = GetParam();
    kernel::Accumulator acc = kernel::makeAccumulator(c.op, c.values->getType(), c.values->getTypeScale());
    // Two ranges, so the accumulator carries state between them.
    const INDEX n = c.values->size(), half = n / 2;
    kernel::reduceRange(*c.values, 0, half, acc);
    kernel::reduceRange(*c.values, half, n - half, acc);
    ConstantSP r = kernel::reduceResult(acc);
    EXPECT_EQ(r->getType(), c.type);
    // The type predicted by reduceResultType must equal the type actually built.
    EXPECT_EQ(kernel::reduceResultType(c.op, c.values->getType()), c.type);
    if (c.text) EXPECT_EQ(r->getString(), c.text);
    else EXPECT_TRUE(r->isNull());
}

// In the cases below, nulls are skipped. INT sum 1 + 3 + 4 is LONG 8. DECIMAL32 sums widen to
// DECIMAL64 at scale 2. Count treats the empty text as null. The minimum date of 10 days prints
// 1970.01.11. avg is (1 + 2 + 6) / 3 = 3. The variance of {2, 4, 4, 4, 5, 5, 7, 9} is 32 / 7. One
// value has no std. first and last skip nulls, all-null min is null, and empty count is 0.
constexpr long long N = LONG_NULL;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Reduce, ::testing::Values(
    ReduceCase{"sum_int", ReduceOp::Sum, vec(DT_INT, {1, N, 3, 4}), DT_LONG, "8"},
    ReduceCase{"sum_double", ReduceOp::Sum, dvec(DT_DOUBLE, {0.5, DOUBLE_NULL, 1}), DT_DOUBLE, "1.5"},
    ReduceCase{"sum_decimal", ReduceOp::Sum, vec(DT_DECIMAL32, {1, 2, N}, 2), DT_DECIMAL64, "3.00"},
    ReduceCase{"count_skips_nulls", ReduceOp::Count, vec(DT_SHORT, {1, N, N, 2}), DT_LONG, "2"},
    ReduceCase{"count_texts", ReduceOp::Count, svec(DT_STRING, {"a", "", "b"}), DT_LONG, "2"},
    ReduceCase{"min_date", ReduceOp::Min, vec(DT_DATE, {N, 20, 10, 30}), DT_DATE, "1970.01.11"},
    ReduceCase{"max_long", ReduceOp::Max, vec(DT_LONG, {-5, N, -1, -9}), DT_LONG, "-1"},
    ReduceCase{"max_decimal", ReduceOp::Max, vec(DT_DECIMAL64, {-1, 7, N}, 3), DT_DECIMAL64, "7.000"},
    ReduceCase{"avg", ReduceOp::Avg, vec(DT_INT, {1, 2, N, 6}), DT_DOUBLE, "3"},
    ReduceCase{"prod", ReduceOp::Prod, vec(DT_INT, {2, N, 3, 4}), DT_DOUBLE, "24"},
    ReduceCase{"var", ReduceOp::Var, dvec(DT_DOUBLE, {2, 4, DOUBLE_NULL, 4, 4, 5, 5, 7, 9}), DT_DOUBLE,
               "4.571428571428571"},
    ReduceCase{"std_of_one_is_null", ReduceOp::Std, vec(DT_INT, {N, 5}), DT_DOUBLE, nullptr},
    ReduceCase{"first", ReduceOp::First, vec(DT_INT, {N, 8, 9}), DT_INT, "8"},
    ReduceCase{"last", ReduceOp::Last, vec(DT_INT, {7, 8, N}), DT_INT, "8"},
    ReduceCase{"all_null_min", ReduceOp::Min, vec(DT_INT, {N, N}), DT_INT, nullptr},
    ReduceCase{"empty_count", ReduceOp::Count, vec(DT_INT, {}), DT_LONG, "0"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(ReduceErrors, RefusedTypesAndLongRuns) {
    // Sum over STRING and Min over UUID are refused when the accumulator is made.
    EXPECT_THROW(kernel::makeAccumulator(ReduceOp::Sum, DT_STRING), IncompatibleTypeException);
    EXPECT_THROW(kernel::makeAccumulator(ReduceOp::Min, DT_UUID), IncompatibleTypeException);
    kernel::Accumulator acc = kernel::makeAccumulator(ReduceOp::Sum, DT_INT);
    // A DOUBLE range into an INT accumulator is refused, and the refused call adds nothing. The
    // later sum is exactly n.
    EXPECT_THROW(kernel::reduceRange(*dvec(DT_DOUBLE, {1}), 0, 1, acc), RuntimeException);

    // n is 2 * CHUNK_SIZE + 3 ones. A single reduceRange accepts runs longer than a chunk, unlike
    // readOperand.
    const INDEX n = 2 * CHUNK_SIZE + 3;
    VectorSP v(Util::createVector(DT_INT, n));
    for (INDEX i = 0; i < n; ++i) v->setInt(i, 1);
    kernel::reduceRange(*v, 0, n, acc);
    EXPECT_EQ(kernel::reduceResult(acc)->getLong(), n);
}

}  // namespace
}  // namespace kva::test
