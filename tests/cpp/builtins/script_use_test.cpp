// Built-ins reached from scripts: user functions through the higher-order functions, and the
// evaluator's fused reductions agreeing with the built-in aggregates.
#include "builtin_cases.h"

#include "kva/runtime/session.h"

namespace kva::test {
namespace {

class ScriptUseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { KelvadbLib::initializeRuntime(0, nullptr); }
    std::string run(const std::string& script) { return describe(KelvadbLib::execute(session_, script)); }
    SessionSP session_ = KelvadbLib::createSession();
};

TEST_F(ScriptUseTest, UserFunctionsRunThroughHigherOrderFunctions) {
    EXPECT_EQ(run("each(x -> x * 2, 1 2 3)"), "INT [2,4,6]");
    EXPECT_EQ(run("accumulate(def(a, b) { return a * 10 + b }, 1 2 3)"), "INT [1,12,123]");
    EXPECT_EQ(run("reduce(add, 1 2 3, 10)"), "INT 16");
    EXPECT_EQ(run("call(til, 3)"), "INT [0,1,2]");
}

// sum(x * 2) runs as one fused reduction, sum(y) through the built-in: same types, same nulls.
TEST_F(ScriptUseTest, FusedAndDirectReductionsAgree) {
    const char* const setups[] = {"x = 1 NULL 3", "x = 1.5 NULL 2.5", "x = [00i, 00i]", "x = 100000l 00l 5l"};
    for (const char* setup : setups) {
        SCOPED_TRACE(setup);
        run(setup);
        run("y = x * 2");
        for (const char* fn : {"sum", "avg", "min", "max", "count"}) {
            SCOPED_TRACE(fn);
            EXPECT_EQ(run(std::string(fn) + "(x * 2)"), run(std::string(fn) + "(y)"));
        }
    }
}

}  // namespace
}  // namespace kva::test
