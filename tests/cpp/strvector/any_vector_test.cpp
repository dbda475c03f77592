// ANY vectors: the append rule, shared elements, nulls, typed reads and the print form.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kva/vector/any_vector.h"
#include "strvector_fixture.h"

namespace kva::test {
namespace {

using namespace std::string_literals;

// Wraps the given elements in a new AnyVector held by ObjectPtr.
ObjectPtr<AnyVector> anyOf(std::vector<ConstantSP> elements) { return new AnyVector(std::move(elements)); }

// make builds the value anew on each run. expected maps that value to the exact references the
// target must gain.
struct AppendCase {
    const char* name;
    std::function<ConstantSP()> make;
    // The elements the target must gain, given the appended value.
    std::function<std::vector<ConstantSP>(const ConstantSP&)> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

// Used where the whole value must become a single element.
std::vector<ConstantSP> itself(const ConstantSP& value) { return {value}; }
// Used for ANY values, whose elements are spliced in one by one, read through get(i).
std::vector<ConstantSP> itsElements(const ConstantSP& value) {
    std::vector<ConstantSP> out;
    for (INDEX i = 0; i < value->size(); ++i) out.push_back(value->get(i));
    return out;
}

class AnyAppendRule : public ::testing::TestWithParam<AppendCase> {};

// Whatever the value, the target gains exactly the expected references (no copies) after
// what it held, and nothing else.
TEST_P(AnyAppendRule, AddsTheValueOrItsElements) {
    // The target starts with one Int, so the test can check that the earlier element keeps its
    // place and identity.
    ObjectPtr<AnyVector> target = anyOf({ConstantSP(new Int(0))});
    const ConstantSP first = target->get(0);
    const ConstantSP value = GetParam().make();
    const std::vector<ConstantSP> expected = GetParam().expected(value);

    ASSERT_TRUE(target->append(value));
    // For example, AnyVectorAddsItsElements expects two references, so the size must be 3.
    ASSERT_EQ(target->size(), 1 + static_cast<INDEX>(expected.size()));
    EXPECT_EQ(target->get(0).get(), first.get());
    // Elements are compared by pointer, so an equal copy would fail the check.
    for (std::size_t j = 0; j < expected.size(); ++j)
        EXPECT_EQ(target->get(static_cast<INDEX>(1 + j)).get(), expected[j].get()) << "element " << j;
}

// Typed vectors, empty or STRING ones included, are added as one element. ANY values splice their
// elements instead: an empty ANY adds nothing, and an ANY holding one vector adds that vector, not
// the ANY.
INSTANTIATE_TEST_SUITE_P(
    Values, AnyAppendRule,
    ::testing::Values(
        AppendCase{"IntScalar", [] { return ConstantSP(new Int(1)); }, itself},
        AppendCase{"StringScalar", [] { return ConstantSP(new String("x"s)); }, itself},
        AppendCase{"VoidNull", [] { return Expression::null_; }, itself},
        AppendCase{"TypedVectorIsOneElement", [] { return ConstantSP(intVector({2, 3})); }, itself},
        AppendCase{"EmptyTypedVectorIsOneElement", [] { return ConstantSP(intVector({})); }, itself},
        AppendCase{"StringVectorIsOneElement", [] { return ConstantSP(textVector(DT_STRING, {"a", "b"})); }, itself},
        AppendCase{"AnyVectorAddsItsElements",
                   [] { return ConstantSP(anyOf({ConstantSP(new Int(4)), ConstantSP(intVector({5}))})); }, itsElements},
        AppendCase{"EmptyAnyVectorAddsNothing", [] { return ConstantSP(anyOf({})); }, itsElements},
        AppendCase{"AnyHoldingOneVectorAddsThatVector",
                   [] { return ConstantSP(anyOf({ConstantSP(intVector({6, 7}))})); }, itsElements}),
    [](const ::testing::TestParamInfo<AppendCase>& info) { return std::string(info.param.name); });

// append(v, 1, 2) takes two elements from index 1, giving (2,3). append(v, 2, 2) would need
// indexes 2 and 3 of a three-element v, so it is refused and w stays at two.
TEST(AnyVector, RangedAppendAndSelfAppend) {
    ObjectPtr<AnyVector> v = anyOf({ConstantSP(new Int(1)), ConstantSP(new Int(2)), ConstantSP(new Int(3))});
    ObjectPtr<AnyVector> w = anyOf({});
    ASSERT_TRUE(w->append(v, 1, 2));
    EXPECT_EQ(w->getString(), "(2,3)");
    EXPECT_FALSE(w->append(v, 2, 2));
    EXPECT_EQ(w->size(), 2);

    // A part of a typed vector is still one element.
    ASSERT_TRUE(w->append(intVector({7, 8, 9}), 1, 2));
    EXPECT_EQ(w->size(), 3);
    EXPECT_EQ(w->get(2)->size(), 2);

    // Appending v to itself doubles it from 3 to 6, and element 3 is the same object as element 0.
    ASSERT_TRUE(v->append(v));
    EXPECT_EQ(v->size(), 6);
    EXPECT_EQ(v->get(3).get(), v->get(0).get());
}

TEST(AnyVector, ElementsAreSharedNotCopied) {
    VectorSP inner = intVector({1, 2});
    ObjectPtr<AnyVector> v = anyOf({ConstantSP(new Int(0))});
    ASSERT_TRUE(v->set(0, inner));
    EXPECT_EQ(v->get(0).get(), inner.get());
    EXPECT_FALSE(v->set(1, inner)) << "outside the vector";

    // getValue yields a new list over the same elements, so a later set on v leaves the copy's
    // element in place.
    ConstantSP copy = v->getValue();
    EXPECT_NE(copy.get(), v.get());
    EXPECT_EQ(copy->get(0).get(), inner.get()) << "the copy shares the elements";
    v->set(0, ConstantSP(new Int(5)));
    EXPECT_EQ(copy->get(0).get(), inner.get()) << "but not the list";

    // Storing the vector in itself keeps a copy, so no reference cycle forms.
    const int count = v->refCount();
    ASSERT_TRUE(v->set(0, v));
    EXPECT_EQ(v->refCount(), count);
    EXPECT_NE(v->get(0).get(), v.get());
}

TEST(AnyVector, NullsAreNullScalars) {
    // A vector made this way starts with elements that read as null DT_VOID scalars.
    ObjectPtr<AnyVector> v(new AnyVector(2, 4));
    EXPECT_EQ(v->getType(), DT_ANY);
    EXPECT_EQ(v->getCategory(), MIXED);
    EXPECT_TRUE(v->isNull(0));
    EXPECT_EQ(v->get(1)->getType(), DT_VOID);

    v->set(0, ConstantSP(new Int(INT_NULL)));
    v->set(1, intVector({INT_NULL}));
    EXPECT_TRUE(v->isNull(0)) << "a null scalar";
    // A vector holding INT_NULL is itself not a null element, though the null scalar beside it
    // makes hasNull true.
    EXPECT_FALSE(v->isNull(1)) << "a vector is never a null element";
    EXPECT_TRUE(v->hasNull());

    // Holding no null elements, full reports no null until resize adds a DT_VOID element at index
    // 2, which sets the flag.
    ObjectPtr<AnyVector> full = anyOf({ConstantSP(new Int(1)), ConstantSP(textVector(DT_STRING, {""}))});
    EXPECT_FALSE(full->readNullFlag());
    EXPECT_FALSE(full->hasNull());
    full->resize(3);
    EXPECT_TRUE(full->readNullFlag());
    EXPECT_EQ(full->get(2)->getType(), DT_VOID);
}

TEST(AnyVector, TypedReadsNeedScalarElements) {
    // Int and Long elements read as longs, and the void null reads as LONG_NULL.
    ObjectPtr<AnyVector> v = anyOf({ConstantSP(new Int(3)), ConstantSP(new Long(4)), Expression::null_});
    long long longs[3];
    ASSERT_TRUE(v->getLong(0, 3, longs));
    EXPECT_EQ(longs[0], 3);
    EXPECT_EQ(longs[1], 4);
    EXPECT_EQ(longs[2], LONG_NULL);
    EXPECT_EQ(v->getInt(1), 4);

    v->append(intVector({1}));
    // Once a vector sits at index 3, the ranged read fails and a single read throws.
    EXPECT_FALSE(v->getLong(0, 4, longs)) << "element 3 is a vector";
    EXPECT_THROW(v->getInt(3), RuntimeException);
}

TEST(AnyVector, PrintFormQuotesTextsAndNestsValues) {
    ObjectPtr<AnyVector> nested = anyOf({ConstantSP(new Int(9)), ConstantSP(new String("q\""s))});
    ObjectPtr<AnyVector> v = anyOf({ConstantSP(new Int(1)), ConstantSP(intVector({2, 3})), ConstantSP(new String("x"s)),
                                    ConstantSP(new String(""s)), Expression::null_, nested});
    // In the print form, texts are quoted with the inner quote escaped, typed vectors appear in
    // brackets and nested ANY in parentheses, and a null shows as nothing between commas.
    EXPECT_EQ(v->getString(), R"((1,[2,3],"x","",,(9,"q\"")))");
    EXPECT_EQ(anyOf({})->getString(), "()");
    EXPECT_EQ(v->getString(2), "x") << "the element text itself is not quoted";
}

TEST(AnyVector, GatherFindAndEdits) {
    ObjectPtr<AnyVector> v = anyOf({ConstantSP(new Int(1)), ConstantSP(new String("a"s)), ConstantSP(new Int(3))});
    // Gathering by index gives an ANY sharing v's elements. The index 5 lies outside the vector
    // and yields a DT_VOID null.
    ConstantSP gathered = ConstantSP(v)->get(ConstantSP(intVector({2, 0, 5})));
    ASSERT_EQ(gathered->getType(), DT_ANY);
    EXPECT_EQ(gathered->get(0).get(), v->get(2).get());
    EXPECT_EQ(gathered->get(2)->getType(), DT_VOID);

    EXPECT_EQ(v->find(ConstantSP(new String("a"s))), 1);
    EXPECT_EQ(v->find(ConstantSP(new Int(7))), -1);

    // The expected text shows remove(-1) dropped the leading element, leaving ("a",3).
    ASSERT_TRUE(v->remove(-1));
    EXPECT_EQ(v->getString(), R"(("a",3))");
    v->fill(0, 2, ConstantSP(new Int(8)));
    EXPECT_EQ(v->getString(), "(8,8)");
    // Filling from 1 with count 2 would reach index 2 of a two-element vector, so it throws.
    EXPECT_THROW(v->fill(1, 2, ConstantSP(new Int(8))), RuntimeException);
}

TEST(AnyVector, CheckedCastNamesTheClass) {
    ConstantSP typed = intVector({1});
    try {
        typed.cast<AnyVector>();
        FAIL() << "no throw";
    } catch (const RuntimeException& e) {
        // The message carries the mangled names of both types, compared as an exact string.
        EXPECT_STREQ(e.what(), "cast from type<N3kva8ConstantE> to type<N3kva9AnyVectorE> is not allowed");
    }
    // A vector made by createAnyVector passes the checked cast that a typed vector failed.
    ConstantSP list(createAnyVector(0, 0));
    EXPECT_NO_THROW(list.cast<AnyVector>());
}

}  // namespace
}  // namespace kva::test
