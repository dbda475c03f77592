// Registration of Session and of the connection and context classes.
#include <pybind11/pybind11.h>

#include <memory>

#include "module/connection.h"
#include "module/context.h"
#include "module/registration.h"
#include "module/session.h"
#include "values/overridable.h"

namespace py = pybind11;

namespace pybind_kelvadb {

void bindSessions(py::module_& m) {
    // exec and call release the interpreter lock inside; variable and undef keep it. Python
    // subclasses get PyVelmoraSession, which forwards the four operations by name.
    py::class_<VelmoraSession, PyVelmoraSession, std::shared_ptr<VelmoraSession>>(m, "Session")
        .def(py::init<>())
        .def("exec", &VelmoraSession::exec, py::arg("scripts"), py::arg("vars") = py::none())
        .def("call", &VelmoraSession::call)
        .def("undef", &VelmoraSession::undef)
        .def("variable", &VelmoraSession::vars);
}

// No class here has a constructor callable from Python: instances come from factories.
void bindConnections(py::module_& m) {
    py::class_<VelmoraConnection, std::shared_ptr<VelmoraConnection>>(m, "ConnectionImpl")
        .def("__enter__",
             [](py::object self) {
                 self.cast<VelmoraConnection&>().enter();
                 return self;
             })
        .def("__exit__", [](VelmoraConnection& self, const py::object&, const py::object&,
                            const py::object&) { self.exit(); })
        .def("session", &VelmoraConnection::session)
        .def("sql", &VelmoraConnection::sql, py::arg("sql"), py::kw_only(), py::arg("vars") = py::none());
    py::class_<BaseConnection, VelmoraConnection, std::shared_ptr<BaseConnection>>(m, "BaseConnectionImpl");
}

void bindContexts(py::module_& m) {
    py::class_<VelmoraContext, std::shared_ptr<VelmoraContext>>(m, "ContextImpl")
        .def("__enter__",
             [](py::object self) {
                 auto context = self.cast<std::shared_ptr<VelmoraContext>>();
                 context->enter(context);
                 return self;
             })
        .def("__exit__", [](VelmoraContext& self, const py::object&, const py::object&,
                            const py::object&) { self.exit(); });
    py::class_<DefaultSessionConnection, BaseConnection, std::shared_ptr<DefaultSessionConnection>>(
        m, "DefaultSessionConnectionImpl")
        .def_static("create", &DefaultSessionConnection::create);
}

void bindEmptyContext(py::module_& m) {
    py::class_<EmptyContext, VelmoraContext, std::shared_ptr<EmptyContext>>(m, "EmptyContextImpl")
        .def_static("create", &EmptyContext::create);
}

}  // namespace pybind_kelvadb
