// Syntax-tree nodes: construction, children, structural equality.
#include <algorithm>
#include <functional>

#include "kva/script/ast.h"

namespace kva {

namespace {

// One header shared by every node: a scalar of type DT_CODE.
constexpr std::uint32_t CODE_HEADER = Constant::makeHeader(DF_SCALAR, DT_CODE, SYSTEM);

using Visit = void (*)(void* ctx, const CodeNodeSP& child);

// Null children are skipped here, so visit callbacks never receive a null node.
void visitOne(const CodeNodeSP& child, Visit fn, void* ctx) {
    if (child) fn(ctx, child);
}

void visitAll(const std::vector<CodeNodeSP>& children, Visit fn, void* ctx) {
    for (const CodeNodeSP& child : children) visitOne(child, fn, ctx);
}

// Only the key expressions are visited; the ascending flag is not a node.
void visitKeys(const std::vector<SqlOrderKey>& keys, Visit fn, void* ctx) {
    for (const SqlOrderKey& key : keys) visitOne(key.expr, fn, ctx);
}

// Two nulls compare equal; a null compared with a non-null node does not.
bool sameNode(const CodeNodeSP& a, const CodeNodeSP& b) {
    if (!a || !b) return !a && !b;
    return a->sameTree(*b);
}

bool sameNodes(const std::vector<CodeNodeSP>& a, const std::vector<CodeNodeSP>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameNode(a[i], b[i])) return false;
    }
    return true;
}

// Compares sort direction as well as each key expression, pairwise and in order.
bool sameKeys(const std::vector<SqlOrderKey>& a, const std::vector<SqlOrderKey>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].ascending != b[i].ascending || !sameNode(a[i].expr, b[i].expr)) return false;
    }
    return true;
}

// Equal pointers, including two nulls, match at once. Otherwise type and form must agree before
// the literal text is compared, so values with the same text but different types differ.
bool sameValue(const ConstantSP& a, const ConstantSP& b) {
    if (a.get() == b.get()) return true;
    if (!a || !b) return false;
    if (a->getType() != b->getType() || a->getForm() != b->getForm()) return false;
    return literalScript(*a) == literalScript(*b);
}

// The cheap scalar fields and the sizes are checked first, then set items by column and value,
// then insert rows, then each clause in turn.
bool sameSql(const SqlNode& a, const SqlNode& b) {
    if (a.sql_kind != b.sql_kind || a.grouping != b.grouping || a.insert_columns != b.insert_columns) return false;
    if (a.set_items.size() != b.set_items.size() || a.insert_rows.size() != b.insert_rows.size()) return false;
    for (std::size_t i = 0; i < a.set_items.size(); ++i) {
        if (a.set_items[i].column != b.set_items[i].column || !sameNode(a.set_items[i].value, b.set_items[i].value)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.insert_rows.size(); ++i) {
        if (!sameNodes(a.insert_rows[i], b.insert_rows[i])) return false;
    }
    return sameNodes(a.top, b.top) && sameNodes(a.columns, b.columns) && sameNode(a.from, b.from) &&
           sameNodes(a.where, b.where) && sameNodes(a.group_by, b.group_by) && sameKeys(a.csort, b.csort) &&
           sameNode(a.having, b.having) && sameKeys(a.order_by, b.order_by) && sameNodes(a.limit, b.limit);
}

// Unchecked downcast. It relies on kind_ matching the concrete class, which each constructor below
// fixes.
template <class T>
const T& as(const CodeNode& node) {
    return static_cast<const T&>(node);
}

}  // namespace

// Indexed by enum value, so the array must follow the enumerator order. The static_assert catches
// a wrong count but not a reordering.
const char* nodeKindName(NodeKind kind) {
    // ORDER NodeKind
    static const char* const names[] = {
        "Literal", "Variable", "QualifiedName", "Nothing", "Star", "Unary", "Binary", "Cast", "Call",
        "PartialApply", "Index", "Member", "VectorLiteral", "TupleLiteral", "DictLiteral", "Lambda",
        "FunctionDef", "MetaQuote", "CaseWhen", "Alias", "Sql", "Assign", "CompoundAssign", "MultiAssign", "If",
        "For", "ForIn", "While", "DoWhile", "Break", "Continue", "Return", "Throw", "Try", "Block", "Share",
        "Undef",
    };
    static_assert(sizeof(names) / sizeof(names[0]) == static_cast<std::size_t>(NodeKind::Undef) + 1);
    return names[static_cast<int>(kind)];
}

