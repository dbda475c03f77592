// Expression nodes: names, operators, ranges, casts, indexing, members, literals of
// vectors, tuples and dictionaries, function definitions, and hooked node kinds.
#include <algorithm>
#include <array>
#include <climits>
#include <mutex>

#include "eval_internal.h"
#include "kva/builtins/registry.h"
#include "kva/container/dictionary.h"
#include "kva/container/table.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/ops/operator_imp.h"
#include "kva/runtime/shared_tables.h"
#include "kva/script/user_function.h"
#include "kva/vector/any_vector.h"
#include "kva/vector/string_vector.h"
#include "kva/vector/vector.h"

namespace kva::eval {

namespace {

// Builds text of the form "<form> of type <type>" for error messages, as used by conditionValue
// and readMember.
std::string describe(const Constant& value) {
    return Util::getDataFormString(value.getForm()) + " of type " + Util::getDataTypeString(value.getType());
}

// A name written in capitals that names a data type stands for its type code (INT, DOUBLE).
ConstantSP typeConstant(const std::string& name) {
    // Only a name that is non-empty, already all upper case and a valid variable name reaches the
    // type lookup, so "int" or "Int" never turn into type codes.
    if (name.empty() || name != Util::upper(name) || !Util::isVariableCandidate(name)) return ConstantSP();
    try {
        // Any std::exception from the lookup becomes an empty result, so callers treat the name as
        // unresolved and report an undefined variable instead.
        return ConstantSP(new Int(static_cast<int>(Util::getDataType(name))));
    } catch (const std::exception&) {
        return ConstantSP();
    }
}

// Rank of the numeric types a vector or dictionary literal widens between.
int numericRank(int type) {
    // Zero marks a non-numeric type. The ranks only order widening: CHAR is 1 and DOUBLE is 6, and
    // commonScalarType keeps the higher of two ranks.
    switch (type) {
        case DT_CHAR: return 1;
        case DT_SHORT: return 2;
        case DT_INT: return 3;
        case DT_LONG: return 4;
        case DT_FLOAT: return 5;
        case DT_DOUBLE: return 6;
        default: return 0;
    }
}

// Scalars in the system, mixed, nothing or array categories cannot fill a typed vector or
// dictionary, so commonScalarType gives up on them.
bool storableType(int type) {
    DATA_CATEGORY category = Util::getCategory(type);
    return category != SYSTEM && category != MIXED && category != NOTHING && category != ARRAY;
}

// The one type scalar items share (numbers widen, nulls fit anything); -1 when they share
// none, DT_VOID when every item is a VOID null.
int commonScalarType(const std::vector<ConstantSP>& items, int& scale) {
    // The result starts at DT_VOID so the first non-void item sets both the type and the decimal
    // scale. VOID nulls are skipped and fit any type.
    int type = DT_VOID;
    scale = 0;
    for (const ConstantSP& item : items) {
        // A missing or non-scalar item means there is no common type.
        if (!item || !item->isScalar()) return -1;
        const int t = item->getType();
        if (t == DT_VOID) continue;
        if (!storableType(t)) return -1;
        if (type == DT_VOID) {
            type = t;
            scale = item->getTypeScale();
        } else if (type != t) {
            // Two different numeric types widen to the higher rank: INT then DOUBLE gives DOUBLE.
            // INT then STRING has a zero rank on one side and gives -1.
            if (numericRank(type) && numericRank(t)) {
                if (numericRank(t) > numericRank(type)) type = t;
            } else {
                return -1;
            }
        } else if (isDecimalType(t) && item->getTypeScale() != scale) {
            // Items of the same decimal type with different scales share no type, because the
            // whole container keeps the single scale taken from the first item.
            return -1;
        }
    }
    return type;
}

}  // namespace

// The value is copied only when the smart pointer is shared (count above 1), so a write through
// the slot does not show through other holders. A null or solely held reference is left as it is.
void ensureUnique(ConstantSP& ref) {
    if (ref && ref.count() > 1) ref = ref->getValue();
}

// Non-scalars and scalars of other categories, such as strings, throw. Null logical, integral or
// floating scalars are false, and a NOTHING scalar is false as well.
bool conditionValue(const Constant& value) {
    if (!value.isScalar()) {
        throw RuntimeException("A condition must be a scalar, not a " + Util::getDataFormString(value.getForm()));
    }
    switch (value.getCategory()) {
        case LOGICAL: {
            // getBool yields a char in which CHAR_NULL marks a null bool, so a null reads as false
            // rather than as a non-zero truth.
            const char v = value.getBool();
            return v != CHAR_NULL && v != 0;
        }
        case INTEGRAL: return !value.isNull() && value.getLong() != 0;
        case FLOATING: case DENARY: return !value.isNull() && value.getDouble() != 0;
        case NOTHING: return false;
        default: break;
    }
    throw RuntimeException("A condition must be a logical or numeric scalar, not " + describe(value));
}

// The order is: a session variable that holds a value, then a function, then a shared table, then
// an upper-case type name. A variable slot with an empty value falls through to the later steps,
// and an empty result means nothing matched.
ConstantSP resolveFreeName(Frame& frame, const std::string& name) {
    if (frame.session) {
        if (GlobalVariable* var = frame.session->findVariableSlot(name); var && var->value) return var->value;
    }
    if (FunctionDefSP fn = findFunction(frame.session, name)) return fn;
    if (TableSP table = SharedTables::find(name)) return table;
    return typeConstant(name);
}

// There is no fallback: an empty slot means the local was never assigned, and the error is raised
// at this node's position.
ConstantSP LocalExpr::eval(Frame& frame) const {
    const ConstantSP& value = frame.slots[slot_];
    if (!value) raise("Undefined variable: " + name_);
    return value;
}

// The fast path returns the held value directly. Otherwise the full free-name order runs, which
// checks the session slot again before trying functions, tables and type names.
ConstantSP GlobalExpr::eval(Frame& frame) const {
    if (var_->value) return var_->value;
    try {
        ConstantSP value = resolveFreeName(frame, var_->name);
        if (!value) raise("Undefined variable: " + var_->name);
        return value;
    } catch (...) {
        fail();
    }
}

// The name is resolved on every evaluation, so a variable, function or table defined after this
// node was built is still found.
ConstantSP FreeExpr::eval(Frame& frame) const {
    try {
        ConstantSP value = resolveFreeName(frame, name_);
        if (!value) raise("Undefined variable: " + name_);
        return value;
    } catch (...) {
        fail();
    }
}

ConstantSP SelfExpr::eval(Frame& frame) const { return ConstantSP(frame.function); }

ConstantSP UnaryExpr::eval(Frame& frame) const {
    // The operand is evaluated outside the try, so only failures of the operation itself pass
    // through fail().
    ConstantSP operand = operand_->eval(frame);
    try {
        return operate(op_, frame.heap, operand);
    } catch (...) {
        fail();
    }
}

ConstantSP BinaryExpr::eval(Frame& frame) const {
    // Both sides are evaluated, left first, before the operator runs. There is no short-circuit
    // here, unlike LogicExpr.
    ConstantSP left = left_->eval(frame);
    ConstantSP right = right_->eval(frame);
    try {
        ConstantSP result;
        // A uniquely held left temporary of the result's class takes the result in place.
        if (scalarBinary(op_, *left, *right, result, &left)) return result;
        // This path runs whenever scalarBinary returns false.
        return kernel::applyBinary(op_, frame.heap, left, right);
    } catch (...) {
        fail();
    }
}

ConstantSP LogicExpr::eval(Frame& frame) const {
    ConstantSP left = left_->eval(frame);
    try {
        // Short-circuiting happens only for a non-null scalar of logical, integral or floating
        // category: false and x gives false, and true or x gives true, without evaluating right_.
        // A null, non-scalar or other left value evaluates both sides.
        if (left->isScalar() && !left->isNull()) {
            const Constant& l = *left;
            const DATA_CATEGORY category = l.getCategory();
            if (category == LOGICAL || category == INTEGRAL || category == FLOATING) {
                const bool truth = conditionValue(l);
                if (is_and_ && !truth) return boolConstant(0);
                if (!is_and_ && truth) return boolConstant(1);
            }
        }
    } catch (...) {
        fail();
    }
    ConstantSP right = right_->eval(frame);
    try {
        return operate(is_and_ ? kernel::BinaryOp::And : kernel::BinaryOp::Or, frame.heap, left, right);
    } catch (...) {
        fail();
    }
}

// The function is looked up once, at construction. If the registry lacks it, eval searches the
// session on every call.
BuiltinOperatorExpr::BuiltinOperatorExpr(std::string symbol, std::string function_name, ExprPtr left,
                                         ExprPtr right, int line, int column)
    : Expr(line, column),
      symbol_(std::move(symbol)),
      function_name_(std::move(function_name)),
      function_(FunctionRegistry::instance().find(function_name_)),
      left_(std::move(left)),
      right_(std::move(right)) {}

ConstantSP BuiltinOperatorExpr::eval(Frame& frame) const {
    ConstantSP left = left_->eval(frame);
    ConstantSP right = right_->eval(frame);
    try {
        // A session lookup lets a function named function_name_ that was defined after
        // construction supply the operator.
        FunctionDefSP fn = function_ ? function_ : findFunction(frame.session, function_name_);
        if (!fn) raise("The operator " + symbol_ + " is not supported: no function " + function_name_);
        return fn->call(frame.heap, left, right);
    } catch (...) {
        fail();
    }
}

// Picks the element type. Two integral ends give LONG if either end is LONG and INT otherwise, so
// SHORT to SHORT gives INT. Temporal ends must have the same type and keep it. Every other case
// raises, which throws.
DATA_TYPE RangeExpr::checkEnds(const Constant& first, const Constant& last) const {
    if (!first.isScalar() || !last.isScalar()) raise("The ends of a range must be scalars");
    if (first.isNull() || last.isNull()) raise("The ends of a range must not be null");
    const DATA_TYPE a = first.getType();
    const DATA_TYPE b = last.getType();
    const DATA_CATEGORY ca = first.getCategory();
    const DATA_CATEGORY cb = last.getCategory();
    if (ca == INTEGRAL && cb == INTEGRAL) return (a == DT_LONG || b == DT_LONG) ? DT_LONG : DT_INT;
    if (ca == TEMPORAL && a == b) return a;
    raise("The ends of a range must be integers or temporal values of one type, not " +
          Util::getDataTypeString(a) + " and " + Util::getDataTypeString(b));
}

ConstantSP RangeExpr::eval(Frame& frame) const {
    ConstantSP first = left_->eval(frame);
    ConstantSP last = right_->eval(frame);
    try {
        const DATA_TYPE type = checkEnds(*first, *last);
        const long long a = first->getLong();
        const long long b = last->getLong();
        // The count is inclusive in either direction: 3..7 and 7..3 both give 5.
        const long long count = (a <= b ? b - a : a - b) + 1;
        // The count must fit an int-sized INDEX, and a non-positive count is rejected too.
        if (count <= 0 || count > INT_MAX) raise("The range is too long: " + std::to_string(count) + " elements");
        const long long step = a <= b ? 1 : -1;
        const INDEX n = static_cast<INDEX>(count);
        VectorSP vec(Util::createVector(type, n, n));
        if (!vec) raise("Cannot make a range of type " + Util::getDataTypeString(type));
        // Temporal values are filled as raw integers, with the width chosen by element size. For
        // example, 7..3 writes 7, 6, 5, 4, 3 with step -1.
        if (Util::getDataTypeSize(type) == 8) {
            auto* data = static_cast<long long*>(vec->getDataArray());
            for (INDEX i = 0; i < n; ++i) data[i] = a + step * i;
        } else {
            auto* data = static_cast<int*>(vec->getDataArray());
            for (INDEX i = 0; i < n; ++i) data[i] = static_cast<int>(a + step * i);
        }
        // Both ends were checked to be non-null and every element is written, so the vector is
        // marked as holding no nulls.
        vec->writeNullFlag(false);
        return vec;
    } catch (...) {
        fail();
    }
}

ConstantSP PairExpr::eval(Frame& frame) const {
    ConstantSP first = left_->eval(frame);
    ConstantSP second = right_->eval(frame);
    try {
        return OperatorImp::pair(first, second);
    } catch (...) {
        fail();
    }
}

ConstantSP CastExpr::eval(Frame& frame) const {
    ConstantSP value = operand_->eval(frame);
    // type_ is optional; without it the type code fixed in type_code_ is used.
    ConstantSP type = type_ ? type_->eval(frame) : ConstantSP();
    try {
        ConstantSP code;
        if (!type) {
            code = ConstantSP(new Int(static_cast<int>(type_code_)));
        } else if (type->isScalar() && (type->getType() == DT_STRING || type->getType() == DT_SYMBOL)) {
            code = ConstantSP(new Int(static_cast<int>(Util::getDataType(type->getString()))));
        } else {
            code = type;
        }
        return OperatorImp::cast(value, code);
    } catch (...) {
        fail();
    }
}

// A dictionary is read by key, and a table with a string or symbol key yields that column (or
// throws if it is missing). Every other pair, including a table with a numeric key, goes to
// OperatorImp::at.
ConstantSP readIndexed(Heap* heap, const ConstantSP& container, const ConstantSP& key) {
    if (container->isDictionary()) return container->getMember(key);
    if (container->isTable() && key->isScalar() &&
        (key->getType() == DT_STRING || key->getType() == DT_SYMBOL)) {
        const Table& table = static_cast<const Table&>(*container);
        const std::string name = key->getString();
        if (!table.contain(name)) throw RuntimeException("The table has no column named " + name);
        return table.getColumn(name);
    }
    return OperatorImp::at(heap, container, key);
}

// Only tables and dictionaries have members. A table throws on an unknown column name, while a
// dictionary answers through getMember.
ConstantSP readMember(const ConstantSP& target, const std::string& name) {
    if (target->isTable()) {
        const Table& table = static_cast<const Table&>(*target);
        if (!table.contain(name)) throw RuntimeException("The table has no column named " + name);
        return table.getColumn(name);
    }
    if (target->isDictionary()) return target->getMember(name);
    throw RuntimeException("Cannot read member " + name + " of a " + describe(*target));
}

ConstantSP IndexExpr::eval(Frame& frame) const {
    ConstantSP target = target_->eval(frame);
    ConstantSP key;
    // The target is evaluated before the indices. A single index is the key as it is; several, as
    // in m[i, j], are packed in order into one AnyVector key.
    if (indices_.size() == 1) {
        key = indices_[0]->eval(frame);
    } else {
        std::vector<ConstantSP> parts;
        parts.reserve(indices_.size());
        for (const ExprPtr& index : indices_) parts.push_back(index->eval(frame));
        key = ConstantSP(new AnyVector(std::move(parts)));
    }
    try {
        return readIndexed(frame.heap, target, key);
    } catch (...) {
        fail();
    }
}

ConstantSP MemberExpr::eval(Frame& frame) const {
    ConstantSP target = target_->eval(frame);
    try {
        return readMember(target, name_);
    } catch (...) {
        fail();
    }
}

ConstantSP buildVector(std::vector<ConstantSP>& items) {
    // An empty literal gives an empty untyped AnyVector.
    if (items.empty()) return ConstantSP(new AnyVector(0, 0));
    int scale = 0;
    const int type = commonScalarType(items, scale);
    // Code has no typed vector: a list of meta code is a tuple.
    if (type > DT_VOID && type != DT_CODE) {
        VectorSP vec(Util::createVector(type, 0, static_cast<INDEX>(items.size()), true, scale));
        bool ok = static_cast<bool>(vec);
        // Appending stops at the first refusal, and any refused item sends the whole list to an
        // AnyVector of the items as evaluated.
        for (std::size_t i = 0; ok && i < items.size(); ++i) ok = vec->append(items[i]);
        if (ok) return vec;
    }
    return ConstantSP(new AnyVector(std::move(items)));
}

ConstantSP VectorExpr::eval(Frame& frame) const {
    std::vector<ConstantSP> items;
    items.reserve(items_.size());
    for (const ExprPtr& item : items_) items.push_back(item->eval(frame));
    try {
        return buildVector(items);
    } catch (...) {
        fail();
    }
}

ConstantSP TupleExpr::eval(Frame& frame) const {
    std::vector<ConstantSP> items;
    items.reserve(items_.size());
    for (const ExprPtr& item : items_) items.push_back(item->eval(frame));
    // A tuple is always an AnyVector, even when its items share one type.
    return ConstantSP(new AnyVector(std::move(items)));
}

ConstantSP buildDictionary(const std::vector<ConstantSP>& keys, const std::vector<ConstantSP>& values) {
    int key_scale = 0;
    // With no keys, the dictionary defaults to STRING keys and ANY values.
    int key_type = keys.empty() ? DT_STRING : commonScalarType(keys, key_scale);
    // The keys must share a type and include at least one non-null item; mixed or all-VOID keys
    // throw.
    if (key_type < 0 || key_type == DT_VOID) {
        throw RuntimeException("The keys of a dictionary must be non-null scalars of one type");
    }
    int value_scale = 0;
    int value_type = values.empty() ? DT_ANY : commonScalarType(values, value_scale);
    // Values with no shared type, or only nulls, are stored as ANY.
    if (value_type <= DT_VOID) value_type = DT_ANY;
    auto build = [&](int vtype, int vscale) -> ConstantSP {
        DictionarySP dict(new Dictionary(static_cast<DATA_TYPE>(key_type), key_scale, static_cast<DATA_TYPE>(vtype),
                                         vscale, false));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!dict->set(keys[i], values[i])) return ConstantSP();
        }
        return dict;
    };
    ConstantSP dict = build(value_type, value_scale);
    // If a typed-value dictionary refuses an entry, the build is retried once with ANY values. If
    // that also fails, a key was refused.
    if (!dict && value_type != DT_ANY) dict = build(DT_ANY, 0);
    if (!dict) throw RuntimeException("Cannot build the dictionary: a key does not fit its type");
    return dict;
}

