// Table views, bound evaluation, the where clause and the tests on select expressions.
#include <algorithm>
#include <climits>

#include "kva/builtins/registry.h"
#include "kva/core/scalar.h"
#include "kva/container/table.h"
#include "kva/core/util.h"
#include "kva/runtime/session.h"
#include "kva/vector/vector.h"
#include "sql_internal.h"

namespace kva::sql {

// The vector is created with size 0 and capacity n, then filled by a single appendInt; an empty
// list gives an empty INT vector.
ConstantSP positionVector(const Positions& positions) {
    const auto n = static_cast<INDEX>(positions.size());
    Vector* v = Util::createVector(DT_INT, 0, n);
    // The handle is taken before appending so the vector is released if appendInt throws.
    ConstantSP hold(v);
    if (n > 0) v->appendInt(positions.data(), n);
    return hold;
}

ConstantSP gather(const ConstantSP& value, const ConstantSP& positions) { return gatherRows(value, positions); }

ConstantSP repeat(const ConstantSP& scalar, INDEX n) {
    // A VOID scalar has no vector type of its own, so it is repeated as DOUBLE, e.g. repeat(NULL,
    // 3) gives three DOUBLE cells; the scale keeps decimal types intact.
    const DATA_TYPE type = scalar->getType() == DT_VOID ? DT_DOUBLE : scalar->getType();
    Vector* v = Util::createVector(type, n, 0, true, scalar->getTypeScale());
    ConstantSP hold(v);
    if (n > 0) v->fill(0, n, scalar);
    return hold;
}

std::string typeName(const Constant& value) { return Util::getDataTypeString(value.getType()); }

TableView::TableView(TableSP table, ConstantSP rows) : table_(std::move(table)), rows_(std::move(rows)) {
    // With rows set the view has one row per position, otherwise every table row.
    size_ = rows_ ? rows_->size() : table_->rows();
    const auto columns = static_cast<std::size_t>(table_->columns());
    names_.reserve(columns);
    for (std::size_t i = 0; i < columns; ++i) names_.push_back(table_->getColumnName(static_cast<int>(i)));
    // One empty slot per column; column() fills a slot on first use.
    cache_.resize(columns);
}

ConstantSP TableView::column(std::size_t i) {
    // The first request gathers the whole column at the view's rows; later expressions over the
    // same view reuse that vector.
    if (!cache_[i]) cache_[i] = gather(table_->getColumn(static_cast<INDEX>(i)), rows_);
    return cache_[i];
}

// positions index this view, not the table: rows_->get(positions) turns them into table positions,
// e.g. rows_ [2,5,9] with positions [0,2] gives table rows [2,9]; columns already gathered are
// narrowed by the same positions, so the new view does not gather them from the table again.
TableView TableView::narrow(const ConstantSP& positions) const {
    TableView view(table_, rows_ ? rows_->get(positions) : positions);
    for (std::size_t i = 0; i < cache_.size(); ++i) {
        if (cache_[i]) view.cache_[i] = cache_[i]->get(positions);
    }
    return view;
}

ConstantSP Evaluator::plain(const CodeNodeSP& expression) const {
    // No names are bound, so the value callback is never called.
    return bound(expression, {}, [](std::size_t) { return ConstantSP(); });
}

ConstantSP Evaluator::bound(const CodeNodeSP& expression, const std::vector<std::string>& names,
                            const std::function<ConstantSP(std::size_t)>& value) const {
    Session* session = heap_ ? heap_->currentSession() : nullptr;
    BoundExpression compiled(session, expression, names);
    std::vector<ConstantSP> values(names.size());
    // Only names the compiled expression reads are fetched, so columns it never uses are never
    // gathered; unread slots stay empty handles.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (compiled.reads(i)) values[i] = value(i);
    }
    return compiled.evaluate(heap_, values, outer_);
}

