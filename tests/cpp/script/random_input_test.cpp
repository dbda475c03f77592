// Random input: the parser answers a tree or a SyntaxError, never anything else, and what
// it accepts prints back into an equal tree. Seeds are fixed so a failure replays.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "parse_helpers.h"

namespace kva {
namespace {

// Parse text; on success check the print reads back equal and answer true. Any exception
// other than a SyntaxError fails the test.
bool parseOrRefuse(const std::string& text) {
    // The tree is declared outside the try so the read-back below can use it once the first parse
    // has succeeded.
    CodeNodeSP tree;
    try {
        tree = parseScript(text);
    } catch (const SyntaxError&) {
        // A SyntaxError is the expected refusal, so it is not a failure; answering false keeps the
        // sample out of the caller's accepted count.
        return false;
    } catch (const std::exception& e) {
        // Any other exception is recorded as a non-fatal failure with its dynamic type name and
        // message, so the caller's loop goes on through the remaining samples.
        ADD_FAILURE() << "'" << text << "' threw " << typeid(e).name() << ": " << e.what();
        return false;
    }
    // The accepted tree is printed and the print is parsed again as a whole script; the second
    // tree must compare equal to the first.
    std::string printed = tree->getScript();
    try {
        CodeNodeSP again = parseScript(printed);
        // The second tree is handed to equal wrapped as a ConstantSP.
        EXPECT_TRUE(tree->equal(ConstantSP(again))) << "'" << text << "' printed as '" << printed << "'";
    } catch (const std::exception& e) {
        // A print that fails to parse is a failure, but the function still answers true because
        // the original text was accepted.
        ADD_FAILURE() << "'" << text << "' printed as '" << printed << "' which fails: " << e.what();
    }
    return true;
}

// Runs 3000 strings of 0 to 48 characters. Each character is, with chance 0.15, any byte from 0 to
// 255, and otherwise comes from the fixed alphabet in common, so most samples are close to script
// text rather than pure noise.
TEST(RandomInput, RandomBytes) {
    std::mt19937 rng(20240102);
    const std::string common = "abcxyz019_ .,:;()[]{}<>=+-*/\\%$!&|^`'\"\n\t#@?~T";
    // Both ends are inclusive, so the empty string is one possible sample.
    std::uniform_int_distribution<int> length(0, 48);
    std::uniform_int_distribution<int> any_byte(0, 255);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(common.size()) - 1);
    std::bernoulli_distribution raw(0.15);
    int accepted = 0;
    for (int sample = 0; sample < 3000; ++sample) {
        std::string text;
        int n = length(rng);
        for (int i = 0; i < n; ++i) {
            // Bytes above 127 and the zero byte reach the parser as they are; std::string holds a
            // zero byte like any other.
            text += raw(rng) ? static_cast<char>(any_byte(rng)) : common[static_cast<std::size_t>(pick(rng))];
        }
        // The bool adds 1 for each accepted sample.
        accepted += parseOrRefuse(text);
    }
    // Some samples must parse, or the read-back check above never ran.
    EXPECT_GT(accepted, 30);
}

// Builds 8000 texts of 1 to 14 tokens, each picked uniformly from the list below, so keywords,
// literals and punctuation meet in every order.
TEST(RandomInput, TokenSoup) {
    const std::vector<std::string> tokens = {
        "x", "y", "f", "t", "1", "2.5", "-", "+", "*", "/", "==", "=", "<", ">", "<=", "!", "and", "or", "(", ")",
        "[", "]", "{", "}", ",", ";", ":", "..", "$", "INT", "->", ".", "::", "\n", "`a`b", "\"s\"", "'c'", "00i",
        "2024.01.02", "13:30m", "5m", "NULL", "true", "def", "if", "else", "for", "in", "while", "do", "return",
        "try", "catch", "throw", "break", "select", "exec", "from", "where", "group", "context", "by", "order",
        "limit", "top", "as", "desc", "update", "set", "delete", "insert", "into", "values", "share", "undef",
        "case", "when", "then", "end", "mutable", "join", "<x>",
    };
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> length(1, 14);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(tokens.size()) - 1);
    int accepted = 0;
    for (int sample = 0; sample < 8000; ++sample) {
        std::string text;
        int n = length(rng);
        // Every token is followed by a space, so two neighbours are never glued into one word;
        // each text therefore ends with a space.
        for (int i = 0; i < n; ++i) text += tokens[static_cast<std::size_t>(pick(rng))] + " ";
        accepted += parseOrRefuse(text);
    }
    // The bar is higher than in RandomBytes because token soup parses far more often than raw
    // characters.
    EXPECT_GT(accepted, 200);
}

