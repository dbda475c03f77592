// Table functions: building tables, schema, schema changes in place, appends and unions.
#include <functional>

#include "kva/builtins/table_functions.h"
#include "kva/container/basic_table.h"
#include "kva/container/dictionary.h"
#include "kva/container/set.h"
#include "table_cases.h"

namespace kva::test {
namespace {

// Builds a STRING vector literal from comma-separated items, such as a list of column names or
// type names.
ConstantSP strings(const std::string& items) { return lit("STRING [" + items + "]"); }

// A DT_ANY vector with one element per item; used where a builtin takes a tuple of tables or one
// row of scalars.
ConstantSP tupleOf(const std::vector<ConstantSP>& items) {
    VectorSP tuple(Util::createVector(DT_ANY, 0, static_cast<INDEX>(items.size())));
    for (const ConstantSP& item : items) tuple->append(item);
    return tuple;
}

// An INT vector of raw type codes, for the addColumn form that takes codes instead of type names.
ConstantSP intCodes(const std::vector<int>& codes) {
    VectorSP v(Util::createVector(DT_INT, 0, static_cast<INDEX>(codes.size())));
    for (int c : codes) v->appendInt(&c, 1);
    return v;
}

// Building tables.

struct BuildCase {
    const char* label;
    std::vector<ConstantSP> args;
    std::vector<std::string> names;  // empty: through the registered function
    const char* expected;
};

// With no names the case goes through the registered "table" builtin; otherwise makeTable receives
// the names directly.
ConstantSP build(const BuildCase& c) {
    return c.names.empty() ? callBuiltin("table", c.args) : makeTable(c.args, c.names);
}

// Default names are colN by argument position and skip names already taken: with names {"",
// "col0"}, the first column cannot take col0 and gets col1. A table argument brings its own names,
// a dictionary's keys name its columns, and a scalar repeats to the length of the vectors. In the
// schema form, capacity:size 10:2 gives two null rows, and types may be names, numeric codes or
// DECIMAL64(2).
TEST(TableBuildTest, CaseTable) {
    DictionarySP dict(new Dictionary(DT_STRING, 0, DT_ANY, 0, true));
    dict->set(lit("STRING a"), lit("INT [1,2]"));
    dict->set(lit("STRING b"), lit("STRING x"));
    const std::vector<BuildCase> cases = {
        {"vectors and a repeated scalar", {lit("INT [1,,3]"), lit("STRING x")}, {},
         "col0 INT [1,,3] | col1 STRING [\"x\",\"x\",\"x\"]"},
        {"scalars alone make one row", {lit("INT 5"), lit("DATE 2024.01.02")}, {},
         "col0 INT [5] | col1 DATE [2024.01.02]"},
        {"names from the caller", {lit("INT [1,2]"), lit("DOUBLE [1.5,]")}, {"id", "px"},
         "id INT [1,2] | px DOUBLE [1.5,]"},
        {"default names skip given ones", {lit("INT [1]"), lit("INT [2]")}, {"", "col0"}, "col1 INT [1] | col0 INT [2]"},
        {"a table brings its names", {tableOf({{"a", "INT [1,2]"}}), lit("DOUBLE [3,4]")}, {},
         "a INT [1,2] | col1 DOUBLE [3,4]"},
        {"a dictionary names its columns", {dict}, {}, "a INT [1,2] | b STRING [\"x\",\"x\"]"},
        {"a matrix gives its columns", {matrixLit(2, 2, "INT [1,2,3,4]")}, {}, "col0 INT [1,2] | col1 INT [3,4]"},
        {"capacity:size with type names",
         {ConstantSP(Util::createPair(lit("INT 10"), lit("INT 2"))), strings("id,px"), strings("INT,DOUBLE")}, {},
         "id INT [,] | px DOUBLE [,]"},
        {"type codes, symbols and decimals",
         {ConstantSP(Util::createPair(lit("INT 0"), lit("INT 0"))), strings("id,s,d"),
          tupleOf({lit("INT " + std::to_string(DT_INT)), lit("STRING SYMBOL"), lit("STRING DECIMAL64(2)")})},
         {}, "id INT [] | s SYMBOL [] | d DECIMAL64 []"},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            EXPECT_EQ(describeTable(build(c)), c.expected);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "threw: " << e.what();
        }
    }
}

// The schema form must keep the decimal scale from the type name; size 1 gives one null row to
// check.
TEST(TableBuildTest, SchemaFormKeepsDecimalScale) {
    ConstantSP t = callBuiltin("table", {ConstantSP(Util::createPair(lit("INT 4"), lit("INT 1"))), strings("d"),
                                         strings("DECIMAL32(3)")});
    EXPECT_EQ(static_cast<Table&>(*t).columnScaleAt(0), 3);
    EXPECT_TRUE(t->getColumn(0)->isNull(0));
}

// The table must not share storage with its argument: setting v[0] after the call leaves the
// column at [1,2].
TEST(TableBuildTest, ColumnsAreCopiesOfTheArguments) {
    ConstantSP v = lit("INT [1,2]");
    ConstantSP t = callBuiltin("table", {v});
    v->set(0, lit("INT 9"));
    EXPECT_EQ(describeTable(t), "col0 INT [1,2]");
}

// argumentErrorOf returns empty text on any other outcome, and find then misses the fragment, so
// such a case fails twice over.
TEST(TableBuildTest, RefusedArguments) {
    const std::vector<BuildCase> cases = {
        {"vectors of different lengths", {lit("INT [1,2]"), lit("INT [1]")}, {}, "different lengths"},
        {"VOID values", {lit("INT [1]"), lit("VOID NULL")}, {}, "VOID"},
        {"a set", {ConstantSP(Util::createSet(DT_INT, nullptr, 0))}, {}, "expects argument 1"},
        {"an unknown type name", {ConstantSP(Util::createPair(lit("INT 1"), lit("INT 0"))), strings("a"), strings("FOO")},
         {}, "expects argument 3"},
        {"a decimal scale out of range",
         {ConstantSP(Util::createPair(lit("INT 1"), lit("INT 0"))), strings("a"), strings("DECIMAL32(12)")}, {},
         "expects argument 3"},
        {"names and types differ in count",
         {ConstantSP(Util::createPair(lit("INT 1"), lit("INT 0"))), strings("a,b"), strings("INT")}, {},
         "2 column names but 1 column types"},
        {"two tables with one column name", {tableOf({{"a", "INT [1]"}}), tableOf({{"a", "INT [2]"}})}, {},
         "Duplicate column name: a."},
        {"names for fewer arguments", {lit("INT [1]"), lit("INT [2]")}, {"a"}, "1 column names for 2 arguments"},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string message = argumentErrorOf([&] { return build(c); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

// schema returns an object whose colDefs member is a table with name, typeString, typeInt and
// extra columns. extra is 2 for the DECIMAL32(2) column and 0 for the others.
TEST(TableSchemaTest, ColumnNamesAndColumnDefinitions) {
    ConstantSP t = tableOf({{"id", "INT [1]"}, {"d", "DECIMAL32.2 [1.5]"}, {"s", "SYMBOL [a]"}});
    EXPECT_EQ(describe(callBuiltin("columnNames", {t})), "STRING [\"id\",\"d\",\"s\"]");
    ConstantSP schema = callBuiltin("schema", {t});
    ConstantSP defs = schema->getMember("colDefs");
    ASSERT_TRUE(defs && defs->isTable());
    EXPECT_EQ(describe(defs->getMember("name")), "STRING [\"id\",\"d\",\"s\"]");
    EXPECT_EQ(describe(defs->getMember("typeString")), "STRING [\"INT\",\"DECIMAL32(2)\",\"SYMBOL\"]");
    ConstantSP codes = defs->getMember("typeInt");
    EXPECT_EQ(codes->getInt(0), DT_INT);
    EXPECT_EQ(codes->getInt(1), DT_DECIMAL32);
    EXPECT_EQ(codes->getInt(2), DT_SYMBOL);
    EXPECT_EQ(describe(defs->getMember("extra")), "INT [0,2,0]");
}

// Changes in place. Every case runs on a fresh copy of one small table.

ConstantSP sampleTable() { return tableOf({{"id", "INT [1,2]"}, {"px", "DOUBLE [1.5,2.5]"}, {"sym", "STRING [a,b]"}}); }

// sampleTable's description, checked first in CaseTable so that a fixture change shows up there
// rather than in every case.
constexpr const char* SAMPLE = "id INT [1,2] | px DOUBLE [1.5,2.5] | sym STRING [\"a\",\"b\"]";

struct ChangeCase {
    const char* function;
    std::vector<ConstantSP> rest;  // the arguments after the table
    const char* result;            // nullptr: the table itself comes back
    const char* table_after;
};

// The table always comes first, so each change function receives it and then its own arguments.
std::vector<ConstantSP> withTable(const ConstantSP& table, const std::vector<ConstantSP>& rest) {
    std::vector<ConstantSP> args{table};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

// rename! applies all renames at once: swapping px and id succeeds. A single list renames the
// leading columns in order. reorderColumns! moves the listed columns to the front and keeps the
// rest in their order. append! of a table goes by position, converting LONG, INT and SYMBOL into
// the target types; a tuple appends one row. tableInsert returns the number of rows inserted.
TEST(TableChangeTest, CaseTable) {
    ASSERT_EQ(describeTable(sampleTable()), SAMPLE);
    const std::vector<ChangeCase> cases = {
        {"addColumn", {strings("qty,flag"), strings("LONG,BOOL")}, nullptr,
         "id INT [1,2] | px DOUBLE [1.5,2.5] | sym STRING [\"a\",\"b\"] | qty LONG [,] | flag BOOL [,]"},
        // The new columns first hold placeholder names; these collide with them.
        {"addColumn", {strings("col4,col3"), intCodes({DT_INT, DT_DOUBLE})}, nullptr,
         "id INT [1,2] | px DOUBLE [1.5,2.5] | sym STRING [\"a\",\"b\"] | col4 INT [,] | col3 DOUBLE [,]"},
        {"addColumn", {lit("STRING d"), lit("STRING DECIMAL64(3)")}, nullptr,
         "id INT [1,2] | px DOUBLE [1.5,2.5] | sym STRING [\"a\",\"b\"] | d DECIMAL64 [,]"},
        {"dropColumns!", {lit("STRING px")}, nullptr, "id INT [1,2] | sym STRING [\"a\",\"b\"]"},
        {"dropColumns!", {strings("sym,id")}, nullptr, "px DOUBLE [1.5,2.5]"},
        {"rename!", {lit("STRING id"), lit("STRING key")}, nullptr,
         "key INT [1,2] | px DOUBLE [1.5,2.5] | sym STRING [\"a\",\"b\"]"},
        {"rename!", {strings("px,id"), strings("id,px")}, nullptr,
         "px INT [1,2] | id DOUBLE [1.5,2.5] | sym STRING [\"a\",\"b\"]"},
        {"rename!", {strings("a,b")}, nullptr, "a INT [1,2] | b DOUBLE [1.5,2.5] | sym STRING [\"a\",\"b\"]"},
        {"reorderColumns!", {strings("sym")}, nullptr, "sym STRING [\"a\",\"b\"] | id INT [1,2] | px DOUBLE [1.5,2.5]"},
        {"reorderColumns!", {strings("px,sym")}, nullptr,
         "px DOUBLE [1.5,2.5] | sym STRING [\"a\",\"b\"] | id INT [1,2]"},
        {"append!", {tableOf({{"k", "LONG [3]"}, {"p", "INT [4]"}, {"s", "SYMBOL [c]"}})}, nullptr,
         "id INT [1,2,3] | px DOUBLE [1.5,2.5,4] | sym STRING [\"a\",\"b\",\"c\"]"},
        {"append!", {tupleOf({lit("INT 3"), lit("DOUBLE NULL"), lit("STRING c")})}, nullptr,
         "id INT [1,2,3] | px DOUBLE [1.5,2.5,] | sym STRING [\"a\",\"b\",\"c\"]"},
        {"tableInsert", {lit("INT [3,4]"), lit("DOUBLE [3.5,4.5]"), strings("c,d")}, "INT 2",
         "id INT [1,2,3,4] | px DOUBLE [1.5,2.5,3.5,4.5] | sym STRING [\"a\",\"b\",\"c\",\"d\"]"},
        {"tableInsert", {tableOf({{"x", "INT []"}, {"y", "DOUBLE []"}, {"z", "STRING []"}})}, "INT 0", SAMPLE},
    };
    for (const ChangeCase& c : cases) {
        // A fresh table per case keeps the cases independent of one another.
        ConstantSP t = sampleTable();
        SCOPED_TRACE(std::string(c.function) + " -> " + c.table_after);
        try {
            ConstantSP r = callBuiltin(c.function, withTable(t, c.rest));
            // With no expected result, the function must return the very table it changed, checked
            // by pointer.
            if (c.result == nullptr)
                EXPECT_EQ(r.get(), t.get());
            else
                EXPECT_EQ(describe(r), c.result);
            EXPECT_EQ(describeTable(t), c.table_after);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "threw: " << e.what();
        }
    }
}

// One call expected to be refused: the arguments after the table, and a fragment of the expected
// message.
struct RefusedChange {
    const char* function;
    std::vector<ConstantSP> rest;
    const char* fragment;
};

// Each refusal names the function and leaves the table exactly as it was.
void expectRefusedAndUnchanged(const std::vector<RefusedChange>& cases, const std::function<ConstantSP()>& fixture,
                               const std::string& before) {
    // The fixture is rebuilt for each case, and the description is compared after each refusal.
    // This catches partial changes, such as dropping id before failing on nope, or renaming id
    // before px clashes.
    for (const RefusedChange& c : cases) {
        SCOPED_TRACE(std::string(c.function) + ": " + c.fragment);
        ConstantSP t = fixture();
        try {
            callBuiltin(c.function, withTable(t, c.rest));
            ADD_FAILURE() << "no error";
        } catch (const IllegalArgumentException& e) {
            EXPECT_EQ(e.getFunctionName(), c.function);
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "wrong exception: " << e.what();
        }
        // Checked whatever happened above, including a call that returned or threw the wrong
        // exception type.
        EXPECT_EQ(describeTable(t), before);
    }
}

TEST(TableChangeTest, RefusalsLeaveTheTableUnchanged) {
    expectRefusedAndUnchanged(
        {
            {"addColumn", {lit("STRING px"), lit("STRING INT")}, "already has it"},
            {"addColumn", {strings("q,q"), strings("INT,INT")}, "two columns the name 'q'"},
            {"addColumn", {strings("q"), strings("FOO")}, "expects argument 3"},
            {"addColumn", {strings("q,r"), strings("INT")}, "2 column names but 1 column types"},
            {"addColumn", {strings("q"), strings("VOID")}, "expects argument 3"},
            {"dropColumns!", {strings("nope")}, "no column named 'nope'"},
            {"dropColumns!", {strings("id,nope")}, "no column named 'nope'"},
            {"dropColumns!", {strings("id,px,sym")}, "every column"},
            {"dropColumns!", {lit("INT 1")}, "expects argument 2"},
            {"rename!", {lit("STRING id"), lit("STRING px")}, "two columns the name 'px'"},
            {"rename!", {strings("a,b,c,d")}, "4 names for a table of 3 columns"},
            {"rename!", {strings("sym,id")}, "two columns the name 'sym'"},
            {"rename!", {strings("id,px"), strings("x")}, "2 old names but 1 new names"},
            {"rename!", {lit("STRING id"), lit("STRING ")}, "not empty"},
            {"reorderColumns!", {strings("id,id")}, "got the column 'id' twice"},
            {"append!", {tableOf({{"id", "INT [3]"}, {"px", "DOUBLE [1]"}})}, "2 columns"},
            {"append!", {tupleOf({lit("STRING x"), lit("DOUBLE 1"), lit("STRING c")})},
             "Cannot append STRING values to column 'id'"},
            {"tableInsert", {lit("INT [3,4]"), lit("DOUBLE [1]"), strings("x,y")}, "rows"},
        },
        sampleTable, SAMPLE);
}

// Each change function must refuse a table marked read-only and mention it in the message, leaving
// the content as before.
TEST(TableChangeTest, ReadOnlyTablesRefuseEveryChange) {
    auto fixture = [] {
        ConstantSP t = sampleTable();
        static_cast<BasicTable&>(*t).setReadOnly(true);
        return t;
    };
    expectRefusedAndUnchanged(
        {
            {"addColumn", {lit("STRING q"), lit("STRING INT")}, "read-only"},
            {"dropColumns!", {lit("STRING px")}, "read-only"},
            {"rename!", {lit("STRING px"), lit("STRING q")}, "read-only"},
            {"reorderColumns!", {lit("STRING px")}, "read-only"},
            {"append!", {tupleOf({lit("INT 3"), lit("DOUBLE 1"), lit("STRING c")})}, "read-only"},
            {"tableInsert", {lit("INT 3"), lit("DOUBLE 1"), lit("STRING c")}, "read-only"},
        },
        fixture, SAMPLE);
}

// Appending a table or vector to itself must add exactly the rows present before the call, so the
// row count doubles once; tableInsert with the table's own columns reports 2.
TEST(TableChangeTest, AppendingATableOrVectorToItself) {
    ConstantSP t = sampleTable();
    callBuiltin("append!", {t, t});
    EXPECT_EQ(describeTable(t),
              "id INT [1,2,1,2] | px DOUBLE [1.5,2.5,1.5,2.5] | sym STRING [\"a\",\"b\",\"a\",\"b\"]");
    ConstantSP u = sampleTable();
    EXPECT_EQ(describe(callBuiltin("tableInsert", {u, u->getColumn(0), u->getColumn(1), u->getColumn(2)})), "INT 2");
    EXPECT_EQ(describe(u->getColumn(0)), "INT [1,2,1,2]");
    ConstantSP v = lit("INT [1,2]");
    callBuiltin("append!", {v, v});
    EXPECT_EQ(describe(v), "INT [1,2,1,2]");
}

// append! on a vector returns that same vector and accepts both a scalar and a vector. A value of
// another type is refused with the vector unchanged, and a scalar as the target is refused as
// argument 1.
TEST(TableChangeTest, AppendToVectors) {
    ConstantSP v = lit("INT [1,2]");
    EXPECT_EQ(callBuiltin("append!", {v, lit("INT 3")}).get(), v.get());
    callBuiltin("append!", {v, lit("INT [4,]")});
    EXPECT_EQ(describe(v), "INT [1,2,3,4,]");
    const std::string message = argumentErrorOf([&] { return callBuiltin("append!", {v, lit("STRING a")}); });
    EXPECT_NE(message.find("cannot append STRING values to a INT vector"), std::string::npos) << message;
    EXPECT_EQ(describe(v), "INT [1,2,3,4,]");
    EXPECT_NE(argumentErrorOf([] { return callBuiltin("append!", {lit("INT 1"), lit("INT 2")}); }).find("argument 1"),
              std::string::npos);
}

// unionAll.

struct UnionCase {
    const char* label;
    std::vector<ConstantSP> args;
    const char* expected;
};

// By position, names come from the first table and numbers widen (INT with LONG gives LONG, FLOAT
// into DOUBLE). With true, columns are matched by name against the first table: missing ones
// become null and extra ones are dropped. A decimal column takes integers at its scale, whichever
// side comes first. The tuple form takes the tables as one argument plus the optional flag.
TEST(UnionAllTest, CaseTable) {
    ConstantSP a = tableOf({{"id", "INT [1]"}, {"px", "DOUBLE [1.5]"}});
    ConstantSP b = tableOf({{"k", "LONG [2]"}, {"p", "INT [3]"}});
    ConstantSP c = tableOf({{"id", "SHORT [4,5]"}, {"px", "FLOAT [0.5,]"}});
    // The backtest's multi-asset summary: an empty wide table, then one group's rows by name.
    ConstantSP wide = tableOf({{"sym", "STRING []"}, {"assetType", "INT []"}, {"px", "DOUBLE []"}});
    // Placed first in the by-name tuple case, so its columns define the result, while the empty
    // wide table adds no rows and its assetType is dropped.
    ConstantSP group = tableOf({{"px", "DOUBLE [2.5,3]"}, {"sym", "SYMBOL [x,y]"}, {"extra", "INT [7,8]"}});
    const std::vector<UnionCase> cases = {
        {"by position, numbers widen", {a, b}, "id LONG [1,2] | px DOUBLE [1.5,3]"},
        {"a tuple of three", {tupleOf({a, b, c}), lit("BOOL false")}, "id LONG [1,2,4,5] | px DOUBLE [1.5,3,0.5,]"},
        {"by name, missing columns null, extra ones dropped", {wide, group, lit("BOOL true")},
         "sym STRING [\"x\",\"y\"] | assetType INT [,] | px DOUBLE [2.5,3]"},
        {"by name over a tuple", {tupleOf({group, wide}), lit("BOOL true")},
         "px DOUBLE [2.5,3] | sym SYMBOL [\"x\",\"y\"] | extra INT [7,8]"},
        {"texts keep the first type",
         {tableOf({{"s", "SYMBOL [a]"}}), tableOf({{"t", "STRING [b]"}})}, "s SYMBOL [\"a\",\"b\"]"},
        {"a decimal column holds integers",
         {tableOf({{"d", "DECIMAL32.2 [1.25]"}}), tableOf({{"d", "INT [2]"}})}, "d DECIMAL32 [1.25,2.00]"},
        {"integers meet a decimal", {tableOf({{"d", "INT [2]"}}), tableOf({{"d", "DECIMAL32.2 [1.25]"}})},
         "d DECIMAL32 [2.00,1.25]"},
        {"one table in a tuple", {tupleOf({a})}, "id INT [1] | px DOUBLE [1.5]"},
    };
    for (const UnionCase& u : cases) {
        SCOPED_TRACE(u.label);
        try {
            EXPECT_EQ(describeTable(callBuiltin("unionAll", u.args)), u.expected);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "threw: " << e.what();
        }
    }
    // The inputs are left alone.
    EXPECT_EQ(describeTable(a), "id INT [1] | px DOUBLE [1.5]");
    EXPECT_EQ(describeTable(wide), "sym STRING [] | assetType INT [] | px DOUBLE []");
}

// Each refusal must be an IllegalArgumentException whose message contains the fragment. For
// example, three arguments with a tuple are refused, and a lone table lacks its second argument.
TEST(UnionAllTest, RefusedArguments) {
    ConstantSP a = tableOf({{"id", "INT [1]"}, {"px", "DOUBLE [1.5]"}});
    const std::vector<UnionCase> cases = {
        {"widths differ by position", {a, tableOf({{"id", "INT [1]"}})}, "a table of 1 columns after a table of 2"},
        {"dates and texts", {tableOf({{"d", "DATE [2024.01.02]"}}), tableOf({{"d", "STRING [x]"}})},
         "cannot put STRING values of column 'd' into a column of type DATE"},
        {"a tuple holding a vector", {tupleOf({a, lit("INT [1]")})}, "expects argument 1 to be a tuple of tables"},
        {"an empty tuple", {tupleOf({})}, "non-empty tuple"},
        {"a tuple and two more", {tupleOf({a}), lit("BOOL true"), lit("BOOL true")}, "not three arguments"},
        {"one table alone", {a}, "expects argument 2"},
        {"a vector", {lit("INT [1]")}, "expects argument 1"},
    };
    for (const UnionCase& u : cases) {
        SCOPED_TRACE(u.label);
        const std::string message = argumentErrorOf([&] { return callBuiltin("unionAll", u.args); });
        EXPECT_NE(message.find(u.expected), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace kva::test
