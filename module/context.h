// Contexts and the per-thread context stack that decides the current heap and session.
//
// Layout: each thread has a stack of contexts; the bottom is the thread's default context
// over a connection owning an engine session created for that thread; the top is the
// current context, whose connection gives the current heap and session.
//
// Ownership: entries are counted references, so a context (and the connection it names)
// lives while it is on some stack, even when its Python object is gone. Exiting removes
// the topmost entry for that context only and never destroys what another owner holds.
//
// Rebuilding: a thread whose stack became empty (vl_uninit) gets a new default context on
// its next use, and a default context built before the engine's latest start is replaced,
// so a stopped and restarted engine never sees sessions of its previous run as current.
//
// Thread-safety: the stack is thread-local and unlocked; context objects may be shared
// between threads, and entering one pushes it on the entering thread's stack only.
#pragma once

#include <cstddef>
#include <memory>

#include "kva/fwd.h"

namespace pybind_kelvadb {

class VelmoraConnection;
class HeapConnection;

/// An entry of a context stack: a connection and a kind (1 builds meta code, else 0).
class VelmoraContext {
public:
    VelmoraContext(int kind, std::shared_ptr<VelmoraConnection> connection);
    VelmoraContext(const VelmoraContext&) = delete;
    VelmoraContext& operator=(const VelmoraContext&) = delete;
    virtual ~VelmoraContext();

    /// Push self on the calling thread's stack (start of a `with` block).
    virtual void enter(const std::shared_ptr<VelmoraContext>& self);
    /// Remove this context's topmost entry from the calling thread's stack, if any.
    virtual void exit();

    VelmoraConnection* get() const { return connection_.get(); }
    const std::shared_ptr<VelmoraConnection>& connection() const { return connection_; }
    int kind() const { return kind_; }

protected:
    int kind_;
    std::shared_ptr<VelmoraConnection> connection_;
};

/// A thread's default context, over the connection that owns the thread's default session.
class BaseContext : public VelmoraContext {
public:
    BaseContext(std::shared_ptr<VelmoraConnection> connection, unsigned long long generation);
    ~BaseContext() override;
    /// The runtime generation this context's session was created in.
    unsigned long long generation() const { return generation_; }

private:
    unsigned long long generation_;
};

/// A context that a connection pushes over itself: by __enter__ (from_enter) or for the
/// duration of one sql call.
class DefaultContext : public VelmoraContext {
public:
    DefaultContext(std::shared_ptr<VelmoraConnection> connection, bool from_enter);
    ~DefaultContext() override;
    bool fromEnter() const { return from_enter_; }

private:
    bool from_enter_;
};

/// The context of an engine callback into Python; it cannot be entered or exited.
class HeapContext : public VelmoraContext {
public:
    explicit HeapContext(kva::Heap* heap);
    /// Expires its heap connection: nothing may use the callback's heap afterwards.
    ~HeapContext() override;
    void enter(const std::shared_ptr<VelmoraContext>& self) override;
    void exit() override;
    HeapConnection& heapConnection() const;
};

/// A kind-0 context over the connection current when it was made.
class EmptyContext : public VelmoraContext {
public:
    using VelmoraContext::VelmoraContext;
    ~EmptyContext() override;
    static std::shared_ptr<EmptyContext> create();
};

/// Pushes a HeapContext over heap for its own lifetime: what an engine callback into
/// Python does around the Python call.
class HeapContextScope {
public:
    explicit HeapContextScope(kva::Heap* heap);
    ~HeapContextScope();
    HeapContextScope(const HeapContextScope&) = delete;
    HeapContextScope& operator=(const HeapContextScope&) = delete;
    std::shared_ptr<VelmoraConnection> connection() const;

private:
    std::shared_ptr<HeapContext> context_;
};

/// Make sure the calling thread's stack exists and has a current default context.
void ensureContextStack();
/// Return the current context of the calling thread (borrowed).
VelmoraContext* currentContext();
/// Return the heap of the current context's connection (borrowed).
kva::Heap* getCurrentHeap();
/// Return the session the current heap belongs to (borrowed; null for a heap without one).
kva::Session* getCurrentSession();
/// Push context on the calling thread's stack.
void pushContext(std::shared_ptr<VelmoraContext> context);
/// Remove the topmost entry for context from the calling thread's stack; false when none.
bool removeContext(const VelmoraContext* context);
/// Remove the topmost entry pushed by connection's __enter__; false when none.
bool removeEnteredContext(const VelmoraConnection* connection);
/// Drop the calling thread's default context and its session reference. A thread that
/// never built a stack has nothing to release, and no session is created for it.
void releaseDefaultContext();
/// Return the number of entries on the calling thread's stack (0 when it has none).
std::size_t contextStackDepth();

}  // namespace pybind_kelvadb
