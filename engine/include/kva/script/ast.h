// Syntax tree of the script language: every node is an engine value of type CODE.
//
// Layout: one class per node family with public, plain data members (as DuckDB's parsed
// expressions have); the NodeKind tells the families apart and the evaluator switches on
// it. Children are held through CodeNodeSP; an optional child is an empty pointer.
//
// What must stay true: nodes are immutable once the parser or a builder hands them out
// (several values may share a subtree), getScript() prints text that parses back into an
// equal tree (equal() compares structure and literal values, never positions), and
// getValue()/getInstance() answer the node itself.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "kva/core/api.h"
#include "kva/core/constant.h"

namespace kva {

class CodeNode;
using CodeNodeSP = ObjectPtr<CodeNode>;

// ORDER NodeKind: the names in ast.cpp follow this order.
enum class NodeKind : std::uint8_t {
    Literal,
    Variable,
    QualifiedName,
    Nothing,  // an omitted argument: f(x, , z)
    Star,     // * in a select list or count(*)
    Unary,
    Binary,
    Cast,
    Call,
    PartialApply,
    Index,
    Member,
    VectorLiteral,
    TupleLiteral,
    DictLiteral,
    Lambda,
    FunctionDef,
    MetaQuote,
    CaseWhen,
    Alias,
    Sql,
    Assign,
    CompoundAssign,
    MultiAssign,
    If,
    For,
    ForIn,
    While,
    DoWhile,
    Break,
    Continue,
    Return,
    Throw,
    Try,
    Block,
    Share,
    Undef,
};

/// Return the name of a node kind ("Binary", "Sql", ...).
KVA_API const char* nodeKindName(NodeKind kind);

enum class UnaryOp : std::uint8_t { Neg, Not };

// ORDER BinaryOp: the operator texts in ast_print.cpp follow this order.
enum class BinaryOp : std::uint8_t {
    Or, And,
    Eq, Ne, Lt, Le, Gt, Ge,
    BitOr, BitXor, BitAnd, Shl, Shr,
    Add, Sub, Mul, Div, Ratio, Mod,
    Range, Pair,
};

/// Return the canonical text of an operator ("+", "==", "and", "..", ":").
KVA_API const char* binaryOpText(BinaryOp op);
KVA_API const char* unaryOpText(UnaryOp op);

/// How a call was written; all three call the function with the same arguments.
enum class CallStyle : std::uint8_t {
    Prefix,  // f(x, y)
    Method,  // x.f(y): args[0] is x, the callee is the name f
    Infix,   // x f y: args are x and y
};

/// Base of every node: a CODE scalar with a kind and a source position (1-based; 0 when
/// built by code rather than parsed).
class KVA_API CodeNode : public Constant {
public:
    ~CodeNode() override;

    NodeKind kind() const noexcept { return kind_; }
    int line() const noexcept { return line_; }
    int column() const noexcept { return column_; }
    /// Height of the subtree as last computed by updateDepth (1 for a leaf).
    int depth() const noexcept { return depth_; }
    /// Recompute the height from the direct children; returns it.
    int updateDepth();

    /// Call visit(child) for every direct child that is set, in source order.
    template <class F>
    void forEachChild(F&& visit) const;
    std::vector<CodeNodeSP> children() const;
    /// Structural equality: same kinds, names, operators and literal values.
    bool sameTree(const CodeNode& other) const;

    std::string getScript() const override;
    std::string getString() const override { return getScript(); }
    bool equal(const ConstantSP& value) const override;
    std::uint64_t hash() const override;
    DATA_TYPE getStorageType() const override { return DT_CODE; }
    ConstantSP getInstance() const override { return ConstantSP(const_cast<CodeNode*>(this)); }
    ConstantSP getValue() const override { return ConstantSP(const_cast<CodeNode*>(this)); }

protected:
    CodeNode(NodeKind kind, int line, int column);

private:
    /// Visit the direct children through a plain callback (no allocation).
    void visitChildren(void (*fn)(void* ctx, const CodeNodeSP& child), void* ctx) const;

