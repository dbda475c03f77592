// Decimal scalars: scales, text, rounding, nulls, overflow and assignment.
#include <gtest/gtest.h>

#include "kva/core/code_buffer.h"
#include "kva/core/decimal_math.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"

namespace kva {
namespace {

// Printing at scale 0 turns a raw 128-bit integer into plain digits, so parse results can be
// compared as strings.
std::string text128(__int128 v) { return decimal::toString(v, 0); }

TEST(DecimalTest, ScaleRangesPerWidth) {
    // The largest scale each width accepts is 9 for 32 bits, 18 for 64 and 38 for 128; one above
    // that, or any negative scale, throws.
    EXPECT_NO_THROW(Decimal32(9));
    EXPECT_NO_THROW(Decimal64(18));
    EXPECT_NO_THROW(Decimal128(38));
    try {
        Decimal32 bad(10);
        FAIL();
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.what(), "Scale out of bound (valid range: [0, 9], but get: 10)");
    }
    EXPECT_THROW(Decimal64(19), RuntimeException);
    EXPECT_THROW(Decimal128(-1), RuntimeException);
    // Raw 12300 at scale 4 stands for 1.2300; both getTypeScale and getExtraParamForType report
    // that scale.
    Decimal64 d(4, 12300);
    EXPECT_EQ(d.getType(), DT_DECIMAL64);
    EXPECT_EQ(d.getCategory(), DENARY);
    EXPECT_EQ(d.getTypeScale(), 4);
    EXPECT_EQ(d.getExtraParamForType(), 4);
}

TEST(DecimalTest, TextHasExactlyScaleDigits) {
    // The text always carries exactly scale fraction digits: raw 12300 at scale 4 is 1.2300, and
    // raw -5 at scale 3 is -0.005 with a leading zero.
    EXPECT_EQ(Decimal32(4, 12300).getString(), "1.2300");
    EXPECT_EQ(Decimal32(3, -5).getString(), "-0.005");
    EXPECT_EQ(Decimal64(0, 42).getString(), "42");
    // INT_MIN is the 32-bit null, so it prints as empty text whatever the scale.
    EXPECT_EQ(Decimal32(2, INT_MIN).getString(), "");
    EXPECT_TRUE(Decimal32(2, INT_MIN).isNull());
    // 2^126 has 38 digits, so at scale 38 every digit lands after the point; the same magnitude
    // negated at scale 0 prints as a whole number.
    __int128 big = static_cast<__int128>(1) << 126;
    EXPECT_EQ(Decimal128(38, big).getString(), "0.85070591730234615865843651857942052864");
    EXPECT_EQ(Decimal128(0, -big).getString(), "-85070591730234615865843651857942052864");
    // The script form quotes the padded text and repeats the scale, so it can be read back at the
    // same scale.
    EXPECT_EQ(Decimal64(2, 150).getScript(), "decimal64(\"1.50\", 2)");
}

TEST(DecimalTest, RescaleRoundsHalfAwayFromZero) {
    struct Case {
        long long raw;
        int from;
        int to;
        long long expected;
    };
    // 12345 at scale 3 is 12.345; moving to scale 2 drops a 5 and rounds away from zero to 1235
    // (and -1235 for the negative), 12344 drops a 4 and gives 1234, and raising 5 from scale 2 to
    // scale 4 multiplies by 100.
    const Case cases[] = {
        {12345, 3, 2, 1235}, {-12345, 3, 2, -1235}, {12344, 3, 2, 1234},
        {15, 1, 0, 2},       {-15, 1, 0, -2},       {5, 2, 4, 500},
    };
    for (const Case& c : cases) {
        Decimal64 d(c.from, c.raw);
        EXPECT_EQ(d.getDecimal64(c.to), c.expected) << c.raw << " at " << c.from << " to " << c.to;
    }
    // Raw 250 at scale 2 is 2.5, so the integer getters round to 3 and -3 while getDouble keeps
    // 2.5 exactly.
    EXPECT_EQ(Decimal32(2, 250).getInt(), 3);
    EXPECT_EQ(Decimal32(2, -250).getLong(), -3);
    EXPECT_DOUBLE_EQ(Decimal32(2, 250).getDouble(), 2.5);
}

TEST(DecimalTest, OverflowThrowsAndRunsReportIt) {
    // 3000000000 is above the 32-bit limit of 2147483647, so the scalar getter throws while the
    // run getter below only reports false.
    Decimal64 d(0, 3000000000LL);
    EXPECT_THROW(d.getDecimal32(0), RuntimeException);
    int buf[1] = {77};
    EXPECT_FALSE(d.getDecimal32(0, 1, 0, buf));
    // Widening never overflows here: 3e9 times 10^20 is about 3e29, far inside the 128-bit range.
    EXPECT_EQ(d.getDecimal128(20), static_cast<__int128>(3000000000LL) * decimal::pow10(20));
    // 100 at scale 8 needs raw 10^10, beyond 32 bits but well inside 64 bits.
    EXPECT_THROW(Decimal32(0, 100).getDecimal32(8), RuntimeException);
    EXPECT_EQ(Decimal32(0, 100).getDecimal64(8), 10000000000LL);
    // A null converts to the null of the asked width.
    EXPECT_EQ(Decimal32(2, INT_MIN).getDecimal128(5), INT128_NULL);
    // A null decimal read as a double gives -DBL_MAX, the double null.
    EXPECT_EQ(Decimal32(2, INT_MIN).getDouble(), -DBL_MAX);
}

TEST(DecimalTest, AssignFromEveryScalarKind) {
    struct Case {
        const char* name;
        ConstantSP value;
        bool ok;
        const char* text;  // after assignment to DECIMAL32(2); "" for null
    };
    // Every case starts from raw 999 at scale 2, so a refused assign leaves 9.99, which is why
    // each failing case expects that text; 3e7 would need raw 3e9, past 32 bits, and 2^40 is
    // refused the same way.
    const Case cases[] = {
        {"double rounds like its text", ConstantSP(new Double(1.005)), true, "1.01"},
        {"negative double", ConstantSP(new Double(-2.675)), true, "-2.68"},
        {"float", ConstantSP(new Float(0.5f)), true, "0.50"},
        {"int", ConstantSP(new Int(7)), true, "7.00"},
        {"long too big", ConstantSP(new Long(1LL << 40)), false, "9.99"},
        {"string", ConstantSP(new String("3.14159")), true, "3.14"},
        {"string with exponent", ConstantSP(new String("-1.5e1")), true, "-15.00"},
        {"bad string", ConstantSP(new String("1.2.3")), false, "9.99"},
        {"empty string", ConstantSP(new String("")), true, ""},
        {"null int", ConstantSP(new Int(INT_NULL)), true, ""},
        {"void", ConstantSP(new Void()), true, ""},
        {"decimal of another scale", ConstantSP(new Decimal64(4, 12345)), true, "1.23"},
        {"date", ConstantSP(new Date(1)), false, "9.99"},
        {"double too big", ConstantSP(new Double(3e7)), false, "9.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decimal32 d(2, 999);
        // assign reports success or refusal by its return value rather than by throwing, for every
        // case listed.
        EXPECT_EQ(d.assign(c.value), c.ok);
        EXPECT_EQ(d.getString(), c.text);
    }
}

TEST(DecimalTest, SettersRescaleIntoOwnScale) {
    Decimal32 d(2);
    // 12355 at scale 4 is 1.2355; dropping two digits, 55, rounds up to raw 124 at scale 2.
    d.setDecimal64(0, 4, 12355);
    EXPECT_EQ(d.getRawData(), 124);
    long long run[2] = {1, 2};
    // A scalar accepts a run only when the count is 1, so a count of 2 is refused.
    EXPECT_FALSE(d.setDecimal64(0, 2, 0, run));
    // 2^100 cannot fit 32 bits, so the setter throws and the next check shows the raw value was
    // not touched.
    EXPECT_THROW(d.setDecimal128(0, 0, static_cast<__int128>(1) << 100), RuntimeException);
    EXPECT_EQ(d.getRawData(), 124);
    // INT_MIN passed as raw is read as the null, whatever scale it is given with.
    d.setDecimal32(0, 1, INT_MIN);
    EXPECT_TRUE(d.isNull());
}

TEST(DecimalTest, EqualityAcrossWidthsAndScales) {
    // 1.50 at scale 2 and 1.5000 at scale 4 are the same number across widths, so they are equal
    // and must hash alike.
    ConstantSP a(new Decimal32(2, 150));
    ConstantSP b(new Decimal128(4, 15000));
    EXPECT_TRUE(a->equal(b));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->equal(ConstantSP(new Decimal32(2, 151))));
    // equal does not cross into floating types, even for the same number 1.5.
    EXPECT_FALSE(a->equal(ConstantSP(new Double(1.5))));
    // compare does mix kinds: 1.50 is below 1.6 (raw 16 at scale 1) and above the Double 1.25.
    EXPECT_EQ(a->compare(0, ConstantSP(new Decimal64(1, 16))), -1);
    EXPECT_EQ(a->compare(0, ConstantSP(new Double(1.25))), 1);
    // Nulls of different widths and scales count as equal.
    EXPECT_TRUE(Decimal32(2, INT_MIN).equal(ConstantSP(new Decimal64(5, LLONG_MIN))));
}

TEST(DecimalTest, CodeFormAndCopies) {
    ByteArrayCodeBuffer buffer;
    // The expected bytes are the whole code form of raw -1 at scale 2, so any change to the
    // written layout makes this check fail.
    Decimal32(2, -1).serialize(buffer);
    EXPECT_EQ(buffer.data(), std::string("\x00\x25\x00\x02\x00\x00\x00\xff\xff\xff\xff", 11));
    Decimal64 d(3, 7);
    // getValue makes a copy, so the later setRawData on d does not reach it and the copy keeps raw
    // 7 and scale 3.
    ConstantSP copy = d.getValue();
    d.setRawData(8);
    EXPECT_EQ(copy->getDecimal64(3), 7);
    EXPECT_EQ(copy->getTypeScale(), 3);
    // For decimal types the null constructor takes a scale, and the resulting null keeps it.
    ConstantSP n(Util::createNullConstant(DT_DECIMAL128, 6));
    EXPECT_TRUE(n->isNull());
    EXPECT_EQ(n->getTypeScale(), 6);
}

TEST(DecimalMathTest, ParseEdges) {
    struct Case {
        const char* text;
        int scale;
        bool ok;
        const char* value;
    };
    // 0.125 at scale 2 rounds half away to 13 (and -13), 12.5e-1 is 1.25 and becomes 13 at scale
    // 1, 0.0000001 rounds to 0, 38 nines fit 128 bits but 39 do not, and 1e38 fits while 1e39 does
    // not.
    const Case cases[] = {
        {"0.125", 2, true, "13"},      {"-0.125", 2, true, "-13"},     {".5", 0, true, "1"},
        {"5.", 1, true, "50"},         {"+007.10", 3, true, "7100"},   {"1e3", 0, true, "1000"},
        {"12.5e-1", 1, true, "13"},    {"0.0000001", 2, true, "0"},    {"", 2, false, ""},
        {"-", 0, false, ""},           {"1e", 0, false, ""},           {"1x", 0, false, ""},
        {"99999999999999999999999999999999999999", 0, true, "99999999999999999999999999999999999999"},
        {"999999999999999999999999999999999999999", 0, false, ""},
        {"1e38", 0, true, "100000000000000000000000000000000000000"},
        {"1e39", 0, false, ""},
    };
    for (const Case& c : cases) {
        __int128 out = 0;
        // The length is passed explicitly, so the empty text reaches the parser as zero characters
        // and is refused.
        bool ok = decimal::parse(c.text, std::strlen(c.text), c.scale, out);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok && c.ok) {
            EXPECT_EQ(text128(out), c.value) << c.text;
        }
    }
    int narrow = 0;
    // The int overload keeps the 32-bit range: 2147483648 is one too many, and -2147483647 is the
    // smallest value it accepts.
    EXPECT_FALSE(decimal::parse("2147483648", 10, 0, narrow));
    EXPECT_FALSE(decimal::parse("-2147483648", 11, 0, narrow));  // the null is not a value
    EXPECT_TRUE(decimal::parse("-2147483647", 11, 0, narrow));
}

}  // namespace
}  // namespace kva
