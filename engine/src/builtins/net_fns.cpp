// Remote-session functions: xdb, remoteRun, and runSQL (the function a client calls on the server).
#include <unordered_map>

#include "arg_check_internal.h"
#include "families_internal.h"
#include "kva/container/dictionary.h"
#include "kva/ops/operator_imp.h"
#include "kva/runtime/session.h"

namespace kva::builtins {

namespace {

ConstantSP xdbFn(Heap* heap, Args& args) { return OperatorImp::xdb(heap, args); }

ConstantSP remoteRunFn(Heap* heap, Args& args) { return OperatorImp::remoteRun(heap, args); }

// The SQL text runs in the calling session with the variables of vars defined first.
ConstantSP runSqlFn(Heap* heap, Args& args) {
    // Argument 1 must be a non-null STRING scalar. A SYMBOL scalar or a vector of texts is refused
    // here before any session is looked up.
    if (!args[0] || !args[0]->isScalar() || args[0]->getType() != DT_STRING) argumentError("runSQL", 1, "a STRING scalar");
    Session* session = heap ? heap->currentSession() : nullptr;
    // Without a heap or a current session there is nowhere to define the variables or run the
    // text, so the call stops with a usage error.
    if (session == nullptr) usageError("runSQL", "needs a session to run in.");
    std::unordered_map<std::string, ConstantSP> variables;
    // An omitted second argument and a VOID scalar both mean no variables. Callers can pass VOID
    // as a placeholder and still get a plain run.
    const bool has_vars = !isOmitted(args, 1) && !(args[1]->getType() == DT_VOID && args[1]->isScalar());
    if (has_vars) {
        const ConstantSP& vars = args[1];
        if (!vars->isDictionary()) argumentError("runSQL", 2, "a dictionary of variables or VOID");
        const ConstantSP keys = vars->keys();
        const ConstantSP values = vars->values();
        if (keys->getType() != DT_STRING && keys->getType() != DT_SYMBOL)
            argumentError("runSQL", 2, "a dictionary with STRING keys");
        // Keys and values are read at the same position i, so each name is bound to the value
        // stored beside it. Each name must pass Util::isVariableCandidate before anything is run,
        // so one bad key refuses the whole call.
        for (INDEX i = 0; i < keys->size(); ++i) {
            const std::string name = keys->getString(i);
            if (!Util::isVariableCandidate(name))
                usageError("runSQL", "cannot define the variable '" + name + "': not an identifier.");
            variables[name] = values->get(i);
        }
    }
    return session->run(args[0]->getString(), variables);
}

// xdb takes exactly four arguments, remoteRun at least two (max -1 means no upper bound) and
// runSQL one or two.
constexpr BuiltinSpec NET_FUNCTIONS[] = {
    {"xdb", xdbFn, 4, 4, BuiltinKind::System,
     "Connect and log in to an engine server: xdb(host, port, user, password) gives a connection handle."},
    {"remoteRun", remoteRunFn, 2, -1, BuiltinKind::System,
     "Run a script, or call a function by name with arguments, in the remote session of a connection handle."},
    {"runSQL", runSqlFn, 1, 2, BuiltinKind::System,
     "Run SQL text in the calling session, with the variables of an optional dictionary defined first."},
};

}  // namespace

void registerNetFunctions(FunctionRegistry& registry) {
    registry.addAll(NET_FUNCTIONS, std::size(NET_FUNCTIONS));
}

}  // namespace kva::builtins