// Deep input is refused before it can exhaust the stack, here or when a tree is walked.
TEST(RandomInput, DeepNestingIsRefused) {
    // repeat concatenates part times times; for example, repeat("(", 3) gives "(((".
    auto repeat = [](const std::string& part, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += part;
        return out;
    };
    // Each entry stacks one construct 100000 or 5000 times. Most are also never closed, yet the
    // expected message is about depth, so the depth limit must fire before a missing closer is
    // reported.
    const std::string deep[] = {
        repeat("(", 100000) + "1",       repeat("-", 100000) + "1",   repeat("!", 100000) + "x",
        "1" + repeat(" + 1", 5000),      repeat("[", 100000),         repeat("{", 100000),
        "a" + repeat("[0]", 5000),       "x" + repeat(".y", 5000),    "x" + repeat("$INT", 5000),
        repeat("f(", 100000),            repeat("if (x) ", 100000),   repeat("def (a) {", 100000),
        repeat("< ", 100000) + "x",      repeat("x -> ", 100000) + "x",
    };
    for (const std::string& text : deep) {
        // syntaxErrorOf answers the error message, or an empty string when the text parses, as the
        // two checks after this loop show.
        std::string message = test::syntaxErrorOf(text);
        // Only the first 20 characters are printed on failure, since the inputs run to 100000
        // characters.
        EXPECT_NE(message.find("nested too deeply"), std::string::npos) << text.substr(0, 20) << ": " << message;
    }
    // Moderate depth is fine.
    EXPECT_EQ(test::syntaxErrorOf(repeat("(", 100) + "1" + repeat(")", 100)), "");
    // 500 chained additions pass while 5000 are refused, so the limit for a flat chain lies
    // between the two.
    EXPECT_EQ(test::syntaxErrorOf("1" + repeat(" + 1", 500)), "");
}

// Trees made by code, the way the meta-code builders make them, over every expression
// form; each must print as text that reads back into an equal tree.
class TreeBuilder {
public:
    // Each builder owns its generator, so the same seed always yields the same sequence of trees.
    explicit TreeBuilder(unsigned seed) : rng_(seed) {}

