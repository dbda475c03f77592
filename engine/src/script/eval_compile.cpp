// The compiler from syntax trees to the evaluation form: scopes and slots, constant
// folding, operator binding, call resolution and fusion of element-wise subtrees.
//
// Scopes: the top level binds names to session slots; a function body gets one slot per
// parameter and per name it assigns anywhere in its body (found before compiling). A name
// a function reads without assigning is free: it is looked up when it runs. A nested
// function that reads a local of an enclosing function is refused: functions capture
// nothing but their parameters.
#include <algorithm>
#include <unordered_set>

#include "eval_internal.h"
#include "kva/builtins/registry.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/script/parser.h"

namespace kva::eval {

namespace {

// Compile-time name table for one level. At the top level, names map to session variable slots and
// the slot map stays empty. In a function body, each parameter and each assigned name gets a frame
// slot. Parameters are added first, so slot indices below param_count are parameters.
struct Scope {
    bool top_level = true;
    Session* session = nullptr;
    // names[i] is the name of slot i; add keeps the map and this list in step.
    std::unordered_map<std::string, int> slots;
    std::vector<std::string> names;
    // Indexed by parameter position; varRef copies the flag into VarRef::mutable_param.
    std::vector<bool> mutable_params;
    int param_count = 0;
    // The chain refuseOuterLocal walks to find locals of enclosing functions.
    const Scope* enclosing = nullptr;
    // Lets a function call or name itself as SelfExpr, since a function's own name is not one of
    // its slots.
    std::string function_name;
    // Made on the first hook in a function and shared by every later HookExpr of that scope.
    std::shared_ptr<const std::unordered_map<std::string, int>> hook_locals;
    // A BoundExpression: these names read binding values; other names go to the outer scope.
    const std::unordered_map<std::string, int>* bindings = nullptr;
    // Maps syntax nodes to binding indices. expr looks here before anything else, so a whole
    // replaced subtree compiles to one binding read.
    const std::unordered_map<const CodeNode*, int>* replaced = nullptr;
    // One flag per binding index, sized by compileBound and set when compiled code reads that
    // binding.
    std::vector<bool>* bindings_read = nullptr;

    // Adding a name twice returns its first slot, so a parameter the body also assigns keeps its
    // parameter slot. Parameters (a, b) with a body assigning b and c give a→0, b→1, c→2.
    int add(const std::string& name) {
        auto it = slots.find(name);
        if (it != slots.end()) return it->second;
        const int slot = static_cast<int>(names.size());
        slots.emplace(name, slot);
        names.push_back(name);
        return slot;
    }
    int find(const std::string& name) const {
        auto it = slots.find(name);
        return it == slots.end() ? -1 : it->second;
    }
};

// Throws with the node's position and never returns; callers use it to end a switch with no value.
[[noreturn]] void compileError(const CodeNode& node, const std::string& message) {
    throw ScriptRuntimeException(message, node.line(), node.column());
}

// Writes out only for operators that have an element kernel. Any other operator, such as And, Or,
// the shifts, Range or Pair, returns false and leaves out untouched.
bool kernelBinary(BinaryOp op, kernel::BinaryOp& out) {
    switch (op) {
        case BinaryOp::Add: out = kernel::BinaryOp::Add; return true;
        case BinaryOp::Sub: out = kernel::BinaryOp::Sub; return true;
        case BinaryOp::Mul: out = kernel::BinaryOp::Mul; return true;
        case BinaryOp::Div: out = kernel::BinaryOp::Divide; return true;
        case BinaryOp::Ratio: out = kernel::BinaryOp::Ratio; return true;
        case BinaryOp::Mod: out = kernel::BinaryOp::Mod; return true;
        case BinaryOp::Eq: out = kernel::BinaryOp::Eq; return true;
        case BinaryOp::Ne: out = kernel::BinaryOp::Ne; return true;
        case BinaryOp::Lt: out = kernel::BinaryOp::Lt; return true;
        case BinaryOp::Le: out = kernel::BinaryOp::Le; return true;
        case BinaryOp::Gt: out = kernel::BinaryOp::Gt; return true;
        case BinaryOp::Ge: out = kernel::BinaryOp::Ge; return true;
        case BinaryOp::BitAnd: out = kernel::BinaryOp::BitAnd; return true;
        case BinaryOp::BitOr: out = kernel::BinaryOp::BitOr; return true;
        case BinaryOp::BitXor: out = kernel::BinaryOp::BitXor; return true;
        default: return false;
    }
}

// Any operator other than Neg maps to Not.
kernel::UnaryOp kernelUnary(UnaryOp op) { return op == UnaryOp::Neg ? kernel::UnaryOp::Neg : kernel::UnaryOp::Not; }

// Operators the fused path runs: arithmetic, comparison and bitwise ones, negation and not.
bool elementwise(const CodeNode& node) {
    // Every unary node counts; a binary node counts only when kernelBinary maps its operator.
    if (node.kind() == NodeKind::Unary) return true;
    if (node.kind() != NodeKind::Binary) return false;
    kernel::BinaryOp op;
    return kernelBinary(static_cast<const BinaryNode&>(node).op, op);
}

// True only for literals joined by unary and binary operators, such as 1+2*3; a name or a call
// anywhere makes it false.
bool constantTree(const CodeNode& node) {
    switch (node.kind()) {
        case NodeKind::Literal: return true;
        case NodeKind::Unary: return constantTree(*static_cast<const UnaryNode&>(node).operand);
        case NodeKind::Binary: {
            const auto& b = static_cast<const BinaryNode&>(node);
            return constantTree(*b.left) && constantTree(*b.right);
        }
        default: return false;
    }
}

// Element-wise operators in the connected subtree below node, constant parts excluded.
int elementwiseOps(const CodeNode& node) {
    // A constant subtree counts 0, because it enters a fused expression as one folded leaf.
    // (x+1)*2 counts 2, so it is fused; x+(1+2) counts 1, so it is not.
    if (!elementwise(node) || constantTree(node)) return 0;
    if (node.kind() == NodeKind::Unary) return 1 + elementwiseOps(*static_cast<const UnaryNode&>(node).operand);
    const auto& b = static_cast<const BinaryNode&>(node);
    return 1 + elementwiseOps(*b.left) + elementwiseOps(*b.right);
}

// Only these five names map to kernel reductions. call() also checks that the name is bound to the
// registry's function.
bool reduction(const std::string& name, kernel::ReduceOp& op) {
    if (name == "sum") op = kernel::ReduceOp::Sum;
    else if (name == "avg") op = kernel::ReduceOp::Avg;
    else if (name == "min") op = kernel::ReduceOp::Min;
    else if (name == "max") op = kernel::ReduceOp::Max;
    else if (name == "count") op = kernel::ReduceOp::Count;
    else return false;
    return true;
}

// Names a body assigns (its locals), not looking into nested functions.
void collectAssigned(const CodeNodeSP& node, std::vector<std::string>& names) {
    if (!node) return;
    auto variable = [&](const CodeNodeSP& target) {
        if (target && target->kind() == NodeKind::Variable) {
            names.push_back(static_cast<const NameNode&>(*target).name);
        }
    };
    switch (node->kind()) {
        case NodeKind::FunctionDef: case NodeKind::Lambda: return;
        case NodeKind::Assign: case NodeKind::CompoundAssign:
            variable(static_cast<const AssignNode&>(*node).target);
            break;
        case NodeKind::MultiAssign:
            for (const CodeNodeSP& target : static_cast<const MultiAssignNode&>(*node).targets) variable(target);
            break;
        case NodeKind::ForIn: names.push_back(static_cast<const ForInNode&>(*node).variable); break;
        case NodeKind::Try: {
            const auto& t = static_cast<const TryNode&>(*node);
            if (!t.variable.empty()) names.push_back(t.variable);
            break;
        }
        default: break;
    }
    node->forEachChild([&](const CodeNodeSP& child) { collectAssigned(child, names); });
}

// One compiler per scope: function() builds a new one for each body. loop_depth_ starts at 0 for
// each, so a break in a function defined inside a loop is still refused.
class Compiler {
public:
    Compiler(Scope& scope, Heap* heap) : scope_(scope), heap_(heap) {}

