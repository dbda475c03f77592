// The evaluation form of scripts: compiled expression and statement nodes, frames, scopes.
//
// Layout: the compiler (eval_compile.cpp) turns a CodeNode tree into Expr and Stmt nodes;
// eval_expr.cpp, eval_call.cpp, eval_stmt.cpp and eval_fused.cpp run them. Compiled nodes
// are immutable once built and may run on several threads at once; all run-time state
// lives in the Frame.
//
// Variables: function locals (parameters first) live in Frame::slots; top-level names are
// bound at compile time to the session's variable slots; other names inside functions
// (free names) are looked up when they run: session variable, then function, then shared
// table, then type name.
//
// Values: a variable shares its value with whatever else holds it. Before a value is
// changed in place it is made unique (copied when anyone else holds a reference), except
// through a mutable parameter, which changes the caller's value by design.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kva/core/constant.h"
#include "kva/core/util.h"
#include "kva/ops/kernels.h"
#include "kva/runtime/function_def.h"
#include "kva/runtime/session.h"
#include "kva/script/ast.h"
#include "kva/script/eval.h"

namespace kva::eval {

enum class Flow : std::uint8_t { Normal, Break, Continue, Return };

struct FunctionCode;

/// Values of the binding names of a BoundExpression for one evaluation.
struct Bindings {
    const std::unordered_map<std::string, int>* names = nullptr;
    const ConstantSP* values = nullptr;
    const EvalScope* outer = nullptr;  // other names; null: the session's top level
};

/// State of one running function body or top-level script.
struct Frame {
    Heap* heap = nullptr;
    Session* session = nullptr;
    ConstantSP* slots = nullptr;      // function locals; null at the top level
    FunctionDef* function = nullptr;  // the running function value; null at the top level
    std::uint64_t bound_params = 0;   // bit i: parameter i still holds its immutable argument
    ConstantSP result;                // the value of `return`
    const Bindings* bound = nullptr;  // set while a BoundExpression runs
};

/// Rethrow the exception being handled with the position attached (once, innermost wins).
[[noreturn]] void rethrowWithPosition(int line, int column);

/// Where a node of the tree stands in the script; errors raised through it carry that place.
class Positioned {
public:
    Positioned(int line, int column) : line_(line), column_(column) {}

    int line() const { return line_; }
    int column() const { return column_; }
    [[noreturn]] void fail() const { rethrowWithPosition(line_, column_); }
    [[noreturn]] void raise(const std::string& message) const;

protected:
    int line_;
    int column_;
};

class Expr : public Positioned {
public:
    using Positioned::Positioned;
    virtual ~Expr();
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;

    virtual ConstantSP eval(Frame& frame) const = 0;
    /// The folded value of a constant node, else null.
    virtual const ConstantSP* constant() const { return nullptr; }
};
using ExprPtr = std::unique_ptr<Expr>;

class Stmt : public Positioned {
public:
    using Positioned::Positioned;
    virtual ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    virtual Flow exec(Frame& frame) const = 0;
    /// The expression of an expression statement, else null.
    virtual const Expr* expression() const { return nullptr; }
};
using StmtPtr = std::unique_ptr<Stmt>;

/// A compiled def or lambda, shared by every function value made from it.
struct FunctionCode {
    std::string name;  // empty when anonymous
    CodeNodeSP source;
    int param_count = 0;
    int min_args = 0;  // one past the last parameter without a default
    std::vector<bool> param_mutable;
    int slot_count = 0;
    std::vector<std::string> slot_names;
    ExprPtr lambda_body;  // a lambda's expression
    StmtPtr body;         // a def's block
};

/// Where a variable lives: a function slot or a session slot.
struct VarRef {
    bool local = false;
    int slot = -1;
    GlobalVariable* global = nullptr;
    std::string name;
    int param_index = -1;  // >= 0 for a parameter
    bool mutable_param = false;

