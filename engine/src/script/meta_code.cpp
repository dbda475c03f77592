// Meta-code values and the builders the module calls: parseExpression, sqlCol, sqlColAlias,
// makeCall, expression, binaryExpr and evaluate.
#include "kva/script/meta_code.h"

#include "kva/builtins/registry.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/ops/operator_imp.h"
#include "kva/runtime/function_def.h"
#include "kva/script/eval.h"
#include "kva/script/parser.h"
#include "kva/vector/any_vector.h"

namespace kva {

// Keeps the code the value holds: a quoted value gives its inner expression, and a plain value
// becomes a literal. The depth is then computed.
MetaCode::MetaCode(const ConstantSP& code) : MetaQuoteNode(codeOf(code)) { updateDepth(); }

MetaCode::~MetaCode() = default;

// Both the DT_CODE type tag and an actual CodeNode object are required, which the static casts in
// codeOf rely on.
bool isCode(const ConstantSP& value) {
    return value && value->getType() == DT_CODE && dynamic_cast<const CodeNode*>(value.get()) != nullptr;
}

CodeNodeSP codeOf(const ConstantSP& value) {
    if (isCode(value)) {
        auto* node = static_cast<CodeNode*>(value.get());
        // A quoted value gives the expression inside it, so passing a quote back in adds no extra
        // quote layer.
        if (node->kind() == NodeKind::MetaQuote) return static_cast<MetaQuoteNode*>(node)->expr;
        return CodeNodeSP(node);
    }
    // Any other value becomes a literal, and a null pointer becomes the void constant.
    return CodeNodeSP(new LiteralNode(value ? value : Expression::void_));
}

// Uses a name only when the registry resolves that name, qualified or bare, to this very
// definition. Otherwise the definition itself is embedded as a literal, so the code does not
// depend on a later name lookup.
CodeNodeSP calleeOf(const FunctionDefSP& function) {
    const std::string& name = function->getName();
    if (!name.empty()) {
        const std::string full = function->getModule().empty() ? name : function->getModule() + "::" + name;
        if (FunctionRegistry::instance().find(full) == function || FunctionRegistry::instance().find(name) == function) {
            return function->getModule().empty() ? CodeNodeSP(new NameNode(name))
                                                 : CodeNodeSP(new NameNode(function->getModule(), name));
        }
    }
    return CodeNodeSP(new LiteralNode(function));
}

namespace {

// Looks the name up by linear scan of a fixed table; both mul and multiply map to Mul.
bool binaryOperator(const std::string& name, BinaryOp& op) {
    static const struct {
        const char* name;
        BinaryOp op;
    } OPERATORS[] = {
        {"add", BinaryOp::Add},     {"sub", BinaryOp::Sub},       {"mul", BinaryOp::Mul},
        {"multiply", BinaryOp::Mul}, {"ratio", BinaryOp::Ratio},  {"div", BinaryOp::Div},
        {"mod", BinaryOp::Mod},     {"lt", BinaryOp::Lt},         {"le", BinaryOp::Le},
        {"eq", BinaryOp::Eq},       {"ne", BinaryOp::Ne},         {"gt", BinaryOp::Gt},
        {"ge", BinaryOp::Ge},       {"bitAnd", BinaryOp::BitAnd}, {"bitOr", BinaryOp::BitOr},
        {"bitXor", BinaryOp::BitXor}, {"and", BinaryOp::And},     {"or", BinaryOp::Or},
    };
    for (const auto& row : OPERATORS) {
        if (name == row.name) {
            op = row.op;
            return true;
        }
    }
    return false;
}

FunctionDefSP functionArgument(const ConstantSP& value, const char* function, int position) {
    if (!value || value->getType() != DT_FUNCTIONDEF) throwArgumentError(function, position, "a function");
    return FunctionDefSP(static_cast<FunctionDef*>(value.get()));
}

bool isVoid(const ConstantSP& value) { return !value || value->getType() == DT_VOID; }

std::string textArgument(const ConstantSP& value, const char* function, int position) {
    // Only a STRING or SYMBOL scalar passes; vectors and other types raise an argument error
    // naming the function and the position.
    if (!value || !value->isScalar() || (value->getType() != DT_STRING && value->getType() != DT_SYMBOL)) {
        throwArgumentError(function, position, "a STRING scalar");
    }
    return value->getString();
}

ConstantSP quote(const CodeNodeSP& code) { return ConstantSP(new MetaCode(code)); }

// The elements of a vector argument (a tuple or a typed vector), or the value alone.
std::vector<ConstantSP> elementsOf(const ConstantSP& value) {
    std::vector<ConstantSP> out;
    // Code values stay whole even when they report themselves as vectors.
    if (value && value->isVector() && !isCode(value)) {
        for (INDEX i = 0; i < value->size(); ++i) out.push_back(value->get(i));
    } else {
        out.push_back(value);
    }
    return out;
}

// Builds the column from the inside out: the name, * or qualifier.name, then a call of function on
// it, then an alias. Example: name price, function avg and alias p give avg(price) as p.
CodeNodeSP columnCode(const std::string& name, const ConstantSP& function, const ConstantSP& alias,
                      const ConstantSP& qualifier) {
    CodeNodeSP code;
    // * is checked first, so a qualifier given with it is ignored.
    if (name == "*") {
        code = CodeNodeSP(new LeafNode(NodeKind::Star));
    } else if (!isVoid(qualifier)) {
        code = CodeNodeSP(new MemberNode(CodeNodeSP(new NameNode(textArgument(qualifier, "sqlCol", 4))), name));
    } else {
        code = CodeNodeSP(new NameNode(name));
    }
    if (!isVoid(function)) {
        code = CodeNodeSP(new CallNode(NodeKind::Call, calleeOf(functionArgument(function, "sqlCol", 2)), {code}));
    }
    if (!isVoid(alias)) code = CodeNodeSP(new AliasNode(code, textArgument(alias, "sqlCol", 3)));
    code->updateDepth();
    return code;
}

}  // namespace

// An unqualified function named like an operator becomes an operator node when the operand count
// fits, so add with two operands gives a binary node rather than a call. Everything else becomes a
// call node.
CodeNodeSP applyCode(const FunctionDefSP& function, std::vector<CodeNodeSP> operands) {
    const std::string& name = function->getName();
    CodeNodeSP code;
    BinaryOp op;
    // A function from a module keeps the call form even when its name matches an operator.
    if (operands.size() == 2 && function->getModule().empty() && binaryOperator(name, op)) {
        code = CodeNodeSP(new BinaryNode(op, operands[0], operands[1]));
    } else if (operands.size() == 1 && (name == "neg" || name == "not") && function->getModule().empty()) {
        code = CodeNodeSP(new UnaryNode(name == "neg" ? UnaryOp::Neg : UnaryOp::Not, operands[0]));
    } else {
        code = CodeNodeSP(new CallNode(NodeKind::Call, calleeOf(function), std::move(operands)));
    }
    code->updateDepth();
    return code;
}

ConstantSP OperatorImp::parseExpression(Heap*, std::vector<ConstantSP>& args) {
    if (args.empty()) throwArgumentCount("parseExpr", 1, 1, 0);
    const ConstantSP& text = args[0];
    // Each element of a STRING or SYMBOL vector is parsed on its own, and the result is a tuple of
    // quoted expressions.
    if (text && text->isVector() && (text->getType() == DT_STRING || text->getType() == DT_SYMBOL)) {
        std::vector<ConstantSP> codes;
        for (INDEX i = 0; i < text->size(); ++i) codes.push_back(quote(kva::parseExpression(text->getString(i))));
        return ConstantSP(new AnyVector(std::move(codes)));
    }
    return quote(kva::parseExpression(textArgument(text, "parseExpr", 1)));
}

ConstantSP OperatorImp::sqlCol(Heap*, std::vector<ConstantSP>& args) {
    if (args.empty() || args.size() > 4) throwArgumentCount("sqlCol", 1, 4, static_cast<int>(args.size()));
    const ConstantSP none;
    const ConstantSP& function = args.size() > 1 ? args[1] : none;
    const ConstantSP& alias = args.size() > 2 ? args[2] : none;
    const ConstantSP& qualifier = args.size() > 3 ? args[3] : none;
    const ConstantSP& names = args[0];
    if (names && names->isVector() && (names->getType() == DT_STRING || names->getType() == DT_SYMBOL)) {
        // Aliases must be void or a vector as long as the names, so a scalar alias with a vector
        // of names is rejected.
        if (!isVoid(alias) && (!alias->isVector() || alias->size() != names->size())) {
            throwArgumentError("sqlCol", 3, "one alias per column name");
        }
        std::vector<ConstantSP> codes;
        for (INDEX i = 0; i < names->size(); ++i) {
            // The same function and qualifier apply to every column; only the alias varies per
            // column.
            codes.push_back(quote(columnCode(names->getString(i), function, isVoid(alias) ? alias : alias->get(i), qualifier)));
        }
        return ConstantSP(new AnyVector(std::move(codes)));
    }
    return quote(columnCode(textArgument(names, "sqlCol", 1), function, alias, qualifier));
}

ConstantSP OperatorImp::sqlColAlias(Heap*, std::vector<ConstantSP>& args) {
    if (args.size() != 2) throwArgumentCount("sqlColAlias", 2, 2, static_cast<int>(args.size()));
    // A single code value gives one element, and a tuple or vector gives its elements.
    std::vector<ConstantSP> codes = elementsOf(args[0]);
    const ConstantSP& aliases = args[1];
    const bool many = aliases && aliases->isVector();
    // A vector of aliases needs one alias per column; a scalar alias needs exactly one column.
    if (many ? aliases->size() != static_cast<INDEX>(codes.size()) : codes.size() != 1) {
        throwArgumentError("sqlColAlias", 2, "one alias per column");
    }
    std::vector<ConstantSP> out;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        ConstantSP alias = many ? aliases->get(static_cast<INDEX>(i)) : aliases;
        CodeNodeSP code = codeOf(codes[i]);
        // An existing alias is replaced rather than wrapped in a second alias.
        if (code->kind() == NodeKind::Alias) code = static_cast<const AliasNode&>(*code).expr;
        CodeNodeSP named(new AliasNode(code, textArgument(alias, "sqlColAlias", 2)));
        named->updateDepth();
        out.push_back(quote(named));
    }
    // A scalar alias gives one quoted value rather than a one-element tuple.
    if (!many) return out[0];
    return ConstantSP(new AnyVector(std::move(out)));
}

