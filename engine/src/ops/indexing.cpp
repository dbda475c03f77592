// Indexing and membership: at (read), fillInPlace (write in place) and in.
//
// Index forms: an integer scalar, a pair a:b (a slice: null ends are open, negative ends
// count from the end as in Python, end exclusive), an integer vector of positions, a BOOL
// mask as long as the value, an ANY vector (row, column) for matrices and tables, and a
// key or column name for dictionaries and tables. Reading a vector at a position outside
// it gives the element type's null; writing there is an error, and a failed write changes
// nothing.
#include <algorithm>
#include <string>
#include <vector>

#include "kva/container/dictionary.h"
#include "kva/container/set.h"
#include "kva/container/table.h"
#include "kva/core/scalar.h"
#include "kva/core/temporal.h"
#include "kva/core/util.h"
#include "kva/ops/kernels.h"
#include "kva/ops/operator_imp.h"
#include "kva/vector/any_vector.h"
#include "kva/vector/array_vector.h"
#include "kva/vector/matrix.h"
#include "ops_internal.h"

namespace kva {

using kernel::detail::typeName;
using kernel::detail::valueTypeName;

namespace {

// Reads, writes and membership-tests values by index. OperatorImp::at switches on the value's
// form: dictionaries answer through getMember, and tables, matrices, vectors and pairs go to
// atTable, atMatrix and atVector. Those turn the index into a Run (for a pair) or a list of
// positions through sliceOf, positionsOf and axisPositions, then copy the elements out with slice
// or gather. fillInPlace switches the same way to fillTable, fillMatrix and fillVector, whose
// helpers check the positions, the value's length and its type before the first element is
// written. in answers membership for sets, dictionaries, tables and vectors by comparing through
// the Eq kernel, and it builds a temporary set when a vector item has the container's type.
[[noreturn]] void badIndex(const std::string& why) { throw RuntimeException(why); }

bool isIntegralIndex(const Constant& v) {
    // A pair of type VOID also counts as integral, so a slice with both ends null passes the check
    // in sliceOf.
    return v.getCategory() == INTEGRAL || (v.getType() == DT_VOID && v.isPair());
}
bool isText(const Constant& v) { return v.getCategory() == LITERAL; }
// A BOOL scalar is not a mask, so the scalar paths reject it as a non-integer index.
bool isMask(const Constant& v) { return v.getType() == DT_BOOL && !v.isScalar(); }
// An ANY vector is read as one selector per dimension: one for a vector, (row, column) for a
// matrix or table.
bool isTuple(const Constant& v) { return v.getType() == DT_ANY && v.isVector(); }

// sliceOf keeps start within [0, size] and length at zero or more.
struct Run {
    INDEX start = 0;
    INDEX length = 0;
};

/// The run a pair a:b names in a value of size elements.
Run sliceOf(const Constant& pair, INDEX size) {
    if (!isIntegralIndex(pair)) badIndex("A slice must have integer ends, not " + typeName(pair.getType()));
    // A null end takes the open value: 0 for the start and size for the end. A negative end has
    // size added, then the result is clamped to [0, size]. With size 5, -2:null gives from 3 and
    // to 5, so Run{3, 2}; -10:2 gives from clamp(-5) = 0.
    auto end = [size](long long v, long long open) -> long long {
        if (v == LONG_NULL) return open;
        if (v < 0) v += size;
        return std::clamp<long long>(v, 0, size);
    };
    const long long from = end(pair.getLong(0), 0);
    const long long to = end(pair.getLong(1), size);
    // Reversed ends give an empty run, not an error: with size 5, 4:2 gives Run{4, 0}.
    return Run{static_cast<INDEX>(from), static_cast<INDEX>(std::max(0LL, to - from))};
}

/// Positions named by a pair, an integer vector or a BOOL mask over size elements. Positions
/// of an integer vector are kept as given (outside the value or null included).
std::vector<INDEX> positionsOf(const Constant& index, INDEX size) {
    std::vector<INDEX> positions;
    if (index.isPair()) {
        const Run run = sliceOf(index, size);
        // A pair names contiguous positions, so these run from start through start + length - 1.
        for (INDEX i = 0; i < run.length; ++i) positions.push_back(run.start + i);
        return positions;
    }
    if (index.isScalar()) badIndex("Expected a vector of positions, not a scalar");
    const INDEX n = index.size();
    if (isMask(index)) {
        // A mask must match the value's length exactly; a shorter or longer one is an error rather
        // than being padded.
        if (n != size)
            badIndex("The BOOL index has " + std::to_string(n) + " elements, but the value has " +
                     std::to_string(size));
        for (INDEX i = 0; i < n; ++i)
            if (index.getBool(i) == 1) positions.push_back(i);
        return positions;
    }
    if (index.getCategory() != INTEGRAL)
        badIndex("A vector of type " + typeName(index.getType()) + " can't index a value");
    positions.resize(static_cast<std::size_t>(n));
    for (INDEX i = 0; i < n; ++i) {
        const long long p = index.getLong(i);
        // A null position, or one outside the int range such as 5000000000, becomes INDEX_NULL.
        // The range checks below print that value as NULL when they reject it.
        positions[static_cast<std::size_t>(i)] = p == LONG_NULL || p < INT_MIN || p > INT_MAX ? INDEX_NULL
                                                                                           : static_cast<INDEX>(p);
    }
    return positions;
}

VectorSP intVector(const std::vector<INDEX>& values) {
    // Capacity is reserved for every position, and appendInt then copies them all in one call.
    VectorSP v(Util::createVector(DT_INT, 0, static_cast<INDEX>(values.size())));
    if (!values.empty()) v->appendInt(values.data(), static_cast<int>(values.size()));
    return v;
}

ConstantSP nullOf(const Constant& value) {
    // An element of an ANY vector can be of any type, so its null is a Void.
    if (value.getType() == DT_ANY) return new Void();
    // An element of an array vector is a whole row, so VOID is used in place of the element type.
    // A Void is also returned if no null constant can be made.
    Constant* c = Util::createNullConstant(isArrayType(value.getType()) ? DT_VOID : value.getType(),
                                          value.getTypeScale());
    return c ? ConstantSP(c) : ConstantSP(new Void());
}

/// Elements at positions (outside the value: null) as a new vector of the value's type.
ConstantSP gather(const ConstantSP& value, const std::vector<INDEX>& positions) {
    // For an array vector, each row is taken as a one-row sub-vector and appended. A position
    // outside the rows appends a Void.
    if (isArrayType(value->getType())) {
        const auto& rows = static_cast<const FastArrayVector&>(*value);
        ConstantSP result = rows.getInstance();
        auto* out = static_cast<Vector*>(result.get());
        for (INDEX p : positions) {
            if (p >= 0 && p < rows.size()) out->append(rows.getSubVector(p, 1));
            else out->append(ConstantSP(new Void()));
        }
        return result;
    }
    // A plain vector is read in one call with an INT vector of the positions.
    return value->get(ConstantSP(intVector(positions)));
}

ConstantSP slice(const ConstantSP& value, Run run) {
    ConstantSP part = static_cast<const Vector&>(*value).getSubVector(run.start, run.length);
    // When getSubVector gives a view, getValue is taken so the caller gets a value and not the
    // view.
    if (static_cast<const Vector&>(*part).isView()) part = part->getValue();
    return part;
}

ConstantSP atVector(const ConstantSP& value, const ConstantSP& index) {
    const INDEX size = value->size();
    if (index->isScalar()) {
        if (index->getCategory() != INTEGRAL) badIndex("A vector can't be indexed by a " + typeName(index->getType()));
        const long long i = index->getLong();
        // Only a scalar index has no counting from the end: with size 3, index 5 and index -1 both
        // give the element type's null, and neither raises an error.
        if (i == LONG_NULL || i < 0 || i >= size) return nullOf(*value);
        return value->get(static_cast<INDEX>(i));
    }
    if (isTuple(*index)) {
        if (index->size() != 1) badIndex("A vector takes one index, not " + std::to_string(index->size()));
        // A one-element ANY vector is unwrapped and read as its single index.
        return atVector(value, index->get(0));
    }
    ConstantSP base = value;
    // A pair is first turned into a plain two-element vector, so that slice and gather can treat
    // it as a Vector.
    if (value->isPair()) base = static_cast<const Vector&>(*value).getSubVector(0, size)->getValue();
    if (index->isPair()) return slice(base, sliceOf(*index, size));
    return gather(base, positionsOf(*index, size));
}

/// Column or row positions a selector names in a dimension of n; a scalar gives one.
std::vector<INDEX> axisPositions(const Constant& selector, INDEX n, const char* axis) {
    // A VOID scalar selects the whole dimension in order 0 .. n-1. selectCells passes one when
    // only columns are given.
    if (selector.getType() == DT_VOID && selector.isScalar()) {
        std::vector<INDEX> all(static_cast<std::size_t>(n));
        for (INDEX i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = i;
        return all;
    }
    std::vector<INDEX> positions;
    if (selector.isScalar()) {
        if (selector.getCategory() != INTEGRAL) badIndex(std::string("A ") + axis + " index must be an integer");
        positions.push_back(static_cast<INDEX>(selector.getLong()));
    } else {
        positions = positionsOf(selector, n);
    }
    // Unlike reading a vector, a matrix or table axis rejects any position outside [0, n),
    // INDEX_NULL included, instead of giving a null.
    for (INDEX p : positions)
        if (p < 0 || p >= n)
            badIndex(std::string("The ") + axis + " index " + (p == INDEX_NULL ? std::string("NULL") : std::to_string(p)) +
                     " is out of range [0, " + std::to_string(n) + ")");
    return positions;
}

// What an index of a matrix selects: a (row, column) pair, or columns alone (all rows).
struct MatrixCells {
    ConstantSP row_selector, col_selector;
    std::vector<INDEX> rows, columns;
    std::vector<INDEX> cells;  // storage positions, column after column
};

// Storage is column after column, so cell = col * rows + row. In a 3-row matrix, rows {0, 2} of
// column 1 give cells 3 and 5. The loops keep that order, so the gathered cells fill a new matrix
// with the same layout.
MatrixCells selectCells(const Matrix& m, const ConstantSP& index) {
    MatrixCells out;
    if (isTuple(*index)) {
        if (index->size() != 2) badIndex("A matrix takes a (row, column) pair of indexes");
        out.row_selector = index->get(0);
        out.col_selector = index->get(1);
    } else {
        // An index that is not a pair selects columns only; the Void row selector stands for every
        // row.
        out.row_selector = new Void();
        out.col_selector = index;
    }
    const INDEX rows = m.rows();
    out.rows = axisPositions(*out.row_selector, rows, "row");
    out.columns = axisPositions(*out.col_selector, m.columns(), "column");
    out.cells.reserve(out.rows.size() * out.columns.size());
    for (INDEX col : out.columns)
        for (INDEX row : out.rows) out.cells.push_back(col * rows + row);
    return out;
}

ConstantSP atMatrix(const ConstantSP& value, const ConstantSP& index) {
    const auto& m = static_cast<const Matrix&>(*value);
    const MatrixCells selected = selectCells(m, index);
    const ConstantSP& row_selector = selected.row_selector;
    const ConstantSP& col_selector = selected.col_selector;
    const std::vector<INDEX>& r = selected.rows;
    const std::vector<INDEX>& c = selected.columns;
    const std::vector<INDEX>& cells = selected.cells;
    const VectorSP& source = m.source();
    // One row and one column, both given as scalars, give a single element as a scalar.
    if (row_selector->isScalar() && col_selector->isScalar() && row_selector->getType() != DT_VOID)
        return source->get(cells[0]);
    ConstantSP flat = gather(source, cells);
    // A single row or column comes back as a vector.
    if (row_selector->isScalar() && row_selector->getType() != DT_VOID) return flat;
    if (col_selector->isScalar()) return flat;
    // flat already holds the selected cells column after column, so it becomes the storage of a
    // matrix with c.size() columns and r.size() rows.
    auto* result = new Matrix(VectorSP(static_cast<Vector*>(flat.get())), static_cast<INDEX>(c.size()),
                              static_cast<INDEX>(r.size()));
    // hold takes ownership of the new matrix before the label gathers run, so an exception from
    // them still releases it.
    ConstantSP hold(result);
    // The labels are gathered with the same row and column positions as the cells, so they stay
    // aligned with them.
    if (m.getRowLabel()) result->setRowLabel(gather(m.getRowLabel(), r));
    if (m.getColumnLabel()) result->setColumnLabel(gather(m.getColumnLabel(), c));
    return hold;
}

std::vector<INDEX> tableColumns(const Table& table, const Constant& selector) {
    std::vector<INDEX> columns;
    // Each name, given as a scalar or as a vector, must match a column; the first unknown name is
    // an error. A non-text selector goes through axisPositions, so a VOID selector means every
    // column.
    if (isText(selector)) {
        const INDEX n = selector.isScalar() ? 1 : selector.size();
        for (INDEX i = 0; i < n; ++i) {
            const std::string name = selector.isScalar() ? selector.getString() : selector.getString(i);
            const int c = table.getColumnIndex(name);
            if (c < 0) badIndex("The table has no column named '" + name + "'");
            columns.push_back(c);
        }
        return columns;
    }
    return axisPositions(selector, table.columns(), "column");
}

ConstantSP subTable(const Table& table, const std::vector<INDEX>* rows, const std::vector<INDEX>& columns) {
    std::vector<std::string> names;
    std::vector<ConstantSP> picked;
    for (INDEX c : columns) {
        names.push_back(table.getColumnName(c));
        ConstantSP column = table.getColumn(c);
        // Without rows, each whole column is taken with getValue; with rows, only the listed rows
        // are gathered.
        picked.push_back(rows ? gather(column, *rows) : column->getValue());
    }
    std::string error;
    Table* result = Util::createTable(names, picked, error);
    // A table that createTable refuses is reported with the error text it returns.
    if (!result) throw RuntimeException("Failed to build the selected table: " + error);
    return ConstantSP(result);
}

ConstantSP atTable(const ConstantSP& value, const ConstantSP& index) {
    const auto& table = static_cast<const Table&>(*value);
    if (isTuple(*index)) {
        if (index->size() != 2) badIndex("A table takes a (row, column) pair of indexes");
        const ConstantSP row_selector = index->get(0), col_selector = index->get(1);
        // Columns are resolved before rows, so a bad column name is reported ahead of a bad row
        // index.
        const std::vector<INDEX> columns = tableColumns(table, *col_selector);
        const std::vector<INDEX> rows = axisPositions(*row_selector, table.rows(), "row");
        // one_row matters only with a single column. A scalar row with several columns still gives
        // a one-row table.
        const bool one_row = row_selector->isScalar() && row_selector->getType() != DT_VOID;
        if (col_selector->isScalar()) {
            ConstantSP column = table.getColumn(columns[0]);
            return one_row ? column->get(rows[0]) : gather(column, rows);
        }
        return subTable(table, &rows, columns);
    }
    if (isText(*index)) {
        if (index->isScalar()) {
            const int c = table.getColumnIndex(index->getString());
            if (c < 0) badIndex("The table has no column named '" + index->getString() + "'");
            // A single name gives the column itself; a vector of names gives a table of those
            // whole columns.
            return table.getColumn(c);
        }
        return subTable(table, nullptr, tableColumns(table, *index));
    }
    if (index->isScalar()) {
        if (index->getCategory() != INTEGRAL) badIndex("A table can't be indexed by a " + typeName(index->getType()));
        const long long row = index->getLong();
        // Unlike a vector, a table rejects a scalar row index outside its rows instead of giving a
        // null.
        if (row < 0 || row >= table.rows())
            badIndex("The row index " + std::to_string(row) + " is out of range [0, " + std::to_string(table.rows()) +
                     ")");
        return value->get(static_cast<INDEX>(row));
    }
    // Rows given as a pair, an integer vector or a mask keep every column in table order.
    const std::vector<INDEX> rows = positionsOf(*index, table.rows());
    std::vector<INDEX> all(static_cast<std::size_t>(table.columns()));
    for (INDEX c = 0; c < table.columns(); ++c) all[static_cast<std::size_t>(c)] = c;
    return subTable(table, &rows, all);
}

// Writes.

bool isLiteralType(DATA_TYPE t) { return t == DT_STRING || t == DT_SYMBOL || t == DT_BLOB; }

/// True when elements of value can be stored into a vector of target type.
bool assignable(DATA_TYPE target, const Constant& value) {
    const DATA_TYPE t = value.getType();
    // A VOID value, such as a null, fits any target, and an ANY target takes anything.
    if (target == DT_ANY || t == DT_VOID || t == target) return true;
    // Numeric categories interchange freely. A temporal target takes integers, or temporals that
    // agree on whether they carry a date: a DATE fits a DATETIME, but a TIME does not fit a DATE.
    // A literal target takes only string, symbol or blob values.
    const DATA_CATEGORY c = value.getCategory();
    const bool numeric_value = c == LOGICAL || c == INTEGRAL || c == FLOATING || c == DENARY;
    switch (Util::getCategory(target)) {
        case LOGICAL:
        case INTEGRAL:
        case FLOATING:
        case DENARY: return numeric_value;
        case TEMPORAL: return c == INTEGRAL || (c == TEMPORAL && temporal::hasDate(t) == temporal::hasDate(target));
        case LITERAL: return isLiteralType(t);
        default: return false;
    }
}

[[noreturn]] void refuseValue(const Constant& target, const Constant& value) {
    throw RuntimeException("Can't assign a value of type " + valueTypeName(value) + " to a " +
                           typeName(target.getType()) + " " + Util::getDataFormString(target.getForm()));
}

/// Write value (a scalar, or a vector with one element per position) at positions.
void writePositions(Vector& target, const std::vector<INDEX>& positions, const ConstantSP& value) {
    // Range, length and type are all checked before the first write, so a failure here leaves
    // target unchanged.
    const INDEX size = target.size();
    for (INDEX p : positions)
        if (p < 0 || p >= size)
            badIndex("The index " + (p == INDEX_NULL ? std::string("NULL") : std::to_string(p)) +
                     " is out of range [0, " + std::to_string(size) + ")");
    const bool scalar = value->isScalar();
    if (!scalar && value->size() != static_cast<INDEX>(positions.size()))
        badIndex("Assigning " + std::to_string(value->size()) + " values to " + std::to_string(positions.size()) +
                 " positions");
    if (!assignable(target.getType(), *value)) refuseValue(target, *value);
    // An ANY target stores each element with set instead of converting it through fill.
    if (target.getType() == DT_ANY) {
        for (std::size_t k = 0; k < positions.size(); ++k)
            target.set(positions[k], scalar ? value : value->get(static_cast<INDEX>(k)));
        return;
    }
    // One fill per position, with source offset k. With duplicate positions the later value wins:
    // positions {1, 1} with values {a, b} leave b at 1.
    for (std::size_t k = 0; k < positions.size(); ++k)
        target.fill(positions[k], 1, value, scalar ? 0 : static_cast<INDEX>(k));
}

void writeRun(Vector& target, Run run, const ConstantSP& value) {
    // The length and type checks come before the empty-run return, so a mismatched value is
    // refused even for an empty slice.
    if (!value->isScalar() && value->size() != run.length)
        badIndex("Assigning " + std::to_string(value->size()) + " values to a slice of " + std::to_string(run.length));
    if (!assignable(target.getType(), *value)) refuseValue(target, *value);
    if (run.length == 0) return;
    if (target.getType() == DT_ANY) {
        for (INDEX k = 0; k < run.length; ++k) target.set(run.start + k, value->isScalar() ? value : value->get(k));
        return;
    }
    // A contiguous run is written with a single fill call.
    target.fill(run.start, run.length, value, 0);
}

void fillVector(Vector& target, const ConstantSP& index, const ConstantSP& value) {
    if (index->isScalar()) {
        if (index->getCategory() != INTEGRAL) badIndex("A vector can't be indexed by a " + typeName(index->getType()));
        const long long i = index->getLong();
        // A scalar position has no counting from the end here either, and a null or out-of-range
        // position is an error, never a silent skip.
        if (i < 0 || i >= target.size())
            badIndex("The index " + (i == LONG_NULL ? std::string("NULL") : std::to_string(i)) +
                     " is out of range [0, " + std::to_string(target.size()) + ")");
        // An ANY vector stores the value itself as the element.
        if (target.getType() == DT_ANY) {
            // Because the value becomes the element itself, a vector can be stored this way, while
            // other types take only a scalar.
            target.set(static_cast<INDEX>(i), value);
            return;
        }
        if (!value->isScalar()) badIndex("Only a scalar can be assigned to one element of a vector");
        writePositions(target, {static_cast<INDEX>(i)}, value);
        return;
    }
    if (isTuple(*index)) {
        if (index->size() != 1) badIndex("A vector takes one index, not " + std::to_string(index->size()));
        // A one-element ANY vector is unwrapped, as when reading.
        fillVector(target, index->get(0), value);
        return;
    }
    if (index->isPair()) {
        writeRun(target, sliceOf(*index, target.size()), value);
        return;
    }
    writePositions(target, positionsOf(*index, target.size()), value);
}

void fillMatrix(Matrix& m, const ConstantSP& index, const ConstantSP& value) {
    // The value is a scalar or one element per selected cell, in column-major order. Indexing a
    // 2x2 matrix by column 1 writes cells 2 and 3.
    writePositions(*m.source(), selectCells(m, index).cells, value);
}

void fillTable(Table& table, const ConstantSP& index, const ConstantSP& value) {
    if (isText(*index) && index->isScalar()) {
        const std::string name = index->getString();
        ConstantSP column;
        // A scalar is repeated into a new column of the table's row count, with the scalar's own
        // type. A vector value must have exactly one element per row.
        if (value->isScalar()) {
            VectorSP filled(Util::createVector(value->getType(), 0, table.rows(), true, value->getTypeScale()));
            if (!filled) refuseValue(table, *value);
            // An empty table skips the append and gets an empty column.
            if (table.rows() > 0 && !filled->append(value, 0, table.rows())) refuseValue(table, *value);
            column = filled;
        } else {
            if (value->size() != table.rows())
                badIndex("A column of " + std::to_string(value->size()) + " values can't go into a table of " +
                         std::to_string(table.rows()) + " rows");
            column = value->getValue();
        }
        const int c = table.getColumnIndex(name);
        // An existing name is replaced. A new name must be a valid variable name; it is joined as
        // the last column, then that column is renamed.
        if (c >= 0) {
            if (!table.replaceColumn(c, column)) badIndex("The table refused the new column '" + name + "'");
            return;
        }
        if (!Util::isVariableCandidate(name)) badIndex("'" + name + "' is not a valid column name");
        std::vector<ConstantSP> added{column};
        if (!table.join(added)) badIndex("The table refused the new column '" + name + "'");
        table.setColumnName(table.columns() - 1, name);
        return;
    }
    // Every column's type and the value's length are checked before any column is written, so a
    // mismatch in a later column leaves earlier ones unchanged.
    if (isTuple(*index) && index->size() == 2) {
        const std::vector<INDEX> columns = tableColumns(table, *index->get(1));
        const std::vector<INDEX> rows = axisPositions(*index->get(0), table.rows(), "row");
        if (!table.isEditable()) badIndex("The table can't be changed");
        for (INDEX c : columns) {
            ConstantSP column = table.getColumn(c);
            if (!assignable(column->getType(), *value)) refuseValue(*column, *value);
            if (!value->isScalar() && value->size() != static_cast<INDEX>(rows.size()))
                badIndex("Assigning " + std::to_string(value->size()) + " values to " + std::to_string(rows.size()) +
                         " rows");
        }
        for (INDEX c : columns) writePositions(static_cast<Vector&>(*table.getColumn(c)), rows, value);
        return;
    }
    // Any other index, such as an integer or a vector of rows, can't assign a table.
    badIndex("A table is assigned by a column name or a (row, column) pair");
}

}  // namespace

ConstantSP OperatorImp::at(Heap*, const ConstantSP& value, const ConstantSP& index) {
    // Null pointers are rejected before the form is read. A dictionary looks up its key with
    // getMember.
    if (!value || !index) badIndex("The value or the index is empty");
    switch (value->getForm()) {
        case DF_DICTIONARY: return value->getMember(index);
        case DF_TABLE: return atTable(value, index);
        case DF_MATRIX: return atMatrix(value, index);
        case DF_VECTOR:
        case DF_PAIR: return atVector(value, index);
        default: badIndex("A " + Util::getDataFormString(value->getForm()) + " can't be indexed");
    }
}

// Returns the positions of a BOOL mask's true entries as an INT vector. [0, 1, 1] gives [1, 2],
// and a true scalar gives [0].
ConstantSP OperatorImp::at(const ConstantSP& mask, const ConstantSP&) {
    if (!mask || mask->getType() != DT_BOOL) badIndex("A mask must be BOOL");
    std::vector<INDEX> positions;
    if (mask->isScalar()) {
        if (mask->getBool() == 1) positions.push_back(0);
    } else {
        // A matrix mask counts its cells column after column.
        const INDEX n = mask->size();
        for (INDEX i = 0; i < n; ++i)
            if (mask->getBool(i) == 1) positions.push_back(i);
    }
    return intVector(positions);
}

ConstantSP OperatorImp::fillInPlace(Heap*, std::vector<ConstantSP>& args) {
    // Exactly three arguments: target, index, value. The target itself is returned after being
    // changed in place.
    if (args.size() != 3) badIndex("fillInPlace takes a target, an index and a value");
    const ConstantSP& target = args[0];
    const ConstantSP& index = args[1];
    const ConstantSP& value = args[2];
    if (!target || !index || !value) badIndex("The target, the index or the value is empty");
    switch (target->getForm()) {
        case DF_DICTIONARY:
            // A dictionary that refuses the key or the value reports both types in the error.
            if (!target->set(index, value))
                badIndex("The dictionary refused the key of type " + valueTypeName(*index) + " or the value of type " +
                         valueTypeName(*value));
            return target;
        case DF_TABLE: fillTable(static_cast<Table&>(*target), index, value); return target;
        case DF_MATRIX: fillMatrix(static_cast<Matrix&>(*target), index, value); return target;
        case DF_VECTOR:
        case DF_PAIR: {
            // dynamic_cast guards against a vector-form value that is not a Vector. Array vectors
            // are refused because their elements are whole rows.
            auto* vector = dynamic_cast<Vector*>(target.get());
            if (!vector || isArrayType(target->getType())) badIndex("This vector can't be assigned element by element");
            fillVector(*vector, index, value);
            return target;
        }
        default: badIndex("A " + Util::getDataFormString(target->getForm()) + " can't be assigned by index");
    }
}

namespace {

ConstantSP boolScalar(bool v) { return new Bool(v ? 1 : 0); }

/// Membership of a scalar item among the elements of a plain vector.
bool containsScalar(const ConstantSP& item, const ConstantSP& values) {
    // The Eq kernel compares item with every element at once. Types it can't compare count as
    // absent rather than raising an error.
    ConstantSP eq;
    try {
        eq = kernel::applyBinary(kernel::BinaryOp::Eq, nullptr, item, values);
    } catch (const IncompatibleTypeException&) {
        return false;
    }
    // A scalar container gives a single comparison; otherwise any true entry means found.
    if (eq->isScalar()) return eq->getBool() == 1;
    const INDEX n = eq->size();
    for (INDEX i = 0; i < n; ++i)
        if (eq->getBool(i) == 1) return true;
    return false;
}

// Only scalar elements of an ANY vector are compared; nested vectors and other non-scalar elements
// are skipped.
bool containsInAny(const ConstantSP& item, const ConstantSP& values) {
    for (INDEX i = 0; i < values->size(); ++i) {
        ConstantSP element = values->get(i);
        if (!element->isScalar()) continue;
        if (containsScalar(item, element)) return true;
    }
    return false;
}

}  // namespace

ConstantSP OperatorImp::in(Heap*, const ConstantSP& item, const ConstantSP& container) {
    if (!item || !container) badIndex("The item or the container is empty");
    if (container->isSet() || container->isDictionary()) {
        // The result is a Bool for a scalar item, or a BOOL vector with one entry per element of
        // the item.
        ConstantSP result = item->isScalar() ? ConstantSP(new Bool(0))
                                             : ConstantSP(Util::createVector(DT_BOOL, item->size()));
        if (!container->contain(item, result)) {
            // An item the keys can't take is in no container.
            if (result->isScalar()) result->setBool(0);
            else static_cast<Vector&>(*result).fill(0, result->size(), ConstantSP(new Bool(0)));
        }
        return result;
    }
    // For a table, the only question is whether a scalar string names a column.
    if (container->isTable()) {
        const auto& table = static_cast<const Table&>(*container);
        if (!item->isScalar() || !isText(*item))
            kernel::detail::throwIncompatible("in", valueTypeName(*item), "TABLE");
        return boolScalar(table.getColumnIndex(item->getString()) >= 0);
    }
    // A table, set or dictionary as the item is refused for every container checked below.
    if (item->isTable() || item->isSet() || item->isDictionary())
        kernel::detail::throwIncompatible("in", valueTypeName(*item), valueTypeName(*container));
    const bool any_container = container->getType() == DT_ANY;
    if (item->isScalar()) {
        return boolScalar(any_container ? containsInAny(item, container) : containsScalar(item, container));
    }
    // A vector item: one answer per element. Same-typed keys go through a set.
    const INDEX n = item->size();
    VectorSP result(Util::createVector(DT_BOOL, n));
    // Fast path for an item of the container's type with a supported key type: INT [1, 5] in INT
    // [5, 7] builds the set {5, 7} and gives [false, true].
    if (!any_container && !container->isScalar() && item->getType() == container->getType() &&
        Set::isKeyTypeSupported(container->getType())) {
        SetSP set(Util::createSet(container->getType(), container->getSymbolBase(), container->size(),
                                  container->getTypeScale()));
        // If creating, filling or querying the set fails, control falls through to the loop below,
        // which rewrites every entry of result.
        if (set && set->append(container) && set->contain(item, result)) return result;
    }
    for (INDEX i = 0; i < n; ++i) {
        ConstantSP element = item->get(i);
        // Each element of the item is looked up on its own, with the same rules as a scalar item.
        const bool found = any_container ? containsInAny(element, container) : containsScalar(element, container);
        result->setBool(i, found ? 1 : 0);
    }
    return result;
}

}  // namespace kva