    ExprPtr expr(const CodeNodeSP& node);
    StmtPtr stmt(const CodeNodeSP& node);

private:
    ExprPtr name(const NameNode& node);
    ExprPtr binary(const CodeNodeSP& node);
    ExprPtr unary(const CodeNodeSP& node);
    ExprPtr cast(const CastNode& node);
    ExprPtr call(const CallNode& node);
    ExprPtr partial(const CallNode& node);
    ExprPtr function(const CodeNodeSP& node);
    ExprPtr hook(const CodeNodeSP& node);
    ExprPtr fused(const CodeNodeSP& node);
    int buildFused(const CodeNodeSP& node, std::vector<ExprPtr>& leaves, std::vector<FusedExpr::Op>& ops);
    Callee callee(const CodeNode& node);
    CallExpr::ArgInfo argInfo(const CodeNode& node, const Expr& compiled);
    std::vector<ExprPtr> items(const std::vector<CodeNodeSP>& nodes);
    VarRef varRef(const std::string& name, const CodeNode& at);
    /// Refuse a name that is a local of an enclosing function (functions capture nothing).
    void refuseOuterLocal(const std::string& name, const CodeNode& at) const;
    LValue lvalue(const CodeNodeSP& node);
    StmtPtr body(const CodeNodeSP& node);
    /// Evaluate a node whose children are all constants, or give it back when that fails.
    ExprPtr fold(ExprPtr e);
    static bool allConstant(const std::vector<ExprPtr>& exprs);

