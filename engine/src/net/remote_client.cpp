// RemoteConnectionHandle: connecting, logging in and sending requests; OperatorImp::xdb and
// OperatorImp::remoteRun on top of it.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "frame_internal.h"
#include "kva/core/exceptions.h"
#include "kva/core/scalar.h"
#include "kva/marshal/marshal.h"
#include "kva/net/remote.h"
#include "kva/ops/operator_imp.h"
#include "kva/runtime/function_def.h"

namespace kva {

using net::Frame;
using net::FrameKind;
using net::ReadStatus;

// Per-connection state behind the handle. fd is -1 once the connection is closed. The mutex
// serialises requests and closing, so only one request–reply exchange is ever in flight on the
// socket.
struct RemoteConnectionHandle::Impl {
    std::string host;
    int port = 0;
    std::string user;
    int fd = -1;
    mutable std::mutex mutex;

    std::string address() const { return host + ":" + std::to_string(port); }

    // The caller must hold the mutex. The Close frame is sent best-effort and its result is
    // ignored before the socket is closed.
    void closeLocked() {
        if (fd < 0) return;
        net::sendFrame(fd, FrameKind::Close, {});
        ::close(fd);
        fd = -1;
    }

    // One request, one reply; a broken connection is closed and reported.
    ConstantSP request(FrameKind kind, const std::string& payload) {
        // The lock is held across the send and the reply read, which has no timeout. Other threads
        // using the same handle wait until the reply arrives.
        std::lock_guard<std::mutex> lock(mutex);
        if (fd < 0) throw RuntimeException("Connection to " + address() + " is closed");
        Frame reply;
        std::uint64_t declared = 0;
        ReadStatus status = ReadStatus::Failed;
        // If the send fails, status stays Failed and the socket is treated as broken without any
        // read.
        if (net::sendFrame(fd, kind, payload)) status = net::readFrame(fd, net::MAX_REPLY_BYTES, -1, reply, declared);
        // After a transport failure the stream may stop partway through a frame and cannot be
        // resynchronised. The socket is dropped, and every later request throws "is closed".
        if (status != ReadStatus::Ok) {
            ::close(fd);
            fd = -1;
            if (status == ReadStatus::TooLarge)
                throw RuntimeException("Reply of " + std::to_string(declared) + " bytes from " + address() +
                                       " exceeds the limit of " + std::to_string(net::MAX_REPLY_BYTES) + " bytes");
            throw RuntimeException("Connection to " + address() + " was closed");
        }
        // An Error reply leaves the connection open and is rethrown as the engine exception it
        // names.
        if (reply.kind == FrameKind::Error) net::throwRemoteError(reply.payload);
        if (reply.kind != FrameKind::Ok) throw RuntimeException("Unexpected reply from " + address());
        return unmarshalFromBytes(reply.payload);
    }
};

namespace {

using Clock = std::chrono::steady_clock;

// The result is clamped at zero. A poll given 0 returns at once, so a deadline that has passed
// shows up as a timeout.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A connected blocking socket, or -1 with the reason.
int openSocket(const std::string& host, int port, Clock::time_point deadline, std::string& reason) {
    addrinfo hints{};
    // Only IPv4 addresses are resolved.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0) {
        reason = ::gai_strerror(resolved);
        return -1;
    }
    int fd = -1;
    reason = "no address";
    // Each resolved address is tried until one connects; reason keeps the last failure seen.
    for (addrinfo* entry = found; entry != nullptr && fd < 0; entry = entry->ai_next) {
        // The socket starts non-blocking so the connect can be bounded by the deadline through
        // poll.
        fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, entry->ai_protocol);
        if (fd < 0) {
            reason = std::strerror(errno);
            continue;
        }
        int error = 0;
        if (::connect(fd, entry->ai_addr, entry->ai_addrlen) != 0) {
            error = errno;
            // For an in-progress connect, wait until the socket is writable, then read SO_ERROR
            // for the real outcome, where 0 means connected.
            if (error == EINPROGRESS) {
                pollfd pfd{fd, POLLOUT, 0};
                const int ready = ::poll(&pfd, 1, millisecondsLeft(deadline));
                if (ready == 0) {
                    error = ETIMEDOUT;
                } else {
                    socklen_t length = sizeof error;
                    if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
                }
            }
        }
        // error stays 0 when connect succeeded at once or SO_ERROR reported success.
        if (error != 0) {
            reason = error == ETIMEDOUT ? "timed out" : std::strerror(error);
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

}  // namespace

ObjectPtr<RemoteConnectionHandle> RemoteConnectionHandle::connect(const std::string& host, int port,
                                                                  const std::string& user,
                                                                  const std::string& password) {
    const std::string address = host + ":" + std::to_string(port);
    // The port is range-checked before any name resolution.
    if (port <= 0 || port > 65535) throw RuntimeException("Failed to connect to " + address + ": invalid port");
    // One deadline covers the TCP connect and the wait for the login reply together.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(CONNECT_TIMEOUT_MS);
    std::string reason;
    const int fd = openSocket(host, port, deadline, reason);
    if (fd < 0) throw RuntimeException("Failed to connect to " + address + ": " + reason);

    std::string login;
    // The login payload is the protocol version byte, then user and password, each
    // length-prefixed; the server's login() parses it in this order.
    login.push_back(static_cast<char>(net::PROTOCOL_VERSION));
    net::putBytes(login, user);
    net::putBytes(login, password);
    const bool sent = net::sendFrame(fd, FrameKind::Login, login);
    // The buffer holding the password is zeroed as soon as it has been sent, whether or not the
    // send worked.
    net::wipe(login);
    Frame reply;
    std::uint64_t declared = 0;
    ReadStatus status = ReadStatus::Failed;
    // The login reply is capped at 64 KiB, the same cap the server puts on login requests, and
    // must arrive in whatever time is left of the deadline.
    if (sent) status = net::readFrame(fd, 64 * 1024, millisecondsLeft(deadline), reply, declared);
    if (status != ReadStatus::Ok || reply.kind != FrameKind::Ok) {
        ::close(fd);
        if (status == ReadStatus::Ok && reply.kind == FrameKind::Error) {
            // The server words a refused login one way; any other refusal is passed on.
            try {
                net::throwRemoteError(reply.payload);
            } catch (const std::exception& e) {
                // Only a message equal to LOGIN_REFUSED becomes "Login failed for user …". Any
                // other server refusal, such as a version mismatch, is passed on with the server's
                // own text.
                if (std::string_view(e.what()) == net::LOGIN_REFUSED) throw RuntimeException("Login failed for user " + user);
                throw RuntimeException("Failed to connect to " + address + ": " + e.what());
            }
        }
        throw RuntimeException("Failed to connect to " + address + ": " +
                               (status == ReadStatus::TimedOut ? "timed out during login"
                                                               : "the server closed the connection during login"));
    }
    auto impl = std::make_unique<Impl>();
    impl->host = host;
    impl->port = port;
    impl->user = user;
    impl->fd = fd;
    // From here the handle owns fd.
    return ObjectPtr<RemoteConnectionHandle>(new RemoteConnectionHandle(std::move(impl)));
}

RemoteConnectionHandle::RemoteConnectionHandle(std::unique_ptr<Impl> impl)
    : Constant(DF_SCALAR, DT_HANDLE, SYSTEM), impl_(std::move(impl)) {}

// Destroying the handle closes it, which sends a Close frame when it is still open.
RemoteConnectionHandle::~RemoteConnectionHandle() { close(); }

ConstantSP RemoteConnectionHandle::runScript(const std::string& script) {
    return impl_->request(FrameKind::Run, script);
}

ConstantSP RemoteConnectionHandle::call(const std::string& function_name, const std::vector<ConstantSP>& args) {
    return impl_->request(FrameKind::Call, net::encodeCall(function_name, args));
}

// Calling this more than once is harmless, because closeLocked returns at once when fd is already
// -1.
void RemoteConnectionHandle::close() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->closeLocked();
}

bool RemoteConnectionHandle::isOpen() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->fd >= 0;
}

