// Table: the engine's table value (form TABLE) with the default answer of every table
// operation, and AbstractTable, which keeps the column names and the table name.
//
// Table flag byte (table_flags_, apart from the header word's flags): bit 3 marks a
// read-only table (isReadOnly), bit 4 is the shared flag (setShared / isShared), bit 5
// asks for the next name offered by offerName. Only setShared and the name operations
// change it. Header flag bit 0 (set on every fresh value, cleared once a holder keeps
// it) also lets offerName name the table.
//
// Throwing defaults throw RuntimeException with "Table::<operation>() not supported"
// ("unsupport table getColumnRef." for getColumnRef); the other defaults change nothing.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kva/core/api.h"
#include "kva/core/constant.h"

namespace kva {

class SQLContext;
using SQLContextSP = SmartPointer<SQLContext>;

/// Where a globally partitioned table keeps its partitioning scheme.
struct GlobalPartitionRecord {
    ConstantSP domain;
};
using GlobalPartitionRecordSP = SmartPointer<GlobalPartitionRecord>;

class KVA_API Table : public Constant {
public:
    static constexpr std::uint8_t TABLE_FLAG_READ_ONLY = 0x08;
    static constexpr std::uint8_t TABLE_FLAG_SHARED = 0x10;
    static constexpr std::uint8_t TABLE_FLAG_PENDING_NAME = 0x20;

    /// Table kinds answered by getTableKind.
    static constexpr int KIND_BASIC = 0;
    static constexpr int KIND_STREAM = 1;
    static constexpr int KIND_STREAM_ENGINE = 19;

    Table() : Constant(DF_TABLE, DT_DICTIONARY, SYSTEM) {}
    Table(const Table& o) : Constant(o) {}
    ~Table() override = default;

    using Constant::contain;
    using Constant::get;
    using Constant::getColumn;
    using Constant::getInstance;
    using Constant::getValue;

    // Constant operations tables answer differently.
    bool isTableObject() const override { return true; }
    DATA_TYPE getStorageType() const override { return DT_DICTIONARY; }
    /// Take the name when header flag bit 0 or the pending-name flag is set.
    bool offerName(const std::string& name) override;
    /// A reference to the handle of column index; tables that keep no handles throw.
    virtual VectorSP& getColumnRef(INDEX index);

    // Columns.
    virtual ConstantSP getColumn(const std::string& name) const = 0;
    virtual ConstantSP getColumn(const std::string& qualifier, const std::string& name) const = 0;
    virtual ConstantSP getColumn(const std::string& name, const ConstantSP& row_filter) const = 0;
    virtual ConstantSP getColumn(const std::string& qualifier, const std::string& name,
                                 const ConstantSP& row_filter) const = 0;
    virtual ConstantSP getColumn(INDEX index, const ConstantSP& row_filter) const = 0;
    virtual const std::string& getColumnName(int index) const = 0;
    virtual const std::string& columnQualifierAt(int index) const = 0;
    virtual void setColumnName(int index, const std::string& name) = 0;
    /// Return the position of a column, or -1.
    virtual int getColumnIndex(const std::string& name) const = 0;
    virtual DATA_TYPE columnTypeAt(int index) const = 0;
    virtual int columnScaleAt(int index) const = 0;
    virtual bool contain(const std::string& name) const = 0;
    virtual bool contain(const std::string& qualifier, const std::string& name) const = 0;
    virtual bool containAll(const std::vector<std::string>& names) const;
    virtual void setName(const std::string& name) = 0;
    virtual const std::string& getName() const = 0;
    /// A copy with room for capacity rows.
    virtual ConstantSP getValue(INDEX capacity) const = 0;
    /// An empty table of the same schema, or one of size default rows.
    virtual ConstantSP getInstance(INDEX size) const = 0;
    virtual int getTableKind() const = 0;

    // Schema changes.
    virtual bool join(std::vector<ConstantSP>& /*columns*/) { return false; }
    virtual bool clear() { return false; }
    virtual bool reorderColumns(const std::vector<int>& /*order*/) { return false; }
    virtual bool replaceColumn(int /*index*/, const ConstantSP& /*column*/) { return false; }
    virtual bool drop(std::vector<int>& /*column_indices*/) { return false; }