    ConstantSP& ref(Frame& frame) const { return local ? frame.slots[slot] : global->value; }
};

// Names and values.

/// Look a free name up: session variable, function (user, built-in, runtime), shared table,
/// type name. Empty when nothing matches.
ConstantSP resolveFreeName(Frame& frame, const std::string& name);
/// A session variable's slot made ready for a change in place, or null when there is none;
/// refused inside a function.
ConstantSP* changeableGlobal(Frame& frame, const std::string& name);
/// Make the value in ref uniquely held so it can change in place.
void ensureUnique(ConstantSP& ref);
/// The truth of a condition value; throws for non-scalars and non-numeric types.
bool conditionValue(const Constant& value);
/// The nothing value (omitted argument, statement without value).
const ConstantSP& nothing();

// Scalar fast paths (eval_scalar.cpp).

/// a op b for two fixed-width scalars; false when either is not one (use the whole-value
/// operator). reuse, when given and uniquely held with the result's exact class, is
/// overwritten and returned instead of a new scalar.
bool scalarBinary(kernel::BinaryOp op, const Constant& a, const Constant& b, ConstantSP& result,
                  ConstantSP* reuse = nullptr);
bool scalarUnary(kernel::UnaryOp op, const Constant& a, ConstantSP& result);
/// A new scalar of a fixed-width type from its storage bytes.
ConstantSP makeScalar(DATA_TYPE type, const void* raw);
/// Overwrite a uniquely held scalar of exactly type's class; false when it is not one.
bool storeScalar(ConstantSP& target, DATA_TYPE type, const void* raw);
/// The shared BOOL constants.
const ConstantSP& boolConstant(char value);
/// Apply an operator to whole values, through the scalar fast path when it applies.
ConstantSP operate(kernel::BinaryOp op, Heap* heap, const ConstantSP& a, const ConstantSP& b);
ConstantSP operate(kernel::UnaryOp op, Heap* heap, const ConstantSP& a);

// Expressions (eval_expr.cpp).

class ConstExpr : public Expr {
public:
    ConstExpr(ConstantSP value, int line, int column) : Expr(line, column), value_(std::move(value)) {}
    ConstantSP eval(Frame&) const override { return value_; }
    const ConstantSP* constant() const override { return &value_; }

private:
    ConstantSP value_;
};

class LocalExpr : public Expr {
public:
    LocalExpr(int slot, std::string name, int line, int column)
        : Expr(line, column), slot_(slot), name_(std::move(name)) {}
    ConstantSP eval(Frame& frame) const override;
    int slot() const { return slot_; }

private:
    int slot_;
    std::string name_;
};

class GlobalExpr : public Expr {
public:
    GlobalExpr(GlobalVariable* var, int line, int column) : Expr(line, column), var_(var) {}
    ConstantSP eval(Frame& frame) const override;

private:
    GlobalVariable* var_;
};

class FreeExpr : public Expr {
public:
    FreeExpr(std::string name, int line, int column) : Expr(line, column), name_(std::move(name)) {}
    ConstantSP eval(Frame& frame) const override;

private:
    std::string name_;
};

/// A function's own name inside its body.
class SelfExpr : public Expr {
public:
    using Expr::Expr;
    ConstantSP eval(Frame& frame) const override;
};

class UnaryExpr : public Expr {
public:
    UnaryExpr(kernel::UnaryOp op, ExprPtr operand, int line, int column)
        : Expr(line, column), op_(op), operand_(std::move(operand)) {}
    ConstantSP eval(Frame& frame) const override;

private:
    kernel::UnaryOp op_;
    ExprPtr operand_;
};

class BinaryExpr : public Expr {
public:
    BinaryExpr(kernel::BinaryOp op, ExprPtr left, ExprPtr right, int line, int column)
        : Expr(line, column), op_(op), left_(std::move(left)), right_(std::move(right)) {}
    ConstantSP eval(Frame& frame) const override;
    kernel::BinaryOp op() const { return op_; }

private:
    kernel::BinaryOp op_;
    ExprPtr left_;
    ExprPtr right_;
};

/// && and ||: a scalar left operand that decides the result stops the evaluation.
class LogicExpr : public Expr {
public:
    LogicExpr(bool is_and, ExprPtr left, ExprPtr right, int line, int column)
        : Expr(line, column), is_and_(is_and), left_(std::move(left)), right_(std::move(right)) {}
    ConstantSP eval(Frame& frame) const override;

private:
    bool is_and_;
    ExprPtr left_;
    ExprPtr right_;
};

/// An operator that only exists as a built-in function (<< and >>).
class BuiltinOperatorExpr : public Expr {
public:
    BuiltinOperatorExpr(std::string symbol, std::string function_name, ExprPtr left, ExprPtr right, int line,
                        int column);
    ConstantSP eval(Frame& frame) const override;

private:
    std::string symbol_;
    std::string function_name_;
    FunctionDefSP function_;
    ExprPtr left_;
    ExprPtr right_;
};

class RangeExpr : public Expr {
public:
    RangeExpr(ExprPtr left, ExprPtr right, int line, int column)
        : Expr(line, column), left_(std::move(left)), right_(std::move(right)) {}
    ConstantSP eval(Frame& frame) const override;
    const Expr& left() const { return *left_; }
    const Expr& right() const { return *right_; }
    /// Check the ends of a range and answer its element type.
    DATA_TYPE checkEnds(const Constant& first, const Constant& last) const;

private:
    ExprPtr left_;
    ExprPtr right_;
};

class PairExpr : public Expr {
public:
    PairExpr(ExprPtr left, ExprPtr right, int line, int column)
        : Expr(line, column), left_(std::move(left)), right_(std::move(right)) {}
    ConstantSP eval(Frame& frame) const override;

private:
    ExprPtr left_;
    ExprPtr right_;
};

class CastExpr : public Expr {
public:
    /// type_code >= 0 (or packed decimal) when fixed at compile time; else type is evaluated.
    CastExpr(ExprPtr operand, long long type_code, ExprPtr type, int line, int column)
        : Expr(line, column), operand_(std::move(operand)), type_code_(type_code), type_(std::move(type)) {}
    ConstantSP eval(Frame& frame) const override;

private:
    ExprPtr operand_;
    long long type_code_;
    ExprPtr type_;
};

class IndexExpr : public Expr {
public:
    IndexExpr(ExprPtr target, std::vector<ExprPtr> indices, int line, int column)
        : Expr(line, column), target_(std::move(target)), indices_(std::move(indices)) {}
    ConstantSP eval(Frame& frame) const override;

private:
    ExprPtr target_;
    std::vector<ExprPtr> indices_;
};

class MemberExpr : public Expr {
public:
    MemberExpr(ExprPtr target, std::string name, int line, int column)
        : Expr(line, column), target_(std::move(target)), name_(std::move(name)) {}
    ConstantSP eval(Frame& frame) const override;

private:
    ExprPtr target_;
    std::string name_;
};

/// [a, b, c]: a typed vector when the items are scalars of one type (numbers widen),
/// else an ANY vector.
class VectorExpr : public Expr {
public:
    VectorExpr(std::vector<ExprPtr> items, int line, int column) : Expr(line, column), items_(std::move(items)) {}
    ConstantSP eval(Frame& frame) const override;

private:
    std::vector<ExprPtr> items_;
};

class TupleExpr : public Expr {
public:
    TupleExpr(std::vector<ExprPtr> items, int line, int column) : Expr(line, column), items_(std::move(items)) {}
    ConstantSP eval(Frame& frame) const override;

private:
    std::vector<ExprPtr> items_;
};

class DictExpr : public Expr {
public:
    DictExpr(std::vector<ExprPtr> keys, std::vector<ExprPtr> values, int line, int column)
        : Expr(line, column), keys_(std::move(keys)), values_(std::move(values)) {}
    ConstantSP eval(Frame& frame) const override;

private:
    std::vector<ExprPtr> keys_;
    std::vector<ExprPtr> values_;
};

/// container[key] and target.name as expressions read them.
ConstantSP readIndexed(Heap* heap, const ConstantSP& container, const ConstantSP& key);
ConstantSP readMember(const ConstantSP& target, const std::string& name);

/// Make a typed vector (or ANY vector) out of item values, as [a, b, c] does.
ConstantSP buildVector(std::vector<ConstantSP>& items);
/// Make a dictionary out of keys and values, as {k: v} does.
ConstantSP buildDictionary(const std::vector<ConstantSP>& keys, const std::vector<ConstantSP>& values);

/// def / lambda: makes the function value; a named top-level def also defines it in the
/// session.
class FunctionExpr : public Expr {
public:
    FunctionExpr(std::shared_ptr<const FunctionCode> code, std::vector<ExprPtr> defaults, bool define, int line,
                 int column)
        : Expr(line, column), code_(std::move(code)), defaults_(std::move(defaults)), define_(define) {}
    ConstantSP eval(Frame& frame) const override;

private:
    std::shared_ptr<const FunctionCode> code_;
    std::vector<ExprPtr> defaults_;  // null where a parameter has none
    bool define_;
};

/// A binding name of a BoundExpression.
class BindingExpr : public Expr {
public:
    BindingExpr(int index, std::string name, int line, int column)
        : Expr(line, column), index_(index), name_(std::move(name)) {}
    ConstantSP eval(Frame& frame) const override;

private:
    int index_;
    std::string name_;
};

/// Another name inside a BoundExpression: the outer scope, else the session's top level.
class ScopeExpr : public Expr {
public:
    ScopeExpr(std::string name, int line, int column) : Expr(line, column), name_(std::move(name)) {}
    ConstantSP eval(Frame& frame) const override;

private:
    std::string name_;
};

/// case when c1 then v1 ... [else d] end, on scalars (first true condition) or element-wise
/// on vectors (meta_case_when.cpp).
class CaseWhenExpr : public Expr {
public:
    CaseWhenExpr(std::vector<ExprPtr> conditions, std::vector<ExprPtr> values, ExprPtr default_value, int line,
                 int column)
        : Expr(line, column),
          conditions_(std::move(conditions)),
          values_(std::move(values)),
          default_(std::move(default_value)) {}
    ConstantSP eval(Frame& frame) const override;

private:
    ConstantSP elementwise(Frame& frame, std::size_t first, const ConstantSP& condition) const;

