// Helpers shared by the parser tests: round-trip checks and a fully bracketed tree form.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kva/script/ast.h"
#include "kva/script/parser.h"
#include "kva/script/syntax_error.h"

namespace kva::test {

/// Parse text as one expression (script = false) or as a script, print it, parse the
/// print again and check the two trees are equal. Returns the print.
inline std::string roundTrip(const std::string& text, bool script = false) {
    CodeNodeSP first = script ? parseScript(text) : parseExpression(text);
    std::string printed = first->getScript();
    CodeNodeSP second;
    try {
        second = script ? parseScript(printed) : parseExpression(printed);
    } catch (const SyntaxError& e) {
        ADD_FAILURE() << "print of '" << text << "' does not parse: '" << printed << "': " << e.what();
        return printed;
    }
    EXPECT_TRUE(first->equal(ConstantSP(second)))
        << "'" << text << "' printed as '" << printed << "' reads back as '" << second->getScript() << "'";
    EXPECT_EQ(second->getScript(), printed) << "print is not stable for '" << text << "'";
    return printed;
}

/// The tree with every operator application in brackets: "a + b * c" -> "(a + (b * c))".
inline std::string grouped(const CodeNodeSP& node) {
    switch (node->kind()) {
        case NodeKind::Binary: {
            const auto& n = static_cast<const BinaryNode&>(*node);
            return "(" + grouped(n.left) + " " + binaryOpText(n.op) + " " + grouped(n.right) + ")";
        }
        case NodeKind::Unary: {
            const auto& n = static_cast<const UnaryNode&>(*node);
            return std::string("(") + unaryOpText(n.op) + grouped(n.operand) + ")";
        }
        case NodeKind::Cast: {
            const auto& n = static_cast<const CastNode&>(*node);
            return "(" + grouped(n.operand) + "$" + grouped(n.type) + ")";
        }
        case NodeKind::Call: {
            const auto& n = static_cast<const CallNode&>(*node);
            if (n.style != CallStyle::Infix) return node->getScript();
            return "(" + grouped(n.args[0]) + " " + n.callee->getScript() + " " + grouped(n.args[1]) + ")";
        }
        case NodeKind::Lambda: {
            const auto& n = static_cast<const FunctionNode&>(*node);
            return "(" + n.params[0].name + " -> " + grouped(n.body) + ")";
        }
        default: return node->getScript();
    }
}

/// The SyntaxError message of text, or "" when it parses.
inline std::string syntaxErrorOf(const std::string& text, bool script = true) {
    try {
        if (script) {
            parseScript(text);
        } else {
            parseExpression(text);
        }
    } catch (const SyntaxError& e) {
        return e.what();
    }
    return "";
}

/// The node as its class; the node must outlive the reference.
template <class T>
const T& nodeAs(const CodeNodeSP& node) {
    return *node.cast<T>();
}

/// Parse one expression of class T, keeping a reference to it.
template <class T>
ObjectPtr<T> expressionAs(const std::string& text) {
    return ObjectPtr<T>(parseExpression(text).cast<T>());
}

/// Parse a script and keep statement index of it, of class T.
template <class T>
ObjectPtr<T> statementAs(const std::string& text, std::size_t index = 0) {
    CodeNodeSP block = parseScript(text);
    return ObjectPtr<T>(static_cast<const BlockNode&>(*block).statements.at(index).cast<T>());
}

}  // namespace kva::test
