// The binding exception classes and their translation to Python exception classes.
#include "module/exceptions.h"

#include <pybind11/pybind11.h>

#include "module/registration.h"

namespace py = pybind11;

namespace pybind_kelvadb {

// Warning derives directly from kva::RuntimeException, not from BindException, matching its Python
// class, which is not a subclass of Error.
BindWarning::BindWarning(const std::string& message) : kva::RuntimeException(message) {}
BindWarning::~BindWarning() = default;

// Error is the root of the rest. InterfaceError and DatabaseError derive from it, and the
// remaining classes derive from DatabaseError, the same tree as the Python classes registered
// below.
BindException::BindException(const std::string& message) : kva::RuntimeException(message) {}
BindException::~BindException() = default;

BindInterfaceException::BindInterfaceException(const std::string& message) : BindException(message) {}
BindInterfaceException::~BindInterfaceException() = default;

BindDatabaseException::BindDatabaseException(const std::string& message) : BindException(message) {}
BindDatabaseException::~BindDatabaseException() = default;

BindDataException::BindDataException(const std::string& message) : BindDatabaseException(message) {}
BindDataException::~BindDataException() = default;

BindOperationalException::BindOperationalException(const std::string& message)
    : BindDatabaseException(message) {}
BindOperationalException::~BindOperationalException() = default;

BindIntegrityException::BindIntegrityException(const std::string& message) : BindDatabaseException(message) {}
BindIntegrityException::~BindIntegrityException() = default;

BindInternalException::BindInternalException(const std::string& message) : BindDatabaseException(message) {}
BindInternalException::~BindInternalException() = default;

BindProgrammingException::BindProgrammingException(const std::string& message)
    : BindDatabaseException(message) {}
BindProgrammingException::~BindProgrammingException() = default;

BindNotSupportedException::BindNotSupportedException(const std::string& message)
    : BindDatabaseException(message) {}
BindNotSupportedException::~BindNotSupportedException() = default;

void bindExceptions(py::module_& m) {
    // pybind11 tries translators from the last registered to the first. Engine failures go
    // first so that every binding class (also a kva::RuntimeException) is matched by its
    // own translator before this general one; each binding class follows its base.
    py::register_exception_translator([](std::exception_ptr pending) {
        // Only kva::TraceableException is caught here; any other type leaves this translator
        // unhandled.
        try {
            // A null pointer means nothing is pending, so no Python error is set.
            if (pending) std::rethrow_exception(pending);
        } catch (const kva::TraceableException& e) {
            // The engine's message becomes the text of a Python RuntimeError.
            py::set_error(PyExc_RuntimeError, e.what());
        }
    });

    // Warning is based on Python's Exception, not its Warning category, so it is raised like any
    // other error.
    py::register_exception<BindWarning>(m, "Warning", PyExc_Exception);
    py::register_exception<BindException>(m, "Error", PyExc_Exception);
    // m.attr reads classes registered on earlier lines, so each base must be registered before its
    // subclasses. Moving a line above its base's line makes the lookup fail at import.
    py::register_exception<BindInterfaceException>(m, "InterfaceError", m.attr("Error"));
    py::register_exception<BindDatabaseException>(m, "DatabaseError", m.attr("Error"));
    py::register_exception<BindDataException>(m, "DataError", m.attr("DatabaseError"));
    py::register_exception<BindOperationalException>(m, "OperationalError", m.attr("DatabaseError"));
    py::register_exception<BindIntegrityException>(m, "IntegrityError", m.attr("DatabaseError"));
    py::register_exception<BindInternalException>(m, "InternalError", m.attr("DatabaseError"));
    py::register_exception<BindProgrammingException>(m, "ProgrammingError", m.attr("DatabaseError"));
    py::register_exception<BindNotSupportedException>(m, "NotSupportedError", m.attr("DatabaseError"));
}

}  // namespace pybind_kelvadb
