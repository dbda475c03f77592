// BasicTable: the engine's in-memory table, one vector per column.
//
// Layout: cols_[i] is column i (a vector, array vectors included), all of rows_ elements;
// names live in AbstractTable. The table adopts the vectors it is built from (no copy),
// except a view or a vector given twice, which are copied so that appends stay per column.
//
// Modify: append, update, remove, join, drop, reorderColumns, replaceColumn and clear check
// everything first and change nothing when they refuse (they answer false and, where the
// signature has one, say why in the error message). A read-only table refuses them all.
//
// Row access: get(row) is the row as an ordered dictionary from column name to value.
//
// Thread-safety: none of its own; a shared table is guarded by whoever shares it.
#pragma once

#include <string>
#include <vector>

#include "kva/container/table.h"

namespace kva {

class KVA_API BasicTable : public AbstractTable {
public:
    /// Build from names and columns; throws RuntimeException saying why when refused.
    BasicTable(const std::vector<std::string>& names, const std::vector<ConstantSP>& columns);
    BasicTable(const BasicTable& o) = delete;
    ~BasicTable() override;

    /// Why names and columns cannot make a table; empty when they can.
    static std::string checkColumns(const std::vector<std::string>& names, const std::vector<ConstantSP>& columns);

    using AbstractTable::append;
    using AbstractTable::get;
    using AbstractTable::getColumn;
    using AbstractTable::getInstance;
    using AbstractTable::getValue;
    using AbstractTable::remove;
    using AbstractTable::update;
    using AbstractTable::upsert;

    // Constant operations.
    std::string getString() const override;
    INDEX size() const override { return rows_; }
    INDEX rows() const override { return rows_; }
    /// Row index as an ordered STRING -> ANY dictionary; throws for a row out of range.
    ConstantSP get(INDEX row) const override;
    ConstantSP get(INDEX column, INDEX row) const override;
    /// A column name gives the column (VOID null when missing); a row number the row; a
    /// vector of row numbers a new table of those rows.
    ConstantSP get(const ConstantSP& index) const override;
    /// The column itself (not a copy); throws for an index out of range.
    ConstantSP getColumn(INDEX index) const override;
    ConstantSP values() const override;
    ConstantSP getValue() const override;
    ConstantSP getInstance() const override { return getInstance(0); }
    long long getAllocatedMemory() const override;

    // Table operations.
    VectorSP& getColumnRef(INDEX index) override { return cols_[index]; }
    DATA_TYPE columnTypeAt(int index) const override;
    int columnScaleAt(int index) const override;
    ConstantSP getValue(INDEX capacity) const override;
    ConstantSP getInstance(INDEX size) const override;
    int getTableKind() const override { return KIND_BASIC; }

    bool join(std::vector<ConstantSP>& columns) override;
    bool clear() override;
    bool reorderColumns(const std::vector<int>& order) override;
    bool replaceColumn(int index, const ConstantSP& column) override;
    bool drop(std::vector<int>& column_indices) override;

    bool update(const std::vector<ConstantSP>& values, const ConstantSP& filter,
                std::vector<std::string>& column_names, std::string& error_message) override;
    /// values: one value per column (a scalar or a vector, all of one length), one ANY
    /// vector holding those values, or one table with as many columns. Numeric values are
    /// cast to numeric columns, STRING and SYMBOL into each other; VOID appends nulls.
    bool append(std::vector<ConstantSP>& values, INDEX& inserted_rows, std::string& error_message) override;
    bool remove(const ConstantSP& indices, std::string& error_message) override;
    /// Without key columns every row is new: the same as append.
    bool upsert(std::vector<ConstantSP>& values, bool ignore_null, INDEX& inserted_rows,
                std::string& error_message) override;
    bool upsert(std::vector<ConstantSP>& values, bool ignore_null, INDEX& inserted_rows, INDEX& updated_rows,
                std::string& error_message) override;

    bool isGloballyPartitioned() const override { return !partition_.isNull() && !partition_->domain.isNull(); }
    bool isBasicTable() const override { return true; }
    bool isAppendable() const override { return !isReadOnly(); }
    bool isEditable() const override { return !isReadOnly(); }
    bool isSchemaEditable() const override { return !isReadOnly(); }
    GlobalPartitionRecordSP globalPartitionInfo() const override { return partition_; }
    int getTableId() const override { return table_id_; }
    void setGlobalPartition(const ConstantSP& domain, const std::string& column_name) override;
    ConstantSP getEmptySegment() const override { return getInstance(0); }
    bool segmentExists(const ConstantSP& /*partition*/) const override { return false; }
    INDEX getPartitionCount() const override { return 0; }
    int getOwnerSessionId() const override { return owner_session_id_; }
    bool hasRowIndex() const override { return false; }
    void getSnapshot(TableSP& result) const override;
    void transferAsString(bool on) override { transfer_as_string_ = on; }
    std::string globalPartitionColumnIndex() const override { return partition_column_; }
    void share() override { setShared(true); }

    /// Further operations of in-memory tables.
    virtual bool isColumnarView() const { return false; }
    virtual void compact() {}
    virtual bool hasPendingWrites() const { return false; }

    // Settings of this class.
    void setReadOnly(bool on) { setReadOnlyFlag(on); }
    void setTableId(int id) { table_id_ = id; }
    void setOwnerSessionId(int id) { owner_session_id_ = id; }
    bool isTransferAsString() const { return transfer_as_string_; }

    /// Rows shown by getString before it stops with "...".
    static constexpr INDEX PRINT_ROW_LIMIT = 20;

private:
    /// Why values cannot be appended; fills the columns and the row count when they can.
    std::string collectAppendValues(std::vector<ConstantSP>& values, std::vector<ConstantSP>& columns,
                                    INDEX& rows) const;

    std::vector<VectorSP> cols_;
    INDEX rows_ = 0;
    GlobalPartitionRecordSP partition_;
    std::string partition_column_;
    int table_id_ = -1;
    int owner_session_id_ = -1;
    bool transfer_as_string_ = false;
};

}  // namespace kva