CodeNode::CodeNode(NodeKind kind, int line, int column)
    : Constant(CODE_HEADER), kind_(kind), line_(line), column_(column) {}

CodeNode::~CodeNode() = default;

// Uses each child's stored depth without recursing, so children must be updated before their
// parent. For example, two children reporting depth 1 give this node depth 2, and a node with no
// children gets depth 1.
int CodeNode::updateDepth() {
    int deepest = 0;
    forEachChild([&deepest](const CodeNodeSP& child) { deepest = std::max(deepest, child->depth()); });
    depth_ = deepest + 1;
    return depth_;
}

// Returns the children in visitChildren order, with null children left out.
std::vector<CodeNodeSP> CodeNode::children() const {
    std::vector<CodeNodeSP> result;
    forEachChild([&result](const CodeNodeSP& child) { result.push_back(child); });
    return result;
}

// Children are visited in the order they are written in the source, with null children skipped.
// Nodes without children return at once.
void CodeNode::visitChildren(Visit fn, void* ctx) const {
    switch (kind_) {
        case NodeKind::Literal: case NodeKind::Variable: case NodeKind::QualifiedName: case NodeKind::Nothing:
        case NodeKind::Star: case NodeKind::Break: case NodeKind::Continue: case NodeKind::Undef:
            return;
        case NodeKind::Unary: visitOne(as<UnaryNode>(*this).operand, fn, ctx); return;
        case NodeKind::Binary: {
            const auto& n = as<BinaryNode>(*this);
            visitOne(n.left, fn, ctx);
            visitOne(n.right, fn, ctx);
            return;
        }
        case NodeKind::Cast: {
            const auto& n = as<CastNode>(*this);
            visitOne(n.operand, fn, ctx);
            visitOne(n.type, fn, ctx);
            return;
        }
        case NodeKind::Call: case NodeKind::PartialApply: {
            const auto& n = as<CallNode>(*this);
            // A method or infix call shows its first argument before the name.
            if (n.style == CallStyle::Prefix || n.args.empty()) {
                visitOne(n.callee, fn, ctx);
                visitAll(n.args, fn, ctx);
                return;
            }
            visitOne(n.args[0], fn, ctx);
            visitOne(n.callee, fn, ctx);
            for (std::size_t i = 1; i < n.args.size(); ++i) visitOne(n.args[i], fn, ctx);
            return;
        }
        case NodeKind::Index: {
            const auto& n = as<IndexNode>(*this);
            visitOne(n.target, fn, ctx);
            visitAll(n.indices, fn, ctx);
            return;
        }
        case NodeKind::Member: visitOne(as<MemberNode>(*this).target, fn, ctx); return;
        case NodeKind::VectorLiteral: case NodeKind::TupleLiteral: visitAll(as<ListNode>(*this).items, fn, ctx); return;
        case NodeKind::DictLiteral: {
            const auto& n = as<DictNode>(*this);
            // Keys and values are interleaved. Values beyond the number of keys are not visited.
            for (std::size_t i = 0; i < n.keys.size(); ++i) {
                visitOne(n.keys[i], fn, ctx);
                if (i < n.values.size()) visitOne(n.values[i], fn, ctx);
            }
            return;
        }
        case NodeKind::Lambda: case NodeKind::FunctionDef: {
            const auto& n = as<FunctionNode>(*this);
            // Parameter names are not nodes; only default values that are present are visited,
            // before the body.
            for (const Parameter& p : n.params) visitOne(p.default_value, fn, ctx);
            visitOne(n.body, fn, ctx);
            return;
        }
        case NodeKind::MetaQuote: visitOne(as<MetaQuoteNode>(*this).expr, fn, ctx); return;
        case NodeKind::CaseWhen: {
            const auto& n = as<CaseWhen>(*this);
            // Condition and value pairs are interleaved, and the default comes last. Values beyond
            // the number of conditions are not visited.
            for (std::size_t i = 0; i < n.conditions.size(); ++i) {
                visitOne(n.conditions[i], fn, ctx);
                if (i < n.values.size()) visitOne(n.values[i], fn, ctx);
            }
            visitOne(n.default_value, fn, ctx);
            return;
        }
        case NodeKind::Alias: visitOne(as<AliasNode>(*this).expr, fn, ctx); return;
        // Visits SELECT parts first, then UPDATE set values and INSERT rows, then the filtering,
        // grouping and ordering clauses, and the limit last.
        case NodeKind::Sql: {
            const auto& n = as<SqlNode>(*this);
            visitAll(n.top, fn, ctx);
            visitAll(n.columns, fn, ctx);
            visitOne(n.from, fn, ctx);
            for (const SqlSetItem& item : n.set_items) visitOne(item.value, fn, ctx);
            for (const auto& row : n.insert_rows) visitAll(row, fn, ctx);
            visitAll(n.where, fn, ctx);
            visitAll(n.group_by, fn, ctx);
            visitKeys(n.csort, fn, ctx);
            visitOne(n.having, fn, ctx);
            visitKeys(n.order_by, fn, ctx);
            visitAll(n.limit, fn, ctx);
            return;
        }
        case NodeKind::Assign: case NodeKind::CompoundAssign: {
            const auto& n = as<AssignNode>(*this);
            visitOne(n.target, fn, ctx);
            visitOne(n.value, fn, ctx);
            return;
        }
        case NodeKind::MultiAssign: {
            const auto& n = as<MultiAssignNode>(*this);
            visitAll(n.targets, fn, ctx);
            visitAll(n.values, fn, ctx);
            return;
        }
        case NodeKind::If: {
            const auto& n = as<IfNode>(*this);
            visitOne(n.condition, fn, ctx);
            visitOne(n.then_branch, fn, ctx);
            visitOne(n.else_branch, fn, ctx);
            return;
        }
        case NodeKind::For: {
            const auto& n = as<ForNode>(*this);
            visitOne(n.init, fn, ctx);
            visitOne(n.condition, fn, ctx);
            visitOne(n.step, fn, ctx);
            visitOne(n.body, fn, ctx);
            return;
        }
        case NodeKind::ForIn: {
            const auto& n = as<ForInNode>(*this);
            visitOne(n.iterable, fn, ctx);
            visitOne(n.body, fn, ctx);
            return;
        }
        case NodeKind::While: {
            const auto& n = as<WhileNode>(*this);
            visitOne(n.condition, fn, ctx);
            visitOne(n.body, fn, ctx);
            return;
        }
        // Same node class as While, but the body comes before the condition, as in the source.
        case NodeKind::DoWhile: {
            const auto& n = as<WhileNode>(*this);
            visitOne(n.body, fn, ctx);
            visitOne(n.condition, fn, ctx);
            return;
        }
        case NodeKind::Return: case NodeKind::Throw: visitOne(as<JumpNode>(*this).value, fn, ctx); return;
        case NodeKind::Try: {
            const auto& n = as<TryNode>(*this);
            visitOne(n.body, fn, ctx);
            visitOne(n.handler, fn, ctx);
            return;
        }
        case NodeKind::Block: visitAll(as<BlockNode>(*this).statements, fn, ctx); return;
        case NodeKind::Share: visitOne(as<ShareNode>(*this).value, fn, ctx); return;
    }
}

