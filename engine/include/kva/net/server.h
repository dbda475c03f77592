// EngineServer: the TCP server that runs remote sessions for logged-in users.
//
// Users and passwords come only from the embedding program (Credentials, filled in
// process or from a users file); there is no built-in user. Passwords are compared in
// constant time and never written to a log, a message or a reply. Each accepted
// connection gets its own engine session and thread; a connection that has not logged in
// within the login timeout is closed. The wire format is in docs/formats.md.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "kva/core/api.h"

namespace kva {

/// The users a server admits, by name.
class KVA_API Credentials {
public:
    /// Add a user or replace its password.
    void setPassword(const std::string& user, const std::string& password);
    bool removeUser(const std::string& user);
    bool empty() const { return passwords_.empty(); }
    std::size_t size() const { return passwords_.size(); }
    /// True when user exists and password matches; the time taken does not depend on
    /// where the password first differs.
    bool verify(const std::string& user, const std::string& password) const;
    /// Add the "user:password" lines of a file (blank lines and lines starting with '#'
    /// skipped). Throws RuntimeException naming the file and line, never the password.
    void loadFile(const std::string& path);

private:
    std::unordered_map<std::string, std::string> passwords_;
};

/// Constant-time comparison of two byte strings (lengths may differ).
KVA_API bool constantTimeEqual(const std::string& a, const std::string& b);

struct ServerOptions {
    /// Address to listen on; loopback unless the embedding program says otherwise.
    std::string host = "127.0.0.1";
    /// 0 picks a free port (read it back with EngineServer::port()).
    int port = 0;
    Credentials users;
    /// Largest request frame accepted; a larger one is refused and the connection closed.
    std::size_t max_request_bytes = std::size_t(64) << 20;
    int max_connections = 64;
    int login_timeout_ms = 10000;
};

class KVA_API EngineServer {
public:
    explicit EngineServer(ServerOptions options);
    /// Stops the server.
    ~EngineServer();
    EngineServer(const EngineServer&) = delete;
    EngineServer& operator=(const EngineServer&) = delete;

    /// Bind, listen and start accepting. Throws RuntimeException when no user is
    /// configured, the address is not a numeric IPv4 address, or bind/listen fail.
    void start();
    /// Close the listener and every connection (running calls are interrupted), then join
    /// all threads. Safe to call twice.
    void stop();
    /// Block until stop() is called from another thread.
    void wait();
    bool running() const;
    /// The bound port (after start).
    int port() const;
    const std::string& host() const;
    /// Connections currently open.
    std::size_t connectionCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kva
