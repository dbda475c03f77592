// The evaluator's shortcuts give what the whole-value operators give: scalar arithmetic
// computed directly, and element-wise trees fused chunk by chunk into reductions or vectors.
#include <cfloat>
#include <climits>

#include "kva/core/scalar.h"
#include "kva/ops/kernels.h"
#include "runtime_fixture.h"

namespace kva::test {
namespace {

struct OpText {
    kernel::BinaryOp op;
    const char* text;
};

const OpText BINARY_OPS[] = {
    {kernel::BinaryOp::Add, "+"}, {kernel::BinaryOp::Sub, "-"},    {kernel::BinaryOp::Mul, "*"},
    {kernel::BinaryOp::Divide, "/"}, {kernel::BinaryOp::Ratio, "\\"}, {kernel::BinaryOp::Mod, "%"},
    {kernel::BinaryOp::Lt, "<"},  {kernel::BinaryOp::Le, "<="},   {kernel::BinaryOp::Gt, ">"},
    {kernel::BinaryOp::Ge, ">="}, {kernel::BinaryOp::Eq, "=="},   {kernel::BinaryOp::Ne, "!="},
};

// Edge values of the directly computed types, nulls included.
std::vector<ConstantSP> scalarValues() {
    return {
        ConstantSP(new Int(7)),          ConstantSP(new Int(-7)),         ConstantSP(new Int(0)),
        ConstantSP(new Int(-1)),         ConstantSP(new Int(INT_MAX)),    ConstantSP(new Int(INT_NULL)),
        ConstantSP(new Long(3)),         ConstantSP(new Long(LLONG_MAX)), ConstantSP(new Long(LONG_NULL)),
        ConstantSP(new Long(-1)),        ConstantSP(new Double(2.5)),     ConstantSP(new Double(-0.5)),
        ConstantSP(new Double(0)),       ConstantSP(new Double(1e308)),   ConstantSP(new Double(DOUBLE_NULL)),
        ConstantSP(new Short(3)),        ConstantSP(new Float(1.5f)),     ConstantSP(new Date(19000)),
        ConstantSP(new Bool(1)),
    };
}

TEST(ScalarFastPath, AgreesWithWholeValueOperators) {
    SessionSP session = KelvadbLib::createSession();
    const std::vector<ConstantSP> values = scalarValues();
    for (const ConstantSP& a : values) {
        for (const ConstantSP& b : values) {
            session->setVariable("a", a);
            session->setVariable("b", b);
            for (const OpText& op : BINARY_OPS) {
                std::string expected;
                try {
                    expected = describe(kernel::applyBinary(op.op, session->getHeap(), a, b));
                } catch (const IncompatibleTypeException&) {
                    continue;
                }
                const std::string script = std::string("a ") + op.text + " b";
                SCOPED_TRACE(describe(a) + " " + op.text + " " + describe(b));
                EXPECT_EQ(describe(KelvadbLib::execute(session, script)), expected);
            }
        }
    }
}

// A compound assignment may write into the variable's own scalar; it must still give what a
// fresh operator result gives, across types that change (INT += DOUBLE gives a DOUBLE).
TEST(ScalarFastPath, CompoundAssignmentMatchesOperator) {
    SessionSP session = KelvadbLib::createSession();
    const char* const scripts[][2] = {
        {"s = 0; for (i in 1..100) { s += i * i }; s", "338350"},
        {"s = 5; s += 0.5; s", "5 + 0.5"},
        {"s = 2147483647; s += 1; s", "2147483647 + 1"},
        {"s = 10; s /= 4; s", "10 / 4"},
        {"s = 00i; s += 1; s", "00i + 1"},
    };
    for (const auto& pair : scripts) {
        SCOPED_TRACE(pair[0]);
        EXPECT_EQ(describe(KelvadbLib::execute(session, std::string(pair[0]))),
                  describe(KelvadbLib::execute(session, std::string(pair[1]))));
    }
    // 3^40 wraps around in INT exactly as the operator wraps it, step by step.
    ConstantSP expected(new Int(1));
    for (int k = 0; k < 40; ++k) {
        expected = kernel::applyBinary(kernel::BinaryOp::Mul, session->getHeap(), expected, ConstantSP(new Int(3)));
    }
    EXPECT_EQ(describe(KelvadbLib::execute(session, std::string("s = 1; for (k in 1..40) { s *= 3 }; s"))),
              describe(expected));
}

class FusionTest : public SessionTest {
protected:
    static void SetUpTestSuite() { KelvadbLib::initializeRuntime(0, nullptr); }