// Structural comparison that ignores line and column. Nodes of different kinds never match, and a
// node always matches itself.
bool CodeNode::sameTree(const CodeNode& other) const {
    if (this == &other) return true;
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case NodeKind::Literal: return sameValue(as<LiteralNode>(*this).value, as<LiteralNode>(other).value);
        case NodeKind::Variable: case NodeKind::QualifiedName: {
            const auto &a = as<NameNode>(*this), &b = as<NameNode>(other);
            return a.module == b.module && a.name == b.name;
        }
        // These kinds carry no data beyond their kind.
        case NodeKind::Nothing: case NodeKind::Star: case NodeKind::Break: case NodeKind::Continue: return true;
        case NodeKind::Unary: {
            const auto &a = as<UnaryNode>(*this), &b = as<UnaryNode>(other);
            return a.op == b.op && sameNode(a.operand, b.operand);
        }
        case NodeKind::Binary: {
            const auto &a = as<BinaryNode>(*this), &b = as<BinaryNode>(other);
            return a.op == b.op && sameNode(a.left, b.left) && sameNode(a.right, b.right);
        }
        case NodeKind::Cast: {
            const auto &a = as<CastNode>(*this), &b = as<CastNode>(other);
            return sameNode(a.operand, b.operand) && sameNode(a.type, b.type);
        }
        case NodeKind::Call: case NodeKind::PartialApply: {
            const auto &a = as<CallNode>(*this), &b = as<CallNode>(other);
            // The call style is only how the call was written.
            return sameNode(a.callee, b.callee) && sameNodes(a.args, b.args);
        }
        case NodeKind::Index: {
            const auto &a = as<IndexNode>(*this), &b = as<IndexNode>(other);
            return sameNode(a.target, b.target) && sameNodes(a.indices, b.indices);
        }
        case NodeKind::Member: {
            const auto &a = as<MemberNode>(*this), &b = as<MemberNode>(other);
            return a.name == b.name && sameNode(a.target, b.target);
        }
        case NodeKind::VectorLiteral: case NodeKind::TupleLiteral:
            return sameNodes(as<ListNode>(*this).items, as<ListNode>(other).items);
        case NodeKind::DictLiteral: {
            const auto &a = as<DictNode>(*this), &b = as<DictNode>(other);
            // Keys and values are compared as two separate lists, so their lengths are checked
            // separately.
            return sameNodes(a.keys, b.keys) && sameNodes(a.values, b.values);
        }
        case NodeKind::Lambda: case NodeKind::FunctionDef: {
            const auto &a = as<FunctionNode>(*this), &b = as<FunctionNode>(other);
            // Name, parameter count, each parameter's name, mutability and default, and then the
            // body must all match.
            if (a.name != b.name || a.params.size() != b.params.size()) return false;
            for (std::size_t i = 0; i < a.params.size(); ++i) {
                const Parameter &p = a.params[i], &q = b.params[i];
                if (p.name != q.name || p.is_mutable != q.is_mutable || !sameNode(p.default_value, q.default_value)) {
                    return false;
                }
            }
            return sameNode(a.body, b.body);
        }
        case NodeKind::MetaQuote: return sameNode(as<MetaQuoteNode>(*this).expr, as<MetaQuoteNode>(other).expr);
        case NodeKind::CaseWhen: {
            const auto &a = as<CaseWhen>(*this), &b = as<CaseWhen>(other);
            return sameNodes(a.conditions, b.conditions) && sameNodes(a.values, b.values) &&
                   sameNode(a.default_value, b.default_value);
        }
        case NodeKind::Alias: {
            const auto &a = as<AliasNode>(*this), &b = as<AliasNode>(other);
            return a.alias == b.alias && sameNode(a.expr, b.expr);
        }
        case NodeKind::Sql: return sameSql(as<SqlNode>(*this), as<SqlNode>(other));
        case NodeKind::Assign: case NodeKind::CompoundAssign: {
            const auto &a = as<AssignNode>(*this), &b = as<AssignNode>(other);
            // The operator counts only for CompoundAssign; a plain Assign compares just its target
            // and value.
            if (kind_ == NodeKind::CompoundAssign && a.op != b.op) return false;
            return sameNode(a.target, b.target) && sameNode(a.value, b.value);
        }
        case NodeKind::MultiAssign: {
            const auto &a = as<MultiAssignNode>(*this), &b = as<MultiAssignNode>(other);
            return sameNodes(a.targets, b.targets) && sameNodes(a.values, b.values);
        }
        case NodeKind::If: {
            const auto &a = as<IfNode>(*this), &b = as<IfNode>(other);
            return sameNode(a.condition, b.condition) && sameNode(a.then_branch, b.then_branch) &&
                   sameNode(a.else_branch, b.else_branch);
        }
        case NodeKind::For: {
            const auto &a = as<ForNode>(*this), &b = as<ForNode>(other);
            return sameNode(a.init, b.init) && sameNode(a.condition, b.condition) && sameNode(a.step, b.step) &&
                   sameNode(a.body, b.body);
        }
        case NodeKind::ForIn: {
            const auto &a = as<ForInNode>(*this), &b = as<ForInNode>(other);
            return a.variable == b.variable && sameNode(a.iterable, b.iterable) && sameNode(a.body, b.body);
        }
        case NodeKind::While: case NodeKind::DoWhile: {
            const auto &a = as<WhileNode>(*this), &b = as<WhileNode>(other);
            return sameNode(a.condition, b.condition) && sameNode(a.body, b.body);
        }
        case NodeKind::Return: case NodeKind::Throw:
            return sameNode(as<JumpNode>(*this).value, as<JumpNode>(other).value);
        case NodeKind::Try: {
            const auto &a = as<TryNode>(*this), &b = as<TryNode>(other);
            return a.variable == b.variable && sameNode(a.body, b.body) && sameNode(a.handler, b.handler);
        }
        case NodeKind::Block: {
            const auto &a = as<BlockNode>(*this), &b = as<BlockNode>(other);
            // Whether the block had braces is part of its identity.
            return a.braces == b.braces && sameNodes(a.statements, b.statements);
        }
        case NodeKind::Share: {
            const auto &a = as<ShareNode>(*this), &b = as<ShareNode>(other);
            return a.name == b.name && sameNode(a.value, b.value);
        }
        case NodeKind::Undef: return as<UndefNode>(*this).names == as<UndefNode>(other).names;
    }
    // Reached only for a kind value outside the enumerators.
    return false;
}