namespace {

void collectTableRefs(const CodeNodeSP& node, const std::vector<std::string>& names, TableRefs& refs) {
    // Lambda and function definition bodies are not searched, so count(*) or q.c inside them keeps
    // its ordinary meaning.
    if (!node || node->kind() == NodeKind::Lambda || node->kind() == NodeKind::FunctionDef) return;
    if (isCountStar(*node)) {
        refs.nodes.push_back(node.get());
        refs.columns.push_back(-1);
        return;
    }
    if (node->kind() == NodeKind::Member) {
        const auto& member = static_cast<const MemberNode&>(*node);
        if (member.target->kind() == NodeKind::Variable) {
            const std::string& qualifier = static_cast<const NameNode&>(*member.target).name;
            auto column = std::find(names.begin(), names.end(), member.name);
            // q.c is taken only when c is a column and q is not; with names {price, qty}, t.price
            // is recorded as column 0, while price.qty stays a member access on the price column.
            if (column != names.end() && std::find(names.begin(), names.end(), qualifier) == names.end()) {
                refs.nodes.push_back(node.get());
                refs.columns.push_back(static_cast<int>(column - names.begin()));
                return;
            }
        }
    }
    // Any other node is searched child by child, so references are recorded in tree order.
    node->forEachChild([&](const CodeNodeSP& child) { collectTableRefs(child, names, refs); });
}

}  // namespace

TableRefs findTableRefs(const CodeNodeSP& expression, const std::vector<std::string>& names) {
    TableRefs refs;
    collectTableRefs(expression, names, refs);
    return refs;
}

ConstantSP Evaluator::over(const CodeNodeSP& expression, TableView& view) const {
    Session* session = heap_ ? heap_->currentSession() : nullptr;
    const std::vector<std::string>& names = view.names();
    const TableRefs refs = findTableRefs(expression, names);
    // The referenced nodes get slots after the column names: slot names.size() + k holds the value
    // of refs.nodes[k].
    BoundExpression compiled(session, expression, names, refs.nodes);
    std::vector<ConstantSP> values(names.size() + refs.nodes.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (compiled.reads(i)) values[i] = view.column(i);
    }
    for (std::size_t k = 0; k < refs.nodes.size(); ++k) {
        const int column = refs.columns[k];
        // count(*) becomes a LONG scalar of the view's row count; q.c reads the same cached column
        // its bare name would. These slots are filled whether or not reads() reports them.
        values[names.size() + k] =
            column < 0 ? ConstantSP(new Long(view.size())) : view.column(static_cast<std::size_t>(column));
    }
    return compiled.evaluate(heap_, values, outer_);
}

bool isCountStar(const CodeNode& node) {
    if (node.kind() != NodeKind::Call) return false;
    const auto& call = static_cast<const CallNode&>(node);
    // Only the exact shape count(*) matches: a call through the plain name count with one Star
    // argument; count(x) does not.
    return call.callee->kind() == NodeKind::Variable && static_cast<const NameNode&>(*call.callee).name == "count" &&
           call.args.size() == 1 && call.args[0]->kind() == NodeKind::Star;
}

std::string aggregateName(const CodeNode& node) {
    if (node.kind() != NodeKind::Call) return std::string();
    const auto& call = static_cast<const CallNode&>(node);
    if (call.callee->kind() != NodeKind::Variable) return std::string();
    const std::string& name = static_cast<const NameNode&>(*call.callee).name;
    const BuiltinSpec* spec = FunctionRegistry::instance().findSpec(name);
    // The name is returned only when the registry marks it Aggregate; a callee that is not a plain
    // name, or a name unknown to the registry, gives empty.
    return spec && spec->kind == BuiltinKind::Aggregate ? name : std::string();
}

bool rowWise(const CodeNode& node) {
    switch (node.kind()) {
        case NodeKind::Literal: case NodeKind::Variable: case NodeKind::QualifiedName: return true;
        case NodeKind::Member: return rowWise(*static_cast<const MemberNode&>(node).target);
        case NodeKind::Unary: return rowWise(*static_cast<const UnaryNode&>(node).operand);
        case NodeKind::Cast: return rowWise(*static_cast<const CastNode&>(node).operand);
        case NodeKind::Binary: {
            const auto& b = static_cast<const BinaryNode&>(node);
            // Range and Pair are refused even when both sides are row-wise.
            if (b.op == BinaryOp::Range || b.op == BinaryOp::Pair) return false;
            return rowWise(*b.left) && rowWise(*b.right);
        }
        case NodeKind::CaseWhen: {
            bool all = true;
            // Every branch must be row-wise; once one fails, && stops checking the rest.
            node.forEachChild([&](const CodeNodeSP& child) { all = all && rowWise(*child); });
            return all;
        }
        case NodeKind::Call: {
            const auto& call = static_cast<const CallNode&>(node);
            if (call.callee->kind() != NodeKind::Variable) return false;
            const BuiltinSpec* spec =
                FunctionRegistry::instance().findSpec(static_cast<const NameNode&>(*call.callee).name);
            // Only registry Scalar or Operator built-ins qualify; user functions and unknown names
            // make the whole expression not row-wise.
            if (!spec || (spec->kind != BuiltinKind::Scalar && spec->kind != BuiltinKind::Operator)) return false;
            for (const CodeNodeSP& arg : call.args) {
                if (!rowWise(*arg)) return false;
            }
            return true;
        }
        default: return false;
    }
}

