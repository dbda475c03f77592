// update, delete and insert: what they change, and that a refused statement changes nothing.
#include "sql_fixture.h"

namespace kva::test {
namespace {

// Each instance gets a new session whose SetUp runs QUOTES, so every case starts from the same
// six-row t and no change made by one case can reach another.
class ModifyTest : public SqlSessionTest, public ::testing::WithParamInterface<SqlCase> {};

// check runs the script and compares the text of its last value, or, for an expected text starting
// with "!", only asks that the raised error contain the rest.
TEST_P(ModifyTest, GivesExpectedTable) { check(GetParam()); }

// Worked against QUOTES: UpdateWhere doubles qty on the `a rows (ids 1,3,5), so 10,30,50 become
// 20,60,100. UpdateKeepsColumnType writes 1.5 and 3.0 into INT qty, and the expected text reads 1
// and 3. UpdateContextByWritesRowsBack sums per sym (a: 10,40,90; b: 20,60; c: 60) and stores each
// result back at its own row, giving 10,20,40,60,90,60. DeleteWhere needs both conditions, so only
// ids 3 and 5 go. InsertNamedColumnsLeavesOthersNull leaves sym and px null.
const SqlCase UPDATES[] = {
    {"UpdateWhere", "update t set qty = qty * 2 where sym = `a; exec qty from t", "INT [20,20,60,40,100,60]"},
    {"UpdateEveryRow", "update t set px = px + 0.5; exec px from t", "DOUBLE [1.5,2.5,3.5,4.5,5.5,6.5]"},
    {"UpdateKeepsColumnType", "update t set qty = px * 1.5; exec qty from t where id <= 2", "INT [1,3]"},
    {"UpdateReadsValuesBeforeTheStatement", "update t set px = qty, qty = id; select px, qty from t where id = 2",
     "px DOUBLE [20] | qty INT [2]"},
    {"UpdateAddsColumnWithNullsElsewhere", "update t set flag = px > 4 where id >= 4; exec flag from t",
     "BOOL [,,,false,true,true]"},
    {"UpdateAddsColumnToEveryRow", "update t set name = string(sym) + \"!\"; exec name from t where id < 3",
     "STRING [\"a!\",\"b!\"]"},
    {"UpdateContextByWritesRowsBack", "update t set c = cumsum(qty) context by sym; exec c from t",
     "LONG [10,20,40,60,90,60]"},
    {"UpdateGroupByFillsGroups", "update t set total = sum(qty) group by sym; exec total from t",
     "LONG [90,60,90,60,90,60]"},
    {"UpdateMatchingNothing", "update t set px = 0.0 where id > 10; exec px from t", "DOUBLE [1,2,3,4,5,6]"},
    {"DeleteWhere", "delete from t where sym = `a, qty > 10; exec id from t", "INT [1,2,4,6]"},
    {"DeleteEverything", "delete from t; rows(t)", "INT 0"},
    {"DeleteNothing", "delete from t where id > 10; exec id from t", "INT [1,2,3,4,5,6]"},
    {"InsertRow", "insert into t values (7, `d, 7.5, 70); select * from t where id = 7",
     "id INT [7] | sym SYMBOL [\"d\"] | px DOUBLE [7.5] | qty INT [70]"},
    {"InsertSeveralRows", "insert into t values (7, `d, 7.5, 70), (8, `e, 8, 80); exec px from t where id > 6",
     "DOUBLE [7.5,8]"},
    {"InsertNamedColumnsLeavesOthersNull", "insert into t (qty, id) values (5, 9); select * from t where id = 9",
     "id INT [9] | sym SYMBOL [\"\"] | px DOUBLE [] | qty INT [5]"},
    {"InsertVectors", "insert into t (id, qty) values (7 8, 0); exec qty from t where id > 6", "INT [0,0]"},
};
// caseName names each instance after its case, so a failing run reports the case name rather than
// a parameter index.
INSTANTIATE_TEST_SUITE_P(Statements, ModifyTest, ::testing::ValuesIn(UPDATES), caseName);

// Who may be changed: a shared value is copied first, parameters must be mutable, a function
// cannot change session variables.
const SqlCase OWNERS[] = {
    {"CopyOnChange", "u = t; update u set px = 0.0; [sum(t.px), sum(u.px)]", "DOUBLE [21,0]"},
    {"MutableParameterChangesCaller", "def f(mutable x) { update x set px = 0.0 }; f(t); exec sum(px) from t",
     "DOUBLE 0"},
    {"ImmutableParameterRefused", "def f(x) { delete from x }; f(t)",
     "!Cannot change the parameter x of f in place: declare it mutable"},
    {"LocalCopyMayChange", "def f(x) { y = select * from x; delete from y where id > 1; return rows(y) }; f(t)",
     "INT 1"},
    {"SessionVariableInsideFunctionRefused", "def f() { insert into t values (7, `d, 7.5, 70) }; f()",
     "!Cannot change t in place inside a function"},
};
// CopyOnChange needs t untouched after u is changed: t's px still sums to 1+2+3+4+5+6 = 21 while
// u's sums to 0.
INSTANTIATE_TEST_SUITE_P(Owners, ModifyTest, ::testing::ValuesIn(OWNERS), caseName);

// A refused statement raises its error and leaves t exactly as it was.
class RefusedChangeTest : public SqlSessionTest, public ::testing::WithParamInterface<SqlCase> {};

// Checks both the error and that t is unchanged.
TEST_P(RefusedChangeTest, LeavesTableUnchanged) {
    // The snapshot is the full describeValue text, with column names, types and cells. A column
    // left behind by a partly applied statement would therefore change it, as would any changed
    // cell.
    const std::string before = run("t");
    check(GetParam());
    // run catches any throw, so a script that fails here still yields a text to compare. On a
    // mismatch the script is printed.
    EXPECT_EQ(run("t"), before) << GetParam().script;
}

// Several cases fail only after an earlier part would already apply. UpdateNewColumnThenWrongType
// adds extra before the bad px. InsertLaterRowWrong has a valid first row and a STRING px in the
// second. UpdateWrongLength gives 2 values for 6 rows. The table check after each requires that
// none of those earlier parts remain in t.
const SqlCase REFUSED[] = {
    {"UpdateWithWrongType", "update t set px = \"x\"", "!Cannot write STRING values to column 'px'"},
    {"UpdateNewColumnThenWrongType", "update t set extra = 1, px = \"x\"", "!Cannot write STRING values"},
    {"UpdateUnknownName", "update t set px = nope", "!Undefined variable: nope"},
    {"UpdateWrongLength", "update t set px = 1.0 2.0", "!must give a scalar or 6 values"},
    {"UpdateSameColumnTwice", "update t set px = 1.0, px = 2.0", "!sets the column px twice"},
    {"UpdateNewColumnOfNulls", "update t set extra = NULL", "!Cannot add the column extra from NULL values"},
    {"DeleteUnknownName", "delete from t where nope > 1", "!Undefined variable: nope"},
    {"DeleteConditionNotBool", "delete from t where px", "!A where condition must give BOOL values"},
    {"InsertTooFewValues", "insert into t values (1, 2)", "!insert gives 2 values for 4 columns"},
    {"InsertWrongType", "insert into t values (\"a\", `b, 1.0, 1)", "!Cannot insert STRING values into the column id"},
    {"InsertUnknownColumn", "insert into t (id, nope) values (1, 2)", "!The table has no column named nope."},
    {"InsertLaterRowWrong", "insert into t values (7, `d, 7.5, 70), (8, `e, \"x\", 80)",
     "!Cannot insert STRING values into the column px"},
    {"TargetNotTable", "x = 1 2 3; update x set a = 1", "!must be a table"},
};
// Runs every REFUSED case through the snapshot test above rather than the plain check.
INSTANTIATE_TEST_SUITE_P(Refused, RefusedChangeTest, ::testing::ValuesIn(REFUSED), caseName);

}  // namespace
}  // namespace kva::test
