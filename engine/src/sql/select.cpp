// select and exec: where, group by, context by (csort, per-group limit), having, order by,
// top and limit, and the shape of the result.
//
// Order of work: from, where (each condition narrows the rows the next one sees), grouping,
// the select list, having, then for context by the per-group limit; then order by, then
// top/limit (for queries without context by). Expressions run over whole columns; per-group
// work runs over sub-vectors of the rows arranged group by group.
#include <algorithm>
#include <climits>

#include "kva/builtins/registry.h"
#include "kva/container/basic_table.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/ops/operator_imp.h"
#include "kva/runtime/session.h"
#include "kva/vector/any_vector.h"
#include "kva/vector/vector.h"
#include "select_internal.h"
#include "sql_internal.h"

namespace kva::sql {

namespace {

// count(*) and aggregate calls of an expression (outside function bodies and outside other
// aggregates); sets plain_column when a view column is read outside them.
struct AggregateScan {
    // Raw pointers to the aggregate nodes found, in depth-first order. They are the subtrees that
    // aggregate() later binds to per-group values. nodes holds the same nodes in the same order,
    // with shared ownership.
    std::vector<const CodeNode*> aggregates;
    std::vector<CodeNodeSP> nodes;
    // Set when a view column that is not a grouping key is read outside every aggregate.
    // aggregate() then evaluates the whole expression group by group.
    bool plain_column = false;
};

// Walks depth first and never descends into a lambda or function definition. An aggregate or
// count(*) is recorded and not entered, so an aggregate nested inside another is not collected on
// its own. Example: with columns x and y and no keys, sum(x) + y records sum(x) and sets
// plain_column because of y.
void scanAggregates(const CodeNodeSP& node, const std::vector<std::string>& columns,
                    const std::vector<std::string>& allowed, AggregateScan& scan) {
    if (!node || node->kind() == NodeKind::Lambda || node->kind() == NodeKind::FunctionDef) return;
    if (isCountStar(*node) || !aggregateName(*node).empty()) {
        scan.aggregates.push_back(node.get());
        scan.nodes.push_back(node);
        return;
    }
    if (node->kind() == NodeKind::Variable) {
        const std::string& name = static_cast<const NameNode&>(*node).name;
        const bool column = std::find(columns.begin(), columns.end(), name) != columns.end();
        const bool key = std::find(allowed.begin(), allowed.end(), name) != allowed.end();
        if (column && !key) scan.plain_column = true;
        return;
    }
    if (node->kind() == NodeKind::Call) {
        // The callee of a call by name is a function, not a column.
        const auto& call = static_cast<const CallNode&>(*node);
        // A callee given as an expression is scanned like any other subtree.
        if (call.callee->kind() != NodeKind::Variable) scanAggregates(call.callee, columns, allowed, scan);
        for (const CodeNodeSP& arg : call.args) scanAggregates(arg, columns, allowed, scan);
        return;
    }
    // Any other node kind: scan every child.
    node->forEachChild([&](const CodeNodeSP& child) { scanAggregates(child, columns, allowed, scan); });
}

// Follows the same stopping rules as scanAggregates. It returns true as soon as an aggregate or
// count(*) is found in any subtree outside lambdas and function definitions.
bool containsAggregate(const CodeNodeSP& node) {
    if (!node || node->kind() == NodeKind::Lambda || node->kind() == NodeKind::FunctionDef) return false;
    if (isCountStar(*node) || !aggregateName(*node).empty()) return true;
    bool found = false;
    // Once found is true, the short-circuit skips recursion into the remaining children.
    node->forEachChild([&](const CodeNodeSP& child) { found = found || containsAggregate(child); });
    return found;
}

}  // namespace

// The first value whose type is not VOID sets the element type and scale of the output. Every
// later value is appended to it. Example: [1.5, 2.0] gives a DOUBLE vector of two.
ConstantSP collectValues(std::vector<ConstantSP>& values, const std::string& what) {
    const auto n = static_cast<INDEX>(values.size());
    const Constant* model = nullptr;
    for (const ConstantSP& v : values) {
        if (v->getType() != DT_VOID) {
            model = v.get();
            break;
        }
    }
    // All values are VOID: no values gives an empty DOUBLE vector; otherwise the first value is
    // repeated once per entry.
    if (!model) {
        return n == 0 ? ConstantSP(Util::createVector(DT_DOUBLE, 0)) : repeat(values[0], n);
    }
    // The vector starts empty with room for n elements and grows by append.
    Vector* out = Util::createVector(model->getType(), 0, n, true, model->getTypeScale());
    // Ownership passes to hold before any append, so the vector is released if the throw below
    // fires.
    ConstantSP hold(out);
    for (const ConstantSP& v : values) {
        // A value that cannot be appended to the model's type is an error that names the
        // expression and both types.
        if (!out->append(v)) {
            throw RuntimeException("The values of " + what + " have different types: " +
                                   Util::getDataTypeString(model->getType()) + " and " + typeName(*v));
        }
    }
    return hold;
}

// Keeps references to the evaluator, view and groups, so all three must outlive the runner; key
// names and values are moved in.
GroupRunner::GroupRunner(const Evaluator& evaluator, TableView& view, Groups& groups, std::vector<std::string> key_names,
                         std::vector<ConstantSP> key_values)
    : evaluator_(evaluator),
      view_(view),
      groups_(groups),
      key_names_(std::move(key_names)),
      key_values_(std::move(key_values)) {
    // One cache slot per view column. Each slot stays empty until permuted() first fills it.
    permuted_.resize(view_.names().size());
}

// Groups must be arranged before order_vector is read, so every caller of the order goes through
// here.
const ConstantSP& GroupRunner::order() {
    groups_.arrange();
    return groups_.order_vector;
}

// Returns the view column with its rows arranged group by group, built once per column and cached.
// When groups_.sorted is set it gathers by the order vector; otherwise arrangeRows lays the rows
// out by group.
ConstantSP GroupRunner::permuted(std::size_t column) {
    if (!permuted_[column]) {
        permuted_[column] = groups_.sorted ? gather(view_.column(column), order()) : arrangeRows(view_.column(column), groups_);
    }
    return permuted_[column];
}

// Binds the view's columns, then the keys, then each table reference found in the expression. It
// evaluates the compiled expression once per group and returns one result per group, in group
// order.
std::vector<ConstantSP> GroupRunner::eachGroup(const CodeNodeSP& expression) {
    Session* session = evaluator_.heap() ? evaluator_.heap()->currentSession() : nullptr;
    const TableRefs refs = findTableRefs(expression, view_.names());
    // Keys are bound after the columns, so a key's slot is columns + k.
    std::vector<std::string> names = view_.names();
    const std::size_t columns = names.size();
    names.insert(names.end(), key_names_.begin(), key_names_.end());
    BoundExpression compiled(session, expression, names, refs.nodes);
    // Slot layout: view columns, then keys, then one slot per table-reference node.
    std::vector<ConstantSP> values(names.size() + refs.nodes.size());
    std::vector<ConstantSP> results;
    results.reserve(static_cast<std::size_t>(groups_.count));
    // Arranging here makes offset and size valid, whether or not permuted() is ever called.
    groups_.arrange();
    for (int g = 0; g < groups_.count; ++g) {
        const INDEX start = groups_.offset[static_cast<std::size_t>(g)];
        const INDEX size = groups_.size(g);
        for (std::size_t i = 0; i < columns; ++i) {
            // Only columns the compiled expression reads are sliced. Group g's rows are
            // [offset[g], offset[g] + size) of the arranged column.
            if (!compiled.reads(i)) continue;
            values[i] = static_cast<Vector&>(*permuted(i)).getSubVector(start, size);
        }
        for (std::size_t k = 0; k < key_names_.size(); ++k) {
            // A key is bound as its scalar value for group g, not as a vector.
            if (compiled.reads(columns + k)) values[columns + k] = key_values_[k]->get(g);
        }
        for (std::size_t k = 0; k < refs.nodes.size(); ++k) {
            const int column = refs.columns[k];
            // A table reference with no column index (-1) binds the group's row count as a Long.
            // One with an index binds that column's slice for the group.
            values[names.size() + k] = column < 0 ? ConstantSP(new Long(size))
                                                  : static_cast<Vector&>(*permuted(static_cast<std::size_t>(column)))
                                                        .getSubVector(start, size);
        }
        results.push_back(compiled.evaluate(evaluator_.heap(), values, evaluator_.outer()));
    }
    return results;
}

// With no groups there is nothing to run per group. The expression is evaluated once over the view
// only to learn a type and scale for an empty result.
ConstantSP GroupRunner::emptyResult(const CodeNodeSP& expression) {
    // No groups: the type comes from the expression over no rows.
    DATA_TYPE type = DT_DOUBLE;
    int scale = 0;
    try {
        ConstantSP value = evaluator_.over(expression, view_);
        // VOID and ANY results, and any exception thrown, leave the type at DOUBLE with scale 0.
        if (value->getType() != DT_VOID && value->getType() != DT_ANY) {
            type = value->getType();
            scale = value->getTypeScale();
        }
    } catch (const std::exception&) {
        type = DT_DOUBLE;
    }
    return ConstantSP(Util::createVector(type, 0, 0, true, scale));
}

// Evaluates the whole expression in each group. Every group must give a scalar; a vector or other
// form in any group is an error naming that form. The scalars are then joined by collectValues.
ConstantSP GroupRunner::perGroup(const CodeNodeSP& expression) {
    if (groups_.count == 0) return emptyResult(expression);
    std::vector<ConstantSP> results = eachGroup(expression);
    for (const ConstantSP& r : results) {
        if (!r->isScalar()) {
            throw RuntimeException("In a group by query, " + expression->getScript() +
                                   " must give one value per group, not a " + Util::getDataFormString(r->getForm()));
        }
    }
    return collectValues(results, expression->getScript());
}

// Splits the expression into aggregate subtrees and the expression around them. Each aggregate
// becomes one vector with a value per group, and the outer part is then evaluated once over those
// vectors and the key vectors. Example: with 3 groups, sum(x)/count(*) gives a 3-element sum
// vector and a 3-element size vector, and the division runs element-wise on them.
ConstantSP GroupRunner::aggregate(const CodeNodeSP& expression) {
    if (groups_.count == 0) return emptyResult(expression);
    AggregateScan scan;
    scanAggregates(expression, view_.names(), key_names_, scan);
    // A non-key column read outside any aggregate has no single per-group value from the vectors,
    // so the whole expression goes group by group.
    if (scan.plain_column) return perGroup(expression);
    std::vector<ConstantSP> subtree_values;
    for (const CodeNodeSP& node : scan.nodes) {
        ConstantSP value;
        if (isCountStar(*node)) {
            // count(*) is the row count of each group.
            value = groupSizes(groups_);
        } else {
            const auto& call = static_cast<const CallNode&>(*node);
            // One-pass path: a single row-wise argument with no aggregate inside is evaluated once
            // over all rows and handed to groupAggregate with the groups.
            if (call.args.size() == 1 && rowWise(*call.args[0]) && !containsAggregate(call.args[0])) {
                value = groupAggregate(aggregateName(*node), evaluator_.over(call.args[0], view_), groups_);
            }
            // Reached when the one-pass path was not taken or groupAggregate gave an empty handle;
            // the aggregate alone is then run group by group.
            if (!value) value = perGroup(node);
        }
        subtree_values.push_back(value);
    }
    // What is left around the aggregates sees the keys and the per-group aggregates.
    Session* session = evaluator_.heap() ? evaluator_.heap()->currentSession() : nullptr;
    // Keys are bound by name as whole per-group vectors, and each aggregate node is bound as a
    // subtree with the matching entry of subtree_values.
    BoundExpression compiled(session, expression, key_names_, scan.aggregates);
    std::vector<ConstantSP> values;
    for (std::size_t k = 0; k < key_names_.size(); ++k) values.push_back(key_values_[k]);
    values.insert(values.end(), subtree_values.begin(), subtree_values.end());
    ConstantSP result = compiled.evaluate(evaluator_.heap(), values, evaluator_.outer());
    // A scalar result, such as a constant item like 1 that reads no column, is repeated once per
    // group.
    if (result->isScalar()) return repeat(result, groups_.count);
    // Anything else must be a vector with exactly one element per group.
    if (!result->isVector() || result->size() != groups_.count) {
        throw RuntimeException("In a group by query, " + expression->getScript() + " must give one value per group");
    }
    return result;
}

// Fast path for msum and mavg by name, with 2 or 3 arguments, whose registry spec is a Window
// built-in. Any mismatch returns an empty handle so perRow falls back to group-by-group
// evaluation.
ConstantSP GroupRunner::movingPerRow(const CodeNodeSP& expression) {
    if (expression->kind() != NodeKind::Call) return ConstantSP();
    const auto& call = static_cast<const CallNode&>(*expression);
    if (call.callee->kind() != NodeKind::Variable || call.args.size() < 2 || call.args.size() > 3) return ConstantSP();
    const std::string& name = static_cast<const NameNode&>(*call.callee).name;
    if (name != "mavg" && name != "msum") return ConstantSP();
    const BuiltinSpec* spec = FunctionRegistry::instance().findSpec(name);
    if (!spec || spec->kind != BuiltinKind::Window) return ConstantSP();
    // Window and minPeriods as literals only; anything else (and every error) takes the
    // general path, which reports it as the built-in does.
    long long counts[2] = {0, 0};
    // Only the window and minPeriods arguments are read here. Each must be a literal whose value
    // is a non-null integral scalar.
    for (std::size_t i = 1; i < call.args.size(); ++i) {
        if (call.args[i]->kind() != NodeKind::Literal) return ConstantSP();
        const ConstantSP value = evaluator_.plain(call.args[i]);
        if (!value->isScalar() || value->getCategory() != INTEGRAL || value->isNull()) return ConstantSP();
        counts[i - 1] = value->getLong();
    }
    const long long window = counts[0];
    // Without a third argument minPeriods equals the window. Example: msum(x, 3) gives window 3
    // and minPeriods 3; msum(x, 3, 1) gives minPeriods 1.
    const long long min_periods = call.args.size() == 3 ? counts[1] : window;
    // Requires 0 < minPeriods <= window <= INT_MAX; msum(x, 3, 4) is left to the general path.
    if (window <= 0 || window > INT_MAX || min_periods <= 0 || min_periods > window) return ConstantSP();
    const CodeNodeSP& arg = call.args[0];
    // The argument must be row-wise and free of table references, so one evaluation over all rows
    // equals the per-group slices laid end to end.
    if (!rowWise(*arg) || !findTableRefs(arg, view_.names()).nodes.empty()) return ConstantSP();
    const ConstantSP value = evaluator_.over(arg, view_);
    // The argument's value must be a plain vector with one element per grouped row; otherwise the
    // general path runs.
    if (!value->isVector() || value->getForm() != DF_VECTOR || value->size() != groups_.rows()) return ConstantSP();
    // Rows are put in group order first, so the moving kernel can restart its window at each group
    // offset.
    const ConstantSP arranged = groups_.sorted ? gather(value, order()) : arrangeRows(value, groups_);
    return builtins::movingByGroups(name, arranged, static_cast<INDEX>(window), static_cast<INDEX>(min_periods),
                                    groups_.offset);
}

// Results are in group order, matching groups_.order rather than the view's row order. A row-wise
// expression with no table references is evaluated once over all rows and rearranged.
ConstantSP GroupRunner::perRow(const CodeNodeSP& expression) {
    const INDEX n = groups_.rows();
    if (rowWise(*expression) && findTableRefs(expression, view_.names()).nodes.empty()) {
        ConstantSP value = evaluator_.over(expression, view_);
        // A scalar from that single evaluation fills every row.
        if (value->isScalar()) return repeat(value, n);
        if (value->size() != n) {
            throw RuntimeException("In a context by query, " + expression->getScript() +
                                   " must give one value per row or per group");
        }
        // The per-row vector is in view order and is moved into group order, the same way
        // permuted() arranges columns.
        return groups_.sorted ? gather(value, order()) : arrangeRows(value, groups_);
    }
    if (groups_.count == 0) return emptyResult(expression);
    // Tried before the group-by-group loop, since it covers every group in one pass.
    if (ConstantSP value = movingPerRow(expression)) return value;
    std::vector<ConstantSP> results = eachGroup(expression);
    bool all_scalars = true;
    for (int g = 0; g < groups_.count; ++g) {
        const ConstantSP& r = results[static_cast<std::size_t>(g)];
        if (r->isScalar()) continue;
        all_scalars = false;
        // Each group's result must be a scalar or a vector of exactly that group's size.
        if (!r->isVector() || r->size() != groups_.size(g)) {
            throw RuntimeException("In a context by query, " + expression->getScript() +
                                   " must give one value per row or per group: a group of " +
                                   std::to_string(groups_.size(g)) + " rows got " + std::to_string(r->size()));
        }
    }
    // Every group gave a scalar: each row takes its group's value. Example: groups of 2 and 3 rows
    // with results [a, b] build group_of_row [0, 0, 1, 1, 1] and give [a, a, b, b, b].
    if (all_scalars) {
        ConstantSP per_group = collectValues(results, expression->getScript());
        // Indexed by position in group order, which is the same order as the result rows.
        Positions group_of_row(static_cast<std::size_t>(n));
        for (int g = 0; g < groups_.count; ++g) {
            for (INDEX i = groups_.offset[static_cast<std::size_t>(g)]; i < groups_.offset[static_cast<std::size_t>(g) + 1];
                 ++i) {
                group_of_row[static_cast<std::size_t>(i)] = g;
            }
        }
        return per_group->get(positionVector(group_of_row));
    }
    // Mixed results: the type comes from the first non-scalar result whose type is not VOID.
    const ConstantSP* model = nullptr;
    for (const ConstantSP& r : results) {
        if (r->getType() != DT_VOID && !r->isScalar()) {
            model = &r;
            break;
        }
    }
    Vector* out = Util::createVector((*model)->getType(), 0, n, true, (*model)->getTypeScale());
    ConstantSP hold(out);
    for (int g = 0; g < groups_.count; ++g) {
        ConstantSP part = results[static_cast<std::size_t>(g)];
        // A scalar in a mixed result is repeated to fill its group, so the output has one value
        // per row.
        if (part->isScalar()) part = repeat(part, groups_.size(g));
        if (!out->append(part)) {
            throw RuntimeException("The values of " + expression->getScript() + " have different types: " +
                                   typeName(**model) + " and " + typeName(*part));
        }
    }
    return hold;
}

namespace {

// One select-list entry: the expression to evaluate and the column name it gets before
// settleNames.
struct Item {
    CodeNodeSP expr;
    std::string name;
};

// Star expands to a name node for each view column, in view order. An alias keeps its expression
// and takes the alias as its name; any other column takes columnName.
std::vector<Item> selectItems(const SqlNode& query, const TableView& view) {
    std::vector<Item> items;
    for (const CodeNodeSP& column : query.columns) {
        if (column->kind() == NodeKind::Star) {
            for (const std::string& name : view.names()) items.push_back({CodeNodeSP(new NameNode(name)), name});
        } else if (column->kind() == NodeKind::Alias) {
            const auto& alias = static_cast<const AliasNode&>(*column);
            items.push_back({alias.expr, alias.alias});
        } else {
            items.push_back({column, columnName(*column)});
        }
    }
    return items;
}

// Empty names become colN (N the position); a repeated name gets _1, _2, ...
void settleNames(std::vector<std::string>& names) {
    // taken holds final names, so a generated name can still be bumped again. Example: a, a, a_1
    // becomes a, a_1, a_1_1, and an empty third name becomes col2, counting from 0.
    std::vector<std::string> taken;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string base = names[i].empty() ? "col" + std::to_string(i) : names[i];
        std::string name = base;
        for (int k = 1; std::find(taken.begin(), taken.end(), name) != taken.end(); ++k) {
            name = base + "_" + std::to_string(k);
        }
        taken.push_back(name);
        names[i] = name;
    }
}

// The query result being built: names and columns run in parallel, and every column holds rows
// values.
struct Result {
    std::vector<std::string> names;
    std::vector<ConstantSP> columns;
    std::size_t first_selected = 0;  // columns before it are group keys
    ConstantSP source;               // view positions of the rows; empty when rows are groups
    bool scalars = false;            // every select item gave a scalar (no grouping)
    INDEX rows = 0;

