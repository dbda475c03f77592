// Vectors of 16-byte values and vectors of VOID nulls.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kva/core/scalar.h"
#include "kva/vector/guid_vector.h"
#include "kva/vector/void_vector.h"
#include "vector_fixture.h"

namespace kva {
namespace {

// Builds a 16-byte value that can be told apart by its first byte and always ends in 0xab; the
// other bytes come from Guid's default construction.
Guid unitOf(unsigned char first) {
    Guid g;
    g.bytes[0] = first;
    g.bytes[15] = 0xab;
    return g;
}

TEST(GuidVector, AppendsUnitsAndNullsAndHandsOutOwnStorage) {
    // The same checks run on three types that are all filled through appendGuid with 16-byte
    // units.
    for (DATA_TYPE type : {DT_UUID, DT_IPADDR, DT_INT128}) {
        VectorSP v(Util::createVector(type, 0, 0));
        Guid units[2] = {unitOf(1), unitOf(2)};
        ASSERT_TRUE(v->appendGuid(units, 2));
        // Two non-null units leave the null flag clear, and appending the null marker is what sets
        // it, so the flag follows the contents.
        EXPECT_FALSE(v->readNullFlag());
        ASSERT_TRUE(v->append(Expression::null_)) << Util::getDataTypeString(type);
        EXPECT_TRUE(v->readNullFlag());
        ASSERT_EQ(v->size(), 3);
        EXPECT_TRUE(v->isNull(2));
        EXPECT_EQ(v->getString(2), "") << "a null element prints as empty";

        // The buffer has room for 3 units of 16 bytes (48). The read hands back a pointer into the
        // vector's own storage instead of filling buf, so own[16] is the first byte of element 1,
        // which unitOf(2) set to 2.
        unsigned char buf[48];
        const unsigned char* own = v->getBinaryConst(0, 3, 16, buf);
        EXPECT_EQ(static_cast<const void*>(own), v->getDataArray());
        EXPECT_EQ(own[16], 2);

        // A single element comes back as a scalar of the vector's own type whose text and 128-bit
        // value match element 1.
        ConstantSP element = v->get(1);
        EXPECT_EQ(element->getType(), type);
        EXPECT_EQ(element->getString(), v->getString(1));
        EXPECT_TRUE(element->getInt128() == units[1]);

        // Both refusals must leave the size at 3: an Int is not a 16-byte unit, and appendBinary
        // is given a unit length of 8 instead of 16.
        EXPECT_FALSE(v->append(ConstantSP(new Int(1)))) << "numbers are refused";
        EXPECT_FALSE(v->appendBinary(buf, 1, 8)) << "units are 16 bytes";
        EXPECT_EQ(v->size(), 3);
    }
}

TEST(GuidVector, ComplexNullIsNotZero) {
    // The two initial elements are zero, which for complex numbers is a real value. Growing to 3
    // makes only the added element null.
    VectorSP v(Util::createVector(DT_COMPLEX, 2, 2));
    EXPECT_FALSE(v->hasNull()) << "zero is the complex number 0+0i";
    v->resize(3);
    EXPECT_TRUE(v->isNull(2));
    ASSERT_TRUE(v->set(0, ConstantSP(new Complex(1, -2))));
    EXPECT_EQ(v->getString(0), Complex(1, -2).getString());
    EXPECT_EQ(v->find(ConstantSP(new Complex(1, -2))), 0);
    // find matches by type as well as by value, so a Point with the same two components is not
    // found.
    EXPECT_EQ(v->find(ConstantSP(new Point(1, -2))), -1) << "another type never matches";
}

TEST(GuidVector, UuidVectorsCompareAndCopy) {
    VectorSP v(Util::createVector(DT_UUID, 0, 0));
    Uuid a(true), b(true);
    ASSERT_TRUE(v->append(ConstantSP(new Uuid(a.bytes()))));
    ASSERT_TRUE(v->append(ConstantSP(new Uuid(b.bytes()))));
    // getValue gives a copy that equals the source and hashes the same. Nulling element 0 in the
    // copy breaks equality, and a null compares below a present value (-1).
    ConstantSP copy = v->getValue();
    EXPECT_TRUE(copy->equal(v));
    EXPECT_EQ(copy->hash(), v->hash());
    copy->setNull(0);
    EXPECT_FALSE(copy->equal(v));
    EXPECT_EQ(v->compare(0, ConstantSP(new Uuid(a.bytes()))), 0);
    EXPECT_EQ(copy->compare(0, ConstantSP(new Uuid(a.bytes()))), -1);

    // Gathering positions 1 and 5 from a 2-element vector takes element 1 for the first and a null
    // for the out-of-range 5.
    ConstantSP picked = v->get(test::makeInts(DT_INT, {1, 5}));
    EXPECT_EQ(picked->getString(0), v->getString(1));
    EXPECT_TRUE(picked->isNull(1));
}

TEST(VoidVector, EveryReadAnswersNulls) {
    // Every typed read of a VOID vector returns that type's null. getIntConst writes the nulls
    // into the caller's buffer and returns that buffer, and string reads give empty strings, so
    // the whole vector prints as "[,,]".
    VectorSP v(Util::createVector(DT_VOID, 3, 3));
    ASSERT_NE(v.get(), nullptr);
    EXPECT_EQ(v->getCategory(), NOTHING);
    EXPECT_TRUE(v->readNullFlag());
    EXPECT_TRUE(v->hasNull());
    EXPECT_EQ(test::longsOf(v), (std::vector<long long>(3, LONG_NULL)));
    EXPECT_EQ(test::doublesOf(v), (std::vector<double>(3, DOUBLE_NULL)));
    int ints[3] = {0, 0, 0};
    EXPECT_EQ(v->getIntConst(0, 3, ints), ints);
    EXPECT_EQ(ints[2], INT_NULL);
    char* texts[3];
    EXPECT_EQ(std::strlen(v->getStringConst(0, 3, texts)[1]), 0u);
    EXPECT_TRUE(v->get(1)->isNull());
    EXPECT_EQ(v->get(1)->getType(), DT_VOID);
    EXPECT_EQ(v->getString(), "[,,]");

    // Only the null marker is accepted, so the size goes from 3 to 4 and the Int is dropped. fill
    // follows the same rule but throws instead of returning false.
    EXPECT_TRUE(v->append(Expression::null_));
    EXPECT_FALSE(v->append(ConstantSP(new Int(1))));
    EXPECT_EQ(v->size(), 4);
    v->fill(0, 4, Expression::null_);
    EXPECT_THROW(v->fill(0, 1, ConstantSP(new Int(1))), RuntimeException);
}

TEST(VoidVector, NullsBecomeTheNullsOfTypedVectors) {
    VectorSP nulls(Util::createVector(DT_VOID, 2, 2));
    VectorSP ints = test::makeInts(DT_INT, {1});
    // Appending 2 VOID elements to an INT vector adds 2 INT nulls and sets the target's null flag.
    ASSERT_TRUE(ints->append(nulls));
    EXPECT_EQ(test::longsOf(ints), (std::vector<long long>{1, LONG_NULL, LONG_NULL}));
    EXPECT_TRUE(ints->readNullFlag());
}

}  // namespace
}  // namespace kva