const std::string& RemoteConnectionHandle::host() const { return impl_->host; }
int RemoteConnectionHandle::port() const { return impl_->port; }
const std::string& RemoteConnectionHandle::user() const { return impl_->user; }

std::string RemoteConnectionHandle::getString() const {
    // isOpen takes the mutex, so this call waits while a request is in flight on the handle.
    return "RemoteConnection(" + impl_->user + "@" + impl_->address() + (isOpen() ? ")" : ", closed)");
}

ConstantSP RemoteConnectionHandle::getValue() const {
    // Returns a pointer to this same handle, not a copy.
    return ConstantSP(const_cast<RemoteConnectionHandle*>(this));
}

ConstantSP RemoteConnectionHandle::getInstance() const { return getValue(); }

namespace {

bool isStringScalar(const ConstantSP& value) {
    // STRING and SYMBOL scalars both count as strings; a null pointer does not.
    return value && value->isScalar() && (value->getType() == DT_STRING || value->getType() == DT_SYMBOL);
}

RemoteConnectionHandle* remoteHandle(const ConstantSP& value, const char* function_name) {
    auto* handle = value ? dynamic_cast<RemoteConnectionHandle*>(value.get()) : nullptr;
    if (handle == nullptr)
        throw IllegalArgumentException(function_name, std::string("The function [") + function_name +
                                                          "] expects argument 1 to be a remote connection handle.");
    return handle;
}

}  // namespace

