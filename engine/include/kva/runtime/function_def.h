// FunctionDef: an engine function as a value (type FUNCTIONDEF, form SCALAR), and Param,
// one declared parameter.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kva/core/api.h"
#include "kva/core/constant.h"

namespace kva {

/// A declared parameter: its name, whether the function may modify the argument, and the
/// value used when the argument is omitted (empty when it has none).
class KVA_API Param {
public:
    explicit Param(std::string name, bool is_mutable = false, ConstantSP default_value = ConstantSP())
        : name_(std::move(name)), mutable_(is_mutable), default_(std::move(default_value)) {}

    const std::string& getName() const { return name_; }
    bool isMutable() const { return mutable_; }
    const ConstantSP& getDefaultValue() const { return default_; }
    bool hasDefaultValue() const { return !default_.isNull(); }

private:
    std::string name_;
    bool mutable_;
    ConstantSP default_;
};

/// The kinds FT_OPERATOR, FT_SYSTEMFUNC and FT_SYSTEMPROC are built in; the others are
/// user functions, procedures, partial applications and Python callables.
///
/// Immutable once built, so its value is the definition itself (valid for definitions held
/// through a handle, as every definition is). Subclasses provide call;
/// one that overrides only the list form should say `using FunctionDef::call;` to keep the
/// fixed-argument forms visible.
class KVA_API FunctionDef : public Constant {
public:
    /// The four flags: whether it returns a value, whether it aggregates, whether it must see
    /// its rows in order, and whether it takes a variable number of arguments.
    FunctionDef(FUNCTIONDEF_TYPE kind, const std::string& name, const std::vector<ParamSP>& params,
                bool has_return_value = true, bool aggregation = false, bool sequential = false,
                bool variadic = false);
    ~FunctionDef() override;

    using Constant::getScript;
    using Constant::getString;
    using Constant::getValue;

    FUNCTIONDEF_TYPE getFunctionType() const { return kind_; }
    const std::string& getName() const { return name_; }
    const std::string& getModule() const { return module_; }
    void setModule(const std::string& module) { module_ = module; }
    /// The usage text shown in help ("name(a, [b])"); empty when none was set.
    const std::string& getSyntax() const { return syntax_; }
    void setSyntax(const std::string& syntax) { syntax_ = syntax; }
    const std::vector<ParamSP>& getParams() const { return params_; }
    int getParamCount() const { return static_cast<int>(params_.size()); }
    /// Least and most arguments a call takes; -1 as the maximum means no limit.
    int getMinParamCount() const { return min_params_; }
    int getMaxParamCount() const { return max_params_; }
    void setParamCount(int min_params, int max_params) {
        min_params_ = min_params;
        max_params_ = max_params;
    }
    bool hasReturnValue() const { return has_return_value_; }
    bool isAggregation() const { return aggregation_; }
    bool isSequential() const { return sequential_; }
    /// Mark whether the function must see its rows in order; only before it is shared.
    void setSequential(bool on) { sequential_ = on; }
    /// For how many arguments an aggregate aggregates (0: any number).
    std::uint8_t getAggregationCount() const { return aggregation_count_; }
    /// Only before the definition is shared.
    void setAggregationCount(std::uint8_t count) { aggregation_count_ = count; }
    bool isVariadic() const { return variadic_; }
    /// True for user functions, procedures, partial applications and Python callables.
    bool isUserDefined() const { return kind_ > FT_SYSTEMPROC; }

    // Constant operations.
    std::string getString() const override { return name_; }
    /// module::name inside a module, else the name.
    std::string getScript() const override;
    DATA_TYPE getStorageType() const override { return DT_STRING; }
    ConstantSP getValue() const override;
    ConstantSP getInstance() const override;

    // Function operations.
    virtual ConstantSP getBody() const { return ConstantSP(); }
    virtual ConstantSP call(Heap* heap, std::vector<ConstantSP>& arguments) = 0;
    /// One argument; forwards to the list form.
    virtual ConstantSP call(Heap* heap, const ConstantSP& a);
    /// Two arguments; forwards to the list form.
    virtual ConstantSP call(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    virtual bool isJitCompiled() const { return false; }
    virtual std::pair<ConstantSP, ConstantSP> getJitSignature() const { return {ConstantSP(), ConstantSP()}; }
    virtual void registerRapidorImplementation(void* entry);
    /// The native entry of a JIT-compatible function; other functions throw.
    virtual void* getNativeImplementation() const;
    virtual ConstantSP getMetaInfo() const { return ConstantSP(); }
    virtual void clearCache() {}

private:
    FUNCTIONDEF_TYPE kind_;
    std::string name_;
    std::string module_;
    std::string syntax_;
    std::vector<ParamSP> params_;
    int min_params_;
    int max_params_;
    bool has_return_value_;
    bool aggregation_;
    bool sequential_;
    bool variadic_;
    std::uint8_t aggregation_count_ = 0;
};

}  // namespace kva
