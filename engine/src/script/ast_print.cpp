// Text form of the syntax tree: canonical script that parses back into an equal tree.
//
// One line per statement; blocks print on one line with "; " between statements. A child
// gets parentheses only where its precedence is weaker than its place needs, plus the
// cases the lexer would otherwise read differently (noted where they are handled).
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "grammar_internal.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/script/ast.h"
#include "lexer_internal.h"

namespace kva {

using namespace script;

namespace {

// Turns syntax-tree nodes and constant values back into script text. CodeNode::getScript starts a
// Printer; Printer::expr compares a node's precedence with the minimum its position needs and
// wraps the node in parentheses when it is lower, then print dispatches on the node kind and
// recurses into children through expr, child, list and block. Where a separator or bracket depends
// on how a child's text begins or ends, the child is first rendered into a separate string by a
// fresh Printer, and that text is inspected before anything is appended. Constants go through
// literalScript, which sends scalars to scalarScript and vectors to vectorScript. Each Printer
// appends to a caller-owned string that it holds by reference.
void appendEscaped(std::string& out, std::string_view text, char quote) {
    // Digit table for the two-digit \x escapes written below.
    static const char hex[] = "0123456789abcdef";
    for (char ch : text) {
        // Working on the unsigned byte makes the 0x20 and 0x7f tests see bytes above 0x7f as large
        // values, not negative ones.
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                // Only the chosen quote character is escaped, so a ' inside a "..." string stays
                // bare.
                if (c == static_cast<unsigned char>(quote)) {
                    out += '\\';
                    out += ch;
                } else if (c < 0x20 || c == 0x7f) {
                    // A control byte becomes two lowercase hex digits: for 0x1b, 0x1b >> 4 is 1
                    // and 0x1b & 15 is 11, giving "\x1b". Bytes of 0x80 and above are copied
                    // unchanged.
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
}

// Wraps the escaped text in the given quote character on both sides.
std::string quoted(std::string_view text, char quote) {
    std::string out(1, quote);
    appendEscaped(out, text, quote);
    out += quote;
    return out;
}

// Text that isPlainSymbolText accepts follows the backtick directly. Any other text follows it as
// a double-quoted escaped string, so `"a b" keeps its space inside one symbol.
std::string symbolText(std::string_view text) {
    if (isPlainSymbolText(text)) return "`" + std::string(text);
    return "`" + quoted(text, '"');
}

// Shortest text that reads back to the same number, always with a '.' or an exponent so
// that it stays floating.
template <class T>
std::string floatingText(T value) {
    // std::to_chars without a format argument writes the shortest text that parses back to the
    // same value.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), value);
    // If the conversion fails, the text starts out empty.
    std::string text(buf, ec == std::errc() ? end : buf);
    // The 'n' in the search set also matches "inf" and "nan", so those get no suffix. For example,
    // 3.0 comes back from to_chars as "3" and becomes "3.0", while "1e+20" is left as it is.
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

// The range test depends on the DT_ codes from DT_DATE through DT_NANOTIMESTAMP being consecutive.
// DT_DATEHOUR lies outside that range and is checked separately.
bool isTemporalLiteralType(int type) {
    return (type >= DT_DATE && type <= DT_NANOTIMESTAMP) || type == DT_DATEHOUR;
}

std::string scalarScript(const Constant& value) {
    const int type = value.getType();
    // A void value has no null marker of its own and prints as the NULL keyword.
    if (type == DT_VOID) return "NULL";
    if (value.isNull()) {
        // Null strings and null symbols print as empty text: "" and `"".
        if (type == DT_STRING) return "\"\"";
        if (type == DT_SYMBOL) return "`\"\"";
        char symbol = Util::getDataTypeSymbol(type);
        // Other nulls print as "00" followed by the type's symbol character, but only when
        // typeOfNullSymbol maps that character back to the same type. Otherwise the value's own
        // script is used.
        if (typeOfNullSymbol(symbol) == type) return std::string("00") + symbol;
        return value.getScript();
    }
    switch (type) {
        case DT_BOOL: return value.getBool() ? "true" : "false";
        case DT_CHAR: {
            char c = value.getChar();
            return quoted(std::string_view(&c, 1), '\'');
        }
        // Shorts take an "h" suffix and longs an "l" suffix. Ints need no suffix.
        case DT_SHORT: return std::to_string(value.getShort()) + "h";
        case DT_INT: return std::to_string(value.getInt());
        case DT_LONG: return std::to_string(value.getLong()) + "l";
        case DT_FLOAT: {
            float f = value.getFloat();
            // Non-finite floats use the value's own script instead of a suffixed number.
            if (!std::isfinite(f)) return value.getScript();
            // A float of 2.5 prints as "2.5f". The "f" keeps it from reading back as a double.
            return floatingText(f) + "f";
        }
        case DT_DOUBLE: return floatingText(value.getDouble());
        case DT_STRING: return quoted(value.getString(), '"');
        case DT_SYMBOL: return symbolText(value.getString());
        // Durations and the temporal types print their string form directly as literal text.
        case DT_DURATION: return value.getString();
        default:
            if (isTemporalLiteralType(type)) return value.getString();
            return value.getScript();
    }
}

// Types whose literals can stand side by side, separated only by spaces, and still form one
// vector.
bool juxtaposable(int type) {
    switch (type) {
        case DT_VOID: case DT_BOOL: case DT_CHAR: case DT_SHORT: case DT_INT: case DT_LONG: case DT_FLOAT:
        case DT_DOUBLE: case DT_STRING: case DT_SYMBOL: return true;
        default: return isTemporalLiteralType(type);
    }
}

// A vector prints as space-separated literals (1 2 3, `a`b) when that reads back as the
// same vector, otherwise as [e1, e2] (which reads back as a vector expression).
std::string vectorScript(const Constant& value) {
    // Each element is turned into text first, so the layout can be chosen after all elements are
    // seen.
    const INDEX n = value.size();
    const int type = value.getType();
    std::vector<std::string> items;
    items.reserve(static_cast<std::size_t>(n));
    // A single element written alone would not form a vector, so the space-separated form needs at
    // least two elements.
    bool plain = n >= 2 && juxtaposable(type);
    for (INDEX i = 0; i < n; ++i) {
        ConstantSP item = value.get(i);
        // A missing element prints as NULL.
        items.push_back(item ? literalScript(*item) : std::string("NULL"));
        // An empty element text, or one starting with '-', rules out the space-separated form,
        // because in "1 -2" the minus would be read as an operator.
        if (items.back().empty() || items.back()[0] == '-') plain = false;
    }
    std::string out;
    // Mixed-type vectors print as a parenthesised list. With one element, a trailing comma is
    // added, giving "(5,)".
    if (type == DT_ANY) {
        out = "(";
        for (INDEX i = 0; i < n; ++i) out += (i ? ", " : "") + items[static_cast<std::size_t>(i)];
        return out + (n == 1 ? ",)" : ")");
    }
    if (plain) {
        for (INDEX i = 0; i < n; ++i) {
            // Symbols are joined with no space, since each one starts with its own backtick: `a`b.
            if (i && type != DT_SYMBOL) out += ' ';
            out += items[static_cast<std::size_t>(i)];
        }
        return out;
    }
    out = "[";
    for (INDEX i = 0; i < n; ++i) out += (i ? ", " : "") + items[static_cast<std::size_t>(i)];
    return out + "]";
}

// Literal nodes whose value is a symbol. A null value does not count.
bool isSymbolLiteral(const CodeNode& node) {
    if (node.kind() != NodeKind::Literal) return false;
    const ConstantSP& value = static_cast<const LiteralNode&>(node).value;
    return value && value->getType() == DT_SYMBOL;
}

bool isVariable(const CodeNodeSP& node) { return node && node->kind() == NodeKind::Variable; }

// Searches the whole subtree, node and all descendants, for a > or >> operator.
bool containsGreater(const CodeNode& node) {
    if (node.kind() == NodeKind::Binary) {
        BinaryOp op = static_cast<const BinaryNode&>(node).op;
        if (op == BinaryOp::Gt || op == BinaryOp::Shr) return true;
    }
    bool found = false;
    node.forEachChild([&found](const CodeNodeSP& child) { found = found || containsGreater(*child); });
    return found;
}

// Takes the longest leading run of letters, digits and underscores and classifies it. Text such as
// "(x" has no run and gives Kw::None.
Kw leadingWord(const std::string& text) {
    std::size_t end = 0;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
    return end > 0 ? classifyWord(std::string_view(text).substr(0, end)) : Kw::None;
}

bool startsWithClauseWord(const std::string& text) { return isClauseWord(leadingWord(text)); }

// What the parser takes as the start of an infix call's right operand.
bool startsLikeOperand(const std::string& text) {
    if (text.empty()) return false;
    unsigned char c = static_cast<unsigned char>(text[0]);
    // The c && guard is needed because strchr would match the string's terminator for a zero byte.
    // These characters start numbers, strings, symbols, brackets, negation and not.
    if (std::isdigit(c) || (c && std::strchr("\"'`([-!", c))) return true;
    // Bytes of 0x80 and above are not rejected here and go on to the word check.
    if (!std::isalpha(c) && c != '_' && c < 0x80) return false;
    Kw word = leadingWord(text);
    // A word starts an operand only if it is neither reserved nor a SQL clause word.
    return !isReserved(word) && !isClauseWord(word);
}

// The infix form "a name b" is considered only for an infix-style call with exactly two arguments
// whose callee is a plain variable. The name must be valid name text and not a reserved or clause
// word.
bool infixPrintable(const CallNode& call) {
    if (call.style != CallStyle::Infix || call.args.size() != 2 || !isVariable(call.callee)) return false;
    const std::string& name = static_cast<const NameNode&>(*call.callee).name;
    Kw kw = classifyWord(name);
    if (!isNameText(name) || isReserved(kw) || isClauseWord(kw)) return false;
    const CodeNodeSP& right = call.args[1];
    // A right operand that is a meta quote or a dict literal, or that is missing, rules out the
    // infix form.
    return right && right->kind() != NodeKind::MetaQuote && right->kind() != NodeKind::DictLiteral;
}

// Method-style calls print as arg0.name(rest). This needs a non-null receiver argument and a
// variable callee.
bool methodPrintable(const CallNode& call) {
    return call.style == CallStyle::Method && !call.args.empty() && call.args[0] && isVariable(call.callee);
}

// Writes one node tree into out_. Nested Printers are created wherever a child's text must be
// examined before it is placed.
class Printer {
public:
    explicit Printer(std::string& out) : out_(out) {}

    // This is the only place that adds precedence parentheses. Each parent passes the weakest
    // precedence its slot accepts, and a looser child gets wrapped.
    void expr(const CodeNode& node, int min_prec) {
        if (precedence(node) < min_prec) {
            out_ += '(';
            print(node);
            out_ += ')';
        } else {
            print(node);
        }
    }

    void statement(const CodeNode& node) {
        // The statement is rendered into a separate string so that its first character can be
        // checked.
        std::string text = render(node, PREC_STATEMENT);
        // A statement starting with '{' would read as a block.
        if (!text.empty() && text[0] == '{' && node.kind() != NodeKind::Block) text = "(" + text + ")";
        out_ += text;
    }

private:
    // Renders into a temporary string through a fresh Printer. The caller's output is not touched
    // until it decides what to do with the text.
    static std::string render(const CodeNode& node, int min_prec) {
        std::string text;
        Printer(text).expr(node, min_prec);
        return text;
    }

    static int precedence(const CodeNode& node) {
        switch (node.kind()) {
            case NodeKind::Literal: {
                const ConstantSP& value = static_cast<const LiteralNode&>(node).value;
                std::string text = value ? literalScript(*value) : std::string();
                // A literal whose text starts with '-' ranks as a unary expression, so positions
                // needing a postfix operand put it in parentheses.
                return !text.empty() && text[0] == '-' ? PREC_UNARY : PREC_POSTFIX;
            }
            case NodeKind::Unary: return PREC_UNARY;
            case NodeKind::Binary: return binaryPrecedence(static_cast<const BinaryNode&>(node).op);
            case NodeKind::Cast: return PREC_CAST;
            case NodeKind::Call:
                // A call printed in infix form ranks with comparisons. Any other call is postfix.
                return infixPrintable(static_cast<const CallNode&>(node)) ? PREC_COMPARE : PREC_POSTFIX;
            case NodeKind::Variable: case NodeKind::QualifiedName: case NodeKind::Nothing: case NodeKind::Star:
            case NodeKind::PartialApply: case NodeKind::Index: case NodeKind::Member: case NodeKind::VectorLiteral:
            case NodeKind::TupleLiteral: case NodeKind::DictLiteral: case NodeKind::FunctionDef:
            case NodeKind::MetaQuote: case NodeKind::CaseWhen:
                return PREC_POSTFIX;
            // Lambdas and aliases are the loosest expressions.
            case NodeKind::Lambda: case NodeKind::Alias: return PREC_LAMBDA;
            // Every other kind, statements and SQL included, only fits where statement precedence
            // is allowed.
            default: return PREC_STATEMENT;
        }
    }

    // The from argument skips leading items; method calls pass 1 to leave out the receiver. A null
    // item leaves an empty slot between commas.
    void list(const std::vector<CodeNodeSP>& items, int min_prec = PREC_LAMBDA, std::size_t from = 0) {
        for (std::size_t i = from; i < items.size(); ++i) {
            if (i > from) out_ += ", ";
            if (items[i]) expr(*items[i], min_prec);
        }
    }

    // A null child prints nothing.
    void child(const CodeNodeSP& node, int min_prec) {
        if (node) expr(*node, min_prec);
    }

    // The object before '.': a symbol would swallow the dot (`a.b is one symbol).
    void dotTarget(const CodeNode& target) {
        if (isSymbolLiteral(target)) {
            out_ += '(';
            print(target);
            out_ += ')';
        } else {
            expr(target, PREC_POSTFIX);
        }
    }

    void block(const CodeNodeSP& node) {
        // Function and try bodies always print braced. A body that is not a block is wrapped in "{
        // ... }", and a null body gives "{  }".
        if (node && node->kind() == NodeKind::Block) {
            print(*node);
        } else {
            out_ += "{ ";
            if (node) statement(*node);
            out_ += " }";
        }
    }

    void keys(const std::vector<SqlOrderKey>& keys) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i) out_ += ", ";
            child(keys[i].expr, PREC_LAMBDA);
            // Ascending keys print without a keyword.
            if (!keys[i].ascending) out_ += " desc";
        }
    }

    // top/limit counts read one token: a number, a name, or a bracketed expression.
    void count(const CodeNodeSP& node, bool after_minus = false) {
        if (!node) return;
        // A non-null integral scalar literal prints bare, except directly after a minus sign.
        if (node->kind() == NodeKind::Literal && !after_minus) {
            const ConstantSP& value = static_cast<const LiteralNode&>(*node).value;
            int type = value ? value->getType() : DT_VOID;
            if (value && value->isScalar() && !value->isNull() &&
                (type == DT_SHORT || type == DT_INT || type == DT_LONG)) {
                out_ += literalScript(*value);
                return;
            }
        }
        // A variable prints as its name, even after a minus.
        if (node->kind() == NodeKind::Variable) {
            out_ += static_cast<const NameNode&>(*node).name;
            return;
        }
        // Negation of a literal: Neg(Literal 5) writes "-", then count(5, true) skips the literal
        // branch and brackets the value, giving "-(5)". This keeps it a negation rather than the
        // literal -5. A double negation ends as "-(-x)".
        if (node->kind() == NodeKind::Unary && static_cast<const UnaryNode&>(*node).op == UnaryOp::Neg &&
            !after_minus) {
            out_ += '-';
            count(static_cast<const UnaryNode&>(*node).operand, true);
            return;
        }
        // Anything else is bracketed so that it reads as one token.
        out_ += '(';
        expr(*node, PREC_STATEMENT);
        out_ += ')';
    }

    void sqlTail(const SqlNode& n) {
        // Clauses are written in a fixed order: where, group/context by, csort, having, order by,
        // limit.
        if (!n.where.empty()) {
            out_ += " where ";
            list(n.where);
        }
        if (n.grouping != SqlGrouping::None) {
            out_ += n.grouping == SqlGrouping::GroupBy ? " group by " : " context by ";
            list(n.group_by);
        }
        if (!n.csort.empty()) {
            out_ += " csort ";
            keys(n.csort);
        }
        if (n.having) {
            out_ += " having ";
            expr(*n.having, PREC_LAMBDA);
        }
        if (!n.order_by.empty()) {
            out_ += " order by ";
            keys(n.order_by);
        }
        if (!n.limit.empty()) {
            out_ += " limit ";
            // Two counts print as "limit a, b". Entries past the second are not printed.
            count(n.limit[0]);
            if (n.limit.size() > 1) {
                out_ += ", ";
                count(n.limit[1]);
            }
        }
    }

    void sql(const SqlNode& n) {
        switch (n.sql_kind) {
            case SqlKind::Select: case SqlKind::Exec:
                out_ += n.sql_kind == SqlKind::Select ? "select" : "exec";
                // Two counts print as "top a:b".
                if (!n.top.empty()) {
                    out_ += " top ";
                    count(n.top[0]);
                    if (n.top.size() > 1) {
                        out_ += ':';
                        count(n.top[1]);
                    }
                }
                // The column list always follows a space. An empty list leaves "select " followed
                // directly by any from clause.
                out_ += ' ';
                list(n.columns);
                if (n.from) {
                    out_ += " from ";
                    expr(*n.from, PREC_LAMBDA);
                }
                sqlTail(n);
                return;
            case SqlKind::Update:
                out_ += "update ";
                // The target table prints at postfix precedence, so a compound expression is
                // bracketed.
                child(n.from, PREC_POSTFIX);
                out_ += " set ";
                for (std::size_t i = 0; i < n.set_items.size(); ++i) {
                    if (i) out_ += ", ";
                    // Column names are written raw, without quoting.
                    out_ += n.set_items[i].column + " = ";
                    child(n.set_items[i].value, PREC_LAMBDA);
                }
                sqlTail(n);
                return;
            case SqlKind::Delete:
                out_ += "delete from ";
                child(n.from, PREC_POSTFIX);
                sqlTail(n);
                return;
            case SqlKind::Insert:
                out_ += "insert into ";
                // Insert writes no where/order/limit tail.
                child(n.from, PREC_POSTFIX);
                if (!n.insert_columns.empty()) {
                    out_ += " (";
                    for (std::size_t i = 0; i < n.insert_columns.size(); ++i) {
                        out_ += (i ? ", " : "") + n.insert_columns[i];
                    }
                    out_ += ')';
                }
                out_ += " values ";
                for (std::size_t i = 0; i < n.insert_rows.size(); ++i) {
                    out_ += i ? ", (" : "(";
                    // Each row is printed as its own parenthesised list, separated by ", ".
                    list(n.insert_rows[i]);
                    out_ += ')';
                }
                return;
        }
    }

    void call(const CallNode& n) {
        // Partial applications print their arguments in braces, as f{...}, and plain calls use
        // parentheses.
        const char* open = n.kind() == NodeKind::PartialApply ? "{" : "(";
        const char* close = n.kind() == NodeKind::PartialApply ? "}" : ")";
        if (n.kind() == NodeKind::Call && infixPrintable(n)) {
            // The right operand must start like an operand for the name to read as infix.
            std::string right = render(*n.args[1], PREC_COMPARE + 1);
            // If the right text does not begin like an operand, for example it starts with a
            // reserved word, the call falls through to the method or prefix form.
            if (startsLikeOperand(right)) {
                expr(*n.args[0], PREC_COMPARE);
                out_ += ' ' + static_cast<const NameNode&>(*n.callee).name + ' ' + right;
                return;
            }
        }
        if (n.kind() == NodeKind::Call && methodPrintable(n)) {
            dotTarget(*n.args[0]);
            out_ += '.' + static_cast<const NameNode&>(*n.callee).name + '(';
            // The receiver is printed before the dot, so the argument list starts from the second
            // argument.
            list(n.args, PREC_LAMBDA, 1);
            out_ += ')';
            return;
        }
        // Prefix form: callee at postfix precedence, then every argument.
        child(n.callee, PREC_POSTFIX);
        out_ += open;
        list(n.args);
        out_ += close;
    }

    void params(const std::vector<Parameter>& params) {
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (i) out_ += ", ";
            // A parameter prints as "mutable" when flagged, then its name, then any default value.
            if (params[i].is_mutable) out_ += "mutable ";
            out_ += params[i].name;
            if (params[i].default_value) {
                out_ += " = ";
                expr(*params[i].default_value, PREC_LAMBDA);
            }
        }
    }

