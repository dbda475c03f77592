// The integer scalar base: conversions, null mapping, runs, arithmetic, compare and bytes.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>

#include "kva/core/code_buffer.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/vector/vector.h"

namespace kva {
namespace {

TEST(IntegerScalarTest, NarrowingKeepsLowBits) {
    Int v(300);
    // 300 is 0x12C, so the char getter keeps the low byte 0x2C, which is 44, while the short still
    // holds 300.
    EXPECT_EQ(v.getChar(), 44);
    EXPECT_EQ(v.getShort(), 300);
    // Any non-zero, non-null value reads as boolean 1.
    EXPECT_EQ(v.getBool(), 1);
    EXPECT_EQ(v.getLong(), 300);
    // 2^32 + 5 keeps only its low 32 bits when read as an int or an index, giving 5, while the
    // double keeps the full value.
    Long w(4294967296LL + 5);
    EXPECT_EQ(w.getInt(), 5);
    EXPECT_EQ(w.getIndex(), 5);
    EXPECT_DOUBLE_EQ(w.getDouble(), 4294967301.0);
}

// Every scalar held as one number maps its null to the null of each asked type.
TEST(IntegerScalarTest, NullOfEveryTypeMapsToEachAskedNull) {
    // The list spans boolean, integer, floating and temporal types, each created as its own null.
    const int types[] = {DT_BOOL, DT_CHAR, DT_SHORT, DT_INT, DT_LONG, DT_FLOAT, DT_DOUBLE,
                         DT_DATE, DT_MONTH, DT_TIME, DT_DATETIME, DT_TIMESTAMP, DT_NANOTIMESTAMP, DT_DATEHOUR};
    for (int type : types) {
        SCOPED_TRACE(Util::getDataTypeString(type));
        ConstantSP v(Util::createNullConstant(type));
        ASSERT_TRUE(v);
        EXPECT_TRUE(v->isNull());
        // A null read as boolean gives CHAR_NULL, not 0 or 1.
        EXPECT_EQ(v->getBool(), CHAR_NULL);
        EXPECT_EQ(v->getChar(), CHAR_NULL);
        EXPECT_EQ(v->getShort(), SHORT_NULL);
        EXPECT_EQ(v->getInt(), INT_NULL);
        EXPECT_EQ(v->getLong(), LONG_NULL);
        EXPECT_EQ(v->getFloat(), -FLT_MAX);
        EXPECT_EQ(v->getDouble(), -DBL_MAX);
        EXPECT_EQ(v->getString(), "");
        // The script of a null is "00" followed by the type's symbol.
        EXPECT_EQ(v->getScript(), std::string("00") + Util::getDataTypeSymbol(type));
        EXPECT_EQ(v->getDecimal64(2), LLONG_MIN);
        // The flags start at 9 so the sums prove each of the three slots was written: 1 each by
        // isNull, then 0 each by isValid.
        char flags[3] = {9, 9, 9};
        EXPECT_TRUE(v->isNull(0, 3, flags));
        EXPECT_EQ(flags[0] + flags[1] + flags[2], 3);
        EXPECT_TRUE(v->isValid(0, 3, flags));
        EXPECT_EQ(flags[0] + flags[1] + flags[2], 0);
        long long longs[2];
        // A scalar's run getter fills every asked position with its own value, here the long null.
        EXPECT_TRUE(v->getLong(0, 2, longs));
        EXPECT_EQ(longs[1], LONG_NULL);
        // The longs array's storage is passed as the scratch buffer; whatever pointer comes back,
        // its first element must read as the double null.
        const double* doubles = v->getDoubleConst(0, 1, reinterpret_cast<double*>(longs));
        EXPECT_EQ(doubles[0], -DBL_MAX);
    }
}

TEST(IntegerScalarTest, SettersMapNullsAndTruncate) {
    struct Case {
        const char* name;
        void (*apply)(Constant&);
        long long expected;  // LONG_NULL: the scalar must be null
    };
    // 4294967297 is 2^32 + 1 and keeps 1; 3e9 is outside the int range and becomes null; -2.7
    // truncates to -2; NaN, -DBL_MAX, SHORT_NULL, LONG_NULL and CHAR_NULL all map to the int null;
    // a char of -5 is sign-extended.
    const Case int_cases[] = {
        {"setLong keeps the low 32 bits", [](Constant& c) { c.setLong(4294967297LL); }, 1},
        {"setLong null", [](Constant& c) { c.setLong(LONG_NULL); }, LONG_NULL},
        {"setFloat out of range", [](Constant& c) { c.setFloat(3e9f); }, LONG_NULL},
        {"setDouble truncates toward zero", [](Constant& c) { c.setDouble(-2.7); }, -2},
        {"setDouble NaN", [](Constant& c) { c.setDouble(std::nan("")); }, LONG_NULL},
        {"setDouble null", [](Constant& c) { c.setDouble(-DBL_MAX); }, LONG_NULL},
        {"setShort null", [](Constant& c) { c.setShort(SHORT_NULL); }, LONG_NULL},
        {"setChar widens with sign", [](Constant& c) { c.setChar(-5); }, -5},
        {"setBool null", [](Constant& c) { c.setBool(CHAR_NULL); }, LONG_NULL},
    };
    for (const Case& c : int_cases) {
        SCOPED_TRACE(c.name);
        Int v(7);
        c.apply(v);
        if (c.expected == LONG_NULL) {
            EXPECT_TRUE(v.isNull());
        } else {
            EXPECT_EQ(v.getLong(), c.expected);
        }
    }
    Long w(7);
    w.setInt(INT_NULL);
    EXPECT_TRUE(w.isNull());
    // 1e19 is above the largest long, about 9.22e18, so it becomes null, while -9.2e18 fits and is
    // held exactly.
    w.setDouble(1e19);
    EXPECT_TRUE(w.isNull());
    w.setDouble(-9.2e18);
    EXPECT_EQ(w.getLong(), -9200000000000000000LL);
}

TEST(IntegerScalarTest, RunSettersTakeExactlyOneElement) {
    Int v(7);
    int two[2] = {1, 2};
    // A run of two is refused and leaves 7; a run of one is accepted, and INT_MIN within it is the
    // null.
    EXPECT_FALSE(v.setInt(0, 2, two));
    EXPECT_EQ(v.getInt(), 7);
    int null_one[1] = {INT_MIN};
    EXPECT_TRUE(v.setInt(0, 1, null_one));
    EXPECT_TRUE(v.isNull());
    double d[1] = {9.9};
    EXPECT_TRUE(v.setDouble(0, 1, d));
    EXPECT_EQ(v.getInt(), 9);
}

TEST(IntegerScalarTest, AddWrapsAndRefusesNull) {
    Int null_value(INT_NULL);
    EXPECT_FALSE(null_value.add(0, 1, 5LL));
    EXPECT_TRUE(null_value.isNull());
    Int v(INT_MAX);
    // INT_MAX + 5 wraps: 2147483652 - 2^32 = -2147483644, and add still reports success.
    EXPECT_TRUE(v.add(0, 1, 5LL));
    EXPECT_EQ(v.getInt(), -2147483644);
    Int f(10);
    // A double addend is added and then truncated: 10 + 2.9 = 12.9 becomes 12.
    EXPECT_TRUE(f.add(0, 1, 2.9));
    EXPECT_EQ(f.getInt(), 12);
    // A sum of about 1e12 cannot fit an int, so the value becomes null while add still returns
    // true.
    EXPECT_TRUE(f.add(0, 1, 1e12));
    EXPECT_TRUE(f.isNull());
}

TEST(IntegerScalarTest, CompareOrdersNullsFirstAndUsesFullWidth) {
    // Nulls order before every value, and two nulls compare equal.
    ConstantSP null_int(new Int(INT_NULL));
    ConstantSP one(new Int(1));
    EXPECT_EQ(Int(INT_NULL).compare(0, null_int), 0);
    EXPECT_EQ(Int(INT_NULL).compare(0, one), -1);
    EXPECT_EQ(Int(1).compare(0, null_int), 1);
    EXPECT_EQ(Int(2).compare(0, one), 1);
    // 2^32 + 1 must not compare equal to 1 through its low 32 bits.
    EXPECT_EQ(Int(1).compare(0, ConstantSP(new Long(4294967297LL))), -1);
    // Against a Double the comparison keeps the fraction, so 1 is below 1.5 rather than equal to a
    // truncated 1.
    EXPECT_EQ(Int(1).compare(0, ConstantSP(new Double(1.5))), -1);
}

TEST(IntegerScalarTest, ByteSerializationInPieces) {
    // The int is written low byte first, so byte values 1, 2, 3, 4 come out in that order.
    Int v(0x04030201);
    char buf[8] = {0};
    int n = -1, partial = -1;
    // With room for only 2 bytes no element is completed (n is 0) and partial records the 2 bytes
    // already written into it.
    EXPECT_EQ(v.serialize(buf, 2, 0, 0, n, partial), 2);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(partial, 2);
    EXPECT_EQ(buf[0], 1);
    // Resuming at byte offset 2 writes the last 2 bytes, starting with 3, finishes one element and
    // resets partial to 0.
    EXPECT_EQ(v.serialize(buf, 8, 0, 2, n, partial), 2);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(buf[0], 3);
    // An offset of 5 lies past the 4-byte element and is rejected with -1.
    EXPECT_EQ(v.serialize(buf, 8, 0, 5, n, partial), -1);
}

TEST(IntegerScalarTest, CodeForms) {
    struct Case {
        ConstantSP value;
        std::string bytes;
    };
    // Each expected string is a whole code form, and the length follows the stored width: 7 bytes
    // for a DATE, 11 for a LONG, 4 for a BOOL.
    const Case cases[] = {
        {ConstantSP(new Date(1)), std::string("\x00\x06\x00\x01\x00\x00\x00", 7)},
        {ConstantSP(new Long(-2)), std::string("\x00\x05\x00\xfe\xff\xff\xff\xff\xff\xff\xff", 11)},
        {ConstantSP(new Bool(1)), std::string("\x00\x01\x00\x01", 4)},
    };
    for (const Case& c : cases) {
        ByteArrayCodeBuffer buffer;
        c.value->serialize(buffer);
        EXPECT_EQ(buffer.data(), c.bytes) << c.value->getString();
    }
}

TEST(IntegerScalarTest, DecimalConversions) {
    // 5 at scale 2 is raw 500, and -5 at scale 20 is -5 * 10^20, written as 5e17 * 1000 to stay
    // within long literals.
    EXPECT_EQ(Int(5).getDecimal32(2), 500);
    EXPECT_EQ(Int(-5).getDecimal128(20), -static_cast<__int128>(500000000000000000LL) * 1000);
    // INT_MAX at scale 1 would need raw 21474836470, past 32 bits, so it throws.
    EXPECT_THROW(Int(INT_MAX).getDecimal32(1), RuntimeException);
    try {
        Int(1).getDecimal32(10);
        FAIL();
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.what(), "Scale out of bound (valid range: [0, 9], but get: 10)");
    }
    int buf[2];
    // The run form reports the failure by returning false instead of throwing.
    EXPECT_FALSE(Int(INT_MAX).getDecimal32(0, 2, 1, buf));

