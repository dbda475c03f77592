// Functions written in the script language (def, anonymous def, lambda), partial
// applications, and the operator functions the session resolves by key.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kva/core/api.h"
#include "kva/runtime/function_def.h"

namespace kva {

namespace eval {
struct FunctionCode;
}

/// A def or lambda: compiled body, parameters with defaults and mutable flags.
///
/// Calls bind positional arguments; an omitted argument (the nothing value) or a missing
/// trailing one takes the parameter's default, and an omitted one without a default is the
/// nothing value. Fewer arguments than the last parameter without a default, or more than
/// there are parameters, throw the shared arity error. Defaults are evaluated once, when
/// the definition runs; a mutable parameter receives a copy of its default.
class KVA_API UserFunction : public FunctionDef {
public:
    UserFunction(std::shared_ptr<const eval::FunctionCode> code, const std::vector<ParamSP>& params);
    ~UserFunction() override;

    using FunctionDef::call;
    ConstantSP call(Heap* heap, std::vector<ConstantSP>& arguments) override;
    /// The definition's syntax tree (a CODE value).
    ConstantSP getBody() const override;
    /// The name, or the definition's text for an anonymous function.
    std::string getScript() const override;
    std::string getString() const override { return getScript(); }

    const eval::FunctionCode& code() const { return *code_; }

private:
    std::shared_ptr<const eval::FunctionCode> code_;
};

/// f{a, , c}: a function with some arguments fixed. Empty handles in bound are holes that
/// the call's arguments fill from the left; further call arguments follow the bound ones.
class KVA_API PartialFunction : public FunctionDef {
public:
    PartialFunction(const FunctionDefSP& target, std::vector<ConstantSP> bound);
    ~PartialFunction() override;

    using FunctionDef::call;
    ConstantSP call(Heap* heap, std::vector<ConstantSP>& arguments) override;
    std::string getScript() const override;
    std::string getString() const override { return getScript(); }

    const FunctionDefSP& target() const { return target_; }
    const std::vector<ConstantSP>& boundArguments() const { return bound_; }

private:
    FunctionDefSP target_;
    std::vector<ConstantSP> bound_;
    int holes_;
};

/// An operator as a function value (kind FT_OPERATOR): unary ones take one argument.
class KVA_API OperatorFunction : public FunctionDef {
public:
    using Body = ConstantSP (*)(Heap*, const ConstantSP&, const ConstantSP&);

    /// symbol is the operator as written ("+", "\\"); name its function name ("add").
    OperatorFunction(const std::string& name, const std::string& symbol, int arity, Body body);
    ~OperatorFunction() override;

    using FunctionDef::call;
    ConstantSP call(Heap* heap, std::vector<ConstantSP>& arguments) override;
    ConstantSP call(Heap* heap, const ConstantSP& a) override;
    ConstantSP call(Heap* heap, const ConstantSP& a, const ConstantSP& b) override;

    const std::string& symbol() const { return symbol_; }
    int arity() const { return arity_; }

private:
    std::string symbol_;
    int arity_;
    Body body_;
};

}  // namespace kva
