// SystemFunctionDef: a built-in function as a function value, running one registry row.
#pragma once

#include <string>
#include <vector>

#include "kva/builtins/registry.h"
#include "kva/core/api.h"
#include "kva/runtime/function_def.h"

namespace kva {

/// A built-in: checks the argument count against its row and runs the row's body.
/// Immutable once built; the registry hands out one shared instance per name.
class KVA_API SystemFunctionDef : public FunctionDef {
public:
    /// A definition named name that runs spec's body (an alias passes its own name).
    SystemFunctionDef(const std::string& name, const BuiltinSpec& spec);
    ~SystemFunctionDef() override;

    using FunctionDef::call;
    /// Throw the shared arity error for a wrong count, else run the body.
    ConstantSP call(Heap* heap, std::vector<ConstantSP>& arguments) override;

    BuiltinBody getBodyFunction() const { return body_; }
    BuiltinKind getKind() const { return kind_; }
    /// The one-line description of the row.
    const std::string& getDoc() const { return doc_; }

private:
    BuiltinBody body_;
    BuiltinKind kind_;
    std::string doc_;
};

}  // namespace kva
