// Higher-order functions over built-ins and over a function defined outside the registry.
#include "builtin_cases.h"

#include <functional>

namespace kva::test {
namespace {

// A function value whose body is a C++ callable: stands in for a user function.
class LambdaFunction : public FunctionDef {
public:
    // The object is built as a user function with n parameters named p0, p1 and so on, so
    // built-ins that check a callee's arity see n.
    LambdaFunction(std::string name, int params, std::function<ConstantSP(std::vector<ConstantSP>&)> body)
        : FunctionDef(FT_USERFUNC, name, makeParams(params)), body_(std::move(body)) {}
    using FunctionDef::call;
    // The heap is ignored; each call adds one to calls and hands the argument vector to the body.
    ConstantSP call(Heap*, std::vector<ConstantSP>& args) override {
        ++calls;
        return body_(args);
    }
    int calls = 0;

private:
    static std::vector<ParamSP> makeParams(int n) {
        std::vector<ParamSP> params;
        for (int i = 0; i < n; ++i) params.emplace_back(new Param("p" + std::to_string(i)));
        return params;
    }
    std::function<ConstantSP(std::vector<ConstantSP>&)> body_;
};

// The registry's definition as a value that can be passed as an argument; empty when the name is
// not registered.
ConstantSP builtin(const std::string& name) { return FunctionRegistry::instance().find(name); }

// (a, b) -> a * 10 + b on LONG values: order-sensitive, so a swapped fold shows.
ConstantSP shiftAdd() {
    // Example: (1,2) gives 12 but (2,1) gives 21, so a fold that swapped its operands would give a
    // different number.
    return new LambdaFunction("shiftAdd", 2, [](std::vector<ConstantSP>& a) {
        return ConstantSP(new Long(a[0]->getLong() * 10 + a[1]->getLong()));
    });
}

TEST(HigherOrderTest, EachCollectsScalarsOfOneTypeIntoAVector) {
    // sqrt of 4 and 9 gives 2 and 3, and the null element gives a null; since every result is a
    // DOUBLE scalar they are gathered into a DOUBLE vector.
    EXPECT_EQ(describe(callBuiltin("each", {builtin("sqrt"), lit("INT [4,9,]")})), "DOUBLE [2,3,]");
    EXPECT_EQ(describe(callBuiltin("each", {builtin("strlen"), lit("STRING [a,bcd]")})), "INT [1,3]");
    // Two iterated arguments in step, a scalar passed to every call.
    EXPECT_EQ(describe(callBuiltin("each", {shiftAdd(), lit("INT [1,2]"), lit("INT [3,4]")})), "LONG [13,24]");
    // The scalar 7 goes to every call: 1*10+7 = 17 and 2*10+7 = 27.
    EXPECT_EQ(describe(callBuiltin("each", {shiftAdd(), lit("INT [1,2]"), lit("INT 7")})), "LONG [17,27]");
    // Only scalars: one call, its result as it is.
    EXPECT_EQ(describe(callBuiltin("each", {shiftAdd(), lit("INT 1"), lit("INT 2")})), "LONG 12");
}

TEST(HigherOrderTest, MixedResultsMakeAnAnyVector) {
    // Gives an INT for 1 and a STRING for 2, so each cannot build a typed vector and returns an
    // ANY vector, printed as a tuple.
    auto* f = new LambdaFunction("mixed", 1, [](std::vector<ConstantSP>& a) {
        return a[0]->getLong() == 1 ? lit("INT 1") : lit("STRING two");
    });
    ConstantSP r = callBuiltin("each", {f, lit("INT [1,2]")});
    EXPECT_EQ(r->getType(), DT_ANY);
    EXPECT_EQ(r->getString(), "(1,\"two\")");
    // loop keeps even uniform results as a tuple.
    EXPECT_EQ(callBuiltin("loop", {builtin("sqrt"), lit("INT [4,9]")})->getType(), DT_ANY);
}

TEST(HigherOrderTest, EachOverMatrixColumnsAndTupleItems) {
    ConstantSP m = matrixLit(2, 2, "INT [1,2,3,4]");
    // The 2x2 matrix has columns [1,2] and [3,4], and each passes a whole column to sum: 3 and 7.
    // A tuple's items are passed whole as well, so size gives 3 and 1.
    EXPECT_EQ(describe(callBuiltin("each", {builtin("sum"), m})), "LONG [3,7]");
    VectorSP tuple(Util::createVector(DT_ANY, 0, 2));
    tuple->append(lit("INT [1,2,3]"));
    tuple->append(lit("INT [4]"));
    EXPECT_EQ(describe(callBuiltin("each", {builtin("size"), tuple})), "INT [3,1]");
}

TEST(HigherOrderTest, EachLeftAndEachRightIterateOneSide) {
    ConstantSP x = lit("INT [1,2]");
    ConstantSP y = lit("INT [3,4]");
    auto* left = new LambdaFunction("left", 2, [](std::vector<ConstantSP>& a) {
        // eachLeft passes one element of x and the whole right vector, whose size is 3: 1+300 =
        // 301 and 2+300 = 302.
        return ConstantSP(new Long(a[0]->getLong() + a[1]->size() * 100));
    });
    EXPECT_EQ(describe(callBuiltin("eachLeft", {left, x, lit("INT [3,4,5]")})), "LONG [301,302]");
    auto* pairs = new LambdaFunction("pairs", 2, [](std::vector<ConstantSP>& a) {
        // eachRight passes the whole left vector, of size 2, with one element of y: 200+3 and
        // 200+4.
        return ConstantSP(new Long(a[0]->size() * 100 + a[1]->getLong()));
    });
    EXPECT_EQ(describe(callBuiltin("eachRight", {pairs, x, y})), "LONG [203,204]");
}

TEST(HigherOrderTest, AccumulateAndReduceFoldLeftToRight) {
    // accumulate keeps each partial result: 1, then (1,2) gives 12, then (12,3) gives 123; reduce
    // returns only the last one.
    EXPECT_EQ(describe(callBuiltin("accumulate", {shiftAdd(), lit("INT [1,2,3]")})), "LONG [1,12,123]");
    EXPECT_EQ(describe(callBuiltin("reduce", {shiftAdd(), lit("INT [1,2,3]")})), "LONG 123");
    // With an initial value of 9 the fold starts from it: 91, 912, 9123. The matching accumulate
    // row shows that the initial value itself is not one of the outputs.
    EXPECT_EQ(describe(callBuiltin("reduce", {shiftAdd(), lit("INT [1,2,3]"), lit("INT 9")})), "LONG 9123");
    EXPECT_EQ(describe(callBuiltin("accumulate", {shiftAdd(), lit("INT [1,2]"), lit("INT 9")})), "LONG [91,912]");
    // Nothing to fold: the initial value, or null without one.
    EXPECT_EQ(describe(callBuiltin("reduce", {shiftAdd(), lit("INT []"), lit("INT 9")})), "INT 9");
    EXPECT_EQ(describe(callBuiltin("reduce", {shiftAdd(), lit("INT []")})), "VOID ");
    EXPECT_EQ(callBuiltin("accumulate", {shiftAdd(), lit("INT []")})->size(), 0);
}

TEST(HigherOrderTest, CallPassesTheArgumentsThrough) {
    // call passes its remaining arguments to the function as they are: (4,2) gives 42, and til 3
    // gives 0,1,2.
    EXPECT_EQ(describe(callBuiltin("call", {shiftAdd(), lit("INT 4"), lit("INT 2")})), "LONG 42");
    EXPECT_EQ(describe(callBuiltin("call", {builtin("til"), lit("INT 3")})), "INT [0,1,2]");
}

TEST(HigherOrderTest, ErrorsOfTheCalleeReachTheCaller) {
    // The callee's own arity check fires, naming the callee.
    try {
        // each passes one element from each vector, so sqrt gets two arguments, and the error
        // names sqrt rather than each.
        callBuiltin("each", {builtin("sqrt"), lit("INT [1]"), lit("INT [2]")});
        FAIL() << "no error";
    } catch (const IllegalArgumentException& e) {
        EXPECT_EQ(e.getFunctionName(), "sqrt");
    }
}

TEST(HigherOrderTest, RefusedArguments) {
    // A first argument that is not a function is refused by each and by call; each needs at least
    // two arguments.
    runErrorCases({
        {"each", {"INT 1", "INT [1]"}, "argument 1 to be a function"},
        {"call", {"STRING sqrt"}, "argument 1 to be a function"},
        {"each", {}, "expects at least 2 argument(s), but the actual number of arguments is: 0"},
    });
    // Vectors of lengths 2 and 1 cannot be iterated in step, so each refuses them.
    EXPECT_THROW(callBuiltin("each", {shiftAdd(), lit("INT [1,2]"), lit("INT [1]")}), IllegalArgumentException);
}

}  // namespace
}  // namespace kva::test