    Scope& scope_;
    Heap* heap_;
    int loop_depth_ = 0;
};

// Runs the expression once with a frame that has no slots and no function. This is enough because
// it is only called when every child is constant. An error keeps the unevaluated expression, so
// the failure is reported when the code runs, not while compiling.
ExprPtr Compiler::fold(ExprPtr e) {
    Frame frame;
    frame.heap = heap_;
    frame.session = scope_.session;
    try {
        ConstantSP value = e->eval(frame);
        return std::make_unique<ConstExpr>(value, e->line(), e->column());
    } catch (const std::exception&) {
        return e;
    }
}

// True for an empty list, so [] and an empty dictionary literal are folded.
bool Compiler::allConstant(const std::vector<ExprPtr>& exprs) {
    for (const ExprPtr& e : exprs) {
        if (!e->constant()) return false;
    }
    return true;
}

std::vector<ExprPtr> Compiler::items(const std::vector<CodeNodeSP>& nodes) {
    std::vector<ExprPtr> out;
    out.reserve(nodes.size());
    for (const CodeNodeSP& node : nodes) out.push_back(expr(node));
    return out;
}

// Resolution order: a module-qualified name is always free. Inside a bound expression, a name is
// either a binding or left to the outer scope. At the top level, an existing session slot gives
// GlobalExpr, otherwise the name is free. In a function, a local slot comes first, then the
// function's own name, then a refusal for enclosing locals, and last a free name looked up when
// the code runs.
ExprPtr Compiler::name(const NameNode& node) {
    const int line = node.line();
    const int column = node.column();
    if (!node.module.empty()) return std::make_unique<FreeExpr>(node.module + "::" + node.name, line, column);
    if (scope_.bindings) {
        auto it = scope_.bindings->find(node.name);
        if (it != scope_.bindings->end()) {
            (*scope_.bindings_read)[static_cast<std::size_t>(it->second)] = true;
            return std::make_unique<BindingExpr>(it->second, node.name, line, column);
        }
        return std::make_unique<ScopeExpr>(node.name, line, column);
    }
    if (scope_.top_level) {
        if (GlobalVariable* var = scope_.session->findVariableSlot(node.name)) {
            return std::make_unique<GlobalExpr>(var, line, column);
        }
        return std::make_unique<FreeExpr>(node.name, line, column);
    }
    const int slot = scope_.find(node.name);
    if (slot >= 0) return std::make_unique<LocalExpr>(slot, node.name, line, column);
    if (!scope_.function_name.empty() && node.name == scope_.function_name) {
        return std::make_unique<SelfExpr>(line, column);
    }
    refuseOuterLocal(node.name, node);
    return std::make_unique<FreeExpr>(node.name, line, column);
}

void Compiler::refuseOuterLocal(const std::string& name, const CodeNode& at) const {
    // Stops at the first top-level scope, so session variables are never refused; every enclosing
    // function scope is checked.
    for (const Scope* outer = scope_.enclosing; outer && !outer->top_level; outer = outer->enclosing) {
        if (outer->find(name) >= 0) {
            compileError(at, "The function cannot see " + name +
                                 ", a variable of the enclosing function: functions see only their parameters, "
                                 "their own variables and session variables; pass it as an argument");
        }
    }
}

// The result is an index into ops, or the bitwise complement of an index into leaves, so leaf 0 is
// -1 and leaf 2 is -3. Ops are appended after their operands, so each operand comes before its
// operator and the root is last. x*y+1 gives leaves x(-1), y(-2), 1(-3) and ops [Mul(-1,-2),
// Add(0,-3)].
int Compiler::buildFused(const CodeNodeSP& node, std::vector<ExprPtr>& leaves, std::vector<FusedExpr::Op>& ops) {
    if (!elementwise(*node) || constantTree(*node)) {
        leaves.push_back(expr(node));
        return ~static_cast<int>(leaves.size() - 1);
    }
    FusedExpr::Op op;
    op.line = node->line();
    op.column = node->column();
    if (node->kind() == NodeKind::Unary) {
        const auto& u = static_cast<const UnaryNode&>(*node);
        op.unary = true;
        op.unary_op = kernelUnary(u.op);
        op.left = buildFused(u.operand, leaves, ops);
    } else {
        const auto& b = static_cast<const BinaryNode&>(*node);
        // The return value is not needed: elementwise already confirmed this operator has a
        // kernel.
        kernelBinary(b.op, op.binary);
        op.left = buildFused(b.left, leaves, ops);
        op.right = buildFused(b.right, leaves, ops);
    }
    ops.push_back(op);
    return static_cast<int>(ops.size() - 1);
}

// Callers pass only trees with at least two element-wise operators, so the last op is the root and
// the returned index is not needed.
ExprPtr Compiler::fused(const CodeNodeSP& node) {
    std::vector<ExprPtr> leaves;
    std::vector<FusedExpr::Op> ops;
    buildFused(node, leaves, ops);
    return std::make_unique<FusedExpr>(std::move(leaves), std::move(ops), node->line(), node->column());
}

ExprPtr Compiler::unary(const CodeNodeSP& node) {
    // -(-x) is fused; -3 is folded into a constant; -x becomes a single UnaryExpr.
    if (elementwiseOps(*node) >= 2) return fused(node);
    const auto& u = static_cast<const UnaryNode&>(*node);
    ExprPtr operand = expr(u.operand);
    const bool constant = operand->constant() != nullptr;
    ExprPtr e = std::make_unique<UnaryExpr>(kernelUnary(u.op), std::move(operand), u.line(), u.column());
    return constant ? fold(std::move(e)) : std::move(e);
}

ExprPtr Compiler::binary(const CodeNodeSP& node) {
    const auto& b = static_cast<const BinaryNode&>(*node);
    const int line = b.line();
    const int column = b.column();
    kernel::BinaryOp op;
    // The node's own operator must have a kernel: in (a+b*c) and d, the And is not fused, but its
    // left operand is fused when expr compiles it.
    if (kernelBinary(b.op, op) && elementwiseOps(*node) >= 2) return fused(node);
    ExprPtr left = expr(b.left);
    ExprPtr right = expr(b.right);
    const bool constant = left->constant() && right->constant();
    ExprPtr e;
    switch (b.op) {
        case BinaryOp::And: case BinaryOp::Or:
            e = std::make_unique<LogicExpr>(b.op == BinaryOp::And, std::move(left), std::move(right), line, column);
            break;
        case BinaryOp::Shl:
            // The shifts return at once, so they are never folded, even with constant operands.
            return std::make_unique<BuiltinOperatorExpr>("<<", "shl", std::move(left), std::move(right), line, column);
        case BinaryOp::Shr:
            return std::make_unique<BuiltinOperatorExpr>(">>", "shr", std::move(left), std::move(right), line, column);
        case BinaryOp::Range:
            e = std::make_unique<RangeExpr>(std::move(left), std::move(right), line, column);
            break;
        case BinaryOp::Pair:
            e = std::make_unique<PairExpr>(std::move(left), std::move(right), line, column);
            break;
        default:
            kernelBinary(b.op, op);
            e = std::make_unique<BinaryExpr>(op, std::move(left), std::move(right), line, column);
            break;
    }
    // And, Or, Range, Pair and the kernel operators fold when both sides are constant.
    return constant ? fold(std::move(e)) : std::move(e);
}

// A type code is found here when possible; -1 means none was found, and then the type is compiled
// as an expression and evaluated when the cast runs.
ExprPtr Compiler::cast(const CastNode& node) {
    ExprPtr operand = expr(node.operand);
    long long code = -1;
    const CodeNode& type = *node.type;
    if (type.kind() == NodeKind::Variable) {
        const std::string& type_name = static_cast<const NameNode&>(type).name;
        // Only an all-uppercase name such as INT is looked up as a type; int, or a name
        // getDataType rejects, is left as an expression.
        if (type_name == Util::upper(type_name)) {
            try {
                code = Util::getDataType(type_name);
            } catch (const std::exception&) {
                code = -1;
            }
        }
    } else if (type.kind() == NodeKind::Call) {
        // DECIMAL32(2): the packed decimal type code | scale << 16 | 0x80000000.
        const auto& c = static_cast<const CallNode&>(type);
        if (c.callee->kind() == NodeKind::Variable && c.args.size() == 1 && c.args[0]->kind() == NodeKind::Literal) {
            const std::string& type_name = static_cast<const NameNode&>(*c.callee).name;
            const ConstantSP& scale = static_cast<const LiteralNode&>(*c.args[0]).value;
            if ((type_name == "DECIMAL32" || type_name == "DECIMAL64" || type_name == "DECIMAL128") &&
                scale->isScalar() && scale->getCategory() == INTEGRAL) {
                // The scale is shifted 16 bits and the high bit is set, so a type code t with
                // scale 2 gives t | 0x20000 | 0x80000000.
                const long long type_code = Util::getDataType(type_name);
                code = static_cast<int>(static_cast<unsigned>(type_code) |
                                        (static_cast<unsigned>(scale->getInt()) << 16) | 0x80000000u);
            }
        }
    }
    ExprPtr type_expr = code == -1 ? expr(node.type) : ExprPtr();
    const bool constant = operand->constant() && (!type_expr || type_expr->constant());
    ExprPtr e = std::make_unique<CastExpr>(std::move(operand), code, std::move(type_expr), node.line(), node.column());
    return constant ? fold(std::move(e)) : std::move(e);
}

// A qualified name is bound from the registry under its full module::name and gets no shadow. A
// callee that is not a name, such as a lambda or an indexed value, becomes a Value callee that is
// evaluated on every call.
Callee Compiler::callee(const CodeNode& node) {
    Callee c;
    if (node.kind() == NodeKind::QualifiedName) {
        const auto& n = static_cast<const NameNode&>(node);
        c.name = n.module + "::" + n.name;
        c.bound = FunctionRegistry::instance().find(c.name);
        c.function_scope = !scope_.top_level;
        return c;
    }
    if (node.kind() != NodeKind::Variable) {
        c.kind = Callee::Kind::Value;
        c.value = expr(CodeNodeSP(const_cast<CodeNode*>(&node)));
        return c;
    }
    const std::string& name = static_cast<const NameNode&>(node).name;
    c.name = name;
    c.function_scope = !scope_.top_level;
    // At the top level, an existing session variable of this name becomes the shadow that resolve
    // checks first. In a function, a local does. The function's own name becomes Self with no
    // registry binding.
    if (scope_.top_level) {
        if (GlobalVariable* var = scope_.session->findVariableSlot(name)) {
            c.has_shadow = true;
            c.shadow.global = var;
            c.shadow.name = name;
        }
    } else if (const int slot = scope_.find(name); slot >= 0) {
        c.has_shadow = true;
        c.shadow = varRef(name, node);
    } else if (!scope_.function_name.empty() && name == scope_.function_name) {
        c.kind = Callee::Kind::Self;
        return c;
    } else {
        refuseOuterLocal(name, node);
    }
    c.bound = FunctionRegistry::instance().find(name);
    return c;
}

// Constant when the compiled argument is constant. Variable for any name at the top level or a
// local in a function. FreeName for an unassigned name in a function. Other arguments, and every
// argument inside a bound expression, keep ArgInfo's default kind, which prepareMutable ignores.
CallExpr::ArgInfo Compiler::argInfo(const CodeNode& node, const Expr& compiled) {
    CallExpr::ArgInfo info;
    if (compiled.constant()) {
        info.kind = CallExpr::ArgInfo::Kind::Constant;
    } else if (node.kind() == NodeKind::Variable && !scope_.bindings) {
        const std::string& name = static_cast<const NameNode&>(node).name;
        if (scope_.top_level || scope_.find(name) >= 0) {
            info.kind = CallExpr::ArgInfo::Kind::Variable;
            info.var = varRef(name, node);
        } else {
            info.kind = CallExpr::ArgInfo::Kind::FreeName;
            info.name = name;
        }
    }
    return info;
}

// A call by name reports its errors at the name; other calls at the parenthesis.
const CodeNode& callSite(const CallNode& node) {
    // Errors point at the callee name for f(x) and m::f(x), and at the call node for other
    // callees.
    const NodeKind kind = node.callee->kind();
    if (kind == NodeKind::Variable || kind == NodeKind::QualifiedName) return *node.callee;
    return node;
}

ExprPtr Compiler::call(const CallNode& node) {
    const CodeNode& site = callSite(node);
    Callee c = callee(*node.callee);
    kernel::ReduceOp reduce_op;
    // sum(x*y) runs as one fused pass with the reduction; sum(x) has no element-wise operator and
    // stays an ordinary call. The callee must be a plain name bound to the registry's own function
    // of that name.
    if (c.kind == Callee::Kind::Named && c.bound && node.args.size() == 1 && reduction(c.name, reduce_op) &&
        c.bound == FunctionRegistry::instance().find(c.name) && elementwiseOps(*node.args[0]) >= 1) {
        std::vector<ExprPtr> leaves;
        std::vector<FusedExpr::Op> ops;
        buildFused(node.args[0], leaves, ops);
        auto e = std::make_unique<FusedExpr>(std::move(leaves), std::move(ops), site.line(), site.column());
        e->setReduction(reduce_op, std::move(c));
        return e;
    }
    // table(x, y as b): columns take the variable or alias names of the arguments.
    const bool names_columns = c.kind == Callee::Kind::Named && c.name == "table" && c.bound;
    std::vector<std::string> column_names;
    bool any_name = false;
    std::vector<ExprPtr> args;
    std::vector<CallExpr::ArgInfo> info;
    args.reserve(node.args.size());
    info.reserve(node.args.size());
    for (const CodeNodeSP& arg : node.args) {
        CodeNodeSP value = arg;
        std::string column;
        if (names_columns && arg->kind() == NodeKind::Alias) {
            const auto& alias = static_cast<const AliasNode&>(*arg);
            value = alias.expr;
            column = alias.alias;
        } else if (names_columns && arg->kind() == NodeKind::Variable) {
            column = static_cast<const NameNode&>(*arg).name;
        }
        any_name = any_name || !column.empty();
        column_names.push_back(std::move(column));
        args.push_back(expr(value));
        // argInfo sees the value under an alias, so y as b is classed as the variable y.
        info.push_back(argInfo(*value, *args.back()));
    }
    auto e = std::make_unique<CallExpr>(std::move(c), std::move(args), std::move(info), site.line(), site.column());
    if (any_name) e->setColumnNames(std::move(column_names));
    return e;
}

ExprPtr Compiler::partial(const CallNode& node) {
    Callee c = callee(*node.callee);
    std::vector<ExprPtr> args;
    args.reserve(node.args.size());
    // A Nothing argument becomes a null expression, a hole that PartialExpr leaves empty.
    for (const CodeNodeSP& arg : node.args) args.push_back(arg->kind() == NodeKind::Nothing ? ExprPtr() : expr(arg));
    const CodeNode& site = callSite(node);
    return std::make_unique<PartialExpr>(std::move(c), std::move(args), site.line(), site.column());
}

ExprPtr Compiler::function(const CodeNodeSP& node) {
    const auto& fn = static_cast<const FunctionNode&>(*node);
    const bool named = !fn.name.empty();
    // Named functions are allowed only at the top level; inside a function only anonymous ones
    // are.
    if (named && !scope_.top_level) {
        compileError(fn, "The function " + fn.name +
                             " cannot be defined here: named functions belong at the top level of a script; use "
                             "an anonymous def or a lambda");
    }
    auto code = std::make_shared<FunctionCode>();
    code->name = fn.name;
    code->source = node;
    Scope inner;
    inner.top_level = false;
    inner.session = scope_.session;
    inner.enclosing = &scope_;
    inner.function_name = fn.name;
    std::vector<ExprPtr> defaults;
    for (const Parameter& p : fn.params) {
        inner.add(p.name);
        inner.mutable_params.push_back(p.is_mutable);
        code->param_mutable.push_back(p.is_mutable);
        // Defaults are compiled by this compiler in the enclosing scope, not the function's scope,
        // so they cannot read the function's parameters.
        defaults.push_back(p.default_value ? expr(p.default_value) : ExprPtr());
        // min_args becomes the position after the last parameter without a default: (a, b=1, c)
        // gives 3, and (a, b=1) gives 1.
        if (!p.default_value) code->min_args = static_cast<int>(code->param_mutable.size());
    }
    inner.param_count = static_cast<int>(fn.params.size());
    code->param_count = inner.param_count;
    std::vector<std::string> assigned;
    collectAssigned(fn.body, assigned);
    // Assigned names come after the parameters so parameter slots stay 0 to param_count-1; repeats
    // of a parameter name reuse its slot.
    for (const std::string& local : assigned) inner.add(local);

    Compiler body_compiler(inner, heap_);
    if (node->kind() == NodeKind::Lambda) {
        code->lambda_body = body_compiler.expr(fn.body);
    } else {
        code->body = body_compiler.stmt(fn.body);
    }
    // Counts parameters and locals; invokeUserFunction sizes the frame's slots from it.
    code->slot_count = static_cast<int>(inner.names.size());
    code->slot_names = inner.names;
    return std::make_unique<FunctionExpr>(std::move(code), std::move(defaults), named, fn.line(), fn.column());
}

ExprPtr Compiler::hook(const CodeNodeSP& node) {
    // Every slot is already added before the body is compiled, so the snapshot taken at the first
    // hook is complete. Later hooks share it; top-level hooks pass null.
    if (!scope_.top_level && !scope_.hook_locals) {
        scope_.hook_locals = std::make_shared<const std::unordered_map<std::string, int>>(scope_.slots);
    }
    return std::make_unique<HookExpr>(node, scope_.top_level ? nullptr : scope_.hook_locals, node->line(),
                                      node->column());
}

ExprPtr Compiler::expr(const CodeNodeSP& node) {
    const int line = node->line();
    const int column = node->column();
    // Checked before the node kind, so a replaced subtree is never compiled; its script text
    // labels the binding read.
    if (scope_.replaced) {
        auto it = scope_.replaced->find(node.get());
        if (it != scope_.replaced->end()) {
            (*scope_.bindings_read)[static_cast<std::size_t>(it->second)] = true;
            return std::make_unique<BindingExpr>(it->second, node->getScript(), line, column);
        }
    }
    switch (node->kind()) {
        case NodeKind::Literal:
            return std::make_unique<ConstExpr>(static_cast<const LiteralNode&>(*node).value, line, column);
        case NodeKind::Nothing: return std::make_unique<ConstExpr>(nothing(), line, column);
        case NodeKind::Variable: case NodeKind::QualifiedName: return name(static_cast<const NameNode&>(*node));
        case NodeKind::Unary: return unary(node);
        case NodeKind::Binary: return binary(node);
        case NodeKind::Cast: return cast(static_cast<const CastNode&>(*node));
        case NodeKind::Call: return call(static_cast<const CallNode&>(*node));
        case NodeKind::PartialApply: return partial(static_cast<const CallNode&>(*node));
        case NodeKind::Index: {
            const auto& n = static_cast<const IndexNode&>(*node);
            return std::make_unique<IndexExpr>(expr(n.target), items(n.indices), line, column);
        }
        case NodeKind::Member: {
            const auto& n = static_cast<const MemberNode&>(*node);
            return std::make_unique<MemberExpr>(expr(n.target), n.name, line, column);
        }
        case NodeKind::VectorLiteral: {
            std::vector<ExprPtr> parts = items(static_cast<const ListNode&>(*node).items);
            const bool constant = allConstant(parts);
            ExprPtr e = std::make_unique<VectorExpr>(std::move(parts), line, column);
            return constant ? fold(std::move(e)) : std::move(e);
        }
        case NodeKind::TupleLiteral: {
            std::vector<ExprPtr> parts = items(static_cast<const ListNode&>(*node).items);
            const bool constant = allConstant(parts);
            ExprPtr e = std::make_unique<TupleExpr>(std::move(parts), line, column);
            return constant ? fold(std::move(e)) : std::move(e);
        }
        case NodeKind::DictLiteral: {
            const auto& n = static_cast<const DictNode&>(*node);
            std::vector<ExprPtr> keys = items(n.keys);
            std::vector<ExprPtr> values = items(n.values);
            const bool constant = allConstant(keys) && allConstant(values);
            ExprPtr e = std::make_unique<DictExpr>(std::move(keys), std::move(values), line, column);
            return constant ? fold(std::move(e)) : std::move(e);
        }
        case NodeKind::Lambda: case NodeKind::FunctionDef: return function(node);
        case NodeKind::CaseWhen: {
            const auto& n = static_cast<const CaseWhen&>(*node);
            std::vector<ExprPtr> conditions = items(n.conditions);
            std::vector<ExprPtr> values = items(n.values);
            if (conditions.size() != values.size()) {
                compileError(*node, "case when needs one value per condition: " + std::to_string(conditions.size()) +
                                        " conditions and " + std::to_string(values.size()) + " values");
            }
            ExprPtr default_value = n.default_value ? expr(n.default_value) : ExprPtr();
            return std::make_unique<CaseWhenExpr>(std::move(conditions), std::move(values), std::move(default_value),
                                                  line, column);
        }
        // These kinds are left to HookExpr, which keeps the syntax node.
        case NodeKind::MetaQuote: case NodeKind::Alias: case NodeKind::Star: case NodeKind::Sql:
            return hook(node);
        default: break;
    }
    // Any other kind, such as a loop or an assignment, cannot be used as a value.
    compileError(*node, std::string("A ") + nodeKindName(node->kind()) + " statement cannot be used as a value");
}

// At the top level, the reference points at the session slot for the name. In a function, the name
// must be a local. A parameter also records its position and mutable flag, which prepareMutable
// compares with the frame's bound_params.
VarRef Compiler::varRef(const std::string& name, const CodeNode& at) {
    VarRef ref;
    ref.name = name;
    if (scope_.top_level) {
        ref.global = scope_.session->variableSlot(name);
        return ref;
    }
    const int slot = scope_.find(name);
    if (slot < 0) compileError(at, "Cannot change " + name + " here: it is not a variable of this function");
    ref.local = true;
    ref.slot = slot;
    if (slot < scope_.param_count) {
        ref.param_index = slot;
        ref.mutable_param = scope_.mutable_params[static_cast<std::size_t>(slot)];
    }
    return ref;
}

// Index and member targets recurse down to a base variable: a[i].b gives Member over Index over
// the variable a, with the indices compiled as expressions.
LValue Compiler::lvalue(const CodeNodeSP& node) {
    LValue lv;
    switch (node->kind()) {
        case NodeKind::Variable: {
            const std::string& name = static_cast<const NameNode&>(*node).name;
            if (!scope_.top_level && scope_.find(name) < 0) {
                compileError(*node, "Cannot change " + name +
                                        " in place inside a function: it is not a parameter or a variable of the "
                                        "function");
            }
            lv.var = varRef(name, *node);
            return lv;
        }
        case NodeKind::Index: {
            const auto& n = static_cast<const IndexNode&>(*node);
            lv.kind = LValue::Kind::Index;
            lv.base = std::make_unique<LValue>(lvalue(n.target));
            lv.indices = items(n.indices);
            return lv;
        }
        case NodeKind::Member: {
            const auto& n = static_cast<const MemberNode&>(*node);
            lv.kind = LValue::Kind::Member;
            lv.base = std::make_unique<LValue>(lvalue(n.target));
            lv.member = n.name;
            return lv;
        }
        default: break;
    }
    compileError(*node, "Cannot assign to " + node->getScript());
}

// Loop bodies go through here so break and continue inside them see a depth above 0.
StmtPtr Compiler::body(const CodeNodeSP& node) {
    ++loop_depth_;
    StmtPtr s = stmt(node);
    --loop_depth_;
    return s;
}

StmtPtr Compiler::stmt(const CodeNodeSP& node) {
    const int line = node->line();
    const int column = node->column();
    switch (node->kind()) {
        case NodeKind::Block: {
            std::vector<StmtPtr> statements;
            for (const CodeNodeSP& s : static_cast<const BlockNode&>(*node).statements) statements.push_back(stmt(s));
            return std::make_unique<BlockStmt>(std::move(statements), line, column);
        }
        case NodeKind::Assign: {
            const auto& n = static_cast<const AssignNode&>(*node);
            ExprPtr value = expr(n.value);
            return std::make_unique<AssignStmt>(lvalue(n.target), std::move(value), line, column);
        }
        // op starts as Add and changes only when kernelBinary maps n.op. The target is compiled
        // twice: as an lvalue to write and as an expression to read the current value.
        case NodeKind::CompoundAssign: {
            const auto& n = static_cast<const AssignNode&>(*node);
            kernel::BinaryOp op = kernel::BinaryOp::Add;
            kernelBinary(n.op, op);
            ExprPtr value = expr(n.value);
            LValue target = lvalue(n.target);
            ExprPtr read = expr(n.target);
            return std::make_unique<CompoundAssignStmt>(op, std::move(target), std::move(read), std::move(value), line,
                                                        column);
        }
        case NodeKind::MultiAssign: {
            const auto& n = static_cast<const MultiAssignNode&>(*node);
            std::vector<ExprPtr> values = items(n.values);
            std::vector<LValue> targets;
            for (const CodeNodeSP& t : n.targets) targets.push_back(lvalue(t));
            return std::make_unique<MultiAssignStmt>(std::move(targets), std::move(values), line, column);
        }
        case NodeKind::If: {
            const auto& n = static_cast<const IfNode&>(*node);
            ExprPtr condition = expr(n.condition);
            StmtPtr then_branch = stmt(n.then_branch);
            StmtPtr else_branch = n.else_branch ? stmt(n.else_branch) : StmtPtr();
            return std::make_unique<IfStmt>(std::move(condition), std::move(then_branch), std::move(else_branch), line,
                                            column);
        }
        case NodeKind::For: {
            const auto& n = static_cast<const ForNode&>(*node);
            StmtPtr init = n.init ? stmt(n.init) : StmtPtr();
            ExprPtr condition = n.condition ? expr(n.condition) : ExprPtr();
            StmtPtr step = n.step ? stmt(n.step) : StmtPtr();
            StmtPtr loop_body = body(n.body);
            return std::make_unique<ForStmt>(std::move(init), std::move(condition), std::move(step),
                                             std::move(loop_body), line, column);
        }
        case NodeKind::ForIn: {
            const auto& n = static_cast<const ForInNode&>(*node);
            ExprPtr iterable;
            const CodeNodeSP& it = n.iterable;
            // A range is walked without building it.
            if (it->kind() == NodeKind::Binary && static_cast<const BinaryNode&>(*it).op == BinaryOp::Range) {
                const auto& r = static_cast<const BinaryNode&>(*it);
                iterable = std::make_unique<RangeExpr>(expr(r.left), expr(r.right), it->line(), it->column());
            } else {
                iterable = expr(it);
            }
            // In a function, collectAssigned already gave the loop variable a slot, so varRef
            // finds it.
            VarRef var = varRef(n.variable, *node);
            StmtPtr loop_body = body(n.body);
            return std::make_unique<ForInStmt>(std::move(var), std::move(iterable), std::move(loop_body), line,
                                               column);
        }
        case NodeKind::While: case NodeKind::DoWhile: {
            const auto& n = static_cast<const WhileNode&>(*node);
            ExprPtr condition = expr(n.condition);
            StmtPtr loop_body = body(n.body);
            return std::make_unique<WhileStmt>(node->kind() == NodeKind::DoWhile, std::move(condition),
                                               std::move(loop_body), line, column);
        }
        // loop_depth_ counts only loops of the function being compiled.
        case NodeKind::Break: case NodeKind::Continue:
            if (loop_depth_ == 0) {
                compileError(*node, std::string(node->kind() == NodeKind::Break ? "break" : "continue") +
                                        " is only allowed inside a loop");
            }
            return std::make_unique<JumpStmt>(node->kind() == NodeKind::Break ? Flow::Break : Flow::Continue, line,
                                              column);
        case NodeKind::Return: {
            const auto& n = static_cast<const JumpNode&>(*node);
            return std::make_unique<ReturnStmt>(n.value ? expr(n.value) : ExprPtr(), line, column);
        }
        case NodeKind::Throw:
            return std::make_unique<ThrowStmt>(expr(static_cast<const JumpNode&>(*node).value), line, column);
        case NodeKind::Try: {
            const auto& n = static_cast<const TryNode&>(*node);
            StmtPtr try_body = stmt(n.body);
            VarRef var;
            // The error variable gets a reference only when the handler names one.
            if (!n.variable.empty()) var = varRef(n.variable, *node);
            StmtPtr handler = stmt(n.handler);
            return std::make_unique<TryStmt>(std::move(try_body), !n.variable.empty(), std::move(var),
                                             std::move(handler), line, column);
        }
        case NodeKind::Share: {
            const auto& n = static_cast<const ShareNode&>(*node);
            return std::make_unique<ShareStmt>(expr(n.value), n.name, line, column);
        }
        case NodeKind::Undef: {
            std::vector<VarRef> vars;
            for (const std::string& name : static_cast<const UndefNode&>(*node).names) {
                // At the top level, any name gets a session slot. In a function, only its own
                // locals can be undefined.
                if (scope_.top_level) {
                    VarRef ref;
                    ref.name = name;
                    ref.global = scope_.session->variableSlot(name);
                    vars.push_back(std::move(ref));
                } else if (scope_.find(name) >= 0) {
                    vars.push_back(varRef(name, *node));
                } else {
                    compileError(*node, "Cannot undefine " + name + " inside a function: it is not a variable of "
                                                                    "the function");
                }
            }
            return std::make_unique<UndefStmt>(std::move(vars), line, column);
        }
        default: break;
    }
    // Any node kind that is not a statement is compiled as an expression statement.
    return std::make_unique<ExprStmt>(expr(node));
}

// Every name the script assigns is given a session slot before any statement is compiled. A read
// that comes before the assignment therefore compiles to GlobalExpr, and a call by that name gets
// a shadow, instead of falling back to a free name.
std::unique_ptr<CompiledScript> compile(Session* session, const std::vector<CodeNodeSP>& statements) {
    Scope top;
    top.session = session;
    std::vector<std::string> assigned;
    for (const CodeNodeSP& s : statements) collectAssigned(s, assigned);
    for (const std::string& name : assigned) session->variableSlot(name);
    Compiler compiler(top, session->getHeap());
    auto script = std::make_unique<CompiledScript>();
    script->statements.reserve(statements.size());
    for (const CodeNodeSP& s : statements) script->statements.push_back(compiler.stmt(s));
    return script;
}

}  // namespace

// Compiles one expression at the top level with bindings. read gets one flag per index up to the
// highest in either map: bindings {a:0, b:2} give 3 flags, all false until compiled code reads
// them. An empty replaced map is passed as null so expr skips the lookup.
ExprPtr compileBound(Session* session, const CodeNodeSP& expression,
                     const std::unordered_map<std::string, int>& bindings,
                     const std::unordered_map<const CodeNode*, int>& replaced, std::vector<bool>& read) {
    Scope top;
    top.session = session;
    top.bindings = &bindings;
    top.replaced = replaced.empty() ? nullptr : &replaced;
    std::size_t count = 0;
    for (const auto& entry : bindings) count = std::max(count, static_cast<std::size_t>(entry.second) + 1);
    for (const auto& entry : replaced) count = std::max(count, static_cast<std::size_t>(entry.second) + 1);
    read.assign(count, false);
    top.bindings_read = &read;
    Compiler compiler(top, session->getHeap());
    return compiler.expr(expression);
}

std::unique_ptr<CompiledScript> compileScript(Session* session, const CodeNodeSP& block) {
    // A block is split into its statements; any other node is compiled as a script of one
    // statement.
    if (block->kind() != NodeKind::Block) return compile(session, {block});
    return compile(session, static_cast<const BlockNode&>(*block).statements);
}

std::unique_ptr<CompiledScript> compileExpression(Session* session, const CodeNodeSP& expression) {
    return compile(session, {expression});
}

}  // namespace kva::eval

