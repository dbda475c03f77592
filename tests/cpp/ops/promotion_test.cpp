// Type promotion of every operator family, and the operand types each one refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "kva/ops/kernels.h"
#include "ops_fixture.h"

namespace kva::test {
namespace {

using kernel::BinaryOp;

// One row of the promotion table: the operator, both operand types, the expected result type, and
// the expected value read back as a double.
struct PromotionCase {
    BinaryOp op;
    DATA_TYPE left;
    DATA_TYPE right;
    DATA_TYPE result;
    double value;  // of 7 op -2 (decimals at scale 2 hold the same whole numbers)
};

// Lets gtest name each instance by operator and type names instead of dumping the struct's bytes.
void PrintTo(const PromotionCase& c, std::ostream* os) {
    *os << kernel::opName(c.op) << "(" << Util::getDataTypeString(c.left) << ", " << Util::getDataTypeString(c.right)
        << ")";
}

// Every decimal operand gets this scale, so 7 and -2 become 7.00 and -2.00 and rows can share
// expected values with the integer rows.
constexpr int DECIMAL_SCALE = 2;

ConstantSP operand(DATA_TYPE type, long long v) { return scalar(type, v, isDecimalType(type) ? DECIMAL_SCALE : 0); }

class Promotion : public ::testing::TestWithParam<PromotionCase> {};

// Checks three paths in order: the static result type alone, the scalar operator, then a vector
// operand against the scalar b.
TEST_P(Promotion, ResultTypeAndValueAgreeOnEveryPath) {
    const PromotionCase& c = GetParam();
    EXPECT_EQ(kernel::resultType(c.op, c.left, c.right), c.result);

    // The left operand is always 7 and the right always -2. For example, Divide on INT gives -4
    // (floor of -3.5), Mod gives -1 because 7 = (-2)(-4) - 1, and Pow gives 1/49.
    ConstantSP a = operand(c.left, 7), b = operand(c.right, -2);
    ConstantSP s = kernel::applyBinary(c.op, nullptr, a, b);
    ASSERT_TRUE(s->isScalar());
    EXPECT_EQ(s->getType(), c.result);
    // Comparing through getDouble lets decimal and temporal results match plain numbers; for
    // example, Sub DATE DATE gives INT 9.
    EXPECT_NEAR(s->getDouble(), c.value, 1e-9);

    // The vector path (both operands vectors, one of them with a null) gives the same type.
    VectorSP va(Util::createVector(c.left, 0, 2, true, isDecimalType(c.left) ? DECIMAL_SCALE : 0));
    va->append(a);
    // The second element is null, which puts the vector kernel's null handling on this path. Only
    // element 0 is checked below.
    va->append(operand(c.left, LONG_NULL));
    ConstantSP v = kernel::applyBinary(c.op, nullptr, va, b);
    ASSERT_TRUE(v->isVector());
    EXPECT_EQ(v->getType(), c.result);
    // Element 0 must equal the scalar result, so both paths compute the same value as well as the
    // same type.
    EXPECT_NEAR(v->getDouble(0), c.value, 1e-9);
}

// clang-format off
const PromotionCase PROMOTIONS[] = {
    {BinaryOp::Add, DT_INT, DT_INT, DT_INT, 5},
    {BinaryOp::Add, DT_BOOL, DT_BOOL, DT_INT, 2},           // BOOL stores 1 for any non-zero
    {BinaryOp::Add, DT_CHAR, DT_SHORT, DT_INT, 5},
    {BinaryOp::Add, DT_INT, DT_LONG, DT_LONG, 5},
    {BinaryOp::Add, DT_SHORT, DT_FLOAT, DT_FLOAT, 5},
    {BinaryOp::Add, DT_INT, DT_FLOAT, DT_DOUBLE, 5},
    {BinaryOp::Add, DT_FLOAT, DT_FLOAT, DT_FLOAT, 5},
    {BinaryOp::Add, DT_LONG, DT_DOUBLE, DT_DOUBLE, 5},
    {BinaryOp::Add, DT_DATE, DT_INT, DT_DATE, 5},
    {BinaryOp::Add, DT_INT, DT_TIMESTAMP, DT_TIMESTAMP, 5},
    {BinaryOp::Add, DT_DATE, DT_LONG, DT_DATE, 5},
    {BinaryOp::Sub, DT_DATE, DT_DATE, DT_INT, 9},
    {BinaryOp::Sub, DT_TIMESTAMP, DT_TIMESTAMP, DT_LONG, 9},
    {BinaryOp::Sub, DT_NANOTIMESTAMP, DT_INT, DT_NANOTIMESTAMP, 9},
    {BinaryOp::Mul, DT_INT, DT_SHORT, DT_INT, -14},
    {BinaryOp::Mul, DT_LONG, DT_INT, DT_LONG, -14},
    {BinaryOp::Ratio, DT_INT, DT_INT, DT_DOUBLE, -3.5},
    {BinaryOp::Ratio, DT_FLOAT, DT_FLOAT, DT_DOUBLE, -3.5},
    {BinaryOp::Divide, DT_INT, DT_INT, DT_INT, -4},
    {BinaryOp::Divide, DT_LONG, DT_INT, DT_LONG, -4},
    {BinaryOp::Divide, DT_DOUBLE, DT_INT, DT_DOUBLE, -4},
    {BinaryOp::Divide, DT_FLOAT, DT_SHORT, DT_FLOAT, -4},
    {BinaryOp::Mod, DT_INT, DT_INT, DT_INT, -1},
    {BinaryOp::Mod, DT_DOUBLE, DT_INT, DT_DOUBLE, -1},
    {BinaryOp::Mod, DT_LONG, DT_LONG, DT_LONG, -1},
    {BinaryOp::Pow, DT_INT, DT_INT, DT_DOUBLE, 1.0 / 49},
    {BinaryOp::Add, DT_DECIMAL32, DT_INT, DT_DECIMAL32, 5},
    {BinaryOp::Add, DT_DECIMAL32, DT_LONG, DT_DECIMAL64, 5},
    {BinaryOp::Sub, DT_DECIMAL64, DT_DECIMAL128, DT_DECIMAL128, 9},
    {BinaryOp::Mul, DT_DECIMAL32, DT_DECIMAL32, DT_DECIMAL32, -14},
    {BinaryOp::Add, DT_DECIMAL32, DT_DOUBLE, DT_DOUBLE, 5},
    {BinaryOp::Ratio, DT_DECIMAL64, DT_INT, DT_DOUBLE, -3.5},
    {BinaryOp::Mod, DT_DECIMAL32, DT_INT, DT_DECIMAL32, -1},
    {BinaryOp::Divide, DT_DECIMAL32, DT_INT, DT_DOUBLE, -4},
    {BinaryOp::BitAnd, DT_INT, DT_INT, DT_INT, 6},
    {BinaryOp::BitOr, DT_CHAR, DT_LONG, DT_LONG, -1},
    {BinaryOp::BitXor, DT_BOOL, DT_BOOL, DT_BOOL, 0},
    {BinaryOp::BitAnd, DT_BOOL, DT_INT, DT_INT, 0},
    {BinaryOp::And, DT_INT, DT_DOUBLE, DT_BOOL, 1},
    {BinaryOp::Or, DT_BOOL, DT_INT, DT_BOOL, 1},
    {BinaryOp::Lt, DT_INT, DT_DOUBLE, DT_BOOL, 0},
    {BinaryOp::Ge, DT_LONG, DT_DECIMAL64, DT_BOOL, 1},
    {BinaryOp::Gt, DT_DECIMAL32, DT_DECIMAL128, DT_BOOL, 1},
    {BinaryOp::Eq, DT_DATE, DT_DATE, DT_BOOL, 0},
    {BinaryOp::Gt, DT_DATE, DT_TIMESTAMP, DT_BOOL, 1},      // day 7 is after 2 ms before the epoch
    {BinaryOp::Lt, DT_MONTH, DT_DATE, DT_BOOL, 1},          // month 7 is in year 0
    {BinaryOp::Ne, DT_SECOND, DT_NANOTIME, DT_BOOL, 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, Promotion, ::testing::ValuesIn(PROMOTIONS));

TEST(Promotion, DecimalScales) {
    // Sums align to the larger scale; products add scales and widen when the width is full.
    EXPECT_EQ(kernel::resultScale(BinaryOp::Add, DT_DECIMAL32, 2, DT_DECIMAL64, 5), 5);
    // Product scales add: 2 + 3 = 5.
    EXPECT_EQ(kernel::resultScale(BinaryOp::Mul, DT_DECIMAL32, 2, DT_DECIMAL32, 3), 5);
    // An INT factor counts as scale 0, so the product keeps scale 6.
    EXPECT_EQ(kernel::resultScale(BinaryOp::Mul, DT_DECIMAL32, 6, DT_INT, 0), 6);
    // The static type for DECIMAL32 times DECIMAL32 stays DECIMAL32; the widening shown next comes
    // from the scale of the actual operands.
    EXPECT_EQ(kernel::resultType(BinaryOp::Mul, DT_DECIMAL32, DT_DECIMAL32), DT_DECIMAL32);

    // 1.50000 times 2.00000 needs scale 5 + 5 = 10, so the value 3 is held at scale 10.
    ConstantSP r = OperatorImp::multiply(nullptr, dec(DT_DECIMAL32, 5, 150000), dec(DT_DECIMAL32, 5, 200000));
    EXPECT_EQ(r->getType(), DT_DECIMAL64);  // scale 10 does not fit DECIMAL32
    EXPECT_EQ(r->getTypeScale(), 10);
    EXPECT_EQ(r->getString(), "3.0000000000");

    // Scale 1 and scale 3 align to scale 3: 1.500 + 1.250 = 2.750.
    r = OperatorImp::add(nullptr, dec(DT_DECIMAL32, 1, 15), dec(DT_DECIMAL64, 3, 1250));
    EXPECT_EQ(r->getString(), "2.750");

    // Two scale-30 DECIMAL128 factors would need scale 60. The test only requires a
    // RuntimeException whose message mentions "scale".
    EXPECT_NE(messageOf<RuntimeException>([] {
                  OperatorImp::multiply(nullptr, dec(DT_DECIMAL128, 30, 1), dec(DT_DECIMAL128, 30, 1));
              }).find("scale"),
              std::string::npos);
}

TEST(Promotion, MixedTemporalComparisonsUseTheFinerUnit) {
    ConstantSP day = new Date(2024, 1, 2);
    // Midnight of the same day equals the Date, so the Date is read as the start of its day.
    EXPECT_EQ(OperatorImp::equal(nullptr, day, new Timestamp(2024, 1, 2, 0, 0, 0, 0))->getBool(), 1);
    // One millisecond past midnight is already later than the Date.
    EXPECT_EQ(OperatorImp::lt(nullptr, day, new Timestamp(2024, 1, 2, 0, 0, 0, 1))->getBool(), 1);
    // A Month compares as the first day of that month.
    EXPECT_EQ(OperatorImp::equal(nullptr, new Month(2024, 1), new Date(2024, 1, 1))->getBool(), 1);
    // 13:30:01 is after 13:30, so Minute is compared in seconds.
    EXPECT_EQ(OperatorImp::gt(nullptr, new Second(13, 30, 1), new Minute(13, 30))->getBool(), 1);
    // Day 0 equals nanosecond 0. The null date gives a plain false (0), not a null (-1).
    EXPECT_EQ(boolsOf(OperatorImp::equal(nullptr, vec(DT_DATE, {0, LONG_NULL}), scalar(DT_NANOTIMESTAMP, 0))),
              (std::vector<int>{1, 0}));
}

struct RefusedCase {
    BinaryOp op;
    DATA_TYPE left;
    DATA_TYPE right;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << kernel::opName(c.op) << "(" << Util::getDataTypeString(c.left) << ", " << Util::getDataTypeString(c.right)
        << ")";
}

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// Both the static resultType and the operator itself must refuse the pair, and the operator's
// message must name both types.
TEST_P(Refused, ThrowsIncompatibleTypeNamingBothTypes) {
    const RefusedCase& c = GetParam();
    EXPECT_THROW(kernel::resultType(c.op, c.left, c.right), IncompatibleTypeException);
    // Default-made constants suffice, because only the pair of types decides the refusal.
    ConstantSP a(Util::createConstant(c.left)), b(Util::createConstant(c.right));
    // If applyBinary does not throw, the message is empty and the find checks below fail, so a
    // missing refusal is still reported.
    std::string message = messageOf<IncompatibleTypeException>([&] { kernel::applyBinary(c.op, nullptr, a, b); });
    EXPECT_NE(message.find(Util::getDataTypeString(c.left)), std::string::npos) << message;
    EXPECT_NE(message.find(Util::getDataTypeString(c.right)), std::string::npos) << message;
}

// clang-format off
const RefusedCase REFUSED[] = {
    {BinaryOp::Add, DT_STRING, DT_INT},
    {BinaryOp::Sub, DT_STRING, DT_STRING},
    {BinaryOp::Sub, DT_INT, DT_DATE},
    {BinaryOp::Add, DT_DATE, DT_DATE},
    {BinaryOp::Sub, DT_DATE, DT_TIMESTAMP},
    {BinaryOp::Add, DT_DATE, DT_DOUBLE},
    {BinaryOp::Mul, DT_DATE, DT_INT},
    {BinaryOp::Ratio, DT_TIMESTAMP, DT_INT},
    {BinaryOp::Pow, DT_DATE, DT_INT},
    {BinaryOp::Lt, DT_STRING, DT_INT},
    {BinaryOp::Eq, DT_DATE, DT_INT},
    {BinaryOp::Lt, DT_DATE, DT_TIME},
    {BinaryOp::Eq, DT_UUID, DT_INT128},
    {BinaryOp::Add, DT_UUID, DT_UUID},
    {BinaryOp::BitAnd, DT_DOUBLE, DT_INT},
    {BinaryOp::BitOr, DT_DECIMAL32, DT_INT},
    {BinaryOp::And, DT_STRING, DT_BOOL},
    {BinaryOp::Or, DT_DATE, DT_BOOL},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, Refused, ::testing::ValuesIn(REFUSED));

TEST(Promotion, UnaryResultTypes) {
    using kernel::UnaryOp;
    // Neg widens SHORT to INT, the same widening Add applies to CHAR with SHORT.
    EXPECT_EQ(kernel::resultType(UnaryOp::Neg, DT_SHORT), DT_INT);
    EXPECT_EQ(kernel::resultType(UnaryOp::Neg, DT_LONG), DT_LONG);
    EXPECT_EQ(kernel::resultType(UnaryOp::Abs, DT_FLOAT), DT_FLOAT);
    EXPECT_EQ(kernel::resultType(UnaryOp::Abs, DT_DECIMAL64), DT_DECIMAL64);
    EXPECT_EQ(kernel::resultType(UnaryOp::Not, DT_DOUBLE), DT_BOOL);
    EXPECT_EQ(kernel::resultType(UnaryOp::BitNot, DT_BOOL), DT_BOOL);
    // BitNot keeps BOOL as BOOL but widens CHAR to INT.
    EXPECT_EQ(kernel::resultType(UnaryOp::BitNot, DT_CHAR), DT_INT);
    for (DATA_TYPE t : {DT_STRING, DT_DATE, DT_UUID}) {
        EXPECT_THROW(kernel::resultType(UnaryOp::Neg, t), IncompatibleTypeException) << Util::getDataTypeString(t);
    }
    EXPECT_THROW(kernel::resultType(UnaryOp::BitNot, DT_DOUBLE), IncompatibleTypeException);
    EXPECT_THROW(kernel::resultType(UnaryOp::Not, DT_SYMBOL), IncompatibleTypeException);

    // Negating -1.25 keeps scale 2.
    ConstantSP r = OperatorImp::neg(nullptr, dec(DT_DECIMAL32, 2, -125), nullptr);
    EXPECT_EQ(r->getString(), "1.25");
    EXPECT_EQ(OperatorImp::abs(nullptr, scalar(DT_INT, -5), nullptr)->getInt(), 5);
    // 0.5 is non-zero, so Not gives 0.
    EXPECT_EQ(OperatorImp::logicalNot(nullptr, dbl(0.5), nullptr)->getBool(), 0);
    // ~5 is -6 in two's complement.
    EXPECT_EQ(OperatorImp::bitNot(nullptr, scalar(DT_INT, 5), nullptr)->getInt(), ~5);
}

}  // namespace
}  // namespace kva::test