// Any value that is not a CodeNode, including null, compares unequal.
bool CodeNode::equal(const ConstantSP& value) const {
    const CodeNode* other = dynamic_cast<const CodeNode*>(value.get());
    return other && sameTree(*other);
}

// Hashes the script text from getScript, not the structure that sameTree compares.
std::uint64_t CodeNode::hash() const { return std::hash<std::string>()(getScript()); }

LiteralNode::LiteralNode(ConstantSP value_, int line, int column)
    : CodeNode(NodeKind::Literal, line, column), value(std::move(value_)) {}

// The one-name overload makes a Variable; the overload below, which takes a module, makes a
// QualifiedName.
NameNode::NameNode(std::string name_, int line, int column)
    : CodeNode(NodeKind::Variable, line, column), name(std::move(name_)) {}

NameNode::NameNode(std::string module_, std::string name_, int line, int column)
    : CodeNode(NodeKind::QualifiedName, line, column), module(std::move(module_)), name(std::move(name_)) {}

// The caller chooses which childless kind this node has.
LeafNode::LeafNode(NodeKind kind, int line, int column) : CodeNode(kind, line, column) {}

UnaryNode::UnaryNode(UnaryOp op_, CodeNodeSP operand_, int line, int column)
    : CodeNode(NodeKind::Unary, line, column), op(op_), operand(std::move(operand_)) {}