ConstantSP DictExpr::eval(Frame& frame) const {
    std::vector<ConstantSP> keys, values;
    keys.reserve(keys_.size());
    values.reserve(values_.size());
    // keys_ and values_ are paired by index, and each entry evaluates its key before its value.
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        keys.push_back(keys_[i]->eval(frame));
        values.push_back(values_[i]->eval(frame));
    }
    try {
        return buildDictionary(keys, values);
    } catch (...) {
        fail();
    }
}

ConstantSP FunctionExpr::eval(Frame& frame) const {
    std::vector<ParamSP> params;
    // Defaults are evaluated in the defining frame each time this definition runs, in parameter
    // order. A parameter with no default expression gets an empty default.
    params.reserve(static_cast<std::size_t>(code_->param_count));
    for (int i = 0; i < code_->param_count; ++i) {
        ConstantSP default_value;
        if (defaults_[static_cast<std::size_t>(i)]) default_value = defaults_[static_cast<std::size_t>(i)]->eval(frame);
        params.emplace_back(new Param(code_->slot_names[static_cast<std::size_t>(i)],
                                      code_->param_mutable[static_cast<std::size_t>(i)], default_value));
    }
    try {
        FunctionDefSP fn(new UserFunction(code_, params));
        // With define_ set and a session present, the function is also registered in the session.
        // Without a session it is only returned as a value.
        if (define_ && frame.session) frame.session->defineFunction(fn);
        return fn;
    } catch (...) {
        fail();
    }
}

