// Floating, boolean, character, string and VOID scalars: storage rules, text, equality.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kva/core/code_buffer.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"

namespace kva {
namespace {

// Double stores NaN and both infinities as -DBL_MAX, its null marker, so all three values read as
// null.
TEST(FloatingScalarTest, NaNAndInfinityRules) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double special : {std::nan(""), inf, -inf}) {
        Double d(special);
        EXPECT_TRUE(d.isNull());
        EXPECT_EQ(d.getRawValue(), -DBL_MAX);
    }
    // Float keeps NaN as its raw value, yet isNull and getDouble still treat it as null.
    Float f(std::nanf(""));
    EXPECT_TRUE(std::isnan(f.getRawValue()));  // kept as passed
    EXPECT_TRUE(f.isNull());                   // but reads as null
    EXPECT_EQ(f.getDouble(), -DBL_MAX);
    // setDouble with 1e300, far beyond float range, leaves the Float null.
    Float big(0);
    big.setDouble(1e300);
    EXPECT_TRUE(big.isNull());
    EXPECT_EQ(Double(-DBL_MAX).getDouble(), -DBL_MAX);
    // Conversion to an integer drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. A
    // double beyond int range gives INT_NULL.
    EXPECT_EQ(Double(2.9).getInt(), 2);
    EXPECT_EQ(Double(-2.9).getLong(), -2);
    EXPECT_EQ(Double(1e300).getInt(), INT_NULL);
}

TEST(FloatingScalarTest, TextForms) {
    struct Case {
        double value;
        const char* text;
        const char* script;
    };
    // getString drops the ".0" from whole numbers, while getScript keeps it so the script reads
    // back as a double. Exponents print with at least two digits. The null prints as an empty
    // string but scripts as "00F".
    const Case cases[] = {
        {0.1, "0.1", "0.1"},        {100, "100", "100.0"},          {-2.5, "-2.5", "-2.5"},
        {1e20, "1e+20", "1e+20"},   {1.5e-7, "1.5e-07", "1.5e-07"}, {123456.789, "123456.789", "123456.789"},
        {-DBL_MAX, "", "00F"},
    };
    for (const Case& c : cases) {
        Double d(c.value);
        EXPECT_EQ(d.getString(), c.text);
        EXPECT_EQ(d.getScript(), c.script);
    }
    // Float scripts carry an "f" suffix, and the float null scripts as lower-case "00f", unlike
    // Double's "00F".
    EXPECT_EQ(Float(1.5f).getScript(), "1.5f");
    // 0.1f prints as "0.1", not as the longer digits of the same value widened to double.
    EXPECT_EQ(Float(0.1f).getString(), "0.1");
    EXPECT_EQ(Float(-FLT_MAX).getScript(), "00f");
}

TEST(BoolCharTest, StorageAndText) {
    Bool b(5);
    // getBool still reports 1, so every nonzero byte reads as true.
    EXPECT_EQ(b.getRawValue(), 5);  // the constructor keeps the byte
    EXPECT_EQ(b.getBool(), 1);
    EXPECT_EQ(b.getString(), "true");
    // Setters store only 0 or 1: 7 is stored as 1, and 0.4 is stored as false.
    b.setInt(7);
    EXPECT_EQ(b.getRawValue(), 1);  // setters store 0 or 1
    b.setDouble(0.4);
    EXPECT_EQ(b.getString(), "false");
    EXPECT_EQ(Bool(CHAR_NULL).getScript(), "00b");

    // A printable char prints as itself and scripts in quotes, with a quote character escaped.
    // Code 7 prints as its number and scripts as char(7).
    EXPECT_EQ(Char('a').getString(), "a");
    EXPECT_EQ(Char('a').getScript(), "'a'");
    EXPECT_EQ(Char('\'').getScript(), "'\\''");
    EXPECT_EQ(Char(7).getString(), "7");
    EXPECT_EQ(Char(7).getScript(), "char(7)");
    EXPECT_EQ(Short(-300).getString(), "-300");
}

