// FunctionDef: the function value's constant answers and its fixed-argument call forms.
#include "kva/runtime/function_def.h"

namespace kva {

namespace {
// Counts the parameters without a default value; null entries are skipped, so they are not
// required.
int requiredParams(const std::vector<ParamSP>& params) {
    int required = 0;
    for (const ParamSP& p : params)
        if (!p.isNull() && !p->hasDefaultValue()) ++required;
    return required;
}
}  // namespace

// max_params_ of −1 marks a variadic function with no upper bound on arguments.
FunctionDef::FunctionDef(FUNCTIONDEF_TYPE kind, const std::string& name, const std::vector<ParamSP>& params,
                         bool has_return_value, bool aggregation, bool sequential, bool variadic)
    : Constant(DF_SCALAR, DT_FUNCTIONDEF, SYSTEM),
      kind_(kind),
      name_(name),
      params_(params),
      min_params_(requiredParams(params)),
      max_params_(variadic ? -1 : static_cast<int>(params.size())),
      has_return_value_(has_return_value),
      aggregation_(aggregation),
      sequential_(sequential),
      variadic_(variadic) {}

FunctionDef::~FunctionDef() = default;

// The name is qualified as module::name only when a module is set.
std::string FunctionDef::getScript() const { return module_.empty() ? name_ : module_ + "::" + name_; }

// Wraps this object itself rather than a copy, and getInstance returns the same.
ConstantSP FunctionDef::getValue() const { return ConstantSP(const_cast<FunctionDef*>(this)); }

ConstantSP FunctionDef::getInstance() const { return getValue(); }

// The one- and two-argument forms pack their arguments into a vector and forward to the vector
// overload.
ConstantSP FunctionDef::call(Heap* heap, const ConstantSP& a) {
    std::vector<ConstantSP> arguments{a};
    return call(heap, arguments);
}

ConstantSP FunctionDef::call(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    std::vector<ConstantSP> arguments{a, b};
    return call(heap, arguments);
}

void FunctionDef::registerRapidorImplementation(void*) {
    throw RuntimeException("registerRapidorImplementation not implemented.");
}

void* FunctionDef::getNativeImplementation() const {
    throw RuntimeException(getScript() +
                           " is not a function that have a JIT-compatible implementation or can be JIT-compiled.");
}

}  // namespace kva
