// Connections: what a context names, one engine session in which scripts run.
#include "module/connection.h"

#include "module/context.h"
#include "module/exceptions.h"
#include "module/session.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

// Pushes a context over connection for one sql call unless the connection is already the
// current one on this thread; removes exactly that context afterwards, also on failure.
class TemporaryContext {
public:
    // This compares connections, not contexts. Inside a with block over this connection, or in a
    // nested sql call, nothing is pushed and context_ stays null, so the destructor removes
    // nothing.
    explicit TemporaryContext(VelmoraConnection& connection) {
        if (currentContext()->get() == &connection) return;
        // shared_from_this needs the connection to be owned by a std::shared_ptr. from_enter is
        // false, so exit(), which removes only __enter__ entries, can never pop this entry.
        context_ = std::make_shared<DefaultContext>(connection.shared_from_this(), false);
        pushContext(context_);
    }
    ~TemporaryContext() {
        if (context_) removeContext(context_.get());
    }
    TemporaryContext(const TemporaryContext&) = delete;
    TemporaryContext& operator=(const TemporaryContext&) = delete;

private:
    std::shared_ptr<DefaultContext> context_;
};

}  // namespace

VelmoraConnection::~VelmoraConnection() = default;

BaseConnection::BaseConnection(kva::SessionSP session) : session_(std::move(session)) {}

BaseConnection::~BaseConnection() = default;

// The entry is marked from_enter so that removeEnteredContext can tell it apart from the temporary
// entries of sql calls.
void BaseConnection::enter() {
    pushContext(std::make_shared<DefaultContext>(shared_from_this(), true));
    entered_.fetch_add(1);
}

// Example: two enters and three exits take the count 2, 1, 0. The third exit finds no entry and
// changes nothing, so the count never goes below zero.
void BaseConnection::exit() {
    // Only a context that this connection's __enter__ pushed is removed.
    if (removeEnteredContext(this) && entered_.load() > 0) entered_.fetch_sub(1);
}

py::object BaseConnection::sql(const std::string& script, const py::object& vars) {
    TemporaryContext context(*this);
    // The local counted reference keeps the session alive for the whole script.
    kva::SessionSP session = session_;
    return runScript(session, script, vars);
}

// Not borrowed, because this connection owns a reference to its own session.
SessionGuard BaseConnection::getSessionGuard() { return SessionGuard{session_, false}; }

kva::Heap* BaseConnection::getHeap() { return session_->getHeap(); }

// Each call makes a new Session object, and all of them share session_.
py::object BaseConnection::session() { return py::cast(std::make_shared<VelmoraSession>(session_)); }

DefaultSessionConnection::~DefaultSessionConnection() = default;

std::shared_ptr<DefaultSessionConnection> DefaultSessionConnection::create() {
    return std::make_shared<DefaultSessionConnection>(kva::KelvadbLib::createSession());
}

HeapConnection::HeapConnection(kva::Heap* heap) : heap_(heap) {}

HeapConnection::~HeapConnection() = default;

void HeapConnection::enter() { throw BindNotSupportedException("Unsupported __enter__ method."); }

void HeapConnection::exit() { throw BindNotSupportedException("Unsupported __exit__ method."); }

kva::SessionSP HeapConnection::heapSession() {
    kva::SessionSP session = getHeap()->getSession();
    if (!session) throw BindInterfaceException("The engine heap of this connection has no session.");
    return session;
}

py::object HeapConnection::sql(const std::string& script, const py::object& vars) {
    // The session is fetched before the context is pushed. An expired heap, or one without a
    // session, then fails with InterfaceError and leaves the stack untouched.
    kva::SessionSP session = heapSession();
    TemporaryContext context(*this);
    return runScript(session, script, vars);
}

// Borrowed, because the session belongs to the engine's calling heap.
SessionGuard HeapConnection::getSessionGuard() { return SessionGuard{heapSession(), true}; }

kva::Heap* HeapConnection::getHeap() {
    if (heap_ == nullptr) throw BindInterfaceException("The engine callback of this connection has ended.");
    return heap_;
}

py::object HeapConnection::session() { return py::cast(std::make_shared<VelmoraSession>(heapSession())); }

}  // namespace pybind_kelvadb
