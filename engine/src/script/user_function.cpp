// User functions, partial applications and operator functions.
#include "kva/script/user_function.h"

#include <algorithm>
#include <unordered_map>

#include "eval_internal.h"
#include "kva/builtins/registry.h"
#include "kva/ops/operator_imp.h"

namespace kva {

// Implements three callable function values. UserFunction runs compiled script code.
// PartialFunction binds some arguments of a target function, leaves null holes, and on each call
// fills the holes from the given arguments in order before forwarding. OperatorFunction wraps a
// unary or binary operator body, which operatorFunction serves as shared instances looked up by
// symbol and arity. Each constructor sets its accepted argument range through setParamCount, and
// the call methods check the count before running.
UserFunction::UserFunction(std::shared_ptr<const eval::FunctionCode> code, const std::vector<ParamSP>& params)
    : FunctionDef(FT_USERFUNC, code->name, params), code_(std::move(code)) {
    // The argument range comes from the compiled code, min_args to param_count, not from the
    // params list.
    setParamCount(code_->min_args, code_->param_count);
}

UserFunction::~UserFunction() = default;

ConstantSP UserFunction::call(Heap* heap, std::vector<ConstantSP>& arguments) {
    return eval::invokeUserFunction(heap, *this, *code_, arguments);
}

ConstantSP UserFunction::getBody() const { return code_->source; }

std::string UserFunction::getScript() const {
    if (!getName().empty()) return FunctionDef::getScript();
    // An anonymous function prints as its source node's script, or as empty text when there is no
    // source.
    return code_->source ? code_->source->getScript() : std::string();
}

namespace {

std::vector<ParamSP> partialParams(const FunctionDef& target, const std::vector<ConstantSP>& bound) {
    const std::vector<ParamSP>& all = target.getParams();
    std::vector<ParamSP> params;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Only unbound positions remain as parameters: a position past bound or holding a null
        // value is a hole. For f(a, b, c) bound as [1, hole], the parameters are b and c.
        if (i >= bound.size() || !bound[i]) params.push_back(all[i]);
    }
    return params;
}

}  // namespace

PartialFunction::PartialFunction(const FunctionDefSP& target, std::vector<ConstantSP> bound)
    : FunctionDef(FT_PARTIAL, target->getName(), partialParams(*target, bound)),
      target_(target),
      bound_(std::move(bound)),
      holes_(static_cast<int>(std::count_if(bound_.begin(), bound_.end(), [](const ConstantSP& v) { return !v; }))) {
    const int target_max = target_->getMaxParamCount();
    const int rest = std::max(0, target_max - static_cast<int>(bound_.size()));
    // Each hole must be filled, and target parameters past bound may also be given. For a
    // three-parameter target bound as [1, hole], holes_ is 1 and rest is 1, so 1 to 2 arguments. A
    // target maximum below zero keeps the maximum at -1.
    setParamCount(holes_, target_max < 0 ? -1 : holes_ + rest);
}

PartialFunction::~PartialFunction() = default;

ConstantSP PartialFunction::call(Heap* heap, std::vector<ConstantSP>& arguments) {
    const int given = static_cast<int>(arguments.size());
    if (given < holes_ || (getMaxParamCount() >= 0 && given > getMaxParamCount())) {
        throwArgumentCount(getScript(), holes_, getMaxParamCount(), given);
    }
    std::vector<ConstantSP> merged;
    merged.reserve(bound_.size() + arguments.size());
    std::size_t next = 0;
    // Holes take arguments in order and leftovers are appended, so [1, hole] called with (x, y)
    // forwards (1, x, y).
    for (const ConstantSP& value : bound_) merged.push_back(value ? value : arguments[next++]);
    while (next < arguments.size()) merged.push_back(arguments[next++]);
    return target_->call(heap, merged);
}

std::string PartialFunction::getScript() const {
    std::string text = target_->getScript() + "{";
    for (std::size_t i = 0; i < bound_.size(); ++i) {
        if (i) text += ", ";
        // Holes print as empty entries between the commas.
        if (bound_[i]) text += bound_[i]->getScript();
    }
    return text + "}";
}