    // Stored decimals round half away from zero into the integer.
    struct Case {
        long long raw;
        int expected;
    };
    // Raw values at scale 2: 123.45 gives 123, 123.50 gives 124, -123.50 gives -124 and -123.49
    // gives -123.
    const Case cases[] = {{12345, 123}, {12350, 124}, {-12350, -124}, {-12349, -123}};
    for (const Case& c : cases) {
        Int v(0);
        v.setDecimal64(0, 2, c.raw);
        EXPECT_EQ(v.getInt(), c.expected) << c.raw;
    }
    Int v(3);
    // 2^40 at scale 0 does not fit an int, so the setter throws and the old 3 survives.
    EXPECT_THROW(v.setDecimal64(0, 0, 1LL << 40), RuntimeException);
    EXPECT_EQ(v.getInt(), 3);
    v.setDecimal32(0, 2, INT_MIN);
    EXPECT_TRUE(v.isNull());
}

TEST(IntegerScalarTest, NullFillAssignAndSet) {
    Int v(INT_NULL);
    // The filler is converted as assign would convert it, so 2.9 truncates to 2.
    v.nullFill(ConstantSP(new Double(2.9)));
    EXPECT_EQ(v.getInt(), 2);
    v.nullFill(ConstantSP(new Int(5)));
    EXPECT_EQ(v.getInt(), 2);  // only a null is filled

    Int w(INT_NULL);
    w.nullFill(ConstantSP(new Long(LONG_NULL)));
    EXPECT_TRUE(w.isNull());  // a null filler leaves the null, not 0

    // assign truncates -3.9 to -3, turns Void into the null, and refuses text even when it holds
    // digits.
    EXPECT_TRUE(w.assign(ConstantSP(new Double(-3.9))));
    EXPECT_EQ(w.getInt(), -3);
    EXPECT_TRUE(w.assign(ConstantSP(new Void())));
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(w.assign(ConstantSP(new String("12"))));

    Double d(0);
    EXPECT_TRUE(d.assign(ConstantSP(new Int(7))));
    EXPECT_EQ(d.getDouble(), 7.0);

    // On a scalar the position 5 does not stop the set; the value 9 is taken.
    EXPECT_TRUE(w.set(5, ConstantSP(new Long(9)), 0));
    EXPECT_EQ(w.getInt(), 9);
}

TEST(IntegerScalarTest, GetWithIndexValue) {
    Int v(4);
    // A scalar index returns a copy of the scalar whatever the index holds, 100 here.
    ConstantSP copy = v.get(ConstantSP(new Int(100)));
    EXPECT_NE(copy.get(), &v);
    EXPECT_EQ(copy->getInt(), 4);
    ConstantSP index(Util::createVector(DT_INT, 3, 0, true, 0, nullptr, nullptr, 0, false));
    if (!index) GTEST_SKIP() << "vectors are not built yet";
    index->setInt(0, 7);
    index->setInt(1, -1);
    index->setInt(2, 0);
    // Each position in the index vector reads the scalar itself, so the result has the index's
    // length and the scalar's type; positions 7 and 0 both give 4.
    ConstantSP result = v.get(index);
    ASSERT_EQ(result->size(), 3);
    EXPECT_EQ(result->getType(), DT_INT);
    EXPECT_EQ(result->getInt(0), 4);
    EXPECT_TRUE(result->isNull(1));  // a negative position reads nothing
    EXPECT_EQ(result->getInt(2), 4);
}

TEST(IntegerScalarTest, GetRejectsContainerIndexes) {
    class SetLike : public Constant {
    public:
        // A form of DF_SET is neither an index scalar nor an index vector, so get throws instead
        // of reading it.
        SetLike() : Constant(DF_SET, DT_INT, INTEGRAL) {}
        std::string getString() const override { return "set"; }
        DATA_TYPE getStorageType() const override { return DT_INT; }
        ConstantSP getInstance() const override { return ConstantSP(new SetLike()); }
        ConstantSP getValue() const override { return ConstantSP(new SetLike()); }
    };
    try {
        Int(1).get(ConstantSP(new SetLike()));
        FAIL();
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.what(), "Scalar get only support index scalar and index vector yet.");
    }
}

TEST(EnumIntTest, PrintsItsNameAndConvertsAsItsNumber) {
    // EnumInt prints its name in both text and script forms but converts as its number 3.
    ConstantSP e(new EnumInt(3, "ERROR"));
    EXPECT_EQ(e->getString(), "ERROR");
    EXPECT_EQ(e->getScript(), "ERROR");
    EXPECT_EQ(e->getInt(), 3);
    EXPECT_EQ(e->getLong(), 3);
    EXPECT_EQ(e->getHeader(), 0x02040003u);
    EXPECT_EQ(e->getAllocatedMemory(), 24);
    ConstantSP copy = e->getValue();
    EXPECT_NE(copy.get(), e.get());
    EXPECT_EQ(copy->getString(), "ERROR");
    EXPECT_EQ(copy->getInt(), 3);

    // A member whose number is INT_MIN is null despite having a name, and its script still uses
    // that name.
    EnumInt null_member(INT_MIN, "NONE");
    EXPECT_TRUE(null_member.isNull());
    EXPECT_EQ(null_member.getLong(), LONG_NULL);
    EXPECT_EQ(null_member.getScript(), "NONE");
}

}  // namespace
}  // namespace kva