    std::vector<ExprPtr> conditions_;
    std::vector<ExprPtr> values_;
    ExprPtr default_;  // null: no else branch
};

/// A node kind evaluated by an installed NodeEvaluator.
class HookExpr : public Expr {
public:
    HookExpr(CodeNodeSP node, std::shared_ptr<const std::unordered_map<std::string, int>> locals, int line,
             int column)
        : Expr(line, column), node_(std::move(node)), locals_(std::move(locals)) {}
    ConstantSP eval(Frame& frame) const override;

private:
    CodeNodeSP node_;
    std::shared_ptr<const std::unordered_map<std::string, int>> locals_;
};

// Calls (eval_call.cpp).

/// How a call finds its function.
struct Callee {
    enum class Kind : std::uint8_t { Value, Named, Self };
    Kind kind = Kind::Named;
    ExprPtr value;            // Value: an expression giving the function
    std::string name;         // Named
    bool has_shadow = false;  // a variable of the same name that takes precedence when it holds a function
    VarRef shadow;
    bool function_scope = false;  // inside a function: session variables are looked at last
    FunctionDefSP bound;          // the built-in bound at compile time

    /// The function to call; throws at `at` when there is none.
    FunctionDefSP resolve(Frame& frame, const Expr& at) const;
};

class CallExpr : public Expr {
public:
    /// How an argument is written, for callees that may change it in place.
    struct ArgInfo {
        enum class Kind : std::uint8_t { Other, Variable, Constant, FreeName };
        Kind kind = Kind::Other;
        VarRef var;        // Variable
        std::string name;  // FreeName
    };

