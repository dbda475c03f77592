// Dictionaries: order, typed and ANY values, stored-object identity, conversion, refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_builders.h"
#include "kva/container/dictionary.h"

namespace kva {
namespace {

using test::doubleScalar;
using test::intScalar;
using test::intVector;
using test::stringScalar;
using test::stringVector;
using test::texts;

// Builds with no symbol bases. EXPECT_NE records a failure but still returns, so the handle may be
// null.
DictionarySP makeDict(int key_type, int value_type, bool ordered = true) {
    Dictionary* dict = Util::createDictionary(key_type, SymbolBaseSP(), value_type, SymbolBaseSP(), ordered);
    EXPECT_NE(dict, nullptr);
    return DictionarySP(dict);
}

// A missing key must give a non-null VOID null. The ASSERT returns only from this helper, not from
// the calling test.
void expectVoidNull(const ConstantSP& value) {
    ASSERT_FALSE(value.isNull());
    EXPECT_TRUE(value->isNull());
    EXPECT_EQ(value->getType(), DT_VOID);
}

// Overwriting "b" keeps its first position, and removing "a" closes the gap. The print form is one
// key->value line per entry, with no trailing newline.
TEST(DictionaryOrder, OrderedKeepsInsertionOrderThroughUpdatesAndRemovals) {
    DictionarySP dict = makeDict(DT_STRING, DT_INT);
    ASSERT_TRUE(dict->set(stringVector({"b", "a", "c"}), intVector({2, 1, 3})));
    EXPECT_TRUE(dict->isOrdered());
    EXPECT_EQ(texts(dict->keys()), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(texts(dict->values()), (std::vector<std::string>{"2", "1", "3"}));
    EXPECT_EQ(dict->getMember(stringScalar("a"))->getInt(), 1);
    EXPECT_EQ(dict->get(stringScalar("c"))->getInt(), 3);

    ASSERT_TRUE(dict->set(stringScalar("b"), intScalar(20)));
    ASSERT_TRUE(dict->remove(stringScalar("a")));
    EXPECT_EQ(dict->size(), 2);
    EXPECT_EQ(texts(dict->keys()), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(texts(dict->values()), (std::vector<std::string>{"20", "3"}));
    EXPECT_EQ(dict->getString(), "b->20\nc->3");
    expectVoidNull(dict->getMember(stringScalar("a")));
}

// Only requires that the same inserts and removal give the same key order twice, with 3 keys left.
// Which order that is stays unfixed.
TEST(DictionaryOrder, UnorderedOrderIsTheSameForTheSameInserts) {
    std::vector<std::vector<std::string>> orders;
    for (int round = 0; round < 2; ++round) {
        DictionarySP dict = makeDict(DT_INT, DT_DOUBLE, false);
        EXPECT_FALSE(dict->isOrdered());
        for (int k : {5, 3, 9, 1}) dict->set(intScalar(k), doubleScalar(k / 2.0));
        dict->remove(intScalar(9));
        orders.push_back(texts(dict->keys()));
        EXPECT_EQ(dict->getMember(intScalar(3))->getDouble(), 1.5);
    }
    EXPECT_EQ(orders[0], orders[1]);
    EXPECT_EQ(orders[0].size(), 3u);
}

// ANY values are stored without copying, so lookups and values() return the very objects inserted.
TEST(DictionaryAny, GetMemberReturnsTheStoredObjectItself) {
    DictionarySP dict = makeDict(DT_STRING, DT_ANY);
    ConstantSP vec = intVector({1, 2, 3});
    ConstantSP scalar = doubleScalar(2.5);
    ASSERT_TRUE(dict->set(stringScalar("v"), vec));
    ASSERT_TRUE(dict->set(stringScalar("s"), scalar));
    EXPECT_EQ(dict->getMember(stringScalar("v")).get(), vec.get());
    EXPECT_EQ(dict->getMember(std::string("s")).get(), scalar.get());
    EXPECT_EQ(dict->getMember(stringScalar("v"))->size(), 3);
    expectVoidNull(dict->getMember(stringScalar("missing")));
    EXPECT_EQ(dict->values()->getType(), DT_ANY);
    EXPECT_EQ(dict->values()->get(0).get(), vec.get());
}

// A key vector and an ANY value vector pair by position: 10 maps to the string vector object and
// 20 maps to 7.
TEST(DictionaryAny, VectorsOfKeysAndValuesPairByPosition) {
    DictionarySP dict = makeDict(DT_INT, DT_ANY);
    ConstantSP values(Util::createVector(DT_ANY, 2));
    ConstantSP first = stringVector({"x", "y"});
    ConstantSP second = intScalar(7);
    values->set(0, first);
    values->set(1, second);
    ASSERT_EQ(values->size(), 2);
    ASSERT_TRUE(dict->set(intVector({10, 20}), values));
    EXPECT_EQ(dict->getMember(intScalar(10)).get(), first.get());
    EXPECT_EQ(dict->getMember(intScalar(20))->getInt(), 7);
}

// Int 2 is converted to DOUBLE 2.0. An unconvertible string, a 2-key/1-value mismatch and an INT
// key for a SYMBOL dictionary are each refused with the size staying 1. A scalar value given with
// a key vector goes to every key, and null is stored as a DOUBLE null.
TEST(DictionaryTyped, ValuesAreConvertedOrRefusedWithoutChange) {
    DictionarySP dict = makeDict(DT_SYMBOL, DT_DOUBLE);
    ASSERT_TRUE(dict->set(stringScalar("a"), intScalar(2)));
    EXPECT_EQ(dict->getMember(std::string("a"))->getType(), DT_DOUBLE);
    EXPECT_EQ(dict->getMember(std::string("a"))->getDouble(), 2.0);

    EXPECT_FALSE(dict->set(stringScalar("b"), stringScalar("not a number")));
    EXPECT_FALSE(dict->set(stringVector({"b", "c"}), test::doubleVector({1.0})));
    EXPECT_FALSE(dict->set(intScalar(1), doubleScalar(1.0)));
    EXPECT_EQ(dict->size(), 1);

    ASSERT_TRUE(dict->set(stringVector({"b", "c"}), doubleScalar(9.0)));
    EXPECT_EQ(texts(dict->values()), (std::vector<std::string>{"2", "9", "9"}));

    ASSERT_TRUE(dict->set(stringScalar("d"), Expression::null_));
    ASSERT_TRUE(dict->set(stringScalar("a"), Expression::null_));
    EXPECT_TRUE(dict->getMember(std::string("d"))->isNull());
    EXPECT_TRUE(dict->getMember(std::string("a"))->isNull());
    EXPECT_EQ(dict->getMember(std::string("a"))->getType(), DT_DOUBLE);
}

// A vector lookup returns one result per key, with a null where a key is missing, as for 5 here.
// contain fills the BOOL vector the same way.
TEST(DictionaryTyped, VectorLookupGivesNullsForMissingKeys) {
    DictionarySP dict = makeDict(DT_INT, DT_INT);
    dict->set(intVector({1, 2}), intVector({10, 20}));
    ConstantSP found = dict->getMember(intVector({2, 5, 1}));
    ASSERT_EQ(found->size(), 3);
    EXPECT_EQ(found->getInt(0), 20);
    EXPECT_TRUE(found->isNull(1));
    EXPECT_EQ(found->getInt(2), 10);
    ConstantSP result(Util::createVector(DT_BOOL, 3));
    ASSERT_TRUE(dict->contain(intVector({2, 5, 1}), result));
    EXPECT_EQ(texts(result), (std::vector<std::string>{"true", "false", "true"}));
}

// Runs once for LONG values and once for ANY values. Only multiples of 5 survive, so entry k has
// key 5k and value 500k; k = 3 gives key 15 and value 1500.
TEST(DictionaryRemoval, ManyRemovalsKeepValuesWithTheirKeys) {
    for (int value_type : {static_cast<int>(DT_LONG), static_cast<int>(DT_ANY)}) {
        SCOPED_TRACE(value_type);
        DictionarySP dict = makeDict(DT_INT, value_type);
        for (int i = 0; i < 100; ++i) dict->set(intScalar(i), test::longScalar(i * 100LL));
        for (int i = 0; i < 100; i += 1)
            if (i % 5 != 0) dict->remove(intScalar(i));
        ASSERT_EQ(dict->size(), 20);
        ConstantSP keys = dict->keys();
        ConstantSP values = dict->values();
        for (int k = 0; k < 20; ++k) {
            EXPECT_EQ(keys->getInt(k), k * 5);
            EXPECT_EQ(values->get(k)->getLong(), k * 500LL);
            EXPECT_EQ(dict->getMember(intScalar(k * 5))->getLong(), k * 500LL);
        }
    }
}

// The copy holds its own value objects and is unaffected by later sets. getInstance is empty and
// keeps the value type ANY, and clear makes every lookup a VOID null.
TEST(DictionaryValue, CopyIsIndependent) {
    DictionarySP dict = makeDict(DT_STRING, DT_ANY);
    dict->set(stringScalar("v"), intVector({1}));
    ConstantSP copy = dict->getValue();
    dict->set(stringScalar("w"), intScalar(2));
    EXPECT_EQ(copy->size(), 1);
    EXPECT_NE(copy->getMember(std::string("v")).get(), dict->getMember(std::string("v")).get());
    ConstantSP empty = dict->getInstance();
    EXPECT_EQ(empty->size(), 0);
    EXPECT_EQ(empty->getType(), DT_ANY);
    dict->clear();
    EXPECT_EQ(dict->size(), 0);
    expectVoidNull(dict->getMember(std::string("v")));
}

// ANY or VOID keys, VOID values and array value types are refused with null. The decimal
// dictionary keeps key scale 3 and value scale 5, and getTypeScale reports the value scale.
TEST(DictionaryCreation, RefusedKeyAndValueTypes) {
    EXPECT_EQ(Util::createDictionary(DT_ANY, SymbolBaseSP(), DT_INT, SymbolBaseSP()), nullptr);
    EXPECT_EQ(Util::createDictionary(DT_VOID, SymbolBaseSP(), DT_INT, SymbolBaseSP()), nullptr);
    EXPECT_EQ(Util::createDictionary(DT_INT, SymbolBaseSP(), DT_VOID, SymbolBaseSP()), nullptr);
    EXPECT_EQ(Util::createDictionary(DT_INT, SymbolBaseSP(), ARRAY_TYPE_BASE + DT_INT, SymbolBaseSP()), nullptr);
    DictionarySP decimal(Util::createDictionary(DT_DECIMAL32, SymbolBaseSP(), DT_DECIMAL64, SymbolBaseSP(), true, 3, 5));
    ASSERT_FALSE(decimal.isNull());
    EXPECT_EQ(decimal->getKeyScale(), 3);
    EXPECT_EQ(decimal->getValueScale(), 5);
    EXPECT_EQ(decimal->getTypeScale(), 5);
}

}  // namespace
}  // namespace kva
