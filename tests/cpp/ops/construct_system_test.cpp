// pair, arrayVector, matrix, copy, deepCopy, version, setDynamicConfig and share.
#include <gtest/gtest.h>

#include "kva/container/basic_table.h"
#include "kva/container/dictionary.h"
#include "kva/container/table.h"
#include "kva/runtime/config.h"
#include "kva/runtime/shared_tables.h"
#include "kva/runtime/version.h"
#include "kva/vector/any_vector.h"
#include "ops_fixture.h"

namespace kva::test {
namespace {

TEST(Construct, PairsAndArrayVectors) {
    ConstantSP p = OperatorImp::pair(scalar(DT_LONG, LONG_NULL), scalar(DT_LONG, 3));
    ASSERT_TRUE(p->isPair());
    EXPECT_EQ(p->getType(), DT_LONG);
    EXPECT_TRUE(p->isNull(0));
    // Passing a vector as the first element of a pair is refused with a RuntimeException.
    EXPECT_THROW(OperatorImp::pair(vec(DT_INT, {1}), scalar(DT_INT, 1)), RuntimeException);

    // The first argument holds cumulative end offsets into the values. So {2, 2, 5} splits the
    // five doubles into [0, 2), an empty [2, 2) and [2, 5), which prints as "[[1,2],[],[3,4,5]]".
    // The result type is the element type shifted by ARRAY_TYPE_BASE.
    ConstantSP rows = OperatorImp::arrayVector(vec(DT_LONG, {2, 2, 5}), dvec(DT_DOUBLE, {1, 2, 3, 4, 5}));
    EXPECT_EQ(rows->getType(), DT_DOUBLE + ARRAY_TYPE_BASE);
    EXPECT_EQ(rows->getString(), "[[1,2],[],[3,4,5]]");
    // The three refusals are: offsets that decrease ({2, 1}), a last offset past the value count
    // (3 against 2 values), and offsets that are not integral (DOUBLE).
    EXPECT_THROW(OperatorImp::arrayVector(vec(DT_INT, {2, 1}), vec(DT_INT, {1, 2})), RuntimeException);
    EXPECT_THROW(OperatorImp::arrayVector(vec(DT_INT, {3}), vec(DT_INT, {1, 2})), RuntimeException);
    EXPECT_THROW(OperatorImp::arrayVector(dvec(DT_DOUBLE, {1}), vec(DT_INT, {1})), RuntimeException);
}

TEST(Construct, Matrices) {
    std::vector<ConstantSP> one{vec(DT_INT, {1, 2, 3})};
    // A single vector becomes one column, so three values give a 3-by-1 matrix.
    ConstantSP m = OperatorImp::matrix(nullptr, one);
    ASSERT_TRUE(m->isMatrix());
    EXPECT_EQ(m->rows(), 3);
    EXPECT_EQ(m->columns(), 1);

    // Numeric columns of different types promote; a list of vectors gives one column each.
    std::vector<ConstantSP> mixed{vec(DT_INT, {1, 2}), dvec(DT_DOUBLE, {0.5, 1.5})};
    ConstantSP md = OperatorImp::matrix(nullptr, mixed);
    EXPECT_EQ(md->getType(), DT_DOUBLE);
    // Matrix get takes (column, row), so (1, 0) reads row 0 of the DOUBLE column {0.5, 1.5}.
    EXPECT_DOUBLE_EQ(md->get(1, 0)->getDouble(), 0.5);
    std::vector<ConstantSP> list{new AnyVector({vec(DT_INT, {1, 2}), vec(DT_INT, {3, 4})})};
    // An AnyVector argument is unpacked, so its two vectors each become a column.
    EXPECT_EQ(OperatorImp::matrix(nullptr, list)->columns(), 2);

    std::vector<ConstantSP> ragged{vec(DT_INT, {1, 2}), vec(DT_INT, {1})};
    // Columns of different lengths (2 against 1) are refused.
    EXPECT_THROW(OperatorImp::matrix(nullptr, ragged), RuntimeException);
    std::vector<ConstantSP> clash{vec(DT_DATE, {1}), svec(DT_STRING, {"x"})};
    // DATE and STRING have no common type.
    EXPECT_THROW(OperatorImp::matrix(nullptr, clash), RuntimeException);
    std::vector<ConstantSP> none;
    // An empty argument list is refused as an IllegalArgumentException, not a RuntimeException.
    EXPECT_THROW(OperatorImp::matrix(nullptr, none), IllegalArgumentException);
}

TEST(Copies, ShallowSharesElementsDeepDoesNot) {
    ConstantSP v = vec(DT_INT, {1, 2});
    // Writing 9 into the copy of a plain vector leaves the original's 1 untouched.
    ConstantSP vc = OperatorImp::copy(v, new Void());
    vc->setInt(0, 9);
    EXPECT_EQ(v->getInt(0), 1);

    ConstantSP inner = vec(DT_INT, {1, 2});
    ConstantSP any(new AnyVector({inner, scalar(DT_INT, 5)}));
    // The shallow copy is a new AnyVector that still holds the same element objects, while
    // deepCopy also copies the elements. After inner[0] becomes 100, the shallow copy sees 100 and
    // the deep copy keeps 1.
    ConstantSP shallow = OperatorImp::copy(any, new Void());
    ConstantSP deep = OperatorImp::deepCopy(nullptr, any, new Void());
    EXPECT_NE(shallow.get(), any.get());
    EXPECT_EQ(shallow->get(0).get(), inner.get());
    EXPECT_NE(deep->get(0).get(), inner.get());
    inner->setInt(0, 100);
    EXPECT_EQ(shallow->get(0)->getInt(0), 100);
    EXPECT_EQ(deep->get(0)->getInt(0), 1);

    ConstantSP dict(Util::createDictionary(DT_STRING, SymbolBaseSP(), DT_ANY, SymbolBaseSP()));
    dict->set(str("k"), inner);
    EXPECT_EQ(OperatorImp::copy(dict, new Void())->getMember(str("k")).get(), inner.get());
    // The deep dictionary copy is taken after inner was set to 100 above. So it holds a distinct
    // vector whose first value is still 100.
    ConstantSP deep_dict = OperatorImp::deepCopy(nullptr, dict, new Void());
    EXPECT_NE(deep_dict->getMember(str("k")).get(), inner.get());
    EXPECT_EQ(deep_dict->getMember(str("k"))->getInt(0), 100);

    ConstantSP table(Util::createTable({"x"}, {vec(DT_INT, {1, 2})}));
    // A shallow table copy shares its column vectors, so writing 50 into the source column shows
    // through it. The deep copy keeps the old 1.
    ConstantSP table_copy = OperatorImp::copy(table, new Void());
    ConstantSP table_deep = OperatorImp::deepCopy(nullptr, table, new Void());
    table->getColumn(0)->setInt(0, 50);
    EXPECT_EQ(table_copy->getColumn(0)->getInt(0), 50);
    EXPECT_EQ(table_deep->getColumn(0)->getInt(0), 1);

    EXPECT_EQ(OperatorImp::copy(str("abc"), new Void())->getString(), "abc");
}

TEST(System, VersionText) {
    ConstantSP v = OperatorImp::version(nullptr, ConstantSP(), ConstantSP());
    EXPECT_EQ(v->getType(), DT_STRING);
    const std::string text = v->getString();
    // The text up to the first space must be exactly ENGINE_VERSION. If there is no space, find
    // gives npos and substr takes the whole string.
    EXPECT_EQ(text.substr(0, text.find(' ')), ENGINE_VERSION);
}

TEST(System, DynamicConfig) {
    // 1LL << 40 is 1099511627776; it is read back as a LONG under the same key.
    std::vector<ConstantSP> args{str("maxMemSize"), scalar(DT_LONG, 1LL << 40)};
    EXPECT_EQ(OperatorImp::setDynamicConfig(nullptr, args)->getType(), DT_VOID);
    EXPECT_EQ(DynamicConfig::getLong("maxMemSize", 0), 1LL << 40);
    // The stored value is a copy.
    ConstantSP value = str("on");
    std::vector<ConstantSP> text{str("anything.at.all"), value};
    OperatorImp::setDynamicConfig(nullptr, text);
    // Changing the argument after the call does not reach the stored entry, which still reads
    // "on".
    value->setString(std::string("off"));
    EXPECT_EQ(DynamicConfig::getString("anything.at.all", ""), "on");
    // An unknown key answers the caller's default, here 2.5.
    EXPECT_EQ(DynamicConfig::getDouble("missing", 2.5), 2.5);

    std::vector<ConstantSP> bad_name{scalar(DT_INT, 1), scalar(DT_INT, 2)};
    // A non-string name and a call with only one argument are both refused.
    EXPECT_THROW(OperatorImp::setDynamicConfig(nullptr, bad_name), IllegalArgumentException);
    std::vector<ConstantSP> one{str("x")};
    EXPECT_THROW(OperatorImp::setDynamicConfig(nullptr, one), IllegalArgumentException);
    // DynamicConfig is reached through static calls, so both keys are removed to keep later tests
    // from seeing them.
    DynamicConfig::remove("maxMemSize");
    DynamicConfig::remove("anything.at.all");
}

TEST(System, ShareRegistersOnceUnderAValidName) {
    ConstantSP table(Util::createTable({"x"}, {vec(DT_INT, {1})}));
    ConstantSP v = Expression::void_;
    // The arguments are the table, its name, three void placeholders and a true Bool in sixth
    // place. The asserts below show that this registers the table read-only.
    std::vector<ConstantSP> args{table, str("opsSharedT"), v, v, v, new Bool(1)};
    // share answers the very table object it was given, now named, marked shared and marked
    // read-only.
    EXPECT_EQ(OperatorImp::share(nullptr, args).get(), table.get());
    EXPECT_EQ(SharedTables::find("opsSharedT").get(), table.get());
    EXPECT_TRUE(SharedTables::isReadOnly("opsSharedT"));
    auto& t = static_cast<Table&>(*table);
    EXPECT_TRUE(t.isShared());
    EXPECT_TRUE(t.isReadOnly());
    EXPECT_EQ(t.getName(), "opsSharedT");

    ConstantSP other(Util::createTable({"y"}, {vec(DT_INT, {2})}));
    std::vector<ConstantSP> duplicate{other, str("opsSharedT")};
    // A second table under a taken name fails with "already shared" in the message, and the failed
    // call leaves that table unshared.
    EXPECT_NE(messageOf<RuntimeException>([&] { OperatorImp::share(nullptr, duplicate); }).find("already shared"),
              std::string::npos);
    EXPECT_FALSE(static_cast<Table&>(*other).isShared());

    std::vector<ConstantSP> bad_name{other, str("1abc")};
    // A name starting with a digit is refused, and so is anything that is not a table.
    EXPECT_THROW(OperatorImp::share(nullptr, bad_name), IllegalArgumentException);
    std::vector<ConstantSP> not_table{vec(DT_INT, {1}), str("opsSharedV")};
    EXPECT_THROW(OperatorImp::share(nullptr, not_table), IllegalArgumentException);

    // remove answers true only while the name is registered and clears the table's shared flag. A
    // second remove answers false.
    EXPECT_TRUE(SharedTables::remove("opsSharedT"));
    EXPECT_FALSE(t.isShared());
    EXPECT_FALSE(SharedTables::remove("opsSharedT"));
}

}  // namespace
}  // namespace kva::test
