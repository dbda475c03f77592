// The register function of every built-in family; register_all.cpp calls them in order.
#pragma once

namespace kva {

// A forward declaration is enough because every function below takes the registry only by
// reference.
class FunctionRegistry;

namespace builtins {

// Each adds the spec rows of one family to the registry, as registerCastFunctions and
// registerDictSetFunctions do through addAll with their constant tables.
void registerOperatorFunctions(FunctionRegistry& registry);
void registerCastFunctions(FunctionRegistry& registry);
void registerMathFunctions(FunctionRegistry& registry);
void registerAggregateFunctions(FunctionRegistry& registry);
void registerVectorFunctions(FunctionRegistry& registry);
void registerWindowFunctions(FunctionRegistry& registry);
void registerDictSetFunctions(FunctionRegistry& registry);
void registerHigherOrderFunctions(FunctionRegistry& registry);
void registerTemporalFunctions(FunctionRegistry& registry);
void registerStringFunctions(FunctionRegistry& registry);
void registerStatFunctions(FunctionRegistry& registry);
void registerSystemFunctions(FunctionRegistry& registry);
void registerSessionFunctions(FunctionRegistry& registry);
void registerTableFunctions(FunctionRegistry& registry);
void registerMetaFunctions(FunctionRegistry& registry);
void registerNetFunctions(FunctionRegistry& registry);

}  // namespace builtins
}  // namespace kva
