// FixedVector over every storage type: bulk reads, own-storage pointers, the null flag, edits.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "kva/core/memory.h"
#include "kva/vector/fixed_vector.h"
#include "vector_fixture.h"

namespace kva {
namespace {

using test::SmallBlocks;

// Fixed<Code, T> ties a type code to its storage type and supplies both sample values and the
// storage null for that type.
template <DATA_TYPE Code, class T>
struct Fixed {
    static constexpr DATA_TYPE type = Code;
    using Storage = T;

    // Non-null sample values spread over negatives and positives.
    static T value(int i) {
        // BOOL alternates 0 and 1, char spans -50..49, and short steps by 7 from -3000. The
        // floating types use i * 0.25 - 7, so i = 1 gives -6.75.
        if constexpr (Code == DT_BOOL) return static_cast<T>(i % 2);
        else if constexpr (std::is_same_v<T, char>) return static_cast<T>(i % 100 - 50);
        else if constexpr (std::is_same_v<T, short>) return static_cast<T>(i * 7 - 3000);
        else if constexpr (std::is_same_v<T, int>) return i * 1000 - 77;
        else if constexpr (std::is_same_v<T, long long>) return i * 1000000007LL - 5;
        else return static_cast<T>(i * 0.25 - 7);
    }
    // BOOL shares char storage, so its null is CHAR_NULL.
    static T null() {
        if constexpr (std::is_same_v<T, char>) return CHAR_NULL;
        else if constexpr (std::is_same_v<T, short>) return SHORT_NULL;
        else if constexpr (std::is_same_v<T, int>) return INT_NULL;
        else if constexpr (std::is_same_v<T, long long>) return LONG_NULL;
        else if constexpr (std::is_same_v<T, float>) return FLOAT_NULL;
        else return DOUBLE_NULL;
    }
};

using FixedTypes = ::testing::Types<Fixed<DT_BOOL, char>, Fixed<DT_CHAR, char>, Fixed<DT_SHORT, short>,
                                    Fixed<DT_INT, int>, Fixed<DT_DATE, int>, Fixed<DT_LONG, long long>,
                                    Fixed<DT_NANOTIMESTAMP, long long>, Fixed<DT_FLOAT, float>,
                                    Fixed<DT_DOUBLE, double>>;

// BOOL and CHAR both store char, so the type code picks between appendBool and appendChar. constOf
// below makes the same choice.
bool appendNative(Vector& v, const char* data, int n) {
    return v.getType() == DT_BOOL ? v.appendBool(data, n) : v.appendChar(data, n);
}
bool appendNative(Vector& v, const short* data, int n) { return v.appendShort(data, n); }
bool appendNative(Vector& v, const int* data, int n) { return v.appendInt(data, n); }
bool appendNative(Vector& v, const long long* data, int n) { return v.appendLong(data, n); }
bool appendNative(Vector& v, const float* data, int n) { return v.appendFloat(data, n); }
bool appendNative(Vector& v, const double* data, int n) { return v.appendDouble(data, n); }

const char* constOf(const Vector& v, INDEX start, int len, char* buf) {
    return v.getType() == DT_BOOL ? v.getBoolConst(start, len, buf) : v.getCharConst(start, len, buf);
}
const short* constOf(const Vector& v, INDEX start, int len, short* buf) { return v.getShortConst(start, len, buf); }
const int* constOf(const Vector& v, INDEX start, int len, int* buf) { return v.getIntConst(start, len, buf); }
const long long* constOf(const Vector& v, INDEX start, int len, long long* buf) {
    return v.getLongConst(start, len, buf);
}
const float* constOf(const Vector& v, INDEX start, int len, float* buf) { return v.getFloatConst(start, len, buf); }
const double* constOf(const Vector& v, INDEX start, int len, double* buf) { return v.getDoubleConst(start, len, buf); }

template <class Case>
class FixedVectorTest : public ::testing::Test {
protected:
    using T = typename Case::Storage;

