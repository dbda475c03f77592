// Scripts end to end: each case is a script and the value it gives, as "<TYPE> <print form>".
#include "runtime_fixture.h"

namespace kva::test {
namespace {

// expected is in describe()'s form: type name, a space, then the print form.
struct ScriptCase {
    const char* name;
    const char* script;
    const char* expected;
};

class ScriptValueTest : public SessionTest, public ::testing::WithParamInterface<ScriptCase> {
protected:
    // Starts the runtime once for the whole suite; each case still gets a fresh session.
    static void SetUpTestSuite() { KelvadbLib::initializeRuntime(0, nullptr); }
};

TEST_P(ScriptValueTest, GivesExpectedValue) {
    const ScriptCase& c = GetParam();
    // The script is printed with a failure so the failing case is easy to find.
    EXPECT_EQ(run(c.script), c.expected) << c.script;
}

// Each array is instantiated under its own prefix, so names need to be unique only within one
// array.
std::string caseName(const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; }

// Literals of every kind and the containers the language writes directly.
const ScriptCase LITERALS[] = {
    {"ShortLongFloat", "[1h$INT, 1l$INT, (1.5f * 2)$INT]", "INT [1,1,3]"},
    {"CharAndSymbol", "('a', `sym)", "ANY (a,\"sym\")"},
    {"TemporalAndDuration", "(2024.01M, 13:30m, 5m, 2024.01.02 + 1)", "ANY (2024.01M,13:30m,5m,2024.01.03)"},
    {"TypedNull", "[00i, 1]", "INT [,1]"},
    {"SpaceSeparatedVector", "1 2 3", "INT [1,2,3]"},
    {"VectorWidensNumbers", "[1h, 2, 2.5]", "DOUBLE [1,2,2.5]"},
    {"VectorNullTakesItsType", "[2024.01.02, NULL]", "DATE [2024.01.02,]"},
    {"VectorOfMixedIsAny", "[1, \"a\"]", "ANY (1,\"a\")"},
    {"VectorOfExpressions", "x = 2; [x, x * 2, -x]", "INT [2,4,-2]"},
    {"EmptyVectorIsAny", "[]", "ANY ()"},
    {"AscendingRange", "1..4", "INT [1,2,3,4]"},
    {"DescendingRange", "3..1", "INT [3,2,1]"},
    {"LongRange", "1l..3", "LONG [1,2,3]"},
    {"DateRange", "2024.01.30..2024.02.01", "DATE [2024.01.30,2024.01.31,2024.02.01]"},
    {"Pair", "1:3", "INT 1 : 3"},
    {"Tuple", "(1, \"a\", 2.5)", "ANY (1,\"a\",2.5)"},
    {"OneElementTuple", "(7,)", "ANY (7)"},
    {"DictionaryLiteral", "d = {\"a\": 1, \"b\": 2}; d", "INT a->1\nb->2"},
    {"DictionaryOfMixedValues", "d = {1: \"one\", 2: 2.5}; d[1] + string(d[2])", "STRING one2.5"},
    {"DictionaryWithTemporalKey", "f = x -> x; d = {09:31:00: f}; d[09:31:00](5)", "INT 5"},
    {"TypeNameIsItsCode", "INT", "INT 4"},
};
// Worked values: "[00i, 1]" prints "INT [,1]" because a null prints as nothing; "[1h, 2, 2.5]"
// widens to DOUBLE; a typed null in a vector takes the vector's type, as in DATE [2024.01.02,].
// Ranges include both ends and count down when the start is larger, and the date range crosses the
// month end. A dictionary prints one key->value per line, with the value type as its type. A type
// name such as INT evaluates to its code, 4.
INSTANTIATE_TEST_SUITE_P(Literals, ScriptValueTest, ::testing::ValuesIn(LITERALS), caseName);

// Operators: integer division floors, \ is the true ratio, && and || stop early on a
// scalar that decides the result.
const ScriptCase OPERATORS[] = {
    {"FloorDivision", "(7 / 2, -7 / 2, 7 \\ 2)", "ANY (3,-4,3.5)"},
    {"ModuloTakesDivisorSign", "[7 % -3, -7 % 3]", "INT [-2,2]"},
    {"DivisionByZeroIsNull", "(1 / 0, 1 \\ 0)", "ANY (,)"},
    {"VectorBroadcast", "1 2 3 * 2 + 1", "INT [3,5,7]"},
    {"Comparison", "(3 == 3.0, 2 > 1 && 3 > 2, !true)", "ANY (true,true,false)"},
    {"NegatedVector", "-(1 2 3)", "INT [-1,-2,-3]"},
    {"AndStopsOnFalse", "false && undefinedName", "BOOL false"},
    {"OrStopsOnTrue", "true || undefinedName", "BOOL true"},
    {"LogicOnVectors", "(1 0 1) && (1 1 0)", "BOOL [true,false,false]"},
    {"CastToType", "1 2 3$DOUBLE \\ 2", "DOUBLE [0.5,1,1.5]"},
    {"CastText", "\"12\"$INT + 1", "INT 13"},
    {"Indexing", "x = 10 20 30 40; (x[1], x[1:3], x[x > 15])", "ANY (20,[20,30],[20,30,40])"},
    {"DictionaryIndexing", "d = {\"a\": 1}; (d[\"a\"], d.a)", "ANY (1,1)"},
    {"PrecedenceOfRangeAndArithmetic", "sum(1..3 * 2)", "LONG 12"},
};
INSTANTIATE_TEST_SUITE_P(Operators, ScriptValueTest, ::testing::ValuesIn(OPERATORS), caseName);

// Calls in every form, user functions, defaults, omitted arguments, partial application.
const ScriptCase FUNCTIONS[] = {
    {"SumOfSquares", "x = 1..10; sum(x * x)", "LONG 385"},
    {"MethodCall", "x = 1 2 3; x.sum()", "LONG 6"},
    {"InfixCall", "def plus(a, b) { return a + b }; 1 plus 2", "INT 3"},
    {"Defaults", "def g(a, b = 2) { return a * 10 + b }; [g(1), g(1, 5)]", "INT [12,15]"},
    {"OmittedArgumentTakesDefault", "def f(a, b = 5, c) { return a + b + c }; f(1, , 3)", "INT 9"},
    {"AllDefaults", "def g(a = 1, b = 2) { return a * 10 + b }; [g(), g(, 7)]", "INT [12,17]"},
    {"Recursion", "def fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2) }; fib(20)", "INT 6765"},
    {"AnonymousDef", "f = def(a, b) { return a * b }; f(6, 7)", "INT 42"},
    {"Lambda", "(x -> x * 2)(21)", "INT 42"},
    {"TwoParameterLambda", "((a, b) -> a - b)(10, 3)", "INT 7"},
    {"FunctionWithoutReturnGivesNothing", "def f(x) { y = x }; isVoid(f(1))", "BOOL true"},
    {"PartialFixesLaterArgument", "def f(a, b) { return a - b }; g = f{, 10}; g(15)", "INT 5"},
    {"PartialFixesFirstArgument", "def f(a, b) { return a - b }; g = f{10}; g(3)", "INT 7"},
    {"PartialOfBuiltin", "addTen = add{10}; addTen(5)", "INT 15"},
    {"TableColumnsTakeArgumentNames", "qty = 1 2 3; t = table(qty, qty * 2 as doubled); t.doubled - t.qty",
     "INT [1,2,3]"},
    {"FunctionsAsValues", "def twice(f, x) { return f(f(x)) }; twice(x -> x * 3, 2)", "INT 18"},
    {"FunctionSeesSessionVariables", "base = 100; def f(x) { return base + x }; f(1)", "INT 101"},
    {"LocalDoesNotLeak", "y = 1; def f() { y = 2; return y }; [f(), y]", "INT [2,1]"},
    {"ReturnFromNestedBlocks", "def f(x) { for (i in 1..10) { if (i == x) { return i * 100 } }; return -1 }; [f(3), f(20)]",
     "INT [300,-1]"},
    {"VariableHoldingFunctionComesFirst", "sum = x -> 42; sum(1 2 3)", "INT 42"},
    {"ReturnAtTopLevel", "return 5; 6", "INT 5"},
};
// Worked values: f(1, , 3) leaves b at its default, so 1 + 5 + 3 = 9; f{, 10} fixes b, so g(15) =
// 15 - 10 = 5, while f{10} fixes a, so g(3) = 10 - 3 = 7. A variable named sum holding a lambda is
// found before the built-in, giving 42. sum of INT values gives LONG: 1² + ... + 10² = 385. In
// twice(x -> x * 3, 2), 2 becomes 6, then 18. A top-level return ends the script, so the 6 after
// it never runs.
INSTANTIATE_TEST_SUITE_P(Functions, ScriptValueTest, ::testing::ValuesIn(FUNCTIONS), caseName);

// Values are shared until changed: changing one variable never shows through another, except
// through a mutable parameter.
const ScriptCase VALUES[] = {
    {"AssignmentDoesNotAlias", "a = 1 2 3; b = a; b[0] = 9; a", "INT [1,2,3]"},
    {"MutableParameterChangesCaller", "def setFirst(mutable v, x) { v[0] = x }; a = 1 2 3; setFirst(a, 9); a",
     "INT [9,2,3]"},
    {"MutableParameterSparesOtherNames", "def setFirst(mutable v) { v[0] = 0 }; a = 1 2 3; b = a; setFirst(a); b",
     "INT [1,2,3]"},
    {"MutableDefaultIsFreshPerCall", "def f(mutable v = 1 2) { v[0] = v[0] + 1; return v[0] }; [f(), f()]",
     "INT [2,2]"},
    {"ParameterMayBeRebound", "def f(x) { x = x + 1; x[0] = 0; return x }; a = 1 2; (f(a), a)",
     "ANY ([0,3],[1,2])"},
    {"DictionaryChangedInPlace", "d = {\"a\": 1, \"b\": 2}; d[\"c\"] = 3; d[\"a\"] = 10; d.b = 20; d",
     "INT a->10\nb->20\nc->3"},
    {"DictionaryThroughMutableParameter", "def tag(mutable d) { d[\"seen\"] = true }; d = {\"x\": false}; tag(d); d",
     "BOOL x->false\nseen->true"},
    {"NestedElementAssignment", "t = (1 2, 3 4); u = t; t[0][1] = 9; (t, u)", "ANY (([1,9],[3,4]),([1,2],[3,4]))"},
    {"CompoundAssignOnElement", "v = 1 2 3; v[1] += 10; v", "INT [1,12,3]"},
    {"MultipleAssignmentSwaps", "a, b = 1, 2; a, b = b, a; a * 10 + b", "INT 21"},
    {"MultipleAssignmentFromVector", "a, b, c = 7 8 9; c", "INT 9"},
    {"CompoundAssignKeepsSharedScalar", "a = 1; b = a; a += 1; [a, b]", "INT [2,1]"},
    {"LiteralSurvivesLoop", "for (k in 1..3) { s = 0; s += k }; s", "INT 3"},
    {"LoopVariableKeptPerIteration", "t = (0, 0, 0); for (i in 0..2) { t[i] = i }; t", "ANY (0,1,2)"},
    {"TemporaryReuseSparesOperand", "x = 5; y = x * 2 + 1; [x, y]", "INT [5,11]"},
};
// Worked values: in ParameterMayBeRebound, x = x + 1 makes a new [2,3], x[0] = 0 turns it into
// [0,3], and a stays [1,2]. A mutable default starts from 1 2 on every call, so both calls return
// 2. In LiteralSurvivesLoop, s is reset to 0 each pass and ends as 0 + 3 = 3; if s += k changed
// the literal 0 itself, the passes would start from 0, 1 and 3 and give 6. The swap leaves a = 2
// and b = 1, so 21.
INSTANTIATE_TEST_SUITE_P(Values, ScriptValueTest, ::testing::ValuesIn(VALUES), caseName);

// Control flow, try/catch/throw.
const ScriptCase CONTROL[] = {
    {"IfElseChain", "def sign(x) { if (x > 0) return 1 else if (x < 0) return -1 else return 0 }; [sign(5), sign(-2), sign(0)]",
     "INT [1,-1,0]"},
    {"ContinueAndBreak", "x = 0; for (i in 1..10) { if (i == 2) continue; if (i == 5) break; x += i }; x", "INT 8"},
    {"BreakLeavesInnerLoopOnly", "n = 0; for (i in 1..3) { for (j in 1..3) { if (j == 2) break; n += 1 } }; n",
     "INT 3"},
    {"CStyleFor", "s = 0; for (i = 0; i < 5; i += 1) { s += i }; s", "INT 10"},
    {"While", "i = 1; while (i < 100) { i *= 3 }; i", "INT 243"},
    {"DoWhileRunsOnce", "i = 10; do { i += 1 } while (i < 5); i", "INT 11"},
    {"ForOverTuple", "s = \"\"; for (k in (1, \"a\", 2.5)) { s = s + string(k) }; s", "STRING 1a2.5"},
    {"ForOverDictionaryKeys", "s = \"\"; for (k in {\"p\": 1, \"q\": 2}) { s = s + k }; s", "STRING pq"},
    {"ForOverScalarRunsOnce", "n = 0; for (k in 42) { n += k }; n", "INT 42"},
    {"EmptyRangeOfOneElement", "n = 0; for (k in 5..5) { n += 1 }; n", "INT 1"},
    {"CatchEngineError", "try { 1 + \"a\" } catch (e) { m = e }; m",
     "STRING Incompatible operand types for add: INT and STRING"},
    {"CatchThrownText", "try { throw \"boom\" } catch (e) { m = e }; m", "STRING boom"},
    {"CatchWithoutVariable", "r = 0; try { undefinedName } catch { r = 1 }; r", "INT 1"},
    {"CatchInsideFunction", "def safe(x) { try { return 10 / x + undefinedName } catch (e) { return -1 } }; safe(2)",
     "INT -1"},
    {"RethrowFromHandler", "try { try { throw \"inner\" } catch (e) { throw e + \"!\" } } catch (e2) { m = e2 }; m",
     "STRING inner!"},
    {"ErrorInCalleeCaughtByCaller", "def bad() { return 1 + \"x\" }; try { bad() } catch (e) { ok = 1 }; ok",
     "INT 1"},
};
// Worked values: ContinueAndBreak adds 1, skips 2, adds 3 and 4, and stops at 5, so 8; the inner
// break ends only its own loop, so each of the 3 outer passes adds 1. While gives 1, 3, 9, 27, 81,
// 243 and stops once i reaches 100 or more; do-while runs its body once even though 10 < 5 is
// false. A scalar loop runs once with k = 42, and 5..5 has one element. A catch variable holds the
// message without a position.
INSTANTIATE_TEST_SUITE_P(Control, ScriptValueTest, ::testing::ValuesIn(CONTROL), caseName);

}  // namespace
}  // namespace kva::test