// Call names join the callee and its first argument's name recursively: avg(price) gives
// avg_price, sum(abs(x)) gives sum_abs_x, and count(*) gives count because a Star has no name.
std::string columnName(const CodeNode& node) {
    switch (node.kind()) {
        case NodeKind::Alias: return static_cast<const AliasNode&>(node).alias;
        case NodeKind::Variable: return static_cast<const NameNode&>(node).name;
        case NodeKind::Member: return static_cast<const MemberNode&>(node).name;
        case NodeKind::Call: {
            const auto& call = static_cast<const CallNode&>(node);
            if (call.callee->kind() != NodeKind::Variable) return std::string();
            std::string name = static_cast<const NameNode&>(*call.callee).name;
            if (!call.args.empty()) {
                const std::string inner = columnName(*call.args[0]);
                if (!inner.empty()) name += "_" + inner;
            }
            return name;
        }
        default: return std::string();
    }
}

TableSP queryTable(const Evaluator& evaluator, const SqlNode& query, bool for_change) {
    // clause only words the error: "from" for select and exec, "target" for the statements that
    // change a table.
    const char* clause = query.sql_kind == SqlKind::Select || query.sql_kind == SqlKind::Exec ? "from" : "target";
    ConstantSP value;
    // For a change, a plain variable name is looked up through changeable(), so the statement
    // reaches the variable's own table; without such a slot, from is evaluated as an ordinary
    // expression.
    if (for_change && query.from->kind() == NodeKind::Variable && evaluator.outer()) {
        if (ConstantSP* slot = evaluator.outer()->changeable(static_cast<const NameNode&>(*query.from).name)) {
            value = *slot;
        }
    }
    if (!value) value = evaluator.plain(query.from);
    if (!value || !value->isTable()) {
        throw RuntimeException(std::string("The ") + clause + " of a query must be a table, not " +
                               (value ? Util::getDataFormString(value->getForm()) : std::string("nothing")) + ": " +
                               query.from->getScript());
    }
    // The static_cast relies on the isTable() check above.
    return TableSP(static_cast<Table*>(value.get()));
}

// Each condition is evaluated over the view narrowed by the earlier ones, so it sees only the
// surviving rows and reuses their narrowed cached columns.
TableView applyWhere(const Evaluator& evaluator, TableView view, const std::vector<CodeNodeSP>& conditions) {
    for (const CodeNodeSP& condition : conditions) {
        ConstantSP truth = evaluator.over(condition, view);
        if (truth->getCategory() != LOGICAL || (!truth->isScalar() && !truth->isVector())) {
            throw RuntimeException("A where condition must give BOOL values, not " + typeName(*truth) + " " +
                                   Util::getDataFormString(truth->getForm()) + ": " + condition->getScript());
        }
        if (truth->isScalar()) {
            // A true scalar keeps every row; false or null empties the view.
            if (truth->isNull() || !truth->getBool()) view = view.narrow(positionVector({}));
            continue;
        }
        const INDEX n = view.size();
        // The vector must have one value per row of the current, already narrowed view.
        if (truth->size() != n) {
            throw RuntimeException("A where condition must give one value per row: " + std::to_string(truth->size()) +
                                   " values for " + std::to_string(n) + " rows: " + condition->getScript());
        }
        Positions kept;
        char buf[4096];
        // Booleans are read in chunks of at most 4096, e.g. 10000 rows as 4096, 4096 and 1808; p
        // is read rather than buf, since getBoolConst may hand back other storage.
        for (INDEX start = 0; start < n; start += 4096) {
            const int len = static_cast<int>(std::min<INDEX>(4096, n - start));
            const char* p = truth->getBoolConst(start, len, buf);
            for (int i = 0; i < len; ++i) {
                // Cells equal to 0 or CHAR_MIN drop the row.
                if (p[i] != 0 && p[i] != CHAR_MIN) kept.push_back(start + i);
            }
        }
        // When every row passes, the view is kept as it is and no narrowing or cache copying
        // happens.
        if (static_cast<INDEX>(kept.size()) != n) view = view.narrow(positionVector(kept));
    }
    return view;
}

}  // namespace kva::sql
