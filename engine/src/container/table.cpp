// Table defaults and AbstractTable: column names, name lookup and the table name.
#include "kva/container/table.h"

#include "key_index_internal.h"
#include "kva/core/util.h"
#include "kva/vector/string_vector.h"

namespace kva {

namespace {
// Every unsupported default below throws through here, and because it never returns, the
// value-returning stubs need no return statement. Example: unsupported("upsert") throws
// "Table::upsert() not supported".
[[noreturn]] void unsupported(const char* operation) {
    throw RuntimeException(std::string("Table::") + operation + "() not supported");
}
}  // namespace

// Only a table flagged FLAG_TEMPORARY, or one whose name is still pending, accepts a name.
// Otherwise the call returns false and keeps the current name. Accepting clears the pending mark,
// so a later offer to a non-temporary table is refused.
bool Table::offerName(const std::string& name) {
    if ((getFlags() & FLAG_TEMPORARY) == 0 && !isNamePending()) return false;
    setName(name);
    setNamePending(false);
    return true;
}

VectorSP& Table::getColumnRef(INDEX) { throw RuntimeException("unsupport table getColumnRef."); }

// An empty list yields true; the loop stops at the first name that contain rejects.
bool Table::containAll(const std::vector<std::string>& names) const {
    for (const std::string& name : names)
        if (!contain(name)) return false;
    return true;
}

// Each operation from here through setCastIotAnyCol always throws in this base class; a table type
// that supports one of them must override it.
void Table::remove(Heap*, const SQLContextSP&, const ConstantSP&) { unsupported("remove"); }
void Table::sortBy(Heap*, const ConstantSP&, const ConstantSP&) { unsupported("sortBy"); }
void Table::update(Heap*, const SQLContextSP&, const ConstantSP&, const ConstantSP&, const ConstantSP&) {
    unsupported("update");
}
bool Table::upsert(std::vector<ConstantSP>&, bool, INDEX&, std::string&) { unsupported("upsert"); }
bool Table::upsert(std::vector<ConstantSP>&, bool, INDEX&, INDEX&, std::string&) { unsupported("upsert"); }
void Table::setGlobalPartition(const ConstantSP&, const std::string&) { unsupported("setGlobalPartition"); }
ConstantSP Table::getSegment(Heap*, const ConstantSP&) { unsupported("getSegment"); }
ConstantSP Table::getSegment(Heap*, const ConstantSP&, bool) { unsupported("getSegment"); }
ConstantSP Table::getEmptySegment() const { unsupported("getEmptySegment"); }
bool Table::segmentExists(const ConstantSP&) const { unsupported("segmentExists"); }
INDEX Table::getPartitionCount() const { unsupported("getPartitionCount"); }
ConstantSP Table::retrieveMessage(long long, int, bool, const ConstantSP&, long long&) {
    unsupported("retrieveMessage");
}
void Table::transferAsString(bool) { unsupported("transferAsString"); }
int Table::getKeyColumnIndex(int) const { unsupported("getKeyColumnIndex"); }
int Table::getKeyTimeColumnIndex() const { unsupported("getKeyTimeColumnIndex"); }
void Table::update(Heap*, const std::vector<std::string>&, const std::vector<ConstantSP>&, const ConstantSP&) {
    unsupported("update");
}
void Table::remove(Heap*, const ConstantSP&) { unsupported("remove"); }
ConstantSP Table::getFilter(Heap*, const ConstantSP&) const { unsupported("getFilter"); }
INDEX Table::getBlockStartIdxsSize() const { unsupported("getBlockStartIdxsSize"); }
ConstantSP Table::filterTopKVector(const ConstantSP&, int, bool) const { unsupported("filterTopKVector"); }
bool Table::isSortedOnColumn(int) const { unsupported("isSortedOnColumn"); }
void Table::setCastIotAnyCol(bool) { unsupported("setCastIotAnyCol"); }

// A null name list becomes an empty one, so col_names_ is never null afterwards. The names are
// checked before the lookup map is built, and an invalid list throws before the object exists.
AbstractTable::AbstractTable(const NameListSP& column_names, std::string name)
    : col_names_(column_names.isNull() ? NameListSP(new NameList()) : column_names), name_(std::move(name)) {
    std::string error = checkColumnNames(*col_names_);
    if (!error.empty()) throw RuntimeException(error);
    resetColumnNames(col_names_);
}

// The copy points at the original's name list instead of duplicating it, and it gets its own copy
// of the lookup map.
AbstractTable::AbstractTable(const AbstractTable& o)
    : Table(o), col_names_(o.col_names_), col_index_(o.col_index_), name_(o.name_) {}

AbstractTable::~AbstractTable() = default;

// Returns an empty string when every name is valid, else the message for the first problem found,
// counting columns from 0. Example: names a, b, a fail at i = 2 with "Duplicate column name: a.";
// an empty list is valid.
std::string AbstractTable::checkColumnNames(const NameList& names) {
    std::unordered_map<std::string, int> seen;
    seen.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.empty()) return "Column " + std::to_string(i) + " has an empty name.";
        // Names travel as NUL-terminated text; an inner NUL would cut them short.
        if (name.find('\0') != std::string::npos)
            return "Column " + std::to_string(i) + " has a name containing a NUL character.";
        if (!seen.emplace(name, static_cast<int>(i)).second) return "Duplicate column name: " + name + ".";
    }
    return std::string();
}

