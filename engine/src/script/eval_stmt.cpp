// Statements: assignments (plain, compound, multiple, into elements), control flow,
// try/catch/throw, share and undef, and the top-level runner.
#include <climits>

#include "eval_internal.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/ops/operator_imp.h"
#include "kva/vector/any_vector.h"

namespace kva::eval {

namespace {

// Each bit of bound_params marks a parameter that still holds the caller's value. A whole new
// value replaces that value, so the bit is dropped. Parameters at index 64 or above have no bit
// and are never tracked.
void clearBound(Frame& frame, const VarRef& var) {
    if (var.param_index >= 0 && var.param_index < 64) frame.bound_params &= ~(std::uint64_t{1} << var.param_index);
}

// Refuses in-place changes to a parameter whose bit is still set, naming the function, or "the
// function" when it has no name. Untracked parameters (negative index, or 64 and above) always
// pass.
void checkWritable(const Frame& frame, const VarRef& var) {
    if (var.param_index >= 0 && var.param_index < 64 && ((frame.bound_params >> var.param_index) & 1)) {
        std::string function = frame.function && !frame.function->getName().empty() ? frame.function->getName()
                                                                                     : std::string("the function");
        throw RuntimeException("Cannot change the parameter " + var.name + " of " + function +
                               " in place: declare it mutable");
    }
}

// Builds the key of an element target. A member name becomes a String, a single index is its own
// value, and several indices, evaluated left to right, are packed into an AnyVector, so m[i, j]
// yields the key (i, j).
ConstantSP keyOf(Frame& frame, const LValue& target) {
    if (target.kind == LValue::Kind::Member) return ConstantSP(new String(target.member));
    if (target.indices.size() == 1) return target.indices[0]->eval(frame);
    std::vector<ConstantSP> parts;
    parts.reserve(target.indices.size());
    for (const ExprPtr& index : target.indices) parts.push_back(index->eval(frame));
    return ConstantSP(new AnyVector(std::move(parts)));
}

// The value a target names, ready to be changed in place.
ConstantSP loadForUpdate(Frame& frame, const LValue& target) {
    // A variable target is the root of the chain. It must be defined and writable, and unless it
    // is a mutable parameter it is made unique first, so the change cannot reach another holder of
    // the same object.
    if (target.kind == LValue::Kind::Var) {
        ConstantSP& ref = target.var.ref(frame);
        if (!ref) throw RuntimeException("Undefined variable: " + target.var.name);
        checkWritable(frame, target.var);
        if (!target.var.mutable_param) ensureUnique(ref);
        return ref;
    }
    // For an element target the parent is loaded for update first. So a.b[2] walks a, then member
    // b, then the element, and each level answers the object to change.
    ConstantSP parent = loadForUpdate(frame, *target.base);
    ConstantSP element = target.kind == LValue::Kind::Member ? readMember(parent, target.member)
                                                             : readIndexed(frame.heap, parent, keyOf(frame, target));
    // Held by the container and by us only: change it where it is; else change a copy.
    if (element.count() > 2) element = element->getValue();
    // A copy made above reaches its container only through the write-back that assignTo performs
    // after storing.
    return element;
}

// Store value at key in container; answers the container that holds the result.
ConstantSP storeElement(Frame& frame, const ConstantSP& container, const ConstantSP& key, const ConstantSP& value) {
    // Dictionary: set answers false when the key or the value type does not fit, and that becomes
    // an error here rather than a silent no-op.
    if (container->isDictionary()) {
        if (!container->set(key, value)) {
            throw RuntimeException("Cannot set the dictionary entry " + key->getString() +
                                   ": the key or the value does not fit the dictionary's types");
        }
        return container;
    }
    // ANY vectors with one integral scalar key take the element directly. A null key or an index
    // outside 0..size-1 fails, e.g. index 3 on a vector of size 3 gives "Index out of range: 3
    // (size 3)".
    if (container->isVector() && container->getType() == DT_ANY && key->isScalar() &&
        key->getCategory() == INTEGRAL) {
        const long long index = key->getLong();
        if (key->isNull() || index < 0 || index >= container->size()) {
            throw RuntimeException("Index out of range: " + key->getString() + " (size " +
                                   std::to_string(container->size()) + ")");
        }
        container->set(static_cast<INDEX>(index), value);
        return container;
    }
    // Every other case goes to fillInPlace with (container, key, value). A null answer means the
    // container was changed where it stands, so the container itself is returned.
    std::vector<ConstantSP> args{container, key, value};
    ConstantSP result = OperatorImp::fillInPlace(frame.heap, args);
    return result ? result : container;
}

}  // namespace

// Stores value into a target. A variable is rebound directly and loses its bound-parameter bit. An
// element target loads its container for update, stores the value, then writes the container back
// into the level above, so a.b[2] = v ends by storing the changed b into a.
void assignTo(Frame& frame, const LValue& target, const ConstantSP& value) {
    if (target.kind == LValue::Kind::Var) {
        target.var.ref(frame) = value;
        clearBound(frame, target.var);
        return;
    }
    ConstantSP container = loadForUpdate(frame, *target.base);
    ConstantSP key = keyOf(frame, target);
    ConstantSP updated = storeElement(frame, container, key, value);
    // Nested targets write the changed element back; a variable holds its value already.
    if (target.base->kind != LValue::Kind::Var || updated != container) assignTo(frame, *target.base, updated);
}

Flow ExprStmt::exec(Frame& frame) const {
    expr_->eval(frame);
    return Flow::Normal;
}

Flow AssignStmt::exec(Frame& frame) const {
    // The value is evaluated before the target is touched and outside the try. Errors in the value
    // expression pass up unchanged, while errors from storing go through fail().
    ConstantSP value = value_->eval(frame);
    if (target_.kind == LValue::Kind::Var) {
        target_.var.ref(frame) = std::move(value);
        clearBound(frame, target_.var);
        return Flow::Normal;
    }
    try {
        assignTo(frame, target_, value);
    } catch (...) {
        fail();
    }
    return Flow::Normal;
}

Flow CompoundAssignStmt::exec(Frame& frame) const {
    if (target_.kind == LValue::Kind::Var) {
        // The right side is evaluated before the slot is looked up, so it sees the variable's
        // value from before this update.
        ConstantSP rhs = value_->eval(frame);
        ConstantSP& slot = target_.var.ref(frame);
        try {
            if (!slot) raise("Undefined variable: " + target_.var.name);
            ConstantSP result;
            // A scalar only this variable holds takes the result in place.
            if (scalarBinary(op_, *slot, *rhs, result, &slot)) {
                // When the result came back as the slot itself, the update already happened in
                // place; otherwise the new object replaces the slot.
                if (result != slot) slot = std::move(result);
            } else {
                // When scalarBinary declines, applyBinary produces a new value that replaces the
                // slot.
                slot = kernel::applyBinary(op_, frame.heap, slot, rhs);
            }
        } catch (...) {
            fail();
        }
        clearBound(frame, target_.var);
        return Flow::Normal;
    }
    // For element targets the current value is read through read_ before the right side is
    // evaluated. The result is then stored with assignTo, which reloads the container.
    ConstantSP current = read_->eval(frame);
    ConstantSP rhs = value_->eval(frame);
    try {
        assignTo(frame, target_, operate(op_, frame.heap, current, rhs));
    } catch (...) {
        fail();
    }
    return Flow::Normal;
}

Flow MultiAssignStmt::exec(Frame& frame) const {
    std::vector<ConstantSP> values;
    values.reserve(targets_.size());
    // One value for several targets is split by position and must be a vector or pair whose size
    // equals the target count. A two-element vector assigned to a, b gives a its first element and
    // b its second; three elements fail.
    if (values_.size() == 1 && targets_.size() > 1) {
        ConstantSP all = values_[0]->eval(frame);
        try {
            if (!(all->isVector() || all->isPair()) || all->size() != static_cast<INDEX>(targets_.size())) {
                raise("Cannot assign " + Util::getDataFormString(all->getForm()) + " of size " +
                      std::to_string(all->size()) + " to " + std::to_string(targets_.size()) + " variables");
            }
            for (std::size_t i = 0; i < targets_.size(); ++i) values.push_back(all->get(static_cast<INDEX>(i)));
        } catch (...) {
            fail();
        }
    } else {
        for (const ExprPtr& value : values_) values.push_back(value->eval(frame));
    }
    // All values are taken before any target is written, so a, b = b, a swaps the two.
    try {
        for (std::size_t i = 0; i < targets_.size(); ++i) assignTo(frame, targets_[i], values[i]);
    } catch (...) {
        fail();
    }
    return Flow::Normal;
}

// Runs statements in order and stops at the first one whose flow is not Normal, passing that flow
// up so an enclosing loop or function handles it.
Flow BlockStmt::exec(Frame& frame) const {
    for (const StmtPtr& statement : statements_) {
        Flow flow = statement->exec(frame);
        if (flow != Flow::Normal) return flow;
    }
    return Flow::Normal;
}

namespace {

// Evaluates a condition and converts it with conditionValue. A conversion error is reported
// through the condition expression's own fail().
bool test(Frame& frame, const Expr& condition) {
    ConstantSP value = condition.eval(frame);
    try {
        return conditionValue(*value);
    } catch (...) {
        condition.fail();
    }
}

}  // namespace

Flow IfStmt::exec(Frame& frame) const {
    if (test(frame, *condition_)) return then_->exec(frame);
    if (else_) return else_->exec(frame);
    return Flow::Normal;
}

Flow ForStmt::exec(Frame& frame) const {
    if (init_) {
        // init runs once; a non-Normal flow from it ends the whole statement.
        Flow flow = init_->exec(frame);
        if (flow != Flow::Normal) return flow;
    }
    for (;;) {
        // poll runs at the top of every pass, before the condition, so even a loop with an empty
        // body reaches it each time.
        poll(frame);
        if (condition_ && !test(frame, *condition_)) break;
        Flow flow = body_->exec(frame);
        // Break leaves the loop and Return passes up. Any other flow from the body still runs the
        // step before the next test.
        if (flow == Flow::Break) break;
        if (flow == Flow::Return) return flow;
        if (step_) {
            flow = step_->exec(frame);
            if (flow != Flow::Normal) return flow;
        }
    }
    return Flow::Normal;
}

Flow WhileStmt::exec(Frame& frame) const {
    // The do form runs the body before the first test, so it runs at least once. Flows other than
    // Break and Return go on to the condition.
    if (do_while_) {
        do {
            poll(frame);
            Flow flow = body_->exec(frame);
            if (flow == Flow::Break) break;
            if (flow == Flow::Return) return flow;
        } while (test(frame, *condition_));
        return Flow::Normal;
    }
    for (;;) {
        poll(frame);
        if (!test(frame, *condition_)) break;
        Flow flow = body_->exec(frame);
        if (flow == Flow::Break) break;
        if (flow == Flow::Return) return flow;
    }
    return Flow::Normal;
}

// Runs the body once and tells the loop whether to go on. Break is turned into Normal and stops
// the loop. Return stops it and stays in flow for the caller to pass up. Every other flow
// continues with flow reset to Normal.
bool ForInStmt::step(Frame& frame, Flow& flow) const {
    flow = body_->exec(frame);
    if (flow == Flow::Break) {
        flow = Flow::Normal;
        return false;
    }
    if (flow == Flow::Return) return false;
    flow = Flow::Normal;
    return true;
}

// Iterates a range expression without building its vector. Both ends are evaluated and checked for
// a common type, then the counter moves by one from the first end toward the last, inclusive, so
// 5..1 visits 5, 4, 3, 2, 1 and 3..3 visits 3 once.
Flow ForInStmt::loopRange(Frame& frame, const RangeExpr& range) const {
    ConstantSP first = range.left().eval(frame);
    ConstantSP last = range.right().eval(frame);
    const DATA_TYPE type = range.checkEnds(*first, *last);
    // Types eight bytes wide are stored from the long long counter; all others from an int copy of
    // it.
    const bool wide = Util::getDataTypeSize(type) == 8;
    const long long a = first->getLong();
    const long long b = last->getLong();
    const long long delta = a <= b ? 1 : -1;
    ConstantSP& slot = var_.ref(frame);
    clearBound(frame, var_);
    Flow flow = Flow::Normal;
    for (long long v = a;; v += delta) {
        poll(frame);
        if (wide) {
            // storeScalar writes the number into the scalar already in the slot when it can,
            // avoiding a new object per pass; otherwise a fresh scalar is made.
            if (!storeScalar(slot, type, &v)) slot = makeScalar(type, &v);
        } else {
            int narrow = static_cast<int>(v);
            if (!storeScalar(slot, type, &narrow)) slot = makeScalar(type, &narrow);
        }
        // The end test follows the body and stops on equality with b, so the counter never steps
        // past the last end.
        if (!step(frame, flow) || v == b) break;
    }
    return flow;
}

Flow ForInStmt::loopValue(Frame& frame, const ConstantSP& value) const {
    ConstantSP& slot = var_.ref(frame);
    clearBound(frame, var_);
    Flow flow = Flow::Normal;
    // A scalar is treated as a one-element sequence: the body runs once with the variable set to
    // it.
    if (value->isScalar()) {
        slot = value;
        step(frame, flow);
        return flow;
    }
    ConstantSP items;
    INDEX count = 0;
    enum class Read { Element, Column, Row } read = Read::Element;
    // Chooses what one pass sees: vectors and pairs by element, matrices by column, sets and
    // dictionaries by their keys, tables by row. Other forms fail.
    switch (value->getForm()) {
        case DF_VECTOR: case DF_PAIR: items = value; count = value->size(); break;
        case DF_MATRIX: items = value; count = value->columns(); read = Read::Column; break;
        case DF_SET: case DF_DICTIONARY: items = value->keys(); count = items->size(); break;
        case DF_TABLE: items = value; count = value->rows(); read = Read::Row; break;
        default:
            raise("Cannot iterate over a " + Util::getDataFormString(value->getForm()) + " of type " +
                  Util::getDataTypeString(value->getType()));
    }
    const DATA_TYPE type = items->getType();
    const int width = Util::getDataTypeSize(type);
    // The raw path covers element reads of fixed-width types other than decimals, symbols,
    // strings, bools, binary and complex ones. Their values are written into the loop variable's
    // existing scalar instead of building one per element.
    const bool raw = read == Read::Element && items->isVector() && width > 0 && !isDecimalType(type) &&
                     type != DT_SYMBOL && type != DT_STRING && type != DT_BOOL && Util::getCategory(type) != BINARY &&
                     Util::getCategory(type) != COMPLEX;
    for (INDEX i = 0; i < count; ++i) {
        poll(frame);
        if (raw) {
            // Eight-byte types other than DOUBLE are read as long long, and four-byte types other
            // than FLOAT as int. Narrower widths fall back to get(i).
            if (width == 8 && type != DT_DOUBLE) {
                long long v = items->getLong(i);
                if (!storeScalar(slot, type, &v)) slot = makeScalar(type, &v);
            } else if (type == DT_DOUBLE) {
                double v = items->getDouble(i);
                if (!storeScalar(slot, type, &v)) slot = makeScalar(type, &v);
            } else if (type == DT_FLOAT) {
                float v = items->getFloat(i);
                if (!storeScalar(slot, type, &v)) slot = makeScalar(type, &v);
            } else if (width == 4) {
                int v = items->getInt(i);
                if (!storeScalar(slot, type, &v)) slot = makeScalar(type, &v);
            } else {
                slot = items->get(i);
            }
        } else if (read == Read::Column) {
            slot = items->getColumn(i);
        } else {
            slot = items->get(i);
        }
        // A Break or Return from the body ends the iteration early.
        if (!step(frame, flow)) break;
    }
    return flow;
}

Flow ForInStmt::exec(Frame& frame) const {
    try {
        // A range expression written directly as the iterable takes the counting path. Anything
        // else is evaluated once and walked as a value.
        if (const auto* range = dynamic_cast<const RangeExpr*>(iterable_.get())) return loopRange(frame, *range);
        return loopValue(frame, iterable_->eval(frame));
    } catch (...) {
        fail();
    }
}

Flow ReturnStmt::exec(Frame& frame) const {
    // Stores the result in the frame for the caller; a bare return stores nothing().
    frame.result = value_ ? value_->eval(frame) : nothing();
    return Flow::Return;
}

Flow ThrowStmt::exec(Frame& frame) const {
    ConstantSP value = value_->eval(frame);
    // The thrown value is turned into its string form and carries this statement's line and
    // column.
    throw ScriptRuntimeException(value->getString(), line_, column_);
}

Flow TryStmt::exec(Frame& frame) const {
    std::string message;
    try {
        return body_->exec(frame);
    } catch (const InterruptedException&) {
        throw;
    } catch (const ScriptError& e) {
        message = e.bareMessage();
    } catch (const std::exception& e) {
        message = e.what();
    }
    // The handler runs only after the try body has unwound. With a catch variable, the variable
    // receives the message as a String and loses its bound bit.
    if (has_var_) {
        var_.ref(frame) = ConstantSP(new String(message));
        clearBound(frame, var_);
    }
    return handler_->exec(frame);
}

Flow ShareStmt::exec(Frame& frame) const {
    ConstantSP value = value_->eval(frame);
    try {
        // share receives the value and then the name as a String, in that order.
        std::vector<ConstantSP> args{value, ConstantSP(new String(name_))};
        OperatorImp::share(frame.heap, args);
    } catch (...) {
        fail();
    }
    return Flow::Normal;
}

Flow UndefStmt::exec(Frame& frame) const {
    try {
        for (const VarRef& var : vars_) {
            // A local variable's slot is emptied and its bound bit cleared. A non-local one is
            // undefined through the session, and nothing happens when the frame has no session.
            if (var.local) {
                frame.slots[var.slot] = ConstantSP();
                clearBound(frame, var);
            } else if (frame.session) {
                frame.session->undefine(var.name, 0, 0);
            }
        }
    } catch (...) {
        fail();
    }
    return Flow::Normal;
}

ConstantSP runCompiled(Heap* heap, const CompiledScript& script) {
    // Runs a script in a fresh frame tied to the heap's current session; poll runs before each
    // statement.
    Frame frame;
    frame.heap = heap;
    frame.session = heap ? heap->currentSession() : nullptr;
    const std::vector<StmtPtr>& statements = script.statements;
    for (std::size_t i = 0; i < statements.size(); ++i) {
        poll(frame);
        const Stmt& statement = *statements[i];
        // When the last statement is an expression, its value becomes the script's result. Earlier
        // expression statements run through exec and their values are discarded.
        if (i + 1 == statements.size()) {
            if (const Expr* expression = statement.expression()) return expression->eval(frame);
        }
        // A top-level return ends the script with its value. An empty script, or one ending in a
        // non-expression statement, answers nothing().
        if (statement.exec(frame) == Flow::Return) return frame.result;
    }
    return nothing();
}

}  // namespace kva::eval