    // Doubles with nulls, large values (their products overflow to null) and negative zero.
    static VectorSP doubles(INDEX n, int seed) {
        VectorSP v(Util::createVector(DT_DOUBLE, 0, n));
        for (INDEX i = 0; i < n; ++i) {
            const int k = (i * 37 + seed * 11) % 101;
            double value = (k - 50) * 0.25 + seed;
            if (k == 3) value = DOUBLE_NULL;
            if (k == 7) value = 1e300;
            if (k == 9) value = -0.0;
            v->appendDouble(&value, 1);
        }
        return v;
    }
    static VectorSP ints(INDEX n, int seed) {
        VectorSP v(Util::createVector(DT_INT, 0, n));
        for (INDEX i = 0; i < n; ++i) {
            // Up to +-2e9, so products and sums wrap around in INT and LONG arithmetic.
            int value = static_cast<int>(((i * 7919LL + seed) % 100000 - 50000) * 40000);
            if (i % 97 == 5) value = INT_NULL;
            v->appendInt(&value, 1);
        }
        return v;
    }
    void load(INDEX n) {
        session_->setVariable("x", doubles(n, 1));
        session_->setVariable("y", doubles(n, 2));
        session_->setVariable("z", doubles(n, 3));
        session_->setVariable("i", ints(n, 4));
        session_->setVariable("j", ints(n, 5));
        VectorSP clean(Util::createVector(DT_DOUBLE, 0, n));
        for (INDEX k = 0; k < n; ++k) {
            double value = k * 0.5 - 3;
            clean->appendDouble(&value, 1);
        }
        session_->setVariable("w", clean);
        // No nulls, but results that overflow or land on the null (DBL_MAX * -1).
        VectorSP big(Util::createVector(DT_DOUBLE, 0, n));
        const double pattern[] = {DBL_MAX, -1.0, 1e300, 2.5, -0.0};
        for (INDEX k = 0; k < n; ++k) big->appendDouble(&pattern[k % 5], 1);
        session_->setVariable("big", big);
    }
};

// The kernels' own answer for a reduction of a whole value, the reference of fused reductions.
std::string kernelReduce(kernel::ReduceOp op, const ConstantSP& value) {
    kernel::Accumulator acc = kernel::makeAccumulator(op, value->getType());
    kernel::reduceRange(*value, 0, value->size(), acc);
    return describe(kernel::reduceResult(acc));
}

// Each fused script against the same computation written in steps, which runs unfused: a
// reduction folds the stepwise vector with the kernels' accumulators, a vector result is
// the stepwise vector itself. The lengths cross the fusion threshold and the chunk size.
TEST_F(FusionTest, FusedGivesWhatStepsGive) {
    struct Case {
        const char* fused;
        const char* steps;  // leaves the operand of the reduction, or the result
        bool reduce;
        kernel::ReduceOp op;
    };
    using R = kernel::ReduceOp;
    const Case cases[] = {
        {"sum(x * y)", "x * y", true, R::Sum},
        {"sum(w * w)", "w * w", true, R::Sum},
        {"sum(x + 2.5)", "x + 2.5", true, R::Sum},
        {"sum(3.0 - x)", "3.0 - x", true, R::Sum},
        {"sum(x * 1e300)", "x * 1e300", true, R::Sum},
        {"sum(big * -1.0)", "big * -1.0", true, R::Sum},
        {"sum(big * big)", "big * big", true, R::Sum},
        {"sum(big + w)", "big + w", true, R::Sum},
        {"count(big * 2.0)", "big * 2.0", true, R::Count},
        {"avg(x * y + z)", "t = x * y; t + z", true, R::Avg},
        {"min(x - y * 2)", "t = y * 2; x - t", true, R::Min},
        {"max(-x)", "-x", true, R::Max},
        {"count(x * y)", "x * y", true, R::Count},
        {"sum(i * j + i)", "t = i * j; t + i", true, R::Sum},
        {"max(i / 7 - j % 5)", "a = i / 7; b = j % 5; a - b", true, R::Max},
        {"sum(x * i)", "x * i", true, R::Sum},
        {"x * y + z", "t = x * y; t + z", false, R::Sum},
        {"i * 3 - j", "t = i * 3; t - j", false, R::Sum},
        {"(x > y) == (i < j)", "a = x > y; b = i < j; a == b", false, R::Sum},
        {"hasNull(x * y - z)", "t = x * y; t = t - z; hasNull(t)", false, R::Sum},
        {"hasNull(w * 2 + 1)", "t = w * 2; t = t + 1; hasNull(t)", false, R::Sum},
    };
    for (INDEX n : {1, 10, 1000, 2048, 5000}) {
        load(n);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.fused) + " over " + std::to_string(n));
            const std::string expected =
                c.reduce ? kernelReduce(c.op, KelvadbLib::execute(session_, std::string(c.steps))) : run(c.steps);
            EXPECT_EQ(run(c.fused), expected);
        }
    }
}

