// EngineServer: accepts connections, checks the login, then serves requests in one session
// per connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "frame_internal.h"
#include "kva/core/constant.h"
#include "kva/core/exceptions.h"
#include "kva/core/util.h"
#include "kva/marshal/marshal.h"
#include "kva/net/server.h"
#include "kva/runtime/session.h"

namespace kva {

using net::ErrorClass;
using net::Frame;
using net::FrameKind;
using net::ReadStatus;

namespace {

// How often the accept loop looks at the stop flag.
constexpr int ACCEPT_POLL_MS = 100;

// fd is closed by reapFinished or stop only after the thread is joined. The serving thread sets
// done as its very last step. session_mutex guards session so that stop can interrupt it from
// another thread.
struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
    std::mutex session_mutex;
    SessionSP session;
};

// Send failures are ignored because the peer may already be gone.
void sendError(int fd, ErrorClass error_class, std::string_view function_name, std::string_view message) {
    net::sendFrame(fd, FrameKind::Error, net::encodeError(error_class, function_name, message));
}

void sendRuntimeError(int fd, std::string_view message) { sendError(fd, ErrorClass::Runtime, {}, message); }

// The value of a request, marshalled; engine failures become Error frames with their class.
template <class Body>
void answer(int fd, Body&& body) {
    try {
        ConstantSP value = body();
        // A request with no value still gets a marshalled void, so each Ok reply carries a value.
        if (!value) value = Expression::void_;
        net::sendFrame(fd, FrameKind::Ok, marshalToString(value));
    } catch (const IllegalArgumentException& e) {
        sendError(fd, ErrorClass::IllegalArgument, e.getFunctionName(), e.what());
    } catch (const IncompatibleTypeException& e) {
        sendError(fd, ErrorClass::IncompatibleType, {}, e.what());
    } catch (const MemoryException& e) {
        sendError(fd, ErrorClass::Memory, {}, e.what());
    } catch (const std::bad_alloc&) {
        sendError(fd, ErrorClass::Memory, {}, "Out of memory");
    } catch (const std::exception& e) {
        sendRuntimeError(fd, e.what());
    }
}

ConstantSP runCall(Session& session, std::string_view payload) {
    net::PayloadReader reader(payload);
    std::string_view name;
    std::uint32_t count = 0;
    // The payload is the name, then a u32 argument count, then the length-prefixed marshalled
    // arguments.
    if (!reader.bytes(name) || !reader.u32(count)) throw RuntimeException("Malformed call request");
    std::vector<ConstantSP> args;
    // Each argument takes at least its 4-byte length, so the count is bounded by the payload.
    if (count > payload.size() / 4) throw RuntimeException("Malformed call request");
    args.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view bytes;
        if (!reader.bytes(bytes)) throw RuntimeException("Malformed call request");
        args.push_back(unmarshalFromBytes(bytes));
    }
    // Trailing bytes after the last argument make the request malformed.
    if (!reader.atEnd()) throw RuntimeException("Malformed call request");
    return session.call(std::string(name), args);
}

// Read the login frame and check it; true when the user may go on.
bool login(int fd, const ServerOptions& options) {
    Frame frame;
    std::uint64_t declared = 0;
    // A login carries two short strings; anything bigger is not a login.
    constexpr std::size_t MAX_LOGIN_BYTES = 64 * 1024;
    // The login must arrive within options.login_timeout_ms.
    const ReadStatus status = net::readFrame(fd, MAX_LOGIN_BYTES, options.login_timeout_ms, frame, declared);
    if (status == ReadStatus::TooLarge) {
        sendRuntimeError(fd, "Login request of " + std::to_string(declared) + " bytes exceeds the limit of " +
                                 std::to_string(MAX_LOGIN_BYTES) + " bytes");
        return false;
    }
    // A closed, timed-out or failed read gets no reply at all.
    if (status != ReadStatus::Ok) return false;
    net::PayloadReader reader(frame.payload);
    std::uint8_t version = 0;
    std::string_view user;
    std::string_view password;
    const bool well_formed = frame.kind == FrameKind::Login && reader.u8(version) && reader.bytes(user) &&
                             reader.bytes(password) && reader.atEnd();
    // The payload holding the password is wiped before replying, on this refusal path too.
    if (!well_formed || version != net::PROTOCOL_VERSION) {
        net::wipe(frame.payload);
        sendRuntimeError(fd, "The first request must be a login of protocol version " +
                                 std::to_string(net::PROTOCOL_VERSION));
        return false;
    }
    // verify compares against a placeholder even for an unknown user, so both failures take
    // comparable time.
    const bool admitted = options.users.verify(std::string(user), std::string(password));
    net::wipe(frame.payload);
    if (!admitted) {
        // An unknown user and a wrong password get the same message.
        sendRuntimeError(fd, net::LOGIN_REFUSED);
        return false;
    }
    // Returns true only if the Ok frame could be sent.
    return net::sendFrame(fd, FrameKind::Ok, {});
}

}  // namespace

