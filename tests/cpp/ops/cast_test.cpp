// cast: numbers, text, temporal units and decimals (including the packed decimal target).
#include <gtest/gtest.h>

#include <cmath>

#include "kva/container/table.h"
#include "kva/vector/any_vector.h"
#include "kva/vector/matrix.h"
#include "ops_fixture.h"

namespace kva::test {
namespace {

/// The packed target of a decimal type with a scale; negative when read as an INT.
int packed(DATA_TYPE type, int scale) {
    // Sets the top bit, puts the scale from bit 16 upward and the type code in the low bits; scale
    // 2 contributes 0x20000. The top bit makes the value negative as an int, which sets packed
    // targets apart from plain type codes.
    return static_cast<int>(0x80000000u | (static_cast<unsigned>(scale) << 16) | static_cast<unsigned>(type));
}

// cast takes its target as an Int scalar holding either a plain type code or a packed decimal
// target.
ConstantSP code(int c) { return new Int(c); }

struct CastCase {
    const char* name;
    ConstantSP value;
    int target;
    DATA_TYPE type;
    // type is the expected result type; text is the expected getString output.
    const char* text;  // nullptr: the result is null
};

// gtest calls this to print a parameter, so failures show the case name instead of raw object
// bytes.
void PrintTo(const CastCase& c, std::ostream* os) { *os << c.name; }

class Cast : public ::testing::TestWithParam<CastCase> {};

// Each case runs twice, once on the scalar and once on a one-element vector. The table shows that
// double to int truncates, so -3.7 gives -3, while decimal to int rounds, so -2.5 gives -3, and
// 1.235 at scale 2 gives 1.24.
TEST_P(Cast, ScalarAndVectorGiveTheSameElement) {
    const CastCase& c = GetParam();
    ConstantSP r = OperatorImp::cast(c.value, code(c.target));
    ASSERT_TRUE(r->isScalar());
    EXPECT_EQ(r->getType(), c.type);
    if (c.text) EXPECT_EQ(r->getString(), c.text);
    else EXPECT_TRUE(r->isNull()) << r->getString();

    // The vector is created with the input's scale so that decimal inputs keep their value when
    // appended.
    VectorSP v(Util::createVector(c.value->getType(), 0, 1, true, c.value->getTypeScale()));
    ASSERT_TRUE(v->append(c.value));
    ConstantSP rv = OperatorImp::cast(v, code(c.target));
    ASSERT_TRUE(rv->isVector());
    EXPECT_EQ(rv->getType(), c.type);
    if (c.text) EXPECT_EQ(rv->getString(0), c.text);
    else EXPECT_TRUE(rv->isNull(0));
    // The vector's null flag must be set exactly when the expected result is null.
    EXPECT_EQ(rv->readNullFlag(), c.text == nullptr);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Cast, ::testing::Values(
    CastCase{"int_to_double", scalar(DT_INT, 3), DT_DOUBLE, DT_DOUBLE, "3"},
    CastCase{"double_truncates", dbl(-3.7), DT_INT, DT_INT, "-3"},
    CastCase{"double_out_of_range", dbl(1e20), DT_INT, DT_INT, nullptr},
    CastCase{"narrowing_out_of_range", scalar(DT_LONG, 300), DT_CHAR, DT_CHAR, nullptr},
    CastCase{"int_to_bool", scalar(DT_INT, 2), DT_BOOL, DT_BOOL, "true"},
    CastCase{"null_stays_null", scalar(DT_INT, LONG_NULL), DT_LONG, DT_LONG, nullptr},
    CastCase{"void_is_null", new Void(), DT_DATE, DT_DATE, nullptr},
    CastCase{"text_to_int", str(" 42 "), DT_INT, DT_INT, "42"},
    CastCase{"text_to_long_fraction", str("4.5"), DT_LONG, DT_LONG, "4"},
    CastCase{"bad_text_to_int", str("4x"), DT_INT, DT_INT, nullptr},
    CastCase{"text_to_double", str("1e-3"), DT_DOUBLE, DT_DOUBLE, "0.001"},
    CastCase{"text_to_bool", str("True"), DT_BOOL, DT_BOOL, "true"},
    CastCase{"text_to_date", str("2024.01.02"), DT_DATE, DT_DATE, "2024.01.02"},
    CastCase{"iso_text_to_timestamp", str("2024-01-02 10:30:00.125"), DT_TIMESTAMP, DT_TIMESTAMP,
             "2024.01.02T10:30:00.125"},
    CastCase{"text_to_minute", sym("13:30"), DT_MINUTE, DT_MINUTE, "13:30m"},
    CastCase{"bad_text_to_date", str("2024.13.01"), DT_DATE, DT_DATE, nullptr},
    CastCase{"blank_text_to_date", str(""), DT_DATE, DT_DATE, nullptr},
    CastCase{"text_to_uuid", str("5d212a78-cc48-e3b1-4235-b4d91473ee87"), DT_UUID, DT_UUID,
             "5d212a78-cc48-e3b1-4235-b4d91473ee87"},
    CastCase{"symbol_to_string", sym("abc"), DT_STRING, DT_STRING, "abc"},
    CastCase{"string_to_symbol", str("abc"), DT_SYMBOL, DT_SYMBOL, "abc"},
    CastCase{"int_to_string", scalar(DT_INT, -12), DT_STRING, DT_STRING, "-12"},
    CastCase{"date_to_string", new Date(2024, 1, 2), DT_STRING, DT_STRING, "2024.01.02"},
    CastCase{"date_to_timestamp", new Date(2024, 1, 2), DT_TIMESTAMP, DT_TIMESTAMP, "2024.01.02T00:00:00.000"},
    CastCase{"date_to_month", new Date(2024, 3, 31), DT_MONTH, DT_MONTH, "2024.03M"},
    CastCase{"timestamp_to_date_floors", new Timestamp(-1), DT_DATE, DT_DATE, "1969.12.31"},
    CastCase{"nanotimestamp_to_date", new NanoTimestamp(2024, 5, 6, 23, 59, 59, 999999999), DT_DATE, DT_DATE,
             "2024.05.06"},
    CastCase{"second_to_minute", new Second(13, 30, 59), DT_MINUTE, DT_MINUTE, "13:30m"},
    CastCase{"datetime_to_datehour", new DateTime(2024, 1, 2, 13, 30, 10), DT_DATEHOUR, DT_DATEHOUR, "2024.01.02T13"},
    CastCase{"timestamp_to_time", new Timestamp(2024, 1, 2, 13, 30, 10, 8), DT_TIME, DT_TIME, "13:30:10.008"},
    CastCase{"int_to_date_count", scalar(DT_INT, 1), DT_DATE, DT_DATE, "1970.01.02"},
    CastCase{"date_to_int_count", new Date(1970, 1, 11), DT_INT, DT_INT, "10"},
    CastCase{"double_to_decimal", dbl(1.235), packed(DT_DECIMAL32, 2), DT_DECIMAL32, "1.24"},
    CastCase{"negative_double_to_decimal", dbl(-1.235), packed(DT_DECIMAL64, 2), DT_DECIMAL64, "-1.24"},
    CastCase{"int_to_decimal", scalar(DT_INT, 7), packed(DT_DECIMAL128, 3), DT_DECIMAL128, "7.000"},
    CastCase{"decimal_rescale_down", dec(DT_DECIMAL64, 4, 12345), packed(DT_DECIMAL32, 2), DT_DECIMAL32, "1.23"},
    CastCase{"decimal_rescale_up", dec(DT_DECIMAL32, 1, -5), packed(DT_DECIMAL64, 3), DT_DECIMAL64, "-0.500"},
    CastCase{"decimal_keeps_scale_without_packing", dec(DT_DECIMAL32, 2, 150), DT_DECIMAL64, DT_DECIMAL64, "1.50"},
    CastCase{"decimal_to_int_rounds", dec(DT_DECIMAL32, 1, -25), DT_INT, DT_INT, "-3"},
    CastCase{"decimal_to_double", dec(DT_DECIMAL64, 3, 1250), DT_DOUBLE, DT_DOUBLE, "1.25"},
    CastCase{"decimal_to_string", dec(DT_DECIMAL32, 2, 5), DT_STRING, DT_STRING, "0.05"},
    CastCase{"text_to_decimal", str("1.5"), packed(DT_DECIMAL64, 3), DT_DECIMAL64, "1.500"},
    CastCase{"bad_text_to_decimal", str("x1"), packed(DT_DECIMAL64, 3), DT_DECIMAL64, nullptr},
    CastCase{"nan_float_to_double", flt(std::nanf("")), DT_DOUBLE, DT_DOUBLE, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(CastRefusals, ImpossiblePairsAndBadTargets) {
    // Runs cast expecting a RuntimeException and returns its message through the fixture's
    // messageOf.
    auto message = [](ConstantSP value, ConstantSP target) {
        return messageOf<RuntimeException>([&] { OperatorImp::cast(value, target); });
    };
    EXPECT_EQ(message(new Time(1000), code(DT_DATE)), "Cannot convert TIME to DATE");
    EXPECT_EQ(message(new Date(0), code(DT_UUID)), "Cannot convert DATE to UUID");
    EXPECT_NE(message(scalar(DT_INT, 1), code(DT_VOID)), "");
    EXPECT_NE(message(scalar(DT_INT, 1), code(29)).find("29"), std::string::npos);
    // The target must be an integer code; a type name given as a string is refused.
    EXPECT_NE(message(scalar(DT_INT, 1), str("INT")), "");
    // Scale 12 is beyond what DECIMAL32 allows, giving "Scale out of bound".
    EXPECT_NE(message(scalar(DT_INT, 1), code(packed(DT_DECIMAL32, 12))).find("Scale out of bound"), std::string::npos);
    // 5000000000 exceeds the 32-bit maximum of 2147483647 at scale 0. Likewise 1e30 at scale 2
    // does not fit DECIMAL64. Both report "Decimal overflow".
    EXPECT_NE(message(dec(DT_DECIMAL64, 0, 5000000000LL), code(packed(DT_DECIMAL32, 0))).find("Decimal overflow"),
              std::string::npos);
    EXPECT_NE(message(dbl(1e30), code(packed(DT_DECIMAL64, 2))).find("Decimal overflow"), std::string::npos);
    ConstantSP table(Util::createTable({"x"}, {vec(DT_INT, {1})}));
    EXPECT_NE(message(table, code(DT_INT)), "");
}

TEST(CastShapes, VectorsPairsMatricesAndAnyVectors) {
    ConstantSP v = OperatorImp::cast(vec(DT_INT, {1, LONG_NULL, 3}), code(DT_DOUBLE));
    EXPECT_EQ(v->getType(), DT_DOUBLE);
    // A null element stays null through the conversion, and the other elements convert in place.
    EXPECT_TRUE(v->isNull(1));
    EXPECT_DOUBLE_EQ(v->getDouble(2), 3);

    ConstantSP p = OperatorImp::cast(OperatorImp::pair(scalar(DT_INT, 1), scalar(DT_INT, 2)), code(DT_LONG));
    EXPECT_TRUE(p->isPair());
    EXPECT_EQ(p->getType(), DT_LONG);

    std::vector<ConstantSP> columns{vec(DT_INT, {1, 2}), vec(DT_INT, {3, 4})};
    ConstantSP m = OperatorImp::matrix(nullptr, columns);
    // The row labels set here must survive the cast, along with the matrix form and its column
    // count.
    static_cast<Matrix&>(*m).setRowLabel(svec(DT_STRING, {"r0", "r1"}));
    ConstantSP mc = OperatorImp::cast(m, code(DT_FLOAT));
    ASSERT_TRUE(mc->isMatrix());
    EXPECT_EQ(mc->getType(), DT_FLOAT);
    EXPECT_EQ(mc->columns(), 2);
    EXPECT_EQ(stringsOf(mc->getRowLabel()), (std::vector<std::string>{"r0", "r1"}));

    // Each element of the mixed vector is converted separately: 2.9 truncates to 2 and the text
    // "3" parses to 3.
    ConstantSP any(new AnyVector({scalar(DT_INT, 1), dbl(2.9), str("3")}));
    EXPECT_EQ(longsOf(OperatorImp::cast(any, code(DT_INT))), (std::vector<long long>{1, 2, 3}));

    // A cast to the same type is a copy.
    ConstantSP same = vec(DT_INT, {1});
    ConstantSP copy = OperatorImp::cast(same, code(DT_INT));
    // The result must be a new object even though the type is unchanged, while its values stay
    // equal to the input's.
    EXPECT_NE(copy.get(), same.get());
    EXPECT_EQ(longsOf(copy), longsOf(same));

    // Text to temporal over a vector with good, bad and blank texts.
    ConstantSP dates = OperatorImp::cast(svec(DT_STRING, {"2024.02.29", "2023.02.29", ""}), code(DT_DATE));
    EXPECT_EQ(dates->getString(0), "2024.02.29");
    EXPECT_TRUE(dates->isNull(1));
    EXPECT_TRUE(dates->isNull(2));
}

TEST(CastShortcuts, UseTheFirstArgument) {
    std::vector<ConstantSP> text{str("12")};
    // The shortcut functions take their input from the first argument and are called with a null
    // heap.
    EXPECT_EQ(OperatorImp::asInt(nullptr, text)->getType(), DT_INT);
    EXPECT_EQ(OperatorImp::asLong(nullptr, text)->getLong(), 12);
    EXPECT_DOUBLE_EQ(OperatorImp::asDouble(nullptr, text)->getDouble(), 12);
    EXPECT_EQ(OperatorImp::asSymbol(nullptr, text)->getType(), DT_SYMBOL);
    std::vector<ConstantSP> number{scalar(DT_INT, 12)};
    EXPECT_EQ(OperatorImp::asString(nullptr, number)->getString(), "12");
    std::vector<ConstantSP> day{str("2024.01.02")};
    EXPECT_EQ(OperatorImp::date(nullptr, day)->getString(), "2024.01.02");
    EXPECT_EQ(OperatorImp::timestamp(nullptr, day)->getString(), "2024.01.02T00:00:00.000");
    std::vector<ConstantSP> decimal{dbl(2.5), scalar(DT_INT, 4)};
    // The second argument is the scale: 2.5 at scale 4 prints as "2.5000".
    ConstantSP d = OperatorImp::asDecimal128(nullptr, decimal);
    EXPECT_EQ(d->getType(), DT_DECIMAL128);
    EXPECT_EQ(d->getString(), "2.5000");
    std::vector<ConstantSP> none;
    // An empty argument list is refused with IllegalArgumentException.
    EXPECT_THROW(OperatorImp::asInt(nullptr, none), IllegalArgumentException);
}

}  // namespace
}  // namespace kva::test
