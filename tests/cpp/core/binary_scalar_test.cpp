// 16-byte scalars: INT128, UUID and IPADDR text both ways, points and complex numbers.
#include <gtest/gtest.h>

#include <set>

#include "kva/core/code_buffer.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"

namespace kva {
namespace {

TEST(Int128Test, HexTextBothWays) {
    // 32 hex digits make the 16 bytes, and the value prints back in lower case.
    const char* text = "0123456789abcdef00112233445566ff";
    ConstantSP v(Int128::parseInt128(text, 32));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->getString(), text);
    EXPECT_EQ(v->getBinary()[0], 0xff);  // stored little-endian
    // The text's first pair, 01, lands in byte 15 and its last pair, ff, in byte 0.
    EXPECT_EQ(v->getBinary()[15], 0x01);
    ConstantSP upper(Int128::parseInt128("0123456789ABCDEF00112233445566FF", 32));
    ASSERT_TRUE(upper);
    EXPECT_TRUE(upper->equal(v));
    // Too few digits, a non-hex 'g' and 33 digits each give nullptr.
    for (const char* bad : {"0123", "0123456789abcdef00112233445566fg", "0123456789abcdef00112233445566ff0"}) {
        EXPECT_EQ(Int128::parseInt128(bad, static_cast<int>(std::strlen(bad))), nullptr) << bad;
    }
    // Empty text is not an error: it gives a null value that prints as empty.
    ConstantSP null_value(Int128::parseInt128("", 0));
    ASSERT_TRUE(null_value);
    EXPECT_TRUE(null_value->isNull());
    EXPECT_EQ(null_value->getString(), "");
}

TEST(UuidTest, TextBothWaysAndRandomIds) {
    const char* text = "5d212a78-cc48-e3b1-4235-b4d91473ee87";
    ConstantSP v(Uuid::parseUuid(text, 36));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->getType(), DT_UUID);
    EXPECT_EQ(v->getString(), text);
    // The first text byte, 5d, is stored last, in the same reversed order as INT128.
    EXPECT_EQ(v->getBinary()[15], 0x5d);
    unsigned char bytes[16];
    // guidFromString accepts upper case; guidToString writes exactly 36 characters with no
    // terminator, which is why out holds 36.
    EXPECT_TRUE(guidFromString("5D212A78-CC48-E3B1-4235-B4D91473EE87", bytes));
    char out[36];
    guidToString(bytes, out);
    EXPECT_EQ(std::string(out, 36), text);
    // In order: a missing dash, one digit short, a wrong separator and a non-hex first character.
    for (const char* bad : {"5d212a78cc48-e3b1-4235-b4d91473ee87x", "5d212a78-cc48-e3b1-4235-b4d91473ee8",
                            "5d212a78-cc48-e3b1-4235_b4d91473ee87", "zd212a78-cc48-e3b1-4235-b4d91473ee87"}) {
        EXPECT_EQ(Uuid::parseUuid(bad, static_cast<int>(std::strlen(bad))), nullptr) << bad;
    }
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string id = Uuid(true).getString();
        EXPECT_EQ(id[14], '4');                       // version 4
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);  // RFC variant
        seen.insert(id);
    }
    // 50 draws with no repeat.
    EXPECT_EQ(seen.size(), 50u);
    // Uuid(false) builds the null value.
    EXPECT_TRUE(Uuid(false).isNull());
}

