// Expressions and statements: precedence, the '=' and infix rules, line ends, and prints.
#include <gtest/gtest.h>

#include <string>

#include "parse_helpers.h"

namespace kva {
namespace {

using test::grouped;
using test::nodeAs;
using test::roundTrip;

// Precedence reads the second field as the bracketed grouping. ExpressionPrint reads it as the
// canonical print.
struct GroupCase {
    const char* text;
    const char* grouped;
};

// gtest failure output shows the row's source text.
void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.text; }

class Precedence : public ::testing::TestWithParam<GroupCase> {};

// Checks the grouping and then the round trip. roundTrip records its own failures, so its return
// value is not needed here.
TEST_P(Precedence, GroupsAsTheTableSays) {
    CodeNodeSP node = parseExpression(GetParam().text);
    EXPECT_EQ(grouped(node), GetParam().grouped);
    roundTrip(GetParam().text);
}

// One row per neighbouring pair of levels, weakest first, then associativity and the unary
// and cast corner cases.
INSTANTIATE_TEST_SUITE_P(
    Levels, Precedence,
    ::testing::Values(
        GroupCase{"a or b and c", "(a or (b and c))"}, GroupCase{"a || b && c", "(a or (b and c))"},
        GroupCase{"a and b == c", "(a and (b == c))"}, GroupCase{"a == b | c", "(a == (b | c))"},
        GroupCase{"a < b | c", "(a < (b | c))"}, GroupCase{"a | b ^ c", "(a | (b ^ c))"},
        GroupCase{"a ^ b & c", "(a ^ (b & c))"}, GroupCase{"a & b << c", "(a & (b << c))"},
        GroupCase{"a >> b + c", "(a >> (b + c))"}, GroupCase{"a + b * c", "(a + (b * c))"},
        GroupCase{"a * b..c", "(a * (b .. c))"}, GroupCase{"a..b:c", "(a .. (b : c))"},
        GroupCase{"a:-b", "(a : (-b))"}, GroupCase{"-a$INT", "(-(a$INT))"}, GroupCase{"!a == b", "((!a) == b)"},
        GroupCase{"a - b - c", "((a - b) - c)"}, GroupCase{"a / b \\ c % d", "(((a / b) \\ c) % d)"},
        GroupCase{"a <> b != c", "((a != b) != c)"}, GroupCase{"a = b", "(a == b)"},
        GroupCase{"a in b + 1", "(a in (b + 1))"}, GroupCase{"x ge 1 and y", "((x ge 1) and y)"},
        GroupCase{"a in b in c", "((a in b) in c)"}, GroupCase{"-2 * 3", "(-2 * 3)"},
        GroupCase{"--1", "(--1)"}, GroupCase{"-1$DOUBLE", "(-(1$DOUBLE))"}, GroupCase{"(-1)$DOUBLE", "(-1$DOUBLE)"},
        GroupCase{"-1 2", "(-1 2)"}, GroupCase{"x$DOUBLE$INT", "((x$DOUBLE)$INT)"},
        GroupCase{"x -> x + 1", "(x -> (x + 1))"}, GroupCase{"a - -1", "(a - -1)"}));

// '=' assigns only as a statement; inside any expression it compares.
TEST(EqualsRule, AssignsAtStatementLevelComparesElsewhere) {
    // Four statements. "x = 1" assigns. In the if condition "=" compares, while the then branch
    // assigns because it stands as a statement. A call argument compares. In "x = y = 1" only the
    // first "=" assigns, so x gets y == 1.
    CodeNodeSP block = parseScript("x = 1\nif (x = 1) y = 2\nf(a = 1)\nx = y = 1");
    const auto& statements = nodeAs<BlockNode>(block).statements;
    ASSERT_EQ(statements.size(), 4u);
    EXPECT_EQ(statements[0]->kind(), NodeKind::Assign);
    const auto& branch = nodeAs<IfNode>(statements[1]);
    EXPECT_EQ(grouped(branch.condition), "(x == 1)");
    EXPECT_EQ(branch.then_branch->kind(), NodeKind::Assign);
    EXPECT_EQ(grouped(nodeAs<CallNode>(statements[2]).args[0]), "(a == 1)");
    EXPECT_EQ(grouped(nodeAs<AssignNode>(statements[3]).value), "(y == 1)");
    // parseExpression never yields a statement, so "=" here is a Binary comparison.
    EXPECT_EQ(parseExpression("x = 1")->kind(), NodeKind::Binary);
}

// A name between two operands becomes a Call with style Infix. Its args keep the left operand
// first and the right operand second.
TEST(InfixRule, NameBetweenTwoOperandsIsATwoArgumentCall) {
    CodeNodeSP node = parseExpression("timestamp ge 2024.01.02");
    const auto& call = nodeAs<CallNode>(node);
    EXPECT_EQ(call.style, CallStyle::Infix);
    EXPECT_EQ(call.callee->getScript(), "ge");
    ASSERT_EQ(call.args.size(), 2u);
    EXPECT_EQ(call.args[0]->getScript(), "timestamp");
    EXPECT_EQ(call.args[1]->getScript(), "2024.01.02");
    // The print keeps the infix form.
    EXPECT_EQ(roundTrip("x join y"), "x join y");
    // Neither a name on the next line nor a clause word is infix.
    EXPECT_EQ(nodeAs<BlockNode>(parseScript("a = b\nc = d")).statements.size(), 2u);
    // "from" is a clause word of select, so "x from t" is not an infix call, and x stays the first
    // column.
    EXPECT_EQ(nodeAs<SqlNode>(parseExpression("select x from t")).columns[0]->getScript(), "x");
    // Two names with nothing to join them are an error. syntaxErrorOf parses in script mode by
    // default.
    EXPECT_NE(test::syntaxErrorOf("x y").find("unexpected token 'y'"), std::string::npos);
}

// A method call puts the receiver in front of the arguments, so t.f(1, 2) has 3 args with t first.
TEST(CallForms, MethodPartialAndOmittedArguments) {
    auto method = test::expressionAs<CallNode>("t.f(1, 2)");
    EXPECT_EQ(method->style, CallStyle::Method);
    EXPECT_EQ(method->callee->getScript(), "f");
    ASSERT_EQ(method->args.size(), 3u);
    EXPECT_EQ(method->args[0]->getScript(), "t");

    // The empty slot in braces becomes a Nothing node. The node's kind is PartialApply, though its
    // class is still CallNode.
    auto partial = test::expressionAs<CallNode>("f{, 2}");
    EXPECT_EQ(partial->kind(), NodeKind::PartialApply);
    ASSERT_EQ(partial->args.size(), 2u);
    EXPECT_EQ(partial->args[0]->kind(), NodeKind::Nothing);

    // A trailing comma after an argument still opens an empty slot: "f(x, , z, )" has 4 args, with
    // Nothing at 1 and 3. "f()" has none.
    auto omitted = test::expressionAs<CallNode>("f(x, , z, )");
    ASSERT_EQ(omitted->args.size(), 4u);
    EXPECT_EQ(omitted->args[1]->kind(), NodeKind::Nothing);
    EXPECT_EQ(omitted->args[3]->kind(), NodeKind::Nothing);
    EXPECT_TRUE(nodeAs<CallNode>(parseExpression("f()")).args.empty());

    // Without a call, "t.col" is a Member node, and "::" makes a QualifiedName.
    EXPECT_EQ(parseExpression("t.col")->kind(), NodeKind::Member);
    EXPECT_EQ(parseExpression("BacktestPlugin::submitOrder")->kind(), NodeKind::QualifiedName);
}

TEST(FunctionForms, ParametersDefaultsAndMutable) {
    // Parameters keep their order. Only b has a default_value, and c carries is_mutable.
    auto def = test::statementAs<FunctionNode>("def f(a, b = 1, mutable c) { return a + b }");
    EXPECT_EQ(def->kind(), NodeKind::FunctionDef);
    EXPECT_EQ(def->name, "f");
    ASSERT_EQ(def->params.size(), 3u);
    EXPECT_FALSE(def->params[0].default_value);
    EXPECT_EQ(def->params[1].default_value->getScript(), "1");
    EXPECT_TRUE(def->params[2].is_mutable);
    EXPECT_EQ(def->body->kind(), NodeKind::Block);

    // "def" with no name is an expression. Its name is empty.
    auto anonymous = test::expressionAs<FunctionNode>("def (a, b) {return a + b}");
    EXPECT_TRUE(anonymous->name.empty());

    // The lambda shares the FunctionNode class with def, but its kind is Lambda.
    auto lambda = test::expressionAs<FunctionNode>("(x, y) -> x + y");
    EXPECT_EQ(lambda->kind(), NodeKind::Lambda);
    EXPECT_EQ(lambda->params.size(), 2u);
    EXPECT_TRUE(nodeAs<FunctionNode>(parseExpression("() -> 1")).params.empty());
}

TEST(MetaQuote, QuotesAnExpressionWhereAnOperandIsExpected) {
    EXPECT_EQ(parseExpression("<mavg(close, 5)>")->kind(), NodeKind::MetaQuote);
    // A "<" between two operands is a comparison.
    EXPECT_EQ(grouped(parseExpression("a < b")), "(a < b)");
    // A "<" where an operand is expected opens a quote. The quote prints with spaces inside the
    // brackets.
    EXPECT_EQ(grouped(nodeAs<BinaryNode>(parseExpression("x < <y>")).right), "< y >");
    // A bare '>' closes the quote; a comparison goes in brackets and prints that way.
    EXPECT_EQ(roundTrip("<(close > open)>"), "< (close > open) >");
    // A call that contains ">" is also bracketed in the print, so the inner ">" cannot close the
    // quote.
    EXPECT_EQ(roundTrip("<f(a > b)>"), "< (f(a > b)) >");
    // In "<x > 1>" the '>' at column 4 closes the quote. The error then points at the '1' at
    // column 6.
    EXPECT_NE(test::syntaxErrorOf("<x > 1>", false).find("[line 1, column 6]"), std::string::npos);
    // Quotes inside dict values print with the same spacing.
    EXPECT_EQ(roundTrip("{\"a\": <mavg(close, 5)>, \"b\": <close>}"), "{\"a\": < mavg(close, 5) >, \"b\": < close >}");
}

// Canonical prints of the forms scripts use; each must also read back as the same tree.
class ExpressionPrint : public ::testing::TestWithParam<GroupCase> {};

// The second field is the exact print. In these rows "(a)" prints as "a", "[1, 2, 3,]" drops the
// trailing comma, "(a,)" keeps its comma to stay a one-element tuple, "CASE" words print in lower
// case, and a select used as an operand gains brackets.
TEST_P(ExpressionPrint, PrintsCanonicallyAndReadsBack) { EXPECT_EQ(roundTrip(GetParam().text), GetParam().grouped); }

INSTANTIATE_TEST_SUITE_P(
    Forms, ExpressionPrint,
    ::testing::Values(
        GroupCase{"(1 + 2) * 3", "(1 + 2) * 3"}, GroupCase{"a - (b - c)", "a - (b - c)"},
        GroupCase{"f(x, , z)", "f(x, , z)"}, GroupCase{"f{1, }", "f{1, }"},
        GroupCase{"msg[sym][\"lastPrice\"]", "msg[sym][\"lastPrice\"]"}, GroupCase{"m[r, c]", "m[r, c]"},
        GroupCase{"m[, 0]", "m[, 0]"}, GroupCase{"v[1:3]", "v[1 : 3]"}, GroupCase{"10 : 30m", "10 : 30m"},
        GroupCase{"(10:20):30", "10 : 20 : 30"}, GroupCase{"x:y", "x:y"}, GroupCase{"x$INT[]", "x$INT[]"},
        GroupCase{"x$DECIMAL32(2)", "x$DECIMAL32(2)"}, GroupCase{"1 2 3$DOUBLE", "1 2 3$DOUBLE"},
        GroupCase{"[1, 2, 3,]", "[1, 2, 3]"}, GroupCase{"[]", "[]"}, GroupCase{"(a, b, c)", "(a, b, c)"},
        GroupCase{"(a,)", "(a,)"}, GroupCase{"()", "()"}, GroupCase{"(a)", "a"}, GroupCase{"{}", "{}"},
        GroupCase{"{\"a\": 1, 09:31:00: f}", "{\"a\": 1, 09:31:00: f}"}, GroupCase{"{-1: x,}", "{-1: x}"},
        GroupCase{"(x -> x)(1)", "(x -> x)(1)"}, GroupCase{"f(x -> x + 1, v)", "f(x -> x + 1, v)"},
        GroupCase{"(-1).abs()", "(-1).abs()"}, GroupCase{"(`a).f()", "(`a).f()"},
        GroupCase{"`a .. `b", "`a .. `b"}, GroupCase{"case when a > 1 then 1 when a < 0 then -1 end",
                                                     "case when a > 1 then 1 when a < 0 then -1 end"},
        GroupCase{"CASE WHEN a THEN b ELSE c END", "case when a then b else c end"},
        GroupCase{"def (a, b = 1) { return a + b }", "def (a, b = 1) { return a + b }"},
        GroupCase{"BacktestPlugin::getPosition(engine, symbol)", "BacktestPlugin::getPosition(engine, symbol)"},
        GroupCase{"temporalAdd(date(max(at(working, \"timestamp\"))), -5, \"d\")",
                  "temporalAdd(date(max(at(working, \"timestamp\"))), -5, \"d\")"},
        GroupCase{"1 + select x from t", "1 + (select x from t)"}, GroupCase{"x in (1, 2)", "x in (1, 2)"},
        GroupCase{"table(1 2 3 as id, x as v)", "table(1 2 3 as id, x as v)"}));

// Statements end at ';' or at a line end where the statement is complete; a next line that
// starts with a token no statement can start (an operator, '.', ',') continues it.
TEST(LineEnds, EndStatementsOnlyWhereComplete) {
    struct Case {
        const char* text;
        const char* printed;
    };
    // "x = a\n- b" splits into two statements because '-' can start a statement as a unary minus,
    // while "+" cannot and so continues. "x = f\n(1)" also splits, and the bracketed 1 prints
    // bare. An "else" on the next line joins its if. ";;" leaves no empty statements. A closing
    // brace followed by more text ends the if statement. "and" at a line start continues the
    // expression. An empty script prints as "".
    const Case cases[] = {
        {"x = a\n- b", "x = a\n-b"},
        {"x = a +\n b", "x = a + b"},
        {"x = a\n + b", "x = a + b"},
        {"t.f()\n .g()", "t.f().g()"},
        {"x = f\n(1)", "x = f\n1"},
        {"x = f(1,\n 2)", "x = f(1, 2)"},
        {"if (x) y = 1\nelse y = 2", "if (x) y = 1 else y = 2"},
        {"if (x) y = 1; else y = 2", "if (x) y = 1 else y = 2"},
        {"x = 1; y = 2;;", "x = 1\ny = 2"},
        {"if (x) { y = 1 } z = 2", "if (x) { y = 1 }\nz = 2"},
        {"do {\n i += 1\n}\nwhile (i < 3)", "do { i += 1 } while (i < 3)"},
        {"x = sum(a)\n  and b", "x = sum(a) and b"},
        {"def f() {\n  return\n}", "def f() { return }"},
        {"", ""},
    };
    // Script mode applies the line-end rules that parseExpression does not.
    for (const Case& c : cases) EXPECT_EQ(roundTrip(c.text, true), c.printed) << c.text;
}

TEST(Statements, EveryFormReadsBack) {
    const char* script = R"(
def initialize(mutable context) {
    context["count"] = 0
    print("init")
}
def onBar(mutable context, msg, indicator) {
    for (sym in msg.keys()) {
        price = msg[sym]["lastPrice"]
        if (price > 10) {
            BacktestPlugin::submitOrder(context["engine"], (sym, "XSHG", context["tradeTime"], 5, price, 100, 1), "buy")
        } else if (price < 5) continue
        else {
            context["count"] += 1
        }
    }
    a, b = 1, 2
    c, d = f(x)
    t.col = 3
    share t as sharedT
    share t as "shared name"
    undef x, y
    try { throw "boom" } catch (ex) { print(ex) }
    try { g() } catch { }
    do { i *= 2 } while (i < 10)
    while (true) break
    for (i = 0; i < n; i -= 1) { s = s + i }
    for (;;) {}
    f = def (catalog, schema) {return exec dbUrl from getSchemaByCatalog(catalog) where schema=schema}
    m = {"a": <mavg(close, 5)>}
    ({"k": 1})
    t.append!(row)
    return
}
)";
    // The whole script must print and reread as an equal tree before its shape is checked.
    std::string printed = roundTrip(script, true);
    CodeNodeSP block = parseScript(script);
    const auto& statements = nodeAs<BlockNode>(block).statements;
    // The two defs are the only top-level statements.
    ASSERT_EQ(statements.size(), 2u);
    const auto& body = nodeAs<BlockNode>(nodeAs<FunctionNode>(statements[1]).body).statements;
    ASSERT_EQ(body.size(), 18u) << printed;
    // In the expected order, "f = def ..." is an Assign. The bracketed dict is a DictLiteral
    // statement rather than a block. "t.append!(row)" is a Call.
    const NodeKind kinds[] = {NodeKind::ForIn, NodeKind::MultiAssign, NodeKind::MultiAssign, NodeKind::Assign,
                              NodeKind::Share, NodeKind::Share, NodeKind::Undef, NodeKind::Try, NodeKind::Try,
                              NodeKind::DoWhile, NodeKind::While, NodeKind::For, NodeKind::For, NodeKind::Assign,
                              NodeKind::Assign, NodeKind::DictLiteral, NodeKind::Call, NodeKind::Return};
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        EXPECT_EQ(body[i]->kind(), kinds[i]) << i << ": " << body[i]->getScript();
    }
    // "c, d = f(x)" has one value, against two in "a, b = 1, 2".
    EXPECT_EQ(nodeAs<MultiAssignNode>(body[2]).values.size(), 1u);
    // A quoted share name is stored without its quotes.
    EXPECT_EQ(nodeAs<ShareNode>(body[5]).name, "shared name");
}

