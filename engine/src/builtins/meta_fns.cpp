// Meta code built-ins: parseExpr, sqlCol, sqlColAlias, makeCall, expr, binaryExpr, unaryExpr,
// sql, eval and objByName; registering them also installs the SQL executor.
#include "arg_check_internal.h"
#include "families_internal.h"
#include "kva/builtins/registry.h"
#include "kva/container/table.h"
#include "kva/core/util.h"
#include "kva/ops/operator_imp.h"
#include "kva/runtime/function_def.h"
#include "kva/runtime/session.h"
#include "kva/runtime/shared_tables.h"
#include "kva/script/meta_code.h"
#include "kva/sql/sql_executor.h"

namespace kva::builtins {

namespace {

// An empty pointer and a DT_VOID value both count as absent. arg() in sqlFn returns an empty
// pointer for arguments past the end, so omitted trailing arguments behave like VOID.
bool isVoid(const ConstantSP& value) { return !value || value->getType() == DT_VOID; }

// Code items of an argument: nothing for VOID, one for code or a value, each element of a
// tuple (nested tuples flattened) or of a code vector.
void codeItems(const ConstantSP& value, std::vector<CodeNodeSP>& out) {
    if (isVoid(value)) return;
    // Any vector that isCode rejects is split element by element, recursively. Nested tuples
    // therefore flatten, VOID elements are skipped, and a plain value vector yields one node per
    // element.
    if (value->isVector() && !isCode(value)) {
        for (INDEX i = 0; i < value->size(); ++i) codeItems(value->get(i), out);
        return;
    }
    // Meta code or any other value becomes a single node through codeOf.
    out.push_back(codeOf(value));
}

// Sort directions: a scalar applies to every key; 0 or false is descending.
std::vector<bool> directions(const ConstantSP& value, std::size_t keys, const char* name, int position) {
    // Every key defaults to ascending.
    std::vector<bool> out(keys, true);
    if (isVoid(value)) return out;
    if (value->getCategory() != LOGICAL && value->getCategory() != INTEGRAL) {
        argumentError("sql", position, std::string("BOOL or INT sort directions for ") + name);
    }
    if (value->isScalar()) {
        // A scalar applies to all keys: false or 0 makes every key descending, and any nonzero
        // value makes every key ascending.
        std::fill(out.begin(), out.end(), value->getLong() != 0);
        return out;
    }
    // A vector must give exactly one direction per key, counted after keys are flattened.
    if (static_cast<std::size_t>(value->size()) != keys) {
        argumentError("sql", position, std::string("one sort direction per key of ") + name);
    }
    for (std::size_t i = 0; i < keys; ++i) out[i] = value->getLong(static_cast<INDEX>(i)) != 0;
    return out;
}

// Keys are flattened first, so their count is what the directions must match. With no keys the
// result is empty, and only a scalar or VOID direction is accepted.
std::vector<SqlOrderKey> orderKeys(const ConstantSP& keys, const ConstantSP& ascending, const char* name,
                                   int position) {
    std::vector<CodeNodeSP> exprs;
    codeItems(keys, exprs);
    const std::vector<bool> up = directions(ascending, exprs.size(), name, position);
    std::vector<SqlOrderKey> out;
    for (std::size_t i = 0; i < exprs.size(); ++i) out.push_back({exprs[i], up[i]});
    return out;
}

// sql(select, from, [where], [groupBy], [groupFlag], [csort], [ascSort], [having], [orderBy],
//     [ascOrder], [limit], [hint], [exec])
ConstantSP sqlFn(Heap*, Args& args) {
    // Indices past the supplied arguments yield an empty pointer, which isVoid treats as omitted.
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : ConstantSP(); };
    // The 13th argument switches to an exec query only when it is a non-VOID scalar that is true.
    const bool exec = !isVoid(arg(12)) && arg(12)->isScalar() && arg(12)->getBool() != 0;
    ObjectPtr<SqlNode> query(new SqlNode(exec ? SqlKind::Exec : SqlKind::Select));
    codeItems(arg(0), query->columns);
    // A query needs at least one select column after flattening.
    if (query->columns.empty()) argumentError("sql", 1, "select columns");

    const ConstantSP& from = args[1];
    if (isVoid(from)) argumentError("sql", 2, "a table");
    // A scalar STRING or SYMBOL is taken as a table name and becomes a name node.
    if (!isCode(from) && from->isScalar() && (from->getType() == DT_STRING || from->getType() == DT_SYMBOL)) {
        query->from = CodeNodeSP(new NameNode(from->getString()));
    } else if (isCode(from) || from->isTable()) {
        query->from = codeOf(from);
    } else {
        argumentError("sql", 2, "a table, meta code or a table name");
    }