TEST(IPAddrTest, TextBothWays) {
    struct Case {
        const char* text;
        const char* printed;
    };
    // Printing lower-cases the digits, drops leading zeros and replaces one zero run with "::"; in
    // 1:0:0:2:0:0:0:3 the run of three zeros wins over the run of two. An IPv4 tail prints as hex
    // groups.
    const Case cases[] = {
        {"192.168.1.20", "192.168.1.20"},
        {"2001:db8::1", "2001:db8::1"},
        {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
        {"fe80::1:0:0:2", "fe80::1:0:0:2"},
        {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
        {"::ffff:1.2.3.4", "::ffff:102:304"},
        {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
    };
    for (const Case& c : cases) {
        ConstantSP v(IPAddr::parseIPAddr(c.text, static_cast<int>(std::strlen(c.text))));
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->getString(), c.printed);
    }
    ConstantSP v4(IPAddr::parseIPAddr("1.2.3.4", 7));
    const unsigned char* b = v4->getBinary();
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(b[3], 1);
    for (int i = 4; i < 16; ++i) EXPECT_EQ(b[i], 0);

    // A bad octet, too few or too many parts, an empty part, a short IPv6 form, two "::", a
    // five-digit group, nine groups, a trailing colon, plain text and trailing junk.
    for (const char* bad : {"256.1.1.1", "1.2.3", "1.2.3.4.5", "1..2.3", "1:2:3", "1::2::3", "12345::1",
                            "1:2:3:4:5:6:7:8:9", "::1:", "hello", "1.2.3.04x"}) {
        EXPECT_EQ(IPAddr::parseIPAddr(bad, static_cast<int>(std::strlen(bad))), nullptr) << bad;
        // The constructor takes the same text but yields a null address instead of nullptr.
        EXPECT_TRUE(IPAddr(bad, static_cast<int>(std::strlen(bad))).isNull()) << bad;
    }
}

TEST(Double2Test, PointCodeFormNullFillAndSizes) {
    Point p(1.5, -2.0);
    EXPECT_EQ(p.getType(), DT_POINT);
    // A point is two doubles, stored as a 16-byte INT128.
    EXPECT_EQ(p.getStorageType(), DT_INT128);
    EXPECT_EQ(p.getAllocatedMemory(), 40);
    EXPECT_EQ(p.getString(), "(1.5, -2)");
    ByteArrayCodeBuffer buffer;
    p.serialize(buffer);
    // 19 bytes: three header bytes, then the 16 value bytes, which are compared byte for byte with
    // getBinary.
    ASSERT_EQ(buffer.size(), 19u);
    EXPECT_EQ(buffer.data()[0], 0);
    EXPECT_EQ(buffer.data()[1], 35);
    EXPECT_EQ(buffer.data()[2], 0);
    EXPECT_EQ(std::memcmp(buffer.data().data() + 3, p.getBinary(), 16), 0);

    ConstantSP filler(new Point(3, 4));
    // nullFill replaces only a null value.
    p.nullFill(filler);
    EXPECT_EQ(p.x(), 1.5);  // not null: unchanged
    // A default-built Point is null and prints as empty.
    Point empty;
    EXPECT_TRUE(empty.isNull());
    EXPECT_EQ(empty.getString(), "");
    empty.nullFill(filler);
    EXPECT_EQ(empty.getString(), "(3, 4)");

    Point origin(0, 0);
    EXPECT_FALSE(origin.isNull());  // the origin is a value, not the null
    // getInstance makes a null point of the same type, while getValue copies the value.
    EXPECT_TRUE(origin.getInstance()->isNull());
    EXPECT_EQ(origin.getValue()->getString(), "(0, 0)");
    char flags[2];
    // isNull over two elements writes one flag per element; a null point gives 1 in each, so they
    // sum to 2.
    Point().isNull(0, 2, flags);
    EXPECT_EQ(flags[0] + flags[1], 2);
}

TEST(Double2Test, ComplexText) {
    EXPECT_EQ(Complex(1, 2).getString(), "1+2i");
    // A negative imaginary part prints its own sign in place of "+".
    EXPECT_EQ(Complex(1, -2.5).getString(), "1-2.5i");
    EXPECT_EQ(Complex(0, 0).getString(), "0+0i");
    EXPECT_TRUE(Complex(1, 2).equal(ConstantSP(new Complex(1, 2))));
    // equal requires the same type: a Point with the same two numbers is not equal.
    EXPECT_FALSE(Complex(1, 2).equal(ConstantSP(new Point(1, 2))));
    // The script form writes each part with a decimal point.
    EXPECT_EQ(Complex(1, 2).getScript(), "complex(1.0, 2.0)");
}

TEST(Int128Test, NullRulesPerType) {
    unsigned char zero[16] = {0};
    // Sixteen zero bytes are the null for UUID but an ordinary value for POINT.
    EXPECT_TRUE(isNull16(DT_UUID, zero));
    EXPECT_FALSE(isNull16(DT_POINT, zero));
    unsigned char unit[16];
    // setNull16 writes the null pattern of the given type, which isNull16 then recognizes; for
    // IPADDR that pattern is all zero bytes.
    setNull16(DT_COMPLEX, unit);
    EXPECT_TRUE(isNull16(DT_COMPLEX, unit));
    setNull16(DT_IPADDR, unit);
    EXPECT_EQ(std::memcmp(unit, zero, 16), 0);
}

TEST(Int128Test, AssignCompareAndCopies) {
    Uuid id(false);
    // assign parses a String holding UUID text.
    EXPECT_TRUE(id.assign(ConstantSP(new String("5d212a78-cc48-e3b1-4235-b4d91473ee87"))));
    EXPECT_EQ(id.getString(), "5d212a78-cc48-e3b1-4235-b4d91473ee87");
    // Text that does not parse is refused, and so is a non-string.
    EXPECT_FALSE(id.assign(ConstantSP(new String("nope"))));
    EXPECT_FALSE(id.assign(ConstantSP(new Int(1))));
    // getValue copies, so clearing id afterwards leaves copy intact.
    ConstantSP copy = id.getValue();
    id.setNull();
    EXPECT_FALSE(copy->isNull());
    // A null compares below a value.
    EXPECT_EQ(id.compare(0, copy), -1);
    EXPECT_EQ(copy->compare(0, copy), 0);
    EXPECT_FALSE(copy->equal(ConstantSP(new Int128(copy->getBinary()))));  // type-strict
}

}  // namespace
}  // namespace kva
