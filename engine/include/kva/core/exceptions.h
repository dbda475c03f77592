// The engine's exception classes: a small, closed set rooted in std::exception.
#pragma once

#include <exception>
#include <string>

#include "kva/core/api.h"

namespace kva {

/// Base of every engine exception; carries two diagnostic strings the engine may fill.
class KVA_API TraceableException : public std::exception {
public:
    TraceableException() = default;
    TraceableException(std::string trace, std::string context)
        : trace_(std::move(trace)), context_(std::move(context)) {}
    ~TraceableException() override;
    const char* what() const noexcept override { return ""; }
    const std::string& trace() const { return trace_; }
    const std::string& context() const { return context_; }

private:
    std::string trace_;
    std::string context_;
};

/// General engine failure with a message.
class KVA_API RuntimeException : public TraceableException {
public:
    ~RuntimeException() override;
    explicit RuntimeException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& getMessage() const { return message_; }

private:
    std::string message_;
};

/// Allocation failure; the message is always "Out of memory".
class KVA_API MemoryException : public TraceableException {
public:
    ~MemoryException() override;
    MemoryException() : message_("Out of memory") {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

/// A function was called with a bad argument; what() is the message, not the function name.
class KVA_API IllegalArgumentException : public TraceableException {
public:
    ~IllegalArgumentException() override;
    IllegalArgumentException(std::string function_name, std::string message)
        : function_name_(std::move(function_name)), message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& getFunctionName() const { return function_name_; }
    const std::string& getMessage() const { return message_; }

private:
    std::string function_name_;
    std::string message_;
};

/// An operator was given operands whose types it cannot combine.
class KVA_API IncompatibleTypeException : public TraceableException {
public:
    ~IncompatibleTypeException() override;
    IncompatibleTypeException() = default;
    explicit IncompatibleTypeException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace kva