    CallExpr(Callee callee, std::vector<ExprPtr> args, std::vector<ArgInfo> info, int line, int column)
        : Expr(line, column), callee_(std::move(callee)), args_(std::move(args)), info_(std::move(info)) {}
    ConstantSP eval(Frame& frame) const override;
    const Callee& callee() const { return callee_; }
    /// Column names of a call to the built-in table: an argument's alias or variable name.
    void setColumnNames(std::vector<std::string> names) { column_names_ = std::move(names); }

private:
    /// Make the variable passed at position i safe to change in place, or refuse.
    void prepareMutable(Frame& frame, std::size_t i, const FunctionDef& function) const;

    Callee callee_;
    std::vector<ExprPtr> args_;
    std::vector<ArgInfo> info_;
    std::vector<std::string> column_names_;
};

class PartialExpr : public Expr {
public:
    /// Null entries of args are holes.
    PartialExpr(Callee callee, std::vector<ExprPtr> args, int line, int column)
        : Expr(line, column), callee_(std::move(callee)), args_(std::move(args)) {}
    ConstantSP eval(Frame& frame) const override;

private:
    Callee callee_;
    std::vector<ExprPtr> args_;
};

/// Run a user function's code with bound arguments.
ConstantSP invokeUserFunction(Heap* heap, FunctionDef& function, const FunctionCode& code,
                              std::vector<ConstantSP>& args);

// Fused element-wise evaluation (eval_fused.cpp).

/// An element-wise subtree run chunk by chunk: leaves evaluated once, then every operator
/// over runs of CHUNK_SIZE elements into per-thread buffers, feeding a reduction or the
/// result vector. Falls back to whole-value operators when the shapes or types do not allow.
class FusedExpr : public Expr {
public:
    struct Op {
        bool unary = false;
        kernel::BinaryOp binary = kernel::BinaryOp::Add;
        kernel::UnaryOp unary_op = kernel::UnaryOp::Neg;
        int left = 0;   // >= 0: an earlier op; < 0: leaf ~left
        int right = 0;
        int line = 0;
        int column = 0;
    };

