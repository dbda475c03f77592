// The registration functions that the module body calls, in the order it calls them.
//
// ORDER module-body: initModuleBody calls these exactly in the order they are declared.
// Each lives with its subsystem; a subsystem that is not built yet has an empty one.
#pragma once

// Declared, not included: a slot that registers nothing need not parse pybind11.
namespace pybind11 {
class module_;
}  // namespace pybind11

namespace pybind_kelvadb {

// Module-level functions.
void bindRuntime(pybind11::module_& m);          // module/bind_runtime.cpp: pyobjs_init .. vl_info
void bindModuleFunctions(pybind11::module_& m);  // module/bind_module_functions.cpp: directories, _global_*

// Session, connection and context classes.
void bindSessions(pybind11::module_& m);          // module/bind_sessions.cpp: Session
void bindRemoteSession(pybind11::module_& m);     // module/bind_remote.cpp: RemoteSession
void bindConnections(pybind11::module_& m);       // module/bind_sessions.cpp: ConnectionImpl, BaseConnectionImpl
void bindRemoteConnection(pybind11::module_& m);  // module/bind_remote.cpp: RemoteConnectionImpl
void bindContexts(pybind11::module_& m);          // module/bind_sessions.cpp: ContextImpl, DefaultSessionConnectionImpl
void bindMetaCodeContext(pybind11::module_& m);   // module/bind_meta_code.cpp: MetaCodeContextImpl
void bindEmptyContext(pybind11::module_& m);      // module/bind_sessions.cpp: EmptyContextImpl

// Value classes and value functions.
void bindValues(pybind11::module_& m);          // values/bind_values.cpp: the value class tree
void bindValueFunctions(pybind11::module_& m);  // values/bind_value_functions.cpp: create_partial, convert_*, create_*
void bindServerInfo(pybind11::module_& m);      // module/bind_module_functions.cpp: get_server_info, get_server_version

// Other subsystems.
void bindBuiltinFunctions(pybind11::module_& m);    // functions/bind_functions.cpp
void bindExceptions(pybind11::module_& m);          // module/exceptions.cpp
void bindPickling(pybind11::module_& m);            // values/bind_pickling.cpp
void bindFunctionInspection(pybind11::module_& m);  // functions/bind_function_inspection.cpp
void bindEnumConstants(pybind11::module_& m);       // values/bind_enums.cpp
void bindStoreConnections(pybind11::module_& m);    // module/bind_store.cpp
void bindStreaming(pybind11::module_& m);           // streaming/bind_streaming.cpp
void bindStreamEngines(pybind11::module_& m);       // streaming/bind_stream_engines.cpp
void bindPluginInfo(pybind11::module_& m);          // module/bind_module_functions.cpp
void bindBacktest(pybind11::module_& m);            // plugins/backtest/bind_backtest.cpp
void bindMatchingSimulator(pybind11::module_& m);   // plugins/matching/bind_matching.cpp

}  // namespace pybind_kelvadb

namespace pybind_kelvadb {

// Private, underscore-named hooks that let the test suite reach internals; registered last.
void bindTestHooks(pybind11::module_& m);  // module/bind_test_hooks.cpp

}  // namespace pybind_kelvadb
