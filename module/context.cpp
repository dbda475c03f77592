// Contexts and the per-thread context stack that decides the current heap and session.
#include "module/context.h"

#include <algorithm>
#include <deque>

#include "module/connection.h"
#include "module/exceptions.h"
#include "module/runtime.h"

namespace pybind_kelvadb {

namespace {

// Per-thread state: the stack, whose back is the current context, plus a separate handle to the
// default context. The handle lets that context be found, checked against the runtime generation,
// and replaced or released.
struct ContextStack {
    std::deque<std::shared_ptr<VelmoraContext>> stack;
    std::shared_ptr<BaseContext> default_context;

    ~ContextStack() {
        // The default context first (its session reference goes with it), then the rest;
        // entries still on the stack are only references, their owners keep them.
        default_context.reset();
        stack.clear();
    }
};

// Built on a thread's first use and destroyed when the thread ends.
thread_local std::unique_ptr<ContextStack> context_stack;

std::shared_ptr<BaseContext> createDefaultContext() {
    // The generation is read before the session is created, which tags the new context with the
    // engine run it was built in.
    const unsigned long long generation = runtimeGeneration();
    return std::make_shared<BaseContext>(DefaultSessionConnection::create(), generation);
}

ContextStack& stackWithDefault() {
    if (!context_stack) context_stack = std::make_unique<ContextStack>();
    ContextStack& cs = *context_stack;
    // An empty stack, on first use or after every entry was removed, gets a fresh default context
    // at the bottom.
    if (cs.stack.empty()) {
        cs.default_context = createDefaultContext();
        cs.stack.push_back(cs.default_context);
    } else if (cs.default_context && cs.default_context->generation() != runtimeGeneration()) {
        // Built in an earlier run of the engine: replace it where it stands.
        auto fresh = createDefaultContext();
        // The default is replaced in place rather than pushed. Contexts entered above it keep
        // their order, and the current context changes only when the default was on top.
        auto it = std::find(cs.stack.begin(), cs.stack.end(), cs.default_context);
        if (it != cs.stack.end()) *it = fresh;
        cs.default_context = std::move(fresh);
    }
    return cs;
}

}  // namespace

VelmoraContext::VelmoraContext(int kind, std::shared_ptr<VelmoraConnection> connection)
    : kind_(kind), connection_(std::move(connection)) {}

VelmoraContext::~VelmoraContext() = default;

// self must be the shared_ptr that owns this object; the stack keeps its own reference to it.
void VelmoraContext::enter(const std::shared_ptr<VelmoraContext>& self) { pushContext(self); }

void VelmoraContext::exit() { removeContext(this); }

BaseContext::BaseContext(std::shared_ptr<VelmoraConnection> connection, unsigned long long generation)
    : VelmoraContext(0, std::move(connection)), generation_(generation) {}

BaseContext::~BaseContext() = default;

DefaultContext::DefaultContext(std::shared_ptr<VelmoraConnection> connection, bool from_enter)
    : VelmoraContext(0, std::move(connection)), from_enter_(from_enter) {}

DefaultContext::~DefaultContext() = default;

// Each heap context makes its own HeapConnection. The destructor expires it, so Python objects
// still holding that connection raise InterfaceError once the callback ends.
HeapContext::HeapContext(kva::Heap* heap) : VelmoraContext(0, std::make_shared<HeapConnection>(heap)) {}

HeapContext::~HeapContext() { heapConnection().expire(); }

void HeapContext::enter(const std::shared_ptr<VelmoraContext>&) {
    throw BindNotSupportedException("Unsupported __enter__ method.");
}

void HeapContext::exit() { throw BindNotSupportedException("Unsupported __exit__ method."); }

// The static cast holds because the constructor always stores a HeapConnection.
HeapConnection& HeapContext::heapConnection() const { return static_cast<HeapConnection&>(*connection_); }

EmptyContext::~EmptyContext() = default;

std::shared_ptr<EmptyContext> EmptyContext::create() {
    // stackWithDefault guarantees a non-empty stack, so back() is valid. The new context shares
    // the current connection.
    return std::make_shared<EmptyContext>(0, stackWithDefault().stack.back()->connection());
}

HeapContextScope::HeapContextScope(kva::Heap* heap) : context_(std::make_shared<HeapContext>(heap)) {
    pushContext(context_);
}

// Removing the entry may drop the last reference to the HeapContext, whose destructor then expires
// the connection.
HeapContextScope::~HeapContextScope() { removeContext(context_.get()); }

std::shared_ptr<VelmoraConnection> HeapContextScope::connection() const { return context_->connection(); }

void ensureContextStack() { (void)stackWithDefault(); }

// On a thread's first call, this creates the stack and an engine session for that thread.
VelmoraContext* currentContext() { return stackWithDefault().stack.back().get(); }

kva::Heap* getCurrentHeap() { return currentContext()->get()->getHeap(); }

kva::Session* getCurrentSession() {
    kva::Heap* heap = getCurrentHeap();
    return heap != nullptr ? heap->currentSession() : nullptr;
}

void pushContext(std::shared_ptr<VelmoraContext> context) {
    stackWithDefault().stack.push_back(std::move(context));
}

// The search runs from the top and never creates a stack. std::next(it).base() is the forward
// iterator to the element it points at; for example, rbegin() maps to the last element.
bool removeContext(const VelmoraContext* context) {
    if (!context_stack) return false;
    auto& stack = context_stack->stack;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->get() == context) {
            // Keep the entry alive until it is off the stack: its destructor may run here.
            std::shared_ptr<VelmoraContext> removed = std::move(*it);
            stack.erase(std::next(it).base());
            return true;
        }
    }
    return false;
}

bool removeEnteredContext(const VelmoraConnection* connection) {
    if (!context_stack) return false;
    auto& stack = context_stack->stack;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        // Entries of other kinds, temporary sql entries and entries of other connections are all
        // skipped.
        auto* pushed = dynamic_cast<DefaultContext*>(it->get());
        if (pushed != nullptr && pushed->fromEnter() && pushed->get() == connection) {
            std::shared_ptr<VelmoraContext> removed = std::move(*it);
            stack.erase(std::next(it).base());
            return true;
        }
    }
    return false;
}

// If entries sit above the default, the stack stays non-empty without one. stackWithDefault then
// builds a new default only once the stack is empty again.
void releaseDefaultContext() {
    if (!context_stack || !context_stack->default_context) return;
    ContextStack& cs = *context_stack;
    // Contexts still entered above it stay: they are owned entries, not dangling ones.
    auto it = std::find(cs.stack.begin(), cs.stack.end(), cs.default_context);
    std::shared_ptr<BaseContext> released = std::move(cs.default_context);
    if (it != cs.stack.end()) cs.stack.erase(it);
}

// Reading the depth never creates a stack or a session.
std::size_t contextStackDepth() { return context_stack ? context_stack->stack.size() : 0; }

}  // namespace pybind_kelvadb
