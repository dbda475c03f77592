// Entry points of the SQL executor and its hook into the script evaluator.
#include "kva/sql/sql_executor.h"

#include "sql_internal.h"

namespace kva {

namespace {

// Adapter installed for Sql nodes: the static_cast assumes it is only ever handed Sql nodes, and
// passing the scope's address lets the statement read the caller's variables.
ConstantSP evaluateSql(Heap* heap, const CodeNodeSP& node, const EvalScope& scope) {
    return executeSql(heap, static_cast<const SqlNode&>(*node), &scope);
}

}  // namespace

// Select and Exec share one runner; each other kind goes to its own runner with the same heap and
// scope.
ConstantSP executeSql(Heap* heap, const SqlNode& statement, const EvalScope* scope) {
    switch (statement.sql_kind) {
        case SqlKind::Select: case SqlKind::Exec: return sql::runSelect(heap, statement, scope);
        case SqlKind::Update: return sql::runUpdate(heap, statement, scope);
        case SqlKind::Delete: return sql::runDelete(heap, statement, scope);
        case SqlKind::Insert: return sql::runInsert(heap, statement, scope);
    }
    // Reached only when sql_kind holds a value outside the four cases above.
    throw RuntimeException("Unknown kind of SQL statement");
}

void installSqlExecutor() { setNodeEvaluator(NodeKind::Sql, evaluateSql); }

}  // namespace kva