    // Picks the given positions from every column and from source, in the given order, so one call
    // both filters and reorders rows.
    void keep(const ConstantSP& positions) {
        for (ConstantSP& c : columns) c = c->get(positions);
        if (source) source = source->get(positions);
        rows = positions->size();
    }
};

// Evaluates the count without the view; it must be a non-null integral scalar. Values beyond
// ±INT_MAX are rejected before narrowing to INDEX.
INDEX countValue(const Evaluator& evaluator, const CodeNodeSP& node, const char* clause) {
    ConstantSP value = evaluator.plain(node);
    if (!value->isScalar() || value->getCategory() != INTEGRAL || value->isNull()) {
        throw RuntimeException(std::string("The ") + clause + " count must be an integer, not " + value->getString());
    }
    const long long count = value->getLong();
    if (count > INT_MAX || count < -INT_MAX) throw RuntimeException(std::string("The ") + clause + " count is too large");
    return static_cast<INDEX>(count);
}

// Positions [begin, end) of n rows chosen by limit n (negative: the last rows), limit m, n
// or top m:n.
void window(const Evaluator& evaluator, const SqlNode& query, INDEX n, INDEX& begin, INDEX& end) {
    // limit is applied first and top then works inside the range limit left. Example: n = 10 with
    // limit -3 gives [7, 10); limit 8, 5 gives [8, 10).
    begin = 0;
    end = n;
    if (!query.limit.empty()) {
        if (query.limit.size() == 1) {
            const INDEX count = countValue(evaluator, query.limit[0], "limit");
            if (count >= 0) {
                end = std::min(count, n);
            } else {
                begin = std::max<INDEX>(0, n + count);
            }
        } else {
            const INDEX offset = countValue(evaluator, query.limit[0], "limit");
            const INDEX count = countValue(evaluator, query.limit[1], "limit");
            if (offset < 0 || count < 0) throw RuntimeException("limit m, n needs counts that are not negative");
            // Both ends are clamped to n, so an offset past the end gives an empty range.
            begin = std::min(offset, n);
            end = std::min<INDEX>(n, begin + count);
        }
    }
    if (!query.top.empty()) {
        INDEX top_begin = 0;
        INDEX top_end;
        if (query.top.size() == 1) {
            top_end = countValue(evaluator, query.top[0], "top");
        } else {
            top_begin = countValue(evaluator, query.top[0], "top");
            top_end = countValue(evaluator, query.top[1], "top");
        }
        if (top_begin < 0 || top_end < 0) throw RuntimeException("top needs counts that are not negative");
        // top m:n takes rows m up to n of the current range. Example: n = 10, no limit, top 2:5
        // gives [2, 5); when m exceeds n, begin is capped at end and the range is empty.
        const INDEX size = end - begin;
        end = begin + std::min(size, top_end);
        begin += std::min(std::min(size, top_end), top_begin);
    }
}

// Positions begin, begin+1, ..., end-1, or an empty vector when end <= begin.
ConstantSP rangeVector(INDEX begin, INDEX end) {
    Positions positions;
    for (INDEX i = begin; i < end; ++i) positions.push_back(i);
    return positionVector(positions);
}

// The value must be LOGICAL and either a scalar, which applies to every row, or have exactly n
// elements. Positions whose value is neither 0 nor CHAR_MIN are appended to kept in ascending
// order and returned as a vector.
ConstantSP truthMask(const ConstantSP& value, INDEX n, const CodeNodeSP& node, Positions& kept) {
    if (value->getCategory() != LOGICAL || (!value->isScalar() && value->size() != n)) {
        throw RuntimeException("having must give BOOL values, one per group or per row: " + node->getScript());
    }
    for (INDEX i = 0; i < n; ++i) {
        const char v = value->isScalar() ? value->getBool() : value->getBool(i);
        if (v != 0 && v != CHAR_MIN) kept.push_back(i);
    }
    return positionVector(kept);
}

// Each item is evaluated once over the whole view. The first vector sets the row count, and every
// later vector must match it.
void plainSelect(const Evaluator& evaluator, TableView& view, const std::vector<Item>& items, Result& result) {
    INDEX rows = -1;
    std::string first_vector;
    for (const Item& item : items) {
        ConstantSP value = evaluator.over(item.expr, view);
        if (!value->isScalar() && !value->isVector()) {
            throw RuntimeException("A select column must give a scalar or a vector, not a " +
                                   Util::getDataFormString(value->getForm()) + ": " + item.expr->getScript());
        }
        if (value->isVector()) {
            if (rows < 0) {
                rows = value->size();
                first_vector = item.expr->getScript();
            } else if (value->size() != rows) {
                throw RuntimeException("The columns of a query must have one length: " + first_vector + " gives " +
                                       std::to_string(rows) + " rows and " + item.expr->getScript() + " gives " +
                                       std::to_string(value->size()));
            }
        }
        result.names.push_back(item.name);
        result.columns.push_back(value);
    }
    // With no vector item the result is one row and scalars is set, which lets exec return a
    // single value.
    result.scalars = rows < 0;
    result.rows = rows < 0 ? 1 : rows;
    for (ConstantSP& c : result.columns) {
        // Scalars are repeated so every column has rows elements.
        if (c->isScalar()) c = repeat(c, result.rows);
    }
    // source is set only when the rows line up one to one with the view rows. order by can then
    // read view columns through it.
    if (!result.scalars && rows == view.size()) result.source = rangeVector(0, rows);
}

// The group by keys: final names, expressions with any alias removed, and values over the view.
struct Keys {
    std::vector<std::string> names;
    std::vector<CodeNodeSP> exprs;
    std::vector<ConstantSP> values;  // over the view's rows
};

// An alias gives the key's name; otherwise columnName does. A key containing an aggregate is
// rejected, and each key is evaluated once over the whole view.
Keys groupKeys(const Evaluator& evaluator, TableView& view, const SqlNode& query) {
    Keys keys;
    for (const CodeNodeSP& key : query.group_by) {
        CodeNodeSP expr = key;
        std::string name;
        if (key->kind() == NodeKind::Alias) {
            expr = static_cast<const AliasNode&>(*key).expr;
            name = static_cast<const AliasNode&>(*key).alias;
        } else {
            name = columnName(*key);
        }
        if (containsAggregate(expr)) throw RuntimeException("A grouping key cannot use an aggregate: " + key->getScript());
        keys.exprs.push_back(expr);
        keys.names.push_back(name);
        keys.values.push_back(evaluator.over(expr, view));
    }
    return keys;
}

// One result row per group. The key columns come first, then one column per item from aggregate(),
// then having filters the groups.
void groupSelect(const Evaluator& evaluator, TableView& view, const SqlNode& query, const std::vector<Item>& items,
                 Result& result) {
    for (const CodeNodeSP& column : query.columns) {
        if (column->kind() == NodeKind::Star) throw RuntimeException("select * cannot be used with group by");
    }
    Keys keys = groupKeys(evaluator, view, query);
    Groups groups = makeGroups(keys.values, view.size());
    // groups.first holds each group's first row, and each key's value is read at that row.
    const ConstantSP at = positionVector(groups.first);
    std::vector<ConstantSP> key_columns;
    for (const ConstantSP& v : keys.values) key_columns.push_back(v->isScalar() ? repeat(v, groups.count) : v->get(at));
    std::vector<std::string> key_names = keys.names;
    // Names are settled before the runner is built, so item expressions see the same key names the
    // result shows.
    settleNames(key_names);
    GroupRunner runner(evaluator, view, groups, key_names, key_columns);

    for (std::size_t k = 0; k < key_names.size(); ++k) {
        result.names.push_back(key_names[k]);
        result.columns.push_back(key_columns[k]);
    }
    // Columns before this index are keys. execShape drops them.
    result.first_selected = key_names.size();
    for (const Item& item : items) {
        // A selected key is already in the result.
        bool is_key = false;
        for (std::size_t k = 0; k < keys.exprs.size(); ++k) {
            // An item counts as a key only if both its tree and its name match the settled key
            // name.
            if (item.expr->sameTree(*keys.exprs[k]) && item.name == key_names[k]) is_key = true;
        }
        // select skips it because the key column is already there. exec keeps it, since exec drops
        // the key columns.
        if (is_key && query.sql_kind == SqlKind::Select) continue;
        result.names.push_back(item.name);
        result.columns.push_back(runner.aggregate(item.expr));
    }
    result.rows = groups.count;
    // having goes through aggregate, so it may use keys and aggregates. The result is filtered
    // only when at least one group fails.
    if (query.having) {
        Positions kept;
        ConstantSP positions = truthMask(runner.aggregate(query.having), groups.count, query.having, kept);
        if (static_cast<INDEX>(kept.size()) != groups.count) result.keep(positions);
    }
}

// One result row per view row, in group order, with the rows inside each group sorted by csort
// when given. having and a per-group limit or top then choose rows within each group.
void contextSelect(const Evaluator& evaluator, TableView& view, const SqlNode& query, const std::vector<Item>& items,
                   Result& result) {
    Keys keys = groupKeys(evaluator, view, query);
    Groups groups = makeGroups(keys.values, view.size());
    if (!query.csort.empty()) {
        std::vector<ConstantSP> sort_keys;
        std::vector<bool> ascending;
        for (const SqlOrderKey& key : query.csort) {
            sort_keys.push_back(evaluator.over(key.expr, view));
            ascending.push_back(key.ascending);
        }
        // csort keys are evaluated over the view's rows and sort only within each group, never
        // across groups.
        sortWithinGroups(groups, sort_keys, ascending);
    }
    groups.arrange();
    // No keys are bound, so context by expressions see only the view's columns.
    GroupRunner runner(evaluator, view, groups, {}, {});
    for (const Item& item : items) {
        result.names.push_back(item.name);
        result.columns.push_back(runner.perRow(item.expr));
    }
    const INDEX n = view.size();
    result.rows = n;
    // order_vector maps each result row, in group order, back to its view row. orderResult uses it
    // to read view columns.
    result.source = groups.order_vector;

    // having, then the per-group window, each over the rows of every group in turn.
    if (!query.having && query.limit.empty() && query.top.empty()) return;
    // keep marks rows by their position in group order; all rows start as kept.
    std::vector<char> keep(static_cast<std::size_t>(n), 1);
    if (query.having) {
        Positions kept;
        // having is per row here, and a scalar from a group marks that whole group.
        truthMask(runner.perRow(query.having), n, query.having, kept);
        std::fill(keep.begin(), keep.end(), 0);
        for (INDEX i : kept) keep[static_cast<std::size_t>(i)] = 1;
    }
    Positions kept;
    for (int g = 0; g < groups.count; ++g) {
        Positions rows;
        for (INDEX i = groups.offset[static_cast<std::size_t>(g)]; i < groups.offset[static_cast<std::size_t>(g) + 1]; ++i) {
            if (keep[static_cast<std::size_t>(i)]) rows.push_back(i);
        }
        INDEX begin;
        INDEX end;
        // The limit and top counts are re-evaluated for each group and cut that group's surviving
        // rows. Example: limit 2 over groups of 3 and 1 rows keeps 2 rows and 1 row.
        window(evaluator, query, static_cast<INDEX>(rows.size()), begin, end);
        kept.insert(kept.end(), rows.begin() + begin, rows.begin() + end);
    }
    // Rows are dropped only when the kept count is below n.
    if (static_cast<INDEX>(kept.size()) != n) result.keep(positionVector(kept));
}

// Order keys may name result columns, which are already settled, or view columns. View columns are
// read through source, and an empty handle is bound when the result has no source.
void orderResult(const Evaluator& evaluator, TableView& view, const SqlNode& query, Result& result) {
    if (query.order_by.empty()) return;
    std::vector<std::string> names = result.names;
    names.insert(names.end(), view.names().begin(), view.names().end());
    std::vector<ConstantSP> keys;
    std::vector<bool> ascending;
    for (const SqlOrderKey& key : query.order_by) {
        keys.push_back(evaluator.bound(key.expr, names, [&](std::size_t i) -> ConstantSP {
            if (i < result.names.size()) return result.columns[i];
            if (!result.source) return ConstantSP();
            return view.column(i - result.names.size())->get(result.source);
        }));
        ascending.push_back(key.ascending);
    }
    // sortOrder yields the row order for all keys and directions, and keep applies it to every
    // column and to source.
    result.keep(positionVector(sortOrder(keys, ascending, result.rows)));
}

// exec drops the key columns. One remaining column gives that column itself, or its single value
// when every item gave a scalar.
ConstantSP execShape(Heap* heap, Result& result) {
    std::vector<ConstantSP> columns(result.columns.begin() + static_cast<std::ptrdiff_t>(result.first_selected),
                                    result.columns.end());
    if (columns.size() == 1) {
        if (result.scalars && result.rows == 1) return columns[0]->get(0);
        return columns[0];
    }
    // Several columns of one type, none of them literal, ANY or decimal, form a matrix; otherwise,
    // including when there are no columns, the result is an ANY vector of the columns.
    bool one_type = !columns.empty();
    for (const ConstantSP& c : columns) {
        one_type = one_type && c->getType() == columns[0]->getType() && c->getCategory() != LITERAL &&
                   c->getType() != DT_ANY && !isDecimalType(c->getType());
    }
    if (one_type) return OperatorImp::matrix(heap, columns);
    return ConstantSP(new AnyVector(std::move(columns)));
}

}  // namespace

