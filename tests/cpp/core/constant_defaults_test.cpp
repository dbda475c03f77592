// Default answers of Constant, seen through a value that overrides almost nothing.
#include <gtest/gtest.h>

#include <functional>

#include "kva/core/constant.h"
#include "kva/core/exceptions.h"

namespace kva {
namespace {

// A value with a text and nothing else.
class Bare : public Constant {
public:
    // Bare overrides only the text, storage type, instance and value copy, so every other answer
    // checked below comes from Constant's own defaults for a scalar INT of category INTEGRAL.
    explicit Bare(DATA_FORM form = DF_SCALAR, DATA_TYPE type = DT_INT) : Constant(form, type, INTEGRAL) {}
    std::string getString() const override { return "bare"; }
    DATA_TYPE getStorageType() const override { return getType(); }
    // getInstance and getValue each build a new Bare of the same form and type, which is why the
    // copies checked below are distinct objects that still print "bare".
    ConstantSP getInstance() const override { return ConstantSP(new Bare(getForm(), getType())); }
    ConstantSP getValue() const override { return ConstantSP(new Bare(getForm(), getType())); }
};

TEST(ConstantDefaultsTest, NeutralAnswers) {
    ConstantSP value(new Bare());
    EXPECT_EQ(value->getHeader(), 0x02040003u);
    EXPECT_EQ(value->getScript(), "bare");
    EXPECT_EQ(value->size(), 1);
    EXPECT_EQ(value->rows(), 1);
    EXPECT_EQ(value->columns(), 1);
    EXPECT_FALSE(value->isNull());
    // The default hash is the object's own address, so two Bare values with identical text hash
    // differently.
    EXPECT_EQ(value->hash(), reinterpret_cast<std::uintptr_t>(value.get()));
    EXPECT_TRUE(value->equal(value));
    // Default equality is identity: getValue returns a new object, so the comparison fails even
    // though the text matches.
    EXPECT_FALSE(value->equal(value->getValue()));
    EXPECT_EQ(value->getExtraParamForType(), 0);

    ConstantSP result;
    // With a scalar index the default get succeeds and hands back, through result, a new object
    // rather than the receiver itself.
    EXPECT_TRUE(value->get(ConstantSP(new Bare()), result));
    ASSERT_TRUE(result);
    EXPECT_NE(result.get(), value.get());
    EXPECT_EQ(result->getString(), "bare");
}

TEST(ConstantDefaultsTest, RunsRefuseAndBuffersAreTheCallers) {
    Bare value;
    long long longs[10] = {42, 42, 42, 42, 42, 42, 42, 42, 42, 42};
    // The default run getter refuses and writes nothing, which the loop proves by finding every
    // preset 42 intact.
    EXPECT_FALSE(value.getLong(0, 10, longs));
    for (long long v : longs) EXPECT_EQ(v, 42);
    double doubles[10];
    // getDoubleBuffer answers with the caller's own array while getIntBuffer answers null, so a
    // caller must handle both kinds of reply.
    EXPECT_EQ(value.getDoubleBuffer(0, 10, doubles), doubles);
    int ints[10];
    EXPECT_EQ(value.getIntBuffer(0, 10, ints), nullptr);
}

TEST(ConstantDefaultsTest, ThrowingDefaultsCarryTheirMessages) {
    Bare value;
    Bare string_vector(DF_VECTOR, DT_STRING);
    struct Case {
        const char* message;
        std::function<void()> call;
    };
    // Each case pairs the exact expected message with a call; the loop fails the test if a call
    // returns normally.
    const Case cases[] = {
        {"The object can't be converted to int scalar.", [&] { value.getInt(5); }},
        {"The object can't be converted to boolean scalar.", [&] { value.getBool(); }},
        {"The object can't be converted to double scalar.", [&] { value.getDouble(); }},
        {"getMember method not supported", [&] { value.getMember(std::string("x")); }},
        {"Data type [18] form [1] does not implement `getDecimal64`", [&] { string_vector.getDecimal64(2); }},
        {"Data type [4] form [0] does not implement `setDecimal32`",
         [&] {
             // setDecimal32 here takes a start, a count, a scale and a pointer to the raw values;
             // the message prefix carries the value's numeric type and form, so the default scalar
             // and the string vector above produce different prefixes.
             int one = 1;
             value.setDecimal32(0, 1, 2, &one);
         }},
    };
    // A thrown exception of another class escapes the try and fails the test, so the class is
    // checked as well as the text.
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no exception for: " << c.message;
        } catch (const RuntimeException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(ConstantDefaultsTest, MatrixCountUsesColumns) {
    Bare matrix(DF_MATRIX, DT_INT);
    // For a matrix form, count follows the column count, which is 1 by default; for a vector it
    // equals size.
    EXPECT_EQ(matrix.count(), 1);
    Bare vector(DF_VECTOR, DT_INT);
    EXPECT_EQ(vector.count(), vector.size());
}

}  // namespace
}  // namespace kva