namespace {

// Locals of the running function by name, then the session's names.
class FrameScope : public EvalScope {
public:
    // locals_ maps local names to frame slots. When it is null, only names reached by free-name
    // lookup are visible.
    FrameScope(Frame& frame, const std::unordered_map<std::string, int>* locals) : frame_(frame), locals_(locals) {}
    ConstantSP lookup(const std::string& name) const override {
        if (locals_) {
            auto it = locals_->find(name);
            if (it != locals_->end()) return frame_.slots[it->second];
        }
        return resolveFreeName(frame_, name);
    }
    // Returns the storage an in-place change may write to, or null when the name is unknown or its
    // value is unset.
    ConstantSP* changeable(const std::string& name) const override {
        if (locals_) {
            auto it = locals_->find(name);
            if (it != locals_->end()) return changeableLocal(name, it->second);
        }
        return changeableGlobal(frame_, name);
    }

private:
    ConstantSP* changeableLocal(const std::string& name, int slot) const {
        ConstantSP& ref = frame_.slots[slot];
        if (!ref) return nullptr;
        const FunctionDef* function = frame_.function;
        // A parameter whose bit is set in bound_params throws, and only the first 64 slots carry
        // such a bit. A mutable parameter is returned without copying, so a change is not isolated
        // from other holders of its value. Other parameters and locals are copied first if shared.
        if (function && slot < function->getParamCount()) {
            if (slot < 64 && ((frame_.bound_params >> slot) & 1)) {
                const std::string label = function->getName().empty() ? "the function" : function->getName();
                throw RuntimeException("Cannot change the parameter " + name + " of " + label +
                                       " in place: declare it mutable");
            }
            if (function->getParams()[static_cast<std::size_t>(slot)]->isMutable()) return &ref;
        }
        ensureUnique(ref);
        return &ref;
    }

