// Appends into fixed-width vectors: typed appends with conversion, values of other types,
// temporal units, refusals, and the null mapping of temporal reads.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kva/core/scalar.h"
#include "kva/vector/fixed_vector.h"
#include "vector_fixture.h"

namespace kva {
namespace {

using test::doublesOf;
using test::longsOf;

// One typed append of a source width into a target type, and what the elements read back as
// through getLong (integral and temporal targets) or getDouble (floating targets).
struct TypedAppendCase {
    // Each case holds a label that is also the test name, the target type, a callable that
    // performs one typed append, and the expected reads. Only one of longs or doubles is filled.
    const char* name;
    DATA_TYPE target;
    std::function<bool(Vector&)> append;
    std::vector<long long> longs;
    std::vector<double> doubles;
};

class TypedAppendTest : public ::testing::TestWithParam<TypedAppendCase> {};

TEST_P(TypedAppendTest, ConvertsEachUnitAndMapsNulls) {
    const TypedAppendCase& c = GetParam();
    VectorSP v(Util::createVector(c.target, 0, 0));
    ASSERT_TRUE(c.append(*v));
    // A non-empty longs list selects the getLong check. Otherwise the floating reads are compared.
    if (!c.longs.empty()) {
        EXPECT_EQ(longsOf(v), c.longs);
    } else {
        EXPECT_EQ(doublesOf(v), c.doubles);
    }
    // The expected null flag is true if any expected value is the null of its kind. For example,
    // IntIntoLong expects LONG_NULL, so the flag must be set.
    bool expect_null = false;
    for (long long x : c.longs) expect_null |= x == LONG_NULL;
    for (double x : c.doubles) expect_null |= x == DOUBLE_NULL;
    EXPECT_EQ(v->readNullFlag(), expect_null);
}

// Binds a Vector member function and its own copy of the values into a callable. Each case
// therefore owns its data, and the size is narrowed to int for the call.
template <class T>
std::function<bool(Vector&)> appending(bool (Vector::*method)(const T*, int), std::vector<T> values) {
    return [method, values](Vector& v) { return (v.*method)(values.data(), static_cast<int>(values.size())); };
}

// A quiet NaN, used as a source value apart from DOUBLE_NULL. The cases expect it to read back as
// null.
const double NaN = std::nan("");

// Worked cases: 4294967297 is 2^32+1, so INT keeps its low bits, 1. 2.7 and -2.7 truncate toward
// zero. NaN, the null and 1e20 (beyond INT) become null. 300 into CHAR keeps 300-256 = 44. Any
// nonzero value into BOOL becomes 1. The final lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    SourceWidthByTarget, TypedAppendTest,
    ::testing::Values(
        TypedAppendCase{"IntIntoLong", DT_LONG, appending(&Vector::appendInt, std::vector<int>{1, INT_NULL, -5}),
                        {1, LONG_NULL, -5}, {}},
        TypedAppendCase{"LongIntoIntKeepsLowBits", DT_INT,
                        appending(&Vector::appendLong, std::vector<long long>{1, LONG_NULL, 4294967297LL}),
                        {1, LONG_NULL, 1}, {}},
        TypedAppendCase{"LongCountsIntoDate", DT_DATE,
                        appending(&Vector::appendLong, std::vector<long long>{19723, LONG_NULL, -1}),
                        {19723, LONG_NULL, -1}, {}},
        TypedAppendCase{"LongCountsIntoSecond", DT_SECOND,
                        appending(&Vector::appendLong, std::vector<long long>{3600, LONG_NULL}), {3600, LONG_NULL}, {}},
        TypedAppendCase{"DoubleIntoIntTruncates", DT_INT,
                        appending(&Vector::appendDouble, std::vector<double>{2.7, -2.7, NaN, DOUBLE_NULL, 1e20}),
                        {2, -2, LONG_NULL, LONG_NULL, LONG_NULL}, {}},
        TypedAppendCase{"FloatIntoLong", DT_LONG, appending(&Vector::appendFloat, std::vector<float>{-1.5f, FLOAT_NULL}),
                        {-1, LONG_NULL}, {}},
        TypedAppendCase{"DoubleIntoBool", DT_BOOL,
                        appending(&Vector::appendDouble, std::vector<double>{0.5, 0, DOUBLE_NULL}), {1, 0, LONG_NULL},
                        {}},
        TypedAppendCase{"IntIntoBool", DT_BOOL, appending(&Vector::appendInt, std::vector<int>{2, 0, INT_NULL}),
                        {1, 0, LONG_NULL}, {}},
        TypedAppendCase{"BytesIntoBoolAreZeroOrOne", DT_BOOL,
                        appending(&Vector::appendBool, std::vector<char>{0, 7, CHAR_NULL}), {0, 1, LONG_NULL}, {}},
        TypedAppendCase{"CharIntoShort", DT_SHORT, appending(&Vector::appendChar, std::vector<char>{CHAR_NULL, 5}),
                        {LONG_NULL, 5}, {}},
        TypedAppendCase{"ShortIntoCharKeepsLowBits", DT_CHAR,
                        appending(&Vector::appendShort, std::vector<short>{SHORT_NULL, 300}), {LONG_NULL, 44}, {}},
        TypedAppendCase{"LongIntoTimestamp", DT_TIMESTAMP,
                        appending(&Vector::appendLong, std::vector<long long>{1700000000123LL, LONG_NULL}),
                        {1700000000123LL, LONG_NULL}, {}},
        TypedAppendCase{"FloatIntoDouble", DT_DOUBLE, appending(&Vector::appendFloat, std::vector<float>{1.5f, NAN}),
                        {}, {1.5, DOUBLE_NULL}},
        TypedAppendCase{"LongIntoDouble", DT_DOUBLE,
                        appending(&Vector::appendLong, std::vector<long long>{-3, LONG_NULL}), {}, {-3, DOUBLE_NULL}},
        TypedAppendCase{"DoubleIntoFloat", DT_FLOAT, appending(&Vector::appendDouble, std::vector<double>{0.25, NaN}),
                        {}, {0.25, DOUBLE_NULL}}),
    [](const ::testing::TestParamInfo<TypedAppendCase>& info) { return std::string(info.param.name); });

TEST(TemporalVector, LongReadsOfThirtyTwoBitNullsAreTheLongNull) {
    // These temporal types store 32-bit units. A stored INT_NULL must read back through getLong as
    // LONG_NULL, not as the widened integer.
    for (DATA_TYPE type : {DT_DATE, DT_MONTH, DT_TIME, DT_MINUTE, DT_SECOND, DT_DATETIME, DT_DATEHOUR}) {
        VectorSP v = test::makeInts(type, {7, INT_NULL});
        EXPECT_EQ(longsOf(v), (std::vector<long long>{7, LONG_NULL})) << Util::getDataTypeString(type);
        EXPECT_EQ(v->getLong(1), LONG_NULL);
    }
    VectorSP months(Util::createVector(DT_MONTH, 0, 0));
    ASSERT_TRUE(months->append(ConstantSP(new Month(2024, 1))));
    // 2024*12 is 24288, so January adds nothing to the year's count.
    EXPECT_EQ(months->getLong(0), 2024 * 12) << "months count from year 0";
}

// Appending a vector of one temporal type to a vector of another converts the units.
struct UnitCase {
    // A case holds a source type with raw units, which are stored as they are through appendLong,
    // and a target type with the units expected after a whole-vector append.
    const char* name;
    DATA_TYPE from;
    std::vector<long long> values;
    DATA_TYPE to;
    std::vector<long long> expected;
};

class TemporalAppendTest : public ::testing::TestWithParam<UnitCase> {};

TEST_P(TemporalAppendTest, ConvertsUnits) {
    const UnitCase& c = GetParam();
    test::SmallBlocks blocks(2);
    VectorSP source(Util::createVector(c.from, 0, 0));
    ASSERT_TRUE(source->appendLong(c.values.data(), static_cast<int>(c.values.size())));
    VectorSP target(Util::createVector(c.to, 0, 0));
    ASSERT_TRUE(target->append(source));
    EXPECT_EQ(longsOf(target), c.expected);
}

// Worked cases: 1 day is 86400000 ms. 86400001 ms floors to day 1 and -1 ms floors to day -1. 59 s
// becomes minute 0 and 61 s minute 1. 7199 s becomes hour 1. 86400e9+5 ns is day 1. Day 0 is month
// 1970*12.
INSTANTIATE_TEST_SUITE_P(
    Pairs, TemporalAppendTest,
    ::testing::Values(UnitCase{"DateToTimestamp", DT_DATE, {1, LONG_NULL, -1}, DT_TIMESTAMP, {86400000, LONG_NULL, -86400000}},
                      UnitCase{"TimestampToDateFloors", DT_TIMESTAMP, {86400001, -1, LONG_NULL}, DT_DATE, {1, -1, LONG_NULL}},
                      UnitCase{"SecondToMinute", DT_SECOND, {59, 61, 3600}, DT_MINUTE, {0, 1, 60}},
                      UnitCase{"DateTimeToDateHour", DT_DATETIME, {7200, 7199}, DT_DATEHOUR, {2, 1}},
                      UnitCase{"NanoTimestampToDate", DT_NANOTIMESTAMP, {86400000000000LL + 5}, DT_DATE, {1}},
                      UnitCase{"DateToMonth", DT_DATE, {0}, DT_MONTH, {1970 * 12}}),
    [](const ::testing::TestParamInfo<UnitCase>& info) { return std::string(info.param.name); });

TEST(VectorAppend, RefusedValuesLeaveTheVectorUnchanged) {
    VectorSP date = test::makeInts(DT_DATE, {1, 2});
    VectorSP integers = test::makeInts(DT_INT, {1, 2});
    struct Refusal {
        const char* what;
        VectorSP target;
        ConstantSP value;
    };
    // date and integers are shared by several entries, so every refusal must leave them as they
    // were for the next entry to hold.
    const Refusal refusals[] = {
        {"time of day into DATE", date, test::makeInts(DT_TIME, {1000})},
        {"DOUBLE into DATE", date, test::makeDoubles(DT_DOUBLE, {1.5})},
        {"DATE into INT", integers, test::makeInts(DT_DATE, {3})},
        {"STRING into INT", integers, ConstantSP(new String(std::string("7")))},
        {"UUID into INT", integers, ConstantSP(new Uuid(true))},
    };
    // Each refused append must return false and keep the size. fill with the same value must throw
    // instead.
    for (const Refusal& r : refusals) {
        INDEX before = r.target->size();
        EXPECT_FALSE(r.target->append(r.value)) << r.what;
        EXPECT_EQ(r.target->size(), before) << r.what;
        EXPECT_THROW(r.target->fill(0, 1, r.value), RuntimeException) << r.what;
    }
}

TEST(VectorAppend, TakesScalarsNumbersAndTheNullMarker) {
    VectorSP v = test::makeDoubles(DT_DOUBLE, {0.5});
    EXPECT_TRUE(v->append(ConstantSP(new Int(3))));
    EXPECT_TRUE(v->append(ConstantSP(new Bool(1))));
    // Decimal64(2, 125) means 125 units at scale 2, which is 1.25. None of these appends sets the
    // null flag until the null marker arrives.
    EXPECT_TRUE(v->append(ConstantSP(new Decimal64(2, 125))));
    EXPECT_FALSE(v->readNullFlag());
    EXPECT_TRUE(v->append(Expression::null_));
    EXPECT_EQ(doublesOf(v), (std::vector<double>{0.5, 3, 1, 1.25, DOUBLE_NULL}));
    EXPECT_TRUE(v->readNullFlag());

    // Integral counts go into temporal vectors as they are.
    VectorSP dates = test::makeInts(DT_DATE, {});
    // Unlike the refused DATE-into-INT case, LONG counts go into DATE without conversion, and
    // LONG_NULL stays null.
    EXPECT_TRUE(dates->append(test::makeLongs(DT_LONG, {10, LONG_NULL})));
    EXPECT_EQ(longsOf(dates), (std::vector<long long>{10, LONG_NULL}));

    // A range of the source, and the source itself.
    VectorSP ints = test::makeInts(DT_INT, {1, 2, 3});
    // Appending from element 1 for 2 elements adds 2 and 3, giving 5 elements. Asking for 5
    // elements from position 2 passes the end and is refused. Appending the vector to itself then
    // doubles it to 10.
    EXPECT_TRUE(ints->append(ints, 1, 2));
    EXPECT_FALSE(ints->append(ints, 2, 5));
    EXPECT_TRUE(ints->append(ints));
    EXPECT_EQ(longsOf(ints), (std::vector<long long>{1, 2, 3, 2, 3, 1, 2, 3, 2, 3}));
}

TEST(VectorAppend, TypedAppendFromOwnStorageSurvivesGrowth) {
    // The pointer comes from the vector's own storage, and the second append must grow past
    // capacity 16. The values must still read 0 to 15 twice.
    VectorSP v(Util::createVector(DT_INT, 0, 16));
    std::vector<int> first(16);
    for (int i = 0; i < 16; ++i) first[i] = i;
    ASSERT_TRUE(v->appendInt(first.data(), 16));
    int buf[16];
    const int* own = v->getIntConst(0, 16, buf);
    ASSERT_TRUE(v->appendInt(own, 16));
    std::vector<long long> values = longsOf(v);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(values[i], i % 16);
}

TEST(VectorFill, CopiesFromVectorsAndBroadcastsScalars) {
    VectorSP v = test::makeLongs(DT_LONG, {0, 0, 0, 0, 0});
    VectorSP source = test::makeInts(DT_INT, {7, 8, INT_NULL, 9});
    // Target positions 1 to 3 take source positions 1 to 3 (8, null, 9), and the null sets the
    // flag. The Double 4.9 is then copied into all five slots and truncated to 4.
    v->fill(1, 3, source, 1);
    EXPECT_EQ(longsOf(v), (std::vector<long long>{0, 8, LONG_NULL, 9, 0}));
    EXPECT_TRUE(v->readNullFlag());
    v->fill(0, 5, ConstantSP(new Double(4.9)));
    EXPECT_EQ(longsOf(v), (std::vector<long long>{4, 4, 4, 4, 4}));
    VectorSP shifted = test::makeLongs(DT_LONG, {1, 2, 3, 4, 5});
    // Positions 0 to 2 take positions 2 to 4 of the same vector, giving 3 4 5, while positions 3
    // and 4 stay unchanged.
    shifted->fill(0, 3, shifted, 2);
    EXPECT_EQ(longsOf(shifted), (std::vector<long long>{3, 4, 5, 4, 5})) << "overlapping runs of one vector";
    // Both fills throw. Positions 3 to 5 pass the end of 5 elements, and source positions 3 and 4
    // pass the end of a 4-element source.
    EXPECT_THROW(v->fill(3, 3, ConstantSP(new Int(1))), RuntimeException);
    EXPECT_THROW(v->fill(0, 2, source, 3), RuntimeException);
}

TEST(VectorGather, PositionsMasksAndRanges) {
    VectorSP v = test::makeInts(DT_INT, {10, 11, 12, 13});
    // -1, 4 (equal to the size) and INT_NULL each give a null in the gathered result.
    ConstantSP picked = v->get(test::makeInts(DT_INT, {3, -1, 0, 4, INT_NULL}));
    EXPECT_EQ(longsOf(picked), (std::vector<long long>{13, LONG_NULL, 10, LONG_NULL, LONG_NULL}));
    EXPECT_TRUE(picked->readNullFlag());

    // A BOOL index works as a mask and keeps the true positions. It must be as long as the vector,
    // so a length of 2 against 4 throws.
    ConstantSP masked = v->get(test::makeInts(DT_BOOL, {1, 0, 0, 1}));
    EXPECT_EQ(longsOf(masked), (std::vector<long long>{10, 13}));
    EXPECT_THROW(v->get(test::makeInts(DT_BOOL, {1, 0})), RuntimeException);

    // A pair index picks the range from 1 up to but not including 3, which is 11 and 12. A scalar
    // index gives a scalar, and a DOUBLE index throws.
    ConstantSP range = v->get(ConstantSP(Util::createPair(ConstantSP(new Int(1)), ConstantSP(new Int(3)))));
    EXPECT_EQ(longsOf(range), (std::vector<long long>{11, 12}));

    EXPECT_EQ(v->get(ConstantSP(new Int(2)))->getInt(), 12);
    EXPECT_THROW(v->get(test::makeDoubles(DT_DOUBLE, {1.0})), RuntimeException);
}

TEST(VectorSetByPositions, ValidatesBeforeWriting) {
    VectorSP v = test::makeInts(DT_INT, {1, 2, 3});
    // Position 3 is outside the 3 elements, so the whole set is refused before anything is
    // written.
    EXPECT_TRUE(v->set(test::makeInts(DT_INT, {0, 2}), test::makeInts(DT_INT, {9, INT_NULL})));
    EXPECT_EQ(longsOf(v), (std::vector<long long>{9, 2, LONG_NULL}));
    EXPECT_FALSE(v->set(test::makeInts(DT_INT, {1, 3}), ConstantSP(new Int(5))));
    EXPECT_EQ(v->getInt(1), 2) << "nothing written when one position is outside";
}

TEST(VectorDecimalReads, IntegralAndFloatingVectorsAnswerAtAScale) {
    VectorSP ints = test::makeInts(DT_INT, {12, INT_NULL, -3});
    long long units[3];
    // At scale 2 each value is multiplied by 100: 12 becomes 1200 and -3 becomes -300, while the
    // null stays LONG_NULL.
    ASSERT_TRUE(ints->getDecimal64(0, 3, 2, units));
    EXPECT_EQ(units[0], 1200);
    EXPECT_EQ(units[1], LONG_NULL);
    EXPECT_EQ(units[2], -300);
    EXPECT_FALSE(ints->getDecimal32(0, 1, 9, reinterpret_cast<int*>(units))) << "12e9 does not fit 32 bits";

    VectorSP doubles = test::makeDoubles(DT_DOUBLE, {0});
    // 125 units at scale 2 append as 1.25, and INT_NULL appends as DOUBLE_NULL.
    ASSERT_TRUE(doubles->appendDecimal32(std::vector<int>{125, INT_NULL}.data(), 2, 2));
    EXPECT_EQ(doublesOf(doubles), (std::vector<double>{0, 1.25, DOUBLE_NULL}));
}

}  // namespace
}  // namespace kva
