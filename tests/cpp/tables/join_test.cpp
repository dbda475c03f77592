// Joins: case tables per join, a naive reference over random small tables, refusals and
// the joiner factory.
#include <random>

#include "kva/builtins/table_functions.h"
#include "table_cases.h"

namespace kva::test {
namespace {

// Builds a STRING vector literal from comma-separated items; for example, strings("k,s") gives a
// two-element list of matching column names.
ConstantSP strings(const std::string& items) { return lit("STRING [" + items + "]"); }

// One call of a join builtin. expected is the full description of the result table in
// runJoinCases, but only a fragment of the error message in RefusedArguments.
struct JoinCase {
    const char* label;
    const char* function;
    std::vector<ConstantSP> args;
    const char* expected;
};

// Each case runs on its own: an exception becomes a failure, so the later cases still run, and
// SCOPED_TRACE tags any failure with the function and the label.
void runJoinCases(const std::vector<JoinCase>& cases) {
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(std::string(c.function) + ": " + c.label);
        try {
            EXPECT_EQ(describeTable(callBuiltin(c.function, c.args)), c.expected);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "threw: " << e.what();
        }
    }
}

// Left ids 1, 2, 3, null, 2 against right ids 2, 3, 2, null, 5: duplicates on both sides,
// a key on one side only, and null keys, which never match.
ConstantSP leftIds() { return tableOf({{"id", "INT [1,2,3,,2]"}, {"lv", "DOUBLE [10,20,30,40,50]"}}); }
// The right id column is LONG while the left one is INT, so every equality join built on these
// also checks key matching across integer widths.
ConstantSP rightIds() { return tableOf({{"id", "LONG [2,3,2,,5]"}, {"rv", "STRING [a,b,c,d,e]"}}); }

// Reading the expected rows: lj keeps each left row once, with its first match in right order, so
// both left id 2 rows take "a" and not "c". ej emits one row per matching pair, so each left id 2
// pairs with right rows 0 and 2. fj is ej with unmatched left rows kept in place (1 and null),
// then right rows no left row matched (null and 5), whose keys fill the left key column.
TEST(JoinTest, EqualityJoins) {
    // A single name serves as the key on both sides; a fourth argument, as in the named-apart
    // case, gives the right side's key names separately, matched by position.
    ConstantSP id = lit("STRING id");
    runJoinCases({
        {"first match per left row", "lj", {leftIds(), rightIds(), id},
         "id INT [1,2,3,,2] | lv DOUBLE [10,20,30,40,50] | rv STRING [\"\",\"a\",\"b\",\"\",\"a\"]"},
        {"every match in right order", "ej", {leftIds(), rightIds(), id},
         "id INT [2,2,3,2,2] | lv DOUBLE [20,20,30,50,50] | rv STRING [\"a\",\"c\",\"b\",\"a\",\"c\"]"},
        {"left rows, then right rows without a match", "fj", {leftIds(), rightIds(), id},
         "id INT [1,2,2,3,,2,2,,5] | lv DOUBLE [10,20,20,30,40,50,50,,] | "
         "rv STRING [\"\",\"a\",\"c\",\"b\",\"\",\"a\",\"c\",\"d\",\"e\"]"},
        {"an empty right table", "lj", {leftIds(), tableOf({{"id", "INT []"}, {"rv", "STRING []"}}), id},
         "id INT [1,2,3,,2] | lv DOUBLE [10,20,30,40,50] | rv STRING [\"\",\"\",\"\",\"\",\"\"]"},
        {"an empty right table", "ej", {leftIds(), tableOf({{"id", "INT []"}, {"rv", "STRING []"}}), id},
         "id INT [] | lv DOUBLE [] | rv STRING []"},
        {"an empty left table", "fj", {tableOf({{"id", "INT []"}}), rightIds(), id},
         "id INT [2,3,2,,5] | rv STRING [\"a\",\"b\",\"c\",\"d\",\"e\"]"},
        {"right matching columns named apart", "lj",
         {leftIds(), tableOf({{"rid", "INT [3]"}, {"id", "INT [7]"}}), id, lit("STRING rid")},
         "id INT [1,2,3,,2] | lv DOUBLE [10,20,30,40,50] | right_id INT [,,7,,]"},
        {"taken names get the prefix again", "lj",
         {tableOf({{"k", "INT [1]"}, {"v", "INT [2]"}}),
          tableOf({{"k", "INT [1]"}, {"v", "INT [3]"}, {"right_v", "INT [4]"}}), lit("STRING k")},
         "k INT [1] | v INT [2] | right_v INT [3] | right_right_v INT [4]"},
        {"two keys, STRING against SYMBOL", "lj",
         {tableOf({{"s", "STRING [a,a,b]"}, {"d", "DATE [2024.01.02,2024.01.03,2024.01.02]"}}),
          tableOf({{"d", "DATE [2024.01.03,2024.01.02]"}, {"s", "SYMBOL [a,b]"}, {"x", "INT [1,2]"}}), strings("s,d")},
         "s STRING [\"a\",\"a\",\"b\"] | d DATE [2024.01.02,2024.01.03,2024.01.02] | x INT [,1,2]"},
        {"numbers match by value, 0.0 and -0.0 alike", "ej",
         {tableOf({{"k", "DOUBLE [2,0.5,0]"}}), tableOf({{"k", "FLOAT [-0,2]"}, {"y", "INT [7,8]"}}), lit("STRING k")},
         "k DOUBLE [2,0] | y INT [8,7]"},
        {"decimals of different scales", "lj",
         {tableOf({{"k", "DECIMAL32.2 [1.50,2]"}}), tableOf({{"k", "DECIMAL64.3 [1.5]"}, {"y", "INT [1]"}}),
          lit("STRING k")},
         "k DECIMAL32 [1.50,2.00] | y INT [1,]"},
        {"right keys go into the left key columns", "fj",
         {tableOf({{"k", "LONG [1]"}, {"s", "STRING [a]"}, {"v", "INT [1]"}}),
          tableOf({{"s", "SYMBOL [b]"}, {"k", "INT [2]"}, {"w", "INT [9]"}}), strings("k,s")},
         "k LONG [1,2] | s STRING [\"a\",\"b\"] | v INT [1,] | w INT [,9]"},
    });
}

// Tracing the first case: left a at 5 sees right a at 4 twice, and the later row (px 4) wins. a at
// 10 takes 9 (px 3). b at 3 and at 7 both take b at 2, since 8 is after 7. a at 1 has no earlier
// row and gets nulls. The right time column comes out renamed right_t.
TEST(JoinTest, AsOfJoin) {
    // Right rows of sym a at times 4, 9, 4 and of b at 2, 8; equal times: the later row wins.
    ConstantSP left = tableOf({{"sym", "SYMBOL [a,a,b,b,a]"}, {"t", "INT [5,10,3,7,1]"}});
    // The sym column is STRING here against SYMBOL on the left, so group keys must match across
    // the two text types.
    ConstantSP right = tableOf({{"sym", "STRING [a,b,a,a,b]"}, {"t", "INT [4,2,9,4,8]"}, {"px", "INT [1,2,3,4,5]"}});
    // In the TIMESTAMP case, an equal time counts as not after, a null right time is never chosen,
    // and a null left time matches nothing.
    runJoinCases({
        {"last earlier row per group", "aj", {left, right, strings("sym,t")},
         "sym SYMBOL [\"a\",\"a\",\"b\",\"b\",\"a\"] | t INT [5,10,3,7,1] | right_t INT [4,9,2,2,] | px INT [4,3,2,2,]"},
        {"the time column alone", "aj",
         {tableOf({{"t", "TIMESTAMP [2024.01.02T09:30:00.000,2024.01.02T09:29:59.999,]"}}),
          tableOf({{"t", "TIMESTAMP [2024.01.02T09:30:00.000,,2024.01.02T09:00:00.000]"}, {"q", "INT [1,2,3]"}}),
          lit("STRING t")},
         "t TIMESTAMP [2024.01.02T09:30:00.000,2024.01.02T09:29:59.999,] | "
         "right_t TIMESTAMP [2024.01.02T09:30:00.000,2024.01.02T09:00:00.000,] | q INT [1,3,]"},
        {"null group keys match nothing", "aj",
         {tableOf({{"g", "INT [,1]"}, {"t", "INT [5,5]"}}), tableOf({{"g", "INT [,1]"}, {"t", "INT [1,2]"}}),
          strings("g,t")},
         "g INT [,1] | t INT [5,5] | right_t INT [,2]"},
    });
}

// The right side holds an array-vector column (each cell an INT vector). lj must gather its cells
// by match, and an unmatched left row gets an empty cell.
TEST(JoinTest, ArrayColumnsAreGathered) {
    // The array vector starts with no rows; the two appends give row 0 the cell [1,2] and row 1
    // the cell [3].
    VectorSP bids(Util::createArrayVector(DT_INT + ARRAY_TYPE_BASE, 0, 0, 2, 3));
    bids->append(lit("INT [1,2]"));
    bids->append(lit("INT [3]"));
    ConstantSP right(Util::createTable({"id", "bids"}, {lit("INT [1,2]"), bids}));
    // Left ids 2, 3, 1 pick right rows 1, none and 0, so the bids column should read [3], empty,
    // [1,2].
    ConstantSP joined = callBuiltin("lj", {tableOf({{"id", "INT [2,3,1]"}}), right, lit("STRING id")});
    ConstantSP column = joined->getColumn(1);
    EXPECT_EQ(column->getType(), DT_INT + ARRAY_TYPE_BASE);
    ASSERT_EQ(column->size(), 3);
    EXPECT_EQ(describe(column->get(0)), "INT [3]");
    EXPECT_EQ(column->get(1)->size(), 0);
    EXPECT_EQ(describe(column->get(2)), "INT [1,2]");
}

// Each refusal must be an IllegalArgumentException that names the called function; only a fragment
// of the message is checked. Any other exception type escapes the loop and fails the whole test.
TEST(JoinTest, RefusedArguments) {
    ConstantSP left = leftIds();
    ConstantSP right = rightIds();
    const std::vector<JoinCase> cases = {
        {"a missing column", "lj", {left, right, lit("STRING nope")}, "found no column named 'nope'"},
        {"key counts differ", "ej", {left, right, lit("STRING id"), strings("id,rv")},
         "1 matching columns for the left table but 2"},
        {"no keys", "fj", {left, right, lit("STRING []")}, "expects argument 3"},
        {"a vector for a table", "lj", {left, lit("INT [1]"), lit("STRING id")}, "expects argument 2 to be a table"},
        {"numbers against texts", "lj", {left, right, lit("STRING id"), lit("STRING rv")},
         "cannot match column 'id' of type INT with column 'rv' of type STRING"},
        {"different temporal types", "ej",
         {tableOf({{"d", "DATE [2024.01.02]"}}), tableOf({{"d", "TIMESTAMP [2024.01.02T00:00:00.000]"}}),
          lit("STRING d")},
         "cannot match column 'd' of type DATE with column 'd' of type TIMESTAMP"},
        {"a text time column", "aj", {tableOf({{"s", "STRING [a]"}}), tableOf({{"s", "STRING [a]"}}), lit("STRING s")},
         "last matching column to be temporal or numeric"},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            callBuiltin(c.function, c.args);
            // Reached only when the call returned normally, meaning the arguments were not
            // refused.
            ADD_FAILURE() << "no error";
        } catch (const IllegalArgumentException& e) {
            EXPECT_EQ(e.getFunctionName(), c.function);
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

// Random small tables against nested-loop answers. Keys: an INT with nulls and a STRING
// with nulls; the value columns hold row numbers, so every result row shows its sources.

struct RandomSide {
    // The same key values go into the table column, so the reference loops and the builtin see
    // identical data.
    std::vector<int> k;  // INT_NULL for null
    // Drawn from "", "x" and "y"; the empty text serves as the null, so sameKeys and the as-of
    // reference never match it.
    std::vector<std::string> s;
    ConstantSP table;
};

// Builds 0 to 12 rows, so empty tables occur. Keys are drawn from -1..3, with -1 turned into null.
// The value column holds the row number, and its name differs per side ("lv" or "rv"), so only k
// and s collide.
RandomSide randomSide(std::mt19937& rng, const char* value_name) {
    RandomSide side;
    const int rows = std::uniform_int_distribution<int>(0, 12)(rng);
    const char* texts[] = {"", "x", "y"};
    VectorSP k(Util::createVector(DT_INT, 0, rows));
    VectorSP s(Util::createVector(DT_STRING, 0, rows));
    VectorSP v(Util::createVector(DT_INT, 0, rows));
    for (int i = 0; i < rows; ++i) {
        const int key = std::uniform_int_distribution<int>(-1, 3)(rng);
        side.k.push_back(key < 0 ? INT_NULL : key);
        side.s.push_back(texts[std::uniform_int_distribution<int>(0, 2)(rng)]);
        k->appendInt(&side.k.back(), 1);
        s->appendString(&side.s.back(), 1);
        v->appendInt(&i, 1);
    }
    side.table = ConstantSP(Util::createTable({"k", "s", value_name}, {k, s, v}));
    return side;
}

// Renders an INT key the way rowText prints a cell: null as empty text.
std::string cell(int v) { return v == INT_NULL ? std::string() : std::to_string(v); }

// Only the left cells are checked for null: if the left key is non-null and equal, the right one
// is too, so null keys never match on either side.
bool sameKeys(const RandomSide& l, int i, const RandomSide& r, int j) {
    return l.k[i] != INT_NULL && !l.s[i].empty() && l.k[i] == r.k[j] && l.s[i] == r.s[j];
}

// One rowText per row in table order, so the comparisons check row order as well as content.
std::vector<std::string> rowsOf(const ConstantSP& table) {
    std::vector<std::string> rows;
    for (INDEX r = 0; r < table->rows(); ++r) rows.push_back(rowText(table, r));
    return rows;
}

// A fixed seed keeps failures reproducible across runs.
TEST(JoinTest, MatchesANaiveReferenceOnRandomTables) {
    std::mt19937 rng(20240102);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const RandomSide l = randomSide(rng, "lv");
        const RandomSide r = randomSide(rng, "rv");
        const int ln = static_cast<int>(l.k.size());
        const int rn = static_cast<int>(r.k.size());
        // A result row in column order k, s, lv, then the right part. For lj, ej and fj that part
        // is rv; for aj it is "right_k,rv", since the time column comes back renamed.
        auto leftRow = [&](int i, const std::string& right_value) {
            return cell(l.k[i]) + "," + l.s[i] + "," + std::to_string(i) + "," + right_value;
        };
        std::vector<std::string> lj;
        std::vector<std::string> ej;
        std::vector<std::string> fj;
        // Marks right rows that some left row matched; fj appends the rest after the left part.
        std::vector<char> matched(static_cast<std::size_t>(rn), 0);
        // ej rows come in left order, and within one left row in right order. lj takes the first
        // match index, or an empty cell if none.
        for (int i = 0; i < ln; ++i) {
            int first = -1;
            for (int j = 0; j < rn; ++j) {
                if (!sameKeys(l, i, r, j)) continue;
                if (first < 0) first = j;
                ej.push_back(leftRow(i, std::to_string(j)));
                matched[j] = 1;
            }
            lj.push_back(leftRow(i, first < 0 ? "" : std::to_string(first)));
        }
        // Builds fj by walking ej with a shared cursor e. A left row without a match gets one row
        // with an empty rv. Otherwise the loop copies the consecutive ej rows that start with this
        // row's prefix "k,s,i,". The trailing comma keeps row 1 from claiming rows of row 12, for
        // example.
        for (int i = 0, e = 0; i < ln; ++i) {
            bool any = false;
            for (int j = 0; j < rn; ++j) any |= sameKeys(l, i, r, j);
            if (!any) {
                fj.push_back(leftRow(i, ""));
                continue;
            }
            for (; e < static_cast<int>(ej.size()) && ej[e].rfind(leftRow(i, ""), 0) == 0; ++e) fj.push_back(ej[e]);
        }
        // Unmatched right rows follow with an empty lv; their own keys fill the k and s columns.
        for (int j = 0; j < rn; ++j) {
            if (!matched[j]) fj.push_back(cell(r.k[j]) + "," + r.s[j] + ",," + std::to_string(j));
        }
        // As-of on s with k as the time: the latest right time not after the left one.
        std::vector<std::string> aj;
        // For each left row, the reference picks among right rows with the same non-empty s and
        // non-null times the largest time not after the left one. Using >= makes the later row win
        // ties, and no match yields "," for the two empty cells.
        for (int i = 0; i < ln; ++i) {
            int best = -1;
            for (int j = 0; j < rn; ++j) {
                if (l.s[i].empty() || l.s[i] != r.s[j] || l.k[i] == INT_NULL || r.k[j] == INT_NULL) continue;
                if (r.k[j] <= l.k[i] && (best < 0 || r.k[j] >= r.k[best])) best = j;
            }
            aj.push_back(leftRow(i, best < 0 ? "," : cell(r.k[best]) + "," + std::to_string(best)));
        }

        // lj, ej and fj match on k then s. aj takes s,k because its last matching column is the
        // time.
        ConstantSP keys = strings("k,s");
        EXPECT_EQ(rowsOf(callBuiltin("lj", {l.table, r.table, keys})), lj);
        EXPECT_EQ(rowsOf(callBuiltin("ej", {l.table, r.table, keys})), ej);
        EXPECT_EQ(rowsOf(callBuiltin("fj", {l.table, r.table, keys})), fj);
        EXPECT_EQ(rowsOf(callBuiltin("aj", {l.table, r.table, strings("s,k")})), aj);
    }
}

// The joiner factory.

TEST(TableJoinerTest, BuildsACallOfTheJoin) {
    // create builds a call node whose callee is a variable named after the join. Constant
    // arguments become literals holding the same object (compared by pointer), while code-node
    // arguments are passed through untouched.
    TableJoinerFactoryImp factory;
    ConstantSP lj = FunctionRegistry::instance().find("lj");
    ConstantSP left = leftIds();
    ConstantSP right = rightIds();
    CodeNodeSP code = factory.create("lj", lj, {left, right, lit("STRING id")});
    ASSERT_EQ(code->kind(), NodeKind::Call);
    const auto& call = static_cast<const CallNode&>(*code);
    ASSERT_EQ(call.callee->kind(), NodeKind::Variable);
    EXPECT_EQ(static_cast<const NameNode&>(*call.callee).name, "lj");
    ASSERT_EQ(call.args.size(), 3u);
    ASSERT_EQ(call.args[0]->kind(), NodeKind::Literal);
    EXPECT_EQ(static_cast<const LiteralNode&>(*call.args[0]).value.get(), left.get());
    // Code arguments are taken as they are.
    CodeNodeSP name(new NameNode("t"));
    CodeNodeSP with_code = factory.create("ej", FunctionRegistry::instance().find("ej"), {name, right, lit("STRING id")});
    EXPECT_EQ(static_cast<const CallNode&>(*with_code).args[0].get(), name.get());
}

// Refusals surface as RuntimeException, with the exact message checked.
TEST(TableJoinerTest, RefusesUnknownJoinersAndWrongArguments) {
    TableJoinerFactoryImp factory;
    ConstantSP lj = FunctionRegistry::instance().find("lj");
    const std::vector<ConstantSP> args{leftIds(), rightIds(), lit("STRING id")};
    // Returns the message of a RuntimeException, or "no error" if create returned; any other
    // exception escapes and fails the test.
    auto messageOf = [&](const std::string& name, const ConstantSP& function, const std::vector<ConstantSP>& a) {
        try {
            factory.create(name, function, a);
        } catch (const RuntimeException& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(messageOf("xj", lj, args), "Unknown table joiner: xj.");
    // A known joiner name paired with another join's function is refused as not found, the same as
    // the null function on the next line.
    EXPECT_EQ(messageOf("ej", lj, args), "The table joiner ej was not found as a function.");
    EXPECT_EQ(messageOf("lj", ConstantSP(), args), "The table joiner lj was not found as a function.");
    // Only two arguments are passed, so the arity check fires even though the name and function
    // agree.
    EXPECT_EQ(messageOf("lj", lj, {args[0], args[1]}), "The table joiner lj expects 3 or 4 arguments, but got 2.");
}

}  // namespace
}  // namespace kva::test