    Frame& frame_;
    const std::unordered_map<std::string, int>* locals_;
};

// Bindings of a running BoundExpression, then its outer scope.
class BindingScope : public EvalScope {
public:
    explicit BindingScope(Frame& frame) : frame_(frame) {}
    // A bound name with an empty value falls through to the outer scope instead of failing.
    ConstantSP lookup(const std::string& name) const override {
        const Bindings& bound = *frame_.bound;
        auto it = bound.names->find(name);
        if (it != bound.names->end() && bound.values[it->second]) return bound.values[it->second];
        return bound.outer ? bound.outer->lookup(name) : resolveFreeName(frame_, name);
    }
    ConstantSP* changeable(const std::string& name) const override {
        const Bindings& bound = *frame_.bound;
        // A bound name is never changeable in place, whether or not its value is set.
        if (bound.names->count(name)) return nullptr;
        return bound.outer ? bound.outer->changeable(name) : changeableGlobal(frame_, name);
    }

private:
    Frame& frame_;
};

std::mutex& hookMutex() {
    // The mutex and the table are heap objects that are never freed, so they stay valid for
    // callers during static destruction.
    static std::mutex* m = new std::mutex();
    return *m;
}

NodeEvaluator* hookTable() {
    // One entry per NodeKind value, zero-initialised so unset kinds read as null. Kind values must
    // stay below 256.
    static NodeEvaluator* table = new NodeEvaluator[256]();
    return table;
}

}  // namespace

