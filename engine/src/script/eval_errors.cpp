// Positioned evaluation errors: the exception classes and the one place that attaches positions.
#include <new>
#include <typeinfo>

#include "eval_internal.h"
#include "kva/script/syntax_error.h"

namespace kva {

ScriptError::~ScriptError() = default;
ScriptRuntimeException::~ScriptRuntimeException() = default;
ScriptArgumentException::~ScriptArgumentException() = default;
ScriptTypeException::~ScriptTypeException() = default;
InterruptedException::~InterruptedException() = default;
EvalScope::~EvalScope() = default;
ConstantSP* EvalScope::changeable(const std::string&) const { return nullptr; }

std::string ScriptError::withPosition(const std::string& message, int line, int column) {
    if (line <= 0) return message;
    return message + " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

namespace eval {

Expr::~Expr() = default;
Stmt::~Stmt() = default;

void Positioned::raise(const std::string& message) const { throw ScriptRuntimeException(message, line_, column_); }

// Only the exact engine classes are rewritten: a subclass thrown by another layer (a
// syntax error, an error carrying a Python exception) keeps its identity.
void rethrowWithPosition(int line, int column) {
    try {
        throw;
    } catch (const ScriptError&) {
        throw;
    } catch (const IllegalArgumentException& e) {
        if (line <= 0 || typeid(e) != typeid(IllegalArgumentException)) throw;
        throw ScriptArgumentException(e.getFunctionName(), e.getMessage(), line, column);
    } catch (const IncompatibleTypeException& e) {
        if (line <= 0 || typeid(e) != typeid(IncompatibleTypeException)) throw;
        throw ScriptTypeException(e.what(), line, column);
    } catch (const RuntimeException& e) {
        if (line <= 0 || typeid(e) != typeid(RuntimeException)) throw;
        throw ScriptRuntimeException(e.getMessage(), line, column);
    } catch (const TraceableException&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw MemoryException();
    } catch (const std::exception& e) {
        if (line <= 0) throw;
        throw ScriptRuntimeException(e.what(), line, column);
    }
}

}  // namespace eval
}  // namespace kva
