// at, fillInPlace and in over vectors, pairs, matrices, tables and dictionaries.
#include <gtest/gtest.h>

#include "kva/container/dictionary.h"
#include "kva/container/set.h"
#include "kva/container/table.h"
#include "kva/vector/any_vector.h"
#include "kva/vector/matrix.h"
#include "ops_fixture.h"

namespace kva::test {
namespace {

// N is the LONG null. It marks nulls in expected lists and serves as an open end of a slice.
constexpr long long N = LONG_NULL;

// A slice is a LONG pair. A null end means "from the start" or "to the end".
ConstantSP slice(long long from, long long to) { return OperatorImp::pair(scalar(DT_LONG, from), scalar(DT_LONG, to)); }
// A tuple is an AnyVector. A two-item tuple indexes (row, column) on matrices and tables.
ConstantSP tuple(std::vector<ConstantSP> items) { return new AnyVector(std::move(items)); }

struct ReadCase {
    const char* name;
    ConstantSP index;
    // When the result is a scalar, expected must hold exactly one value.
    std::vector<long long> expected;  // N marks a null
};

// Lets gtest print a failing case by its name rather than by the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class VectorRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(VectorRead, GivesTheNamedElements) {
    ConstantSP v = vec(DT_INT, {10, 20, 30, 40, 50});
    // Every case indexes the same {10, 20, 30, 40, 50} and must keep the INT type, even when the
    // answer is null.
    ConstantSP r = OperatorImp::at(nullptr, v, GetParam().index);
    ASSERT_EQ(r->getType(), DT_INT);
    const std::vector<long long>& expected = GetParam().expected;
    if (r->isScalar()) {
        ASSERT_EQ(expected.size(), 1u);
        EXPECT_EQ(r->getLong(), expected[0]);
        return;
    }
    EXPECT_EQ(longsOf(r), expected);
}

// A single negative position (-1) or one past the end (5) reads as null. Negative slice ends count
// from the end: slice(-2, N) on five items is [3, 5), giving {40, 50}. slice(3, 99) clamps to the
// size. slice(4, 2) is empty, not reversed. Positions 9 and N read null. A null in a mask counts
// as false, so {1, 0, N, 0, 1} keeps {10, 50}.
INSTANTIATE_TEST_SUITE_P(
    Table, VectorRead,
    ::testing::Values(ReadCase{"element", scalar(DT_INT, 1), {20}},
                      ReadCase{"past_the_end_is_null", scalar(DT_LONG, 5), {N}},
                      ReadCase{"negative_is_null", scalar(DT_INT, -1), {N}},
                      ReadCase{"slice", slice(1, 3), {20, 30}},
                      ReadCase{"open_slice", slice(N, N), {10, 20, 30, 40, 50}},
                      ReadCase{"open_start", slice(N, 2), {10, 20}},
                      ReadCase{"negative_ends_count_from_the_end", slice(-2, N), {40, 50}},
                      ReadCase{"slice_clamps", slice(3, 99), {40, 50}},
                      ReadCase{"empty_slice", slice(4, 2), {}},
                      ReadCase{"positions", vec(DT_LONG, {4, 0, 9, N}), {50, 10, N, N}},
                      ReadCase{"mask", vec(DT_BOOL, {1, 0, N, 0, 1}), {10, 50}},
                      ReadCase{"one_item_tuple", tuple({scalar(DT_INT, 2)}), {30}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(At, RefusedIndexes) {
    ConstantSP v = vec(DT_INT, {1, 2, 3});
    // The refusals are: a mask of length 2 on three items, a string, a DOUBLE pair, a two-item
    // tuple on a plain vector, and indexing a scalar.
    EXPECT_THROW(OperatorImp::at(nullptr, v, vec(DT_BOOL, {1, 0})), RuntimeException);
    EXPECT_THROW(OperatorImp::at(nullptr, v, str("x")), RuntimeException);
    EXPECT_THROW(OperatorImp::at(nullptr, v, OperatorImp::pair(dbl(1), dbl(2))), RuntimeException);
    EXPECT_THROW(OperatorImp::at(nullptr, v, tuple({scalar(DT_INT, 0), scalar(DT_INT, 1)})), RuntimeException);
    EXPECT_THROW(OperatorImp::at(nullptr, scalar(DT_INT, 1), scalar(DT_INT, 0)), RuntimeException);
}

TEST(At, OtherElementTypes) {
    EXPECT_EQ(OperatorImp::at(nullptr, svec(DT_STRING, {"a", "b"}), scalar(DT_INT, 1))->getString(), "b");
    EXPECT_EQ(stringsOf(OperatorImp::at(nullptr, svec(DT_SYMBOL, {"a", "b", "c"}), slice(1, N))),
              (std::vector<std::string>{"b", "c"}));
    ConstantSP any(new AnyVector({scalar(DT_INT, 1), str("x")}));
    EXPECT_EQ(OperatorImp::at(nullptr, any, scalar(DT_INT, 1))->getString(), "x");
    // An AnyVector read past its end answers a VOID value rather than a typed null.
    EXPECT_EQ(OperatorImp::at(nullptr, any, scalar(DT_INT, 7))->getType(), DT_VOID);
    ConstantSP p = OperatorImp::pair(scalar(DT_INT, 3), scalar(DT_INT, 8));
    // On a pair, position 1 is the second element, 8.
    EXPECT_EQ(OperatorImp::at(nullptr, p, scalar(DT_INT, 1))->getInt(), 8);
}

TEST(At, MaskToPositions) {
    // The one-argument form turns a BOOL mask into the positions of its true items. The null
    // counts as false, so {0, 1, N, 1} gives {1, 3}. Non-BOOL input is refused.
    EXPECT_EQ(longsOf(OperatorImp::at(vec(DT_BOOL, {0, 1, N, 1}), nullptr)), (std::vector<long long>{1, 3}));
    EXPECT_THROW(OperatorImp::at(vec(DT_INT, {1}), nullptr), RuntimeException);
}

ConstantSP matrix3x2() {
    // Columns (1, 2, 3) and (4, 5, 6), labelled a and b.
    std::vector<ConstantSP> columns{vec(DT_INT, {1, 2, 3}), vec(DT_INT, {4, 5, 6})};
    ConstantSP m = OperatorImp::matrix(nullptr, columns);
    // The column labels come back from at and from operators, so tests can check that they survive
    // slicing.
    static_cast<Matrix&>(*m).setColumnLabel(svec(DT_STRING, {"a", "b"}));
    return m;
}

TEST(At, MatrixCellsRowsAndColumns) {
    ConstantSP m = matrix3x2();
    // A (row, column) tuple reads one cell, so (2, 1) is row 2 of column (4, 5, 6), which is 6. A
    // plain scalar picks a whole column, and (0, all) picks row 0 across the columns, {1, 4}.
    EXPECT_EQ(OperatorImp::at(nullptr, m, tuple({scalar(DT_INT, 2), scalar(DT_INT, 1)}))->getInt(), 6);
    EXPECT_EQ(longsOf(OperatorImp::at(nullptr, m, scalar(DT_INT, 1))), (std::vector<long long>{4, 5, 6}));
    EXPECT_EQ(longsOf(OperatorImp::at(nullptr, m, tuple({scalar(DT_INT, 0), slice(N, N)}))),
              (std::vector<long long>{1, 4}));
    // Rows from 1 on, crossed with column list {1}, give a 2-by-1 matrix {5, 6} that keeps only
    // label "b".
    ConstantSP sub = OperatorImp::at(nullptr, m, tuple({slice(1, N), vec(DT_INT, {1})}));
    ASSERT_TRUE(sub->isMatrix());
    EXPECT_EQ(sub->rows(), 2);
    EXPECT_EQ(sub->columns(), 1);
    EXPECT_EQ(longsOf(sub->getColumn(0)), (std::vector<long long>{5, 6}));
    EXPECT_EQ(stringsOf(sub->getColumnLabel()), (std::vector<std::string>{"b"}));
    // Unlike reading a vector, a row past the end of a matrix throws instead of reading null.
    EXPECT_THROW(OperatorImp::at(nullptr, m, tuple({scalar(DT_INT, 3), scalar(DT_INT, 0)})), RuntimeException);
}

ConstantSP quotes() {
    return Util::createTable({"sym", "price"}, {svec(DT_SYMBOL, {"A", "B", "C"}), dvec(DT_DOUBLE, {1.5, 2.5, 3.5})});
}

TEST(At, TableColumnsRowsAndCells) {
    ConstantSP t = quotes();
    // A string selects a column by name, and an unknown name throws.
    EXPECT_EQ(doublesOf(OperatorImp::at(nullptr, t, str("price"))), (std::vector<double>{1.5, 2.5, 3.5}));
    EXPECT_THROW(OperatorImp::at(nullptr, t, str("volume")), RuntimeException);
    // An integer selects a row, returned as a dictionary. Row 3 of three rows throws.
    EXPECT_TRUE(OperatorImp::at(nullptr, t, scalar(DT_INT, 1))->isDictionary());
    EXPECT_THROW(OperatorImp::at(nullptr, t, scalar(DT_INT, 3)), RuntimeException);

    ConstantSP rows = OperatorImp::at(nullptr, t, slice(1, N));
    ASSERT_TRUE(rows->isTable());
    EXPECT_EQ(rows->rows(), 2);
    EXPECT_EQ(stringsOf(rows->getColumn(0)), (std::vector<std::string>{"B", "C"}));

    // A BOOL mask filters rows, here keeping rows 0 and 2.
    ConstantSP masked = OperatorImp::at(nullptr, t, vec(DT_BOOL, {1, 0, 1}));
    EXPECT_EQ(masked->rows(), 2);
    // In a tuple, the column may be given by name ("price") or by position (0). Row positions {2,
    // 0} come back in the order given: "C", then "A".
    EXPECT_DOUBLE_EQ(OperatorImp::at(nullptr, t, tuple({scalar(DT_INT, 2), str("price")}))->getDouble(), 3.5);
    EXPECT_EQ(stringsOf(OperatorImp::at(nullptr, t, tuple({vec(DT_INT, {2, 0}), scalar(DT_INT, 0)}))),
              (std::vector<std::string>{"C", "A"}));
    // A string vector selects columns and yields a narrower table.
    ConstantSP narrow = OperatorImp::at(nullptr, t, svec(DT_STRING, {"price"}));
    ASSERT_TRUE(narrow->isTable());
    EXPECT_EQ(narrow->columns(), 1);
}

TEST(At, DictionaryKeys) {
    ConstantSP d(Util::createDictionary(DT_STRING, SymbolBaseSP(), DT_INT, SymbolBaseSP()));
    d->set(str("a"), scalar(DT_INT, 1));
    EXPECT_EQ(OperatorImp::at(nullptr, d, str("a"))->getInt(), 1);
    // A key that is not present reads as null rather than throwing.
    EXPECT_TRUE(OperatorImp::at(nullptr, d, str("zz"))->isNull());
}

struct WriteCase {
    const char* name;
    ConstantSP index;
    ConstantSP value;
    std::vector<long long> expected;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class VectorWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(VectorWrite, AssignsInPlace) {
    ConstantSP v = vec(DT_INT, {1, 2, 3, 4});
    std::vector<ConstantSP> args{v, GetParam().index, GetParam().value};
    ConstantSP r = OperatorImp::fillInPlace(nullptr, args);
    // fillInPlace answers the same object it changed, not a copy.
    EXPECT_EQ(r.get(), v.get());
    EXPECT_EQ(longsOf(v), GetParam().expected);
}

// The value is converted to INT, so 7.9 is stored as 7, and a Void stores a null. A scalar fills
// every slot of slice(1, 3), i.e. positions 1 and 2. Positions {3, 0} take {30, 10} pairwise. A
// mask spreads the scalar 5 to positions 1 and 3.
INSTANTIATE_TEST_SUITE_P(
    Table, VectorWrite,
    ::testing::Values(WriteCase{"element", scalar(DT_INT, 2), scalar(DT_INT, 9), {1, 2, 9, 4}},
                      WriteCase{"converted_element", scalar(DT_INT, 0), dbl(7.9), {7, 2, 3, 4}},
                      WriteCase{"null_element", scalar(DT_INT, 1), new Void(), {1, N, 3, 4}},
                      WriteCase{"slice_scalar", slice(1, 3), scalar(DT_INT, 0), {1, 0, 0, 4}},
                      WriteCase{"slice_vector", slice(-2, N), vec(DT_INT, {8, 9}), {1, 2, 8, 9}},
                      WriteCase{"positions", vec(DT_INT, {3, 0}), vec(DT_LONG, {30, 10}), {10, 2, 3, 30}},
                      WriteCase{"mask", vec(DT_BOOL, {0, 1, 0, 1}), scalar(DT_INT, 5), {1, 5, 3, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each refused write must leave v as {1, 2, 3}. For {0, 5}, position 0 is valid, so the check must
// happen before any element is written.
TEST(FillInPlace, FailedWritesChangeNothing) {
    ConstantSP v = vec(DT_INT, {1, 2, 3});
    auto write = [&](ConstantSP index, ConstantSP value) {
        std::vector<ConstantSP> args{v, index, value};
        return messageOf<RuntimeException>([&] { OperatorImp::fillInPlace(nullptr, args); });
    };
    EXPECT_NE(write(scalar(DT_INT, 3), scalar(DT_INT, 0)).find("out of range"), std::string::npos);
    EXPECT_NE(write(vec(DT_INT, {0, 5}), scalar(DT_INT, 0)).find("out of range"), std::string::npos);
    // A STRING value for INT slots is refused, with the type named in the message.
    EXPECT_NE(write(vec(DT_INT, {0, 1}), str("x")).find("STRING"), std::string::npos);
    // Three values for two positions, and a mask of length 2 for three items, are both refused.
    EXPECT_NE(write(vec(DT_INT, {0, 1}), vec(DT_INT, {1, 2, 3})), "");
    EXPECT_NE(write(vec(DT_BOOL, {1, 0}), scalar(DT_INT, 0)), "");
    EXPECT_EQ(longsOf(v), (std::vector<long long>{1, 2, 3}));
    // fillInPlace needs three arguments; two are refused.
    std::vector<ConstantSP> short_args{v, scalar(DT_INT, 0)};
    EXPECT_THROW(OperatorImp::fillInPlace(nullptr, short_args), RuntimeException);
}

TEST(FillInPlace, MatricesTablesAnyAndDictionaries) {
    ConstantSP m = matrix3x2();
    std::vector<ConstantSP> cell{m, tuple({scalar(DT_INT, 1), scalar(DT_INT, 1)}), scalar(DT_INT, 0)};
    // Cell (row 1, column 1) held 5 and becomes 0. get takes (column, row).
    OperatorImp::fillInPlace(nullptr, cell);
    EXPECT_EQ(m->get(1, 1)->getInt(), 0);
    // A mask write on a matrix viewed as a vector of its cells, as the Python layer does it.
    m->setForm(DF_VECTOR);
    // In vector form the six cells run column by column. The mask picks positions 0 and 5, which
    // are row 0 of column 0 and row 2 of column 1. The form is set back to DF_MATRIX before get,
    // which uses (column, row).
    ConstantSP positions = OperatorImp::at(vec(DT_BOOL, {1, 0, 0, 0, 0, 1}), nullptr);
    std::vector<ConstantSP> masked{m, positions, scalar(DT_INT, -1)};
    OperatorImp::fillInPlace(nullptr, masked);
    m->setForm(DF_MATRIX);
    EXPECT_EQ(m->get(0, 0)->getInt(), -1);
    EXPECT_EQ(m->get(1, 2)->getInt(), -1);

    ConstantSP t = quotes();
    std::vector<ConstantSP> replace{t, str("price"), scalar(DT_INT, 1)};
    // A scalar written to an existing column fills all three rows.
    OperatorImp::fillInPlace(nullptr, replace);
    EXPECT_EQ(longsOf(t->getColumn(1)), (std::vector<long long>{1, 1, 1}));
    // A new name appends a column at index 2.
    std::vector<ConstantSP> add{t, str("qty"), vec(DT_INT, {7, 8, 9})};
    OperatorImp::fillInPlace(nullptr, add);
    EXPECT_EQ(static_cast<Table&>(*t).getColumnName(2), "qty");
    std::vector<ConstantSP> wrong_rows{t, str("more"), vec(DT_INT, {1})};
    // A one-value column for a three-row table is refused, and no column is added.
    EXPECT_THROW(OperatorImp::fillInPlace(nullptr, wrong_rows), RuntimeException);
    EXPECT_EQ(t->columns(), 3);
    std::vector<ConstantSP> table_cell{t, tuple({scalar(DT_INT, 0), str("qty")}), scalar(DT_INT, 70)};
    OperatorImp::fillInPlace(nullptr, table_cell);
    EXPECT_EQ(t->getColumn(2)->getInt(0), 70);

    ConstantSP any(new AnyVector({scalar(DT_INT, 1), scalar(DT_INT, 2)}));
    // A vector written into an AnyVector slot is stored as one nested element, not spread over
    // slots.
    std::vector<ConstantSP> nested{any, scalar(DT_INT, 0), vec(DT_INT, {5, 6})};
    OperatorImp::fillInPlace(nullptr, nested);
    EXPECT_TRUE(any->get(0)->isVector());

    ConstantSP d(Util::createDictionary(DT_STRING, SymbolBaseSP(), DT_INT, SymbolBaseSP()));
    std::vector<ConstantSP> entry{d, str("k"), scalar(DT_INT, 3)};
    // Writing to a missing dictionary key creates the entry.
    OperatorImp::fillInPlace(nullptr, entry);
    EXPECT_EQ(d->getMember(str("k"))->getInt(), 3);
}

TEST(In, ScalarsVectorsAndContainers) {
    ConstantSP v = vec(DT_INT, {1, 5, N});
    EXPECT_EQ(OperatorImp::in(nullptr, scalar(DT_INT, 5), v)->getBool(), 1);
    // With v = {1, 5, N}, the DOUBLE 5.0 matches the INT 5.
    EXPECT_EQ(OperatorImp::in(nullptr, dbl(5.0), v)->getBool(), 1);  // compared by value across types
    EXPECT_EQ(OperatorImp::in(nullptr, scalar(DT_INT, 2), v)->getBool(), 0);
    EXPECT_EQ(OperatorImp::in(nullptr, new Void(), v)->getBool(), 1);  // a null matches the null
    EXPECT_EQ(OperatorImp::in(nullptr, str("x"), v)->getBool(), 0);     // no common type: not in
    // A vector on the left gives one BOOL per element.
    EXPECT_EQ(boolsOf(OperatorImp::in(nullptr, vec(DT_INT, {5, 6}), v)), (std::vector<int>{1, 0}));
    EXPECT_EQ(boolsOf(OperatorImp::in(nullptr, vec(DT_LONG, {1, 6}), v)), (std::vector<int>{1, 0}));

    ConstantSP set(Util::createSet(DT_STRING, SymbolBaseSP(), 0));
    static_cast<Set&>(*set).append(svec(DT_STRING, {"a", "b"}));
    // Membership in a set tests its elements.
    EXPECT_EQ(OperatorImp::in(nullptr, str("b"), set)->getBool(), 1);
    EXPECT_EQ(boolsOf(OperatorImp::in(nullptr, svec(DT_STRING, {"c", "a"}), set)), (std::vector<int>{0, 1}));

    ConstantSP d(Util::createDictionary(DT_INT, SymbolBaseSP(), DT_STRING, SymbolBaseSP()));
    d->set(scalar(DT_INT, 7), str("seven"));
    // Dictionary membership tests keys only.
    EXPECT_EQ(OperatorImp::in(nullptr, scalar(DT_INT, 7), d)->getBool(), 1);
    EXPECT_EQ(OperatorImp::in(nullptr, str("seven"), d)->getBool(), 0);  // keys only

    // A table answers by column name.
    EXPECT_EQ(OperatorImp::in(nullptr, str("price"), quotes())->getBool(), 1);
    ConstantSP any(new AnyVector({str("a"), scalar(DT_INT, 2)}));
    // An AnyVector matches the LONG 2 against its INT 2.
    EXPECT_EQ(OperatorImp::in(nullptr, scalar(DT_LONG, 2), any)->getBool(), 1);
}

}  // namespace
}  // namespace kva::test
