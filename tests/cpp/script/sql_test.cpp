// SQL statements: the clauses each form fills in, and their canonical prints.
#include <gtest/gtest.h>

#include <string>

#include "parse_helpers.h"

namespace kva {
namespace {

using test::nodeAs;
using test::roundTrip;

// The parsed tree is kept in a function-local static, so the returned reference holds only until
// the next sqlOf call replaces keep. Each test must therefore finish with one result before
// parsing another.
const SqlNode& sqlOf(const std::string& text) {
    static CodeNodeSP keep;
    keep = parseExpression(text);
    return nodeAs<SqlNode>(keep);
}

// Joins the prints with " | "; for example, two where conditions give "date > 2024.01.01 | sym in
// `a`b". An empty list gives "", and the separator is added only once out is non-empty.
std::string scripts(const std::vector<CodeNodeSP>& nodes) {
    std::string out;
    for (const CodeNodeSP& node : nodes) out += (out.empty() ? "" : " | ") + node->getScript();
    return out;
}

// top, where, group_by and limit are lists, while from and having are single nodes. A comma in
// where starts a new condition rather than forming a tuple.
TEST(Select, FillsEveryClause) {
    const SqlNode& sql = sqlOf(
        "select top 10 sym, avg(price) as ap, count(*) from t where date > 2024.01.01, sym in `a`b "
        "group by sym, date(ts) as d having count(*) > 1 order by ap desc, sym limit 5");
    EXPECT_EQ(sql.sql_kind, SqlKind::Select);
    EXPECT_EQ(scripts(sql.top), "10");
    ASSERT_EQ(sql.columns.size(), 3u);
    EXPECT_EQ(sql.columns[1]->kind(), NodeKind::Alias);
    EXPECT_EQ(nodeAs<AliasNode>(sql.columns[1]).alias, "ap");
    // count(*) is a call whose only argument is a Star node.
    EXPECT_EQ(nodeAs<CallNode>(sql.columns[2]).args[0]->kind(), NodeKind::Star);
    EXPECT_EQ(sql.from->getScript(), "t");
    EXPECT_EQ(scripts(sql.where), "date > 2024.01.01 | sym in `a`b");
    EXPECT_EQ(sql.grouping, SqlGrouping::GroupBy);
    EXPECT_EQ(scripts(sql.group_by), "sym | date(ts) as d");
    EXPECT_EQ(sql.having->getScript(), "count(*) > 1");
    ASSERT_EQ(sql.order_by.size(), 2u);
    // desc sets ascending to false, and a key with no direction is ascending.
    EXPECT_FALSE(sql.order_by[0].ascending);
    EXPECT_TRUE(sql.order_by[1].ascending);
    EXPECT_EQ(scripts(sql.limit), "5");
}

TEST(Select, ContextByWithSortAndPerGroupLimit) {
    // csort keeps its own direction list, apart from order_by, and a negative limit stays a single
    // entry printed as "-3".
    const SqlNode& sql = sqlOf("select * from t context by symbol csort rowNo desc limit -3");
    EXPECT_EQ(sql.columns[0]->kind(), NodeKind::Star);
    EXPECT_EQ(sql.grouping, SqlGrouping::ContextBy);
    EXPECT_EQ(scripts(sql.group_by), "symbol");
    ASSERT_EQ(sql.csort.size(), 1u);
    EXPECT_FALSE(sql.csort[0].ascending);
    EXPECT_EQ(scripts(sql.limit), "-3");
}

TEST(Select, ExecAndTheCatalogScripts) {
    // The where names a column and a parameter alike; which is which is the evaluator's
    // business, the tree keeps both names.
    CodeNodeSP def = parseExpression(
        "def (catalog, schema) {return exec dbUrl from getSchemaByCatalog(catalog) where schema=schema}");
    const auto& body = nodeAs<BlockNode>(nodeAs<FunctionNode>(def).body);
    // The return statement is a JumpNode whose value is the query.
    const auto& sql = nodeAs<SqlNode>(nodeAs<JumpNode>(body.statements[0]).value);
    EXPECT_EQ(sql.sql_kind, SqlKind::Exec);
    EXPECT_EQ(sql.from->getScript(), "getSchemaByCatalog(catalog)");
    // A single = inside where is read as a comparison and prints as ==.
    EXPECT_EQ(scripts(sql.where), "schema == schema");
    roundTrip("def (catalog) {return exec schema from getSchemaByCatalog(catalog)}");
}

TEST(Update, SetItemsWhereAndContext) {
    // update is reached as a statement; each set item keeps its column as a plain name and its
    // value as an expression.
    auto statement = test::statementAs<SqlNode>("update t set x = x + 1, y = 0 where z = 3 context by sym");
    const SqlNode& sql = *statement;
    EXPECT_EQ(sql.sql_kind, SqlKind::Update);
    EXPECT_EQ(sql.from->getScript(), "t");
    ASSERT_EQ(sql.set_items.size(), 2u);
    EXPECT_EQ(sql.set_items[0].column, "x");
    EXPECT_EQ(sql.set_items[0].value->getScript(), "x + 1");
    EXPECT_EQ(scripts(sql.where), "z == 3");
    EXPECT_EQ(sql.grouping, SqlGrouping::ContextBy);
}

TEST(Insert, RowsAndColumnNames) {
    auto plain = test::statementAs<SqlNode>("insert into t values (1, 2.5, `a)");
    EXPECT_EQ(plain->sql_kind, SqlKind::Insert);
    // Without a column list, insert_columns stays empty and each row keeps all of its values.
    EXPECT_TRUE(plain->insert_columns.empty());
    ASSERT_EQ(plain->insert_rows.size(), 1u);
    EXPECT_EQ(plain->insert_rows[0].size(), 3u);

    auto named = test::statementAs<SqlNode>("insert into t (a, b) values (1, 2), (3, 4)");
    EXPECT_EQ(named->insert_columns, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(named->insert_rows.size(), 2u);
    // Each row must have as many values as there are named columns; a mismatch is refused with
    // both counts in the message.
    EXPECT_NE(test::syntaxErrorOf("insert into t (a, b) values (1)").find("1 values for 2 columns"),
              std::string::npos);
}

struct PrintCase {
    const char* text;
    const char* printed;
};

// gtest calls PrintTo to show a parameter, so each case appears as its input text.
void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.text; }

class SqlPrint : public ::testing::TestWithParam<PrintCase> {};

// The expected prints show the normal form: keywords in lower case, = in conditions as ==, and
// line breaks as single spaces. In "select a f (*) from t" the column written before the function
// name becomes its first argument, giving f(a, *).
TEST_P(SqlPrint, PrintsCanonicallyAndReadsBack) { EXPECT_EQ(roundTrip(GetParam().text, true), GetParam().printed); }

INSTANTIATE_TEST_SUITE_P(
    Forms, SqlPrint,
    ::testing::Values(
        PrintCase{"select a from t", "select a from t"},
        PrintCase{"exec col from t where col=param", "exec col from t where col == param"},
        PrintCase{"SELECT a AS b FROM t WHERE c = 1 ORDER BY a DESC LIMIT 2, 3",
                  "select a as b from t where c == 1 order by a desc limit 2, 3"},
        PrintCase{"select top 2:5 a from t", "select top 2:5 a from t"},
        PrintCase{"select top n 1 from t", "select top n 1 from t"},
        PrintCase{"select * from t limit (n * 2)", "select * from t limit (n * 2)"},
        PrintCase{"select * from t limit -n", "select * from t limit -n"},
        PrintCase{"select *\nfrom t\nwhere a > 1,\n      b < 2\norder by a",
                  "select * from t where a > 1, b < 2 order by a"},
        PrintCase{"select * from loadTable(\"dfs://db\", \"t\") where x > 1",
                  "select * from loadTable(\"dfs://db\", \"t\") where x > 1"},
        PrintCase{"select * from lj(t1, t2, `k)", "select * from lj(t1, t2, `k)"},
        PrintCase{"select * from (select a from t) where a > 0", "select * from (select a from t) where a > 0"},
        PrintCase{"select a from t where a in (select b from u)", "select a from t where a in (select b from u)"},
        PrintCase{"select 1 + 2", "select 1 + 2"},
        PrintCase{"select a f (*) from t", "select f(a, *) from t"},
        PrintCase{"SELECT * FROM t WHERE sym IN `a`b AND x > 1", "select * from t where sym in `a`b and x > 1"},
        PrintCase{"x = select count(*) from t\ny = 1", "x = select count(*) from t\ny = 1"},
        PrintCase{"f((select a, b from t), 1)", "f((select a, b from t), 1)"},
        PrintCase{"delete from t", "delete from t"},
        PrintCase{"delete from t where x > 1, y == 2", "delete from t where x > 1, y == 2"},
        PrintCase{"update t set a = 1 where b = 2", "update t set a = 1 where b == 2"},
        PrintCase{"insert into t (a, b) values (1, 2), (3, 4)", "insert into t (a, b) values (1, 2), (3, 4)"},
        PrintCase{"select case when a > 0 then 1 else 0 end as s from t",
                  "select case when a > 0 then 1 else 0 end as s from t"}));

// A clause word starting a line goes on with the query above, unless it is plainly a name
// starting a statement; the print separates such a statement with ';'.
TEST(Sql, ClausesOnFollowingLines) {
    struct Case {
        const char* text;
        const char* printed;
    };
    // "from", "where" and "limit 2" carry on the query above, but "limit = 5" and "where[0] = 1"
    // start assignments, so the print ends the query with ";\n". A parenthesised query on the
    // right of = prints without its parentheses.
    const Case cases[] = {
        {"x = select *\n  from t\n  where a > 1\n  limit 2", "x = select * from t where a > 1 limit 2"},
        {"x = select * from t\nlimit = 5", "x = select * from t;\nlimit = 5"},
        {"select * from t\nwhere[0] = 1", "select * from t;\nwhere[0] = 1"},
        {"exec a from t; as", "exec a from t;\nas"},
        {"y = (select a\nas b from t)", "y = select a as b from t"},
    };
    for (const Case& c : cases) EXPECT_EQ(roundTrip(c.text, true), c.printed) << c.text;
}

TEST(Sql, StarOnlyInsideSql) {
    // '*' outside a query is refused, while inside quoted code count(*) is allowed; the quote
    // prints with a space inside each angle bracket.
    EXPECT_NE(test::syntaxErrorOf("x = *").find("unexpected token '*'"), std::string::npos);
    EXPECT_EQ(parseExpression("<count(*)>")->getScript(), "< count(*) >");
}

}  // namespace
}  // namespace kva
