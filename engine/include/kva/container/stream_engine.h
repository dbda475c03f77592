// AbstractStreamEngine: the base of streaming engines, which are tables that take rows by
// append and publish what they compute to output tables.
//
// An engine keeps its type text, its name, its creator, the shared list of its output
// column names and a schema table whose columns describe that output; the column queries
// read only these, so both must be present from construction. The engine holds no rows of
// its own: size() is 0, and update and remove are refused through their error message.
#pragma once

#include <string>
#include <vector>

#include "kva/container/table.h"

namespace kva {

class KVA_API AbstractStreamEngine : public AbstractTable {
public:
    /// schema must be a table; its column names become the engine's column-name list.
    AbstractStreamEngine(const std::string& engine_type, const std::string& engine_name,
                         const std::string& creator, const TableSP& schema);
    ~AbstractStreamEngine() override;

    using AbstractTable::append;
    using AbstractTable::get;
    using AbstractTable::getColumn;
    using AbstractTable::getInstance;
    using AbstractTable::getValue;
    using AbstractTable::remove;
    using AbstractTable::update;
    using Constant::serialize;

    const std::string& getEngineName() const { return getName(); }
    const std::string& getEngineType() const { return engine_type_; }
    const std::string& getEngineCreator() const { return creator_; }
    const TableSP& getSchemaTable() const { return schema_; }

    // Constant operations.
    std::string getString() const override { return getName(); }
    std::string getScript() const override { return getName(); }
    ConstantSP get(INDEX column, INDEX row) const override;
    ConstantSP getColumn(INDEX index) const override { return schema_->getColumn(index); }
    INDEX size() const override { return 0; }
    INDEX rows() const override { return 0; }
    long long getAllocatedMemory() const override { return 0; }
    /// An engine is a handle: its value is the engine itself (engines live in handles).
    ConstantSP getValue() const override;
    ConstantSP getInstance() const override;

    // Table operations.
    DATA_TYPE columnTypeAt(int index) const override { return schema_->columnTypeAt(index); }
    int columnScaleAt(int index) const override { return schema_->columnScaleAt(index); }
    ConstantSP getValue(INDEX /*capacity*/) const override { return getValue(); }
    ConstantSP getInstance(INDEX size) const override { return schema_->getInstance(size); }
    int getTableKind() const override { return KIND_STREAM_ENGINE; }
    /// Refused: stores "StreamEngine doesn't support data update." and answers false.
    bool update(const std::vector<ConstantSP>& values, const ConstantSP& filter,
                std::vector<std::string>& column_names, std::string& error_message) override;
    /// Refused: stores "StreamEngine doesn't support data deletion." and answers false.
    bool remove(const ConstantSP& indices, std::string& error_message) override;

    // Engine operations.
    virtual bool isSnapshotEnabled() const { return false; }
    /// Release what the engine holds; the manager calls it when the engine is removed.
    virtual void finalize() = 0;
    /// Only some engine kinds can be warmed up; this one stores the refusal and answers false.
    virtual bool warmupStreamEngine(const ConstantSP& input, std::string& error_message);
    virtual bool isPaused() const { return false; }
    virtual bool isBusy() const { return false; }
    /// Write the engine's state; throws "AbstractStreamEngine::serialize not implemented yet."
    virtual void serialize(Heap* heap, const SmartPointer<DataOutputStream>& out) const;
    /// One row per engine: name, engineType, user.
    virtual TableSP generateEngineStatTable() const;
    virtual void initEngineStat() {}
    virtual void onRemove() {}
    /// Append one message (a table, or one value per column); throws RuntimeException
    /// with the append's error when refused.
    virtual bool appendMsg(const ConstantSP& body, long long message_id);
    virtual void restoreEngineState(Heap* heap, const SmartPointer<DataInputStream>& in);
    virtual ConstantSP getKeyColumn() const;
    virtual ConstantSP get(Heap* heap, const ConstantSP& key) const;
    virtual ConstantSP getSnapshotTable(Heap* heap, const ConstantSP& key) const;
    virtual bool hasKeyColumn() const { return false; }
    virtual bool isAsynchronous() const { return false; }

private:
    std::string engine_type_;
    std::string creator_;
    TableSP schema_;
};

}  // namespace kva