namespace kva {

// The session's recursive call mutex is held over both compiling and running, since compiling
// creates session variable slots. Being recursive, it lets the same thread run a script from
// within a script.
ConstantSP runScript(Heap* heap, const CodeNodeSP& script) {
    Session* session = heap ? heap->currentSession() : nullptr;
    if (!session) throw RuntimeException("A script needs a heap with a session");
    std::lock_guard<std::recursive_mutex> lock(session->callMutex());
    std::unique_ptr<eval::CompiledScript> compiled = eval::compileScript(session, script);
    return eval::runCompiled(heap, *compiled);
}

// Parses the text, then runs it like a parsed script.
ConstantSP runScript(Heap* heap, const std::string& script) { return runScript(heap, parseScript(script)); }

// Same locking as runScript, for a single expression.
ConstantSP evaluateCode(Heap* heap, const CodeNodeSP& expression) {
    Session* session = heap ? heap->currentSession() : nullptr;
    if (!session) throw RuntimeException("Code needs a heap with a session to run");
    std::lock_guard<std::recursive_mutex> lock(session->callMutex());
    std::unique_ptr<eval::CompiledScript> compiled = eval::compileExpression(session, expression);
    return eval::runCompiled(heap, *compiled);
}

// Throws only when the heap has a session and that session has an interrupt requested; otherwise
// it does nothing.
void checkInterrupt(Heap* heap) {
    Session* session = heap ? heap->currentSession() : nullptr;
    if (session && session->interruptRequested()) throw InterruptedException();
}

}  // namespace kva
