// Default answers of the table interface, offerName and the table flag byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kva/container/table.h"

namespace kva {
namespace {

// A table kind that provides only what a table must and keeps every default.
class BareTable : public AbstractTable {
public:
    // Two columns, a and b; the table name is "bare".
    BareTable() : AbstractTable(NameListSP(new NameList{"a", "b"}), "bare") {}

    using AbstractTable::append;
    using AbstractTable::getInstance;
    using AbstractTable::getValue;
    using AbstractTable::remove;
    using AbstractTable::update;

    std::string getString() const override { return "bare"; }
    ConstantSP getValue() const override { return ConstantSP(); }
    ConstantSP getInstance() const override { return ConstantSP(); }
    ConstantSP getColumn(INDEX) const override { return ConstantSP(); }
    DATA_TYPE columnTypeAt(int) const override { return DT_INT; }
    int columnScaleAt(int) const override { return 0; }
    ConstantSP getValue(INDEX) const override { return ConstantSP(); }
    ConstantSP getInstance(INDEX) const override { return ConstantSP(); }
    // Kind 7 lets the test check that getTableType returns the kind.
    int getTableKind() const override { return 7; }
    bool update(const std::vector<ConstantSP>&, const ConstantSP&, std::vector<std::string>&, std::string&) override {
        return false;
    }
    // Counts each call and writes a recognizable message, so forwarding from another overload can
    // be seen.
    bool append(std::vector<ConstantSP>& values, INDEX& inserted_rows, std::string& error_message) override {
        ++append_calls;
        inserted_rows = static_cast<INDEX>(values.size());
        error_message = "appended";
        return true;
    }
    bool remove(const ConstantSP&, std::string&) override { return false; }

    int append_calls = 0;
};

// Passes only on RuntimeException with exactly this message; a normal return fails, and other
// exceptions escape to the framework.
void expectMessage(const std::function<void()>& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "expected RuntimeException \"" << message << "\"";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.what(), message);
    }
}

TEST(TableDefaults, BareKindAnswersNeutrally) {
    BareTable t;
    // Every call in this test takes the default and gets a neutral false, zero, empty or null
    // answer rather than an exception.
    EXPECT_TRUE(t.isTableObject());
    EXPECT_EQ(t.getStorageType(), 27);
    EXPECT_EQ(t.getForm(), DF_TABLE);
    EXPECT_EQ(t.getKeyColumnCount(), 0);
    EXPECT_EQ(t.globalPartitionColumnIndex(), "");
    std::vector<ConstantSP> columns;
    EXPECT_FALSE(t.join(columns));
    // Defaults that would change the table refuse by returning false.
    EXPECT_FALSE(t.clear());
    EXPECT_FALSE(t.reorderColumns({1, 0}));
    EXPECT_FALSE(t.replaceColumn(0, ConstantSP()));
    std::vector<int> drop{0};
    EXPECT_FALSE(t.drop(drop));
    EXPECT_FALSE(t.isGloballyPartitioned());
    EXPECT_FALSE(t.isAppendable());
    EXPECT_EQ(t.globalPartitionInfo().get(), nullptr);
    EXPECT_EQ(t.getTableName(), "bare");
    EXPECT_TRUE(t.getPrimaryKeys().empty());
    EXPECT_EQ(t.beginQueryTransaction(nullptr, TableSP()).get(), nullptr);
    EXPECT_EQ(t.getTableType(), 7);
}

TEST(TableDefaults, NeutralDefaultsLeaveTheFlagByteAlone) {
    BareTable t;
    // Setting a bit first lets the comparison catch a default that clears bits as well as one that
    // sets them.
    t.setNamePending(true);
    std::uint8_t before = t.getTableFlags();
    std::vector<ConstantSP> columns;
    t.join(columns);
    t.clear();
    t.share();
    t.prefetch();
    t.releaseCache();
    t.detachFromOwner();
    TableSP snapshot;
    // getSnapshot leaves its out parameter null.
    t.getSnapshot(snapshot);
    EXPECT_EQ(t.getTableFlags(), before);
    EXPECT_EQ(snapshot.get(), nullptr);
}

TEST(TableDefaults, ThrowingDefaultsUseTheirExactMessages) {
    BareTable t;
    std::vector<ConstantSP> values;
    INDEX inserted = 0;
    INDEX updated = 0;
    long long offset = 0;
    std::string error;
    // Every throwing default uses the form "Table::<name>() not supported", except getColumnRef,
    // which has its own text.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { t.remove(nullptr, SQLContextSP(), ConstantSP()); }, "Table::remove() not supported"},
        {[&] { t.remove(nullptr, ConstantSP()); }, "Table::remove() not supported"},
        {[&] { t.sortBy(nullptr, ConstantSP(), ConstantSP()); }, "Table::sortBy() not supported"},
        {[&] { t.update(nullptr, SQLContextSP(), ConstantSP(), ConstantSP(), ConstantSP()); },
         "Table::update() not supported"},
        {[&] { t.update(nullptr, std::vector<std::string>{}, values, ConstantSP()); }, "Table::update() not supported"},
        {[&] { t.upsert(values, false, inserted, error); }, "Table::upsert() not supported"},
        {[&] { t.upsert(values, true, inserted, updated, error); }, "Table::upsert() not supported"},
        {[&] { t.setGlobalPartition(ConstantSP(), "a"); }, "Table::setGlobalPartition() not supported"},
        {[&] { t.getSegment(nullptr, ConstantSP()); }, "Table::getSegment() not supported"},
        {[&] { t.getSegment(nullptr, ConstantSP(), true); }, "Table::getSegment() not supported"},
        {[&] { t.getEmptySegment(); }, "Table::getEmptySegment() not supported"},
        {[&] { t.segmentExists(ConstantSP()); }, "Table::segmentExists() not supported"},
        {[&] { t.getPartitionCount(); }, "Table::getPartitionCount() not supported"},
        {[&] { t.retrieveMessage(0, 1, false, ConstantSP(), offset); }, "Table::retrieveMessage() not supported"},
        {[&] { t.transferAsString(true); }, "Table::transferAsString() not supported"},
        {[&] { t.getKeyColumnIndex(0); }, "Table::getKeyColumnIndex() not supported"},
        {[&] { t.getKeyTimeColumnIndex(); }, "Table::getKeyTimeColumnIndex() not supported"},
        {[&] { t.getFilter(nullptr, ConstantSP()); }, "Table::getFilter() not supported"},
        {[&] { t.getBlockStartIdxsSize(); }, "Table::getBlockStartIdxsSize() not supported"},
        {[&] { t.filterTopKVector(ConstantSP(), 3, true); }, "Table::filterTopKVector() not supported"},
        {[&] { t.isSortedOnColumn(0); }, "Table::isSortedOnColumn() not supported"},
        {[&] { t.setCastIotAnyCol(true); }, "Table::setCastIotAnyCol() not supported"},
        {[&] { t.getColumnRef(0); }, "unsupport table getColumnRef."},
    };
    for (const auto& [call, message] : cases) {
        SCOPED_TRACE(message);
        expectMessage(call, message);
    }
}

