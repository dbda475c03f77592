// The table face of the stream-engine base: schema queries, refusals and messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kva/container/stream_engine.h"

namespace kva {
namespace {

// A schema without rows: names, types and scales are all an engine reads from it.
class SchemaTable : public AbstractTable {
public:
    // Names and types are parallel lists; columnTypeAt indexes types_ with at, which throws on an
    // index out of range.
    SchemaTable(const NameList& names, std::vector<DATA_TYPE> types)
        : AbstractTable(NameListSP(new NameList(names))), types_(std::move(types)) {}

    using AbstractTable::getInstance;
    using AbstractTable::getValue;

    std::string getString() const override { return "schema"; }
    ConstantSP getValue() const override { return ConstantSP(); }
    ConstantSP getInstance() const override { return ConstantSP(); }
    ConstantSP getColumn(INDEX) const override { return ConstantSP(); }
    DATA_TYPE columnTypeAt(int index) const override { return types_.at(index); }
    // DECIMAL64 columns report scale 4 and all others 0; the engine's columnScaleAt(1) must pass
    // this value through.
    int columnScaleAt(int index) const override { return types_.at(index) == DT_DECIMAL64 ? 4 : 0; }
    ConstantSP getValue(INDEX) const override { return ConstantSP(); }
    ConstantSP getInstance(INDEX) const override { return ConstantSP(); }
    int getTableKind() const override { return KIND_BASIC; }
    bool update(const std::vector<ConstantSP>&, const ConstantSP&, std::vector<std::string>&, std::string&) override {
        return false;
    }
    bool append(std::vector<ConstantSP>&, INDEX&, std::string&) override { return false; }
    bool remove(const ConstantSP&, std::string&) override { return false; }

private:
    std::vector<DATA_TYPE> types_;
};

// Minimal engine over a schema: append counts what it is given and reports that as inserted, and
// finalize only records that it ran.
class CountingEngine : public AbstractStreamEngine {
public:
    explicit CountingEngine(const TableSP& schema) : AbstractStreamEngine("TestEngine", "engine1", "admin", schema) {}

    using AbstractStreamEngine::append;

    void finalize() override { finalized = true; }
    // values.size() is the number of column vectors passed, so the 3-slot vector in the tests
    // yields 3, not a row count.
    bool append(std::vector<ConstantSP>& values, INDEX& inserted_rows, std::string&) override {
        inserted_rows = static_cast<INDEX>(values.size());
        received += inserted_rows;
        return true;
    }

    INDEX received = 0;
    bool finalized = false;
};

class StreamEngineBase : public ::testing::Test {
protected:
    // schema_ is declared before engine_, so it is built first and the engine is constructed with
    // a live schema.
    StreamEngineBase()
        : schema_(new SchemaTable({"sym", "price", "qty"}, {DT_SYMBOL, DT_DECIMAL64, DT_INT})),
          engine_(new CountingEngine(schema_)) {}

    TableSP schema_;
    ObjectPtr<CountingEngine> engine_;
};

// Passes only if call throws RuntimeException with exactly this message; returning normally is a
// failure, and any other exception escapes to the test framework.
void expectMessage(const std::function<void()>& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "expected RuntimeException \"" << message << "\"";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.what(), message);
    }
}

TEST_F(StreamEngineBase, ColumnsComeFromTheSchemaAndSizeStaysZero) {
    EXPECT_EQ(engine_->columns(), 3);
    std::vector<ConstantSP> row(3);
    INDEX inserted = 0;
    std::string error;
    // The override's count reaches received, yet size, rows and allocated memory all stay 0.
    ASSERT_TRUE(engine_->append(row, inserted, error));
    EXPECT_EQ(engine_->received, 3);
    EXPECT_EQ(engine_->size(), 0);
    EXPECT_EQ(engine_->rows(), 0);
    EXPECT_EQ(engine_->getAllocatedMemory(), 0);
    EXPECT_EQ(engine_->getTableKind(), 19);
    // The table type mirrors the table kind.
    EXPECT_EQ(engine_->getTableType(), 19);
    EXPECT_EQ(engine_->columnTypeAt(1), DT_DECIMAL64);
    EXPECT_EQ(engine_->columnScaleAt(1), 4);
    EXPECT_EQ(engine_->getColumnIndex("qty"), 2);
}

