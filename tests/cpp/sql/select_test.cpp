// select and exec end to end: each case is a script over the quotes table t and the value it
// gives (tables column by column) or a fragment of the error it raises.
#include "sql_fixture.h"

namespace kva::test {
namespace {

// Every instance starts a new session holding only t, so variables a script defines, such as px,
// bound, n, e or s, live for that one case.
class SelectTest : public SqlSessionTest, public ::testing::WithParamInterface<SqlCase> {};

// For "!" cases only a fragment of the error message must match, so the expected texts carry just
// the distinctive part.
TEST_P(SelectTest, GivesExpectedValue) { check(GetParam()); }

// Columns, where and the shapes of exec.
const SqlCase PLAIN[] = {
    {"StarKeepsEveryColumn", "select * from t where id <= 2",
     "id INT [1,2] | sym SYMBOL [\"a\",\"b\"] | px DOUBLE [1,2] | qty INT [10,20]"},
    {"ExpressionsAndAliases", "select id, px * qty as amount from t where id > 4",
     "id INT [5,6] | amount DOUBLE [250,360]"},
    {"EveryWhereConditionHolds", "select id from t where px > 2, qty < 60", "id INT [3,4,5]"},
    {"LaterConditionSeesOnlyKeptRows", "select id from t where sym = `a, cumsum(qty) > 10", "id INT [3,5]"},
    {"ColumnShadowsVariable", "px = 100; select id from t where px > 5", "id INT [6]"},
    {"OtherNamesAreVariables", "bound = 4.5; select id from t where px > bound", "id INT [5,6]"},
    {"FalseScalarConditionKeepsNothing", "select id from t where 1 > 2", "id INT []"},
    {"ExecOneColumnIsVector", "exec px from t where sym = `b", "DOUBLE [2,4]"},
    {"ExecAggregateIsScalar", "exec sum(qty) from t", "LONG 210"},
    {"ExecColumnsOfOneTypeAreMatrix", "m = exec id, qty from t; [form(m), rows(m), cols(m)]", "INT [3,6,2]"},
    {"ExecColumnsOfSeveralTypesAreTuple", "exec id, sym from t where id = 1", "ANY ([1],[\"a\"])"},
    {"AggregatesGiveOneRow", "select sum(qty), max(px), count(*) from t",
     "sum_qty LONG [210] | max_px DOUBLE [6] | count LONG [6]"},
    {"ScalarRepeatsAlongColumn", "select id, avg(px) as mean from t where id < 3", "id INT [1,2] | mean DOUBLE [1.5,1.5]"},
    {"DefaultNames", "select id, px + 1, sum(qty), max(abs(px)), id from t where id = 1",
     "id INT [1] | col1 DOUBLE [2] | sum_qty LONG [10] | max_abs_px DOUBLE [1] | id_1 INT [1]"},
    {"CaseWhenPerRow",
     "select case when px > 4 then \"hi\" when px > 2 then \"mid\" else \"lo\" end as band from t",
     "band STRING [\"lo\",\"lo\",\"mid\",\"mid\",\"hi\",\"hi\"]"},
    {"CaseWhenWidensNumbers", "exec case when px > 3 then 1 end from t where id > 2", "INT [,1,1,1]"},
    {"CaseWhenMixedNumbers", "exec case when px > 3 then 1 else 0.5 end from t where id > 2", "DOUBLE [0.5,1,1,1]"},
    {"NoFrom", "select 1 + 2 as x", "x INT [3]"},
    {"FromSubquery", "select id from (select * from t where sym = `a) where px > 1", "id INT [3,5]"},
    {"NullValues", "n = table(1 2 3 as id, 1.0 NULL 3.0 as v); select sum(v), count(v), avg(v) from n",
     "sum_v DOUBLE [4] | count_v LONG [2] | avg_v DOUBLE [2]"},
    {"EmptyTable", "e = table(1:0, `k`v, [INT, DOUBLE]); select k, v * 2 as w from e", "k INT [] | w DOUBLE []"},
    {"EmptyTableAggregates", "e = table(1:0, `k`v, [INT, DOUBLE]); select sum(v), count(*) from e",
     "sum_v DOUBLE [] | count LONG [0]"},
};
// Worked against QUOTES: ExpressionsAndAliases gives 5*50 = 250 and 6*60 = 360. In
// LaterConditionSeesOnlyKeptRows, sym = `a first keeps qty 10,30,50, and cumsum over those rows
// gives 10,40,90, so > 10 keeps ids 3 and 5. ColumnShadowsVariable ignores px = 100 and compares
// the column, which keeps only id 6. ScalarRepeatsAlongColumn repeats avg(1,2) = 1.5 on both rows.
// DefaultNames renames the repeated id to id_1. NullValues skips the null: sum 4, count 2, avg 2.
INSTANTIATE_TEST_SUITE_P(Plain, SelectTest, ::testing::ValuesIn(PLAIN), caseName);

// order by, top and limit.
const SqlCase ORDER[] = {
    {"SeveralKeys", "select id from t order by sym desc, px", "id INT [6,2,4,1,3,5]"},
    {"StableForEqualKeys", "select id from t order by sym", "id INT [1,3,5,2,4,6]"},
    {"ByColumnNotSelected", "select id from t order by px desc", "id INT [6,5,4,3,2,1]"},
    {"ByAlias", "select id, -px as neg from t order by neg limit 2", "id INT [6,5] | neg DOUBLE [-6,-5]"},
    {"NullsFirst", "n = table(1 2 3 as id, 2.0 NULL 1.0 as v); exec id from n order by v", "INT [2,3,1]"},
    {"Top", "select top 2 id from t", "id INT [1,2]"},
    {"TopRange", "select top 1:3 id from t", "id INT [2,3]"},
    {"LimitAfterOrder", "select id from t order by px desc limit 2", "id INT [6,5]"},
    {"NegativeLimitTakesLastRows", "select id from t limit -2", "id INT [5,6]"},
    {"LimitWithOffset", "select id from t limit 1, 2", "id INT [2,3]"},
    {"LimitPastTheEnd", "select id from t limit 4, 10", "id INT [5,6]"},
    {"CountFromVariable", "k = 3; select id from t limit k", "id INT [1,2,3]"},
    {"BadCount", "select id from t limit (1.5)", "!The limit count must be an integer"},
};
// Worked: SeveralKeys orders sym descending, giving c (6), b (2,4) and then a (1,3,5), with px
// ascending inside each. NullsFirst puts the null v (id 2) before 1.0 (id 3) and 2.0 (id 1).
// TopRange 1:3 gives ids 2 and 3. In LimitWithOffset, 1, 2 skips one row and takes two, giving 2
// and 3. LimitPastTheEnd skips four rows and returns only the two left, not an error.
// NegativeLimitTakesLastRows takes the final two.
INSTANTIATE_TEST_SUITE_P(Order, SelectTest, ::testing::ValuesIn(ORDER), caseName);

// group by and having: the keys lead, groups come in key order.
const SqlCase GROUP[] = {
    {"AggregatesPerKey", "select sum(qty), avg(px), count(*) from t group by sym",
     "sym SYMBOL [\"a\",\"b\",\"c\"] | sum_qty LONG [90,60,60] | avg_px DOUBLE [3,3,6] | count LONG [3,2,1]"},
    {"SelectedKeyOnce", "select sym, sum(qty) as total from t group by sym",
     "sym SYMBOL [\"a\",\"b\",\"c\"] | total LONG [90,60,60]"},
    {"ExpressionsOfAggregates", "select max(px) - min(px) as spread, sum(qty) \\ count(*) as mean from t group by sym",
     "sym SYMBOL [\"a\",\"b\",\"c\"] | spread DOUBLE [4,2,0] | mean DOUBLE [30,30,60]"},
    {"TwoKeysOneNamed", "select count(*) as n from t group by sym, qty > 25 as big",
     "sym SYMBOL [\"a\",\"a\",\"b\",\"b\",\"c\"] | big BOOL [false,true,false,true,true] | n LONG [1,2,1,1,1]"},
    {"FunctionsWithoutKernelRunPerGroup", "select last(px) - first(px) as move, med(px) as m from t group by sym",
     "sym SYMBOL [\"a\",\"b\",\"c\"] | move DOUBLE [4,2,0] | m DOUBLE [3,3,6]"},
    {"UserFunctionPerGroup", "def spread(x) { return max(x) - min(x) }; select spread(px) as s from t group by sym",
     "sym SYMBOL [\"a\",\"b\",\"c\"] | s DOUBLE [4,2,0]"},
    {"AggregateOfRowExpression", "select sum(px * qty) as turnover from t group by sym",
     "sym SYMBOL [\"a\",\"b\",\"c\"] | turnover DOUBLE [350,200,360]"},
    {"NullKeysMakeOneGroupFirst", "n = table(1 NULL 1 NULL 2 as k, 1 2 3 4 5 as v); select sum(v) as s from n group by k",
     "k INT [,1,2] | s LONG [6,4,5]"},
    {"NullValuesSkipped",
     "n = table(`x`x`y as k, 1.0 NULL NULL as v); select sum(v) as s, count(v) as c, avg(v) as a, min(v) as lo from n "
     "group by k",
     "k SYMBOL [\"x\",\"y\"] | s DOUBLE [1,] | c LONG [1,0] | a DOUBLE [1,] | lo DOUBLE [1,]"},
    {"StringKeys", "n = table(\"b\" \"a\" \"b\" as k, 1 2 3 as v); select sum(v) as s from n group by k",
     "k STRING [\"a\",\"b\"] | s LONG [2,4]"},
    {"Having", "select sum(qty) as total from t group by sym having sum(qty) > 60",
     "sym SYMBOL [\"a\"] | total LONG [90]"},
    {"OrderAndLimitAfterGrouping", "select sum(qty) as total from t group by sym order by total desc, sym desc limit 2",
     "sym SYMBOL [\"a\",\"c\"] | total LONG [90,60]"},
    {"ExecGivesValuesOnly", "exec sum(qty) from t group by sym", "LONG [90,60,60]"},
    {"EmptyInput", "e = table(1:0, `k`v, [INT, INT]); select sum(v) from e group by k", "k INT [] | sum_v LONG []"},
    {"PlainColumnRefused", "select px from t group by sym", "!px must give one value per group"},
    {"StarRefused", "select * from t group by sym", "!select * cannot be used with group by"},
};
INSTANTIATE_TEST_SUITE_P(Group, SelectTest, ::testing::ValuesIn(GROUP), caseName);

// context by: rows stay rows, each group in turn (groups in key order, rows in table order).
const SqlCase CONTEXT[] = {
    {"RunningSum", "select id, cumsum(qty) as c from t context by sym",
     "id INT [1,3,5,2,4,6] | c LONG [10,40,90,20,60,60]"},
    {"MovingAverage", "select id, mavg(px, 2) as m from t context by sym", "id INT [1,3,5,2,4,6] | m DOUBLE [,2,4,,3,]"},
    {"AggregateFillsItsGroup", "select id, sum(qty) as s from t context by sym",
     "id INT [1,3,5,2,4,6] | s LONG [90,90,90,60,60,60]"},
    {"CsortOrdersWithinGroups", "select id, cumsum(qty) as c from t context by sym csort id desc",
     "id INT [5,3,1,4,2,6] | c LONG [50,80,90,40,60,60]"},
    {"LimitPerGroup", "select id from t context by sym limit 2", "id INT [1,3,2,4,6]"},
    {"NegativeLimitTakesLastRowsPerGroup", "select id from t context by sym limit -1", "id INT [5,4,6]"},
    {"HavingKeepsGroups", "select id from t context by sym having count(*) > 1", "id INT [1,3,5,2,4]"},
    {"HavingKeepsRows", "select id from t context by sym having px > avg(px)", "id INT [5,4]"},
    {"OrderByAfterwards", "select id, mavg(px, 2) as m from t context by sym order by id",
     "id INT [1,2,3,4,5,6] | m DOUBLE [,,2,3,4,]"},
    {"LastRowsOfEachGroupInRowOrder",
     "select id, sym from t context by sym csort id desc order by id limit 1",
     "id INT [4,5,6] | sym SYMBOL [\"b\",\"a\",\"c\"]"},
    {"NullKeys", "n = table(1 NULL 1 NULL 2 as k, 1 2 3 4 5 as v); select k, cumsum(v) as c from n context by k",
     "k INT [,,1,1,2] | c LONG [2,6,1,4,5]"},
    {"EmptyInput", "select id, cumsum(qty) as c from t where id > 10 context by sym", "id INT [] | c LONG []"},
    {"WrongLengthRefused", "select 1 2 as x from t context by sym", "!must give one value per row or per group"},
};
// Worked: rows come grouped as a (1,3,5), b (2,4) and c (6). CsortOrdersWithinGroups reorders a to
// 5,3,1, so cumsum of 50,30,10 gives 50,80,90. MovingAverage leaves the first row of each group
// null: a's px 1,3,5 gives null,2,4. HavingKeepsRows compares each row to its group's average (a:
// 3, b: 3, c: 6), keeping ids 5 and 4. LastRowsOfEachGroupInRowOrder takes 5, 4 and 6 after csort
// and then orders them by id.
INSTANTIATE_TEST_SUITE_P(Context, SelectTest, ::testing::ValuesIn(CONTEXT), caseName);

// Names inside a query: columns first, then the variables of the scope it runs in.
const SqlCase NAMES[] = {
    {"ParameterNamedLikeColumnReadsColumn",
     "s = table(\"s1\" \"s2\" as schema, \"u1\" \"u2\" as dbUrl); "
     "f = def (catalog, schema) { return exec dbUrl from s where schema = schema }; f(0, \"s2\")",
     "STRING [\"u1\",\"u2\"]"},
    {"ParameterNamedDifferently",
     "s = table(\"s1\" \"s2\" as schema, \"u1\" \"u2\" as dbUrl); "
     "f = def (catalog, name) { return exec dbUrl from s where schema = name }; f(0, \"s2\")",
     "STRING [\"u2\"]"},
    {"MetaCodeBindsParameterAsValue",
     "s = table(\"s1\" \"s2\" as schema, \"u1\" \"u2\" as dbUrl); "
     "f = def (catalog, schema) { return eval(sql(sqlCol(\"dbUrl\"), s, expr(sqlCol(\"schema\"), eq, schema), , , , , "
     ", , , , , true)) }; f(0, \"s2\")",
     "STRING [\"u2\"]"},
    {"LocalVariableOfFunction", "f = def (limitQty) { big = limitQty * 2; return exec id from t where qty > big }; f(20)",
     "INT [5,6]"},
    {"UnknownColumn", "select nope from t", "!Undefined variable: nope"},
    {"ConditionMustBeBool", "select * from t where px", "!A where condition must give BOOL values"},
    {"FromMustBeTable", "select * from 1 2 3", "!must be a table"},
};
// In ParameterNamedLikeColumnReadsColumn, both sides of schema = schema resolve to the column, so
// every row matches and both urls return. Renaming the parameter, or building the query with expr,
// compares against the value "s2" and returns only u2. In LocalVariableOfFunction, big = 20*2 =
// 40, so qty > 40 keeps ids 5 and 6.
INSTANTIATE_TEST_SUITE_P(Names, SelectTest, ::testing::ValuesIn(NAMES), caseName);

}  // namespace
}  // namespace kva::test
