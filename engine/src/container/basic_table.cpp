// BasicTable: the in-memory table; appends, updates and removals check before they change.
#include "kva/container/basic_table.h"

#include <algorithm>
#include <unordered_set>

#include "key_index_internal.h"
#include "kva/container/dictionary.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/vector/string_vector.h"

namespace kva {

namespace {

// BasicTable keeps a row count and one vector per named column, all of equal length; the
// constructor checks names and columns through checkColumns and takes each vector through
// adoptColumn, which copies views and vectors already held by another column. Every mutator first
// refuses a read-only table. update, remove and clear build or convert fresh vectors and install
// them only once all of them succeed, while append grows the columns in place and truncates them
// back to their recorded sizes on failure. resolveRows turns a filter into row positions for get,
// update and remove, and appendable with appendValues decide which source types append and update
// accept. The Util::createTable factories validate first and return null instead of throwing.
constexpr int CHUNK = 1024;

std::string typeName(int type) { return Util::getDataTypeString(type); }

std::string quoted(const std::string& name) { return "'" + name + "'"; }

std::string rangeText(INDEX count) { return "[0, " + std::to_string(count) + ")"; }

/// "1 row", "2 rows".
std::string countText(long long count, const char* noun) {
    // Only a count of exactly 1 drops the plural, so 0 gives "0 rows" and 2 gives "2 rows".
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

/// Rows a value supplies: 1 for a scalar, the length of a vector or pair, -1 otherwise.
INDEX valueRows(const Constant& value) {
    // -1 marks every other form, such as a table or a dictionary; callers turn it into an error
    // message.
    switch (value.getForm()) {
        case DF_SCALAR: return 1;
        case DF_VECTOR:
        case DF_PAIR: return value.size();
        default: return -1;
    }
}

bool isNumericCategory(DATA_CATEGORY c) { return c == LOGICAL || c == INTEGRAL || c == FLOATING || c == DENARY; }

/// True when values of type from may be appended to a column of type to.
bool appendable(DATA_TYPE to, DATA_TYPE from) {
    // A DT_ANY column takes anything, a VOID source only contributes nulls, and an identical type
    // needs no conversion.
    if (to == DT_ANY || from == DT_VOID || from == to) return true;
    // An array column accepts only its exact array type, which is caught above, or a DT_ANY
    // source.
    if (isArrayType(to)) return from == DT_ANY;
    DATA_CATEGORY to_category = Util::getCategory(to);
    DATA_CATEGORY from_category = Util::getCategory(from);
    // LOGICAL, INTEGRAL, FLOATING and DENARY convert freely among each other here, so DOUBLE into
    // an INT column passes; appendValues decides how the digits travel.
    if (isNumericCategory(to_category)) return isNumericCategory(from_category);
    if (to_category == LITERAL) return from_category == LITERAL;
    return false;
}

/// An empty column of the same type (and symbol base and scale) with room for capacity.
VectorSP emptyColumnLike(const Vector& column, INDEX capacity) {
    // Array and symbol columns need their own factories so the new column keeps the scale or
    // shares the same symbol base; the result has size 0 and room for capacity.
    int type = column.getType();
    if (isArrayType(type))
        return VectorSP(Util::createArrayVector(type, 0, 0, capacity, 0, true, column.getTypeScale()));
    if (type == DT_SYMBOL) return VectorSP(createSymbolVector(column.getSymbolBase(), 0, capacity));
    return VectorSP(Util::createVector(type, 0, capacity, true, column.getTypeScale()));
}

/// Append rows values (a scalar or a vector) to column, converting as appendable allows.
bool appendValues(Vector& column, const ConstantSP& value, INDEX rows) {
    DATA_TYPE to = column.getType();
    DATA_TYPE from = value->getType();
    bool scalar = value->isScalar();

    // A DT_ANY column takes a scalar or an ANY vector in one call; a typed vector is appended
    // element by element through get(i).
    if (to == DT_ANY) {
        if (scalar || from == DT_ANY) return column.append(value);
        for (INDEX i = 0; i < rows; ++i)
            if (!column.append(value->get(i))) return false;
        return true;
    }
    // A VOID source appends rows separate nulls, so a void vector of length 3 adds 3 null rows.
    if (from == DT_VOID) {
        for (INDEX i = 0; i < rows; ++i)
            if (!column.append(Expression::null_)) return false;
        return true;
    }
    // Matching types and array columns hand the whole value to the column's own append.
    if (from == to || isArrayType(to)) return column.append(value);

    DATA_CATEGORY to_category = Util::getCategory(to);
    DATA_CATEGORY from_category = Util::getCategory(from);
    // Any DECIMAL on either side leaves the conversion to the column's append.
    if (to_category == DENARY || from_category == DENARY) return column.append(value);

    if (to_category == LITERAL) {
        if (scalar) {
            std::string text = value->getString();
            return column.appendString(&text, 1);
        }
        // Strings are read into a stack buffer in CHUNK-sized slices, e.g. 2500 rows go as 1024,
        // 1024 and 452; a failing slice stops the loop with earlier slices already appended, and
        // append truncates them away.
        std::string_view buf[CHUNK];
        for (INDEX start = 0; start < rows; start += CHUNK) {
            int len = std::min<INDEX>(CHUNK, rows - start);
            if (!value->getString(start, len, buf) || !column.appendString(buf, len)) return false;
        }
        return true;
    }

    // Numeric into numeric: integral sources keep every digit through 64-bit integers.
    bool through_long = (to_category == LOGICAL || to_category == INTEGRAL) && from_category != FLOATING;
    // The only sources left here for a LOGICAL or INTEGRAL column are LOGICAL or INTEGRAL, since
    // DENARY returned above and FLOATING falls through to doubles.
    if (through_long) {
        if (scalar) {
            long long v = value->getLong();
            return column.appendLong(&v, 1);
        }
        long long buf[CHUNK];
        for (INDEX start = 0; start < rows; start += CHUNK) {
            int len = std::min<INDEX>(CHUNK, rows - start);
            if (!value->getLong(start, len, buf) || !column.appendLong(buf, len)) return false;
        }
        return true;
    }
    // What remains goes through doubles: FLOATING columns from any numeric source, and FLOATING
    // sources into LOGICAL or INTEGRAL columns.
    if (scalar) {
        double v = value->getDouble();
        return column.appendDouble(&v, 1);
    }
    double buf[CHUNK];
    for (INDEX start = 0; start < rows; start += CHUNK) {
        int len = std::min<INDEX>(CHUNK, rows - start);
        if (!value->getDouble(start, len, buf) || !column.appendDouble(buf, len)) return false;
    }
    return true;
}

/// Undo appends: cut each column back to its size before.
void truncateTo(const std::vector<VectorSP>& columns, const std::vector<INDEX>& sizes) {
    // sizes covers only the columns already touched, so later columns are left alone; columns at
    // or below their recorded size are not touched.
    for (std::size_t c = 0; c < sizes.size(); ++c) {
        INDEX extra = columns[c]->size() - sizes[c];
        if (extra > 0) columns[c]->remove(extra);
    }
}

/// Row positions of a filter: empty handle for all rows, row numbers, or a BOOL mask as
/// long as the table. Empty error when it is valid.
std::string resolveRows(const ConstantSP& filter, INDEX table_rows, std::vector<INDEX>& rows, bool& all_rows) {
    rows.clear();
    // Only a null handle means every row; an empty vector yields an empty row list, not all rows.
    all_rows = filter.isNull();
    if (all_rows) return std::string();
    INDEX n = valueRows(*filter);
    DATA_CATEGORY category = Util::getCategory(filter->getType());
    // Besides wrong types this also rejects forms valueRows can't count, such as dictionaries.
    if (n < 0 || (category != INTEGRAL && category != LOGICAL))
        return "The row filter must be row numbers or a BOOL vector as long as the table.";
    // A BOOL vector is a mask; e.g. [true,false,true] on a 3-row table gives rows {0,2}, and
    // getBool must equal 1, so null elements select nothing.
    if (filter->getType() == DT_BOOL && !filter->isScalar()) {
        if (n != table_rows)
            return "The BOOL row filter has " + countText(n, "element") + " but the table has " +
                   countText(table_rows, "row") + ".";
        for (INDEX i = 0; i < n; ++i)
            if (filter->getBool(i) == 1) rows.push_back(i);
        return std::string();
    }
    // Everything else is read as row numbers, a scalar counting as one; duplicates and order are
    // kept as given.
    rows.reserve(n);
    for (INDEX i = 0; i < n; ++i) {
        long long row = filter->isScalar() ? filter->getLong() : filter->getLong(i);
        // e.g. row 5 on a 3-row table reports "Row index 5 is out of range [0, 3)."; LONG_NULL is
        // printed as NULL.
        if (row < 0 || row >= table_rows)
            return "Row index " + (row == LONG_NULL ? std::string("NULL") : std::to_string(row)) +
                   " is out of range " + rangeText(table_rows) + ".";
        rows.push_back(static_cast<INDEX>(row));
    }
    return std::string();
}

/// Take a column for a table: views and repeated vectors are copied, others adopted.
VectorSP adoptColumn(const ConstantSP& column, const std::vector<VectorSP>& taken) {
    // The caller has already checked that column is a Vector. Two table columns must not share one
    // vector object, so a vector already in taken is copied, as is a view.
    auto* vector = dynamic_cast<Vector*>(column.get());
    bool repeated = std::any_of(taken.begin(), taken.end(), [&](const VectorSP& t) { return t.get() == vector; });
    if (!vector->isView() && !repeated) return VectorSP(vector);
    // getValue returns a copy that the new handle then owns.
    ConstantSP copy = vector->getValue();
    return VectorSP(dynamic_cast<Vector*>(copy.get()));
}

std::string formName(const Constant& value) { return Util::getDataFormString(value.getForm()); }

}  // namespace

// Names and columns must pair up, names must pass checkColumnNames, and each column must be a
// non-null vector as long as column 0. An empty list passes and makes a table with no columns.
std::string BasicTable::checkColumns(const std::vector<std::string>& names, const std::vector<ConstantSP>& columns) {
    if (names.size() != columns.size())
        return "The number of column names (" + std::to_string(names.size()) + ") differs from the number of columns (" +
               std::to_string(columns.size()) + ").";
    std::string error = checkColumnNames(names);
    if (!error.empty()) return error;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ConstantSP& column = columns[i];
        if (column.isNull()) return "Column " + quoted(names[i]) + " is missing.";
        if (column->getForm() != DF_VECTOR || dynamic_cast<const Vector*>(column.get()) == nullptr)
            return "Column " + quoted(names[i]) + " must be a vector, not a " + formName(*column) + ".";
        if (column->size() != columns[0]->size())
            return "Column " + quoted(names[i]) + " has " + countText(column->size(), "row") + " but column " +
                   quoted(names[0]) + " has " + countText(columns[0]->size(), "row") + ".";
    }
    return std::string();
}

namespace {
// Running the check inside the base-class initializer throws before any column is adopted or the
// name list is built.
AbstractTable::NameListSP checkedNames(const std::vector<std::string>& names, const std::vector<ConstantSP>& columns) {
    std::string error = BasicTable::checkColumns(names, columns);
    if (!error.empty()) throw RuntimeException(error);
    return AbstractTable::NameListSP(new AbstractTable::NameList(names));
}
}  // namespace

BasicTable::BasicTable(const std::vector<std::string>& names, const std::vector<ConstantSP>& columns)
    : AbstractTable(checkedNames(names, columns)) {
    cols_.reserve(columns.size());
    // adoptColumn sees the columns taken so far, so passing the same vector twice gives the second
    // column its own copy.
    for (const ConstantSP& column : columns) cols_.push_back(adoptColumn(column, cols_));
    rows_ = cols_.empty() ? 0 : cols_[0]->size();
}

BasicTable::~BasicTable() = default;

std::string BasicTable::getString() const {
    INDEX ncols = columns();
    if (ncols == 0) return std::string();
    // Each column's width is the widest of its name and its shown cells; cells are padded to width
    // plus one space and trailing spaces are trimmed. e.g. column "id" with 7 and 12 is 2 wide,
    // giving "id", "--", "7", "12".
    INDEX shown = std::min(rows_, PRINT_ROW_LIMIT);
    std::vector<std::vector<std::string>> cells(static_cast<std::size_t>(ncols));
    std::vector<std::size_t> widths(static_cast<std::size_t>(ncols));
    for (INDEX c = 0; c < ncols; ++c) {
        widths[c] = getColumnName(c).size();
        cells[c].reserve(shown);
        for (INDEX r = 0; r < shown; ++r) {
            cells[c].push_back(cols_[c]->getString(r));
            widths[c] = std::max(widths[c], cells[c].back().size());
        }
    }
    auto emitLine = [&](std::string& out, auto&& cell) {
        std::string line;
        for (INDEX c = 0; c < ncols; ++c) {
            std::string text = cell(c);
            line += text;
            if (c + 1 < ncols) line.append(widths[c] - text.size() + 1, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        out += '\n';
    };
    std::string out;
    emitLine(out, [&](INDEX c) { return getColumnName(c); });
    emitLine(out, [&](INDEX c) { return std::string(widths[c], '-'); });
    for (INDEX r = 0; r < shown; ++r) emitLine(out, [&](INDEX c) { return cells[c][r]; });
    // A table longer than PRINT_ROW_LIMIT ends with a "..." line.
    if (rows_ > shown) out += "...\n";
    // Drops the final newline; out always holds at least the header and dash lines here.
    out.pop_back();
    return out;
}

ConstantSP BasicTable::get(INDEX row) const {
    if (row < 0 || row >= rows_)
        throw RuntimeException("Row index " + std::to_string(row) + " is out of range " + rangeText(rows_) + ".");
    // Each call builds a fresh ordered STRING-to-ANY dictionary, so the keys follow column order.
    DictionarySP dict(new Dictionary(DT_STRING, 0, DT_ANY, 0, true));
    for (INDEX c = 0; c < columns(); ++c)
        dict->set(ConstantSP(new String(getColumnName(c))), cols_[c]->get(row));
    return dict;
}

// Only the column index is checked here; the row goes to the column's own get.
ConstantSP BasicTable::get(INDEX column, INDEX row) const { return getColumn(column)->get(row); }

ConstantSP BasicTable::get(const ConstantSP& index) const {
    if (index.isNull()) return container_detail::voidNull();
    DATA_CATEGORY category = Util::getCategory(index->getType());
    // A string scalar is handed to getMember, an integral scalar returns the row dictionary, and
    // an integral vector returns a new table of those rows.
    if (category == LITERAL && index->isScalar()) return getMember(index->getString());
    if (category == INTEGRAL && index->isScalar()) return get(static_cast<INDEX>(index->getLong()));
    if (category == INTEGRAL && index->getForm() == DF_VECTOR) {
        std::vector<INDEX> rows;
        bool all_rows;
        // resolveRows only validates the row numbers; the original index vector is then applied to
        // each column.
        std::string error = resolveRows(index, rows_, rows, all_rows);
        if (!error.empty()) throw RuntimeException(error);
        std::vector<ConstantSP> picked;
        picked.reserve(cols_.size());
        // The cast to Constant picks the ConstantSP-taking get overload on each column.
        for (const VectorSP& column : cols_) picked.push_back(static_cast<const Constant&>(*column).get(index));
        return ConstantSP(new BasicTable(*col_names_, picked));
    }
    throw RuntimeException("A table is indexed by a column name, a row number or a vector of row numbers.");
}

ConstantSP BasicTable::getColumn(INDEX index) const {
    if (index < 0 || index >= columns())
        throw RuntimeException("Column index " + std::to_string(index) + " is out of range " + rangeText(columns()) +
                               ".");
    return cols_[index];
}

ConstantSP BasicTable::values() const {
    INDEX n = columns();
    VectorSP result(createAnyVector(n, n));
    // The result holds the column handles themselves, not copies.
    for (INDEX c = 0; c < n; ++c) result->set(c, cols_[c]);
    return result;
}

ConstantSP BasicTable::getValue() const {
    std::vector<ConstantSP> copies;
    copies.reserve(cols_.size());
    // Deep copy: each column's getValue plus a copied name list and table name.
    for (const VectorSP& column : cols_) copies.push_back(column->getValue());
    auto* copy = new BasicTable(*col_names_, copies);
    copy->name_ = name_;
    return ConstantSP(copy);
}

ConstantSP BasicTable::getValue(INDEX) const { return getValue(); }

ConstantSP BasicTable::getInstance(INDEX size) const {
    std::vector<ConstantSP> fresh;
    fresh.reserve(cols_.size());
    for (const VectorSP& column : cols_) {
        // Columns keep their types, scales and symbol bases; a factory returning null raises
        // MemoryException.
        VectorSP empty = emptyColumnLike(*column, size);
        if (empty.isNull()) throw MemoryException();
        if (size > 0) empty->resize(size);
        fresh.push_back(empty);
    }
    auto* instance = new BasicTable(*col_names_, fresh);
    instance->name_ = name_;
    return ConstantSP(instance);
}

long long BasicTable::getAllocatedMemory() const {
    long long bytes = static_cast<long long>(sizeof(BasicTable));
    for (const VectorSP& column : cols_) bytes += column->getAllocatedMemory();
    return bytes;
}

// at throws std::out_of_range for a bad index.
DATA_TYPE BasicTable::columnTypeAt(int index) const { return cols_.at(static_cast<std::size_t>(index))->getType(); }

int BasicTable::columnScaleAt(int index) const { return cols_.at(static_cast<std::size_t>(index))->getTypeScale(); }

std::string BasicTable::collectAppendValues(std::vector<ConstantSP>& values, std::vector<ConstantSP>& columns,
                                            INDEX& rows) const {
    INDEX ncols = this->columns();
    columns.clear();
    // A single table with the same column count supplies its columns by position.
    if (values.size() == 1 && !values[0].isNull() && values[0]->isTable()) {
        const ConstantSP& other = values[0];
        if (other->columns() != ncols)
            return "The table to append has " + countText(other->columns(), "column") + " but the table has " +
                   countText(ncols, "column") + ".";
        for (INDEX c = 0; c < ncols; ++c) columns.push_back(other->getColumn(c));
    } else if (values.size() == 1 && ncols != 1 && !values[0].isNull() && values[0]->getForm() == DF_VECTOR &&
               values[0]->getType() == DT_ANY) {
        const ConstantSP& tuple = values[0];
        for (INDEX i = 0; i < tuple->size(); ++i) columns.push_back(tuple->get(i));
    } else {
        columns = values;
    }
    if (static_cast<INDEX>(columns.size()) != ncols)
        return "The number of values (" + std::to_string(columns.size()) + ") does not match the number of columns (" +
               std::to_string(ncols) + ").";

    // A scalar counts as one row, so mixing it with longer vectors fails; e.g. {5, [1,2]} on two
    // columns reports 2 rows against 1.
    rows = 0;
    for (INDEX c = 0; c < ncols; ++c) {
        const std::string& name = getColumnName(c);
        const ConstantSP& value = columns[c];
        if (value.isNull()) return "Values for column " + quoted(name) + " are missing.";
        INDEX n = valueRows(*value);
        if (n < 0)
            return "Values for column " + quoted(name) + " must be a scalar or a vector, not a " + formName(*value) +
                   ".";
        if (c == 0)
            rows = n;
        else if (n != rows)
            return "Values for column " + quoted(name) + " have " + countText(n, "row") + " but values for column " +
                   quoted(getColumnName(0)) + " have " + countText(rows, "row") + ".";
        if (!appendable(cols_[c]->getType(), value->getType()))
            return "Cannot append " + typeName(value->getType()) + " values to column " + quoted(name) + " of type " +
                   typeName(cols_[c]->getType()) + ".";
    }
    return std::string();
}

bool BasicTable::append(std::vector<ConstantSP>& values, INDEX& inserted_rows, std::string& error_message) {
    inserted_rows = 0;
    // inserted_rows stays 0 on every failure path.
    if (isReadOnly()) {
        error_message = "Can't append to the read-only table " + getName() + ".";
        return false;
    }
    std::vector<ConstantSP> columns;
    INDEX rows = 0;
    std::string error = collectAppendValues(values, columns, rows);
    if (!error.empty()) {
        error_message = error;
        return false;
    }
    // A column someone else also holds (a caller's handle, an exported buffer) is copied
    // before it grows: growing may move its storage under the other holder.
    for (VectorSP& column : cols_) {
        // count above 1 means another handle shares this vector.
        if (column.count() > 1) {
            ConstantSP copy = column->getValue();
            if (copy.isNull() || copy->getForm() != DF_VECTOR) {
                error_message = "Failed to copy a shared column before appending.";
                return false;
            }
            column = VectorSP(static_cast<Vector*>(copy.get()));
        }
    }
    // Sizes are recorded just before each column grows, so a rollback only cuts back the columns
    // already touched.
    std::vector<INDEX> sizes;
    sizes.reserve(cols_.size());
    for (std::size_t c = 0; c < cols_.size(); ++c) {
        sizes.push_back(cols_[c]->size());
        bool ok;
        try {
            // All columns start at rows_ rows, so each must end at exactly rows_ + rows.
            ok = appendValues(*cols_[c], columns[c], rows) && cols_[c]->size() == rows_ + rows;
        } catch (const TraceableException& e) {
            truncateTo(cols_, sizes);
            error_message = "Cannot append to column " + quoted(getColumnName(static_cast<int>(c))) + ": " + e.what();
            return false;
        }
        if (!ok) {
            truncateTo(cols_, sizes);
            error_message = "Cannot convert " + typeName(columns[c]->getType()) + " values for column " +
                            quoted(getColumnName(static_cast<int>(c))) + " of type " + typeName(cols_[c]->getType()) +
                            ".";
            return false;
        }
    }
    // The row count changes only after every column has grown.
    rows_ += rows;
    inserted_rows = rows;
    return true;
}

// The flag is ignored; rows are always appended, and nothing is matched or updated.
bool BasicTable::upsert(std::vector<ConstantSP>& values, bool, INDEX& inserted_rows, std::string& error_message) {
    return append(values, inserted_rows, error_message);
}

bool BasicTable::upsert(std::vector<ConstantSP>& values, bool, INDEX& inserted_rows, INDEX& updated_rows,
                        std::string& error_message) {
    // No row is ever updated, so updated_rows is always 0.
    updated_rows = 0;
    return append(values, inserted_rows, error_message);
}

bool BasicTable::update(const std::vector<ConstantSP>& values, const ConstantSP& filter,
                        std::vector<std::string>& column_names, std::string& error_message) {
    if (isReadOnly()) {
        error_message = "Can't update the read-only table " + getName() + ".";
        return false;
    }
    if (values.size() != column_names.size()) {
        error_message = "The number of values (" + std::to_string(values.size()) +
                        ") does not match the number of column names (" + std::to_string(column_names.size()) + ").";
        return false;
    }
    std::vector<INDEX> rows;
    bool all_rows;
    std::string error = resolveRows(filter, rows_, rows, all_rows);
    if (!error.empty()) {
        error_message = error;
        return false;
    }
    // e.g. a filter [0,2] on 5 rows gives target_rows 2, so each value must be a scalar or have 2
    // elements.
    INDEX target_rows = all_rows ? rows_ : static_cast<INDEX>(rows.size());

    // Convert every value into a vector of its column's type before touching the table.
    std::vector<int> targets;
    std::vector<VectorSP> converted;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const std::string& name = column_names[k];
        int index = getColumnIndex(name);
        if (index < 0) {
            error_message = "The table has no column named " + name + ".";
            return false;
        }
        const ConstantSP& value = values[k];
        // A null handle gives n = -1, which stops the check before value is dereferenced.
        INDEX n = value.isNull() ? -1 : valueRows(*value);
        if (n < 0 || (!value->isScalar() && n != target_rows)) {
            error_message = "Values for column " + quoted(name) + " must be a scalar or a vector of " +
                            countText(target_rows, "element") + ".";
            return false;
        }
        const VectorSP& column = cols_[index];
        if (!appendable(column->getType(), value->getType())) {
            error_message = "Cannot write " + typeName(value->getType()) + " values to column " + quoted(name) +
                            " of type " + typeName(column->getType()) + ".";
            return false;
        }
        // Each value is converted into a separate vector of n elements (1 for a scalar), so a bad
        // value fails before any column is written.
        VectorSP fresh = emptyColumnLike(*column, n);
        bool ok = !fresh.isNull();
        try {
            ok = ok && appendValues(*fresh, value, n) && fresh->size() == n;
        } catch (const TraceableException&) {
            ok = false;
        }
        if (!ok) {
            error_message = "Cannot convert " + typeName(value->getType()) + " values for column " + quoted(name) +
                            " of type " + typeName(column->getType()) + ".";
            return false;
        }
        targets.push_back(index);
        converted.push_back(fresh);
    }

    for (std::size_t k = 0; k < targets.size(); ++k) {
        VectorSP& column = cols_[targets[k]];
        const VectorSP& fresh = converted[k];
        bool broadcast = values[k]->isScalar();
        // A full-length vector for every row replaces the column handle; other holders of the old
        // vector keep its old data.
        if (all_rows && !broadcast) {
            column = fresh;
            continue;
        }
        // A scalar's converted element is fetched once and written to every target row.
        ConstantSP one = broadcast ? fresh->get(0) : ConstantSP();
        for (INDEX i = 0; i < target_rows; ++i) {
            // Repeated row numbers, or a column named twice, are written in order, so the last
            // write wins.
            INDEX row = all_rows ? i : rows[i];
            column->set(row, broadcast ? one : fresh->get(i));
        }
    }
    return true;
}

bool BasicTable::remove(const ConstantSP& indices, std::string& error_message) {
    if (isReadOnly()) {
        error_message = "Can't remove rows from the read-only table " + getName() + ".";
        return false;
    }
    std::vector<INDEX> rows;
    bool all_rows;
    std::string error = resolveRows(indices, rows_, rows, all_rows);
    if (!error.empty()) {
        error_message = error;
        return false;
    }
    // A null filter marks every row; repeated row numbers mark the same row again harmlessly.
    std::vector<char> drop_row(static_cast<std::size_t>(rows_), all_rows ? 1 : 0);
    for (INDEX row : rows) drop_row[row] = 1;
    INDEX kept = static_cast<INDEX>(std::count(drop_row.begin(), drop_row.end(), 0));
    // Nothing marked, including an empty filter, returns success without touching the columns.
    if (kept == rows_) return true;

    std::vector<VectorSP> fresh;
    fresh.reserve(cols_.size());
    for (const VectorSP& column : cols_) {
        VectorSP next = emptyColumnLike(*column, kept);
        bool ok = !next.isNull();
        // Kept rows are copied in runs; e.g. 6 rows dropping {1,4} copies [0,1), [2,4) and [5,6).
        for (INDEX start = 0; ok && start < rows_;) {
            if (drop_row[start]) {
                ++start;
                continue;
            }
            INDEX end = start;
            while (end < rows_ && !drop_row[end]) ++end;
            ok = next->append(column, start, end - start);
            start = end;
        }
        // A failure returns before cols_ is replaced, so the table is unchanged.
        if (!ok || next->size() != kept) {
            error_message = "Failed to rebuild the columns without the removed rows.";
            return false;
        }
        fresh.push_back(next);
    }
    cols_ = std::move(fresh);
    rows_ = kept;
    return true;
}

bool BasicTable::join(std::vector<ConstantSP>& columns) {
    if (isReadOnly()) return false;
    // A table with no columns takes its length from the first new column.
    INDEX expected = cols_.empty() ? -1 : rows_;
    // Every column is checked before anything changes.
    for (const ConstantSP& column : columns) {
        if (column.isNull() || column->getForm() != DF_VECTOR || dynamic_cast<Vector*>(column.get()) == nullptr)
            return false;
        if (expected < 0) expected = column->size();
        if (column->size() != expected) return false;
    }
    NameList names = *col_names_;
    std::vector<VectorSP> added;
    for (const ConstantSP& column : columns) {
        std::string name;
        // Names start at "col" plus the current column count and count up until unused; e.g. with
        // a, b and col3, the first new column becomes col4.
        for (int suffix = static_cast<int>(names.size());; ++suffix) {
            name = "col" + std::to_string(suffix);
            if (std::find(names.begin(), names.end(), name) == names.end()) break;
        }
        names.push_back(name);
        // Existing and already-added columns count as taken, so a vector given twice or already in
        // the table is copied.
        std::vector<VectorSP> taken = cols_;
        taken.insert(taken.end(), added.begin(), added.end());
        added.push_back(adoptColumn(column, taken));
    }
    cols_.insert(cols_.end(), added.begin(), added.end());
    // expected stays -1 only when both the table and columns are empty, and the row count is then
    // left as is.
    if (expected >= 0) rows_ = expected;
    resetColumnNames(NameListSP(new NameList(std::move(names))));
    return true;
}

bool BasicTable::clear() {
    if (isReadOnly()) return false;
    std::vector<VectorSP> fresh;
    fresh.reserve(cols_.size());
    // Each column is replaced by a new empty vector rather than shrunk, so other holders keep the
    // old data; names stay.
    for (const VectorSP& column : cols_) {
        VectorSP empty = emptyColumnLike(*column, 0);
        if (empty.isNull()) return false;
        fresh.push_back(empty);
    }
    cols_ = std::move(fresh);
    rows_ = 0;
    return true;
}

bool BasicTable::reorderColumns(const std::vector<int>& order) {
    // With the size equal to the column count and no repeats, order is a permutation, so every
    // column appears once.
    if (isReadOnly() || static_cast<INDEX>(order.size()) != columns()) return false;
    std::vector<char> seen(order.size(), 0);
    for (int index : order) {
        if (index < 0 || index >= columns() || seen[index]) return false;
        seen[index] = 1;
    }
    std::vector<VectorSP> reordered;
    NameList names;
    for (int index : order) {
        reordered.push_back(cols_[index]);
        names.push_back((*col_names_)[index]);
    }
    cols_ = std::move(reordered);
    resetColumnNames(NameListSP(new NameList(std::move(names))));
    return true;
}

bool BasicTable::replaceColumn(int index, const ConstantSP& column) {
    if (isReadOnly() || index < 0 || index >= columns()) return false;
    if (column.isNull() || column->getForm() != DF_VECTOR || dynamic_cast<Vector*>(column.get()) == nullptr)
        return false;
    // The replacement must match the row count, which therefore never changes here.
    if (column->size() != rows_) return false;
    // Only the other columns count as taken: putting a column's own vector back at its own index
    // adopts it, but reusing another column's vector copies it.
    std::vector<VectorSP> others = cols_;
    others.erase(others.begin() + index);
    cols_[index] = adoptColumn(column, others);
    return true;
}

bool BasicTable::drop(std::vector<int>& column_indices) {
    if (isReadOnly()) return false;
    std::vector<char> dropped(cols_.size(), 0);
    // Repeated indices are allowed, and one out-of-range index rejects the call before anything
    // changes.
    for (int index : column_indices) {
        if (index < 0 || index >= columns()) return false;
        dropped[index] = 1;
    }
    std::vector<VectorSP> kept;
    NameList names;
    for (std::size_t c = 0; c < cols_.size(); ++c) {
        if (dropped[c]) continue;
        kept.push_back(cols_[c]);
        names.push_back((*col_names_)[c]);
    }
    cols_ = std::move(kept);
    // With no columns left, the row count goes back to 0.
    if (cols_.empty()) rows_ = 0;
    resetColumnNames(NameListSP(new NameList(std::move(names))));
    return true;
}

void BasicTable::setGlobalPartition(const ConstantSP& domain, const std::string& column_name) {
    // Only the column name is checked; the domain is stored as given.
    if (getColumnIndex(column_name) < 0) throw RuntimeException("The table has no column named " + column_name + ".");
    partition_ = GlobalPartitionRecordSP(new GlobalPartitionRecord{domain});
    partition_column_ = column_name;
}

void BasicTable::getSnapshot(TableSP& result) const {
    // The snapshot is a deep copy made by getValue.
    ConstantSP copy = getValue();
    result = TableSP(static_cast<Table*>(copy.get()));
}

Table* Util::createTable(const std::vector<std::string>& names, const std::vector<ConstantSP>& columns,
                         std::string& error) {
    // Validating first returns the errors as text instead of letting the constructor throw them.
    error = BasicTable::checkColumns(names, columns);
    if (!error.empty()) return nullptr;
    try {
        return new BasicTable(names, columns);
    } catch (const TraceableException& e) {
        error = e.what();
        return nullptr;
    }
}

Table* Util::createTable(const std::vector<std::string>& names, const std::vector<ConstantSP>& columns) {
    std::string error;
    return createTable(names, columns, error);
}

Table* Util::createTable(const std::vector<std::string>& names, const std::vector<int>& types, INDEX size,
                         INDEX capacity, const std::vector<int>& extras) {
    if (names.size() != types.size() || size < 0) return nullptr;
    // room is the larger of size and capacity; extras gives each column's scale, 0 when missing.
    INDEX room = std::max(size, capacity);
    std::vector<ConstantSP> columns;
    columns.reserve(types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        int extra = i < extras.size() ? extras[i] : 0;
        Vector* column = isArrayType(types[i]) ? Util::createArrayVector(types[i], 0, 0, room, 0, true, extra)
                                               : Util::createVector(types[i], size, room, true, extra);
        if (column == nullptr) return nullptr;
        columns.emplace_back(column);
        // Array columns are created empty and then resized to size; other columns are created at
        // size.
        if (isArrayType(types[i]) && size > 0) column->resize(size);
    }
    // The two-argument overload discards the error text, and a failure returns null.
    return createTable(names, columns);
}

}  // namespace kva