    // Data changes.
    virtual void remove(Heap* heap, const SQLContextSP& context, const ConstantSP& filter);
    virtual void sortBy(Heap* heap, const ConstantSP& sort_keys, const ConstantSP& ascending);
    virtual void update(Heap* heap, const SQLContextSP& context, const ConstantSP& column_names,
                        const ConstantSP& expressions, const ConstantSP& filter);
    /// Write values (one per named column) at the rows of filter (all rows when empty).
    virtual bool update(const std::vector<ConstantSP>& values, const ConstantSP& filter,
                        std::vector<std::string>& column_names, std::string& error_message) = 0;
    virtual bool append(std::vector<ConstantSP>& values, INDEX& inserted_rows, std::string& error_message) = 0;
    /// The same append; the heap is not needed by in-memory kinds.
    virtual bool append(Heap* /*heap*/, std::vector<ConstantSP>& values, INDEX& inserted_rows,
                        std::string& error_message) {
        return append(values, inserted_rows, error_message);
    }
    /// Remove the rows at indices (all rows when empty).
    virtual bool remove(const ConstantSP& indices, std::string& error_message) = 0;
    virtual bool upsert(std::vector<ConstantSP>& values, bool ignore_null, INDEX& inserted_rows,
                        std::string& error_message);
    virtual bool upsert(std::vector<ConstantSP>& values, bool ignore_null, INDEX& inserted_rows,
                        INDEX& updated_rows, std::string& error_message);

    // Kind and partitioning.
    virtual bool isGloballyPartitioned() const { return false; }
    virtual bool isDistributedTable() const { return false; }
    virtual bool isSegmentedTable() const { return false; }
    virtual bool isBasicTable() const { return false; }
    virtual bool isAppendable() const { return false; }
    virtual bool isEditable() const { return false; }
    virtual bool isSchemaEditable() const { return false; }
    virtual bool isExpired() const { return false; }
    virtual int getPartitionColumnIndex() const { return -1; }
    virtual int getChunkCount() const { return 1; }
    virtual GlobalPartitionRecordSP globalPartitionInfo() const { return GlobalPartitionRecordSP(); }
    virtual ConstantSP getPartitionDomain() const { return ConstantSP(); }
    virtual int getTableId() const { return -1; }
    virtual int getCacheVersion() const { return -1; }
    virtual void setGlobalPartition(const ConstantSP& domain, const std::string& column_name);
    virtual bool isLargeTable() const { return false; }
    virtual bool hasSecondaryIndex() const { return false; }
    virtual int getSecondaryIndexCount() const { return 0; }
    virtual void prefetch() {}
    virtual void releaseCache() {}
    virtual ConstantSP getSegment(Heap* heap, const ConstantSP& partition);
    virtual ConstantSP getSegment(Heap* heap, const ConstantSP& partition, bool local_only);
    virtual ConstantSP getEmptySegment() const;
    virtual bool segmentExists(const ConstantSP& partition) const;
    virtual INDEX getPartitionCount() const;
    virtual ConstantSP retrieveMessage(long long offset, int length, bool message_id, const ConstantSP& filter,
                                       long long& message_offset);
    virtual int getOwnerSessionId() const { return -1; }
    virtual bool hasRowIndex() const { return false; }
    virtual void getSnapshot(TableSP& /*result*/) const {}
    virtual bool readPermitted(const std::string& user) const = 0;
    /// Bit 3 of the table flag byte.
    virtual bool isReadOnly() const { return (table_flags_ & TABLE_FLAG_READ_ONLY) != 0; }
    virtual void transferAsString(bool on);
    virtual int getKeyColumnCount() const { return 0; }
    virtual int getKeyColumnIndex(int index) const;
    virtual int getKeyTimeColumnIndex() const;
    /// The name of the partitioning column of a globally partitioned table.
    virtual std::string globalPartitionColumnIndex() const { return std::string(); }
    virtual void share() {}
    virtual ConstantSP getTableSchema() const { return ConstantSP(); }
    virtual bool isTemporaryTable() const { return false; }
    virtual bool isDistributedJoin() const { return false; }
    virtual void detachFromOwner() {}
    virtual bool isTransactional() const { return false; }
    virtual std::vector<std::string> getPrimaryKeys() const { return {}; }
    virtual bool writePermitted(const std::string& user) const = 0;
    virtual std::string getTableName() const { return getName(); }
    /// Set or clear the shared flag (bit 4); no other bit changes.
    virtual void setShared(bool on) {
        table_flags_ = on ? static_cast<std::uint8_t>(table_flags_ | TABLE_FLAG_SHARED)
                          : static_cast<std::uint8_t>(table_flags_ & ~TABLE_FLAG_SHARED);
    }
    virtual bool isShared() const { return (table_flags_ & TABLE_FLAG_SHARED) != 0; }
    virtual ConstantSP beginQueryTransaction(Heap* /*heap*/, const TableSP& /*table*/) { return ConstantSP(); }
    virtual ConstantSP beginUpdateTransaction(Heap* /*heap*/, const TableSP& /*table*/) { return ConstantSP(); }
    virtual ConstantSP beginDeleteTransaction(Heap* /*heap*/, const TableSP& /*table*/) { return ConstantSP(); }
    /// The value a transaction reads for value; outside transactions the value itself.
    virtual ConstantSP getValueInTransaction(Heap* /*heap*/, const ConstantSP& value) const { return value; }
    virtual void update(Heap* heap, const std::vector<std::string>& column_names, const std::vector<ConstantSP>& values,
                        const ConstantSP& filter);
    virtual void remove(Heap* heap, const ConstantSP& filter);
    virtual ConstantSP getFilter(Heap* heap, const ConstantSP& condition) const;
    virtual INDEX getBlockStartIdxsSize() const;
    virtual ConstantSP filterTopKVector(const ConstantSP& column, int k, bool ascending) const;
    virtual bool isSortedOnColumn(int column_index) const;
    virtual void setCastIotAnyCol(bool on);