// All four arguments are checked before any network activity. Argument 2 must be an integral
// scalar; the others must be string scalars.
ConstantSP OperatorImp::xdb(Heap*, std::vector<ConstantSP>& args) {
    static const char* const WHAT[] = {"a STRING host", "an integral port", "a STRING user name",
                                       "a STRING password"};
    if (args.size() != 4)
        throw IllegalArgumentException("xdb", "The function [xdb] expects 4 arguments: host, port, user, password.");
    for (int i = 0; i < 4; ++i) {
        const ConstantSP& arg = args[i];
        // The port must be a non-null integral scalar.
        const bool ok = i == 1 ? arg && arg->isScalar() && arg->getCategory() == INTEGRAL && !arg->isNull()
                               : isStringScalar(arg);
        if (!ok)
            throw IllegalArgumentException("xdb", "The function [xdb] expects argument " + std::to_string(i + 1) +
                                                      " to be " + WHAT[i] + ".");
    }
    const long long port = args[1]->getLong();
    // The range is checked on the 64-bit value before narrowing to int, so 70000 is refused here
    // instead of being truncated.
    if (port <= 0 || port > 65535)
        throw RuntimeException("Failed to connect to " + args[0]->getString() + ":" + std::to_string(port) +
                               ": invalid port");
    // The password is copied into a local buffer so that it can be wiped on both the success path
    // and the exception path.
    std::string password = args[3]->getString();
    try {
        ConstantSP handle = RemoteConnectionHandle::connect(args[0]->getString(), static_cast<int>(port),
                                                            args[2]->getString(), password);
        net::wipe(password);
        return handle;
    } catch (...) {
        net::wipe(password);
        throw;
    }
}

ConstantSP OperatorImp::remoteRun(Heap*, std::vector<ConstantSP>& args) {
    if (args.size() < 2)
        throw IllegalArgumentException("remoteRun",
                                       "The function [remoteRun] expects a handle and a script or a function.");
    RemoteConnectionHandle* handle = remoteHandle(args[0], "remoteRun");
    const ConstantSP& target = args[1];
    // Exactly two arguments with a string means a script. A string followed by more arguments is
    // read as a function name to call.
    if (args.size() == 2 && isStringScalar(target)) return handle->runScript(target->getString());
    std::string name;
    // Only the function's name is sent, never its body, so an unnamed function is refused.
    if (target && target->getType() == DT_FUNCTIONDEF && target->isScalar()) {
        const auto* function = dynamic_cast<const FunctionDef*>(target.get());
        if (function != nullptr) name = function->getName();
        if (name.empty())
            throw IllegalArgumentException("remoteRun",
                                           "The function [remoteRun] cannot send an anonymous function; name it.");
    } else if (isStringScalar(target)) {
        name = target->getString();
    } else {
        throw IllegalArgumentException("remoteRun", "The function [remoteRun] expects argument 2 to be a STRING "
                                                    "script, a function name or a function.");
    }
    // Every argument after the handle and target is marshalled and sent as a call argument.
    std::vector<ConstantSP> call_args(args.begin() + 2, args.end());
    return handle->call(name, call_args);
}

}  // namespace kva
