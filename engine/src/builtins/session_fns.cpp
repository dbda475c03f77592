// Functions that act on the calling session: print.
#include <iostream>

#include "arg_check_internal.h"
#include "families_internal.h"
#include "kva/runtime/output.h"
#include "kva/runtime/session.h"

namespace kva::builtins {

namespace {

// One line per argument on the session's output; without a session, on standard output.
ConstantSP printFn(Heap* heap, Args& args) {
    Session* session = heap ? heap->currentSession() : nullptr;
    OutputSP output = session ? session->getOutput() : OutputSP();
    for (const ConstantSP& value : args) {
        const std::string text = value.isNull() ? std::string() : value->getString();
        if (output)
            output->print(text);
        else if (!session)
            std::cout << text << '\n';
    }
    return Expression::void_;
}

constexpr BuiltinSpec SESSION_FUNCTIONS[] = {
    {"print", printFn, 0, -1, BuiltinKind::System, "Write each argument's text as one line to the session's output."},
};

}  // namespace

void registerSessionFunctions(FunctionRegistry& registry) {
    registry.addAll(SESSION_FUNCTIONS, std::size(SESSION_FUNCTIONS));
}

}  // namespace kva::builtins