TEST_F(StreamEngineBase, ColumnNameIsBoundsChecked) {
    EXPECT_EQ(engine_->getColumnName(engine_->columns() - 1), "qty");
    // An index equal to the column count throws std::out_of_range.
    EXPECT_THROW(engine_->getColumnName(engine_->columns()), std::out_of_range);
    // The name is a reference into the list the schema shares.
    EXPECT_EQ(&engine_->getColumnName(0), &schema_->getColumnName(0));
}

TEST_F(StreamEngineBase, NamesAndScript) {
    // An engine's script is its name.
    EXPECT_EQ(engine_->getScript(), "engine1");
    EXPECT_EQ(engine_->getEngineName(), "engine1");
    EXPECT_EQ(engine_->getEngineType(), "TestEngine");
    EXPECT_EQ(engine_->getEngineCreator(), "admin");
    // Every column is qualified by the engine name, whatever its position.
    EXPECT_EQ(engine_->columnQualifierAt(0), "engine1");
    EXPECT_EQ(engine_->columnQualifierAt(2), "engine1");
}

TEST_F(StreamEngineBase, DataChangesAreRefusedThroughTheMessage) {
    // Each refusal overwrites error, so this earlier text does not survive.
    std::string error = "previous text";
    EXPECT_FALSE(engine_->remove(ConstantSP(), error));
    EXPECT_EQ(error, "StreamEngine doesn't support data deletion.");

    std::vector<ConstantSP> values;
    std::vector<std::string> names;
    EXPECT_FALSE(engine_->update(values, ConstantSP(), names, error));
    EXPECT_EQ(error, "StreamEngine doesn't support data update.");

    EXPECT_FALSE(engine_->warmupStreamEngine(ConstantSP(), error));
    EXPECT_EQ(error,
              "warmupStreamEngine currently only supports the reactive state engine and time series engine. "
              "RefId:S03018");
    EXPECT_EQ(engine_->columns(), 3);
    // The refusals leave the schema and the append counter untouched.
    EXPECT_EQ(engine_->received, 0);
}

TEST_F(StreamEngineBase, ThrowingAnswers) {
    INDEX inserted = 0;
    std::string error;
    std::vector<ConstantSP> values;
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { engine_->get(0, 0); }, "get() not supported"},
        {[&] { engine_->serialize(nullptr, SmartPointer<DataOutputStream>()); },
         "AbstractStreamEngine::serialize not implemented yet."},
        {[&] { engine_->getKeyColumn(); }, "getKeyColumn not supported"},
        {[&] { engine_->get(nullptr, ConstantSP()); }, "get not supported"},
        {[&] { engine_->getSnapshotTable(nullptr, ConstantSP()); }, "getSnapshotTable not supported"},
        {[&] { engine_->upsert(values, false, inserted, error); }, "Table::upsert() not supported"},
        {[&] { engine_->getColumnRef(0); }, "unsupport table getColumnRef."},
    };
    // SCOPED_TRACE tags any failure with the message being checked.
    for (const auto& [call, message] : cases) {
        SCOPED_TRACE(message);
        expectMessage(call, message);
    }
}

TEST_F(StreamEngineBase, ValueIsTheEngineItself) {
    // count is the reference count of the shared engine.
    int before = engine_.count();
    {
        // getValue hands back the engine itself and adds one reference, which is dropped when
        // value leaves scope.
        ConstantSP value = engine_->getValue();
        EXPECT_EQ(value.get(), engine_.get());
        EXPECT_EQ(engine_.count(), before + 1);
    }
    EXPECT_EQ(engine_.count(), before);
}

TEST(StreamEngineSchema, EngineNeedsASchema) {
    // A null schema is refused in the constructor with RuntimeException.
    EXPECT_THROW(CountingEngine{TableSP()}, RuntimeException);
}

}  // namespace
}  // namespace kva
