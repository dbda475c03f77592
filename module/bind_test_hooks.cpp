// Private hooks for the test suite: internals that no public name reaches directly.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/bind_convert_hooks.h"
#include "convert/converter.h"
#include "convert/py_objs.h"
#include "kva/container/table.h"
#include "kva/core/util.h"
#include "kva/runtime/session.h"
#include "module/connection.h"
#include "module/context.h"
#include "module/helper.h"
#include "module/registration.h"
#include "module/runtime.h"
#include "module/session.h"
#include "module/version_check.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

int shutdown_hook_calls = 0;
bool shutdown_hook_installed = false;

void countShutdown() { ++shutdown_hook_calls; }

}  // namespace

void bindTestHooks(py::module_& m) {
    converter::bindConvertHooks(m);
    // The import guard's rule and message, on version strings other than the running one.
    m.def("_is_compatible_python_version",
          [](const std::string& version) { return isCompatiblePythonVersion(version.c_str()); });
    m.def("_python_version_mismatch_message",
          [](const std::string& version) { return pythonVersionMismatchMessage(version.c_str()); });

    m.def("_escape_invalid_utf8", [](const py::bytes& text) { return helper::escapeInvalidUtf8(text); });
    m.def("_join_strings", &helper::joinStrings);
    m.def("_make_topic", &helper::makeTopic);
    m.def("_generate_variable_name", &helper::generateVariableName);
    // The table is built from {column name: list} so the lookup is tested on its own.
    m.def("_get_value_by_key", [](const py::dict& columns, const std::string& column, const std::string& key) {
        std::vector<std::string> names;
        std::vector<kva::ConstantSP> values;
        for (auto item : columns) {
            names.push_back(item.first.cast<std::string>());
            values.push_back(converter::Converter::toConstant(item.second));
        }
        std::string error;
        kva::TableSP table(kva::Util::createTable(names, values, error));
        if (!table) throw py::value_error(error);
        return wrapConstant(helper::getValueByKey(table, column, key));
    });
    m.def("_context_stack_depth", &contextStackDepth);
    m.def("_pyobjs_present", [] { return converter::getPyObjs() != nullptr; });
    // A shutdown hook that counts its calls; installed once, like a subsystem's hook.
    m.def("_shutdown_hook_calls", [] {
        if (!shutdown_hook_installed) {
            addShutdownHook(&countShutdown);
            shutdown_hook_installed = true;
        }
        return shutdown_hook_calls;
    });
    m.def("_last_error_text", [](const VelmoraSession& session) { return session.getSession()->lastErrorText(); });
    // Identity of a session's installed output, to see that a call puts it back.
    m.def("_session_output_id", [](const VelmoraSession& session) {
        return reinterpret_cast<std::uintptr_t>(session.getSession()->getOutput().get());
    });
    // What an engine callback into Python does: run fn(connection) with a heap context
    // pushed over a heap of session (None: a heap without a session).
    m.def("_call_in_heap_context", [](const py::object& session, const py::function& fn) {
        std::unique_ptr<kva::Heap> heap;
        if (session.is_none()) {
            heap = std::make_unique<kva::Heap>(static_cast<kva::Session*>(nullptr));
        } else {
            heap = std::make_unique<kva::Heap>(session.cast<const VelmoraSession&>().getSession());
        }
        HeapContextScope scope(heap.get());
        return fn(py::cast(scope.connection()));
    });
}

}  // namespace pybind_kelvadb
