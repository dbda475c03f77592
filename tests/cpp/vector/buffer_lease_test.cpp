// Lent buffers: whatever happens to the vector afterwards, a lease keeps the bytes it saw.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kva/container/table.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/runtime/session.h"
#include "kva/vector/fixed_vector.h"
#include "vector_fixture.h"

namespace kva {
namespace {

using LongVector = FixedVector<long long>;

// Leases in this file are compared over exactly N elements, so bytesAt always reads the 64 values
// that sample() wrote, never the spare capacity behind them.
constexpr INDEX N = 64;

// N elements 0, 10, 20, ... with a null at 7, and room for N more.
VectorSP sample() {
    // The vector starts empty with capacity 2 * N = 128. Appends of up to 64 further elements
    // therefore fit without reallocating, which lets the tests tell in-place appends from moved
    // storage.
    VectorSP v(Util::createVector(DT_LONG, 0, 2 * N));
    for (INDEX i = 0; i < N; ++i) {
        // Index 7 holds LONG_NULL, so every sample has its null flag set before any mutation runs;
        // every other index i holds i * 10, so index 63 holds 630.
        long long x = i == 7 ? LONG_NULL : i * 10;
        EXPECT_TRUE(v->appendLong(&x, 1));
    }
    return v;
}

// Copies n long longs starting at p into a std::vector, so that snapshots can be compared whole
// with EXPECT_EQ. p must point at no fewer than n readable elements.
std::vector<long long> bytesAt(const void* p, INDEX n) {
    const auto* first = static_cast<const long long*>(p);
    return std::vector<long long>(first, first + n);
}

// Pairs a name, shown through SCOPED_TRACE, with an edit that is applied to two separately built
// samples.
struct Mutation {
    const char* name;
    std::function<void(Vector&)> apply;
};

// Elements 2..5 are fetched through getLongBuffer, and the loop writes 0, -1, -2 and -3 through
// the returned pointer. When that pointer is the vector's own storage, the writes themselves are a
// mutation the lease must not observe. setLong then stores the four values at 2..5 either way.
void writeThroughBuffer(Vector& v) {
    long long scratch[4];
    long long* p = v.getLongBuffer(2, 4, scratch);
    for (int i = 0; i < 4; ++i) p[i] = -i;
    v.setLong(2, 4, p);
}

// The function-local static builds the list once. Several entries use the vector's own storage as
// their source: setRunFromOwnStorage, fillFromItself and appendOwnElements. Others write straight
// into storage pointers: writeThroughRawBuffer and writeThroughData. All of these must still leave
// the lent bytes untouched.
const std::vector<Mutation>& mutations() {
    static const std::vector<Mutation> all = {
        {"setLong", [](Vector& v) { v.setLong(0, 5); }},
        {"setDouble", [](Vector& v) { v.setDouble(3, 2.75); }},
        {"setNull", [](Vector& v) { v.setNull(1); }},
        {"setDecimal64", [](Vector& v) { v.setDecimal64(2, 2, 12345); }},
        {"setRun", [](Vector& v) { long long xs[] = {1, 2, 3}; v.setLong(10, 3, xs); }},
        {"setConvertedRun", [](Vector& v) { double xs[] = {1.5, -2.5}; v.setDouble(0, 2, xs); }},
        {"setRunFromOwnStorage", [](Vector& v) { v.setLong(0, 8, static_cast<const long long*>(v.getDataArray()) + 20); }},
        {"setDecimalRun", [](Vector& v) { int xs[] = {100, 250}; v.setDecimal32(4, 2, 2, xs); }},
        {"setValue", [](Vector& v) { v.set(6, ConstantSP(new Long(-6))); }},
        {"setPositions", [](Vector& v) { v.set(test::makeInts(DT_INT, {0, 5, 9}), ConstantSP(new Long(1))); }},
        {"fillScalar", [](Vector& v) { v.fill(4, 20, ConstantSP(new Long(3))); }},
        {"fillFromItself", [](Vector& v) { v.fill(0, 10, ConstantSP(&v), 30); }},
        {"reverse", [](Vector& v) { v.reverse(); }},
        {"nullFill", [](Vector& v) { v.nullFill(ConstantSP(new Long(99))); }},
        {"removeFromFront", [](Vector& v) { v.remove(-5); }},
        {"removeThenAppend", [](Vector& v) { v.remove(10); long long xs[] = {1, 2, 3}; v.appendLong(xs, 3); }},
        {"clearThenAppend", [](Vector& v) { v.clear(); long long xs[] = {4, 5}; v.appendLong(xs, 2); }},
        {"shrinkThenGrow", [](Vector& v) { v.resize(10); v.resize(20); }},
        {"appendInPlace", [](Vector& v) { long long xs[] = {1, 2}; v.appendLong(xs, 2); }},
        {"appendGrowing", [](Vector& v) { std::vector<long long> xs(5 * N, 8); v.appendLong(xs.data(), 5 * N); }},
        {"appendOwnElements", [](Vector& v) { v.appendLong(static_cast<const long long*>(v.getDataArray()), N); v.appendLong(static_cast<const long long*>(v.getDataArray()), 2 * N); }},
        {"appendValueAfterShrink", [](Vector& v) { v.remove(4); v.append(test::makeLongs(DT_LONG, {7, 8})); }},
        {"appendDecimals", [](Vector& v) { v.remove(1); long long xs[] = {150}; v.appendDecimal64(xs, 1, 2); }},
        {"reserve", [](Vector& v) { v.reserve(100 * N); v.setLong(0, 1); }},
        {"writeThroughBuffer", writeThroughBuffer},
        {"writeThroughRawBuffer", [](Vector& v) { auto* p = static_cast<long long*>(v.getRawBuffer(0, 2, nullptr)); p[0] = p[1] = 42; }},
        {"writeThroughData", [](Vector& v) { auto& f = static_cast<LongVector&>(v); f.prepareWrite(); f.data()[0] = 42; }},
    };
    return all;
}

// Each mutation is first run on an unleased sample to obtain the reference result. It is then run
// on a leased sample, which must end up equal to the reference with the same null flag while its
// first N lent elements stay byte-identical. Leasing may therefore change where data lives, but
// never what the vector holds.
TEST(BufferLease, LeasedBytesSurviveEveryMutation) {
    for (const Mutation& m : mutations()) {
        SCOPED_TRACE(m.name);
        VectorSP expected = sample();
        // The expected vector is never leased, so this run takes the plain in-place path.
        m.apply(*expected);

        VectorSP v = sample();
        std::shared_ptr<const void> lease = v->leaseData();
        ASSERT_TRUE(lease);
        // The lease is the live data array, not a copy, so any in-place write after this point
        // would show up in the comparison below.
        ASSERT_EQ(lease.get(), v->getDataArray());
        const std::vector<long long> before = bytesAt(lease.get(), N);
        m.apply(*v);

        EXPECT_EQ(bytesAt(lease.get(), N), before);
        EXPECT_TRUE(v->equal(expected)) << v->getString() << " vs " << expected->getString();
        // The null flags are compared as well, because mutations such as setNull, nullFill and the
        // removes change whether the vector still holds a null.
        EXPECT_EQ(v->readNullFlag(), expected->readNullFlag());
    }
}

// Appending 3 elements gives size 67, and resizing to N + 5 gives 69. Both stay within the
// capacity of 128 and beyond index 63, so no lent byte is touched and the storage stays put.
TEST(BufferLease, AppendsPastTheLentElementsStayInPlace) {
    VectorSP v = sample();
    std::shared_ptr<const void> lease = v->leaseData();
    const std::vector<long long> before = bytesAt(lease.get(), N);
    long long xs[] = {1, 2, 3};
    v->appendLong(xs, 3);
    v->resize(N + 5);
    EXPECT_EQ(v->getDataArray(), lease.get());
    // Back over the lent elements: the next append may not reuse their slots.
    v->remove(10);
    // remove(10) drops the size from 69 to 59, so these three elements would land at 59..61,
    // inside the lent range 0..63. The vector must therefore move to new storage.
    v->appendLong(xs, 3);
    EXPECT_NE(v->getDataArray(), lease.get());
    EXPECT_EQ(bytesAt(lease.get(), N), before);
    // The size is 69 - 10 + 3 = 62, which is N - 2. Element 61 is the last value appended.
    EXPECT_EQ(v->size(), N - 2);
    EXPECT_EQ(v->getLong(N - 3), 3);
}

// Two leases taken with no change in between share one buffer. Once both are destroyed, the vector
// holds its storage alone again, and the following writes go in place.
TEST(BufferLease, DroppedLeaseLeavesTheBufferInPlace) {
    VectorSP v = sample();
    const void* first = v->getDataArray();
    {
        std::shared_ptr<const void> a = v->leaseData();
        std::shared_ptr<const void> b = v->leaseData();
        EXPECT_EQ(a.get(), b.get());
    }
    v->setLong(0, 1);
    long long xs[] = {1, 2};
    v->appendLong(xs, 2);
    // The size is now 64 + 2 = 66, still within the capacity of 128, so the address seen before
    // leasing is kept.
    EXPECT_EQ(v->getDataArray(), first);
    EXPECT_EQ(v->getLong(0), 1);
}

// Each write made while a lease is held moves the vector to fresh storage, so every lease pins its
// own generation. old holds the original element 0, which is 0, and newer holds 111. Both stay
// readable after the vector itself is destroyed.
TEST(BufferLease, LeaseOutlivesTheVectorAndEachGeneration) {
    VectorSP v = sample();
    std::shared_ptr<const void> old = v->leaseData();
    v->setLong(0, 111);
    std::shared_ptr<const void> newer = v->leaseData();
    ASSERT_NE(old.get(), newer.get());
    v->setLong(0, 222);
    // Resetting the only VectorSP destroys the vector, so the leases are the only owners of their
    // buffers from here on.
    v = VectorSP();
    EXPECT_EQ(static_cast<const long long*>(old.get())[0], 0);
    EXPECT_EQ(static_cast<const long long*>(newer.get())[0], 111);
    // The last element of the original generation is (64 - 1) * 10 = 630.
    EXPECT_EQ(bytesAt(old.get(), N)[N - 1], (N - 1) * 10);
}

// An empty DOUBLE vector and a STRING vector both return an empty lease. The loop covers 1-, 2-,
// 4- and 8-byte storage.
TEST(BufferLease, OnlyFixedVectorsWithStorageLend) {
    VectorSP empty(Util::createVector(DT_DOUBLE, 0, 0));
    EXPECT_FALSE(empty->leaseData());
    VectorSP strings(Util::createVector(DT_STRING, 2, 2));
    EXPECT_FALSE(strings->leaseData());
    // Each storage width lends its own buffer.
    for (DATA_TYPE type : {DT_BOOL, DT_SHORT, DT_DATE, DT_NANOTIMESTAMP, DT_FLOAT, DT_DOUBLE}) {
        VectorSP v(Util::createVector(type, 3, 3));
        std::shared_ptr<const void> lease = v->leaseData();
        EXPECT_EQ(lease.get(), v->getDataArray()) << Util::getDataTypeString(type);
        // setInt converts the 1 into each element type. Because the buffer is lent, the write must
        // land in new storage.
        v->setInt(0, 1);
        EXPECT_NE(lease.get(), v->getDataArray()) << Util::getDataTypeString(type);
    }
}

// Statements that change a session's vectors and table columns in place.
struct ScriptCase {
    const char* name;
    // The leased expression is evaluated twice more: once to check that it returns shared storage
    // and once to read the result after the change.
    const char* leased;  // the expression whose buffer is lent
    // A single script statement that edits the leased variable or table column in place.
    const char* change;
    const char* after;   // the expression's text afterwards
};

// Each case starts from x = 1 2 3 4, y = 1 NULL 3 and a four-row table t. For example, deleting
// the row with id 1 leaves three px values, and an insert leaves five.
const ScriptCase SCRIPT_CASES[] = {
    {"ElementAssignment", "x", "x[0] = 5", "[5,2,3,4]"},
    {"RangeAssignment", "x", "x[1 2] = 0", "[1,0,0,4]"},
    {"AppendFunction", "x", "append!(x, 9)", "[1,2,3,4,9]"},
    {"NullFillFunction", "y", "nullFill!(y, 0)", "[1,0,3]"},
    {"UpdateSomeRows", "t.px", "update t set px = 0.0 where id > 2", "[1.5,2.5,0,0]"},
    {"UpdateScalar", "t.px", "update t set px = 7.0", "[7,7,7,7]"},
    {"DeleteRows", "t.px", "delete from t where id = 1", "[2.5,3.5,4.5]"},
    {"InsertRow", "t.px", "insert into t values (5, 5.5)", "[1.5,2.5,3.5,4.5,5.5]"},
    {"AppendTable", "t.px", "t.append!(table(6 as id, 6.5 as px))", "[1.5,2.5,3.5,4.5,6.5]"},
};

// Each case uses a fresh session, so no change carries over from one case to the next. The
// evaluated value is released at the end of the inner block, which leaves the lease as the only
// hold from outside the session when the change runs.
TEST(BufferLease, ScriptChangesKeepLeasedBytes) {
    for (const ScriptCase& c : SCRIPT_CASES) {
        SCOPED_TRACE(c.name);
        SessionSP session = KelvadbLib::createSession();
        KelvadbLib::execute(session,
                            "x = 1 2 3 4; y = 1 NULL 3; t = table(1 2 3 4 as id, 1.5 2.5 3.5 4.5 as px)");
        std::shared_ptr<const void> lease;
        INDEX n = 0;
        std::string before_text;
        {
            ConstantSP value = KelvadbLib::execute(session, c.leased);
            // The expression must hand out the variable's own vector, or the case proves nothing.
            ASSERT_EQ(value->storageAddress(), KelvadbLib::execute(session, c.leased)->storageAddress());
            lease = static_cast<Vector&>(*value).leaseData();
            ASSERT_TRUE(lease);
            n = value->size();
            before_text = value->getString();
        }
        // Expressions starting with 't' are the DOUBLE column px, read as 8 bytes per element. x
        // and y are read as 4 bytes per element.
        const int width = c.leased[0] == 't' ? 8 : 4;
        // The snapshot is n * width bytes, for example 4 * 8 = 32 bytes for t.px.
        std::vector<char> before(static_cast<const char*>(lease.get()),
                                 static_cast<const char*>(lease.get()) + n * width);
        KelvadbLib::execute(session, c.change);
        EXPECT_EQ(KelvadbLib::execute(session, c.leased)->getString(), c.after);
        // memcmp returning 0 means the lent bytes survived the statement. On failure, the text of
        // the value before the change is printed.
        EXPECT_EQ(std::memcmp(lease.get(), before.data(), before.size()), 0) << "was " << before_text;
    }
}

}  // namespace
}  // namespace kva
