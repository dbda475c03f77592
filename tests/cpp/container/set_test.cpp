// Sets: value equality across key types, insertion order, conversion and refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "container_builders.h"
#include "kva/container/set.h"

namespace kva {
namespace {

using test::intScalar;
using test::intVector;
using test::longScalar;
using test::texts;

// Creates an empty set of the given key type and decimal scale with no symbol base, and hands
// ownership to the smart pointer.
SetSP makeSet(int type, int scale = 0) {
    Set* set = Util::createSet(type, SymbolBaseSP(), 0, scale);
    EXPECT_NE(set, nullptr) << Util::getDataTypeString(type);
    return SetSP(set);
}

// One key type under test: make(i) builds a key whose value differs for each i, so make(2) twice
// is a duplicate and make(3) is never stored.
struct KeyCase {
    const char* name;
    DATA_TYPE type;
    int scale;
    std::function<ConstantSP(int)> make;
};

const std::vector<KeyCase>& keyCases() {
    static const std::vector<KeyCase> cases = {
        {"INT", DT_INT, 0, [](int i) { return ConstantSP(new Int(i)); }},
        {"CHAR", DT_CHAR, 0, [](int i) { return ConstantSP(new Char(static_cast<char>(i))); }},
        {"LONG", DT_LONG, 0, [](int i) { return ConstantSP(new Long(i * 10000000000LL)); }},
        {"DATE", DT_DATE, 0, [](int i) { return ConstantSP(new Date(19000 + i)); }},
        {"TIMESTAMP", DT_TIMESTAMP, 0, [](int i) { return ConstantSP(new Timestamp(1700000000000LL + i)); }},
        {"FLOAT", DT_FLOAT, 0, [](int i) { return ConstantSP(new Float(i + 0.5f)); }},
        {"DOUBLE", DT_DOUBLE, 0, [](int i) { return ConstantSP(new Double(i / 4.0)); }},
        {"STRING", DT_STRING, 0, [](int i) { return ConstantSP(new String("k" + std::to_string(i))); }},
        {"SYMBOL", DT_SYMBOL, 0, [](int i) { return ConstantSP(new String("s" + std::to_string(i), DT_SYMBOL)); }},
        {"UUID", DT_UUID, 0,
         [](int i) {
             // Only bytes[0] follows i, which is enough to give distinct UUIDs for 1, 2 and 3.
             unsigned char bytes[16] = {0};
             bytes[0] = static_cast<unsigned char>(i);
             bytes[15] = 0x40;
             return ConstantSP(new Uuid(bytes));
         }},
        {"DECIMAL64", DT_DECIMAL64, 2, [](int i) { return ConstantSP(new Decimal64(2, 100LL * i + 1)); }},
    };
    return cases;
}

// Appending 2, 1, 2 leaves two keys listed as 2 then 1: the duplicate is dropped and first
// insertion fixes the order. Removing 2 then leaves only 1.
TEST(SetKeys, EveryKeyTypeDeduplicatesByValueInInsertionOrder) {
    for (const KeyCase& c : keyCases()) {
        SCOPED_TRACE(c.name);
        SetSP set = makeSet(c.type, c.scale);
        ASSERT_TRUE(set->append(c.make(2)));
        ASSERT_TRUE(set->append(c.make(1)));
        ASSERT_TRUE(set->append(c.make(2)));
        EXPECT_EQ(set->size(), 2);
        EXPECT_EQ(set->getForm(), DF_SET);
        EXPECT_EQ(set->getType(), c.type);
        EXPECT_TRUE(set->contain(c.make(1)));
        EXPECT_FALSE(set->contain(c.make(3)));

        ConstantSP keys = set->keys();
        EXPECT_EQ(keys->getType(), c.type);
        EXPECT_EQ(texts(keys), (std::vector<std::string>{c.make(2)->getString(), c.make(1)->getString()}));

        ASSERT_TRUE(set->remove(c.make(2)));
        EXPECT_EQ(texts(set->keys()), (std::vector<std::string>{c.make(1)->getString()}));
    }
}

TEST(SetKeys, OtherIntegerWidthsCompareByValueAndMustFit) {
    SetSP set = makeSet(DT_INT);
    // {3,1,3,2} adds three keys; the LONG 3 is accepted but matches the existing INT 3, so the
    // size stays 3.
    ASSERT_TRUE(set->append(intVector({3, 1, 3, 2})));
    EXPECT_TRUE(set->append(longScalar(3)));
    EXPECT_EQ(set->size(), 3);
    EXPECT_TRUE(set->contain(longScalar(2)));
    // Too wide for INT: refused whole, nothing added, and never found.
    EXPECT_FALSE(set->append(test::longVector({4, 1LL << 40})));
    EXPECT_EQ(set->size(), 3);
    EXPECT_FALSE(set->contain(longScalar(1LL << 40)));
    // Keys print in insertion order, and the refused 4 is absent.
    EXPECT_EQ(set->getString(), "set(3,1,2)");
}

TEST(SetKeys, LiteralKeysMatchAcrossStringAndSymbol) {
    SetSP set = makeSet(DT_SYMBOL);
    // A SYMBOL set takes STRING input, and membership matches by text whether the probe is STRING
    // or SYMBOL; an INT never matches.
    ASSERT_TRUE(set->append(test::stringVector({"b", "a"})));
    EXPECT_TRUE(set->contain(test::stringScalar("a")));
    EXPECT_TRUE(set->contain(test::stringScalar("b", DT_SYMBOL)));
    EXPECT_FALSE(set->contain(test::stringScalar("c")));
    EXPECT_FALSE(set->contain(intScalar(1)));
    EXPECT_EQ(set->keys()->getType(), DT_SYMBOL);
}

TEST(SetKeys, FloatingZeroAndNullsHaveOneKeyEach) {
    SetSP set = makeSet(DT_DOUBLE);
    // 0.0 and -0.0 collapse to one key, and DOUBLE_NULL to one more even when appended again, so
    // 0.0, NULL and 1.5 give 3.
    set->append(test::doubleVector({0.0, -0.0, DOUBLE_NULL, 1.5}));
    set->append(ConstantSP(new Double(DOUBLE_NULL)));
    EXPECT_EQ(set->size(), 3);
    EXPECT_TRUE(set->contain(test::doubleScalar(-0.0)));
}

TEST(SetKeys, DecimalKeysAreHeldAtTheSetScale) {
    SetSP set = makeSet(DT_DECIMAL64, 2);
    EXPECT_EQ(set->getTypeScale(), 2);
    ASSERT_TRUE(set->append(ConstantSP(new Decimal64(2, 123))));
    // 123 at scale 2 and 12300 at scale 4 are both 1.23, so the second append is a duplicate; keys
    // stay at the set's scale 2.
    ASSERT_TRUE(set->append(ConstantSP(new Decimal64(4, 12300))));
    EXPECT_EQ(set->size(), 1);
    EXPECT_EQ(set->keys()->getTypeScale(), 2);
}

TEST(SetOrder, RemovalsKeepTheOrderOfTheRestAcrossCompaction) {
    SetSP set = makeSet(DT_INT);
    for (int i = 0; i < 100; ++i) set->append(intScalar(i));
    // Removing 80 of 100 keys leaves 80 to 99, and their original order must survive however the
    // storage is reclaimed.
    for (int i = 0; i < 80; ++i) set->remove(intScalar(i));
    EXPECT_EQ(set->size(), 20);
    ConstantSP keys = set->keys();
    ASSERT_EQ(keys->size(), 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(keys->getInt(i), 80 + i);
    EXPECT_TRUE(set->contain(intScalar(85)));
    EXPECT_FALSE(set->contain(intScalar(5)));
    // A re-added key goes to the end, at index 20, not back to its old place.
    set->append(intScalar(5));
    EXPECT_EQ(set->keys()->getInt(20), 5);
}

TEST(SetMembership, VectorTargetFillsABoolPerElement) {
    SetSP set = makeSet(DT_INT);
    set->append(intVector({1, 3}));
    // The result needs one BOOL slot per element of the target: probing 1, 9, 3 gives true, false,
    // true.
    ConstantSP result(Util::createVector(DT_BOOL, 3));
    ASSERT_TRUE(set->contain(intVector({1, 9, 3}), result));
    EXPECT_EQ(texts(result), (std::vector<std::string>{"true", "false", "true"}));
    // A scalar target writes its single answer into the Bool holder.
    ConstantSP one(new Bool(0));
    ASSERT_TRUE(set->contain(intScalar(3), one));
    EXPECT_EQ(one->getBool(), 1);
}

TEST(SetValue, CopyIsIndependentAndInstanceIsEmpty) {
    SetSP set = makeSet(DT_STRING);
    set->append(test::stringVector({"x", "y"}));
    // getValue copies, so the "z" added later is not in the copy.
    ConstantSP copy = set->getValue();
    set->append(test::stringScalar("z"));
    EXPECT_EQ(copy->size(), 2);
    EXPECT_EQ(set->size(), 3);
    // getInstance gives an empty set with the same key type.
    ConstantSP empty = set->getInstance();
    EXPECT_EQ(empty->size(), 0);
    EXPECT_EQ(empty->getType(), DT_STRING);
    EXPECT_EQ(empty->getString(), "set()");
    set->clear();
    EXPECT_EQ(set->size(), 0);
    EXPECT_FALSE(set->contain(test::stringScalar("x")));
}

TEST(SetCreation, TypesThatCannotBeKeysAreRefused) {
    // VOID, ANY, DURATION, FUNCTIONDEF and an array type cannot be set keys, and createSet returns
    // nullptr for each of them.
    for (int type : {static_cast<int>(DT_VOID), static_cast<int>(DT_ANY), static_cast<int>(DT_DURATION),
                     static_cast<int>(DT_FUNCTIONDEF), ARRAY_TYPE_BASE + DT_INT}) {
        EXPECT_EQ(Util::createSet(type, SymbolBaseSP(), 4), nullptr) << type;
    }
}

}  // namespace
}  // namespace kva
