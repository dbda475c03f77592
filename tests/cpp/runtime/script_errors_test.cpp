// Failing scripts: each throws an engine exception that says what failed and where.
#include <pthread.h>

#include <typeinfo>

#include "kva/script/eval.h"
#include "kva/script/syntax_error.h"
#include "runtime_fixture.h"

namespace kva::test {
namespace {

// The exception class a case expects; ThrowsWithPosition compares it with the clause that caught
// the error.
enum class Kind { Runtime, Argument, Type };

// name becomes the test name through caseName, so it must be unique within ERRORS and use only
// characters gtest accepts in parameter names.
struct ErrorCase {
    const char* name;
    const char* script;
    const char* message;  // the whole message, position included
    Kind kind;
};

class ScriptErrorTest : public SessionTest, public ::testing::WithParamInterface<ErrorCase> {
protected:
    // Starts the runtime once for the suite; SessionTest still gives each case its own session.
    static void SetUpTestSuite() { KelvadbLib::initializeRuntime(0, nullptr); }
};

// The class survives the position being added: callers map classes to their own errors.
TEST_P(ScriptErrorTest, ThrowsWithPosition) {
    const ErrorCase& c = GetParam();
    try {
        // Reaching the next statement means the script ran without error, which fails the case.
        KelvadbLib::execute(session_, std::string(c.script));
        FAIL() << "no error from " << c.script;
    } catch (const IllegalArgumentException& e) {
        EXPECT_EQ(c.kind, Kind::Argument) << e.what();
        EXPECT_EQ(std::string(e.what()), c.message);
    } catch (const IncompatibleTypeException& e) {
        EXPECT_EQ(c.kind, Kind::Type) << e.what();
        EXPECT_EQ(std::string(e.what()), c.message);
    } catch (const RuntimeException& e) {
        EXPECT_EQ(c.kind, Kind::Runtime) << e.what();
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

// Used as the suffix of each generated test, e.g.
// Scripts/ScriptErrorTest.ThrowsWithPosition/UndefinedVariable.
std::string caseName(const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; }

// Lines and columns count from 1. For an undefined name the column is where the name starts: in "y
// = x + missing" that is column 9. For a type error it is the operator: in "  y = x + "a"" the +
// is also column 9. Errors inside a body point into the body, not the call: the + of "  return x +
// "s"" is column 12. The recursion case points to the call down(n + 1), column 22. In
// TooFewArguments the default on b does not lower the count of 3, because c after it has none.
const ErrorCase ERRORS[] = {
    {"UndefinedVariable", "x = 1\ny = x + missing", "Undefined variable: missing (line 2, column 9)", Kind::Runtime},
    {"UndefinedFunction", "nosuch(1)", "Undefined function: nosuch (line 1, column 1)", Kind::Runtime},
    {"OperandTypes", "x = 1\n\n  y = x + \"a\"", "Incompatible operand types for add: INT and STRING (line 3, column 9)",
     Kind::Type},
    {"TooManyArguments", "def f(a) { return a }\nf(1, 2)",
     "The function [f] expects 1 argument(s), but the actual number of arguments is: 2 (line 2, column 1)",
     Kind::Argument},
    {"TooFewArguments", "def f(a, b = 1, c) { return a }\nf(1)",
     "The function [f] expects 3 argument(s), but the actual number of arguments is: 1 (line 2, column 1)",
     Kind::Argument},
    {"ErrorInsideFunctionIsPlacedThere", "def f(x) {\n  return x + \"s\"\n}\nf(1)",
     "Incompatible operand types for add: INT and STRING (line 2, column 12)", Kind::Type},
    {"ImmutableParameterChanged", "def f(v) { v[0] = 1 }\nf(1 2 3)",
     "Cannot change the parameter v of f in place: declare it mutable (line 1, column 12)", Kind::Runtime},
    {"ImmutableParameterPassedToMutator", "def f(v) { append!(v, 4) }\nf(1 2 3)",
     "Cannot pass the parameter v to append!, which changes it: declare v mutable (line 1, column 12)",
     Kind::Runtime},
    {"SessionVariableChangedInFunction", "g = 1 2\ndef f() { append!(g, 3) }\nf()",
     "Cannot pass the session variable g to append!, which changes it, inside a function (line 2, column 11)",
     Kind::Runtime},
    {"ElementOfNonLocalInFunction", "def f() { g[0] = 1 }",
     "Cannot change g in place inside a function: it is not a parameter or a variable of the function "
     "(line 1, column 11)",
     Kind::Runtime},
    {"DeepRecursion", "def down(n) { return down(n + 1) }\ndown(0)",
     "Maximum call depth of 1000 exceeded in function down (line 1, column 22)", Kind::Runtime},
    {"BreakOutsideLoop", "x = 1\nbreak", "break is only allowed inside a loop (line 2, column 1)", Kind::Runtime},
    {"LambdaReadingOuterLocal", "def outer(k) { return each(x -> x * k, 1 2) }",
     "The function cannot see k, a variable of the enclosing function: functions see only their parameters, "
     "their own variables and session variables; pass it as an argument (line 1, column 37)",
     Kind::Runtime},
    {"LambdaCallingOuterLocal", "def apply(g) { return each(x -> g(x), 1 2) }",
     "The function cannot see g, a variable of the enclosing function: functions see only their parameters, "
     "their own variables and session variables; pass it as an argument (line 1, column 33)",
     Kind::Runtime},
    {"NamedFunctionInFunction", "def f() { def g() { return 1 } }",
     "The function g cannot be defined here: named functions belong at the top level of a script; use an "
     "anonymous def or a lambda (line 1, column 11)",
     Kind::Runtime},
    {"RedefineBuiltin", "def sum(x) { return 0 }", "Cannot redefine the built-in function sum (line 1, column 1)",
     Kind::Runtime},
    {"VectorCondition", "if (1 2 3) x = 1", "A condition must be a scalar, not a VECTOR (line 1, column 5)",
     Kind::Runtime},
    {"NullRangeEnd", "1..NULL", "The ends of a range must not be null (line 1, column 2)", Kind::Runtime},
    {"CallingNonFunction", "x = 5\nx(1)", "Undefined function: x (line 2, column 1)", Kind::Runtime},
    {"CallingValue", "(1 2)(0)", "Cannot call a VECTOR of type INT: it is not a function (line 1, column 6)",
     Kind::Runtime},
    {"ThrownText", "\n throw \"custom \" + string(42)", "custom 42 (line 2, column 2)", Kind::Runtime},
    {"UndefinedAfterUndef", "gone = 1\nundef gone\ngone", "Undefined variable: gone (line 3, column 1)",
     Kind::Runtime},
    {"UncaughtInHandler", "try { throw \"a\" } catch (e) { undefinedName }",
     "Undefined variable: undefinedName (line 1, column 31)", Kind::Runtime},
};
// Runs ThrowsWithPosition once for each entry of ERRORS.
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptErrorTest, ::testing::ValuesIn(ERRORS), caseName);

// Exceptions that are not the engine's plain classes pass through unchanged.
TEST(ScriptErrorPassThrough, SyntaxErrorsKeepTheirClassAndText) {
    // A plain test without the fixture; it creates its own session.
    SessionSP session = KelvadbLib::createSession();
    try {
        KelvadbLib::execute(session, std::string("x = (1 +"));
        FAIL();
    } catch (const SyntaxError& e) {
        // rfind(..., 0) == 0 tests whether the text starts with the prefix; the next check
        // confirms that no "(line N, column M)" suffix was appended.
        EXPECT_EQ(std::string(e.what()).rfind("Syntax Error: [line 1", 0), 0u) << e.what();
        EXPECT_EQ(std::string(e.what()).find("(line 1"), std::string::npos) << e.what();
    }
}

// The catch variable holds the bare message; the position is for errors that escape.
TEST(ScriptErrorPassThrough, CaughtMessageHasNoPosition) {
    SessionSP session = KelvadbLib::createSession();
    // Inside a script's catch, e holds the message without the position.
    ConstantSP caught = KelvadbLib::execute(session, std::string("try { nosuch(1) } catch (e) { m = e }; m"));
    EXPECT_EQ(caught->getString(), "Undefined function: nosuch");
    try {
        KelvadbLib::execute(session, std::string("nosuch(1)"));
        FAIL();
    } catch (const ScriptError& e) {
        // bareMessage gives the text the catch variable saw, while line() and column() hold the
        // position separately.
        EXPECT_EQ(e.bareMessage(), "Undefined function: nosuch");
        EXPECT_EQ(e.line(), 1);
        EXPECT_EQ(e.column(), 1);
    }
}

// A failed statement stops the script: what ran before it stays done, nothing after runs.
TEST(ScriptErrorPassThrough, FailureStopsTheScript) {
    SessionSP session = KelvadbLib::createSession();
    // The statements run in order, and the second one throws before b is assigned.
    EXPECT_THROW(KelvadbLib::execute(session, std::string("a = 1; b = nosuch(); c = 3")), RuntimeException);
    // a was assigned before the failure and stays in the session; c's statement never ran.
    EXPECT_TRUE(session->hasVariable("a"));
    EXPECT_FALSE(session->hasVariable("b"));
    EXPECT_FALSE(session->hasVariable("c"));
}

// Deep recursion on a thread with a small stack stops with an error, never a crash: the
// depth limit or, first, the guard that keeps the end of the stack free.
TEST(ScriptErrorPassThrough, DeepRecursionOnASmallStackFailsCleanly) {
    // A pthread start routine takes and returns void*, so Run carries the result out; message is
    // read only after pthread_join, which orders the writes before the read.
    struct Run {
        std::string message;
        static void* body(void* self) {
            auto* run = static_cast<Run*>(self);
            SessionSP session = KelvadbLib::createSession();
            try {
                KelvadbLib::execute(session,
                                    std::string("def f(n) { if (n == 0) return 0; return 1 + f(n - 1) + (n * 2 - n * 2) }\n"
                                                "f(100000)"));
                run->message = "<no error>";
            } catch (const RuntimeException& e) {
                run->message = e.what();
            }
            return nullptr;
        }
    } run;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 1024 * 1024 bytes, a 1 MiB stack for the thread that runs the script.
    pthread_attr_setstacksize(&attr, 1024 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, &Run::body, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // Either message counts as a pass, since which guard fires first depends on how much stack
    // each call uses.
    const bool depth = run.message.rfind("Maximum call depth of 1000 exceeded in function f", 0) == 0;
    const bool stack = run.message.rfind("Stack overflow in function f", 0) == 0;
    EXPECT_TRUE(depth || stack) << run.message;
}

}  // namespace
}  // namespace kva::test
