// The Python Session class and the shared bodies of script execution, function calls,
// variable upload and removal.
//
// Locking: calls on one engine session are serialised by its call mutex, so concurrent
// calls on a shared session each get their own result. The mutex is never waited for
// while holding the interpreter lock: an engine thread that holds it may be waiting for
// the interpreter lock to run a Python callback. exec and call release the interpreter
// lock while the engine works; variable and undef hold it while the engine works.
//
// Output capture: call installs a DummyOutput in the session for the duration of the
// call; the session has its previous output again on every exit, normal or not.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

#include "kva/runtime/output.h"
#include "kva/runtime/session.h"

namespace pybind_kelvadb {

/// The output installed while a function runs by name: it keeps the last value handed to it.
class DummyOutput : public kva::Output {
public:
    DummyOutput();
    ~DummyOutput() override;

    bool timeElapsed(long long) override { return true; }
    bool acceptResult(const kva::ConstantSP& result) override;
    bool print(const std::string&) override { return true; }
    void setWindow(kva::INDEX, kva::INDEX) override {}
    bool start() override { return true; }
    bool start(const std::string&) override { return true; }
    int write(const char*, std::size_t) override { return 0; }
    int writeValue(const kva::ConstantSP&) override { return 0; }
    long long pendingBytes() const override { return 0; }
    void close() override {}
    /// -1: the module's capturing output, unlike the engine's own outputs (0).
    int outputKind() const override { return -1; }
    void setIncremental(bool) override {}
    long long connectionId() const override { return 0; }

    /// Return the captured value (the shared VOID value when none came) and reset it.
    kva::ConstantSP takeResult();

private:
    kva::ConstantSP result_;
};

/// Run script in session (vars: None or a dict of variables to define first); returns
/// the wrapped result. Engine failures propagate as the engine's exceptions.
pybind11::object runScript(const kva::SessionSP& session, const std::string& script, const pybind11::object& vars);
/// Call the engine function name with the converted args; DatabaseError with the
/// session's error text when the session reports failure.
pybind11::object runFunction(const kva::SessionSP& session, const std::string& name, const pybind11::args& args);
/// Call name with a capturing output installed; needs no interpreter lock.
kva::ConstantSP runCaptured(const kva::SessionSP& session, const std::string& name, std::vector<kva::ConstantSP>& args);
/// Define one variable per entry of values (str or bytes keys); returns the engine's answer.
bool uploadVariables(const kva::SessionSP& session, const pybind11::dict& values);
/// Remove the variable name if the session has one.
void undefineVariable(const kva::SessionSP& session, const std::string& name);

/// Python `Session`: one counted reference to an engine session.
class VelmoraSession {
public:
    /// A new engine session.
    VelmoraSession();
    /// A shared reference to an existing session.
    explicit VelmoraSession(kva::SessionSP session);
    VelmoraSession(const VelmoraSession&) = delete;
    VelmoraSession& operator=(const VelmoraSession&) = delete;
    virtual ~VelmoraSession();

    virtual pybind11::object exec(const std::string& script, const pybind11::object& vars);
    virtual pybind11::object call(const std::string& name, const pybind11::args& args);
    virtual bool vars(const pybind11::dict& values);
    virtual void undef(const std::string& name);

    /// Return the engine session; InterfaceError "Invalid Reference of Object." when empty.
    kva::SessionSP getSession() const;

private:
    kva::SessionSP session_;
};

}  // namespace pybind_kelvadb
