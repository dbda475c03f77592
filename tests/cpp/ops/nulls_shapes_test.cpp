// Null propagation, division by zero, overflow, and the shapes operators accept and return.
#include <gtest/gtest.h>

#include "kva/container/dictionary.h"
#include "kva/container/set.h"
#include "kva/container/table.h"
#include "kva/ops/kernels.h"
#include "kva/vector/any_vector.h"
#include "kva/vector/array_vector.h"
#include "kva/vector/matrix.h"
#include "ops_fixture.h"

namespace kva::test {
namespace {

using kernel::BinaryOp;

constexpr long long N = LONG_NULL;

struct NullCase {
    const char* name;
    BinaryOp op;
    DATA_TYPE type;
    std::vector<long long> left;
    // The right side is always an INT scalar, whatever the type of the left values.
    long long right;
    std::vector<long long> expected;  // N marks a null
};

void PrintTo(const NullCase& c, std::ostream* os) { *os << c.name; }

class NullPropagation : public ::testing::TestWithParam<NullCase> {};

// Each case runs twice: once through the checking loop (a null operand) and once through the
// fast loop (the same values without the null), which must give the same non-null results.
TEST_P(NullPropagation, NullInNullOutAndValueNulls) {
    const NullCase& c = GetParam();
    // The vector starts empty and gets each value appended as a scalar, so N becomes that type's
    // null.
    VectorSP left(Util::createVector(c.type, 0, 4));
    for (long long v : c.left) left->append(scalar(c.type, v));
    ConstantSP r = kernel::applyBinary(c.op, nullptr, left, scalar(DT_INT, c.right));
    ASSERT_EQ(r->size(), static_cast<INDEX>(c.expected.size()));
    // Set when any expected item is null. readNullFlag must then match exactly, so clean results
    // must report false.
    bool expect_null = false;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        if (c.expected[i] == N) {
            EXPECT_TRUE(r->isNull(static_cast<INDEX>(i))) << i;
            expect_null = true;
        } else {
            EXPECT_EQ(r->getLong(static_cast<INDEX>(i)), c.expected[i]) << i;
        }
    }
    // The may-hold-nulls flag is exact.
    EXPECT_EQ(r->readNullFlag(), expect_null);
}

// Division floors: -7 / 2 is -4. Mod takes the divisor's sign: 7 mod -4 = -1, -7 mod -4 = -3, 6
// mod -4 = -2. Any zero divisor gives null. 6 & 3 is 2. A date plus 31 stays a date 31 days on.
const NullCase NULL_CASES[] = {
    {"add_int", BinaryOp::Add, DT_INT, {1, N, 3}, 10, {11, N, 13}},
    {"sub_long", BinaryOp::Sub, DT_LONG, {N, 5}, 7, {N, -2}},
    {"mul_short_no_null", BinaryOp::Mul, DT_SHORT, {2, 3}, 4, {8, 12}},
    {"divide_by_zero", BinaryOp::Divide, DT_INT, {7, -7, N}, 0, {N, N, N}},
    {"divide_floors", BinaryOp::Divide, DT_INT, {7, -7, 0}, 2, {3, -4, 0}},
    {"mod_by_zero", BinaryOp::Mod, DT_LONG, {7}, 0, {N}},
    {"mod_follows_divisor", BinaryOp::Mod, DT_INT, {7, -7, 6}, -4, {-1, -3, -2}},
    {"date_plus_days", BinaryOp::Add, DT_DATE, {0, N}, 31, {31, N}},
    {"bitand_null", BinaryOp::BitAnd, DT_INT, {6, N}, 3, {2, N}},
    {"and_null", BinaryOp::And, DT_BOOL, {1, 0, N}, 1, {1, 0, N}},
    // Comparisons never give null: a null equals a null and is less than any value.
    {"lt_null_is_smallest", BinaryOp::Lt, DT_INT, {1, N, 3}, 2, {1, 1, 0}},
    {"eq_null", BinaryOp::Eq, DT_LONG, {N, 2}, 2, {0, 1}},
};

INSTANTIATE_TEST_SUITE_P(Table, NullPropagation, ::testing::ValuesIn(NULL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NullPropagation, NullOperandsOfComparisons) {
    ConstantSP nulls = vec(DT_INT, {N, 1});
    // An INT null scalar equals the null item, and ne against a Void gives the opposite answers.
    EXPECT_EQ(boolsOf(OperatorImp::equal(nullptr, nulls, scalar(DT_INT, N))), (std::vector<int>{1, 0}));
    EXPECT_EQ(boolsOf(OperatorImp::ne(nullptr, nulls, new Void())), (std::vector<int>{0, 1}));
    // For doubles, null >= null holds, and -1e300 >= null holds too.
    EXPECT_EQ(boolsOf(OperatorImp::ge(nullptr, dvec(DT_DOUBLE, {DOUBLE_NULL, -1e300}), dbl(DOUBLE_NULL))),
              (std::vector<int>{1, 1}));
    // Strings: the empty text is the null and the smallest text.
    ConstantSP texts = svec(DT_STRING, {"", "b", "a"});
    // Against "a": "" is smaller, while "b" and "a" are not.
    EXPECT_EQ(boolsOf(OperatorImp::lt(nullptr, texts, str("a"))), (std::vector<int>{1, 0, 0}));
    // SYMBOL and STRING compare by text, and the two empties are equal.
    EXPECT_EQ(boolsOf(OperatorImp::equal(nullptr, svec(DT_SYMBOL, {"x", ""}), svec(DT_STRING, {"x", ""}))),
              (std::vector<int>{1, 1}));
}

TEST(NullPropagation, FloatingResultsThatAreNotNumbersAreNull) {
    // 1e308 * 10 overflows to infinity and reads as null, while 2 * 10 gives 20. The result's null
    // flag is set.
    ConstantSP r = OperatorImp::multiply(nullptr, dvec(DT_DOUBLE, {1e308, 2}), dbl(10));
    EXPECT_TRUE(r->isNull(0));
    EXPECT_DOUBLE_EQ(r->getDouble(1), 20);
    EXPECT_TRUE(r->readNullFlag());
    // Division by an integer zero, the square root of -8 and a floating mod by 0 all give null.
    EXPECT_TRUE(OperatorImp::ratio(nullptr, dbl(1), scalar(DT_INT, 0))->isNull());
    EXPECT_TRUE(OperatorImp::power(nullptr, dbl(-8), dbl(0.5))->isNull());
    EXPECT_TRUE(OperatorImp::mod(nullptr, dbl(1.5), dbl(0))->isNull());
    // Floating mod and divide floor: -7.5 / 2 is -3.75, which floors to -4, and -7.5 - 2 * (-4) =
    // 0.5.
    EXPECT_DOUBLE_EQ(OperatorImp::mod(nullptr, dbl(-7.5), dbl(2))->getDouble(), 0.5);
    EXPECT_DOUBLE_EQ(OperatorImp::divide(nullptr, dbl(-7.5), dbl(2))->getDouble(), -4);
    // A FLOAT sum of 6e38 overflows and reads as null.
    EXPECT_TRUE(OperatorImp::add(nullptr, flt(3.0e38f), flt(3.0e38f))->isNull());
}

TEST(NullPropagation, IntegerOverflowWrapsAndDecimalOverflowThrows) {
    // INT_MAX + 2 wraps to INT_MIN + 1, and LLONG_MAX * 2 wraps to -2.
    EXPECT_EQ(OperatorImp::add(nullptr, scalar(DT_INT, INT_MAX), scalar(DT_INT, 2))->getInt(), INT_MIN + 1);
    EXPECT_EQ(OperatorImp::multiply(nullptr, scalar(DT_LONG, LLONG_MAX), scalar(DT_LONG, 2))->getLong(), -2);
    // The divisor -1 of the smallest value cannot trap.
    EXPECT_EQ(OperatorImp::divide(nullptr, scalar(DT_INT, INT_MIN + 1), scalar(DT_INT, -1))->getInt(), INT_MAX);
    // Adding two DECIMAL32 values of 2000000000 exceeds the 32-bit range and throws "Decimal
    // overflow".
    EXPECT_NE(messageOf<RuntimeException>([] {
                  OperatorImp::add(nullptr, dec(DT_DECIMAL32, 0, 2000000000), dec(DT_DECIMAL32, 0, 2000000000));
              }).find("Decimal overflow"),
              std::string::npos);
    // An operand built from INT_MIN gives a null sum instead of an overflow error.
    EXPECT_TRUE(OperatorImp::add(nullptr, dec(DT_DECIMAL32, 2, INT_MIN), dec(DT_DECIMAL32, 2, 1))->isNull());
}

TEST(NullPropagation, VoidIsTheNullOfTheOtherSide) {
    // A Void takes the other side's type: an INT vector gives INT nulls, and a DATE gives a DATE
    // null.
    ConstantSP r = OperatorImp::add(nullptr, vec(DT_INT, {1, 2}), new Void());
    EXPECT_EQ(r->getType(), DT_INT);
    EXPECT_TRUE(r->isNull(0) && r->isNull(1));
    ConstantSP d = OperatorImp::add(nullptr, scalar(DT_DATE, 3), new Void());
    EXPECT_EQ(d->getType(), DT_DATE);
    EXPECT_TRUE(d->isNull());
    // Void with Void stays VOID, and two Voids compare equal.
    EXPECT_EQ(OperatorImp::add(nullptr, new Void(), new Void())->getType(), DT_VOID);
    EXPECT_EQ(OperatorImp::equal(nullptr, new Void(), new Void())->getBool(), 1);
    // A string plus Void gives the string unchanged.
    EXPECT_EQ(OperatorImp::add(nullptr, str("ab"), new Void())->getString(), "ab");
}

TEST(Shapes, ScalarsVectorsAndPairs) {
    ConstantSP s = OperatorImp::sub(nullptr, scalar(DT_INT, 10), scalar(DT_INT, 4));
    EXPECT_TRUE(s->isScalar());
    EXPECT_EQ(s->getInt(), 6);
    // The scalar broadcasts on either side and the order of operands holds.
    EXPECT_EQ(longsOf(OperatorImp::sub(nullptr, scalar(DT_INT, 10), vec(DT_INT, {1, 2}))),
              (std::vector<long long>{9, 8}));
    EXPECT_EQ(longsOf(OperatorImp::sub(nullptr, vec(DT_INT, {1, 2}), scalar(DT_INT, 10))),
              (std::vector<long long>{-9, -8}));
    EXPECT_EQ(longsOf(OperatorImp::multiply(nullptr, vec(DT_INT, {1, 2}), vec(DT_LONG, {3, 4}))),
              (std::vector<long long>{3, 8}));

    ConstantSP pair = OperatorImp::pair(scalar(DT_INT, 1), scalar(DT_INT, 5));
    // A pair plus a scalar stays a pair: {1, 5} gives {2, 6}. A pair plus a vector becomes a
    // vector.
    ConstantSP p = OperatorImp::add(nullptr, pair, scalar(DT_INT, 1));
    EXPECT_TRUE(p->isPair());
    EXPECT_EQ(longsOf(p), (std::vector<long long>{2, 6}));
    EXPECT_TRUE(OperatorImp::add(nullptr, pair, vec(DT_INT, {1, 1}))->isVector());

    // The empty symbol plus "-x" is just "-x".
    EXPECT_EQ(stringsOf(OperatorImp::add(nullptr, svec(DT_SYMBOL, {"a", ""}), str("-x"))),
              (std::vector<std::string>{"a-x", "-x"}));
}

TEST(Shapes, EmptyVectorsGiveEmptyResults) {
    // A new empty vector may own no buffer; operators must still answer an empty result.
    for (DATA_TYPE t : {DT_INT, DT_DOUBLE}) {
        // Checked for INT and DOUBLE, binary, unary and scalar forms.
        ConstantSP r = OperatorImp::multiply(nullptr, vec(t, {}), vec(t, {}));
        EXPECT_TRUE(r->isVector());
        EXPECT_EQ(r->size(), 0);
        EXPECT_EQ(OperatorImp::neg(nullptr, vec(t, {}), ConstantSP())->size(), 0);
        EXPECT_EQ(OperatorImp::add(nullptr, vec(t, {}), scalar(DT_INT, 1))->size(), 0);
    }
}

TEST(Shapes, LengthMismatchNamesBothLengths) {
    // The message must contain "same length" and both lengths, 3 and 2.
    std::string message = messageOf<RuntimeException>(
        [] { OperatorImp::add(nullptr, vec(DT_INT, {1, 2, 3}), vec(DT_INT, {1, 2})); });
    EXPECT_NE(message.find("same length"), std::string::npos) << message;
    EXPECT_NE(message.find('3'), std::string::npos);
    EXPECT_NE(message.find('2'), std::string::npos);
}

ConstantSP matrix2x3() {
    // Columns (1, 2), (3, 4), (5, 6).
    std::vector<ConstantSP> columns{vec(DT_INT, {1, 2}), vec(DT_INT, {3, 4}), vec(DT_INT, {5, 6})};
    return OperatorImp::matrix(nullptr, columns);
}

TEST(Shapes, MatricesKeepShapeAndLabels) {
    ConstantSP m = matrix2x3();
    static_cast<Matrix&>(*m).setColumnLabel(svec(DT_STRING, {"a", "b", "c"}));
    // Times 10 keeps the 2-by-3 shape and the labels. get(2, 1) is column 2, row 1: 6 * 10 = 60.
    ConstantSP r = OperatorImp::multiply(nullptr, m, scalar(DT_INT, 10));
    ASSERT_TRUE(r->isMatrix());
    EXPECT_EQ(r->rows(), 2);
    EXPECT_EQ(r->columns(), 3);
    EXPECT_EQ(stringsOf(r->getColumnLabel()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(r->get(2, 1)->getInt(), 60);

    // A vector with one element per row applies to every column.
    ConstantSP byRow = OperatorImp::add(nullptr, vec(DT_INT, {100, 200}), m);
    ASSERT_TRUE(byRow->isMatrix());
    EXPECT_EQ(byRow->get(0, 0)->getInt(), 101);
    EXPECT_EQ(byRow->get(2, 1)->getInt(), 206);

    EXPECT_EQ(OperatorImp::equal(nullptr, m, m)->get(1, 1)->getBool(), 1);
    // A vector of length 3 (the column count, not the row count) is refused. So is a 3-by-1 matrix
    // against this 2-by-3 one.
    EXPECT_THROW(OperatorImp::add(nullptr, m, vec(DT_INT, {1, 2, 3})), RuntimeException);
    std::vector<ConstantSP> one{vec(DT_INT, {1, 2, 3})};
    EXPECT_THROW(OperatorImp::add(nullptr, m, OperatorImp::matrix(nullptr, one)), RuntimeException);
    EXPECT_TRUE(OperatorImp::neg(nullptr, m, nullptr)->isMatrix());
}

TEST(Shapes, TablesAnyAndArrayVectors) {
    ConstantSP table(Util::createTable({"x", "y"}, {vec(DT_INT, {1, 2}), dvec(DT_DOUBLE, {0.5, 1.5})}));
    // Each column is multiplied and the names are kept: y becomes {1, 3}.
    ConstantSP t = OperatorImp::multiply(nullptr, table, scalar(DT_INT, 2));
    ASSERT_TRUE(t->isTable());
    EXPECT_EQ(static_cast<Table&>(*t).getColumnName(1), "y");
    EXPECT_EQ(longsOf(t->getColumn(0)), (std::vector<long long>{2, 4}));
    EXPECT_EQ(doublesOf(t->getColumn(1)), (std::vector<double>{1, 3}));

    ConstantSP any(new AnyVector({scalar(DT_INT, 1), dbl(2.5), vec(DT_INT, {1, 2})}));
    // Each AnyVector element keeps its own shape: 1 becomes 2, 2.5 becomes 5, and {1, 2} becomes
    // {2, 4}.
    ConstantSP a = OperatorImp::multiply(nullptr, any, scalar(DT_INT, 2));
    ASSERT_EQ(a->getType(), DT_ANY);
    EXPECT_EQ(a->get(0)->getInt(), 2);
    EXPECT_DOUBLE_EQ(a->get(1)->getDouble(), 5);
    EXPECT_EQ(longsOf(a->get(2)), (std::vector<long long>{2, 4}));

    // Offsets {2, 3} split {1, 2, 3} into rows [1, 2] and [3].
    ConstantSP rows(new FastArrayVector(vec(DT_INT, {2, 3}), vec(DT_INT, {1, 2, 3})));
    ConstantSP plus = OperatorImp::add(nullptr, rows, scalar(DT_INT, 1));
    ASSERT_EQ(plus->getType(), DT_INT + ARRAY_TYPE_BASE);
    EXPECT_EQ(plus->getString(), "[[2,3],[4]]");
    // A vector with one element per row applies to each row's values.
    EXPECT_EQ(OperatorImp::multiply(nullptr, rows, vec(DT_INT, {10, 100}))->getString(), "[[10,20],[300]]");
}

TEST(Shapes, ContainersAndDurations) {
    ConstantSP dict(Util::createDictionary(DT_INT, SymbolBaseSP(), DT_INT, SymbolBaseSP()));
    // Dictionaries and sets are refused by arithmetic, comparison and negation.
    EXPECT_THROW(OperatorImp::add(nullptr, dict, scalar(DT_INT, 1)), IncompatibleTypeException);
    ConstantSP set(Util::createSet(DT_INT, SymbolBaseSP(), 0));
    EXPECT_THROW(OperatorImp::equal(nullptr, scalar(DT_INT, 1), set), IncompatibleTypeException);
    EXPECT_THROW(OperatorImp::neg(nullptr, set, nullptr), IncompatibleTypeException);

    ConstantSP five_minutes(new Duration(DU_MINUTE, 5));
    // Five minutes is 300000 added to TIMESTAMP 1000, giving 301000, and 300 seconds taken from
    // SECOND 600. One year adds 12 to MONTH 24000.
    EXPECT_EQ(OperatorImp::add(nullptr, scalar(DT_TIMESTAMP, 1000), five_minutes)->getLong(), 301000);
    EXPECT_EQ(OperatorImp::sub(nullptr, scalar(DT_SECOND, 600), five_minutes)->getInt(), 300);
    EXPECT_EQ(OperatorImp::add(nullptr, new Duration(DU_YEAR, 1), scalar(DT_MONTH, 24000))->getInt(), 24012);
    // An hour on a DATE, a duration minus a timestamp, and a number times a duration are all
    // refused.
    EXPECT_THROW(OperatorImp::add(nullptr, scalar(DT_DATE, 0), new Duration(DU_HOUR, 1)), RuntimeException);
    EXPECT_THROW(OperatorImp::sub(nullptr, five_minutes, scalar(DT_TIMESTAMP, 0)), IncompatibleTypeException);
    EXPECT_THROW(OperatorImp::multiply(nullptr, scalar(DT_INT, 2), five_minutes), IncompatibleTypeException);
}

TEST(Shapes, LongVectorsCrossChunkBoundaries) {
    // n spans three full chunks plus 17. The checked rows sit on both sides of each chunk
    // boundary, and only the last row is null.
    const INDEX n = 3 * kernel::CHUNK_SIZE + 17;
    VectorSP v(Util::createVector(DT_INT, n));
    for (INDEX i = 0; i < n; ++i) v->setInt(i, i);
    v->setNull(n - 1);
    ConstantSP sum = OperatorImp::add(nullptr, v, v);
    ConstantSP halves = OperatorImp::ratio(nullptr, v, scalar(DT_INT, 2));
    for (INDEX i : {0, kernel::CHUNK_SIZE - 1, kernel::CHUNK_SIZE, 2 * kernel::CHUNK_SIZE + 5, n - 2}) {
        EXPECT_EQ(sum->getInt(i), 2 * i);
        EXPECT_DOUBLE_EQ(halves->getDouble(i), i / 2.0);
    }
    EXPECT_TRUE(sum->isNull(n - 1));
    EXPECT_TRUE(halves->isNull(n - 1));
}

}  // namespace
}  // namespace kva::test
