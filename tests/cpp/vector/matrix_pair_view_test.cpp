// Matrices (column-major cells, the form-bit rewrite), pairs and sub-vector views.
#include <gtest/gtest.h>

#include <vector>

#include "kva/core/scalar.h"
#include "kva/vector/matrix.h"
#include "kva/vector/pair.h"
#include "kva/vector/sub_vector.h"
#include "vector_fixture.h"

namespace kva {
namespace {

using test::longsOf;
using test::runtimeMessage;

// 3 columns, 2 rows: column 0 = 1 2, column 1 = 3 4, column 2 = 5 6.
VectorSP smallMatrix() {
    // With 2 rows, the six values are written column by column starting at cell (0,0), giving
    // columns 1 2, 3 4 and 5 6. EXPECT_TRUE reports a failed write without stopping the helper.
    VectorSP m(Util::createMatrix(DT_INT, 3, 2, 1));
    EXPECT_TRUE(m->set(0, 0, test::makeInts(DT_INT, {1, 2, 3, 4, 5, 6})));
    return m;
}

TEST(Matrix, CellsAreColumnMajor) {
    VectorSP m = smallMatrix();
    EXPECT_TRUE(m->isMatrix());
    EXPECT_EQ(m->rows(), 2);
    EXPECT_EQ(m->columns(), 3);
    // count gives the number of columns (3), while size gives the number of cells (6).
    EXPECT_EQ(m->count(), 3);
    EXPECT_EQ(m->size(), 6);
    EXPECT_EQ(longsOf(m->getColumn(1)), (std::vector<long long>{3, 4}));
    // getRow(1) takes the second cell of each column (2, 4, 6). get with one index returns a whole
    // column, and get(1,0) is column 1, row 0, which is 3.
    EXPECT_EQ(longsOf(m->getRow(1)), (std::vector<long long>{2, 4, 6}));
    EXPECT_EQ(longsOf(m->get(2)), (std::vector<long long>{5, 6}));
    EXPECT_EQ(m->get(1, 0)->getInt(), 3);
    // Column 3 is one past the last column and row -1 is negative, so both reads throw.
    EXPECT_THROW(m->getColumn(3), RuntimeException);
    EXPECT_THROW(m->getRow(-1), RuntimeException);

    // An index vector picks columns in the given order, 2 then 0, and the result is still a
    // matrix, with flat cells 5 6 1 2.
    ConstantSP picked = m->get(test::makeInts(DT_INT, {2, 0}));
    ASSERT_TRUE(picked->isMatrix());
    EXPECT_EQ(longsOf(picked), (std::vector<long long>{5, 6, 1, 2}));
}

TEST(Matrix, SetWritesFromACellOnAndRefusesWhatDoesNotFit) {
    VectorSP m = smallMatrix();
    // A write from column 1, row 1 (flat cell 3) runs forward through the flat cells and spills
    // into column 2, which overwrites cells 3 and 4 with 40 and 50.
    EXPECT_TRUE(m->set(1, 1, test::makeInts(DT_INT, {40, 50})));
    EXPECT_EQ(longsOf(m), (std::vector<long long>{1, 2, 3, 40, 50, 6}));
    // From column 2, row 1 only one cell is left, so two values are refused. A string does not fit
    // an INT matrix either.
    EXPECT_FALSE(m->set(2, 1, test::makeInts(DT_INT, {7, 8})));
    EXPECT_FALSE(m->set(0, 0, ConstantSP(new String(std::string("x")))));
    EXPECT_EQ(longsOf(m), (std::vector<long long>{1, 2, 3, 40, 50, 6})) << "refused writes change nothing";
    // A scalar set on a column is copied into every cell of that column. A 3-element vector cannot
    // fill a 2-row column, so that set is refused.
    EXPECT_TRUE(m->set(2, ConstantSP(new Int(9))));
    EXPECT_EQ(longsOf(m->getColumn(2)), (std::vector<long long>{9, 9}));
    EXPECT_FALSE(m->set(0, test::makeInts(DT_INT, {1, 2, 3})));
}

TEST(Matrix, ReadsAsItsFlatCellsWhenTheFormSaysVector) {
    VectorSP m = smallMatrix();
    // Once the form is DF_VECTOR, reads see the six flat cells: get(1) is the scalar 2 instead of
    // column 1, and the text is a flat list. Setting DF_MATRIX again brings back column reads.
    m->setForm(DF_VECTOR);
    EXPECT_EQ(m->size(), 6);
    int cells[6];
    ASSERT_TRUE(m->getInt(0, 6, cells));
    EXPECT_EQ(std::vector<int>(cells, cells + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    ConstantSP second = m->get(1);
    EXPECT_TRUE(second->isScalar());
    EXPECT_EQ(second->getInt(), 2);
    EXPECT_EQ(m->getString(), "[1,2,3,4,5,6]");
    m->setForm(DF_MATRIX);
    EXPECT_FALSE(m->get(1)->isScalar());
}

TEST(Matrix, NullMatrixFillsEveryCell) {
    VectorSP m(Util::createMatrix(DT_DOUBLE, 2, 2, 5));
    // Filling all 4 cells with the null marker makes every cell null. The later 2-value write from
    // (0,0) then covers column 0 only, so column 1 stays null.
    m->fill(0, 4, Expression::null_);
    EXPECT_TRUE(m->hasNull());
    EXPECT_TRUE(m->set(0, 0, test::makeDoubles(DT_DOUBLE, {1.5, 2})));
    EXPECT_EQ(test::doublesOf(m), (std::vector<double>{1.5, 2, DOUBLE_NULL, DOUBLE_NULL}));
}

TEST(Matrix, PrintsAGrid) {
    VectorSP m(Util::createMatrix(DT_INT, 2, 2, 2));
    ASSERT_TRUE(m->set(0, 0, test::makeInts(DT_INT, {1, 22, INT_NULL, 4})));
    // Columns are headed #0 and #1 over dashes, and each row is printed on its own line. Row 0
    // holds 1 and a null, and the null prints as nothing, which leaves just "1".
    EXPECT_EQ(m->getString(), "#0 #1\n-- --\n1\n22 4\n");
    auto* matrix = dynamic_cast<Matrix*>(m.get());
    ASSERT_NE(matrix, nullptr);
    VectorSP labels(Util::createVector(DT_SYMBOL, 0, 2));
    std::string names[2] = {"a", "bb"};
    // Labels are applied only if the SYMBOL vector was created and filled. Column labels then
    // replace the #n headers, and the row labels 10 and 20 lead each row.
    if (labels && labels->appendString(names, 2)) {
        matrix->setColumnLabel(labels);
        matrix->setRowLabel(test::makeInts(DT_INT, {10, 20}));
        EXPECT_EQ(m->getString(), "   a  bb\n   -- --\n10 1\n20 22 4\n");
    }
    // A row label vector must have one entry per row, so a single label for 2 rows throws.
    EXPECT_THROW(matrix->setRowLabel(test::makeInts(DT_INT, {1})), RuntimeException);

    ConstantSP copy = m->getValue();
    EXPECT_TRUE(copy->equal(m));
    // The copy equals the matrix but not a plain vector holding one of its columns.
    EXPECT_FALSE(copy->equal(m->getColumn(0)));
}

TEST(Matrix, AppendAddsColumns) {
    VectorSP m = smallMatrix();
    // Each appended 2-element vector becomes a new column. A 1-element vector does not match the 2
    // rows and is refused.
    EXPECT_TRUE(m->append(test::makeInts(DT_INT, {7, 8})));
    EXPECT_EQ(m->columns(), 4);
    EXPECT_EQ(longsOf(m->getColumn(3)), (std::vector<long long>{7, 8}));
    EXPECT_FALSE(m->append(test::makeInts(DT_INT, {9})));
}

TEST(Matrix, TakesItsTypeAndCategoryFromItsCells) {
    VectorSP any(Util::createMatrix(DT_ANY, 2, 1, 2));
    ASSERT_NE(any.get(), nullptr);
    EXPECT_EQ(any->getCategory(), MIXED);
    // The extra argument 3 becomes the matrix's decimal scale, and the category follows the cell
    // type.
    VectorSP decimals(Util::createMatrix(DT_DECIMAL64, 1, 2, 1, 3));
    EXPECT_EQ(decimals->getTypeScale(), 3);
    EXPECT_EQ(decimals->getCategory(), DENARY);
}

TEST(Matrix, RefusesShapesThatCannotExist) {
    // Each call returns null: a negative column count, 65536 by 65536 cells (2^32), and an array
    // type as the cell type.
    EXPECT_EQ(Util::createMatrix(DT_INT, -1, 2, 0), nullptr);
    EXPECT_EQ(Util::createMatrix(DT_INT, 65536, 65536, 0), nullptr);
    EXPECT_EQ(Util::createMatrix(DT_INT + ARRAY_TYPE_BASE, 1, 1, 1), nullptr);
}

TEST(Pair, HoldsTwoElementsOfOneType) {
    VectorSP p(Util::createPair(ConstantSP(new Int(1)), ConstantSP(new Int(3))));
    ASSERT_NE(p.get(), nullptr);
    EXPECT_TRUE(p->isPair());
    EXPECT_EQ(p->getType(), DT_INT);
    EXPECT_EQ(p->size(), 2);
    EXPECT_EQ(p->get(1)->getInt(), 3);
    EXPECT_EQ(p->getString(), "1 : 3");
    ConstantSP copy = p->getValue();
    EXPECT_TRUE(copy->isPair());
    EXPECT_TRUE(copy->equal(p));

    // Pairing the null marker with a Double gives a DOUBLE pair whose first element is null.
    VectorSP widened(Util::createPair(Expression::null_, ConstantSP(new Double(2.5))));
    EXPECT_EQ(widened->getType(), DT_DOUBLE);
    EXPECT_TRUE(widened->isNull(0));
}

TEST(SubVector, ReadOnlyViewRefusesWritesByName) {
    // At scale 2 the units 100 to 400 read as 1.00 to 4.00. The view starts at source position 1
    // and is 2 long, so it covers 2.00 and 3.00.
    VectorSP source(Util::createVector(DT_DECIMAL128, 0, 0, true, 2));
    const __int128 units[] = {100, 200, 300, 400};
    ASSERT_TRUE(source->appendDecimal128(units, 4, 2));

    SubVector view(source, 1, 2);
    EXPECT_TRUE(view.isView());
    EXPECT_EQ(view.size(), 2);
    EXPECT_EQ(view.getString(0), "2.00");
    const __int128 update[] = {900};
    // A view made without the write flag throws from each setter, and the message names the
    // method. The source stays unchanged.
    EXPECT_EQ(runtimeMessage([&] { view.setDecimal128(0, 1, 2, update); }),
              "Immutable sub vector doesn't support method setDecimal128");
    EXPECT_EQ(runtimeMessage([&] { view.setInt(0, 1); }), "Immutable sub vector doesn't support method setInt");
    EXPECT_EQ(source->getString(1), "2.00");

    SubVector writable(source, 1, 2, true);
    // View position 1 maps to source position 2, so 900 units land there as 9.00. Position 2 is
    // past the view's length of 2, so that write is refused and source position 3 stays at 4.00.
    ASSERT_TRUE(writable.setDecimal128(1, 1, 2, update));
    EXPECT_EQ(source->getString(2), "9.00") << "the write lands at the view's offset";
    EXPECT_FALSE(writable.setDecimal128(2, 1, 2, update)) << "outside the view";
    EXPECT_EQ(source->getString(3), "4.00");
}

TEST(SubVector, ReadsThroughTheOffset) {
    VectorSP source = test::makeInts(DT_INT, {0, 1, INT_NULL, 3, 4});
    SubVector view(source, 1, 3);
    // The view covers source positions 1 to 3, which hold 1, null and 3.
    EXPECT_EQ(longsOf(ConstantSP(view.getValue())), (std::vector<long long>{1, LONG_NULL, 3}));
    int buf[3];
    // getIntConst does not copy: it returns a pointer into the source's own storage, one element
    // past its start.
    EXPECT_EQ(view.getIntConst(0, 3, buf), static_cast<int*>(source->getDataArray()) + 1);
    // Reading 2 elements from view position 2 would pass the view's length of 3, so the read
    // fails.
    EXPECT_FALSE(view.getInt(2, 2, buf));
    const INDEX positions[] = {2, 3, -1};
    // An indexed read maps 2 to 3, and maps 3 (outside the view) and -1 to INT_NULL. hasNull(2,1)
    // looks at view position 2 only, which holds 3.
    ASSERT_TRUE(view.getInt(positions, 3, buf));
    EXPECT_EQ(std::vector<int>(buf, buf + 3), (std::vector<int>{3, INT_NULL, INT_NULL}));
    EXPECT_TRUE(view.hasNull());
    EXPECT_FALSE(view.hasNull(2, 1));
    EXPECT_EQ(view.getString(), "[1,,3]");
    // Reading position 3 throws because it is outside the view. Constructing a view starting at 4
    // with length 2 on a 5-element source throws, and so does constructing one on an empty
    // pointer.
    EXPECT_THROW(view.getInt(3), RuntimeException);
    EXPECT_THROW(SubVector(source, 4, 2), RuntimeException);
    EXPECT_THROW(SubVector(VectorSP(), 0, 0), RuntimeException);
}

}  // namespace
}  // namespace kva