    FusedExpr(std::vector<ExprPtr> leaves, std::vector<Op> ops, int line, int column)
        : Expr(line, column), leaves_(std::move(leaves)), ops_(std::move(ops)) {}
    /// Feed the result to a reduction (sum, avg, ...) called through callee.
    void setReduction(kernel::ReduceOp op, Callee callee);
    ConstantSP eval(Frame& frame) const override;

private:
    ConstantSP wholeValue(Frame& frame, ConstantSP* leaf_values) const;
    bool chunked(Frame& frame, ConstantSP* leaf_values, ConstantSP& result) const;
    /// sum(a op b) over DOUBLE operands in one pass; false when the tree is not that shape.
    bool sumOfDoubles(ConstantSP* leaf_values, INDEX n, ConstantSP& result) const;

    std::vector<ExprPtr> leaves_;
    std::vector<Op> ops_;
    bool reduce_ = false;
    kernel::ReduceOp reduce_op_ = kernel::ReduceOp::Sum;
    Callee reducer_;
};

/// Least vector length for which a fused tree without reduction is run chunk by chunk.
constexpr INDEX FUSE_MIN_LENGTH = 1024;

// Statements (eval_stmt.cpp).

/// An assignment target: a variable, or an element or member of a target.
struct LValue {
    enum class Kind : std::uint8_t { Var, Index, Member };
    Kind kind = Kind::Var;
    VarRef var;
    std::unique_ptr<LValue> base;
    std::vector<ExprPtr> indices;
    std::string member;
};

class ExprStmt : public Stmt {
public:
    explicit ExprStmt(ExprPtr expr) : Stmt(expr->line(), expr->column()), expr_(std::move(expr)) {}
    Flow exec(Frame& frame) const override;
    const Expr* expression() const override { return expr_.get(); }

private:
    ExprPtr expr_;
};

class AssignStmt : public Stmt {
public:
    AssignStmt(LValue target, ExprPtr value, int line, int column)
        : Stmt(line, column), target_(std::move(target)), value_(std::move(value)) {}
    Flow exec(Frame& frame) const override;

private:
    LValue target_;
    ExprPtr value_;
};

class CompoundAssignStmt : public Stmt {
public:
    CompoundAssignStmt(kernel::BinaryOp op, LValue target, ExprPtr read, ExprPtr value, int line, int column)
        : Stmt(line, column), op_(op), target_(std::move(target)), read_(std::move(read)), value_(std::move(value)) {}
    Flow exec(Frame& frame) const override;

private:
    kernel::BinaryOp op_;
    LValue target_;
    ExprPtr read_;  // reads the target's current value
    ExprPtr value_;
};

class MultiAssignStmt : public Stmt {
public:
    MultiAssignStmt(std::vector<LValue> targets, std::vector<ExprPtr> values, int line, int column)
        : Stmt(line, column), targets_(std::move(targets)), values_(std::move(values)) {}
    Flow exec(Frame& frame) const override;

private:
    std::vector<LValue> targets_;
    std::vector<ExprPtr> values_;
};

/// Store value into target (element assignment changes the container in place).
void assignTo(Frame& frame, const LValue& target, const ConstantSP& value);

class BlockStmt : public Stmt {
public:
    BlockStmt(std::vector<StmtPtr> statements, int line, int column)
        : Stmt(line, column), statements_(std::move(statements)) {}
    Flow exec(Frame& frame) const override;
    const std::vector<StmtPtr>& statements() const { return statements_; }

private:
    std::vector<StmtPtr> statements_;
};

class IfStmt : public Stmt {
public:
    IfStmt(ExprPtr condition, StmtPtr then_branch, StmtPtr else_branch, int line, int column)
        : Stmt(line, column),
          condition_(std::move(condition)),
          then_(std::move(then_branch)),
          else_(std::move(else_branch)) {}
    Flow exec(Frame& frame) const override;

private:
    ExprPtr condition_;
    StmtPtr then_;
    StmtPtr else_;
};

class ForStmt : public Stmt {
public:
    ForStmt(StmtPtr init, ExprPtr condition, StmtPtr step, StmtPtr body, int line, int column)
        : Stmt(line, column),
          init_(std::move(init)),
          condition_(std::move(condition)),
          step_(std::move(step)),
          body_(std::move(body)) {}
    Flow exec(Frame& frame) const override;

private:
    StmtPtr init_;
    ExprPtr condition_;
    StmtPtr step_;
    StmtPtr body_;
};

class ForInStmt : public Stmt {
public:
    ForInStmt(VarRef var, ExprPtr iterable, StmtPtr body, int line, int column)
        : Stmt(line, column), var_(std::move(var)), iterable_(std::move(iterable)), body_(std::move(body)) {}
    Flow exec(Frame& frame) const override;

private:
    Flow loopRange(Frame& frame, const RangeExpr& range) const;
    Flow loopValue(Frame& frame, const ConstantSP& value) const;
    /// Run the body once; answers whether the loop goes on (flow is set for Return).
    bool step(Frame& frame, Flow& flow) const;