    codeItems(arg(2), query->where);
    codeItems(arg(3), query->group_by);
    // The group flag is read only when there are group keys. An absent flag means 1 (group by),
    // and 0 means context by.
    if (!query->group_by.empty()) {
        const long long flag = isVoid(arg(4)) ? 1 : arg(4)->getLong();
        if (flag == 0) {
            query->grouping = SqlGrouping::ContextBy;
        } else if (flag == 1) {
            query->grouping = SqlGrouping::GroupBy;
        } else {
            argumentError("sql", 5, "a group flag of 1 (group by) or 0 (context by)");
        }
    }
    // The position passed for errors is the 1-based number of the direction argument: 7 for
    // ascSort here, and 10 for ascOrder below.
    query->csort = orderKeys(arg(5), arg(6), "csort", 7);
    std::vector<CodeNodeSP> having;
    codeItems(arg(7), having);
    // Several having conditions are folded left with And, so [a, b, c] becomes ((a and b) and c).
    for (const CodeNodeSP& condition : having) {
        query->having = query->having ? CodeNodeSP(new BinaryNode(BinaryOp::And, query->having, condition)) : condition;
    }
    query->order_by = orderKeys(arg(8), arg(9), "orderBy", 10);
    const ConstantSP limit = arg(10);
    if (!isVoid(limit)) {
        if (limit->getCategory() != INTEGRAL) argumentError("sql", 11, "an integer limit");
        if (limit->isScalar()) {
            // A scalar is a row count; a two-element vector is pushed as (offset, count).
            query->limit.push_back(codeOf(limit));
        } else if (limit->size() == 2) {
            query->limit.push_back(codeOf(limit->get(0)));
            query->limit.push_back(codeOf(limit->get(1)));
        } else {
            argumentError("sql", 11, "a count or two counts (offset, count)");
        }
    }
    // Called only after every clause has been filled in.
    query->updateDepth();
    // The query is returned as meta code, not run.
    return ConstantSP(new MetaCode(CodeNodeSP(query)));
}

// These wrappers pass their arguments unchanged to OperatorImp so they fit the built-in function
// signature.
ConstantSP parseExprFn(Heap* heap, Args& args) { return OperatorImp::parseExpression(heap, args); }
ConstantSP sqlColFn(Heap* heap, Args& args) { return OperatorImp::sqlCol(heap, args); }
ConstantSP sqlColAliasFn(Heap* heap, Args& args) { return OperatorImp::sqlColAlias(heap, args); }
ConstantSP makeCallFn(Heap* heap, Args& args) { return OperatorImp::makeCall(heap, args); }
ConstantSP exprFn(Heap* heap, Args& args) { return OperatorImp::expression(heap, args); }
ConstantSP evalFn(Heap* heap, Args& args) { return OperatorImp::evaluate(heap, args); }

ConstantSP binaryExprFn(Heap* heap, Args& args) { return OperatorImp::binaryExpr(heap, args); }

// unaryExpr(x, op): the operator applied to x.
ConstantSP unaryExprFn(Heap* heap, Args& args) {
    // The arguments are reordered from (x, op) to (op, x), the one-operand form that expression
    // takes.
    std::vector<ConstantSP> swapped{args[1], args[0]};
    return OperatorImp::expression(heap, swapped);
}

// The session variable or shared table of a name.
ConstantSP objByNameFn(Heap* heap, Args& args) {
    // Only a scalar STRING or SYMBOL is accepted as a name.
    if (!args[0]->isScalar() || (args[0]->getType() != DT_STRING && args[0]->getType() != DT_SYMBOL)) {
        argumentError("objByName", 1, "a STRING name");
    }
    const std::string name = args[0]->getString();
    // Without a heap or a current session, only shared tables are searched.
    Session* session = heap ? heap->currentSession() : nullptr;
    if (session) {
        // A session variable with a value takes precedence over a shared table of the same name; a
        // slot with no value falls through to the table lookup.
        if (GlobalVariable* var = session->findVariableSlot(name); var && var->value) return var->value;
    }
    if (TableSP table = SharedTables::find(name)) return table;
    // A name found in neither place raises a runtime error.
    throw RuntimeException("Can't find the object with name " + name);
}

const BuiltinSpec META_FUNCTIONS[] = {
    {"parseExpr", parseExprFn, 1, 1, BuiltinKind::System, "Parse text into meta code (a STRING vector gives a tuple)."},
    {"sqlCol", sqlColFn, 1, 4, BuiltinKind::System,
     "A column as meta code: sqlCol(name[, func, alias]) or sqlCol(name, , , qualifier); \"*\" is every column."},
    {"sqlColAlias", sqlColAliasFn, 2, 2, BuiltinKind::System, "Meta code of select columns with the given names."},
    {"makeCall", makeCallFn, 1, -1, BuiltinKind::System,
     "Meta code of calling a function; arguments that are not meta code become constants."},
    {"expr", exprFn, 2, -1, BuiltinKind::System,
     "Meta code joining operands with operators: expr(a, op, b, ...), or expr(op, a) for one operand."},
    {"binaryExpr", binaryExprFn, 3, 3, BuiltinKind::System, "Meta code of X op Y: binaryExpr(X, Y, op)."},
    {"unaryExpr", unaryExprFn, 2, 2, BuiltinKind::System, "Meta code of op applied to X: unaryExpr(X, op)."},
    {"sql", sqlFn, 2, 13, BuiltinKind::System,
     "Meta code of a query: sql(select, from, where, groupBy, groupFlag, csort, ascSort, having, orderBy, ascOrder, "
     "limit, hint, exec)."},
    {"eval", evalFn, 1, 1, BuiltinKind::System, "Run meta code in the session and return its value."},
    {"objByName", objByNameFn, 1, 2, BuiltinKind::System, "The session variable or shared table of a name."},
};

}  // namespace

void registerMetaFunctions(FunctionRegistry& registry) {
    registry.addAll(META_FUNCTIONS, std::size(META_FUNCTIONS));
    // The SQL executor is installed after the meta functions have been added to the registry.
    installSqlExecutor();
}

}  // namespace kva::builtins