    NodeKind kind_;
    int line_;
    int column_;
    int depth_ = 1;
};

template <class F>
void CodeNode::forEachChild(F&& visit) const {
    using Visitor = std::remove_reference_t<F>;
    visitChildren([](void* ctx, const CodeNodeSP& child) { (*static_cast<Visitor*>(ctx))(child); },
                  const_cast<void*>(static_cast<const void*>(&visit)));
}

/// A literal value: scalar, or a vector written as space-separated literals (1 2 3).
class KVA_API LiteralNode : public CodeNode {
public:
    LiteralNode(ConstantSP value, int line = 0, int column = 0);
    ConstantSP value;
};

/// Variable `name`, or QualifiedName `module::name`.
class KVA_API NameNode : public CodeNode {
public:
    NameNode(std::string name, int line = 0, int column = 0);
    NameNode(std::string module, std::string name, int line = 0, int column = 0);
    std::string module;  // empty for a Variable
    std::string name;
};

/// Nodes with no data: Nothing, Star, Break, Continue.
class KVA_API LeafNode : public CodeNode {
public:
    LeafNode(NodeKind kind, int line = 0, int column = 0);
};

class KVA_API UnaryNode : public CodeNode {
public:
    UnaryNode(UnaryOp op, CodeNodeSP operand, int line = 0, int column = 0);
    UnaryOp op;
    CodeNodeSP operand;
};

class KVA_API BinaryNode : public CodeNode {
public:
    BinaryNode(BinaryOp op, CodeNodeSP left, CodeNodeSP right, int line = 0, int column = 0);
    BinaryOp op;
    CodeNodeSP left;
    CodeNodeSP right;
};

/// x$TYPE: the type is a name (DOUBLE, INT[]), a call (DECIMAL32(2)) or any expression.
class KVA_API CastNode : public CodeNode {
public:
    CastNode(CodeNodeSP operand, CodeNodeSP type, int line = 0, int column = 0);
    CodeNodeSP operand;
    CodeNodeSP type;
};

/// Call (f(x), x.f(y), x f y) or PartialApply (f{x, }); omitted arguments are Nothing nodes.
class KVA_API CallNode : public CodeNode {
public:
    CallNode(NodeKind kind, CodeNodeSP callee, std::vector<CodeNodeSP> args, CallStyle style = CallStyle::Prefix,
             int line = 0, int column = 0);
    CodeNodeSP callee;
    std::vector<CodeNodeSP> args;
    CallStyle style;
};

/// v[i], m[r, c]; an omitted index is a Nothing node.
class KVA_API IndexNode : public CodeNode {
public:
    IndexNode(CodeNodeSP target, std::vector<CodeNodeSP> indices, int line = 0, int column = 0);
    CodeNodeSP target;
    std::vector<CodeNodeSP> indices;
};

/// t.col
class KVA_API MemberNode : public CodeNode {
public:
    MemberNode(CodeNodeSP target, std::string name, int line = 0, int column = 0);
    CodeNodeSP target;
    std::string name;
};

/// VectorLiteral [a, b] or TupleLiteral (a, b).
class KVA_API ListNode : public CodeNode {
public:
    ListNode(NodeKind kind, std::vector<CodeNodeSP> items, int line = 0, int column = 0);
    std::vector<CodeNodeSP> items;
};

/// {k1: v1, k2: v2}
class KVA_API DictNode : public CodeNode {
public:
    DictNode(std::vector<CodeNodeSP> keys, std::vector<CodeNodeSP> values, int line = 0, int column = 0);
    std::vector<CodeNodeSP> keys;
    std::vector<CodeNodeSP> values;
};

/// One declared parameter of a function.
struct Parameter {
    std::string name;
    CodeNodeSP default_value;  // empty: no default
    bool is_mutable = false;
};

/// FunctionDef `def [name](params) { body }` (body is a Block) or Lambda `x -> expr`
/// (body is an expression; no name, no defaults).
class KVA_API FunctionNode : public CodeNode {
public:
    FunctionNode(NodeKind kind, std::string name, std::vector<Parameter> params, CodeNodeSP body, int line = 0,
                 int column = 0);
    std::string name;  // empty for an anonymous definition
    std::vector<Parameter> params;
    CodeNodeSP body;
};

/// <expr>: code quoted as a value.
class KVA_API MetaQuoteNode : public CodeNode {
public:
    MetaQuoteNode(CodeNodeSP expr, int line = 0, int column = 0);
    CodeNodeSP expr;
};

/// case when c1 then v1 [when c2 then v2 ...] [else d] end; conditions and values pair up.
class KVA_API CaseWhen : public CodeNode {
public:
    CaseWhen(std::vector<CodeNodeSP> conditions, std::vector<CodeNodeSP> values, CodeNodeSP default_value,
             int line = 0, int column = 0);
    std::vector<CodeNodeSP> conditions;
    std::vector<CodeNodeSP> values;
    CodeNodeSP default_value;  // empty: no else branch
};

/// expr as name: a named column of a select list, a grouping list or a call's arguments.
class KVA_API AliasNode : public CodeNode {
public:
    AliasNode(CodeNodeSP expr, std::string alias, int line = 0, int column = 0);
    CodeNodeSP expr;
    std::string alias;
};

enum class SqlKind : std::uint8_t { Select, Exec, Update, Delete, Insert };
enum class SqlGrouping : std::uint8_t { None, GroupBy, ContextBy };

struct SqlOrderKey {
    CodeNodeSP expr;
    bool ascending = true;
};

struct SqlSetItem {
    std::string column;
    CodeNodeSP value;
};

/// One SQL statement. Which members are used depends on sql_kind:
///   select/exec: top, columns, from, where, grouping, group_by, csort, having, order_by, limit
///   update:      from (the table), set_items, where, grouping, group_by
///   delete:      from, where
///   insert:      from (the table), insert_columns (empty: all), insert_rows
/// top and limit hold zero, one or two values (top m:n, limit m, n).
class KVA_API SqlNode : public CodeNode {
public:
    explicit SqlNode(SqlKind sql_kind, int line = 0, int column = 0);
    SqlKind sql_kind;
    std::vector<CodeNodeSP> top;
    std::vector<CodeNodeSP> columns;
    CodeNodeSP from;
    std::vector<CodeNodeSP> where;
    SqlGrouping grouping = SqlGrouping::None;
    std::vector<CodeNodeSP> group_by;
    std::vector<SqlOrderKey> csort;
    CodeNodeSP having;
    std::vector<SqlOrderKey> order_by;
    std::vector<CodeNodeSP> limit;
    std::vector<SqlSetItem> set_items;
    std::vector<std::string> insert_columns;
    std::vector<std::vector<CodeNodeSP>> insert_rows;
};

/// Assign `target = value`, or CompoundAssign `target op= value` (op is Add, Sub, Mul or Div).
class KVA_API AssignNode : public CodeNode {
public:
    AssignNode(CodeNodeSP target, CodeNodeSP value, int line = 0, int column = 0);
    AssignNode(BinaryOp op, CodeNodeSP target, CodeNodeSP value, int line = 0, int column = 0);
    BinaryOp op = BinaryOp::Add;  // meaningful for CompoundAssign only
    CodeNodeSP target;
    CodeNodeSP value;
};

/// a, b = e1, e2 (values holds one expression when it yields all the targets at once).
class KVA_API MultiAssignNode : public CodeNode {
public:
    MultiAssignNode(std::vector<CodeNodeSP> targets, std::vector<CodeNodeSP> values, int line = 0, int column = 0);
    std::vector<CodeNodeSP> targets;
    std::vector<CodeNodeSP> values;
};

class KVA_API IfNode : public CodeNode {
public:
    IfNode(CodeNodeSP condition, CodeNodeSP then_branch, CodeNodeSP else_branch, int line = 0, int column = 0);
    CodeNodeSP condition;
    CodeNodeSP then_branch;
    CodeNodeSP else_branch;  // empty: no else
};

/// for (init; condition; step) body; any of the three may be empty.
class KVA_API ForNode : public CodeNode {
public:
    ForNode(CodeNodeSP init, CodeNodeSP condition, CodeNodeSP step, CodeNodeSP body, int line = 0, int column = 0);
    CodeNodeSP init;
    CodeNodeSP condition;
    CodeNodeSP step;
    CodeNodeSP body;
};

/// for (variable in iterable) body
class KVA_API ForInNode : public CodeNode {
public:
    ForInNode(std::string variable, CodeNodeSP iterable, CodeNodeSP body, int line = 0, int column = 0);
    std::string variable;
    CodeNodeSP iterable;
    CodeNodeSP body;
};

/// While `while (c) body` or DoWhile `do body while (c)`.
class KVA_API WhileNode : public CodeNode {
public:
    WhileNode(NodeKind kind, CodeNodeSP condition, CodeNodeSP body, int line = 0, int column = 0);
    CodeNodeSP condition;
    CodeNodeSP body;
};

/// Return (value may be empty) or Throw.
class KVA_API JumpNode : public CodeNode {
public:
    JumpNode(NodeKind kind, CodeNodeSP value, int line = 0, int column = 0);
    CodeNodeSP value;
};

/// try { body } catch (variable) { handler }; variable may be empty.
class KVA_API TryNode : public CodeNode {
public:
    TryNode(CodeNodeSP body, std::string variable, CodeNodeSP handler, int line = 0, int column = 0);
    CodeNodeSP body;
    std::string variable;
    CodeNodeSP handler;
};

/// Statements in order. braces is false for a whole script (printed one statement per
/// line) and true for { ... } (printed on one line).
class KVA_API BlockNode : public CodeNode {
public:
    BlockNode(std::vector<CodeNodeSP> statements, bool braces, int line = 0, int column = 0);
    std::vector<CodeNodeSP> statements;
    bool braces;
};

/// share value as name
class KVA_API ShareNode : public CodeNode {
public:
    ShareNode(CodeNodeSP value, std::string name, int line = 0, int column = 0);
    CodeNodeSP value;
    std::string name;
};

/// undef x, y
class KVA_API UndefNode : public CodeNode {
public:
    UndefNode(std::vector<std::string> names, int line = 0, int column = 0);
    std::vector<std::string> names;
};

/// The node a value stands for: the value itself when it is a node, else a literal over it.
KVA_API CodeNodeSP asCodeNode(const ConstantSP& value);

/// The canonical script text of a literal value (what a LiteralNode over it prints).
KVA_API std::string literalScript(const Constant& value);

}  // namespace kva