namespace {

std::vector<ParamSP> operatorParams(int arity) {
    std::vector<ParamSP> params{ParamSP(new Param("X"))};
    if (arity == 2) params.emplace_back(new Param("Y"));
    return params;
}

}  // namespace

OperatorFunction::OperatorFunction(const std::string& name, const std::string& symbol, int arity, Body body)
    : FunctionDef(FT_OPERATOR, name, operatorParams(arity)), symbol_(symbol), arity_(arity), body_(body) {
    setParamCount(arity, arity);
    // The symbol goes before X when unary and between X and Y when binary, as in 'X + Y'.
    setSyntax(arity == 1 ? symbol + "X" : "X " + symbol + " Y");
}

OperatorFunction::~OperatorFunction() = default;

ConstantSP OperatorFunction::call(Heap* heap, std::vector<ConstantSP>& arguments) {
    const int given = static_cast<int>(arguments.size());
    if (given != arity_) throwArgumentCount(getName(), arity_, arity_, given);
    // A unary body still takes two arguments, with Expression::void_ as the second.
    return body_(heap, arguments[0], arity_ == 2 ? arguments[1] : Expression::void_);
}

ConstantSP OperatorFunction::call(Heap* heap, const ConstantSP& a) {
    if (arity_ != 1) throwArgumentCount(getName(), arity_, arity_, 1);
    return body_(heap, a, Expression::void_);
}

ConstantSP OperatorFunction::call(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    if (arity_ != 2) throwArgumentCount(getName(), arity_, arity_, 2);
    return body_(heap, a, b);
}

FunctionDefSP operatorFunction(const std::string& key) {
    // Built once, never freed: function values may outlive static destruction elsewhere.
    static const auto* table = [] {
        struct Row {
            const char* key;
            const char* name;
            const char* symbol;
            int arity;
            OperatorFunction::Body body;
        };
        // Keys are the symbol, '_' and the arity, so '-' gives sub for two operands and neg for
        // one; abs and pow are keyed by name, and both '!=' and '<>' give ne.
        static const Row rows[] = {
            {"+_2", "add", "+", 2, &OperatorImp::add},
            {"-_2", "sub", "-", 2, &OperatorImp::sub},
            {"*_2", "mul", "*", 2, &OperatorImp::multiply},
            {"\\_2", "ratio", "\\", 2, &OperatorImp::ratio},
            {"/_2", "div", "/", 2, &OperatorImp::divide},
            {"%_2", "mod", "%", 2, &OperatorImp::mod},
            {"-_1", "neg", "-", 1, &OperatorImp::neg},
            {"!_1", "not", "!", 1, &OperatorImp::logicalNot},
            {"<_2", "lt", "<", 2, &OperatorImp::lt},
            {"<=_2", "le", "<=", 2, &OperatorImp::le},
            {"==_2", "eq", "==", 2, &OperatorImp::equal},
            {"!=_2", "ne", "!=", 2, &OperatorImp::ne},
            {"<>_2", "ne", "<>", 2, &OperatorImp::ne},
            {">_2", "gt", ">", 2, &OperatorImp::gt},
            {">=_2", "ge", ">=", 2, &OperatorImp::ge},
            {"&_2", "bitAnd", "&", 2, &OperatorImp::bitAnd},
            {"|_2", "bitOr", "|", 2, &OperatorImp::bitOr},
            {"^_2", "bitXor", "^", 2, &OperatorImp::bitXor},
            {"&&_2", "and", "&&", 2, &OperatorImp::logicalAnd},
            {"||_2", "or", "||", 2, &OperatorImp::logicalOr},
            {"abs", "abs", "abs", 1, &OperatorImp::abs},
            {"pow", "pow", "pow", 2, &OperatorImp::power},
        };
        auto* map = new std::unordered_map<std::string, FunctionDefSP>();
        for (const Row& row : rows) {
            map->emplace(row.key, FunctionDefSP(new OperatorFunction(row.name, row.symbol, row.arity, row.body)));
        }
        return map;
    }();
    auto it = table->find(key);
    // An unknown key yields an empty FunctionDefSP; a known one returns the same shared instance
    // on every call.
    return it == table->end() ? FunctionDefSP() : it->second;
}

}  // namespace kva