    VarRef var_;
    ExprPtr iterable_;
    StmtPtr body_;
};

class WhileStmt : public Stmt {
public:
    WhileStmt(bool do_while, ExprPtr condition, StmtPtr body, int line, int column)
        : Stmt(line, column), do_while_(do_while), condition_(std::move(condition)), body_(std::move(body)) {}
    Flow exec(Frame& frame) const override;

private:
    bool do_while_;
    ExprPtr condition_;
    StmtPtr body_;
};

class JumpStmt : public Stmt {
public:
    JumpStmt(Flow flow, int line, int column) : Stmt(line, column), flow_(flow) {}
    Flow exec(Frame&) const override { return flow_; }

private:
    Flow flow_;
};

class ReturnStmt : public Stmt {
public:
    ReturnStmt(ExprPtr value, int line, int column) : Stmt(line, column), value_(std::move(value)) {}
    Flow exec(Frame& frame) const override;

private:
    ExprPtr value_;
};

class ThrowStmt : public Stmt {
public:
    ThrowStmt(ExprPtr value, int line, int column) : Stmt(line, column), value_(std::move(value)) {}
    Flow exec(Frame& frame) const override;

private:
    ExprPtr value_;
};

class TryStmt : public Stmt {
public:
    TryStmt(StmtPtr body, bool has_var, VarRef var, StmtPtr handler, int line, int column)
        : Stmt(line, column),
          body_(std::move(body)),
          has_var_(has_var),
          var_(std::move(var)),
          handler_(std::move(handler)) {}
    Flow exec(Frame& frame) const override;

private:
    StmtPtr body_;
    bool has_var_;
    VarRef var_;
    StmtPtr handler_;
};

class ShareStmt : public Stmt {
public:
    ShareStmt(ExprPtr value, std::string name, int line, int column)
        : Stmt(line, column), value_(std::move(value)), name_(std::move(name)) {}
    Flow exec(Frame& frame) const override;

private:
    ExprPtr value_;
    std::string name_;
};

class UndefStmt : public Stmt {
public:
    /// Locals are cleared; other names are undefined in the session (top level only).
    UndefStmt(std::vector<VarRef> vars, int line, int column) : Stmt(line, column), vars_(std::move(vars)) {}
    Flow exec(Frame& frame) const override;

private:
    std::vector<VarRef> vars_;
};

// Compilation (eval_compile.cpp).

/// A compiled top-level script.
struct CompiledScript {
    std::vector<StmtPtr> statements;
};

/// Compile a script block (or a single expression) for the top level of session.
std::unique_ptr<CompiledScript> compileScript(Session* session, const CodeNodeSP& block);
std::unique_ptr<CompiledScript> compileExpression(Session* session, const CodeNodeSP& expression);
/// Compile an expression whose names in bindings read binding values (BindingExpr) and whose
/// other names read the outer scope (ScopeExpr); read[i] tells whether binding i is read.
/// Subtrees found in replaced (by identity) read binding values too.
ExprPtr compileBound(Session* session, const CodeNodeSP& expression,
                     const std::unordered_map<std::string, int>& bindings,
                     const std::unordered_map<const CodeNode*, int>& replaced, std::vector<bool>& read);
/// Run a compiled script at the top level.
ConstantSP runCompiled(Heap* heap, const CompiledScript& script);

/// Call-depth and stack guard for one script function call on this thread.
class CallGuard {
public:
    explicit CallGuard(const std::string& function_name);
    ~CallGuard();
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;
};

/// The installed evaluator of a node kind, or null.
NodeEvaluator nodeEvaluator(NodeKind kind);

/// Throw InterruptedException when the frame's session was asked to stop.
inline void poll(const Frame& frame) {
    if (frame.session && frame.session->interruptRequested()) throw InterruptedException();
}

}  // namespace kva::eval
