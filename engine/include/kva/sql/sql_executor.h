// The SQL executor: runs select, exec, update, delete and insert statements over tables.
//
// Scripts reach it through the evaluator's hook for SQL nodes; meta code built by sql(...)
// is the same node and runs the same way. Inside a statement a name that is a column of the
// table reads the column; other names read the variables of the scope the statement runs in.
#pragma once

#include "kva/core/api.h"
#include "kva/fwd.h"
#include "kva/script/ast.h"
#include "kva/script/eval.h"

namespace kva {

/// Run one SQL statement. scope resolves names that are not columns (null: the session's
/// top level). select gives a table, exec a vector, scalar, matrix or tuple; update,
/// delete and insert change the table in place and give the nothing value.
KVA_API ConstantSP executeSql(Heap* heap, const SqlNode& statement, const EvalScope* scope);

/// Install the executor as the evaluator of SQL nodes (done once by the built-in registry).
KVA_API void installSqlExecutor();

}  // namespace kva
