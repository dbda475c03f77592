// DECIMAL32/64/128 vectors: rescaling on the way in and out, refusals, own-storage pointers.
#include <gtest/gtest.h>

#include <vector>

#include "kva/core/scalar.h"
#include "kva/vector/decimal_vector.h"
#include "vector_fixture.h"

namespace kva {
namespace {

// Width<U> maps each unit type to its decimal type code and forwards to the matching
// width-specific Vector methods. The typed tests can then call one name for all three widths.
template <class U>
struct Width;
template <>
struct Width<int> {
    static constexpr DATA_TYPE type = DT_DECIMAL32;
    static bool append(Vector& v, const int* buf, int n, int scale) { return v.appendDecimal32(buf, n, scale); }
    static bool get(const Vector& v, INDEX s, int n, int scale, int* buf) { return v.getDecimal32(s, n, scale, buf); }
    static int* buffer(const Vector& v, INDEX s, int n, int scale, int* buf) {
        return v.getDecimal32Buffer(s, n, scale, buf);
    }
    static bool set(Vector& v, INDEX s, int n, int scale, const int* buf) { return v.setDecimal32(s, n, scale, buf); }
};
template <>
struct Width<long long> {
    static constexpr DATA_TYPE type = DT_DECIMAL64;
    static bool append(Vector& v, const long long* buf, int n, int scale) { return v.appendDecimal64(buf, n, scale); }
    static bool get(const Vector& v, INDEX s, int n, int scale, long long* buf) {
        return v.getDecimal64(s, n, scale, buf);
    }
    static long long* buffer(const Vector& v, INDEX s, int n, int scale, long long* buf) {
        return v.getDecimal64Buffer(s, n, scale, buf);
    }
    static bool set(Vector& v, INDEX s, int n, int scale, const long long* buf) {
        return v.setDecimal64(s, n, scale, buf);
    }
};
template <>
struct Width<__int128> {
    static constexpr DATA_TYPE type = DT_DECIMAL128;
    static bool append(Vector& v, const __int128* buf, int n, int scale) { return v.appendDecimal128(buf, n, scale); }
    static bool get(const Vector& v, INDEX s, int n, int scale, __int128* buf) {
        return v.getDecimal128(s, n, scale, buf);
    }
    static __int128* buffer(const Vector& v, INDEX s, int n, int scale, __int128* buf) {
        return v.getDecimal128Buffer(s, n, scale, buf);
    }
    static bool set(Vector& v, INDEX s, int n, int scale, const __int128* buf) {
        return v.setDecimal128(s, n, scale, buf);
    }
};

template <class U>
class DecimalVectorTest : public ::testing::Test {
protected:
    // The null unit is the value with only the top bit set, which is the minimum value of U.
    static U null() { return U(1) << (sizeof(U) * 8 - 1); }
    // Builds an empty decimal vector of U's width at the given scale.
    static VectorSP make(int scale) { return VectorSP(Util::createVector(Width<U>::type, 0, 0, true, scale)); }
};

using Units = ::testing::Types<int, long long, __int128>;
TYPED_TEST_SUITE(DecimalVectorTest, Units);

// The vector has scale 1, and the raw units are at scale 2. 125 (1.25) rounds to 13 (1.3), -125
// rounds to -13, and 120 becomes 12, while the null passes through unchanged. Reading at scale 3
// multiplies by 100, giving 1300, and getLong truncates 1.3 to 1.
TYPED_TEST(DecimalVectorTest, AppendsRescaleRoundingHalfAwayFromZero) {
    using U = TypeParam;
    VectorSP v = TestFixture::make(1);
    EXPECT_EQ(v->getTypeScale(), 1);
    EXPECT_EQ(v->getCategory(), DENARY);
    const U raw[] = {125, -125, TestFixture::null(), 120};
    ASSERT_TRUE(Width<U>::append(*v, raw, 4, 2));
    U read[4];
    ASSERT_TRUE(Width<U>::get(*v, 0, 4, 1, read));
    EXPECT_EQ(read[0], U(13));
    EXPECT_EQ(read[1], U(-13));
    EXPECT_EQ(read[2], TestFixture::null());
    EXPECT_EQ(read[3], U(12));
    EXPECT_TRUE(v->readNullFlag());

    ASSERT_TRUE(Width<U>::get(*v, 0, 2, 3, read));
    EXPECT_EQ(read[0], U(1300));
    EXPECT_EQ(v->getString(0), "1.3");
    EXPECT_EQ(v->getString(2), "");
    EXPECT_EQ(v->getDouble(1), -1.3);
    EXPECT_EQ(v->getLong(0), 1);
    EXPECT_EQ(v->getLong(2), LONG_NULL);
}

// At scale 0, the value 4e18 fits in 64- and 128-bit units but not in 32-bit ones. With 32-bit
// units, the whole two-element run is refused, so the size stays at 1. 1e40 fits no width:
// appendDouble returns false, while setDouble throws.
TYPED_TEST(DecimalVectorTest, ValueThatDoesNotFitIsRefusedWholesale) {
    using U = TypeParam;
    VectorSP v = TestFixture::make(0);
    const long long big[] = {1, 4000000000000000000LL};
    const bool fits = sizeof(U) > 4;
    ASSERT_TRUE(v->appendLong(big, 1));
    EXPECT_EQ(v->appendLong(big, 2), fits);
    EXPECT_EQ(v->size(), fits ? 3 : 1);
    const double huge[] = {1e40};
    EXPECT_FALSE(v->appendDouble(huge, 1));
    EXPECT_EQ(v->size(), fits ? 3 : 1) << "a refused append stores nothing";
    EXPECT_THROW(v->setDouble(0, 1e40), RuntimeException);
}

// A buffer requested at the vector's own scale is its storage, so writing units through it and
// passing the same pointer back to set is the round trip under test.
TYPED_TEST(DecimalVectorTest, BufferOfTheSameScaleIsOwnStorage) {
    using U = TypeParam;
    // The conversion layer's path: resize, take the buffer, write units, store them back.
    VectorSP v = TestFixture::make(2);
    v->resize(3);
    U scratch[3];
    U* units = Width<U>::buffer(*v, 0, 3, 2, scratch);
    EXPECT_EQ(static_cast<void*>(units), v->getDataArray());
    units[0] = 100;
    units[1] = TestFixture::null();
    units[2] = -5;
    ASSERT_TRUE(Width<U>::set(*v, 0, 3, 2, units));
    EXPECT_EQ(v->getString(0), "1.00");
    EXPECT_TRUE(v->hasNull(1, 1));
    EXPECT_EQ(v->getString(2), "-0.05");

    // Another scale converts into the caller's buffer.
    U other[3];
    // At scale 3 the units are converted into the caller's buffer: 100 at scale 2 becomes 1000 at
    // scale 3.
    EXPECT_EQ(Width<U>::buffer(*v, 0, 3, 3, other), other);
    EXPECT_EQ(other[0], U(1000));

    unsigned char bytes[3 * sizeof(U)];
    // getBinaryConst with a unit width of sizeof(U) also returns the vector's storage rather than
    // the caller's bytes.
    EXPECT_EQ(static_cast<const void*>(v->getBinaryConst(0, 3, sizeof(U), bytes)), v->getDataArray());
}

// At scale 2, the INT 3 becomes 3.00 and INT_NULL becomes null. 0.125 rounds to 0.13, and the
// scale-4 Decimal32 12345 (1.2345) becomes 1.23. Expression::null_ appends a null, and a STRING is
// refused.
TYPED_TEST(DecimalVectorTest, TakesNumbersDecimalsAndNulls) {
    VectorSP v = TestFixture::make(2);
    ASSERT_TRUE(v->append(test::makeInts(DT_INT, {3, INT_NULL})));
    ASSERT_TRUE(v->append(test::makeDoubles(DT_DOUBLE, {0.125})));
    ASSERT_TRUE(v->append(ConstantSP(new Decimal32(4, 12345))));
    ASSERT_TRUE(v->append(Expression::null_));
    EXPECT_FALSE(v->append(ConstantSP(new String(std::string("1.5")))));
    EXPECT_EQ(v->getString(), "[3.00,,0.13,1.23,]");

    // get returns a scalar of the vector's decimal type that keeps scale 2.
    ConstantSP element = v->get(0);
    EXPECT_EQ(element->getType(), TestFixture::make(2)->getType());
    EXPECT_EQ(element->getTypeScale(), 2);
    EXPECT_EQ(element->getString(), "3.00");
    EXPECT_TRUE(v->getValue()->equal(v));
    EXPECT_FALSE(TestFixture::make(3)->equal(TestFixture::make(2))) << "scales differ";
}

// Scale 10 is refused for DECIMAL32 and a negative scale is refused for DECIMAL64, each returning
// a null pointer. DECIMAL128 accepts scale 38.
TEST(DecimalVector, ScaleOutsideTheWidthIsRefused) {
    EXPECT_EQ(Util::createVector(DT_DECIMAL32, 0, 0, true, 10), nullptr);
    EXPECT_EQ(Util::createVector(DT_DECIMAL64, 0, 0, true, -1), nullptr);
    VectorSP v(Util::createVector(DT_DECIMAL128, 0, 0, true, 38));
    EXPECT_EQ(v->getTypeScale(), 38);
}

}  // namespace
}  // namespace kva