    // Every child is built with depth - 1, including those from args, and depth 0 always gives a
    // leaf, so expr(4) stacks at most four built nodes above any leaf.
    CodeNodeSP expr(int depth) {
        if (depth <= 0) return leaf();
        // below(14) gives 0 to 13; cases 2 and 3 both build a binary node, so binaries come twice
        // as often, and default takes 13.
        switch (below(14)) {
            case 0: return leaf();
            case 1: return node(new UnaryNode(below(2) ? UnaryOp::Neg : UnaryOp::Not, expr(depth - 1)));
            case 2: case 3: {
                // A number from 0 up to Pair is cast to BinaryOp, so every enumerator up to and
                // including Pair can be drawn.
                auto op = static_cast<BinaryOp>(below(static_cast<int>(BinaryOp::Pair) + 1));
                return node(new BinaryNode(op, expr(depth - 1), expr(depth - 1)));
            }
            case 4: return node(new CastNode(expr(depth - 1), name(below(2) ? "INT" : "DOUBLE")));
            case 5: return node(new CallNode(NodeKind::Call, name("f"), args(depth), CallStyle::Prefix));
            case 6: {
                std::vector<CodeNodeSP> two{expr(depth - 1), expr(depth - 1)};
                // An infix call of in always gets exactly two operands.
                return node(new CallNode(NodeKind::Call, name("in"), two, CallStyle::Infix));
            }
            case 7: {
                std::vector<CodeNodeSP> list = args(depth);
                // For a method call the receiver is put first in the argument list, so the list
                // holds 1 to 3 entries.
                list.insert(list.begin(), expr(depth - 1));
                return node(new CallNode(NodeKind::Call, name("g"), list, CallStyle::Method));
            }
            case 8: return node(new IndexNode(expr(depth - 1), {expr(depth - 1)}));
            case 9: return node(new MemberNode(expr(depth - 1), "col"));
            case 10: {
                NodeKind kind = below(2) ? NodeKind::VectorLiteral : NodeKind::TupleLiteral;
                return node(new ListNode(kind, args(depth)));
            }
            case 11: return node(new MetaQuoteNode(expr(depth - 1)));
            case 12: {
                std::vector<Parameter> params(1);
                params[0].name = "p";
                // The lambda has an empty name and one parameter p; its body is any expression and
                // need not use p.
                return node(new FunctionNode(NodeKind::Lambda, "", params, expr(depth - 1)));
            }
            default: {
                std::vector<CodeNodeSP> conditions{expr(depth - 1)}, values{expr(depth - 1)};
                // One when/then pair; half the time there is an else, and an empty CodeNodeSP
                // means no else branch.
                return node(new CaseWhen(conditions, values, below(2) ? expr(depth - 1) : CodeNodeSP()));
            }
        }
    }

private:
    // A fresh distribution is made on each call over the shared rng_; n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // The smart pointer takes ownership of the newly allocated node.
    static CodeNodeSP node(CodeNode* n) { return CodeNodeSP(n); }
    static CodeNodeSP name(const char* text) { return CodeNodeSP(new NameNode(text)); }

    std::vector<CodeNodeSP> args(int depth) {
        std::vector<CodeNodeSP> list;
        // Between 0 and 2 arguments, each one level shallower.
        for (int i = below(3); i > 0; --i) list.push_back(expr(depth - 1));
        return list;
    }

    CodeNodeSP leaf() {
        static const char* const literals[] = {"0", "7", "-3", "2.5", "-0.5", "1.5f", "7l", "-7l", "3h", "`s",
                                               "`a`b", "\"q\"", "'c'", "true", "NULL", "00i", "1 2 3",
                                               "2024.01.02", "13:30:10", "13:30m", "5m", "10", "20"};
        static const char* const names[] = {"x", "y", "t", "Mod::fn"};
        // One leaf in three is a name, such as the qualified Mod::fn. Leaves come from
        // parseExpression, so they have exactly the shape the parser itself gives.
        if (below(3) == 0) return parseExpression(names[below(4)]);
        return parseExpression(literals[below(static_cast<int>(std::size(literals)))]);
    }

    std::mt19937 rng_;
};

// Unlike the text tests, the print is read back with parseExpression, as one expression rather
// than a script.
TEST(RandomInput, BuiltTreesPrintAndReadBack) {
    TreeBuilder builder(99);
    for (int sample = 0; sample < 3000; ++sample) {
        CodeNodeSP tree = builder.expr(4);
        std::string printed = tree->getScript();
        try {
            CodeNodeSP again = parseExpression(printed);
            // ASSERT_TRUE returns from the test body, so the first tree that reads back
            // differently ends the test and its reparsed print is shown.
            ASSERT_TRUE(tree->equal(ConstantSP(again))) << printed << "\nreads back as\n" << again->getScript();
        } catch (const SyntaxError& e) {
            // A SyntaxError here means the printer wrote text the parser refuses; exceptions of
            // other types are not caught and reach gtest.
            FAIL() << printed << "\n" << e.what();
        }
    }
}

}  // namespace
}  // namespace kva
