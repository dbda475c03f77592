// Connections: what a context names, one engine session in which scripts run.
//
// Ownership: connections are held through std::shared_ptr (Python objects, contexts on a
// thread's stack, the thread's default context), so a connection lives while anything
// that may still use it does. A connection's engine session lives as long as any
// reference to it (the connection, session guards, Session objects from session()).
//
// Entering: a base connection's __enter__ pushes a context of its own on the calling
// thread's stack; its __exit__ removes the topmost such context and nothing else, so
// badly nested blocks never pop a context another owner pushed.
//
// Heap connections stand for the engine's calling heap during a callback into Python.
// They are valid only while that callback runs: afterwards the heap is gone and the
// connection raises InterfaceError. Session objects it hands out hold counted references
// to the heap's session, so they stay valid after the callback.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <memory>
#include <string>

#include "kva/runtime/session.h"

namespace pybind_kelvadb {

/// A session reference for the duration of one call; borrowed marks a session that the
/// connection does not own (the reference is counted either way).
struct SessionGuard {
    kva::SessionSP session;
    bool borrowed = false;
};

class VelmoraConnection : public std::enable_shared_from_this<VelmoraConnection> {
public:
    VelmoraConnection() = default;
    VelmoraConnection(const VelmoraConnection&) = delete;
    VelmoraConnection& operator=(const VelmoraConnection&) = delete;
    virtual ~VelmoraConnection();

    /// Make this connection current on the calling thread (start of a `with` block).
    virtual void enter() = 0;
    /// Undo the matching enter on the calling thread.
    virtual void exit() = 0;
    /// Run a script in this connection's session, defining vars (a dict or None) first.
    virtual pybind11::object sql(const std::string& script, const pybind11::object& vars) = 0;
    virtual SessionGuard getSessionGuard() = 0;
    /// Return the heap that scripts of this connection run in (borrowed).
    virtual kva::Heap* getHeap() = 0;
    /// Return a new Python Session over this connection's engine session.
    virtual pybind11::object session() = 0;
};

/// A connection that holds a counted reference to its engine session.
class BaseConnection : public VelmoraConnection {
public:
    explicit BaseConnection(kva::SessionSP session);
    ~BaseConnection() override;

    void enter() override;
    void exit() override;
    pybind11::object sql(const std::string& script, const pybind11::object& vars) override;
    SessionGuard getSessionGuard() override;
    kva::Heap* getHeap() override;
    pybind11::object session() override;

    const kva::SessionSP& engineSession() const { return session_; }
    /// Return whether a `with` block over this connection is open.
    bool isEntered() const { return entered_.load() > 0; }

protected:
    kva::SessionSP session_;
    // A count, not a flag, so nested blocks over one connection stay entered until the
    // outermost one ends.
    std::atomic<int> entered_{0};
};

/// A base connection over an engine session of its own.
class DefaultSessionConnection : public BaseConnection {
public:
    using BaseConnection::BaseConnection;
    ~DefaultSessionConnection() override;

    /// Create a connection over a new engine session.
    static std::shared_ptr<DefaultSessionConnection> create();
};

/// The engine's calling heap during a callback into Python.
class HeapConnection : public VelmoraConnection {
public:
    explicit HeapConnection(kva::Heap* heap);
    ~HeapConnection() override;

    /// Both throw NotSupportedError: a callback's heap cannot be entered.
    void enter() override;
    void exit() override;
    pybind11::object sql(const std::string& script, const pybind11::object& vars) override;
    SessionGuard getSessionGuard() override;
    kva::Heap* getHeap() override;
    pybind11::object session() override;

    /// End the callback: forget the heap; later use raises InterfaceError.
    void expire() { heap_ = nullptr; }

private:
    /// A counted reference to the heap's session; InterfaceError when it has none.
    kva::SessionSP heapSession();

    kva::Heap* heap_;
};

}  // namespace pybind_kelvadb
