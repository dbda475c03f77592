// Dictionaries and sets built from vectors and types; keys, values and membership.
#include "builtin_cases.h"

namespace kva::test {
namespace {

TEST(DictSetTest, DictFromKeysAndValues) {
    // Keys and values are paired by position, so key "b" finds 2; contains answers each element of
    // its vector argument, and a key that is absent gives false.
    ConstantSP d = callLit("dict", {"STRING [a,b]", "INT [1,2]"});
    ASSERT_TRUE(d->isDictionary());
    EXPECT_EQ(d->getMember(lit("STRING b"))->getInt(), 2);
    EXPECT_EQ(describe(callBuiltin("keys", {d})), "STRING [\"a\",\"b\"]");
    EXPECT_EQ(describe(callBuiltin("values", {d})), "INT [1,2]");
    EXPECT_EQ(describe(callBuiltin("contains", {d, lit("STRING [b,z]")})), "BOOL [true,false]");
    EXPECT_EQ(describe(callBuiltin("size", {d})), "INT 2");
}

TEST(DictSetTest, EmptyDictFromTypes) {
    // Given types instead of vectors (the key type as an integer, the value type by name), dict
    // returns an empty dictionary, and set then adds an INT key with a DOUBLE value.
    ConstantSP d = callLit("dict", {"INT 4", "STRING DOUBLE", "BOOL true"});
    ASSERT_TRUE(d->isDictionary());
    EXPECT_EQ(d->size(), 0);
    EXPECT_TRUE(d->set(lit("INT 1"), lit("DOUBLE 2.5")));
    EXPECT_EQ(d->getMember(lit("INT 1"))->getDouble(), 2.5);
}

TEST(DictSetTest, SetKeepsDistinctElements) {
    // The repeated 3 is stored once, so four elements give size 3; contains answers a scalar with
    // a scalar and a vector element by element.
    ConstantSP s = callLit("set", {"INT [3,1,3,2]"});
    ASSERT_TRUE(s->isSet());
    EXPECT_EQ(s->size(), 3);
    EXPECT_EQ(describe(callBuiltin("contains", {s, lit("INT 2")})), "BOOL true");
    EXPECT_EQ(describe(callBuiltin("contains", {s, lit("INT [5,1]")})), "BOOL [false,true]");
}

TEST(DictSetTest, RefusedArguments) {
    // Keys and values of different lengths are refused, as is an unknown type name; keys and
    // contains refuse a plain vector where a dictionary or set is needed.
    runErrorCases({
        {"dict", {"INT [1,2]", "INT [1]"}, "as many values as keys"},
        {"dict", {"INT 1", "STRING NOSUCHTYPE"}, "argument 2"},
        {"set", {"DOUBLE [1]", "INT 1"}, "expects 1 argument(s)"},
        {"keys", {"INT [1]"}, "argument 1"},
        {"contains", {"INT [1]", "INT 1"}, "argument 1"},
    });
}

}  // namespace
}  // namespace kva::test