    void print(const CodeNode& node) {
        switch (node.kind()) {
            case NodeKind::Literal: {
                const ConstantSP& value = static_cast<const LiteralNode&>(node).value;
                out_ += value ? literalScript(*value) : std::string("NULL");
                return;
            }
            // Names are written as stored, with no quoting.
            case NodeKind::Variable: out_ += static_cast<const NameNode&>(node).name; return;
            case NodeKind::QualifiedName: {
                const auto& n = static_cast<const NameNode&>(node);
                out_ += n.module + "::" + n.name;
                return;
            }
            // Nothing prints no text, which leaves an empty argument slot.
            case NodeKind::Nothing: return;
            case NodeKind::Star: out_ += '*'; return;
            case NodeKind::Break: out_ += "break"; return;
            case NodeKind::Continue: out_ += "continue"; return;
            case NodeKind::Unary: {
                const auto& n = static_cast<const UnaryNode&>(node);
                out_ += unaryOpText(n.op);
                // -(5) stays a negation: -5 would read as the literal.
                bool bare_number = n.op == UnaryOp::Neg && n.operand && n.operand->kind() == NodeKind::Literal &&
                                   precedence(*n.operand) == PREC_POSTFIX &&
                                   static_cast<const LiteralNode&>(*n.operand).value &&
                                   static_cast<const LiteralNode&>(*n.operand).value->isScalar();
                if (bare_number) {
                    out_ += '(';
                    print(*n.operand);
                    out_ += ')';
                } else {
                    child(n.operand, PREC_UNARY);
                }
                return;
            }
            case NodeKind::Binary: {
                const auto& n = static_cast<const BinaryNode&>(node);
                const int prec = binaryPrecedence(n.op);
                // The left side takes the operator's own precedence and the right side one more.
                // So a - (b - c) keeps its brackets, while (a - b) - c prints as "a - b - c".
                std::string left = n.left ? render(*n.left, prec) : std::string();
                std::string right = n.right ? render(*n.right, prec + 1) : std::string();
                out_ += left;
                if (n.op == BinaryOp::Pair) {
                    // 13:30m and 10:20:30 would read as times.
                    bool digits = !left.empty() && !right.empty() &&
                                  std::isdigit(static_cast<unsigned char>(left.back())) &&
                                  std::isdigit(static_cast<unsigned char>(right[0]));
                    out_ += digits ? " : " : ":";
                } else if (n.op == BinaryOp::Range) {
                    // `a..`b would read as one symbol.
                    out_ += left.find('`') != std::string::npos ? " .. " : "..";
                } else {
                    // All other operators print with a space on each side.
                    out_ += ' ';
                    out_ += binaryOpText(n.op);
                    out_ += ' ';
                }
                out_ += right;
                return;
            }
            case NodeKind::Cast: {
                const auto& n = static_cast<const CastNode&>(node);
                // The operand binds at cast precedence and the type at postfix, giving forms like
                // x$INT.
                child(n.operand, PREC_CAST);
                out_ += '$';
                child(n.type, PREC_POSTFIX);
                return;
            }
            case NodeKind::Call: case NodeKind::PartialApply: call(static_cast<const CallNode&>(node)); return;
            case NodeKind::Index: {
                const auto& n = static_cast<const IndexNode&>(node);
                // A target looser than postfix is bracketed before "[...]".
                child(n.target, PREC_POSTFIX);
                out_ += '[';
                list(n.indices);
                out_ += ']';
                return;
            }
            case NodeKind::Member: {
                const auto& n = static_cast<const MemberNode&>(node);
                // A member with no target prints just ".name".
                if (n.target) dotTarget(*n.target);
                out_ += '.' + n.name;
                return;
            }
            case NodeKind::VectorLiteral: {
                out_ += '[';
                list(static_cast<const ListNode&>(node).items);
                out_ += ']';
                return;
            }
            case NodeKind::TupleLiteral: {
                const auto& items = static_cast<const ListNode&>(node).items;
                out_ += '(';
                list(items);
                // A one-element tuple needs the trailing comma: "(x,)".
                out_ += items.size() == 1 ? ",)" : ")";
                return;
            }
            case NodeKind::DictLiteral: {
                const auto& n = static_cast<const DictNode&>(node);
                out_ += '{';
                for (std::size_t i = 0; i < n.keys.size(); ++i) {
                    if (i) out_ += ", ";
                    // Keys print at unary precedence. When there are fewer values than keys, a key
                    // is followed by ": " and nothing else.
                    child(n.keys[i], PREC_UNARY);
                    out_ += ": ";
                    if (i < n.values.size()) child(n.values[i], PREC_LAMBDA);
                }
                out_ += '}';
                return;
            }
            case NodeKind::Lambda: {
                const auto& n = static_cast<const FunctionNode&>(node);
                // A single parameter with no mutable flag and no default needs no parentheses: x
                // -> x + 1.
                bool bare = n.params.size() == 1 && !n.params[0].is_mutable && !n.params[0].default_value;
                if (bare) {
                    out_ += n.params[0].name;
                } else {
                    out_ += '(';
                    params(n.params);
                    out_ += ')';
                }
                out_ += " -> ";
                child(n.body, PREC_LAMBDA);
                return;
            }
            case NodeKind::FunctionDef: {
                const auto& n = static_cast<const FunctionNode&>(node);
                // The function body always prints braced, through block.
                out_ += "def " + n.name + "(";
                params(n.params);
                out_ += ") ";
                block(n.body);
                return;
            }
            case NodeKind::MetaQuote: {
                const auto& n = static_cast<const MetaQuoteNode&>(node);
                out_ += "< ";
                // Inside a quote a bare '>' closes it.
                if (n.expr && containsGreater(*n.expr)) {
                    out_ += '(';
                    expr(*n.expr, PREC_STATEMENT);
                    out_ += ')';
                } else {
                    child(n.expr, PREC_STATEMENT);
                }
                out_ += " >";
                return;
            }
            case NodeKind::CaseWhen: {
                const auto& n = static_cast<const CaseWhen&>(node);
                out_ += "case";
                for (std::size_t i = 0; i < n.conditions.size(); ++i) {
                    out_ += " when ";
                    child(n.conditions[i], PREC_LAMBDA);
                    out_ += " then ";
                    // When there are fewer values than conditions, a condition is followed by "
                    // then " and nothing else.
                    if (i < n.values.size()) child(n.values[i], PREC_LAMBDA);
                }
                if (n.default_value) {
                    out_ += " else ";
                    expr(*n.default_value, PREC_LAMBDA);
                }
                out_ += " end";
                return;
            }
            case NodeKind::Alias: {
                const auto& n = static_cast<const AliasNode&>(node);
                child(n.expr, PREC_LAMBDA);
                out_ += " as " + n.alias;
                return;
            }
            case NodeKind::Sql: sql(static_cast<const SqlNode&>(node)); return;
            case NodeKind::Assign: case NodeKind::CompoundAssign: {
                const auto& n = static_cast<const AssignNode&>(node);
                // The target is printed at lambda precedence. The value is printed at statement
                // precedence, so it can be a query or another statement-level node.
                child(n.target, PREC_LAMBDA);
                if (node.kind() == NodeKind::Assign) {
                    out_ += " = ";
                } else {
                    out_ += ' ';
                    // The operator text is followed by '=', so an addition operator gives " += ".
                    out_ += binaryOpText(n.op);
                    out_ += "= ";
                }
                child(n.value, PREC_STATEMENT);
                return;
            }
            case NodeKind::MultiAssign: {
                const auto& n = static_cast<const MultiAssignNode&>(node);
                // Both sides are comma lists: a, b = 1, 2.
                list(n.targets);
                out_ += " = ";
                list(n.values);
                return;
            }
            case NodeKind::If: {
                const auto& n = static_cast<const IfNode&>(node);
                out_ += "if (";
                child(n.condition, PREC_STATEMENT);
                out_ += ") ";
                // Branches go through statement, so a branch that is not a block but starts with
                // '{' is bracketed.
                if (n.then_branch) statement(*n.then_branch);
                if (n.else_branch) {
                    out_ += " else ";
                    statement(*n.else_branch);
                }
                return;
            }
            case NodeKind::For: {
                const auto& n = static_cast<const ForNode&>(node);
                out_ += "for (";
                // A missing init, condition or step leaves that section empty, as in "for (; ; )".
                if (n.init) statement(*n.init);
                out_ += "; ";
                child(n.condition, PREC_STATEMENT);
                out_ += "; ";
                if (n.step) statement(*n.step);
                out_ += ") ";
                if (n.body) statement(*n.body);
                return;
            }
            case NodeKind::ForIn: {
                const auto& n = static_cast<const ForInNode&>(node);
                out_ += "for (" + n.variable + " in ";
                // The loop variable is written as stored, followed by " in ".
                child(n.iterable, PREC_STATEMENT);
                out_ += ") ";
                if (n.body) statement(*n.body);
                return;
            }
            case NodeKind::While: case NodeKind::DoWhile: {
                const auto& n = static_cast<const WhileNode&>(node);
                if (node.kind() == NodeKind::DoWhile) {
                    out_ += "do ";
                    if (n.body) statement(*n.body);
                    out_ += " while (";
                    child(n.condition, PREC_STATEMENT);
                    out_ += ')';
                } else {
                    out_ += "while (";
                    child(n.condition, PREC_STATEMENT);
                    out_ += ") ";
                    if (n.body) statement(*n.body);
                }
                return;
            }
            case NodeKind::Return: case NodeKind::Throw: {
                const auto& n = static_cast<const JumpNode&>(node);
                out_ += node.kind() == NodeKind::Return ? "return" : "throw";
                if (n.value) {
                    out_ += ' ';
                    expr(*n.value, PREC_STATEMENT);
                }
                return;
            }
            case NodeKind::Try: {
                const auto& n = static_cast<const TryNode&>(node);
                out_ += "try ";
                block(n.body);
                // The catch variable's parentheses are printed only when a variable name is
                // present.
                out_ += n.variable.empty() ? " catch " : " catch (" + n.variable + ") ";
                block(n.handler);
                return;
            }
            case NodeKind::Block: {
                const auto& n = static_cast<const BlockNode&>(node);
                // A braced block with no statements prints as "{}".
                if (n.braces && n.statements.empty()) {
                    out_ += "{}";
                    return;
                }
                if (n.braces) out_ += "{ ";
                for (std::size_t i = 0; i < n.statements.size(); ++i) {
                    std::string text;
                    // Each statement is rendered alone so that its first word can decide the
                    // separator before it.
                    if (n.statements[i]) Printer(text).statement(*n.statements[i]);
                    // A line starting with a SQL clause word would go on with a query above it.
                    if (i) out_ += n.braces ? "; " : startsWithClauseWord(text) ? ";\n" : "\n";
                    out_ += text;
                }
                if (n.braces) out_ += " }";
                return;
            }
            case NodeKind::Share: {
                const auto& n = static_cast<const ShareNode&>(node);
                out_ += "share ";
                child(n.value, PREC_LAMBDA);
                out_ += " as ";
                // The shared name prints bare when it is valid, unreserved name text, and as a
                // double-quoted string otherwise.
                out_ += isNameText(n.name) && !isReserved(classifyWord(n.name)) ? n.name : quoted(n.name, '"');
                return;
            }
            case NodeKind::Undef: {
                const auto& names = static_cast<const UndefNode&>(node).names;
                out_ += "undef ";
                // Names are written raw and separated by ", ".
                for (std::size_t i = 0; i < names.size(); ++i) out_ += (i ? ", " : "") + names[i];
                return;
            }
        }
    }

