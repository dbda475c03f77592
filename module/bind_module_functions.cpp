// Registration of the plain module functions: the engine's directories and the shortcuts
// that act on the calling thread's current session.
#include <pybind11/pybind11.h>

#include <string>

#include "kva/core/util.h"
#include "module/connection.h"
#include "module/context.h"
#include "module/registration.h"
#include "module/runtime.h"
#include "module/session.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

// The shortcuts need a running engine: on a stopped one they would create a default
// session just to fail in it.
SessionGuard currentSessionGuard() {
    checkRuntimeInitialized();
    return currentContext()->get()->getSessionGuard();
}

}  // namespace

void bindModuleFunctions(py::module_& m) {
    // set_dynamic_config belongs before the directory functions (dynamic-settings work).
    m.def("get_home_dir", [] {
        checkRuntimeInitialized();
        return kva::Util::HOME_DIR;
    });
    m.def("get_working_dir", [] {
        checkRuntimeInitialized();
        return kva::Util::WORKING_DIR;
    });
    m.def("get_exec_dir", [] {
        checkRuntimeInitialized();
        return kva::Util::EXEC_DIR;
    });
    m.def(
        "_global_exec",
        [](const std::string& script, const py::object& vars) {
            SessionGuard guard = currentSessionGuard();
            return runScript(guard.session, script, vars);
        },
        py::arg("script"), py::arg("vars") = py::none());
    m.def("_global_call", [](const std::string& name, const py::args& args) {
        SessionGuard guard = currentSessionGuard();
        return runFunction(guard.session, name, args);
    });
    m.def("_global_vars", [](const py::dict& values) {
        SessionGuard guard = currentSessionGuard();
        return uploadVariables(guard.session, values);
    });
    m.def("_global_undef", [](const std::string& name) {
        SessionGuard guard = currentSessionGuard();
        undefineVariable(guard.session, name);
    });
    m.def("_global_sql", [](const std::string& script, const py::object& vars) {
        checkRuntimeInitialized();
        std::shared_ptr<VelmoraConnection> connection = currentContext()->connection();
        return connection->sql(script, vars);
    });
    // fast_convert follows here (value-conversion work).
}

// get_server_info and get_server_version (server-information work).
void bindServerInfo(py::module_&) {}

// get_plugin_info and get_plugin_version (plugin work).
void bindPluginInfo(py::module_&) {}

}  // namespace pybind_kelvadb
