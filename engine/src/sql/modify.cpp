// update, delete and insert on in-memory tables.
//
// Every statement computes all of its values first and checks them against the table
// before it changes anything, so a refused statement leaves the table as it was. update
// evaluates every set expression against the table as it was before the statement.
#include <algorithm>

#include "kva/container/table.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/ops/operator_imp.h"
#include "kva/vector/vector.h"
#include "select_internal.h"
#include "sql_internal.h"

namespace kva::sql {

namespace {

// runUpdate, runDelete and runInsert each resolve their table through queryTable and refuse
// read-only tables; errors become RuntimeExceptions through refuse, which adds the table's name
// when it has one. update filters rows with applyWhere and can group them with makeGroups and a
// GroupRunner, so set expressions are evaluated per group. It then adds new columns before
// updating existing ones, and drops the added columns again if that update fails. delete removes
// the filtered rows through the table's remove. insert builds one vector per table column, fills
// columns the statement does not name with nulls, and hands all of them to a single append.
[[noreturn]] void refuse(const Table& table, const std::string& what) {
    throw RuntimeException(what + (table.getName().empty() ? std::string() : " (table " + table.getName() + ")"));
}

void checkWritable(const Table& table, const char* statement) {
    if (table.isReadOnly()) {
        throw RuntimeException(std::string("Can't ") + statement + " the read-only table " + table.getName() + ".");
    }
}

// Values of a set expression for the view's rows, in the view's order.
ConstantSP setValues(const Evaluator& evaluator, TableView& view, const SqlNode& query, const SqlSetItem& item,
                     Groups* groups, GroupRunner* runner) {
    ConstantSP value;
    if (!groups) {
        value = evaluator.over(item.value, view);
    } else {
        // Per-row values come in group order; put them back in row order.
        ConstantSP arranged = runner->perRow(item.value);
        // perRow gives values in groups->order, and back[order[i]] = i inverts that permutation,
        // so back[r] is where row r's value sits. For order 1, 0, 2, 3, back is 1, 0, 2, 3 and row
        // 0 takes arranged[1].
        Positions back(static_cast<std::size_t>(groups->rows()));
        for (INDEX i = 0; i < groups->rows(); ++i) back[static_cast<std::size_t>(groups->order[i])] = i;
        value = arranged->get(positionVector(back));
    }
    // A vector value must match the view's row count exactly, while a scalar is spread over every
    // updated row.
    if (!value->isScalar() && (!value->isVector() || value->size() != view.size())) {
        throw RuntimeException("update " + query.from->getScript() + " set " + item.column + " must give a scalar or " +
                               std::to_string(view.size()) + " values, one per updated row: " +
                               item.value->getScript());
    }
    return value;
}

// A column of the table's length for a new column: nulls, with values at the updated rows.
ConstantSP newColumn(Heap* heap, const Table& table, const TableView& view, const std::string& name,
                     const ConstantSP& value) {
    // A NULL value carries no type, so no column can be created from it.
    if (value->getType() == DT_VOID) {
        refuse(table, "Cannot add the column " + name + " from NULL values: its type is unknown");
    }
    // A view with no row list covers every row, so a vector value, already checked against the
    // view's size, becomes the whole column through getValue.
    if (!view.rows() && value->isVector()) return value->getValue();
    Vector* column = Util::createVector(value->getType(), table.rows(), 0, true, value->getTypeScale());
    ConstantSP hold(column);
    // Rows outside the view keep nulls of the value's type and scale.
    if (table.rows() > 0) column->fill(0, table.rows(), ConstantSP(Util::createNullConstant(value->getType(), value->getTypeScale())));
    if (view.size() > 0) {
        if (!view.rows()) {
            // The vector case has already returned, so here the value is a scalar and fills every
            // row.
            column->fill(0, table.rows(), value);
        } else {
            // With a row list, fillInPlace gets the new column, the view's rows and the value.
            std::vector<ConstantSP> args{hold, view.rows(), value};
            OperatorImp::fillInPlace(heap, args);
        }
    }
    return hold;
}

}  // namespace

ConstantSP runUpdate(Heap* heap, const SqlNode& query, const EvalScope* outer) {
    Evaluator evaluator(heap, outer);
    TableSP table = queryTable(evaluator, query, true);
    checkWritable(*table, "update");
    // A column set twice is refused before any value is evaluated.
    for (std::size_t i = 0; i < query.set_items.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (query.set_items[i].column == query.set_items[j].column) {
                refuse(*table, "update sets the column " + query.set_items[i].column + " twice");
            }
        }
    }
    TableView view = applyWhere(evaluator, TableView(table, ConstantSP()), query.where);

    Groups groups;
    std::unique_ptr<GroupRunner> runner;
    // Group keys are evaluated over the filtered view, and an alias key is unwrapped to its
    // expression.
    if (query.grouping != SqlGrouping::None) {
        std::vector<ConstantSP> keys;
        for (const CodeNodeSP& key : query.group_by) {
            keys.push_back(evaluator.over(key->kind() == NodeKind::Alias ? static_cast<const AliasNode&>(*key).expr : key,
                                          view));
        }
        groups = makeGroups(keys, view.size());
        runner = std::make_unique<GroupRunner>(evaluator, view, groups, std::vector<std::string>(),
                                               std::vector<ConstantSP>());
    }