    // Names the conversion layer uses for the operations above.
    DATA_TYPE getColumnType(int index) const { return columnTypeAt(index); }
    int getColumnExtraParam(int index) const { return columnScaleAt(index); }
    int getTableType() const { return getTableKind(); }

    /// The raw table flag byte (tests and diagnostics).
    std::uint8_t getTableFlags() const { return table_flags_; }
    /// Ask that the next offered name be taken (bit 5).
    void setNamePending(bool on) {
        table_flags_ = on ? static_cast<std::uint8_t>(table_flags_ | TABLE_FLAG_PENDING_NAME)
                          : static_cast<std::uint8_t>(table_flags_ & ~TABLE_FLAG_PENDING_NAME);
    }
    bool isNamePending() const { return (table_flags_ & TABLE_FLAG_PENDING_NAME) != 0; }

protected:
    void setReadOnlyFlag(bool on) {
        table_flags_ = on ? static_cast<std::uint8_t>(table_flags_ | TABLE_FLAG_READ_ONLY)
                          : static_cast<std::uint8_t>(table_flags_ & ~TABLE_FLAG_READ_ONLY);
    }

    std::uint8_t table_flags_ = 0;
};

/// The column-name list, the name lookup and the table name every table kind shares.
///
/// Column names are case-sensitive and unique; the list is shared (copy on write) so that
/// a copy of a table or an engine's schema costs no string copies.
class KVA_API AbstractTable : public Table {
public:
    using NameList = std::vector<std::string>;
    using NameListSP = SmartPointer<NameList>;

    explicit AbstractTable(const NameListSP& column_names, std::string name = std::string());
    AbstractTable(const AbstractTable& o);
    ~AbstractTable() override;

    using Table::contain;
    using Table::getColumn;
    using Table::getMember;

    ConstantSP getColumn(const std::string& name) const override;
    ConstantSP getColumn(const std::string& qualifier, const std::string& name) const override;
    ConstantSP getColumn(const std::string& name, const ConstantSP& row_filter) const override;
    ConstantSP getColumn(const std::string& qualifier, const std::string& name,
                         const ConstantSP& row_filter) const override;
    ConstantSP getColumn(INDEX index, const ConstantSP& row_filter) const override;
    /// Bounds-checked: an index past the end throws std::out_of_range.
    const std::string& getColumnName(int index) const override;
    const std::string& columnQualifierAt(int /*index*/) const override { return name_; }
    /// Rename a column; throws RuntimeException for an empty or taken name or a bad index.
    void setColumnName(int index, const std::string& name) override;
    int getColumnIndex(const std::string& name) const override;
    bool contain(const std::string& name) const override { return getColumnIndex(name) >= 0; }
    bool contain(const std::string& qualifier, const std::string& name) const override;
    void setName(const std::string& name) override;
    const std::string& getName() const override { return name_; }
    bool readPermitted(const std::string& /*user*/) const override { return true; }
    bool writePermitted(const std::string& /*user*/) const override { return !isReadOnly(); }

    INDEX columns() const override { return static_cast<INDEX>(col_names_->size()); }
    /// The column names as a STRING vector.
    ConstantSP getColumnLabel() const override;
    ConstantSP keys() const override { return getColumnLabel(); }
    /// The column named key, or a VOID null when there is none; a vector of names gives an
    /// ANY vector of the answers.
    ConstantSP getMember(const ConstantSP& key) const override;
    ConstantSP getMember(const std::string& key) const override;

    const NameListSP& getColumnNameList() const { return col_names_; }

protected:
    /// Replace the whole name list (names already checked).
    void resetColumnNames(NameListSP names);
    /// Check a name list: non-empty names, no duplicates. Empty error means valid.
    static std::string checkColumnNames(const NameList& names);

    NameListSP col_names_;
    std::unordered_map<std::string, int> col_index_;
    std::string name_;
};

}  // namespace kva
