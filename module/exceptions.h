// The binding layer's exception classes, one per Python database-API error category.
//
// Each class is built from one message and reaches Python as the exception class of the
// same category (bindExceptions registers the mapping). They derive kva::RuntimeException,
// so code that catches engine failures also catches them.
#pragma once

#include <string>

#include "kva/core/exceptions.h"

namespace pybind_kelvadb {

/// Marker base of every binding exception; holds nothing.
class BindBaseException {};

/// Python `Warning` (not an `Error`).
class BindWarning : public BindBaseException, public kva::RuntimeException {
public:
    explicit BindWarning(const std::string& message);
    ~BindWarning() override;
};

/// Python `Error`.
class BindException : public BindBaseException, public kva::RuntimeException {
public:
    explicit BindException(const std::string& message);
    ~BindException() override;
};

/// Python `InterfaceError`: an empty wrapper, the runtime not started.
class BindInterfaceException : public BindException {
public:
    explicit BindInterfaceException(const std::string& message);
    ~BindInterfaceException() override;
};

/// Python `DatabaseError`: a function call that the session reports as failed.
class BindDatabaseException : public BindException {
public:
    explicit BindDatabaseException(const std::string& message);
    ~BindDatabaseException() override;
};

/// Python `DataError`: a failed conversion or creation of a value.
class BindDataException : public BindDatabaseException {
public:
    explicit BindDataException(const std::string& message);
    ~BindDataException() override;
};

/// Python `OperationalError`: a missing catalog, schema or table.
class BindOperationalException : public BindDatabaseException {
public:
    explicit BindOperationalException(const std::string& message);
    ~BindOperationalException() override;
};

/// Python `IntegrityError`.
class BindIntegrityException : public BindDatabaseException {
public:
    explicit BindIntegrityException(const std::string& message);
    ~BindIntegrityException() override;
};

/// Python `InternalError`.
class BindInternalException : public BindDatabaseException {
public:
    explicit BindInternalException(const std::string& message);
    ~BindInternalException() override;
};

/// Python `ProgrammingError`: misuse such as a bad key or an unsupported operation.
class BindProgrammingException : public BindDatabaseException {
public:
    explicit BindProgrammingException(const std::string& message);
    ~BindProgrammingException() override;
};

/// Python `NotSupportedError`: a value without a Python form, an unsupported context use.
class BindNotSupportedException : public BindDatabaseException {
public:
    explicit BindNotSupportedException(const std::string& message);
    ~BindNotSupportedException() override;
};

}  // namespace pybind_kelvadb