// Only a session variable that holds a value qualifies. Inside any function, changing it in place
// throws; outside, it is copied first if shared.
ConstantSP* changeableGlobal(Frame& frame, const std::string& name) {
    GlobalVariable* var = frame.session ? frame.session->findVariableSlot(name) : nullptr;
    if (!var || !var->value) return nullptr;
    if (frame.function) {
        throw RuntimeException("Cannot change " + name +
                               " in place inside a function: it is not a parameter or a variable of the function");
    }
    ensureUnique(var->value);
    return &var->value;
}

ConstantSP BindingExpr::eval(Frame& frame) const {
    // This assumes frame.bound is set and index_ lies within its values.
    const ConstantSP& value = frame.bound->values[index_];
    if (!value) raise("Undefined variable: " + name_);
    return value;
}

ConstantSP ScopeExpr::eval(Frame& frame) const {
    try {
        // Skips this expression's own bindings and searches the outer scope, or the free names
        // when there is no outer scope.
        const EvalScope* outer = frame.bound ? frame.bound->outer : nullptr;
        ConstantSP value = outer ? outer->lookup(name_) : resolveFreeName(frame, name_);
        if (!value) raise("Undefined variable: " + name_);
        return value;
    } catch (...) {
        fail();
    }
}

NodeEvaluator nodeEvaluator(NodeKind kind) {
    // Other areas install their evaluators while the built-ins register.
    FunctionRegistry::instance();
    std::lock_guard<std::mutex> lock(hookMutex());
    return hookTable()[static_cast<std::size_t>(kind)];
}