// mutex guards the connections list and the change of running that wait() watches. The acceptor
// thread runs acceptLoop and is the only thread that adds connections.
struct EngineServer::Impl {
    ServerOptions options;
    int listen_fd = -1;
    int bound_port = 0;
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    mutable std::mutex mutex;
    std::condition_variable stopped;
    std::list<std::unique_ptr<Connection>> connections;

    void acceptLoop();
    void serve(Connection& connection);
    void reapFinished();
};

void EngineServer::Impl::serve(Connection& connection) {
    const int fd = connection.fd;
    if (login(fd, options)) {
        {
            std::lock_guard<std::mutex> lock(connection.session_mutex);
            // The session is created under session_mutex and only when the server is not stopping.
            // stop therefore either finds the session to interrupt, or no session is created after
            // it looks.
            if (!stopping) connection.session = KelvadbLib::createSession();
        }
        // The local copy keeps the session alive for the whole loop, and reads happen without
        // holding session_mutex.
        SessionSP session = connection.session;
        while (session && !stopping) {
            Frame frame;
            std::uint64_t declared = 0;
            // Requests have no read timeout. stop ends a blocked read by shutting the socket down.
            const ReadStatus status = net::readFrame(fd, options.max_request_bytes, -1, frame, declared);
            if (status == ReadStatus::TooLarge) {
                sendRuntimeError(fd, "Request of " + std::to_string(declared) + " bytes exceeds the limit of " +
                                         std::to_string(options.max_request_bytes) + " bytes");
                break;
            }
            // A Close frame or any failed read ends the session without a reply.
            if (status != ReadStatus::Ok || frame.kind == FrameKind::Close) break;
            if (frame.kind == FrameKind::Run) {
                // Each request is answered before the next one is read, so requests on one
                // connection run strictly in order.
                answer(fd, [&] { return session->run(frame.payload); });
            } else if (frame.kind == FrameKind::Call) {
                answer(fd, [&] { return runCall(*session, frame.payload); });
            } else {
                sendRuntimeError(fd, "Unknown request kind " + std::to_string(static_cast<int>(frame.kind)));
                break;
            }
        }
        // The session is cleared under the lock, so stop cannot interrupt a session this thread
        // has already finished with.
        std::lock_guard<std::mutex> lock(connection.session_mutex);
        connection.session = SessionSP();
    }
    ::shutdown(fd, SHUT_RDWR);
    // This must be the final step, because reapFinished and stop join the thread once they see it.
    connection.done = true;
}

void EngineServer::Impl::reapFinished() {
    // Finished connections are moved out under the lock and joined after it is released. The list
    // stays available to connectionCount and stop while the joins run.
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = connections.begin(); it != connections.end();) {
            if ((*it)->done) {
                finished.push_back(std::move(*it));
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& connection : finished) {
        connection->thread.join();
        ::close(connection->fd);
    }
}

