// The in-memory table: creation rules, column and row access, and modifications that
// either succeed whole or leave the table as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "container_builders.h"
#include "kva/container/basic_table.h"
#include "kva/container/dictionary.h"

namespace kva {
namespace {

using test::doubleVector;
using test::intScalar;
using test::intVector;
using test::longScalar;
using test::stringScalar;
using test::stringVector;
using test::texts;

// sym price qty / a 1.5 10 / b 2.5 20
class QuotesTable : public ::testing::Test {
protected:
    // The fixture builds the table through the overload that reports errors and expects that
    // report to be empty. The downcast to BasicTable gives each test the concrete table's append,
    // update and remove. Every TEST_F gets a fresh fixture, so each test starts from the same two
    // rows.
    QuotesTable() {
        std::string error;
        Table* raw = Util::createTable({"sym", "price", "qty"},
                                       {stringVector({"a", "b"}), doubleVector({1.5, 2.5}), intVector({10, 20})}, error);
        EXPECT_EQ(error, "");
        table_ = ObjectPtr<BasicTable>(dynamic_cast<BasicTable*>(raw));
    }

    // Joins a column's cells with commas and no trailing separator. The fixture's price column
    // gives "1.5,2.5", and a column with no cells gives "". This makes column contents comparable
    // as a single string.
    std::string column(const std::string& name) const {
        std::vector<std::string> cells = texts(table_->getColumn(name));
        std::string joined;
        for (const std::string& cell : cells) joined += (joined.empty() ? "" : ",") + cell;
        return joined;
    }