// Sums long enough to be split over threads fold their chunks in order: the same bits as
// the two-step path, with nulls, non-finite products and a partial last chunk.
TEST_F(FusionTest, LongSumsGiveTheSameBitsOnSeveralThreads) {
    load((INDEX{1} << 21) + 5);
    // Values whose sums round, so that another summation order would show in the bits.
    run("u = sin(double(1..size(x))); v = log(double(1..size(x)))");
    for (const char* steps : {"x * y", "u * v", "u + 2.5", "big * -1.0", "3.0 - v", "u * x"}) {
        SCOPED_TRACE(steps);
        ConstantSP operand = KelvadbLib::execute(session_, std::string(steps));
        kernel::Accumulator acc = kernel::makeAccumulator(kernel::ReduceOp::Sum, operand->getType());
        kernel::reduceRange(*operand, 0, operand->size(), acc);
        const ConstantSP expected = kernel::reduceResult(acc);
        const ConstantSP fused = KelvadbLib::execute(session_, "sum(" + std::string(steps) + ")");
        ASSERT_EQ(describe(fused), describe(expected));
        // Text shows a few digits only: the doubles themselves must be equal.
        EXPECT_EQ(fused->getDouble(), expected->getDouble());
    }
}

// A name bound to something else is not the built-in: no fusion then.
TEST_F(FusionTest, ShadowedReductionIsCalled) {
    load(3000);
    EXPECT_EQ(run("sum = v -> size(v); sum(x * y)"), "INT 3000");
}

// When the shapes do not allow fusion, the operators report as they always do.
TEST_F(FusionTest, LengthMismatchFailsLikeTheOperator) {
    load(3000);
    run("short = 1..2999");
    const std::string fused = error("sum(x * short)");
    const std::string plain = error("t = x * short");
    ASSERT_NE(fused, "<no error>");
    EXPECT_EQ(fused.substr(0, fused.find(" (line")), plain.substr(0, plain.find(" (line")));
}

// Integer sums are exact: a fused reduction refuses a total past LONG as the built-in does,
// and keeps totals whose running value leaves the range only in between.
TEST_F(FusionTest, IntegerSumOverflowMatchesTheBuiltIn) {
    run("big = take(9000000000000000000, 3000); back = take(-9000000000000000000, 3000)");
    const std::string fused = error("sum(big * 1)");
    const std::string plain = error("sum(big)");
    ASSERT_NE(fused, "<no error>");
    EXPECT_EQ(fused.substr(0, fused.find(" (line")), plain.substr(0, plain.find(" (line")));
    EXPECT_EQ(run("sum(join(big, back) * 1)"), run("sum(join(big, back))"));
    EXPECT_EQ(run("sum(join(big, back) * 1)"), "LONG 0");
}

}  // namespace
}  // namespace kva::test