BinaryNode::BinaryNode(BinaryOp op_, CodeNodeSP left_, CodeNodeSP right_, int line, int column)
    : CodeNode(NodeKind::Binary, line, column), op(op_), left(std::move(left_)), right(std::move(right_)) {}

CastNode::CastNode(CodeNodeSP operand_, CodeNodeSP type_, int line, int column)
    : CodeNode(NodeKind::Cast, line, column), operand(std::move(operand_)), type(std::move(type_)) {}

// kind lets the same class serve as either Call or PartialApply.
CallNode::CallNode(NodeKind kind, CodeNodeSP callee_, std::vector<CodeNodeSP> args_, CallStyle style_, int line,
                   int column)
    : CodeNode(kind, line, column), callee(std::move(callee_)), args(std::move(args_)), style(style_) {}

IndexNode::IndexNode(CodeNodeSP target_, std::vector<CodeNodeSP> indices_, int line, int column)
    : CodeNode(NodeKind::Index, line, column), target(std::move(target_)), indices(std::move(indices_)) {}

MemberNode::MemberNode(CodeNodeSP target_, std::string name_, int line, int column)
    : CodeNode(NodeKind::Member, line, column), target(std::move(target_)), name(std::move(name_)) {}

ListNode::ListNode(NodeKind kind, std::vector<CodeNodeSP> items_, int line, int column)
    : CodeNode(kind, line, column), items(std::move(items_)) {}

DictNode::DictNode(std::vector<CodeNodeSP> keys_, std::vector<CodeNodeSP> values_, int line, int column)
    : CodeNode(NodeKind::DictLiteral, line, column), keys(std::move(keys_)), values(std::move(values_)) {}

FunctionNode::FunctionNode(NodeKind kind, std::string name_, std::vector<Parameter> params_, CodeNodeSP body_,
                           int line, int column)
    : CodeNode(kind, line, column), name(std::move(name_)), params(std::move(params_)), body(std::move(body_)) {}

MetaQuoteNode::MetaQuoteNode(CodeNodeSP expr_, int line, int column)
    : CodeNode(NodeKind::MetaQuote, line, column), expr(std::move(expr_)) {}