    // Owned through ObjectPtr, so the table lives exactly as long as the fixture.
    ObjectPtr<BasicTable> table_;
};

// Each case breaks one creation rule and names the exact message expected. Column positions in
// messages count from zero, so "Column 1" is the second name. A length mismatch is reported
// against the first column: 'b' has 1 row against 'a' with 2.
TEST(BasicTableCreation, RefusalsSayWhyAndReturnNull) {
    struct Case {
        std::vector<std::string> names;
        std::vector<ConstantSP> columns;
        std::string error;
    };
    // The NUL case uses the (pointer, length) string constructor so the name really holds three
    // characters. A plain literal would stop at the NUL and leave just "b".
    const std::vector<Case> cases = {
        {{"a"}, {intVector({1}), intVector({2})}, "The number of column names (1) differs from the number of columns (2)."},
        {{"a", "a"}, {intVector({1}), intVector({2})}, "Duplicate column name: a."},
        {{"a", ""}, {intVector({1}), intVector({2})}, "Column 1 has an empty name."},
        {{"a", std::string("b\0c", 3)}, {intVector({1}), intVector({2})},
         "Column 1 has a name containing a NUL character."},
        {{"a", "b"}, {intVector({1, 2}), intVector({3})}, "Column 'b' has 1 row but column 'a' has 2 rows."},
        {{"a", "b"}, {intVector({1}), intScalar(2)}, "Column 'b' must be a vector, not a SCALAR."},
        {{"a", "b"}, {intVector({1}), ConstantSP()}, "Column 'b' is missing."},
    };
    for (const Case& c : cases) {
        // Tags any failure inside the loop with the expected message, so the failing case can be
        // identified.
        SCOPED_TRACE(c.error);
        std::string error;
        EXPECT_EQ(Util::createTable(c.names, c.columns, error), nullptr);
        EXPECT_EQ(error, c.error);
        // The overload without an error string must refuse the same input and also return null.
        EXPECT_EQ(Util::createTable(c.names, c.columns), nullptr);
    }
}

// Asks for zero rows with per-column extra parameters {0, 3, 0}. Only the DECIMAL64 column keeps
// its 3, and the DATE column reports 0. The array column reports its type as ARRAY_TYPE_BASE plus
// the element type.
TEST(BasicTableCreation, FromTypesMakesSizedColumns) {
    TableSP table(Util::createTable({"d", "p", "tags"}, {DT_DATE, DT_DECIMAL64, ARRAY_TYPE_BASE + DT_INT}, 0, 8,
                                    {0, 3, 0}));
    ASSERT_FALSE(table.isNull());
    EXPECT_EQ(table->rows(), 0);
    EXPECT_EQ(table->getColumnType(0), DT_DATE);
    EXPECT_EQ(table->getColumnExtraParam(1), 3);
    EXPECT_EQ(table->getColumnExtraParam(0), 0);
    EXPECT_EQ(table->getColumnType(2), ARRAY_TYPE_BASE + DT_INT);
    // One name for two types is refused with null, matching the count check of the vector-based
    // overload.
    EXPECT_EQ(Util::createTable({"a"}, {DT_INT, DT_INT}, 0, 0), nullptr);
}

// size() counts rows, not cells, so it is 2 rather than 6. An unknown name gives index -1, while
// an out-of-range column position throws. getColumnRef and values() hand out the column objects
// themselves, compared here by pointer.
TEST_F(QuotesTable, ColumnAccess) {
    EXPECT_EQ(table_->columns(), 3);
    EXPECT_EQ(table_->rows(), 2);
    EXPECT_EQ(table_->size(), 2);
    EXPECT_EQ(table_->getTableKind(), 0);
    EXPECT_EQ(table_->getTableType(), 0);
    EXPECT_EQ(table_->getColumnName(1), "price");
    EXPECT_EQ(table_->getColumnIndex("qty"), 2);
    EXPECT_EQ(table_->getColumnIndex("volume"), -1);
    EXPECT_EQ(table_->getColumnType(1), DT_DOUBLE);
    EXPECT_EQ(table_->getColumnExtraParam(1), 0);
    EXPECT_EQ(texts(table_->keys()), (std::vector<std::string>{"sym", "price", "qty"}));
    EXPECT_EQ(table_->keys()->getType(), DT_STRING);
    EXPECT_EQ(table_->getColumnRef(2).get(), table_->getColumn(2).get());
    EXPECT_EQ(table_->get(2, 1)->getInt(), 20);
    EXPECT_EQ(table_->values()->get(0).get(), table_->getColumn(0).get());
    EXPECT_THROW(table_->getColumn(3), RuntimeException);
}

// getMember accepts a std::string or a string scalar. Unknown names and non-string keys such as
// int 1 give a non-null handle to a VOID null, not an empty pointer or an exception. Callers must
// therefore test the value's isNull, not the handle's.
TEST_F(QuotesTable, MemberIsTheColumnOrAVoidNull) {
    EXPECT_EQ(table_->getMember(std::string("price")).get(), table_->getColumn(1).get());
    EXPECT_EQ(table_->getMember(stringScalar("qty")).get(), table_->getColumn(2).get());
    EXPECT_EQ(table_->get(stringScalar("qty")).get(), table_->getColumn(2).get());
    for (const ConstantSP& missing : {table_->getMember(std::string("volume")), table_->getMember(stringScalar("x")),
                                      table_->getMember(intScalar(1))}) {
        ASSERT_FALSE(missing.isNull());
        EXPECT_TRUE(missing->isNull());
        EXPECT_EQ(missing->getType(), DT_VOID);
    }
}

// get(int) builds an ordered dictionary keyed by column name in column order, so row 1 reads b,
// 2.5, 20. Indices outside [0, rows) throw. get(vector) instead returns a table with one row per
// index, so {1, 1} repeats row b twice.
TEST_F(QuotesTable, RowIsAnOrderedDictionaryOfTheCells) {
    ConstantSP row = table_->get(1);
    ASSERT_EQ(row->getForm(), DF_DICTIONARY);
    EXPECT_TRUE(dynamic_cast<Dictionary*>(row.get())->isOrdered());
    EXPECT_EQ(texts(row->keys()), (std::vector<std::string>{"sym", "price", "qty"}));
    EXPECT_EQ(row->getMember(std::string("sym"))->getString(), "b");
    EXPECT_EQ(row->getMember(std::string("price"))->getDouble(), 2.5);
    EXPECT_EQ(row->getMember(std::string("qty"))->getInt(), 20);
    EXPECT_THROW(table_->get(2), RuntimeException);
    EXPECT_THROW(table_->get(-1), RuntimeException);

    ConstantSP picked = table_->get(intVector({1, 1}));
    ASSERT_TRUE(picked->isTable());
    EXPECT_EQ(picked->rows(), 2);
    EXPECT_EQ(texts(picked->getColumn(0)), (std::vector<std::string>{"b", "b"}));
}

// Every column but the last is padded with spaces to its width, here the header length, plus one
// separating space. The dash rule is as long as each header. No newline follows the last row.
TEST_F(QuotesTable, PrintFormIsAGrid) {
    EXPECT_EQ(table_->getString(),
              "sym price qty\n"
              "--- ----- ---\n"
              "a   1.5   10\n"
              "b   2.5   20");
}

// Each scalar is cast to its column's type, and the column types do not change. SYMBOL "c" goes
// into STRING, int 3 into DOUBLE (printed "3"), and long 30 into INT. inserted reports the rows
// added by this call, not the new total.
TEST_F(QuotesTable, AppendCastsCompatibleValues) {
    std::vector<ConstantSP> row{stringScalar("c", DT_SYMBOL), intScalar(3), longScalar(30)};
    INDEX inserted = -1;
    std::string error;
    ASSERT_TRUE(table_->append(row, inserted, error)) << error;
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(table_->rows(), 3);
    EXPECT_EQ(column("sym"), "a,b,c");
    EXPECT_EQ(column("price"), "1.5,2.5,3");
    EXPECT_EQ(column("qty"), "10,20,30");
    EXPECT_EQ(table_->getColumnType(1), DT_DOUBLE);

    // Expression::null_ becomes a null cell in every column. Index 3 is the fourth row after the
    // three already present.
    std::vector<ConstantSP> nulls{Expression::null_, Expression::null_, Expression::null_};
    ASSERT_TRUE(table_->append(nulls, inserted, error)) << error;
    EXPECT_TRUE(table_->getColumn(2)->isNull(3));

    // A single table value appends all of its rows, here a copy of the four-row table itself: 4 +
    // 4 = 8.
    std::vector<ConstantSP> other{table_->getValue()};
    ASSERT_TRUE(table_->append(other, inserted, error)) << error;
    EXPECT_EQ(inserted, 4);
    EXPECT_EQ(table_->rows(), 8);

    // A single ANY vector holding one vector per column is unpacked column by column and adds 2
    // rows. These become rows 8 and 9, so cell 9 of sym is "e".
    ConstantSP tuple(Util::createVector(DT_ANY, 3));
    tuple->set(0, stringVector({"d", "e"}));
    tuple->set(1, doubleVector({4.5, 5.5}));
    tuple->set(2, intVector({40, 50}));
    std::vector<ConstantSP> packed{tuple};
    ASSERT_TRUE(table_->append(packed, inserted, error)) << error;
    EXPECT_EQ(inserted, 2);
    EXPECT_EQ(table_->getColumn(0)->getString(9), "e");
}

TEST_F(QuotesTable, AppendNeverMovesStorageSomeoneElseHolds) {
    // A caller holding a column (as an exported buffer does) keeps valid, unchanged cells
    // while the table grows far past the column's capacity.
    ConstantSP held = table_->getColumn(1);
    // The raw data pointer is taken before the append so it can be compared afterwards.
    const void* storage = static_cast<Vector*>(held.get())->getDataArray();
    ASSERT_NE(storage, nullptr);
    // Each vector starts with size 0 and room for 100000 elements. The block appended later takes
    // the table far past the held two-row column.
    ConstantSP many(Util::createVector(DT_DOUBLE, 0, 100000));
    ConstantSP syms(Util::createVector(DT_STRING, 0, 100000));
    ConstantSP qtys(Util::createVector(DT_INT, 0, 100000));
    for (int i = 0; i < 100000; ++i) {
        static_cast<Vector*>(many.get())->append(ConstantSP(new Double(i)));
        static_cast<Vector*>(syms.get())->append(stringScalar("x"));
        static_cast<Vector*>(qtys.get())->append(intScalar(i));
    }
    std::vector<ConstantSP> columns{syms, many, qtys};
    INDEX inserted = 0;
    std::string error;
    // After the append the held column still has 2 cells, the same data pointer and its old
    // values. The table's price column is a different object, so growth replaced the column rather
    // than enlarging the shared one.
    ASSERT_TRUE(table_->append(columns, inserted, error)) << error;
    EXPECT_EQ(table_->rows(), 100002);
    EXPECT_EQ(held->size(), 2);
    EXPECT_EQ(static_cast<Vector*>(held.get())->getDataArray(), storage);
    EXPECT_EQ(held->getDouble(1), 2.5);
    EXPECT_NE(table_->getColumn(1).get(), held.get());
}

// Every case must be refused with its exact message. inserted must be reset from -1 to 0, and the
// rows, per-column sizes and printed grid must all be unchanged. In the STRING-into-price case,
// sym would accept "c", yet it still holds 2 cells.
TEST_F(QuotesTable, RefusedAppendSaysWhyAndChangesNothing) {
    struct Case {
        std::vector<ConstantSP> values;
        std::string error;
    };
    // A one-column table, which has the wrong width against the fixture's three columns.
    ConstantSP wrong_table(Util::createTable({"x"}, {intVector({1})}));
    // An empty INT to INT dictionary, used as a value of the wrong form.
    ConstantSP dict(Util::createDictionary(DT_INT, SymbolBaseSP(), DT_INT, SymbolBaseSP()));
    const std::vector<Case> cases = {
        {{stringScalar("c"), intScalar(1)}, "The number of values (2) does not match the number of columns (3)."},
        {{stringVector({"c", "d"}), doubleVector({1.0}), intVector({1, 2})},
         "Values for column 'price' have 1 row but values for column 'sym' have 2 rows."},
        {{stringScalar("c"), stringScalar("1.0"), intScalar(1)},
         "Cannot append STRING values to column 'price' of type DOUBLE."},
        {{intScalar(7), doubleVector({1.0}), intScalar(1)}, "Cannot append INT values to column 'sym' of type STRING."},
        {{stringScalar("c"), doubleVector({1.0}), dict}, "Values for column 'qty' must be a scalar or a vector, not a DICTIONARY."},
        {{stringScalar("c"), ConstantSP(), intScalar(1)}, "Values for column 'price' are missing."},
        {{wrong_table}, "The table to append has 1 column but the table has 3 columns."},
    };
    const std::string before = table_->getString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Copied because append takes a non-const vector.
        std::vector<ConstantSP> values = c.values;
        INDEX inserted = -1;
        std::string error;
        EXPECT_FALSE(table_->append(values, inserted, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(inserted, 0);
        EXPECT_EQ(table_->rows(), 2);
        for (INDEX col = 0; col < 3; ++col) EXPECT_EQ(table_->getColumn(col)->size(), 2);
        EXPECT_EQ(table_->getString(), before);
    }
}

// A DATE column refuses TIMESTAMP values even though both are temporal, but accepts a DATE. The
// builder's type argument stores 19000 directly as a DATE cell.
TEST(BasicTableAppend, TemporalColumnsTakeOnlyTheirOwnType) {
    TableSP table(Util::createTable({"d"}, {intVector({19000}, DT_DATE)}));
    std::vector<ConstantSP> values{ConstantSP(new Timestamp(0))};
    INDEX inserted = 0;
    std::string error;
    EXPECT_FALSE(table->append(values, inserted, error));
    EXPECT_EQ(error, "Cannot append TIMESTAMP values to column 'd' of type DATE.");
    values = {ConstantSP(new Date(19001))};
    EXPECT_TRUE(table->append(values, inserted, error)) << error;
    EXPECT_EQ(table->rows(), 2);
}

// Giving one vector for two columns still yields two distinct column objects. Appending 3 and 4
// therefore lands each value in its own column.
TEST(BasicTableAppend, AVectorGivenTwiceStillMakesTwoColumns) {
    VectorSP shared = intVector({1, 2});
    TableSP table(Util::createTable({"a", "b"}, {shared, shared}));
    ASSERT_FALSE(table.isNull());
    EXPECT_NE(table->getColumn(0).get(), table->getColumn(1).get());
    std::vector<ConstantSP> row{intScalar(3), intScalar(4)};
    INDEX inserted = 0;
    std::string error;
    ASSERT_TRUE(table->append(row, inserted, error)) << error;
    EXPECT_EQ(texts(table->getColumn(0)), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(texts(table->getColumn(1)), (std::vector<std::string>{"1", "2", "4"}));
}

// A filter of {1} restricts writes to row 1, and a null filter writes every row. Long 99 is cast
// into the INT column. A vector whose length equals the row count replaces the whole column and
// keeps the type INT. Each refusal below must leave the printed grid unchanged.
TEST_F(QuotesTable, UpdateWritesFilteredRowsOrRefusesWhole) {
    std::vector<ConstantSP> values{test::doubleScalar(9.5), longScalar(99)};
    std::vector<std::string> names{"price", "qty"};
    std::string error;
    ASSERT_TRUE(table_->update(values, intVector({1}), names, error)) << error;
    EXPECT_EQ(column("price"), "1.5,9.5");
    EXPECT_EQ(column("qty"), "10,99");

    std::vector<ConstantSP> whole{intVector({7, 8})};
    std::vector<std::string> qty{"qty"};
    ASSERT_TRUE(table_->update(whole, ConstantSP(), qty, error)) << error;
    EXPECT_EQ(column("qty"), "7,8");
    EXPECT_EQ(table_->getColumnType(2), DT_INT);

    struct Case {
        std::vector<ConstantSP> values;
        ConstantSP filter;
        std::vector<std::string> names;
        std::string error;
    };
    // Row ranges are reported half-open, as [0, rows). A vector value must have exactly as many
    // elements as the table has rows, so 3 against 2 rows is refused.
    const std::vector<Case> cases = {
        {{intScalar(1)}, intVector({5}), {"qty"}, "Row index 5 is out of range [0, 2)."},
        {{intScalar(1)}, ConstantSP(), {"volume"}, "The table has no column named volume."},
        {{intVector({1, 2, 3})}, ConstantSP(), {"qty"}, "Values for column 'qty' must be a scalar or a vector of 2 elements."},
        {{stringScalar("x")}, ConstantSP(), {"qty"}, "Cannot write STRING values to column 'qty' of type INT."},
        {{intScalar(1), intScalar(2)}, ConstantSP(), {"qty"},
         "The number of values (2) does not match the number of column names (1)."},
    };
    const std::string before = table_->getString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Copied because update takes the names by non-const reference.
        std::vector<std::string> names_copy = c.names;
        EXPECT_FALSE(table_->update(c.values, c.filter, names_copy, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(table_->getString(), before);
    }
}

// An out-of-range position is refused and the table is left as it was. A null filter removes every
// row but keeps the three columns and their types.
TEST_F(QuotesTable, RemoveRowsByPositionMaskOrAll) {
    std::string error;
    EXPECT_FALSE(table_->remove(intVector({2}), error));
    EXPECT_EQ(error, "Row index 2 is out of range [0, 2).");
    EXPECT_EQ(table_->rows(), 2);

    ASSERT_TRUE(table_->remove(intVector({0}), error)) << error;
    EXPECT_EQ(table_->rows(), 1);
    EXPECT_EQ(column("sym"), "b");
    EXPECT_EQ(column("qty"), "20");

    ASSERT_TRUE(table_->remove(ConstantSP(), error)) << error;
    EXPECT_EQ(table_->rows(), 0);
    EXPECT_EQ(table_->columns(), 3);
    EXPECT_EQ(table_->getColumnType(0), DT_STRING);
}

// A BOOL vector acts as a row mask only when its length equals the row count, and a shorter mask
// is refused. Setting element 1 removes row b and leaves a.
TEST_F(QuotesTable, BoolMaskSelectsRowsWhenAsLongAsTheTable) {
    ConstantSP mask(Util::createVector(DT_BOOL, 2));
    mask->setBool(1, 1);
    std::string error;
    ConstantSP short_mask(Util::createVector(DT_BOOL, 1));
    EXPECT_FALSE(table_->remove(short_mask, error));
    EXPECT_EQ(error, "The BOOL row filter has 1 element but the table has 2 rows.");
    ASSERT_TRUE(table_->remove(mask, error)) << error;
    EXPECT_EQ(column("sym"), "a");
}

// Read-only blocks append (the message contains "read-only"), remove and clear, and isAppendable
// reports false. Marking the table shared afterwards leaves it read-only.
TEST_F(QuotesTable, ReadOnlyTableRefusesChanges) {
    table_->setReadOnly(true);
    EXPECT_TRUE(table_->isReadOnly());
    EXPECT_FALSE(table_->isAppendable());
    std::vector<ConstantSP> row{stringScalar("c"), test::doubleScalar(1.0), intScalar(1)};
    INDEX inserted = 0;
    std::string error;
    EXPECT_FALSE(table_->append(row, inserted, error));
    EXPECT_NE(error.find("read-only"), std::string::npos);
    EXPECT_FALSE(table_->remove(ConstantSP(), error));
    EXPECT_FALSE(table_->clear());
    EXPECT_EQ(table_->rows(), 2);
    table_->setShared(true);
    EXPECT_TRUE(table_->isReadOnly());
}

// join names the added column col plus its index, here col3, and refuses a column of a different
// length. reorderColumns needs a permutation, so a repeated 0 is refused. Dropping positions {0,
// 2} after the reorder removes col3 and price and updates index lookup. replaceColumn allows a new
// type of the same length only.
TEST_F(QuotesTable, SchemaChanges) {
    std::vector<ConstantSP> extra{intVector({1, 2})};
    ASSERT_TRUE(table_->join(extra));
    EXPECT_EQ(table_->getColumnName(3), "col3");
    std::vector<ConstantSP> short_column{intVector({1})};
    EXPECT_FALSE(table_->join(short_column));

    ASSERT_TRUE(table_->reorderColumns({3, 2, 1, 0}));
    EXPECT_EQ(texts(table_->keys()), (std::vector<std::string>{"col3", "qty", "price", "sym"}));
    EXPECT_FALSE(table_->reorderColumns({0, 0, 1, 2}));

    std::vector<int> drop{0, 2};
    ASSERT_TRUE(table_->drop(drop));
    EXPECT_EQ(texts(table_->keys()), (std::vector<std::string>{"qty", "sym"}));
    EXPECT_EQ(table_->getColumnIndex("sym"), 1);

    EXPECT_TRUE(table_->replaceColumn(0, test::longVector({5, 6})));
    EXPECT_EQ(table_->getColumnType(0), DT_LONG);
    EXPECT_FALSE(table_->replaceColumn(0, intVector({1, 2, 3})));

    ASSERT_TRUE(table_->clear());
    EXPECT_EQ(table_->rows(), 0);
    EXPECT_EQ(table_->columns(), 2);
}

// getValue gives an independent copy: it keeps 2 rows and has distinct column objects. getInstance
// gives an empty table with the same name, column names and types.
TEST_F(QuotesTable, CopyAndInstance) {
    table_->setName("quotes");
    ConstantSP copy = table_->getValue();
    std::vector<ConstantSP> row{stringScalar("c"), test::doubleScalar(3.5), intScalar(30)};
    INDEX inserted = 0;
    std::string error;
    ASSERT_TRUE(table_->append(row, inserted, error));
    EXPECT_EQ(copy->rows(), 2);
    EXPECT_NE(copy->getColumn(0).get(), table_->getColumn(0).get());

    ConstantSP empty = table_->getInstance();
    auto* instance = dynamic_cast<Table*>(empty.get());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->rows(), 0);
    EXPECT_EQ(instance->getName(), "quotes");
    EXPECT_EQ(texts(instance->keys()), (std::vector<std::string>{"sym", "price", "qty"}));
    EXPECT_EQ(instance->getColumnType(2), DT_INT);
}

// Naming an unknown column throws and leaves the table unpartitioned. globalPartitionColumnIndex
// returns the column name "sym", and the domain is the scalar passed in.
TEST_F(QuotesTable, GlobalPartitionNamesAnExistingColumn) {
    EXPECT_FALSE(table_->isGloballyPartitioned());
    EXPECT_THROW(table_->setGlobalPartition(intScalar(1), "volume"), RuntimeException);
    table_->setGlobalPartition(intScalar(1), "sym");
    EXPECT_TRUE(table_->isGloballyPartitioned());
    EXPECT_EQ(table_->globalPartitionColumnIndex(), "sym");
    EXPECT_EQ(table_->globalPartitionInfo()->domain->getInt(), 1);
}

}  // namespace
}  // namespace kva
