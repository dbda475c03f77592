// The Python Session class and the shared bodies of script execution, function calls,
// variable upload and removal.
#include "module/session.h"

#include <pybind11/stl.h>

#include <map>
#include <mutex>
#include <unordered_map>

#include "convert/converter.h"
#include "convert/py_objs.h"
#include "kva/core/constant.h"
#include "kva/core/util.h"
#include "module/exceptions.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

// Holds a session's call mutex for a caller that holds the interpreter lock. When the
// mutex is busy the interpreter lock is released while waiting, so a thread inside the
// session that needs the interpreter lock can finish.
class SessionCallLock {
public:
    explicit SessionCallLock(kva::Session& session) : mutex_(session.callMutex()) {
        if (mutex_.try_lock()) return;
        py::gil_scoped_release release;
        mutex_.lock();
    }
    ~SessionCallLock() { mutex_.unlock(); }
    SessionCallLock(const SessionCallLock&) = delete;
    SessionCallLock& operator=(const SessionCallLock&) = delete;

private:
    std::recursive_mutex& mutex_;
};

// Puts the session's previous output back when the call ends, however it ends.
class OutputSwap {
public:
    OutputSwap(kva::Session& session, const kva::OutputSP& replacement)
        : session_(session), kept_(session.getOutput()) {
        session_.setOutput(replacement);
    }
    ~OutputSwap() { session_.setOutput(kept_); }
    OutputSwap(const OutputSwap&) = delete;
    OutputSwap& operator=(const OutputSwap&) = delete;

private:
    kva::Session& session_;
    kva::OutputSP kept_;
};

}  // namespace

DummyOutput::DummyOutput() : result_(kva::Expression::void_) {}

DummyOutput::~DummyOutput() = default;

bool DummyOutput::acceptResult(const kva::ConstantSP& result) {
    if (result != result_) result_ = result;
    return true;
}

kva::ConstantSP DummyOutput::takeResult() {
    kva::ConstantSP answer = result_;
    result_ = kva::Expression::void_;
    return answer;
}

py::object runScript(const kva::SessionSP& session, const std::string& script, const py::object& vars) {
    kva::ConstantSP result;
    if (vars.is_none()) {
        py::gil_scoped_release release;
        std::lock_guard<std::recursive_mutex> lock(session->callMutex());
        result = kva::KelvadbLib::execute(session, script);
    } else {
        // The cast refuses anything but a dict with str or bytes keys (RuntimeError).
        auto named = vars.cast<std::map<std::string, py::object>>();
        std::unordered_map<std::string, kva::ConstantSP> variables;
        variables.max_load_factor(1.0f);
        for (const auto& [name, value] : named) variables.emplace(name, converter::Converter::toConstant(value));
        py::gil_scoped_release release;
        std::lock_guard<std::recursive_mutex> lock(session->callMutex());
        result = kva::KelvadbLib::execute(session, script, variables);
    }
    return wrapConstant(result);
}

py::object runFunction(const kva::SessionSP& session, const std::string& name, const py::args& args) {
    std::vector<kva::ConstantSP> values;
    values.reserve(args.size());
    for (py::handle arg : args) values.push_back(converter::Converter::toConstant(arg));
    kva::ConstantSP result;
    {
        py::gil_scoped_release release;
        result = runCaptured(session, name, values);
    }
    return wrapConstant(result);
}

kva::ConstantSP runCaptured(const kva::SessionSP& session, const std::string& name,
                            std::vector<kva::ConstantSP>& args) {
    // Held across the output swap as well, so two callers of one session never install
    // their outputs over each other.
    std::lock_guard<std::recursive_mutex> lock(session->callMutex());
    auto* capture = new DummyOutput();
    kva::OutputSP capture_ref(capture);
    OutputSwap swap(*session, capture_ref);
    if (!session->callByName(name, args)) throw BindDatabaseException(session->lastErrorText());
    return capture->takeResult();
}

bool uploadVariables(const kva::SessionSP& session, const py::dict& values) {
    // Built on demand: a missing cache is never read.
    const converter::PyObjs& objs = converter::ensurePyObjs();
    std::vector<std::string> names;
    std::vector<kva::ConstantSP> converted;
    names.reserve(values.size());
    converted.reserve(values.size());
    for (auto item : values) {
        py::handle key = item.first;
        if (py::isinstance(key, objs.strType)) {
            names.push_back(key.cast<std::string>());
        } else if (py::isinstance(key, objs.bytesType)) {
            names.emplace_back(PyBytes_AS_STRING(key.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(key.ptr())));
        } else {
            throw BindProgrammingException("non-string key in upload dictionary is not allowed.");
        }
        converted.push_back(converter::Converter::toConstant(item.second));
    }
    SessionCallLock lock(*session);
    return session->uploadValues(names, converted);
}

void undefineVariable(const kva::SessionSP& session, const std::string& name) {
    SessionCallLock lock(*session);
    if (!session->hasVariable(name)) return;
    kva::ConstantSP value = session->getVariable(name);
    const int kind = value ? value->getObjectKind() : 0;
    session->undefine(name, kind, 0);
}

VelmoraSession::VelmoraSession() : session_(kva::KelvadbLib::createSession()) {}

VelmoraSession::VelmoraSession(kva::SessionSP session) : session_(std::move(session)) {}

VelmoraSession::~VelmoraSession() = default;

kva::SessionSP VelmoraSession::getSession() const {
    if (!session_) throw BindInterfaceException("Invalid Reference of Object.");
    return session_;
}

py::object VelmoraSession::exec(const std::string& script, const py::object& vars) {
    return runScript(getSession(), script, vars);
}

py::object VelmoraSession::call(const std::string& name, const py::args& args) {
    return runFunction(getSession(), name, args);
}

bool VelmoraSession::vars(const py::dict& values) { return uploadVariables(getSession(), values); }

void VelmoraSession::undef(const std::string& name) { undefineVariable(getSession(), name); }

}  // namespace pybind_kelvadb
