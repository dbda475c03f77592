// Sessions: function calls by name, variables, outputs, operator lookup, heaps, independence,
// serialised calls and interrupts.
#include <atomic>
#include <chrono>
#include <thread>

#include "kva/container/table.h"
#include "kva/core/scalar.h"
#include "kva/runtime/function_def.h"
#include "kva/runtime/shared_tables.h"
#include "kva/script/eval.h"
#include "runtime_fixture.h"

namespace kva::test {
namespace {

// Gives each test a fresh session whose output is a CapturingOutput; output_ is a raw pointer kept
// only to read what was captured, while the object itself is handed to the session through
// OutputSP.
class SessionApiTest : public SessionTest {
protected:
    static void SetUpTestSuite() { KelvadbLib::initializeRuntime(0, nullptr); }
    // session_ is a member initializer of SessionTest, so it exists before SetUp runs.
    void SetUp() override {
        output_ = new CapturingOutput();
        session_->setOutput(OutputSP(output_));
    }
    CapturingOutput* output_ = nullptr;
};

TEST_F(SessionApiTest, CallByNameHandsTheResultToTheOutput) {
    // k keeps its default of 10, so calling scale with 4 gives 40.
    run("def scale(x, k = 10) { return x * k }");
    std::vector<ConstantSP> args{ConstantSP(new Int(4))};
    // callByName reports success as a bool and hands the value to the output's acceptResult
    // instead of returning it.
    ASSERT_TRUE(session_->callByName("scale", args));
    ASSERT_EQ(output_->results.size(), 1u);
    EXPECT_EQ(describe(output_->results[0]), "INT 40");

    std::vector<ConstantSP> builtin_args{ConstantSP(new Int(3)), ConstantSP(new Int(4))};
    ASSERT_TRUE(session_->callByName("add", builtin_args));
    EXPECT_EQ(describe(output_->results.back()), "INT 7");

    // A variable holding a lambda is found by the same name lookup as built-ins and def functions.
    run("negate = x -> -x");
    std::vector<ConstantSP> lambda_args{ConstantSP(new Int(5))};
    ASSERT_TRUE(session_->callByName("negate", lambda_args));
    EXPECT_EQ(describe(output_->results.back()), "INT -5");
}

TEST_F(SessionApiTest, CallByNameAnswersFalseWithTheError) {
    std::vector<ConstantSP> args;
    EXPECT_FALSE(session_->callByName("noSuchFunction", args));
    // On failure nothing reaches the output and the message is kept in lastErrorText; an undefined
    // name carries no position.
    EXPECT_EQ(session_->lastErrorText(), "Undefined function: noSuchFunction");
    EXPECT_TRUE(output_->results.empty());

    run("def half(x) { return x \\ 2 + \"a\" }");
    std::vector<ConstantSP> one{ConstantSP(new Int(1))};
    EXPECT_FALSE(session_->callByName("half", one));
    EXPECT_EQ(session_->lastErrorText(), "Incompatible operand types for add: DOUBLE and STRING (line 1, column 28)");

    // The next success clears the error.
    std::vector<ConstantSP> none;
    run("def one() { return 1 }");
    EXPECT_TRUE(session_->callByName("one", none));
    EXPECT_EQ(session_->lastErrorText(), "");
}

TEST_F(SessionApiTest, PrintWritesLinesToTheOutput) {
    run("print(1 + 1, \"text\", 1 2)");
    // Each argument of print becomes its own line in print form, so 1 2 is written as "[1,2]".
    EXPECT_EQ(output_->lines, (std::vector<std::string>{"2", "text", "[1,2]"}));
}

TEST_F(SessionApiTest, VariablesUploadedReadAndUndefined) {
    std::vector<std::string> names{"a", "b"};
    std::vector<ConstantSP> values{ConstantSP(new Int(2)), ConstantSP(new Double(0.5))};
    // Names and values are paired by index.
    ASSERT_TRUE(session_->uploadValues(names, values));
    EXPECT_EQ(run("a + b"), "DOUBLE 2.5");
    EXPECT_TRUE(session_->hasVariable("a"));
    EXPECT_EQ(describe(session_->getVariable("b")), "DOUBLE 0.5");

    // Refused uploads define nothing.
    std::vector<std::string> bad_names{"c", "1bad"};
    std::vector<ConstantSP> bad_values{ConstantSP(new Int(1)), ConstantSP(new Int(1))};
    // "1bad" is not accepted as a name, and the whole upload fails, so "c" from the same call is
    // not defined either.
    EXPECT_FALSE(session_->uploadValues(bad_names, bad_values));
    EXPECT_FALSE(session_->hasVariable("c"));
    std::vector<std::string> short_names{"c"};
    // One name for two values is refused as well.
    EXPECT_FALSE(session_->uploadValues(short_names, bad_values));

    EXPECT_TRUE(session_->undefine("a", 0, 0));
    EXPECT_FALSE(session_->hasVariable("a"));
    EXPECT_EQ(error("a"), "Undefined variable: a (line 1, column 1)");
    // With a already removed, this call reports false rather than throwing.
    EXPECT_FALSE(session_->undefine("a", 1, 0));
}

TEST_F(SessionApiTest, UndefineKindsSeparateVariablesAndFunctions) {
    run("def f() { return 1 }; f2 = 5");
    EXPECT_FALSE(session_->undefine("f", 1, 0));  // not a variable
    EXPECT_TRUE(session_->undefine("f", 0, 0));   // falls back to the function
    EXPECT_EQ(error("f()"), "Undefined function: f (line 1, column 1)");
    // This kind does not remove the variable f2, and the call reports false.
    EXPECT_FALSE(session_->undefine("f2", 2, 0));
    EXPECT_TRUE(session_->hasVariable("f2"));
}

TEST_F(SessionApiTest, ScriptVariablesAreDefinedFirst) {
    std::unordered_map<std::string, ConstantSP> vars{{"p", ConstantSP(new Int(6))}, {"q", ConstantSP(new Int(7))}};
    // The map's entries are set as variables before the script runs, so p * q sees them.
    EXPECT_EQ(describe(KelvadbLib::execute(session_, "p * q", vars)), "INT 42");
    std::vector<ConstantSP> args{ConstantSP(new Int(-3))};
    // This overload takes the text as a function name and calls it with args, here abs(-3).
    EXPECT_EQ(describe(KelvadbLib::execute(session_, "abs", args)), "INT 3");
}

// Values handed in by a caller stay the caller's: changes in scripts go to copies.
TEST_F(SessionApiTest, UploadedValuesAreNotChangedBehindTheCaller) {
    ConstantSP held(new Int(10));
    session_->setVariable("n", held);
    run("n += 1");
    // The script's n += 1 leaves the caller's held value at 10 while the session's n becomes 11.
    EXPECT_EQ(held->getInt(), 10);
    EXPECT_EQ(describe(session_->getVariable("n")), "INT 11");

    VectorSP vec(Util::createVector(DT_INT, 3, 3));
    session_->setVariable("v", vec);
    run("v[0] = 99");
    // The vector from createVector(DT_INT, 3, 3) holds 0 0 0; the script's change shows only in
    // the session's v.
    EXPECT_EQ(vec->getInt(0), 0);
    EXPECT_EQ(run("v"), "INT [99,0,0]");
}

// The operator keys reach the operators: "/" floors, "\" is the true ratio.
TEST_F(SessionApiTest, OperatorKeysResolveToOperatorFunctions) {
    struct KeyCase {
        const char* key;
        std::vector<ConstantSP> args;
        const char* expected;
    };
    const ConstantSP seven(new Int(7)), two(new Int(2));
    // Keys are an operator symbol, "_" and the argument count, so "-_2" subtracts and "-_1"
    // negates. Bitwise cases on 7 (111) and 2 (010): & gives 2, | gives 7, ^ gives 101, which is
    // 5.
    const KeyCase cases[] = {
        {"+_2", {seven, two}, "INT 9"},     {"-_2", {seven, two}, "INT 5"},      {"*_2", {seven, two}, "INT 14"},
        {"\\_2", {seven, two}, "DOUBLE 3.5"}, {"/_2", {seven, two}, "INT 3"},    {"%_2", {seven, two}, "INT 1"},
        {"-_1", {seven}, "INT -7"},        {"<_2", {seven, two}, "BOOL false"}, {"<=_2", {two, two}, "BOOL true"},
        {"==_2", {two, two}, "BOOL true"}, {"!=_2", {two, two}, "BOOL false"}, {">_2", {seven, two}, "BOOL true"},
        {">=_2", {two, seven}, "BOOL false"}, {"&_2", {seven, two}, "INT 2"},  {"|_2", {seven, two}, "INT 7"},
        {"^_2", {seven, two}, "INT 5"},    {"abs", {ConstantSP(new Int(-4))}, "INT 4"},
        {"pow", {two, ConstantSP(new Int(10))}, "DOUBLE 1024"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        FunctionDefSP fn = session_->lookupFunctionDef(c.key);
        ASSERT_TRUE(fn);
        std::vector<ConstantSP> args = c.args;
        EXPECT_EQ(describe(fn->call(session_->getHeap(), args)), c.expected);
    }
    // A key with no operator behind it gives an empty handle, as does an unknown name.
    EXPECT_FALSE(session_->lookupFunctionDef("?_2"));
    EXPECT_FALSE(session_->lookupFunctionDef("noSuchName"));
}

TEST_F(SessionApiTest, LookupFindsBuiltinsAndUserFunctions) {
    run("def mine(x) { return x }");
    FunctionDefSP mine = session_->lookupFunctionDef("mine");
    ASSERT_TRUE(mine);
    // A def function reports FT_USERFUNC and its parameter count; sum is a built-in, so
    // isUserDefined is false.
    EXPECT_EQ(mine->getFunctionType(), FT_USERFUNC);
    EXPECT_EQ(mine->getParamCount(), 1);
    FunctionDefSP sum = session_->lookupFunctionDef("sum");
    ASSERT_TRUE(sum);
    EXPECT_FALSE(sum->isUserDefined());
}

// A function value made by a script runs from C++ like any other.
TEST_F(SessionApiTest, ScriptFunctionCalledFromCxx) {
    // A def without a name evaluates to a function value instead of defining a name.
    ConstantSP fn = KelvadbLib::execute(session_, std::string("def (a, b = 3) { return a * b }"));
    ASSERT_EQ(fn->getType(), DT_FUNCTIONDEF);
    auto* def = static_cast<FunctionDef*>(fn.get());
    EXPECT_EQ(def->getMinParamCount(), 1);
    EXPECT_EQ(def->getMaxParamCount(), 2);
    std::vector<ConstantSP> args{ConstantSP(new Int(5))};
    EXPECT_EQ(describe(def->call(session_->getHeap(), args)), "INT 15");
    // Expression::void_ in b's place counts as an omitted argument, so b takes its default 3 and
    // the result is again 5 * 3 = 15.
    std::vector<ConstantSP> omitted{ConstantSP(new Int(5)), Expression::void_};
    EXPECT_EQ(describe(def->call(session_->getHeap(), omitted)), "INT 15");
}

TEST(SessionIsolation, SessionsDoNotShareVariablesOrFunctions) {
    SessionSP a = KelvadbLib::createSession();
    SessionSP b = KelvadbLib::createSession();
    KelvadbLib::execute(a, std::string("x = 1; def f() { return 2 }"));
    EXPECT_TRUE(a->hasVariable("x"));
    EXPECT_FALSE(b->hasVariable("x"));
    EXPECT_FALSE(b->lookupFunctionDef("f"));
    // Calling f from b throws because b has no such function.
    EXPECT_THROW(KelvadbLib::execute(b, std::string("f()")), RuntimeException);
}

// Shared tables are seen by every session, by name.
TEST(SessionIsolation, SharedTableVisibleToOtherSessions) {
    std::string error;
    // createTable reports failure through error, which is printed if the table is null; the index
    // vector 0..3 gives ids 0, 1, 2.
    TableSP table(Util::createTable({"id"}, {ConstantSP(Util::createIndexVector(0, 3))}, error));
    ASSERT_TRUE(table) << error;
    SessionSP a = KelvadbLib::createSession();
    SessionSP b = KelvadbLib::createSession();
    a->setVariable("t", table);
    // share publishes t under a global name, so b reads it without having a t of its own.
    KelvadbLib::execute(a, std::string("share t as runtimeSharedT"));
    EXPECT_EQ(describe(KelvadbLib::execute(b, std::string("runtimeSharedT.id"))), "INT [0,1,2]");
    // Undefining the shared name from another session removes it from SharedTables as well.
    EXPECT_TRUE(b->undefine("runtimeSharedT", 14, 0));
    EXPECT_FALSE(SharedTables::contains("runtimeSharedT"));
}

// A heap's session reference is a real one: the session outlives every other handle.
TEST(SessionHeap, HeapKeepsItsSessionAlive) {
    SessionSP session = KelvadbLib::createSession();
    KelvadbLib::execute(session, std::string("kept = 5"));
    SessionSP from_heap = session->getHeap()->getSession();
    ASSERT_EQ(from_heap.get(), session.get());
    // The heap's handle counts as a reference: two handles to one session.
    EXPECT_EQ(session.count(), 2);
    session = SessionSP();
    // With the first handle reset, from_heap holds the only reference and the session and its
    // variables stay alive.
    EXPECT_EQ(from_heap.count(), 1);
    EXPECT_TRUE(from_heap->hasVariable("kept"));

    Heap standalone(from_heap);
    // Constructing a Heap from the session adds another reference, and the heap reads the
    // session's variables.
    EXPECT_EQ(from_heap.count(), 2);
    EXPECT_TRUE(standalone.contains("kept"));
    EXPECT_EQ(describe(standalone.getValue("kept")), "INT 5");
}

// Two threads on one session: the calls take turns, so no update is lost.
TEST(SessionThreads, CallsOnOneSessionAreSerialised) {
    SessionSP session = KelvadbLib::createSession();
    KelvadbLib::execute(session, std::string("counter = 0; def bump() { return 1 }"));
    // Each thread adds 1 two hundred times; if two calls overlapped between reading counter and
    // assigning it, an update could be lost and the total would fall below 400.
    auto work = [&] {
        for (int i = 0; i < 200; ++i) KelvadbLib::execute(session, std::string("counter = counter + bump()"));
    };
    std::thread first(work), second(work);
    first.join();
    second.join();
    EXPECT_EQ(describe(session->getVariable("counter")), "INT 400");
}

TEST(SessionThreads, InterruptStopsALoopAndIsNotCaughtByScripts) {
    SessionSP session = KelvadbLib::createSession();
    std::atomic<bool> stopped{false};
    std::string message;
    std::thread runner([&] {
        try {
            // The script's own catch does not take the interrupt, so InterruptedException reaches
            // the C++ caller. stopped is atomic because the main thread polls it while the runner
            // sets it; message is read only after join.
            KelvadbLib::execute(session, std::string("try { while (true) { } } catch (e) { }"));
        } catch (const InterruptedException& e) {
            message = e.what();
        }
        stopped = true;
    });
    // A request made before the call starts is dropped, so keep asking until it stops.
    while (!stopped) {
        // Repeated every 5 ms until the runner reports that it stopped.
        session->interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    runner.join();
    EXPECT_EQ(message, "The execution was interrupted.");
    // A request made while nothing runs does not stop the next call.
    session->interrupt();
    // The request made with nothing running left nothing pending, so this call completes.
    EXPECT_EQ(describe(KelvadbLib::execute(session, std::string("1 + 1"))), "INT 2");
}

TEST(SessionThreads, EngineWideInterruptStopsRunningCalls) {
    SessionSP session = KelvadbLib::createSession();
    std::atomic<bool> stopped{false};
    std::thread runner([&] {
        try {
            // The loop condition is always true, so only an interrupt ends spin.
            KelvadbLib::execute(session, std::string("def spin() { for (i = 0; true; i += 1) { } }; spin()"));
        } catch (const InterruptedException&) {
            stopped = true;
        }
    });
    while (!stopped) {
        // Sent to the engine as a whole rather than to the session, and it still stops the running
        // call.
        KelvadbLib::interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    runner.join();
    // The session stays usable after an engine-wide interrupt.
    EXPECT_EQ(describe(KelvadbLib::execute(session, std::string("2 * 3"))), "INT 6");
}

}  // namespace
}  // namespace kva::test
