// Type metadata, scalar factories, text helpers, hex and durations.
#include <gtest/gtest.h>

#include "kva/core/scalar.h"
#include "kva/core/util.h"

namespace kva {
namespace {

// Walks every code from 0 through DT_OBJECT. A code whose name begins with "Unknown" has no real
// name to parse, so it is skipped. Every named code must parse back from both its exact name and
// its lower-cased name, so getDataType ignores case for these names.
TEST(TypeMetadataTest, NamesRoundTripThroughCodes) {
    for (int code = 0; code <= DT_OBJECT; ++code) {
        std::string name = Util::getDataTypeString(code);
        // rfind starting at position 0 is a prefix test, so it matches only names that begin with
        // "Unknown" and not names that merely contain it.
        if (name.rfind("Unknown", 0) == 0) continue;
        EXPECT_EQ(Util::getDataType(name), code) << name;
        EXPECT_EQ(Util::getDataType(Util::lower(name)), code) << name;
        // Code 0 is left out of the array check. Every other named code with "[]" appended must
        // map to code + ARRAY_TYPE_BASE, so "INT[]" gives DT_INT + ARRAY_TYPE_BASE.
        if (code > 0) {
            EXPECT_EQ(Util::getDataType(name + "[]"), code + ARRAY_TYPE_BASE) << name;
        }
    }
    EXPECT_EQ(Util::getDataTypeString(DT_INT + ARRAY_TYPE_BASE), "INT[]");
    // Codes without a name, whether inside or past the scalar range, come back as "Unknown(n)"
    // with the code in decimal instead of throwing.
    EXPECT_EQ(Util::getDataTypeString(29), "Unknown(29)");
    EXPECT_EQ(Util::getDataTypeString(DT_POINT + ARRAY_TYPE_BASE), "POINT[]");
    EXPECT_EQ(Util::getDataTypeString(200), "Unknown(200)");
    EXPECT_EQ(Util::getDataFormString(DF_DICTIONARY), "DICTIONARY");
    EXPECT_EQ(Util::getCategoryString(DENARY), "DENARY");
}

TEST(TypeMetadataTest, UnknownNameIsAnError) {
    // The empty name, a doubled array suffix and a decimal with a scale in parentheses are all
    // refused alongside a plain unknown word. The message must end with the name exactly as it was
    // passed.
    for (const char* bad : {"foo", "", "INT[][]", "DECIMAL32(2)"}) {
        try {
            Util::getDataType(bad);
            // Reached only when getDataType returned normally. ADD_FAILURE records the failure and
            // lets the loop go on to the next name, where FAIL would stop the test.
            ADD_FAILURE() << bad;
        } catch (const RuntimeException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unknown data type name: ") + bad);
        }
    }
}

TEST(TypeMetadataTest, Categories) {
    struct Case {
        int type;
        DATA_CATEGORY category;
    };
    // One sample per category, with some categories sampled twice. DT_DURATION and DT_DICTIONARY
    // fall under SYSTEM along with function definitions, and DT_INT + 64 must report ARRAY.
    const Case cases[] = {
        {DT_VOID, NOTHING},     {DT_BOOL, LOGICAL},      {DT_LONG, INTEGRAL},     {DT_DOUBLE, FLOATING},
        {DT_DATEHOUR, TEMPORAL}, {DT_NANOTIME, TEMPORAL}, {DT_SYMBOL, LITERAL},    {DT_BLOB, LITERAL},
        {DT_UUID, BINARY},      {DT_IPADDR, BINARY},     {DT_INT128, BINARY},     {DT_COMPLEX, COMPLEX},
        {DT_POINT, COMPLEX},    {DT_ANY, MIXED},         {DT_FUNCTIONDEF, SYSTEM}, {DT_DURATION, SYSTEM},
        {DT_DECIMAL64, DENARY}, {DT_INT + 64, ARRAY},    {DT_DICTIONARY, SYSTEM},
    };
    for (const Case& c : cases) {
        // The type name streamed into the failure message shows which code disagreed.
        EXPECT_EQ(Util::getCategory(c.type), c.category) << Util::getDataTypeString(c.type);
    }
}

// Every scalar type the factories know: the header agrees with the metadata.
TEST(FactoryTest, NullAndZeroConstantsOfEveryScalarType) {
    for (int code = 0; code <= DT_OBJECT; ++code) {
        // Both factories get scale 2. The scale matters only for decimal types, where getTypeScale
        // must echo it, and every other type must report 0.
        ConstantSP null_value(Util::createNullConstant(code, 2));
        ConstantSP zero(Util::createConstant(code, 2));
        // Both factories must support the same codes: for any code, both return an object or both
        // return null.
        EXPECT_EQ(null_value.isNull(), zero.isNull()) << code;
        // An unsupported code gives a null pointer and is skipped, so the checks below run only
        // for real scalars.
        if (!null_value) continue;
        SCOPED_TRACE(Util::getDataTypeString(code));
        EXPECT_TRUE(null_value->isNull());
        EXPECT_EQ(null_value->getType(), code);
        EXPECT_EQ(null_value->getForm(), DF_SCALAR);
        EXPECT_EQ(null_value->getCategory(), Util::getCategory(code));
        EXPECT_EQ(null_value->getFlags(), 3u);
        EXPECT_EQ(zero->getType(), code);
        EXPECT_EQ(null_value->getTypeScale(), isDecimalType(code) ? 2 : 0);
        // getValue hands back a separate scalar, and it must still compare equal to the null it
        // came from, so two nulls of one type count as equal.
        EXPECT_TRUE(null_value->equal(null_value->getValue())) << "a copy of a null equals it";
    }
    // These codes, including an array code, get no null scalar and return a null pointer instead
    // of throwing.
    const int refused[] = {DT_ANY, DT_DICTIONARY, DT_CODE, DT_FUNCTIONDEF, DT_OBJECT, DT_INT + 64};
    for (int code : refused) {
        EXPECT_EQ(Util::createNullConstant(code), nullptr) << code;
    }
    // A DECIMAL32 scale of 12 throws rather than returning null, unlike the unsupported types
    // above.
    EXPECT_THROW(Util::createNullConstant(DT_DECIMAL32, 12), RuntimeException);
}

TEST(TextHelpersTest, SplitCaseAndNames) {
    // split keeps the empty field between adjacent separators. An empty input yields one empty
    // field, not an empty vector.
    EXPECT_EQ(Util::split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(Util::split("", ','), (std::vector<std::string>{""}));
    EXPECT_EQ(Util::upper("aBc1"), "ABC1");
    EXPECT_TRUE(Util::endWith("abc", "bc"));
    // endWith is false when the suffix is longer than the text, and startWith accepts an empty
    // prefix.
    EXPECT_FALSE(Util::endWith("c", "bc"));
    EXPECT_TRUE(Util::startWith("abc", ""));
    // A candidate may start with an underscore and contain digits. It may not start with a digit,
    // contain a hyphen or be empty.
    EXPECT_TRUE(Util::isVariableCandidate("_x1"));
    EXPECT_FALSE(Util::isVariableCandidate("1x"));
    EXPECT_FALSE(Util::isVariableCandidate("a-b"));
    EXPECT_FALSE(Util::isVariableCandidate(""));
}

TEST(TextHelpersTest, HexInBothByteOrders) {
    const unsigned char bytes[3] = {0x01, 0xab, 0xff};
    char out[6];
    // Little-endian order writes the last byte first, so {0x01, 0xab, 0xff} becomes "ffab01",
    // while big-endian keeps the byte order. The digits are lower case and not null-terminated,
    // which is why the string is built with an explicit length of 6.
    Util::toHex(bytes, 3, Util::LITTLE_ENDIAN_ORDER, out);
    EXPECT_EQ(std::string(out, 6), "ffab01");
    Util::toHex(bytes, 3, Util::BIG_ENDIAN_ORDER, out);
    EXPECT_EQ(std::string(out, 6), "01abff");
    unsigned char back[3];
    // fromHex accepts mixed-case digits. In little-endian order it reverses the digit pairs back
    // into the original bytes.
    EXPECT_TRUE(Util::fromHex("ffAB01", 6, Util::LITTLE_ENDIAN_ORDER, back));
    EXPECT_EQ(std::memcmp(back, bytes, 3), 0);
    // An odd number of digits or a character that is not a hex digit makes fromHex return false.
    EXPECT_FALSE(Util::fromHex("ffa", 3, Util::BIG_ENDIAN_ORDER, back));
    EXPECT_FALSE(Util::fromHex("zz", 2, Util::BIG_ENDIAN_ORDER, back));
}

TEST(TextHelpersTest, Clocks) {
    long long ms = Util::getEpochTime();
    long long ns = Util::getNanoEpochTime();
    EXPECT_GT(ms, 1600000000000LL);
    // The nanosecond clock divided by a million must land within 5000 ms of the millisecond clock,
    // so both count from the same epoch with a ratio of one million.
    EXPECT_NEAR(static_cast<double>(ns / 1000000), static_cast<double>(ms), 5000.0);
}

TEST(DurationTest, TextUnitsAndErrors) {
    struct Case {
        const char* text;
        DURATION_UNIT unit;
        int length;
    };
    // Every text must parse to its unit and length and then print back unchanged. Case matters for
    // some units: "m" is minute and "M" is month. Negative lengths such as -30 seconds are kept.
    const Case cases[] = {{"5m", DU_MINUTE, 5},  {"100ms", DU_MS, 100}, {"3d", DU_DAY, 3},  {"1y", DU_YEAR, 1},
                          {"2M", DU_MONTH, 2},   {"1w", DU_WEEK, 1},    {"1B", DU_BUSINESS_DAY, 1},
                          {"-30s", DU_SECOND, -30}, {"7H", DU_HOUR, 7}, {"12ns", DU_NS, 12}};
    for (const Case& c : cases) {
        ConstantSP d(Duration::parseDuration(c.text));
        ASSERT_TRUE(d) << c.text;
        // cast<Duration> gives access to getUnit and getDuration, which the checks need.
        auto* duration = d.cast<Duration>();
        EXPECT_EQ(duration->getUnit(), c.unit);
        EXPECT_EQ(duration->getDuration(), c.length);
        EXPECT_EQ(d->getString(), c.text);
    }
    EXPECT_EQ(Duration::getDuration("h"), DU_HOUR);
    // parseDuration returns null rather than throwing when the number is missing, the unit is
    // missing or unknown, a space sits inside, or the count is too large for an int, as
    // 99999999999 is.
    for (const char* bad : {"m", "5", "5x", "5 m", "99999999999s"}) {
        EXPECT_EQ(Duration::parseDuration(bad), nullptr) << bad;
    }
    try {
        // getDuration on a bare unit throws instead, and its message names the unit it could not
        // read.
        Duration::getDuration("fortnight");
        FAIL();
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.what(), "Unknown duration unit: fortnight");
    }
    // Durations whose units convert into each other compare after conversion, so 60 minutes equals
    // 1 hour. Months and days do not convert, so comparing them throws.
    EXPECT_EQ(Duration(DU_MINUTE, 60).compare(0, ConstantSP(new Duration(DU_HOUR, 1))), 0);
    EXPECT_THROW(Duration(DU_MONTH, 1).compare(0, ConstantSP(new Duration(DU_DAY, 30))), RuntimeException);
    EXPECT_TRUE(Duration(DU_DAY, 3).equal(ConstantSP(new Duration(DU_DAY, 3))));
}

}  // namespace
}  // namespace kva
