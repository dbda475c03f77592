// The module body: everything the import registers, in its fixed order.
#include "module/module_body.h"

#include "module/registration.h"

namespace py = pybind11;

namespace pybind_kelvadb {

// ORDER module-body: the same order as the declarations in registration.h. Every group
// completes before the next starts, and every Python base class exists before its
// subclasses.
void initModuleBody(py::module_& m) {
    m.doc() = "Velmora engine's accelerated interface for Python";

    bindRuntime(m);
    bindModuleFunctions(m);

    bindSessions(m);
    bindRemoteSession(m);
    bindConnections(m);
    bindRemoteConnection(m);
    bindContexts(m);
    bindMetaCodeContext(m);
    bindEmptyContext(m);

    bindValues(m);
    bindValueFunctions(m);
    bindServerInfo(m);

    bindBuiltinFunctions(m);
    bindExceptions(m);
    bindPickling(m);
    bindFunctionInspection(m);
    bindEnumConstants(m);
    bindStoreConnections(m);
    bindStreaming(m);
    bindStreamEngines(m);

    bindPluginInfo(m);

    bindBacktest(m);
    bindMatchingSimulator(m);

    bindTestHooks(m);
}

}  // namespace pybind_kelvadb
