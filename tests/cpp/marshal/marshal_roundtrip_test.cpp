// Round trips of every form and type through the marshallers and the byte format itself.
#include <gtest/gtest.h>

#include <cstring>

#include "kva/core/util.h"
#include "kva/marshal/marshal.h"
#include "marshal_samples.h"

namespace kva::test {
namespace {

ConstantSP roundTrip(const ConstantSP& value) { return unmarshalFromBytes(marshalToString(value)); }

void expectRoundTrip(const ConstantSP& value) {
    ConstantSP back = roundTrip(value);
    EXPECT_EQ(describe(back), describe(value));
}

class TypeRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(TypeRoundTrip, Scalars) {
    for (int i : {0, 1, 2, 3}) {
        SCOPED_TRACE(i);
        expectRoundTrip(sampleScalar(GetParam(), i));
    }
}

TEST_P(TypeRoundTrip, Vectors) {
    // Empty, short with a null, and long enough to cross every internal run and buffer size.
    for (INDEX n : {0, 5, 10007}) {
        SCOPED_TRACE(n);
        expectRoundTrip(sampleVector(GetParam(), n));
    }
}

TEST_P(TypeRoundTrip, PairsAndMatrices) {
    VectorSP cells = sampleVector(GetParam(), 2);
    expectRoundTrip(ConstantSP(new Pair(cells)));

    auto* matrix = new Matrix(sampleVector(GetParam(), 6), 3, 2);
    ConstantSP held(matrix);
    expectRoundTrip(held);
    matrix->setRowLabel(sampleVector(DT_SYMBOL, 2));
    matrix->setColumnLabel(sampleVector(DT_DATE, 3));
    expectRoundTrip(held);
}

TEST_P(TypeRoundTrip, ArrayVectors) { expectRoundTrip(sampleArrayVector(GetParam())); }

TEST_P(TypeRoundTrip, SetsAndDictionaries) {
    const int type = GetParam();
    // Keys without the null sample, which no set holds.
    VectorSP keys = sampleVector(type, 3);
    ConstantSP set(Util::createSet(type, SymbolBaseSP(), 3, sampleScale(type)));
    ASSERT_TRUE(static_cast<Set*>(set.get())->append(keys));
    expectRoundTrip(set);

    for (bool ordered : {false, true}) {
        SCOPED_TRACE(ordered);
        ConstantSP by_key(Util::createDictionary(type, SymbolBaseSP(), DT_INT, SymbolBaseSP(), ordered,
                                                 sampleScale(type), 0));
        ASSERT_TRUE(by_key->set(keys, sampleVector(DT_INT, 3)));
        expectRoundTrip(by_key);

        ConstantSP to_value(Util::createDictionary(DT_INT, SymbolBaseSP(), type, SymbolBaseSP(), ordered, 0,
                                                   sampleScale(type)));
        ASSERT_TRUE(to_value->set(sampleVector(DT_INT, 3), sampleVector(type, 3)));
        expectRoundTrip(to_value);
    }
}

std::string typeName(const ::testing::TestParamInfo<int>& info) { return Util::getDataTypeString(info.param); }

INSTANTIATE_TEST_SUITE_P(AllTypes, TypeRoundTrip, ::testing::ValuesIn(elementTypes()), typeName);

TEST(MarshalRoundTrip, ScalarsWithoutVectorsAndVoidMarks) {
    expectRoundTrip(ConstantSP(new Duration(DU_MONTH, -3)));
    expectRoundTrip(ConstantSP(Util::createNullConstant(DT_DURATION)));
    // The three shared markers keep what tells them apart.
    for (const ConstantSP& marker : {Expression::void_, Expression::null_, Expression::default_,
                                     ConstantSP(new Void())}) {
        ConstantSP back = roundTrip(marker);
        EXPECT_EQ(describe(back), describe(marker));
        EXPECT_NE(back.get(), marker.get());
    }
    // Extremes survive bit for bit.
    expectRoundTrip(ConstantSP(new Long(LLONG_MAX)));
    expectRoundTrip(ConstantSP(new Double(-0.0)));
    expectRoundTrip(ConstantSP(new Decimal128(38, INT128_NULL + 1)));
}

TEST(MarshalRoundTrip, VoidAndNestedAnyVectors) {
    expectRoundTrip(ConstantSP(Util::createVector(DT_VOID, 4)));
    ConstantSP inner = anyVector({sampleScalar(DT_STRING, 1), sampleVector(DT_INT, 3), Expression::null_});
    ConstantSP nested = anyVector({sampleScalar(DT_INT, 0), inner, sampleTable(3), anyVector({}),
                                   sampleArrayVector(DT_DOUBLE), ConstantSP(new Pair(sampleVector(DT_INT, 2)))});
    expectRoundTrip(nested);
    expectRoundTrip(anyVector({}));
    // An ANY pair and an ANY matrix keep their cells, not columns.
    expectRoundTrip(ConstantSP(new Pair(anyVector({sampleScalar(DT_INT, 0), sampleVector(DT_STRING, 2)}))));
    expectRoundTrip(ConstantSP(new Matrix(anyVector({sampleScalar(DT_INT, 0), sampleScalar(DT_DOUBLE, 1)}), 1, 2)));
}

TEST(MarshalRoundTrip, NestingUpToTheLimit) {
    ConstantSP value = sampleScalar(DT_INT, 0);
    for (int level = 0; level < MARSHAL_MAX_DEPTH; ++level) value = anyVector({value});
    expectRoundTrip(value);
    ConstantSP deeper = anyVector({value});
    EXPECT_THROW(marshalToString(deeper), RuntimeException);
}

TEST(MarshalRoundTrip, DictionariesOfAnyValuesAndTables) {
    ConstantSP dict(Util::createDictionary(DT_STRING, SymbolBaseSP(), DT_ANY, SymbolBaseSP(), true));
    dict->set(sampleScalar(DT_STRING, 0), sampleTable(2));
    dict->set(sampleScalar(DT_STRING, 1), sampleVector(DT_DOUBLE, 3));
    dict->set(sampleScalar(DT_STRING, 2), sampleScalar(DT_DATE, 0));
    expectRoundTrip(dict);
    expectRoundTrip(ConstantSP(Util::createDictionary(DT_INT, SymbolBaseSP(), DT_DOUBLE, SymbolBaseSP(), false)));

    expectRoundTrip(sampleTable(0));
    expectRoundTrip(sampleTable(5000));
    expectRoundTrip(ConstantSP(Util::createTable({}, {})));
    // A view column is written as the plain vector it shows.
    ConstantSP view_table(Util::createTable({"v"}, {sampleVector(DT_INT, 10)->getSubVector(2, 4)}));
    expectRoundTrip(view_table);
}

TEST(MarshalFormat, FlagAndBodyBytes) {
    // INT 5: flag (SCALAR << 8) | INT, then the value, all little-endian.
    EXPECT_EQ(hexText(marshalToString(ConstantSP(new Int(5)))), "040005000000");
    // STRING "ab": flag, 4-byte length, bytes.
    EXPECT_EQ(hexText(marshalToString(ConstantSP(new String(std::string("ab"), DT_STRING)))), "1200020000006162");
    // The high byte of a vector's flag is VECTOR.
    std::string bytes = marshalToString(sampleVector(DT_DOUBLE, 3));
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), DF_VECTOR);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), DT_DOUBLE);
    // An array vector keeps its code above 64 in the low byte.
    bytes = marshalToString(sampleArrayVector(DT_INT));
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), DT_INT + ARRAY_TYPE_BASE);
    // A SYMBOL vector writes each distinct text once.
    bytes = marshalToString(sampleVector(DT_SYMBOL, 3000));
    EXPECT_LT(bytes.size(), 3000u * 4 + 100);
}

}  // namespace
}  // namespace kva::test