ConstantSP HookExpr::eval(Frame& frame) const {
    try {
        // An installed evaluator takes precedence over the built-in handling below. Inside a
        // BoundExpression it sees the bindings first; otherwise it sees the frame's locals.
        NodeEvaluator evaluator = nodeEvaluator(node_->kind());
        if (evaluator) {
            if (frame.bound) {
                BindingScope scope(frame);
                return evaluator(frame.heap, node_, scope);
            }
            FrameScope scope(frame, locals_.get());
            return evaluator(frame.heap, node_, scope);
        }
        switch (node_->kind()) {
            // A MetaQuote evaluates to the quoted node itself. The other cases all raise.
            case NodeKind::MetaQuote: return node_;
            case NodeKind::Sql: raise("SQL statements are not supported yet");
            case NodeKind::Star: raise("'*' is only allowed in SQL");
            case NodeKind::Alias: raise("'as' is only allowed in SQL");
            default: raise(std::string("Cannot evaluate a ") + nodeKindName(node_->kind()) + " node");
        }
    } catch (...) {
        fail();
    }
}

}  // namespace kva::eval

namespace kva {

// Installs or replaces the hook for a kind, and a null evaluator clears it. The table is shared by
// all callers under one mutex.
void setNodeEvaluator(NodeKind kind, NodeEvaluator evaluator) {
    std::lock_guard<std::mutex> lock(eval::hookMutex());
    eval::hookTable()[static_cast<std::size_t>(kind)] = evaluator;
}

}  // namespace kva
