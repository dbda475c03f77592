// Registration of RemoteSession and RemoteConnectionImpl, and the private hooks that run an
// engine server in this process for the test suite.
#include <pybind11/pybind11.h>

#include <map>
#include <memory>
#include <string>

#include "kva/net/server.h"
#include "module/exceptions.h"
#include "module/registration.h"
#include "module/remote.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

// Test servers by port. Never destroyed at exit: a server still running then dies with
// the process instead of joining threads while the engine is being torn down.
std::map<int, std::unique_ptr<kva::EngineServer>>& testServers() {
    static auto* servers = new std::map<int, std::unique_ptr<kva::EngineServer>>();
    return *servers;
}

kva::EngineServer& testServer(int port) {
    auto found = testServers().find(port);
    if (found == testServers().end())
        throw BindProgrammingException("No test server on port " + std::to_string(port) + ".");
    return *found->second;
}

// A server on 127.0.0.1 with one user and a free port; returns the port.
int startTestServer(const std::string& user, std::string password) {
    kva::ServerOptions options;
    options.users.setPassword(user, password);
    for (char& c : password) c = '\0';
    auto server = std::make_unique<kva::EngineServer>(std::move(options));
    server->start();
    const int port = server->port();
    testServers()[port] = std::move(server);
    return port;
}

void stopTestServer(int port) {
    auto found = testServers().find(port);
    if (found == testServers().end()) return;
    std::unique_ptr<kva::EngineServer> server = std::move(found->second);
    testServers().erase(found);
    // Stopping joins the connection threads; a client call on another Python thread
    // may be waiting for them.
    py::gil_scoped_release release;
    server->stop();
}

}  // namespace

void bindRemoteSession(py::module_& m) {
    // exec, call, variable and undef are Session's methods, dispatched to RemoteSession.
    py::class_<RemoteSession, VelmoraSession, std::shared_ptr<RemoteSession>>(m, "RemoteSession");
}

void bindRemoteConnection(py::module_& m) {
    // sql, session, __enter__ and __exit__ come from ConnectionImpl.
    py::class_<RemoteConnection, VelmoraConnection, std::shared_ptr<RemoteConnection>>(m, "RemoteConnectionImpl")
        .def_static("connect", &RemoteConnection::connect)
        .def_property_readonly("__vr_constant__", &RemoteConnection::handleObject);

    m.def("_start_test_server", &startTestServer, py::arg("user"), py::arg("password"));
    m.def("_stop_test_server", &stopTestServer, py::arg("port"));
    m.def("_test_server_connections", [](int port) { return testServer(port).connectionCount(); },
          py::arg("port"));
}

}  // namespace pybind_kelvadb