void EngineServer::Impl::acceptLoop() {
    // poll wakes every ACCEPT_POLL_MS to check the stop flag, and finished connections are reaped
    // on every pass.
    while (!stopping) {
        pollfd pfd{listen_fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, ACCEPT_POLL_MS);
        reapFinished();
        // A timeout or poll error just loops. After stop's shutdown, accept fails and the loop
        // then sees stopping.
        if (ready <= 0) continue;
        const int fd = ::accept(listen_fd, nullptr, nullptr);
        if (fd < 0) continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::mutex> lock(mutex);
        // The limit counts every listed connection, including any whose thread ended since the
        // reap just above. A refused client receives an Error frame before its socket is closed.
        if (stopping || connections.size() >= static_cast<std::size_t>(options.max_connections)) {
            sendRuntimeError(fd, "The server has too many connections");
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        // raw stays valid because the list owns the Connection until it is reaped, which happens
        // only after its thread is joined.
        Connection* raw = connection.get();
        connections.push_back(std::move(connection));
        // The thread is assigned while the mutex is still held, and reaping happens on this same
        // thread, so the thread object is set before anything can join it.
        raw->thread = std::thread([this, raw] { serve(*raw); });
    }
}

EngineServer::EngineServer(ServerOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

EngineServer::~EngineServer() { stop(); }

void EngineServer::start() {
    Impl& s = *impl_;
    if (s.running) return;
    // A server with no users is refused, since no login could ever succeed.
    if (s.options.users.empty()) throw RuntimeException("The server has no users; configure at least one");
    // Port 0 is allowed; the system then picks one, which port() reports afterwards.
    if (s.options.port < 0 || s.options.port > 65535)
        throw RuntimeException("Invalid port " + std::to_string(s.options.port));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(s.options.port));
    // The listen host must be a numeric IPv4 address; names are not resolved.
    if (::inet_pton(AF_INET, s.options.host.c_str(), &address.sin_addr) != 1)
        throw RuntimeException("Invalid listen address " + s.options.host);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw RuntimeException(std::string("Cannot create a socket: ") + std::strerror(errno));
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(fd);
        throw RuntimeException("Cannot listen on " + s.options.host + ":" + std::to_string(s.options.port) + ": " +
                               reason);
    }
    // The bound address is read back to learn the real port when 0 was requested.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    s.listen_fd = fd;
    s.bound_port = ntohs(address.sin_port);
    // stopping is reset so a server that was stopped can be started again.
    s.stopping = false;
    s.running = true;
    // Capturing s by reference works because stop, which the destructor calls, joins this thread
    // before Impl goes away.
    s.acceptor = std::thread([&s] { s.acceptLoop(); });
}

void EngineServer::stop() {
    Impl& s = *impl_;
    if (!s.running) return;
    // Shutting down sockets before stopping sets the flag would leave the loops unaware that they
    // should exit.
    s.stopping = true;
    // Wakes the accept loop's poll at once.
    ::shutdown(s.listen_fd, SHUT_RDWR);
    // The acceptor is joined before the list is taken over, so no connection can be added after
    // the swap.
    if (s.acceptor.joinable()) s.acceptor.join();
    ::close(s.listen_fd);
    s.listen_fd = -1;
    std::list<std::unique_ptr<Connection>> all;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // After the swap, reapFinished and connectionCount no longer see these connections.
        all.swap(s.connections);
    }
    // Wake every connection: blocked reads end, running calls are asked to stop.
    for (auto& connection : all) {
        ::shutdown(connection->fd, SHUT_RDWR);
        std::lock_guard<std::mutex> lock(connection->session_mutex);
        if (connection->session) connection->session->interrupt();
    }
    // An interrupt made between two calls is dropped, so repeat it until the thread ends.
    for (auto& connection : all) {
        // The loop polls done every 10 ms, re-sending the interrupt each time.
        while (!connection->done) {
            {
                std::lock_guard<std::mutex> lock(connection->session_mutex);
                if (connection->session) connection->session->interrupt();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The fd is closed only after the join, when the serving thread can no longer use it.
        connection->thread.join();
        ::close(connection->fd);
    }
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // running is cleared under the mutex so that wait() cannot check its predicate and miss
        // the notification.
        s.running = false;
    }
    s.stopped.notify_all();
}

// Blocks until stop() completes; returns at once if the server is not running.
void EngineServer::wait() {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->stopped.wait(lock, [this] { return !impl_->running; });
}

bool EngineServer::running() const { return impl_->running; }

// Valid after start(); with port 0 requested it holds the port the system chose.
int EngineServer::port() const { return impl_->bound_port; }

const std::string& EngineServer::host() const { return impl_->options.host; }

std::size_t EngineServer::connectionCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::size_t open = 0;
    // Connections whose thread has finished but has not yet been reaped are not counted.
    for (const auto& connection : impl_->connections) open += connection->done ? 0 : 1;
    return open;
}

}  // namespace kva