// The map is rebuilt from scratch, so it never keeps names from the previous list. Callers check
// the names first, because emplace would silently keep only the first index of a duplicate.
void AbstractTable::resetColumnNames(NameListSP names) {
    col_names_ = std::move(names);
    col_index_.clear();
    col_index_.reserve(col_names_->size());
    for (std::size_t i = 0; i < col_names_->size(); ++i) col_index_.emplace((*col_names_)[i], static_cast<int>(i));
}

// An unknown name throws here, unlike getMember, which answers void null.
ConstantSP AbstractTable::getColumn(const std::string& name) const {
    int index = getColumnIndex(name);
    if (index < 0) throw RuntimeException("The table has no column named " + name + ".");
    return getColumn(index);
}

// An empty qualifier matches any table; a non-empty one must equal the table name exactly or the
// call throws.
ConstantSP AbstractTable::getColumn(const std::string& qualifier, const std::string& name) const {
    if (!qualifier.empty() && qualifier != name_)
        throw RuntimeException("The column qualifier " + qualifier + " does not name this table.");
    return getColumn(name);
}

// A null filter returns the whole column; otherwise the column's own get selects the rows.
ConstantSP AbstractTable::getColumn(const std::string& name, const ConstantSP& row_filter) const {
    ConstantSP column = getColumn(name);
    return row_filter.isNull() ? column : column->get(row_filter);
}

ConstantSP AbstractTable::getColumn(const std::string& qualifier, const std::string& name,
                                    const ConstantSP& row_filter) const {
    ConstantSP column = getColumn(qualifier, name);
    return row_filter.isNull() ? column : column->get(row_filter);
}

ConstantSP AbstractTable::getColumn(INDEX index, const ConstantSP& row_filter) const {
    ConstantSP column = getColumn(index);
    return row_filter.isNull() ? column : column->get(row_filter);
}

// at() throws std::out_of_range for an index past the end. A negative index turns into a huge
// unsigned value and is rejected the same way.
const std::string& AbstractTable::getColumnName(int index) const { return col_names_->at(static_cast<std::size_t>(index)); }

// The whole renamed list is checked, so taking another column's name fails, while renaming a
// column to its own name passes. Example: columns a, b with setColumnName(1, "a") give a, a, which
// throws "Duplicate column name: a." and leaves the table unchanged.
void AbstractTable::setColumnName(int index, const std::string& name) {
    if (index < 0 || index >= columns())
        throw RuntimeException("Column index " + std::to_string(index) + " is out of range [0, " +
                               std::to_string(columns()) + ").");
    NameList renamed = *col_names_;
    renamed[static_cast<std::size_t>(index)] = name;
    std::string error = checkColumnNames(renamed);
    if (!error.empty()) throw RuntimeException(error);
    // The list may be shared with copies of this table: replace it rather than write into it.
    resetColumnNames(NameListSP(new NameList(std::move(renamed))));
}

// The lookup is an exact, case-sensitive match; -1 means there is no such column.
int AbstractTable::getColumnIndex(const std::string& name) const {
    auto it = col_index_.find(name);
    return it == col_index_.end() ? -1 : it->second;
}

// A mismatched qualifier answers false here, whereas getColumn with a qualifier throws.
bool AbstractTable::contain(const std::string& qualifier, const std::string& name) const {
    if (!qualifier.empty() && qualifier != name_) return false;
    return contain(name);
}

// Setting the name directly also clears a pending name, so a later offerName succeeds only on a
// temporary table.
void AbstractTable::setName(const std::string& name) {
    name_ = name;
    setNamePending(false);
}

// Builds a STRING vector with room for every column and appends the names in order; a table with
// no columns gives an empty vector. The count comes from columns() but the names are read from
// col_names_->data(), so columns() must not exceed the list size. A failure to create or append is
// reported as MemoryException.
ConstantSP AbstractTable::getColumnLabel() const {
    INDEX n = columns();
    VectorSP labels(Util::createVector(DT_STRING, 0, n));
    if (labels.isNull()) throw MemoryException();
    if (n > 0 && !labels->appendString(col_names_->data(), n)) throw MemoryException();
    return labels;
}

// A null or non-LITERAL key answers void null. A scalar key looks up one column, and a vector key
// gives an ANY vector with one entry per key. Example: keys "a" and "zz" on a table with column a
// give column a and void null, with no exception for the unknown name.
ConstantSP AbstractTable::getMember(const ConstantSP& key) const {
    if (key.isNull() || Util::getCategory(key->getType()) != LITERAL) return container_detail::voidNull();
    if (key->isScalar()) return getMember(key->getString());
    INDEX n = key->size();
    VectorSP result(createAnyVector(n, n));
    for (INDEX i = 0; i < n; ++i) result->set(i, getMember(key->getString(i)));
    return result;
}

// An unknown name gives void null instead of throwing.
ConstantSP AbstractTable::getMember(const std::string& key) const {
    int index = getColumnIndex(key);
    return index < 0 ? container_detail::voidNull() : getColumn(index);
}

}  // namespace kva