TEST(Statements, KeywordsThatAreAlsoFunctionNames) {
    // share(...), undef(...), update!(...) and a variable named context stay ordinary.
    CodeNodeSP block = parseScript(
        "share(t, `name)\nundef(`x)\nupdate!(t, `a, <a + 1>)\ncontext[\"x\"] = 1\nvalues = d.values()");
    const auto& statements = nodeAs<BlockNode>(block).statements;
    ASSERT_EQ(statements.size(), 5u);
    // When a bracket directly follows share, undef or update!, the result is an ordinary call, not
    // a Share or Undef statement.
    EXPECT_EQ(statements[0]->kind(), NodeKind::Call);
    EXPECT_EQ(statements[1]->kind(), NodeKind::Call);
    EXPECT_EQ(statements[2]->kind(), NodeKind::Call);
    // "context" is an ordinary variable when it is not a parameter marked mutable.
    EXPECT_EQ(statements[3]->kind(), NodeKind::Assign);
    EXPECT_EQ(statements[4]->kind(), NodeKind::Assign);
}

TEST(Tree, PositionsAndEqualityIgnoringPositions) {
    CodeNodeSP block = parseScript("x = 1\n  y = f(a,\n    b + c)");
    const auto& statements = nodeAs<BlockNode>(block).statements;
    // Lines and columns start at 1, and the two leading spaces put y at column 3.
    EXPECT_EQ(statements[1]->line(), 2);
    EXPECT_EQ(statements[1]->column(), 3);
    const auto& plus = nodeAs<CallNode>(nodeAs<AssignNode>(statements[1]).value).args[1];
    // "b + c" sits after four spaces, so b is at column 5, yet the node reports column 7. A binary
    // node takes the position of its operator.
    EXPECT_EQ(plus->line(), 3);
    EXPECT_EQ(plus->column(), 7);

    CodeNodeSP a = parseExpression("f(x)+1");
    CodeNodeSP b = parseExpression("f( x ) +\n 1");
    // Equality and hash ignore spacing, line breaks and positions.
    EXPECT_TRUE(a->equal(ConstantSP(b)));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->equal(parseExpression("f(x)+2")));
    // The literal 1l differs from 1 by type, so the trees are unequal.
    EXPECT_FALSE(a->equal(parseExpression("f(x)+1l")));
    EXPECT_FALSE(parseExpression("a - b")->equal(parseExpression("a + b")));
}