    /// n elements; those at multiples of null_every (when positive) are null.
    VectorSP build(int n, int null_every) {
        std::vector<T> data(static_cast<std::size_t>(n));
        // With null_every 13, indices 0, 13, 26, ... are null. With 0, no element is null.
        for (int i = 0; i < n; ++i) data[i] = null_every > 0 && i % null_every == 0 ? Case::null() : Case::value(i);
        // The vector starts empty with no capacity, so the append must grow it.
        VectorSP v(Util::createVector(Case::type, 0, 0));
        EXPECT_TRUE(appendNative(*v, data.data(), n));
        return v;
    }
    // static_cast truncates toward zero, so -6.75 gives -6.
    static long long expectedLong(int i, int null_every) {
        if (null_every > 0 && i % null_every == 0) return LONG_NULL;
        return static_cast<long long>(Case::value(i));
    }
};

TYPED_TEST_SUITE(FixedVectorTest, FixedTypes);

TYPED_TEST(FixedVectorTest, BulkReadsMapNullsAcrossBlockBoundaries) {
    // The SmallBlocks object lives until the end of the test, so its setting covers every read
    // below.
    SmallBlocks blocks(7);
    const int n = 1000;
    VectorSP v = this->build(n, 13);
    ASSERT_EQ(v->size(), n);
    EXPECT_TRUE(v->readNullFlag());

    std::vector<long long> longs(n);
    // This reads 990 elements starting at index 5, so longs[i] corresponds to element i + 5.
    ASSERT_TRUE(v->getLong(5, n - 10, longs.data()));
    for (int i = 0; i < n - 10; ++i) ASSERT_EQ(longs[i], this->expectedLong(i + 5, 13)) << "element " << i + 5;

    std::vector<double> doubles(n);
    std::vector<char> nulls(n);
    ASSERT_TRUE(v->getDouble(0, n, doubles.data()));
    ASSERT_TRUE(v->isNull(0, n, nulls.data()));
    for (int i = 0; i < n; ++i) {
        bool null = i % 13 == 0;
        ASSERT_EQ(nulls[i], null ? 1 : 0);
        ASSERT_EQ(doubles[i], null ? DOUBLE_NULL : static_cast<double>(TypeParam::value(i)));
    }

    // Positions outside the vector read as null.
    const INDEX positions[] = {1, 13, -1, n, n - 1};
    int picked[5];
    ASSERT_TRUE(v->getInt(positions, 5, picked));
    EXPECT_EQ(picked[0], static_cast<int>(this->expectedLong(1, 13)));
    EXPECT_EQ(picked[1], INT_NULL);
    EXPECT_EQ(picked[2], INT_NULL);
    EXPECT_EQ(picked[3], INT_NULL);
    EXPECT_EQ(picked[4], static_cast<int>(this->expectedLong(n - 1, 13)));

    // A run that leaves the vector is refused and the buffer left alone.
    longs[0] = 42;
    // The run n - 2 + 3 ends at n + 1, past the end of the vector, so it returns false and
    // longs[0] keeps 42.
    EXPECT_FALSE(v->getLong(n - 2, 3, longs.data()));
    EXPECT_EQ(longs[0], 42);

    // The copy compares equal and hashes the same. Setting a null in it leaves v unchanged.
    ConstantSP copy = v->getValue();
    EXPECT_TRUE(copy->equal(v));
    EXPECT_EQ(copy->hash(), v->hash());
    copy->setNull(1);
    EXPECT_FALSE(copy->equal(v));
}

// With no nulls at all, the null flag is clear, and the values still match expectedLong.
TYPED_TEST(FixedVectorTest, FastLoopWithoutNullsReadsTheSameValues) {
    VectorSP v = this->build(300, 0);
    EXPECT_FALSE(v->readNullFlag());
    std::vector<long long> longs = test::longsOf(v);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(longs[i], this->expectedLong(i, 0));
}

TYPED_TEST(FixedVectorTest, ConstPointersAreOwnStorageOnlyForTheStorageType) {
    using T = typename TestFixture::T;
    VectorSP v = this->build(50, 4);
    std::vector<T> buf(50);
    // Requesting the vector's own storage type returns a pointer 10 elements into its storage.
    const T* own = constOf(*v, 10, 40, buf.data());
    EXPECT_EQ(static_cast<const void*>(own), static_cast<const void*>(static_cast<T*>(v->getDataArray()) + 10));

    // Another element type converts into the caller's buffer.
    std::vector<long long> longs(40);
    std::vector<double> doubles(40);
    if constexpr (!std::is_same_v<T, long long>) {
        EXPECT_EQ(v->getLongConst(10, 40, longs.data()), longs.data());
        // build(50, 4) makes index 12 null, which is longs[2] after starting at 10. Index 11 is
        // longs[1].
        EXPECT_EQ(longs[2], LONG_NULL);
        EXPECT_EQ(longs[1], this->expectedLong(11, 4));
    }
    if constexpr (!std::is_same_v<T, double>) {
        EXPECT_EQ(v->getDoubleBuffer(10, 40, doubles.data()), doubles.data());
        EXPECT_EQ(doubles[2], DOUBLE_NULL);
    }
    if constexpr (std::is_same_v<T, char>) {
        // BOOL bytes are the bool view; a CHAR vector's bytes are not.
        char flags[40];
        // Only a BOOL vector hands out its own bytes as the bool view.
        bool own_bool = v->getBoolConst(10, 40, flags) == static_cast<const char*>(v->getDataArray()) + 10;
        EXPECT_EQ(own_bool, TypeParam::type == DT_BOOL);
    }
    // The run 45 + 10 = 55 passes the end of 50. constOf throws, whereas the bulk getLong above
    // returns false.
    EXPECT_THROW(constOf(*v, 45, 10, buf.data()), RuntimeException);
}

TYPED_TEST(FixedVectorTest, NullFlagStaysExactThroughWrites) {
    using T = typename TestFixture::T;
    // A vector created with 3 elements and then given 2 non-null values keeps its flag clear.
    VectorSP v(Util::createVector(TypeParam::type, 3, 3));
    EXPECT_FALSE(v->readNullFlag());
    EXPECT_FALSE(v->hasNull());

    T more[2] = {TypeParam::value(3), TypeParam::value(4)};
    ASSERT_TRUE(appendNative(*v, more, 2));
    EXPECT_FALSE(v->readNullFlag()) << "appending values without nulls";

    v->setNull(1);
    EXPECT_TRUE(v->readNullFlag());
    EXPECT_TRUE(v->hasNull());

    // Copying element 0 over the null leaves no null. hasNull then scans the whole vector and
    // clears the flag.
    ASSERT_TRUE(v->set(1, v->get(0)));
    EXPECT_FALSE(v->hasNull()) << "a full scan finding none clears the flag";
    EXPECT_FALSE(v->readNullFlag());

    // Growing from 5 to 7 adds nulls at 5 and 6. hasNull(4, 2) covers 4 and 5, while hasNull(0, 5)
    // stops before them.
    v->resize(7);
    EXPECT_TRUE(v->readNullFlag());
    EXPECT_TRUE(v->isNull(5));
    EXPECT_TRUE(v->isNull(6));
    EXPECT_FALSE(v->hasNull(0, 5));
    EXPECT_TRUE(v->hasNull(4, 2));

    // Filling all 7 elements with element 0 removes the nulls. Filling index 2 with null sets the
    // flag again.
    v->fill(0, 7, v->get(0));
    EXPECT_FALSE(v->hasNull());
    v->fill(2, 1, Expression::null_);
    EXPECT_TRUE(v->isNull(2));
    EXPECT_TRUE(v->readNullFlag());

    // A caller clearing the flag wrongly does not fool the scan.
    v->writeNullFlag(false);
    EXPECT_TRUE(v->hasNull());
    EXPECT_TRUE(v->readNullFlag());

    T with_null[2] = {TypeParam::value(1), TypeParam::null()};
    VectorSP w(Util::createVector(TypeParam::type, 0, 0));
    ASSERT_TRUE(appendNative(*w, with_null, 2));
    EXPECT_TRUE(w->readNullFlag()) << "appending a null sets the flag";
}

TYPED_TEST(FixedVectorTest, EditsKeepElementOrder) {
    VectorSP v = this->build(10, 0);
    // The sub vector covers elements 2..6. The range 8 + 5 passes the end of 10 and throws.
    ConstantSP sub = v->getSubVector(2, 5);
    ASSERT_EQ(sub->size(), 5);
    EXPECT_EQ(sub->getLong(0), this->expectedLong(2, 0));
    EXPECT_THROW(v->getSubVector(8, 5), RuntimeException);

    v->setNull(2);
    EXPECT_FALSE(sub->isNull(0)) << "a sub vector is a copy";
    EXPECT_FALSE(sub->readNullFlag());

    // A positive count removes from the back (10 to 8). A negative count removes from the front (8
    // to 6), so element 0 is now the old null at 2 and element 1 the old element 3. Removing 7
    // from 6 elements fails and leaves the size alone.
    EXPECT_TRUE(v->remove(2));
    EXPECT_EQ(v->size(), 8);
    EXPECT_TRUE(v->remove(-2));
    ASSERT_EQ(v->size(), 6);
    EXPECT_TRUE(v->isNull(0));
    EXPECT_EQ(v->getLong(1), this->expectedLong(3, 0));
    EXPECT_FALSE(v->remove(7));
    EXPECT_EQ(v->size(), 6);

    // In six elements, reversing sends position 1 to 4 and the null at 0 to 5, where find locates
    // it.
    v->reverse();
    EXPECT_EQ(v->getLong(4), this->expectedLong(3, 0));
    EXPECT_TRUE(v->isNull(5));
    EXPECT_EQ(v->find(ConstantSP(Util::createNullConstant(TypeParam::type))), 5);

    // After clear the vector is empty, and its null flag is clear again.
    v->clear();
    EXPECT_EQ(v->size(), 0);
    EXPECT_FALSE(v->readNullFlag());
}

TYPED_TEST(FixedVectorTest, ElementsComeBackAsScalarsAndText) {
    VectorSP v = this->build(3, 0);
    v->setNull(1);
    ConstantSP first = v->get(0);
    EXPECT_TRUE(first->isScalar());
    EXPECT_EQ(first->getType(), TypeParam::type);
    EXPECT_EQ(first->getLong(), this->expectedLong(0, 0));
    EXPECT_TRUE(v->get(1)->isNull());
    // An index past the end returns a null scalar of the vector's type rather than failing.
    ConstantSP outside = v->get(3);
    EXPECT_EQ(outside->getType(), TypeParam::type);
    EXPECT_TRUE(outside->isNull());

    EXPECT_EQ(v->getString(1), "");
    // A null prints as empty text, so the middle of three elements shows as ",,".
    EXPECT_EQ(v->getString(), "[" + first->getString() + ",," + v->get(2)->getString() + "]");
    // getInstance returns an empty vector of the same type.
    EXPECT_EQ(v->getInstance()->size(), 0);
    EXPECT_EQ(v->getInstance()->getType(), TypeParam::type);
}

TEST(FixedVectorPrint, LongVectorsPrintTheirFirstElements) {
    // The vector holds 0..1499. Only the first 1024 values are printed, followed by "...".
    VectorSP v(Util::createIndexVector(0, 1500));
    std::string text = v->getString();
    EXPECT_EQ(text.substr(0, 8), "[0,1,2,3");
    EXPECT_EQ(text.substr(text.size() - 10), ",1023,...]");
}

TEST(FixedVectorFloat, FloatingStorageHoldsNoNaN) {
    float fs[] = {NAN, 1.5f, INFINITY};
    double ds[] = {NAN, INFINITY, -INFINITY, 2.5};
    VectorSP f(Util::createVector(DT_FLOAT, 0, 0));
    VectorSP d(Util::createVector(DT_DOUBLE, 0, 0));
    ASSERT_TRUE(f->appendFloat(fs, 3));
    ASSERT_TRUE(d->appendDouble(ds, 4));
    // The scalars' rules: a FLOAT NaN reads as null, a DOUBLE NaN or infinity is the null.
    EXPECT_TRUE(f->isNull(0));
    // FLOAT infinity is kept. DOUBLE NaN, infinity and -infinity all store DOUBLE_NULL.
    EXPECT_EQ(f->getFloat(2), INFINITY);
    EXPECT_EQ(test::doublesOf(d), (std::vector<double>{DOUBLE_NULL, DOUBLE_NULL, DOUBLE_NULL, 2.5}));
    EXPECT_TRUE(f->readNullFlag());
}

TEST(FixedVectorLarge, StreamedAppendsStillSeeNullsAndNaN) {
    // Runs this long are copied a huge page at a time: into fresh memory first, then into the
    // same (now written) storage again.
    const int n = 3 << 20;
    std::vector<long long> longs(n, 7);
    longs[n / 2 + 1] = LONG_NULL;
    memory::trimThreadCache();
    VectorSP lv(Util::createVector(DT_LONG, 0, n));
    for (int pass = 0; pass < 2; ++pass) {
        lv->clear();
        ASSERT_TRUE(lv->appendLong(longs.data(), n));
        EXPECT_TRUE(lv->readNullFlag()) << "pass " << pass;
        EXPECT_TRUE(lv->isNull(n / 2 + 1));
        EXPECT_EQ(lv->getLong(n - 1), 7);
        EXPECT_EQ(lv->getLong(n / 2), 7);
    }

    std::vector<double> doubles(n, 0.5);
    doubles[n - 3] = NAN;
    VectorSP dv(Util::createVector(DT_DOUBLE, 0, 0));
    // The append starts at doubles + 1, so the NaN at source n - 3 lands at index n - 4.
    ASSERT_TRUE(dv->appendDouble(doubles.data() + 1, n - 1));
    EXPECT_TRUE(dv->readNullFlag());
    EXPECT_EQ(dv->getDouble(n - 4), DOUBLE_NULL);
    EXPECT_EQ(dv->getDouble(0), 0.5);

    std::vector<int> ints(n, 1);
    VectorSP iv(Util::createVector(DT_INT, 0, n));
    ASSERT_TRUE(iv->appendInt(ints.data(), n));
    // All-ones INT values contain no null, so the flag stays clear at this size too.
    EXPECT_FALSE(iv->readNullFlag());
}

// Runs of 16 MB and more are copied in pieces on several threads: a null (or NaN) in any one
// piece must reach the vector's flag, and every element must land where it belongs.
TEST(FixedVectorLarge, PiecewiseAppendsKeepEveryValueAndNull) {
    // null_at -1 means no null. The other values put the null first, in the middle and last.
    const int n = (5 << 20) + 3;  // 40 MB of LONG: several pieces, a short last one
    std::vector<int> ints(n);
    for (int i = 0; i < n; ++i) ints[i] = i % 1000;
    for (const int null_at : {-1, 0, n / 3, n - 1}) {
        SCOPED_TRACE(null_at);
        std::vector<long long> longs(ints.begin(), ints.end());
        std::vector<double> doubles(ints.begin(), ints.end());
        if (null_at >= 0) {
            longs[null_at] = LONG_NULL;
            doubles[null_at] = NAN;
        }
        VectorSP same(Util::createVector(DT_LONG, 0, 0));
        // The INT values are all in 0..999, so the widened copy never holds a null.
        VectorSP widened(Util::createVector(DT_LONG, 0, 0));  // INT -> LONG: the converting copy
        VectorSP floating(Util::createVector(DT_DOUBLE, 0, 0));
        ASSERT_TRUE(same->appendLong(longs.data(), n));
        ASSERT_TRUE(widened->appendInt(ints.data(), n));
        ASSERT_TRUE(floating->appendDouble(doubles.data(), n));
        EXPECT_EQ(same->readNullFlag(), null_at >= 0);
        EXPECT_FALSE(widened->readNullFlag());
        EXPECT_EQ(floating->readNullFlag(), null_at >= 0);
        // These probes sit on both sides of n / 3 and at both ends. The position that holds the
        // null is skipped.
        for (const int i : {0, 1, n / 3 - 1, n / 3 + 1, n / 2, n - 2, n - 1}) {
            if (i == null_at) continue;
            ASSERT_EQ(same->getLong(i), i % 1000) << i;
            ASSERT_EQ(widened->getLong(i), i % 1000) << i;
            ASSERT_EQ(floating->getDouble(i), i % 1000) << i;
        }
        if (null_at >= 0) {
            EXPECT_TRUE(same->isNull(null_at));
            EXPECT_EQ(floating->getDouble(null_at), DOUBLE_NULL);
        }
        EXPECT_EQ(same->size(), n);
    }
    // Bytes other than 0 and 1 appended as BOOL in pieces read by truth, nulls kept.
    std::vector<char> bytes(static_cast<std::size_t>(20) << 20, 2);
    bytes.back() = CHAR_NULL;
    VectorSP flags(Util::createVector(DT_BOOL, 0, 0));
    ASSERT_TRUE(flags->appendBool(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(flags->getBool(0), 1);
    EXPECT_EQ(flags->getBool(static_cast<INDEX>(bytes.size() / 2)), 1);
    EXPECT_TRUE(flags->isNull(static_cast<INDEX>(bytes.size() - 1)));
    EXPECT_TRUE(flags->readNullFlag());
}

TEST(FixedVectorIndex, IndexVectorCountsUp) {
    // Counts up from 5 for 4 elements as INT (5, 6, 7, 8). A negative count returns a null
    // pointer.
    VectorSP v(Util::createIndexVector(5, 4));
    EXPECT_EQ(v->getType(), DT_INT);
    EXPECT_EQ(test::longsOf(v), (std::vector<long long>{5, 6, 7, 8}));
    EXPECT_FALSE(v->readNullFlag());
    EXPECT_EQ(Util::createIndexVector(0, -1), nullptr);
}

}  // namespace
}  // namespace kva
