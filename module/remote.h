// Remote connections and remote sessions: scripts and SQL sent to an engine server.
//
// A remote connection keeps the server connection handle (from xdb), a local engine
// session the remote calls are made from, and the local definition of runSQL, whose name
// is what crosses the wire. It cannot be entered as a context: remote code is sent
// explicitly through sql() or RemoteSession.exec. The password is used once, for the
// login, and is not kept anywhere on this side.
//
// The interpreter lock is released while a call waits on the network; argument values
// are built before and released after, with the lock held, since a converted value may
// own Python objects.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "kva/core/constant.h"
#include "module/connection.h"
#include "module/session.h"

namespace pybind_kelvadb {

/// Python `RemoteSession`: the local session plus the server connection handle.
class RemoteSession : public VelmoraSession {
public:
    RemoteSession(kva::SessionSP session, kva::ConstantSP handle);
    ~RemoteSession() override;

    /// Run script on the server; vars must be None.
    pybind11::object exec(const std::string& script, const pybind11::object& vars) override;
    /// call, vars and undef refuse with ProgrammingError.
    pybind11::object call(const std::string& name, const pybind11::args& args) override;
    bool vars(const pybind11::dict& values) override;
    void undef(const std::string& name) override;

    const kva::ConstantSP& handle() const { return handle_; }

private:
    kva::ConstantSP handle_;
};

/// Python `RemoteConnectionImpl`.
class RemoteConnection : public VelmoraConnection {
public:
    RemoteConnection(kva::SessionSP session, kva::ConstantSP handle, kva::ConstantSP run_sql);
    ~RemoteConnection() override;

    /// Connect and log in; the engine's error when that fails, and then nothing stays open.
    static std::shared_ptr<RemoteConnection> connect(const std::string& host, int port, const std::string& user,
                                                     std::string password);

    /// enter, exit, getSessionGuard and getHeap refuse with ProgrammingError.
    void enter() override;
    void exit() override;
    /// Run SQL text on the server, the entries of vars (None or a dict) defined there first.
    pybind11::object sql(const std::string& script, const pybind11::object& vars) override;
    SessionGuard getSessionGuard() override;
    kva::Heap* getHeap() override;
    /// A new RemoteSession sharing this connection's local session and handle.
    pybind11::object session() override;

    /// The handle as a Python value object (`__vr_constant__`).
    pybind11::object handleObject() const;

private:
    // Declared in this order so that destruction releases runSQL, then the handle, then
    // the local session.
    RemoteSession session_;
    kva::ConstantSP run_sql_;
};

}  // namespace pybind_kelvadb