// Builds the view from from and where, runs the select list under the query's grouping, then
// names, order by, top and limit. Returns a table for select, or the exec shape.
ConstantSP runSelect(Heap* heap, const SqlNode& query, const EvalScope* outer) {
    Evaluator evaluator(heap, outer);
    TableView view;
    if (query.from) {
        view = TableView(queryTable(evaluator, query, false), ConstantSP());
        view = applyWhere(evaluator, std::move(view), query.where);
    } else if (!query.where.empty() || query.grouping != SqlGrouping::None) {
        // A query with no from keeps an empty default view, so plainSelect evaluates the items
        // with no columns to read.
        throw RuntimeException("A query without from cannot have where, group by or context by");
    }
    const std::vector<Item> items = selectItems(query, view);
    Result result;
    switch (query.grouping) {
        case SqlGrouping::None: plainSelect(evaluator, view, items, result); break;
        case SqlGrouping::GroupBy: groupSelect(evaluator, view, query, items, result); break;
        case SqlGrouping::ContextBy: contextSelect(evaluator, view, query, items, result); break;
    }
    // Only group by puts key columns ahead of the items, so every other grouping starts exec's
    // columns at 0.
    if (query.grouping != SqlGrouping::GroupBy) result.first_selected = 0;
    // Settling the full list also renames an item that clashes with a key. Example: a key sym and
    // a different item named sym gives sym_1.
    settleNames(result.names);
    orderResult(evaluator, view, query, result);
    // context by has already applied limit and top per group. Other queries apply them to the
    // ordered result, so a limit follows order by.
    if (query.grouping != SqlGrouping::ContextBy && (!query.limit.empty() || !query.top.empty())) {
        INDEX begin;
        INDEX end;
        window(evaluator, query, result.rows, begin, end);
        if (begin != 0 || end != result.rows) result.keep(rangeVector(begin, end));
    }
    if (query.sql_kind == SqlKind::Exec) return execShape(heap, result);
    return ConstantSP(new BasicTable(result.names, result.columns));
}

}  // namespace kva::sql