    std::vector<std::string> existing_names;
    std::vector<ConstantSP> existing_values;
    std::vector<std::pair<std::string, ConstantSP>> added;
    for (const SqlSetItem& item : query.set_items) {
        ConstantSP value = setValues(evaluator, view, query, item, runner ? &groups : nullptr, runner.get());
        // Columns the table already has go to one update call; any other name becomes a new column
        // of the table's full length.
        if (table->getColumnIndex(item.column) >= 0) {
            existing_names.push_back(item.column);
            existing_values.push_back(value);
        } else {
            added.emplace_back(item.column, newColumn(heap, *table, view, item.column, value));
        }
    }

    // New columns first: they can be dropped again if the update of the others is refused.
    std::vector<int> added_positions;
    auto undo = [&] {
        if (!added_positions.empty()) table->drop(added_positions);
    };
    for (auto& [name, column] : added) {
        std::vector<ConstantSP> one{column};
        if (!table->join(one)) {
            undo();
            refuse(*table, "Cannot add the column " + name);
        }
        // A joined column is appended last, so its position is columns() - 1, which is recorded
        // for undo.
        const int position = static_cast<int>(table->columns()) - 1;
        added_positions.push_back(position);
        table->setColumnName(position, name);
    }
    if (!existing_names.empty()) {
        std::string error;
        // All existing columns are updated in one call on the view's rows; on failure the added
        // columns are dropped before refusing.
        if (!table->update(existing_values, view.rows(), existing_names, error)) {
            undo();
            refuse(*table, error);
        }
    }
    return Expression::void_;
}

ConstantSP runDelete(Heap* heap, const SqlNode& query, const EvalScope* outer) {
    Evaluator evaluator(heap, outer);
    TableSP table = queryTable(evaluator, query, true);
    checkWritable(*table, "delete from");
    TableView view = applyWhere(evaluator, TableView(table, ConstantSP()), query.where);
    // A where that matched nothing leaves nothing to remove; an empty view without a row list
    // still reaches remove.
    if (view.size() == 0 && view.rows()) return Expression::void_;
    std::string error;
    if (!table->remove(view.rows(), error)) refuse(*table, error);
    return Expression::void_;
}

ConstantSP runInsert(Heap* heap, const SqlNode& query, const EvalScope* outer) {
    Evaluator evaluator(heap, outer);
    TableSP table = queryTable(evaluator, query, true);
    checkWritable(*table, "insert into");
    const auto columns = static_cast<std::size_t>(table->columns());

    // Which table column each value of a row goes to.
    std::vector<int> targets;
    // Without a column list, the values of a row map to the table's columns in order.
    if (query.insert_columns.empty()) {
        for (std::size_t c = 0; c < columns; ++c) targets.push_back(static_cast<int>(c));
    } else {
        for (const std::string& name : query.insert_columns) {
            const int position = table->getColumnIndex(name);
            if (position < 0) refuse(*table, "The table has no column named " + name + ".");
            if (std::find(targets.begin(), targets.end(), position) != targets.end()) {
                refuse(*table, "insert names the column " + name + " twice");
            }
            targets.push_back(position);
        }
    }

    // One empty vector per table column, of that column's type and scale, collects the values of
    // all rows.
    std::vector<VectorSP> values(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        values[c] = Util::createVector(table->columnTypeAt(static_cast<int>(c)), 0, 0, true,
                                       table->columnScaleAt(static_cast<int>(c)));
    }
    for (const std::vector<CodeNodeSP>& row : query.insert_rows) {
        if (row.size() != targets.size()) {
            refuse(*table, "insert gives " + std::to_string(row.size()) + " values for " + std::to_string(targets.size()) +
                               " columns");
        }
        std::vector<ConstantSP> cells;
        // A row's length is that of its longest vector value, or 1 if all values are scalars.
        // Values 1 and a three-element vector give three rows, with the 1 repeated.
        INDEX length = 1;
        for (const CodeNodeSP& node : row) {
            cells.push_back(evaluator.plain(node));
            if (cells.back()->isVector()) length = std::max(length, cells.back()->size());
        }
        std::vector<char> given(columns, 0);
        for (std::size_t k = 0; k < targets.size(); ++k) {
            const auto c = static_cast<std::size_t>(targets[k]);
            ConstantSP cell = cells[k];
            if (!cell->isScalar() && (!cell->isVector() || cell->size() != length)) {
                refuse(*table, "The values of one inserted row must have one length: " + row[k]->getScript());
            }
            if (cell->isScalar() && length > 1) cell = repeat(cell, length);
            // append fails on a value it cannot take into the column's type; the table has not
            // been changed at this point.
            if (!values[c]->append(cell)) {
                refuse(*table, "Cannot insert " + typeName(*cell) + " values into the column " +
                                   table->getColumnName(static_cast<int>(c)) + " of type " +
                                   Util::getDataTypeString(table->columnTypeAt(static_cast<int>(c))));
            }
            given[c] = 1;
        }
        // Columns the row did not name get length nulls, so every collected vector keeps the same
        // length.
        for (std::size_t c = 0; c < columns; ++c) {
            if (given[c]) continue;
            const DATA_TYPE type = table->columnTypeAt(static_cast<int>(c));
            const ConstantSP null(Util::createNullConstant(type, table->columnScaleAt(static_cast<int>(c))));
            for (INDEX i = 0; i < length; ++i) values[c]->append(null);
        }
    }
    std::vector<ConstantSP> appended(values.begin(), values.end());
    INDEX inserted = 0;
    std::string error;
    // All rows go into the table through one append.
    if (!table->append(appended, inserted, error)) refuse(*table, error);
    return Expression::void_;
}

}  // namespace kva::sql
