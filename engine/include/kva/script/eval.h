// The script evaluator: entry points, the positioned errors it throws, and hooks for node
// kinds evaluated elsewhere (SQL, meta code).
//
// Scripts are parsed into CodeNode trees (kva/script/ast.h), compiled once per run into an
// evaluation form (local variables in frame slots, constants folded, operators bound to
// their kernels, element-wise subtrees fused) and then walked. The CodeNode tree stays the
// source of truth: compiled forms are private to the evaluator.
//
// Errors: a failure while evaluating a node is rethrown once, by the innermost node, as
// the same engine exception class with " (line L, column C)" appended to its message
// (ScriptError tells them apart and keeps the bare message). Exceptions of classes the
// evaluator does not know (subclasses thrown by other layers) pass through unchanged.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kva/core/api.h"
#include "kva/core/exceptions.h"
#include "kva/fwd.h"
#include "kva/script/ast.h"

namespace kva {

/// Deepest nesting of script function calls on one thread.
constexpr int MAX_CALL_DEPTH = 1000;

/// Where an evaluation error happened; a second base of the positioned exceptions.
class KVA_API ScriptError {
public:
    ScriptError(std::string message, int line, int column)
        : message_(std::move(message)), line_(line), column_(column) {}
    virtual ~ScriptError();
    /// The message without the position.
    const std::string& bareMessage() const { return message_; }
    int line() const { return line_; }
    int column() const { return column_; }
    /// message + " (line L, column C)", or message alone when the line is 0.
    static std::string withPosition(const std::string& message, int line, int column);

private:
    std::string message_;
    int line_;
    int column_;
};

class KVA_API ScriptRuntimeException : public RuntimeException, public ScriptError {
public:
    ScriptRuntimeException(const std::string& message, int line, int column)
        : RuntimeException(withPosition(message, line, column)), ScriptError(message, line, column) {}
    ~ScriptRuntimeException() override;
};

class KVA_API ScriptArgumentException : public IllegalArgumentException, public ScriptError {
public:
    ScriptArgumentException(const std::string& function_name, const std::string& message, int line, int column)
        : IllegalArgumentException(function_name, withPosition(message, line, column)),
          ScriptError(message, line, column) {}
    ~ScriptArgumentException() override;
};

class KVA_API ScriptTypeException : public IncompatibleTypeException, public ScriptError {
public:
    ScriptTypeException(const std::string& message, int line, int column)
        : IncompatibleTypeException(withPosition(message, line, column)), ScriptError(message, line, column) {}
    ~ScriptTypeException() override;
};

/// Thrown when a call was interrupted; try/catch in scripts does not catch it.
class KVA_API InterruptedException : public RuntimeException {
public:
    InterruptedException() : RuntimeException("The execution was interrupted.") {}
    ~InterruptedException() override;
};

/// Run a parsed script (a Block) at the top level of the heap's session and return the
/// value of its last statement when that is an expression (else the nothing value).
KVA_API ConstantSP runScript(Heap* heap, const CodeNodeSP& script);

/// Parse and run script text in the heap's session.
KVA_API ConstantSP runScript(Heap* heap, const std::string& script);

/// Evaluate one expression node at the top level of the heap's session.
KVA_API ConstantSP evaluateCode(Heap* heap, const CodeNodeSP& expression);

/// The function a call by name reaches, variables aside: the built-in of that name (Module::name
/// included), else the session's user function; empty when there is none.
KVA_API FunctionDefSP findFunction(Session* session, const std::string& name);

/// The operator function of a key ("+_2", "-_1", "\\_2", "abs", "pow", ...), or empty.
KVA_API FunctionDefSP operatorFunction(const std::string& key);

/// Throw InterruptedException when the heap's session was asked to stop.
KVA_API void checkInterrupt(Heap* heap);

/// Variables visible where a hooked node runs.
class KVA_API EvalScope {
public:
    virtual ~EvalScope();
    /// The value of a variable (local first, then session), or an empty handle.
    virtual ConstantSP lookup(const std::string& name) const = 0;
    /// The variable's slot, made ready for a change in place (uniquely held unless it is a
    /// mutable parameter); null when the name is no variable here. Throws when the variable
    /// may not be changed (an immutable parameter; a session variable inside a function).
    virtual ConstantSP* changeable(const std::string& name) const;
};

/// Evaluator of a node kind added by another area (SQL statements, meta quotes).
using NodeEvaluator = ConstantSP (*)(Heap* heap, const CodeNodeSP& node, const EvalScope& scope);

/// An expression compiled once against binding names (table columns, for instance) and
/// evaluated any number of times with values for them.
///
/// A binding shadows every variable and function value of its name; other names are
/// looked up in the scope given to evaluate (the session's top level when none). Functions
/// defined inside the expression see no bindings: they capture nothing.
class KVA_API BoundExpression {
public:
    BoundExpression(Session* session, const CodeNodeSP& expression, std::vector<std::string> binding_names);
    /// Also read the subtrees (nodes of expression, by identity) as bindings: subtree i is
    /// binding binding_names.size() + i.
    BoundExpression(Session* session, const CodeNodeSP& expression, std::vector<std::string> binding_names,
                    const std::vector<const CodeNode*>& subtrees);
    ~BoundExpression();
    BoundExpression(const BoundExpression&) = delete;
    BoundExpression& operator=(const BoundExpression&) = delete;

    /// Whether the expression reads binding i (the others need no value).
    bool reads(std::size_t i) const;
    /// Evaluate with values[i] for binding i; errors carry the position of the failing node.
    ConstantSP evaluate(Heap* heap, const std::vector<ConstantSP>& values, const EvalScope* outer) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Evaluate an expression once: names resolve through scope, then as evaluateCode does.
KVA_API ConstantSP evaluateIn(Heap* heap, const CodeNodeSP& expression, const EvalScope& scope);

/// Install the evaluator of a node kind (Sql, MetaQuote, Alias, Star); null removes it.
/// Install at start-up, before scripts run: the built-in registration installs the SQL
/// executor. (case when is compiled by the evaluator itself.)
KVA_API void setNodeEvaluator(NodeKind kind, NodeEvaluator evaluator);

}  // namespace kva
