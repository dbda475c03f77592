// Expressions evaluated with bindings that shadow variables: BoundExpression and evaluateIn.
#include "eval_internal.h"

namespace kva {

// Compiles an expression once so that chosen names, and optionally chosen subtrees, are read from
// a value array supplied at each evaluation instead of from variables. The constructor numbers the
// binding names from zero and the replaced subtrees after them. compileBound records in read which
// of those slots the compiled code uses. evaluate exposes the values through a Bindings record in
// a fresh Frame, with an optional outer scope behind them. evaluateIn builds a BoundExpression
// with no bindings to run an expression against a given scope while it holds the session's call
// mutex.
struct BoundExpression::Impl {
    std::unordered_map<std::string, int> names;
    std::vector<bool> read;
    eval::ExprPtr expr;
};

BoundExpression::BoundExpression(Session* session, const CodeNodeSP& expression,
                                 std::vector<std::string> binding_names)
    : BoundExpression(session, expression, std::move(binding_names), {}) {}

BoundExpression::BoundExpression(Session* session, const CodeNodeSP& expression,
                                 std::vector<std::string> binding_names, const std::vector<const CodeNode*>& subtrees)
    : impl_(new Impl) {
    // Compilation needs the session, so a null session fails before any name is numbered or any
    // code is compiled.
    if (!session) throw RuntimeException("Code needs a heap with a session to run");
    const std::size_t named = binding_names.size();
    for (std::size_t i = 0; i < named; ++i) {
        impl_->names.emplace(std::move(binding_names[i]), static_cast<int>(i));
    }
    std::unordered_map<const CodeNode*, int> replaced;
    // Subtree slots follow the name slots: with two names and one subtree, the subtree is read
    // from values[2].
    for (std::size_t i = 0; i < subtrees.size(); ++i) replaced.emplace(subtrees[i], static_cast<int>(named + i));
    impl_->expr = eval::compileBound(session, expression, impl_->names, replaced, impl_->read);
    // A name given twice keeps its first index; later ones are never read.
    impl_->read.resize(named + subtrees.size(), false);
}

BoundExpression::~BoundExpression() = default;

// An index past the recorded slots reads as unused instead of failing.
bool BoundExpression::reads(std::size_t i) const { return i < impl_->read.size() && impl_->read[i]; }

ConstantSP BoundExpression::evaluate(Heap* heap, const std::vector<ConstantSP>& values,
                                     const EvalScope* outer) const {
    // Only a shortfall is rejected; an array with more values than slots passes the check.
    if (values.size() < impl_->read.size()) {
        throw RuntimeException("A bound expression needs " + std::to_string(impl_->read.size()) + " values, not " +
                               std::to_string(values.size()));
    }
    eval::Bindings bindings;
    bindings.names = &impl_->names;
    bindings.values = values.data();
    bindings.outer = outer;
    eval::Frame frame;
    frame.heap = heap;
    frame.session = heap ? heap->currentSession() : nullptr;
    frame.bound = &bindings;
    eval::poll(frame);
    return impl_->expr->eval(frame);
}

ConstantSP evaluateIn(Heap* heap, const CodeNodeSP& expression, const EvalScope& scope) {
    Session* session = heap ? heap->currentSession() : nullptr;
    if (!session) throw RuntimeException("Code needs a heap with a session to run");
    // The mutex is recursive, so a thread that already holds it can evaluate here again without
    // deadlock.
    std::lock_guard<std::recursive_mutex> lock(session->callMutex());
    BoundExpression bound(session, expression, {});
    return bound.evaluate(heap, {}, &scope);
}

}  // namespace kva
