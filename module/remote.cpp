// Remote connections and remote sessions: connect, sql, exec and the refused operations.
#include "module/remote.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "convert/converter.h"
#include "kva/core/exceptions.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/ops/operator_imp.h"
#include "kva/runtime/function_def.h"
#include "kva/runtime/session.h"
#include "module/exceptions.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

// Overwrite a secret before its memory goes back to the allocator.
void wipe(std::string& secret) {
    // Writes go through a volatile pointer, so they cannot be dropped as dead stores; clear() then
    // empties the string while its buffer keeps the zeroed bytes.
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
    secret.clear();
}

// remoteRun on heap with the interpreter lock released; args outlive the call and are
// released by the caller with the lock held.
kva::ConstantSP remoteRunUnlocked(kva::Heap* heap, std::vector<kva::ConstantSP>& args) {
    // The interpreter lock is held again once this call returns, because the release object's
    // destructor reacquires it, so the caller can destroy args, which may own Python objects,
    // safely.
    py::gil_scoped_release release;
    return kva::OperatorImp::remoteRun(heap, args);
}

}  // namespace

RemoteSession::RemoteSession(kva::SessionSP session, kva::ConstantSP handle)
    : VelmoraSession(std::move(session)), handle_(std::move(handle)) {}

RemoteSession::~RemoteSession() = default;

// The vars check runs before anything is built or sent, so a refused call does no remote work.
py::object RemoteSession::exec(const std::string& script, const py::object& vars) {
    if (!vars.is_none()) throw BindProgrammingException("RemoteSession.exec does not support the vars parameter.");
    kva::SessionSP session = getSession();
    // The handle comes first so remoteRun knows which server connection runs the script text.
    std::vector<kva::ConstantSP> args{handle_, kva::ConstantSP(new kva::String(script))};
    kva::ConstantSP result = remoteRunUnlocked(session->getHeap(), args);
    return wrapConstant(result);
}

py::object RemoteSession::call(const std::string&, const py::args&) {
    throw BindProgrammingException("Unsupported call method.");
}

bool RemoteSession::vars(const py::dict&) { throw BindProgrammingException("Unsupported variable method."); }

void RemoteSession::undef(const std::string&) { throw BindProgrammingException("Unsupported undef method."); }

RemoteConnection::RemoteConnection(kva::SessionSP session, kva::ConstantSP handle, kva::ConstantSP run_sql)
    : session_(std::move(session), std::move(handle)), run_sql_(std::move(run_sql)) {}

RemoteConnection::~RemoteConnection() = default;

// The password is taken by value so the copy can be wiped here. A temporary session only opens the
// connection; a fresh session makes all later calls.
std::shared_ptr<RemoteConnection> RemoteConnection::connect(const std::string& host, int port,
                                                            const std::string& user, std::string password) {
    kva::ConstantSP handle;
    {
        kva::SessionSP temporary = kva::KelvadbLib::createSession();
        std::vector<kva::ConstantSP> args{kva::ConstantSP(new kva::String(host)), kva::ConstantSP(new kva::Int(port)),
                                          kva::ConstantSP(new kva::String(user)),
                                          kva::ConstantSP(new kva::String(password))};
        // The length is read before the wipe, which empties the string. It lets the scalar copy be
        // overwritten with the same number of NULs; for example, an 8-byte password becomes 8 zero
        // bytes.
        const std::size_t length = password.size();
        wipe(password);
        // Only xdb runs with the interpreter lock released. The catch overwrites the scalar while
        // the lock is held and then rethrows the engine's error unchanged.
        try {
            py::gil_scoped_release release;
            handle = kva::OperatorImp::xdb(temporary->getHeap(), args);
        } catch (...) {
            // The password scalar is overwritten before it is released, on failure too.
            args[3]->setString(std::string(length, '\0'));
            throw;
        }
        args[3]->setString(std::string(length, '\0'));
    }
    // This session is separate from the temporary one, which was released when the block above
    // closed.
    kva::SessionSP session = kva::KelvadbLib::createSession();
    // The local definition is kept, not its text, because only its name is sent when sql() calls
    // it remotely.
    kva::FunctionDefSP run_sql = session->lookupFunctionDef("runSQL");
    if (!run_sql) throw BindInternalException("The engine function runSQL is not defined.");
    return std::make_shared<RemoteConnection>(std::move(session), std::move(handle), kva::ConstantSP(run_sql));
}

void RemoteConnection::enter() { throw BindProgrammingException("Unsupported __enter__ method."); }

void RemoteConnection::exit() { throw BindProgrammingException("Unsupported __exit__ method."); }

py::object RemoteConnection::sql(const std::string& script, const py::object& vars) {
    // runSQL takes the text and one optional dictionary: VOID stands for "no variables". An
    // empty dict means the same (converted, it would have no key type to build from).
    const bool none = vars.is_none() || (py::isinstance<py::dict>(vars) && py::len(vars) == 0);
    // runSQL is run remotely with four arguments: the connection handle, the function, the SQL
    // text, and either VOID or the converted dict. For example, sql("select 1", {}) passes VOID.
    std::vector<kva::ConstantSP> args{session_.handle(), run_sql_, kva::ConstantSP(new kva::String(script)),
                                      none ? kva::Expression::void_ : converter::Converter::toConstant(vars)};
    kva::SessionSP session = session_.getSession();
    kva::ConstantSP result = remoteRunUnlocked(session->getHeap(), args);
    return wrapConstant(result);
}

SessionGuard RemoteConnection::getSessionGuard() {
    throw BindProgrammingException("Unsupported getSessionGuard method.");
}

kva::Heap* RemoteConnection::getHeap() { throw BindProgrammingException("Unsupported getHeap method."); }

// Each call builds a new RemoteSession object, but every one shares this connection's local
// session and handle.
py::object RemoteConnection::session() {
    return py::cast(std::make_shared<RemoteSession>(session_.getSession(), session_.handle()));
}

py::object RemoteConnection::handleObject() const { return wrapConstant(session_.handle()); }

}  // namespace pybind_kelvadb
