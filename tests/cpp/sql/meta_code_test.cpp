// Meta code: the text of built code, queries built with sql() giving what the typed-in query
// gives, the C++ entry points the module calls, and evaluation with bindings.
#include "kva/core/scalar.h"
#include "kva/ops/operator_imp.h"
#include "kva/runtime/function_def.h"
#include "kva/script/eval.h"
#include "kva/script/meta_code.h"
#include "kva/script/parser.h"
#include "kva/sql/sql_executor.h"
#include "kva/vector/any_vector.h"
#include "sql_fixture.h"

namespace kva::test {
namespace {

// Each case runs in a SQL session, with table t set up by SqlSessionTest.
class MetaCodeTest : public SqlSessionTest, public ::testing::WithParamInterface<SqlCase> {};

TEST_P(MetaCodeTest, GivesExpectedValue) { check(GetParam()); }

// An expected value that starts with '!' is an error message; the others are a type name followed
// by the printed value. For example, a list of two codes joined with two sqlCol codes and
// flattened has size 4. expr applies its operators left to right, so px add 1 then mul qty prints
// as (px + 1) * qty.
const SqlCase BUILDERS[] = {
    {"Quote", "<px * 2>", "CODE < px * 2 >"},
    {"ParseExpr", "parseExpr(\"px > 2 and qty < 60\")", "CODE < (px > 2 and qty < 60) >"},
    {"ParseExprInfixCall", "parseExpr(\"ts ge 2024.01.02\")", "CODE < ts ge 2024.01.02 >"},
    {"SqlCol", "sqlCol(\"px\")", "CODE < px >"},
    {"SqlColAllColumns", "sqlCol(\"*\")", "CODE < * >"},
    {"SqlColWithFunctionAndAlias", "sqlCol(\"px\", sum, \"total\")", "CODE < sum(px) as total >"},
    {"SqlColQualified", "sqlCol(\"px\", , , \"t\")", "CODE < t.px >"},
    {"SqlColSeveral", "sqlCol([\"id\", \"px\"])", "ANY (< id >,< px >)"},
    {"SqlColAlias", "sqlColAlias(<px * qty>, \"amount\")", "CODE < px * qty as amount >"},
    {"SqlColAliasSeveral", "sqlColAlias([<px>, <qty>], [\"p\", \"q\"])", "ANY (< px as p >,< qty as q >)"},
    {"MakeCall", "makeCall(sum, sqlCol(\"qty\"))", "CODE < sum(qty) >"},
    {"MakeCallValueBecomesLiteral", "makeCall(add, <px>, 1 2)", "CODE < add(px, 1 2) >"},
    {"ExprOfOperators", "expr(<px>, add, 1, mul, <qty>)", "CODE < (px + 1) * qty >"},
    {"ExprUnary", "expr(neg, <px>)", "CODE < -px >"},
    {"BinaryExpr", "binaryExpr(<px>, 2, mul)", "CODE < px * 2 >"},
    {"BinaryExprOfFunction", "binaryExpr(<px>, 2, pow)", "CODE < pow(px, 2) >"},
    {"UnaryExpr", "unaryExpr(<px>, not)", "CODE < !px >"},
    {"CodeListIsTuple", "[<x>, <y>]", "ANY (< x >,< y >)"},
    {"FlattenJoinedCode", "size(flatten(join([<x>, <y>], sqlCol([\"id\", \"px\"]))))", "INT 4"},
    {"QuotedSqlByName", "sql(sqlCol(\"*\"), \"t\", parseExpr(\"px > 2\"))", "CODE < (select * from t where px > 2) >"},
    {"EvalCode", "eval(<1 + 2>)", "INT 3"},
    {"EvalValue", "eval(5)", "INT 5"},
    {"ObjByName", "exec sum(qty) from objByName(\"t\")", "LONG 210"},
    {"MakeCallNeedsFunction", "makeCall(1, 2)", "!expects argument 1 to be a function"},
    {"SqlColNeedsName", "sqlCol(1)", "!expects argument 1 to be a STRING scalar"},
    {"SqlGroupFlag", "sql(sqlCol(\"id\"), t, , sqlCol(\"sym\"), 2)", "!a group flag of 1 (group by) or 0 (context by)"},
    {"SqlNeedsTable", "sql(sqlCol(\"id\"), 1 2)", "!a table, meta code or a table name"},
};
// caseName gives each instance its name from the case.
INSTANTIATE_TEST_SUITE_P(Builders, MetaCodeTest, ::testing::ValuesIn(BUILDERS), caseName);

// Each query built as meta code gives what the typed-in query gives.
struct SamePair {
    const char* name;
    const char* meta;
    const char* typed;
};

class MetaQueryTest : public SqlSessionTest, public ::testing::WithParamInterface<SamePair> {
protected:
    // The base SetUp runs first so the session exists. Then tr adds rowNo, which is id - 1, to t,
    // and q gets three timestamps on consecutive days.
    void SetUp() override {
        SqlSessionTest::SetUp();
        run("tr = select *, id - 1 as rowNo from t; "
            "q = table(2024.01.01T10:00:00.000 2024.01.02T09:00:00.000 2024.01.03T00:00:00.000 as ts, 1 2 3 as v)");
    }
};

TEST_P(MetaQueryTest, EqualsTypedQuery) {
    const SamePair& p = GetParam();
    // The typed query runs first and must succeed, neither empty nor starting with '!'; otherwise
    // two equal errors would pass the comparison.
    const std::string typed = run(p.typed);
    ASSERT_FALSE(typed.empty() || typed[0] == '!') << p.typed << ": " << typed;
    EXPECT_EQ(run(p.meta), typed) << p.meta;
}

// Read side by side, the pairs show the positions of sql's arguments. Third is where, fourth the
// grouping, and fifth 0 for context by. Sixth and seventh are csort and its direction, ninth and
// tenth the order and its direction, eleventh the limit (1 2 means offset 1, count 2), and
// thirteenth true for exec. A having passed without groups leaves the rows and their order
// unchanged.
const SamePair SAME[] = {
    {"Where", "eval(sql(sqlCol(\"*\"), t, parseExpr(\"px > 2\")))", "select * from t where px > 2"},
    {"SeveralConditions", "eval(sql(sqlCol(\"id\"), t, [<(px > 2)>, <qty < 60>]))", "select id from t where px > 2, qty < 60"},
    {"GroupBy", "eval(sql([sqlCol(\"sym\"), sqlCol(\"qty\", sum, \"total\")], t, , sqlCol(\"sym\")))",
     "select sum(qty) as total from t group by sym"},
    {"MakeCallAggregate", "eval(sql(makeCall(sum, sqlCol(\"qty\")), t))", "select sum(qty) from t"},
    {"ContextByOrdered",
     "cols = sqlColAlias([<mavg(px, 2)>, <cumsum(qty)>], [\"m\", \"c\"]); "
     "eval(sql(join([parseExpr(\"sym\")], cols), tr, , parseExpr(\"sym\"), 0, , , , parseExpr(\"rowNo\")))",
     "select sym, mavg(px, 2) as m, cumsum(qty) as c from tr context by sym order by rowNo"},
    {"LastRowsPerGroup",
     "eval(sql(sqlCol(\"*\"), tr, , parseExpr(\"sym\"), 0, parseExpr(\"rowNo\"), 0, , parseExpr(\"rowNo\"), , 1))",
     "select * from tr context by sym csort rowNo desc order by rowNo limit 1"},
    {"DayWindow", "eval(sql(sqlCol(\"*\"), q, parseExpr(\"ts ge 2024.01.02\")))", "select * from q where ts ge 2024.01.02"},
    {"HavingWithoutGroupsKeepsRowsAndOrder",
     "eval(sql(sqlCol(\"*\"), t, parseExpr(\"sym = `a or sym = `b\"), , , , , [parseExpr(\"qty\"), parseExpr(\"px\")]))",
     "select * from t where sym = `a or sym = `b"},
    {"ExecFlag", "eval(sql(sqlCol(\"px\"), t, , , , , , , , , , , true))", "exec px from t"},
    {"OrderDescending", "eval(sql(sqlCol(\"id\"), t, , , , , , , sqlCol(\"px\"), 0))", "select id from t order by px desc"},
    {"LimitOffsetAndCount", "eval(sql(sqlCol(\"id\"), t, , , , , , , , , 1 2))", "select id from t limit 1, 2"},
    {"CaseWhen", "eval(sql(sqlColAlias(<case when px >= 4 then \"hi\" else \"lo\" end>, \"band\"), t))",
     "select case when px >= 4 then \"hi\" else \"lo\" end as band from t"},
    {"QualifiedColumn", "eval(sql(sqlCol(\"px\", , , \"t\"), t, <id < 3>))", "select px from t where id < 3"},
};
// Each instance is named by the pair's name field.
INSTANTIATE_TEST_SUITE_P(Queries, MetaQueryTest, ::testing::ValuesIn(SAME),
                         [](const ::testing::TestParamInfo<SamePair>& info) { return std::string(info.param.name); });

// The entry points the module calls, with the argument lists it passes.
class OperatorEntryTest : public SqlSessionTest {
protected:
    Heap* heap() { return session_->getHeap(); }
    // Wraps text in a String scalar, the form the entry points take for names and expressions.
    static ConstantSP text(const std::string& s) { return ConstantSP(new String(s)); }
};

TEST_F(OperatorEntryTest, BuildersMakeMetaCode) {
    std::vector<ConstantSP> one{text("px")};
    ConstantSP column = OperatorImp::sqlCol(heap(), one);
    EXPECT_EQ(column->getString(), "< px >");
    EXPECT_EQ(column->getType(), DT_CODE);

    // Expression::void_ fills the skipped positions, as empty arguments do in script; the fourth
    // argument names the table, giving t.px.
    std::vector<ConstantSP> qualified{text("px"), Expression::void_, Expression::void_, text("t")};
    EXPECT_EQ(OperatorImp::sqlCol(heap(), qualified)->getString(), "< t.px >");

    // The arguments go operand, operator, operand, with the operator function fetched by its
    // internal name.
    std::vector<ConstantSP> forward{column, operatorFunction("+_2"), ConstantSP(new Int(1))};
    ConstantSP sum = OperatorImp::expression(heap(), forward);
    EXPECT_EQ(sum->getString(), "< px + 1 >");

    std::vector<ConstantSP> unary{operatorFunction("-_1"), sum};
    // With the operator first and one operand, the result is a unary expression, and the sum keeps
    // its parentheses under the minus.
    EXPECT_EQ(OperatorImp::expression(heap(), unary)->getString(), "< -(px + 1) >");

    // Reflected: the other operand comes first.
    std::vector<ConstantSP> reflected{ConstantSP(new Int(10)), column, operatorFunction("\\_2")};
    EXPECT_EQ(OperatorImp::binaryExpr(heap(), reflected)->getString(), "< 10 \\ px >");

    std::vector<ConstantSP> parsed{text("qty * 2")};
    // The parsed code is passed straight to sqlColAlias, which wraps it in an alias.
    ConstantSP code = OperatorImp::parseExpression(heap(), parsed);
    std::vector<ConstantSP> alias{code, text("double_qty")};
    EXPECT_EQ(OperatorImp::sqlColAlias(heap(), alias)->getString(), "< qty * 2 as double_qty >");

    // The function definition comes from the session and becomes the callee of the built call.
    std::vector<ConstantSP> call{session_->lookupFunctionDef("sum"), column};
    EXPECT_EQ(OperatorImp::makeCall(heap(), call)->getString(), "< sum(px) >");

    // Wrapping a plain value prints the value between angle brackets.
    EXPECT_EQ(MetaCode(ConstantSP(new Int(5))).getString(), "< 5 >");
}

TEST_F(OperatorEntryTest, EvaluateRunsCodeInSession) {
    run("y = 4");
    // evaluate runs the code against the session's variables, so y = 4 gives 4 * 10 = 40.
    std::vector<ConstantSP> args{ConstantSP(new MetaCode(parseExpression("y * 10")))};
    EXPECT_EQ(OperatorImp::evaluate(heap(), args)->getLong(), 40);
}

TEST_F(OperatorEntryTest, CaseWhenFromPartsRunsInQuery) {
    // Built from its parts, as the module's meta-code context does.
    CodeNodeSP when(new CaseWhen({parseExpression("px > 4"), parseExpression("px > 2")},
                                 {parseExpression("\"hi\""), parseExpression("\"mid\"")}, parseExpression("\"lo\"")));
    ConstantSP band(new MetaCode(when));
    // Printed inside the quote, the case expression gets parentheses.
    EXPECT_EQ(band->getString(), "< (case when px > 4 then \"hi\" when px > 2 then \"mid\" else \"lo\" end) >");
    session_->setVariable("band", band);
    // The thirteenth argument is true, so the query gives a STRING vector with one band per row of
    // t rather than a table.
    EXPECT_EQ(run("eval(sql(sqlColAlias(band, \"b\"), t, , , , , , , , , , , true))"),
              "STRING [\"lo\",\"lo\",\"mid\",\"mid\",\"hi\",\"hi\"]");
}

// Evaluation with bindings that shadow variables, through an outer scope.
class MapScope : public EvalScope {
public:
    // Supplies only limitPx, which is 3.5; for every other name it answers an empty ConstantSP.
    ConstantSP lookup(const std::string& name) const override {
        return name == "limitPx" ? ConstantSP(new Double(3.5)) : ConstantSP();
    }
};

TEST_F(OperatorEntryTest, BoundNamesShadowScope) {
    run("px = 100.0");
    CodeNodeSP expression = parseExpression("px > limitPx");
    // px is bound to argument slot 0, and reads(0) confirms that the expression uses it.
    BoundExpression bound(session_.get(), expression, {"px"});
    EXPECT_TRUE(bound.reads(0));
    MapScope scope;
    // The vector starts empty and gets its three values from appendDouble; hold owns it.
    Vector* px = Util::createVector(DT_DOUBLE, 0, 3);
    ConstantSP hold(px);
    const double values[] = {1.0, 4.0, 9.0};
    px->appendDouble(values, 3);
    // The bound px [1, 4, 9] shadows the session's px of 100, and limitPx comes from the scope. So
    // 1 > 3.5 is false while 4 and 9 are greater, giving [false,true,true].
    ConstantSP result = bound.evaluate(heap(), {hold}, &scope);
    EXPECT_EQ(result->getString(), "[false,true,true]");
    // With no bindings, evaluateIn still finds limitPx through the scope: 3.5 * 2 = 7.
    EXPECT_EQ(evaluateIn(heap(), parseExpression("limitPx * 2"), scope)->getDouble(), 7.0);
}

}  // namespace
}  // namespace kva::test