    std::string& out_;
};

}  // namespace

// Looks up the text for a binary operator in a table indexed by the enum's numeric value.
const char* binaryOpText(BinaryOp op) {
    // ORDER BinaryOp
    static const char* const texts[] = {
        "or", "and", "==", "!=", "<", "<=", ">", ">=", "|", "^", "&", "<<", ">>",
        "+", "-", "*", "/", "\\", "%", "..", ":",
    };
    // Checks at compile time that the table has exactly one entry per operator, up to Pair as the
    // last one.
    static_assert(sizeof(texts) / sizeof(texts[0]) == static_cast<std::size_t>(BinaryOp::Pair) + 1);
    return texts[static_cast<int>(op)];
}

// Every unary operator other than Neg prints as "!".
const char* unaryOpText(UnaryOp op) { return op == UnaryOp::Neg ? "-" : "!"; }

// Values that are neither scalar nor vector use their own script.
std::string literalScript(const Constant& value) {
    if (value.isScalar()) return scalarScript(value);
    if (value.isVector()) return vectorScript(value);
    return value.getScript();
}

// Unlike Printer::statement, this makes no '{' check, so a dict literal at the top prints without
// brackets.
std::string CodeNode::getScript() const {
    std::string out;
    Printer(out).expr(*this, PREC_STATEMENT);
    return out;
}

}  // namespace kva
