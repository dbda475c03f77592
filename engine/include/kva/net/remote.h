// RemoteConnectionHandle: the client side of a remote session, the HANDLE value xdb returns.
//
// One handle is one TCP connection to an EngineServer, logged in as one user. Calls on a
// handle are serialised. The password is used for the login exchange and then erased; the
// handle's text form names only user, host and port. The connection closes when the last
// reference to the handle goes, or on close().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kva/core/api.h"
#include "kva/core/constant.h"

namespace kva {

class KVA_API RemoteConnectionHandle : public Constant {
public:
    /// The object kind of handles (the module shows them as Handle objects).
    static constexpr int OBJECT_KIND = 3;
    /// How long connecting and logging in may take before the attempt fails.
    static constexpr int CONNECT_TIMEOUT_MS = 2000;

    /// Connect and log in. Throws RuntimeException "Failed to connect to host:port: …" or
    /// "Login failed for user U"; on failure nothing stays open.
    static ObjectPtr<RemoteConnectionHandle> connect(const std::string& host, int port, const std::string& user,
                                                     const std::string& password);
    ~RemoteConnectionHandle() override;

    /// Run a script in the remote session; its value, or the remote error rethrown with
    /// the same class and message.
    ConstantSP runScript(const std::string& script);
    /// Call a function by name in the remote session.
    ConstantSP call(const std::string& function_name, const std::vector<ConstantSP>& args);
    void close();
    bool isOpen() const;
    const std::string& host() const;
    int port() const;
    const std::string& user() const;

    using Constant::getString;
    using Constant::getValue;
    std::string getString() const override;
    DATA_TYPE getStorageType() const override { return DT_HANDLE; }
    ConstantSP getInstance() const override;
    ConstantSP getValue() const override;
    int getObjectKind() const override { return OBJECT_KIND; }

    struct Impl;

private:
    explicit RemoteConnectionHandle(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kva