TEST(ScalarEqualityTest, SameCategoryComparesValues) {
    struct Case {
        ConstantSP a, b;
        bool equal;
    };
    // Values of the same category compare by value across widths. Int against Double or Bool is
    // unequal even for the same value because the categories differ. The Int and Long nulls match
    // each other but not 0. Bool(5) matches Bool(1), and a string matches a symbol with the same
    // text.
    const Case cases[] = {
        {ConstantSP(new Int(1)), ConstantSP(new Long(1)), true},
        {ConstantSP(new Short(1)), ConstantSP(new Char(1)), true},
        {ConstantSP(new Int(1)), ConstantSP(new Double(1)), false},  // different category
        {ConstantSP(new Int(1)), ConstantSP(new Bool(1)), false},
        {ConstantSP(new Float(0.5f)), ConstantSP(new Double(0.5)), true},
        {ConstantSP(new Double(0.0)), ConstantSP(new Double(-0.0)), true},
        {ConstantSP(new Int(INT_NULL)), ConstantSP(new Long(LONG_NULL)), true},
        {ConstantSP(new Int(INT_NULL)), ConstantSP(new Int(0)), false},
        {ConstantSP(new Bool(5)), ConstantSP(new Bool(1)), true},
        {ConstantSP(new String("ab")), ConstantSP(new String("ab", DT_SYMBOL)), true},
        {ConstantSP(new String("ab")), ConstantSP(new String("abc")), false},
        {ConstantSP(new Void()), ConstantSP(new Void(true, false)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a->getString() + " vs " + c.b->getString());
        // Both directions are checked so equal stays symmetric. Equal pairs must also hash alike,
        // or they could land in different hash slots.
        EXPECT_EQ(c.a->equal(c.b), c.equal);
        EXPECT_EQ(c.b->equal(c.a), c.equal);
        if (c.equal) {
            EXPECT_EQ(c.a->hash(), c.b->hash());
        }
    }
}

TEST(StringScalarTest, TypesNullAndText) {
    String s("hi");
    EXPECT_EQ(s.getHeader(), 0x05120003u);
    EXPECT_FALSE(s.isNull());
    EXPECT_EQ(s.getScript(), "\"hi\"");
    // Passing true makes a BLOB, and the embedded zero byte survives, so the length is 3.
    String blob(std::string("a\0b", 3), true);
    EXPECT_EQ(blob.getType(), DT_BLOB);
    EXPECT_EQ(blob.getStringReference().size(), 3u);
    String sym("abc", DT_SYMBOL);
    EXPECT_EQ(sym.getCategory(), LITERAL);
    EXPECT_EQ(sym.getScript(), "`abc");
    // The backtick script is used for a simple symbol like "abc". Text with a space scripts
    // through symbol("...") instead.
    EXPECT_EQ(String("a b", DT_SYMBOL).getScript(), "symbol(\"a b\")");
    // A String given a type outside the string types throws.
    EXPECT_THROW(String("x", DT_INT), RuntimeException);

    // An empty string counts as null.
    String empty("");
    EXPECT_TRUE(empty.isNull());
    s.setNull();
    EXPECT_TRUE(s.isNull());
    s.setString(KelvaString(std::string(40, 'q')));
    EXPECT_EQ(s.getString(), std::string(40, 'q'));
    // getValue returns an independent scalar: after s changes, the copy still holds the 40 q
    // characters.
    ConstantSP copy = s.getValue();
    s.setString(std::string("changed"));
    EXPECT_EQ(copy->getString(), std::string(40, 'q'));

    // assign takes another string's text. It returns false for an Int rather than converting it.
    EXPECT_TRUE(s.assign(ConstantSP(new String("other"))));
    EXPECT_EQ(s.getString(), "other");
    EXPECT_FALSE(s.assign(ConstantSP(new Int(1))));
    // "other" sorts before "p", so compare gives -1.
    EXPECT_EQ(s.compare(0, ConstantSP(new String("p"))), -1);

    char* texts[2];
    // The range read fills every requested slot with this one scalar, so slot 1 holds "other" too.
    EXPECT_TRUE(s.getString(0, 2, texts));
    EXPECT_STREQ(texts[1], "other");
}

TEST(StringScalarTest, CodeFormKeepsBlobBytes) {
    ByteArrayCodeBuffer text_buffer;
    String("ab").serialize(text_buffer);
    EXPECT_EQ(text_buffer.data(), std::string("\x00\x12\x00" "ab\x00", 6));
    ByteArrayCodeBuffer blob_buffer;
    // The blob's three bytes, including the zero in the middle, appear unchanged at the end of its
    // code form, while the text string ends with a zero byte.
    String(std::string("a\0b", 3), true).serialize(blob_buffer);
    EXPECT_EQ(blob_buffer.data(), std::string("\x00\x20\x00\x03\x00\x00\x00" "a\0b", 10));
}

TEST(VoidTest, NullOfEverything) {
    // Void(true, false) is an explicit null, not the default marker. Every getter returns the null
    // of its own type: INT_NULL, -DBL_MAX, INT_MIN for decimal32, and an empty string, while the
    // script is "NULL".
    Void v(true, false);
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(v.getType(), DT_VOID);
    EXPECT_EQ(v.getCategory(), NOTHING);
    EXPECT_EQ(v.getInt(), INT_NULL);
    EXPECT_EQ(v.getDouble(), -DBL_MAX);
    EXPECT_EQ(v.getDecimal32(3), INT_MIN);
    EXPECT_EQ(v.getString(), "");
    EXPECT_EQ(v.getScript(), "NULL");
    int ints[3];
    // A range read of any length succeeds and fills every slot with INT_NULL.
    EXPECT_TRUE(v.getInt(0, 3, ints));
    EXPECT_EQ(ints[2], INT_NULL);
    EXPECT_TRUE(v.isExplicitNull());
    EXPECT_FALSE(v.isDefault());
}

TEST(VoidTest, SharedMarkersAreDistinct) {
    // The three shared markers must exist and be distinct objects. void_ reports nothing while
    // null_ does not, and default_ reports isDefault, yet all three are null scalars of type
    // DT_VOID.
    ASSERT_TRUE(Expression::void_ && Expression::null_ && Expression::default_);
    EXPECT_NE(Expression::void_.get(), Expression::null_.get());
    EXPECT_NE(Expression::null_.get(), Expression::default_.get());
    EXPECT_TRUE(Expression::void_->isNothing());
    EXPECT_FALSE(Expression::null_->isNothing());
    EXPECT_TRUE(Expression::default_.cast<Void>()->isDefault());
    for (const ConstantSP& marker : {Expression::void_, Expression::null_, Expression::default_}) {
        EXPECT_TRUE(marker->isNull());
        EXPECT_EQ(marker->getType(), DT_VOID);
    }
    // The copy that getValue makes of void_ keeps its nothing state.
    EXPECT_TRUE(Expression::void_->getValue()->isNothing());
}

}  // namespace
}  // namespace kva