CaseWhen::CaseWhen(std::vector<CodeNodeSP> conditions_, std::vector<CodeNodeSP> values_, CodeNodeSP default_value_,
                   int line, int column)
    : CodeNode(NodeKind::CaseWhen, line, column),
      conditions(std::move(conditions_)),
      values(std::move(values_)),
      default_value(std::move(default_value_)) {}

AliasNode::AliasNode(CodeNodeSP expr_, std::string alias_, int line, int column)
    : CodeNode(NodeKind::Alias, line, column), expr(std::move(expr_)), alias(std::move(alias_)) {}

SqlNode::SqlNode(SqlKind sql_kind_, int line, int column)
    : CodeNode(NodeKind::Sql, line, column), sql_kind(sql_kind_) {}

// This overload makes a plain Assign; the overload with an operator makes a CompoundAssign.
AssignNode::AssignNode(CodeNodeSP target_, CodeNodeSP value_, int line, int column)
    : CodeNode(NodeKind::Assign, line, column), target(std::move(target_)), value(std::move(value_)) {}

AssignNode::AssignNode(BinaryOp op_, CodeNodeSP target_, CodeNodeSP value_, int line, int column)
    : CodeNode(NodeKind::CompoundAssign, line, column), op(op_), target(std::move(target_)), value(std::move(value_)) {}

MultiAssignNode::MultiAssignNode(std::vector<CodeNodeSP> targets_, std::vector<CodeNodeSP> values_, int line,
                                 int column)
    : CodeNode(NodeKind::MultiAssign, line, column), targets(std::move(targets_)), values(std::move(values_)) {}

IfNode::IfNode(CodeNodeSP condition_, CodeNodeSP then_branch_, CodeNodeSP else_branch_, int line, int column)
    : CodeNode(NodeKind::If, line, column),
      condition(std::move(condition_)),
      then_branch(std::move(then_branch_)),
      else_branch(std::move(else_branch_)) {}

ForNode::ForNode(CodeNodeSP init_, CodeNodeSP condition_, CodeNodeSP step_, CodeNodeSP body_, int line, int column)
    : CodeNode(NodeKind::For, line, column),
      init(std::move(init_)),
      condition(std::move(condition_)),
      step(std::move(step_)),
      body(std::move(body_)) {}

ForInNode::ForInNode(std::string variable_, CodeNodeSP iterable_, CodeNodeSP body_, int line, int column)
    : CodeNode(NodeKind::ForIn, line, column),
      variable(std::move(variable_)),
      iterable(std::move(iterable_)),
      body(std::move(body_)) {}

// kind is While or DoWhile; visitChildren orders the children differently for each.
WhileNode::WhileNode(NodeKind kind, CodeNodeSP condition_, CodeNodeSP body_, int line, int column)
    : CodeNode(kind, line, column), condition(std::move(condition_)), body(std::move(body_)) {}

// kind is Return or Throw; the value may be null.
JumpNode::JumpNode(NodeKind kind, CodeNodeSP value_, int line, int column)
    : CodeNode(kind, line, column), value(std::move(value_)) {}

TryNode::TryNode(CodeNodeSP body_, std::string variable_, CodeNodeSP handler_, int line, int column)
    : CodeNode(NodeKind::Try, line, column),
      body(std::move(body_)),
      variable(std::move(variable_)),
      handler(std::move(handler_)) {}

BlockNode::BlockNode(std::vector<CodeNodeSP> statements_, bool braces_, int line, int column)
    : CodeNode(NodeKind::Block, line, column), statements(std::move(statements_)), braces(braces_) {}

ShareNode::ShareNode(CodeNodeSP value_, std::string name_, int line, int column)
    : CodeNode(NodeKind::Share, line, column), value(std::move(value_)), name(std::move(name_)) {}

UndefNode::UndefNode(std::vector<std::string> names_, int line, int column)
    : CodeNode(NodeKind::Undef, line, column), names(std::move(names_)) {}

// Null stays null. A value that is already a CodeNode is wrapped as is, and any other value
// becomes a new LiteralNode with the default position.
CodeNodeSP asCodeNode(const ConstantSP& value) {
    if (!value) return CodeNodeSP();
    if (auto* node = dynamic_cast<CodeNode*>(value.get())) return CodeNodeSP(node);
    return CodeNodeSP(new LiteralNode(value));
}

}  // namespace kva