TEST(TableDefaults, HeapAppendForwardsToTheThreeArgumentAppend) {
    BareTable t;
    std::vector<ConstantSP> values(3);
    INDEX inserted = 0;
    std::string error;
    // The call goes through the Table interface, whose four-argument append passes values,
    // inserted and error on to the override.
    Table& table = t;
    EXPECT_TRUE(table.append(nullptr, values, inserted, error));
    EXPECT_EQ(t.append_calls, 1);
    EXPECT_EQ(inserted, 3);
    // The override's message reaches the caller through the forwarding append.
    EXPECT_EQ(error, "appended");
}

TEST(TableOfferName, FreshTableTakesTheName) {
    BareTable t;
    // A new table carries FLAG_TEMPORARY, which lets it take an offered name.
    ASSERT_TRUE(t.getFlags() & Constant::FLAG_TEMPORARY);
    EXPECT_TRUE(t.offerName("trades"));
    EXPECT_EQ(t.getName(), "trades");
}

TEST(TableOfferName, HeldTableKeepsItsNameUnlessANameIsPending) {
    BareTable t;
    // Once it is no longer temporary, the table refuses a name offer and leaves its flags as they
    // were.
    t.setTemporary(false);
    std::uint8_t flags = t.getTableFlags();
    EXPECT_FALSE(t.offerName("other"));
    EXPECT_EQ(t.getName(), "bare");
    EXPECT_EQ(t.getTableFlags(), flags);

    // A pending name lets one offer through; accepting it clears pending, so the next offer is
    // refused.
    t.setNamePending(true);
    EXPECT_TRUE(t.offerName("other"));
    EXPECT_EQ(t.getName(), "other");
    EXPECT_FALSE(t.isNamePending());
    EXPECT_FALSE(t.offerName("third"));
}

TEST(TableOfferName, SetNameClearsThePendingFlag) {
    BareTable t;
    t.setNamePending(true);
    // setName clears the pending flag just as an accepted offer does.
    t.setName("named");
    EXPECT_FALSE(t.isNamePending());
}

TEST(TableFlags, SharedFlagTogglesOnlyBitFour) {
    BareTable t;
    t.setNamePending(true);
    std::uint8_t before = t.getTableFlags();
    // setShared changes only TABLE_FLAG_SHARED, and the pending bit set earlier stays as it was.
    t.setShared(true);
    EXPECT_TRUE(t.isShared());
    EXPECT_EQ(t.getTableFlags(), before | Table::TABLE_FLAG_SHARED);
    t.setShared(false);
    EXPECT_FALSE(t.isShared());
    EXPECT_EQ(t.getTableFlags(), before);
    // Being shared does not make the table read-only.
    EXPECT_FALSE(t.isReadOnly());
}

TEST(AbstractTableNames, LookupRenameAndBounds) {
    BareTable t;
    EXPECT_EQ(t.columns(), 2);
    EXPECT_EQ(t.getColumnIndex("b"), 1);
    // Column lookup is case-sensitive: "B" gives -1.
    EXPECT_EQ(t.getColumnIndex("B"), -1);
    EXPECT_TRUE(t.contain("a"));
    // A qualified lookup matches only the table's own name.
    EXPECT_TRUE(t.contain("bare", "a"));
    EXPECT_FALSE(t.contain("elsewhere", "a"));
    EXPECT_TRUE(t.containAll({"a", "b"}));
    EXPECT_FALSE(t.containAll({"a", "c"}));
    EXPECT_EQ(t.columnQualifierAt(1), "bare");
    // Index 2 is past the two columns.
    EXPECT_THROW(t.getColumnName(2), std::out_of_range);

    t.setColumnName(1, "c");
    EXPECT_EQ(t.getColumnIndex("c"), 1);
    EXPECT_EQ(t.getColumnIndex("b"), -1);
    // Giving column 0 the name that column 1 now has is refused, and so is an empty name; neither
    // attempt changes column 0 from "a".
    expectMessage([&] { t.setColumnName(0, "c"); }, "Duplicate column name: c.");
    expectMessage([&] { t.setColumnName(0, ""); }, "Column 0 has an empty name.");
    EXPECT_EQ(t.getColumnName(0), "a");
}

}  // namespace
}  // namespace kva
