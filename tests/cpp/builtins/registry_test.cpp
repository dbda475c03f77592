// The function registry: the sweep over every registered function, registration rules and
// the function values it hands out.
#include "builtin_cases.h"

#include "kva/builtins/name_list.h"
#include "kva/builtins/system_function_def.h"

namespace kva::test {
namespace {

// Test body: returns the first argument, or a new Void when called with none, so a call through a
// registered name shows which body ran.
ConstantSP echoBody(Heap*, std::vector<ConstantSP>& args) { return args.empty() ? ConstantSP(new Void()) : args[0]; }

// Builds the expected arity text by making throwArgumentCount throw and catching the result. The
// sweep compares against this instead of hard-coding a message per function. An empty return means
// nothing was thrown.
std::string arityMessage(const std::string& name, int min_args, int max_args, int given) {
    try {
        throwArgumentCount(name, min_args, max_args, given);
    } catch (const IllegalArgumentException& e) {
        return e.what();
    }
    return "";
}

// Every registered name resolves to a function of that name with a doc line, and a call
// with one argument too many (or too few) fails with the shared arity error before the
// body runs.
TEST(RegistryTest, SweepEveryRegisteredFunction) {
    // The registry is a process-wide singleton, so names that other tests in the same run add show
    // up in this sweep as well.
    FunctionRegistry& registry = FunctionRegistry::instance();
    const std::vector<std::string> names = registry.names();
    // The lower bound only checks that the built-ins were registered at all.
    ASSERT_GT(names.size(), 100u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        FunctionDefSP def = registry.find(name);
        ASSERT_TRUE(def);
        EXPECT_EQ(def->getName(), name);
        const BuiltinSpec* spec = registry.findSpec(name);
        ASSERT_NE(spec, nullptr);
        // A null doc pointer counts as empty text, which fails the longer-than-five-characters
        // check.
        EXPECT_GT(std::string(spec->doc ? spec->doc : "").size(), 5u);
        EXPECT_EQ(def->getMinParamCount(), spec->min_args);
        EXPECT_EQ(def->getMaxParamCount(), spec->max_args);
        std::vector<int> wrong_counts;
        // A max_args of -1 means no upper bound, so only bounded functions get the too-many test.
        // A min_args of 0 gets no too-few test. For round, with a range of 1 to 2, the counts
        // tried are 3 and 0.
        if (spec->max_args >= 0) wrong_counts.push_back(spec->max_args + 1);
        if (spec->min_args > 0) wrong_counts.push_back(spec->min_args - 1);
        for (int count : wrong_counts) {
            // Null placeholders and a null heap are enough because the count must be rejected
            // before the body runs. Reaching ADD_FAILURE means no arity error was thrown.
            std::vector<ConstantSP> args(static_cast<std::size_t>(count), Expression::null_);
            try {
                def->call(nullptr, args);
                ADD_FAILURE() << "no arity error for " << count << " argument(s)";
            } catch (const IllegalArgumentException& e) {
                // The exception must carry the called name as well as the exact shared message.
                EXPECT_EQ(e.getFunctionName(), name);
                EXPECT_EQ(std::string(e.what()), arityMessage(name, spec->min_args, spec->max_args, count));
            }
        }
    }
}

// There are three message forms: a single count when min equals max, "min to max" for a range, and
// "at least" when max is -1.
TEST(RegistryTest, ArityMessageNamesTheRange) {
    EXPECT_EQ(arityMessage("sum", 1, 1, 2),
              "The function [sum] expects 1 argument(s), but the actual number of arguments is: 2");
    EXPECT_EQ(arityMessage("round", 1, 2, 0),
              "The function [round] expects 1 to 2 argument(s), but the actual number of arguments is: 0");
    EXPECT_EQ(arityMessage("each", 2, -1, 1),
              "The function [each] expects at least 2 argument(s), but the actual number of arguments is: 1");
}

TEST(RegistryTest, FunctionValuesDescribeTheirRow) {
    FunctionDefSP sum = FunctionRegistry::instance().find("sum");
    ASSERT_TRUE(sum);
    // A built-in value is a system function, and getScript gives back just its name.
    EXPECT_EQ(sum->getFunctionType(), FT_SYSTEMFUNC);
    EXPECT_TRUE(sum->isAggregation());
    EXPECT_FALSE(sum->isUserDefined());
    EXPECT_EQ(sum->getType(), DT_FUNCTIONDEF);
    EXPECT_EQ(sum->getScript(), "sum");
    // Syntax text puts optional parameters in brackets and shows an unbounded tail as "...".
    EXPECT_EQ(FunctionRegistry::instance().find("round")->getSyntax(), "round(X, [Y])");
    EXPECT_EQ(FunctionRegistry::instance().find("each")->getSyntax(), "each(X, Y, ...)");
    EXPECT_TRUE(FunctionRegistry::instance().find("msum")->isSequential());
    // One shared value per name.
    EXPECT_EQ(FunctionRegistry::instance().find("sum").get(), sum.get());
    // An unknown name gives an empty FunctionDefSP and a null spec, not an exception.
    EXPECT_FALSE(FunctionRegistry::instance().find("noSuchFunction"));
    EXPECT_EQ(FunctionRegistry::instance().findSpec("noSuchFunction"), nullptr);
}

TEST(RegistryTest, DuplicatesAreRefusedAndARefusedBatchAddsNothing) {
    // Adding the same spec twice throws RuntimeException, and so does reusing a built-in name such
    // as sum.
    FunctionRegistry& registry = FunctionRegistry::instance();
    // Names with spaces can never be called from a script; the docs leave them out.
    const BuiltinSpec fresh{"registry test #1", echoBody, 0, 1, BuiltinKind::Scalar, "Echo the argument."};
    registry.add(fresh);
    EXPECT_THROW(registry.add(fresh), RuntimeException);
    const BuiltinSpec taken{"sum", echoBody, 1, 1, BuiltinKind::Scalar, "Another sum."};
    EXPECT_THROW(registry.add(taken), RuntimeException);

    // The batch's second entry repeats the name registered above. addAll must throw and must also
    // leave out the first entry, so a batch is added all or nothing.
    const BuiltinSpec batch[] = {
        {"registry test #2", echoBody, 0, 1, BuiltinKind::Scalar, "Echo."},
        {"registry test #1", echoBody, 0, 1, BuiltinKind::Scalar, "Echo again."},
    };
    EXPECT_THROW(registry.addAll(batch, 2), RuntimeException);
    EXPECT_FALSE(registry.find("registry test #2"));

    // The alias answers to its own name but runs the target's body: INT 5 echoes back 5. Aliasing
    // an unknown target throws.
    registry.addAlias("registry test #3", "registry test #1");
    FunctionDefSP alias = registry.find("registry test #3");
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->getName(), "registry test #3");
    std::vector<ConstantSP> args{lit("INT 5")};
    EXPECT_EQ(alias->call(nullptr, args)->getInt(), 5);
    EXPECT_THROW(registry.addAlias("registry test #4", "no such function"), RuntimeException);
    // A second start-up registration finds the work done instead of failing on duplicates.
    EXPECT_NO_THROW(registerAllBuiltins(registry));
}

// publishedFunctionNames is a fixed list of 947 names, checked here for order and uniqueness.
TEST(RegistryTest, PublishedNamesAreSortedAndDistinct) {
    const std::vector<std::string>& names = publishedFunctionNames();
    ASSERT_EQ(names.size(), 947u);
    // Requiring each adjacent pair to be strictly increasing proves both the sort order and the
    // absence of duplicates.
    for (std::size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1], names[i]);
    EXPECT_EQ(names.front(), "abs");
    EXPECT_EQ(names.back(), "zscore");
}

}  // namespace
}  // namespace kva::test
