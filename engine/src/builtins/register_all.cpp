// The fixed order in which the built-in families register at engine start.
#include <mutex>

#include "families_internal.h"
#include "kva/builtins/registry.h"

namespace kva {

void registerAllBuiltins(FunctionRegistry& registry) {
    // Only one registry exists; FunctionRegistry::instance() fills it on first use, so a
    // later call from start-up finds the work done.
    static std::once_flag once;
    std::call_once(once, [&registry] {
        // ORDER families: operators first; their names are the ones the others build on.
        builtins::registerOperatorFunctions(registry);
        builtins::registerCastFunctions(registry);
        builtins::registerMathFunctions(registry);
        builtins::registerAggregateFunctions(registry);
        builtins::registerVectorFunctions(registry);
        builtins::registerWindowFunctions(registry);
        builtins::registerDictSetFunctions(registry);
        builtins::registerHigherOrderFunctions(registry);
        builtins::registerTemporalFunctions(registry);
        builtins::registerStringFunctions(registry);
        builtins::registerStatFunctions(registry);
        builtins::registerSystemFunctions(registry);
        builtins::registerSessionFunctions(registry);
        builtins::registerTableFunctions(registry);
        builtins::registerMetaFunctions(registry);
        builtins::registerNetFunctions(registry);
    });
}

}  // namespace kva