ConstantSP OperatorImp::makeCall(Heap*, std::vector<ConstantSP>& args) {
    if (args.empty()) throwArgumentCount("makeCall", 1, -1, 0);
    FunctionDefSP function = functionArgument(args[0], "makeCall", 1);
    std::vector<CodeNodeSP> operands;
    // Arguments that are not code become literal operands.
    for (std::size_t i = 1; i < args.size(); ++i) operands.push_back(codeOf(args[i]));
    CodeNodeSP code(new CallNode(NodeKind::Call, calleeOf(function), std::move(operands)));
    code->updateDepth();
    return quote(code);
}

ConstantSP OperatorImp::expression(Heap*, std::vector<ConstantSP>& args) {
    // Two arguments are the function then one operand, giving a unary node for neg or not and a
    // call otherwise.
    if (args.size() == 2) return quote(applyCode(functionArgument(args[0], "expr", 1), {codeOf(args[1])}));
    // Otherwise the count must be odd and at least three: operand, function, operand, and so on.
    if (args.size() < 3 || args.size() % 2 == 0) throwArgumentCount("expr", 2, -1, static_cast<int>(args.size()));
    // a op b op c ...: left to right.
    CodeNodeSP code = codeOf(args[0]);
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        // Example: a, add, b, mul, c builds (a + b) * c, strictly left to right with no
        // precedence. The function at index i is reported as position i + 1.
        code = applyCode(functionArgument(args[i], "expr", static_cast<int>(i) + 1), {code, codeOf(args[i + 1])});
    }
    return quote(code);
}

ConstantSP OperatorImp::binaryExpr(Heap*, std::vector<ConstantSP>& args) {
    if (args.size() != 3) throwArgumentCount("binaryExpr", 3, 3, static_cast<int>(args.size()));
    // The operands come first and the function last, the reverse of the order expr uses.
    return quote(applyCode(functionArgument(args[2], "binaryExpr", 3), {codeOf(args[0]), codeOf(args[1])}));
}

ConstantSP OperatorImp::evaluate(Heap* heap, std::vector<ConstantSP>& args) {
    if (args.size() != 1) throwArgumentCount("eval", 1, 1, static_cast<int>(args.size()));
    // A value that is not code comes back unchanged instead of being evaluated.
    if (!isCode(args[0])) return args[0];
    return evaluateCode(heap, codeOf(args[0]));
}

}  // namespace kva