TEST(Tree, IsAnEngineValueOfTypeCode) {
    CodeNodeSP node = parseExpression("a + 1");
    EXPECT_EQ(node->getType(), DT_CODE);
    EXPECT_EQ(node->getForm(), DF_SCALAR);
    EXPECT_EQ(node->getCategory(), SYSTEM);
    // getValue returns the node itself, not another object.
    EXPECT_EQ(node->getValue().get(), node.get());
    EXPECT_EQ(node->getString(), "a + 1");
    EXPECT_EQ(node->children().size(), 2u);
    // The tree "a + 1" has a root and one level of two leaves, so depth is 2.
    EXPECT_EQ(node->depth(), 2);
    // asCodeNode keeps a node and wraps any other value in a literal.
    EXPECT_EQ(asCodeNode(node).get(), node.get());
    ConstantSP value = static_cast<const LiteralNode&>(*parseExpression("5")).value;
    // A value that is not a node comes back wrapped in a Literal node.
    CodeNodeSP wrapped = asCodeNode(value);
    EXPECT_EQ(wrapped->kind(), NodeKind::Literal);
    EXPECT_EQ(wrapped->getScript(), "5");
}

// Trees built by code (the meta-code builders) print as text that reads back equal.
TEST(Tree, BuiltTreesPrintParseably) {
    auto name = [](const char* n) { return CodeNodeSP(new NameNode(n)); };
    // Leaf nodes here are parsed from text rather than built field by field.
    auto literal = [](const char* text) { return CodeNodeSP(parseExpression(text)); };
    // The parser reads "-5" as a single literal, as in the "-2 * 3" row above. A Neg applied to
    // the literal 5 must therefore print as "-(5)" to reread as the same unary node.
    CodeNodeSP negated(new UnaryNode(UnaryOp::Neg, literal("5")));
    EXPECT_EQ(roundTrip(negated->getScript()), "-(5)");
    EXPECT_TRUE(parseExpression(negated->getScript())->equal(ConstantSP(negated)));

    // "-1$DOUBLE" groups as a negated cast, so the print must keep -1 as the cast's operand for
    // the tree to reread equal.
    CodeNodeSP cast(new CastNode(literal("-1"), name("DOUBLE")));
    EXPECT_TRUE(parseExpression(cast->getScript())->equal(ConstantSP(cast)));

    std::vector<CodeNodeSP> conditions{literal("a > 1")}, values{literal("1")};
    // Conditions and values pair up by index, and the third argument is the else value.
    CodeNodeSP when(new CaseWhen(conditions, values, literal("0")));
    EXPECT_EQ(when->getScript(), "case when a > 1 then 1 else 0 end");

    CodeNodeSP quote(new MetaQuoteNode(CodeNodeSP(new BinaryNode(BinaryOp::Gt, name("a"), name("b")))));
    // A built comparison inside a quote gets the same brackets as a parsed one.
    EXPECT_EQ(quote->getScript(), "< (a > b) >");
    EXPECT_TRUE(parseExpression(quote->getScript())->equal(ConstantSP(quote)));

    // An infix call whose right operand could not follow the name prints as a prefix call.
    CodeNodeSP infix(new CallNode(NodeKind::Call, name("f"), {name("a"), name("desc")}, CallStyle::Infix));
    EXPECT_EQ(infix->getScript(), "f(a, desc)");
    // The test expects this prefix reread to equal the built infix call.
    EXPECT_TRUE(parseExpression(infix->getScript())->equal(ConstantSP(infix)));

    CodeNodeSP dict_statement(new BlockNode({literal("{1: 2}")}, false));
    // Without the brackets the braces would read as a block rather than a dict.
    EXPECT_EQ(dict_statement->getScript(), "({1: 2})");
    EXPECT_TRUE(parseScript(dict_statement->getScript())->equal(ConstantSP(dict_statement)));
}

}  // namespace
}  // namespace kva
