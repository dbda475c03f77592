// The built-in function registry: one row per function, registered once at engine start.
#pragma once

#include <string>
#include <vector>

#include "kva/core/api.h"
#include "kva/fwd.h"

namespace kva {

/// The one calling signature of every built-in body.
using BuiltinBody = ConstantSP (*)(Heap* heap, std::vector<ConstantSP>& args);

enum class BuiltinKind { Scalar, Vector, Aggregate, Window, System, HigherOrder, Operator };

/// One table row: a family file lists these and registers them in one call.
struct BuiltinSpec {
    const char* name;
    BuiltinBody body;
    int min_args;
    int max_args;  // -1: any number
    BuiltinKind kind;
    const char* doc;
};

/// Name -> definition. Lookups are lock-free after start-up; registration happens once.
class KVA_API FunctionRegistry {
public:
    static FunctionRegistry& instance();

    /// Register one row; throws RuntimeException on a duplicate name.
    void add(const BuiltinSpec& spec);
    void addAll(const BuiltinSpec* specs, std::size_t count);
    /// Register an alias that shares an existing row's body.
    void addAlias(const std::string& alias, const std::string& name);
    /// The definition of a name, or an empty handle.
    FunctionDefSP find(const std::string& name) const;
    const BuiltinSpec* findSpec(const std::string& name) const;
    std::vector<std::string> names() const;
    std::size_t size() const;

private:
    FunctionRegistry();
    struct Impl;
    Impl* impl_;
};

/// Register every family in a fixed order; called once by the runtime.
void registerAllBuiltins(FunctionRegistry& registry);

/// Throw IllegalArgumentException with the shared arity message for a function.
[[noreturn]] void throwArgumentCount(const std::string& function_name, int min_args, int max_args, int given);
/// Throw IllegalArgumentException naming the function and the bad argument position.
[[noreturn]] void throwArgumentError(const std::string& function_name, int position, const std::string& expectation);

}  // namespace kva
