// Builders and readers shared by the operator suites.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/ops/operator_imp.h"
#include "kva/vector/vector.h"

namespace kva::test {

/// A scalar of type holding v (LONG_NULL makes the null).
inline ConstantSP scalar(DATA_TYPE type, long long v, int scale = 0) {
    // The scale is passed for every type, but only the decimal branch below depends on it, since
    // its whole units are stored at that scale.
    ConstantSP c(Util::createConstant(type, scale));
    if (isDecimalType(type)) {
        // Decimals take the value as whole units.
        if (v == LONG_NULL) c->setNull();
        else c->setDecimal64(0, 0, v);
    } else {
        // Non-decimal types, temporal ones included, take v through setLong, so LONG_NULL reaches
        // them through this same call.
        c->setLong(v);
    }
    return c;
}
inline ConstantSP dbl(double v) { return new Double(v); }
inline ConstantSP flt(float v) { return new Float(v); }
inline ConstantSP str(const std::string& v) { return new String(v); }
inline ConstantSP sym(const std::string& v) { return new String(v, DT_SYMBOL); }
/// A decimal holding raw / 10^scale.
inline ConstantSP dec(DATA_TYPE type, int scale, long long raw) {
    switch (type) {
        // DECIMAL32 narrows raw to int; for example, dec(DT_DECIMAL32, 2, -125) holds -1.25.
        case DT_DECIMAL32: return new Decimal32(scale, static_cast<int>(raw));
        case DT_DECIMAL64: return new Decimal64(scale, raw);
        // Every type other than the two above, not only DT_DECIMAL128, builds a Decimal128.
        default: return new Decimal128(scale, raw);
    }
}

/// A vector of type from whole numbers (LONG_NULL is the null).
inline VectorSP vec(DATA_TYPE type, std::initializer_list<long long> values, int scale = 0) {
    // Starts at length 0 with capacity for all values, so the appends below set the final length.
    VectorSP v(Util::createVector(type, 0, static_cast<INDEX>(values.size()), true, scale));
    std::vector<long long> data(values);
    if (isDecimalType(type)) {
        // Decimal elements go one at a time through scalar(), so each whole number is stored at
        // the vector's scale; for example, 7 at scale 2 becomes 7.00.
        for (long long x : data) v->append(scalar(type, x, scale));
    } else {
        // Other types take the whole batch in one appendLong call. A failed append is recorded as
        // a non-fatal expectation, and the vector is still returned.
        EXPECT_TRUE(v->appendLong(data.data(), static_cast<int>(data.size())));
    }
    return v;
}
inline VectorSP dvec(DATA_TYPE type, std::initializer_list<double> values) {
    VectorSP v(Util::createVector(type, 0, static_cast<INDEX>(values.size())));
    std::vector<double> data(values);
    EXPECT_TRUE(v->appendDouble(data.data(), static_cast<int>(data.size())));
    return v;
}
inline VectorSP svec(DATA_TYPE type, std::initializer_list<std::string> values) {
    VectorSP v(Util::createVector(type, 0, static_cast<INDEX>(values.size())));
    std::vector<std::string> data(values);
    EXPECT_TRUE(v->appendString(data.data(), static_cast<int>(data.size())));
    return v;
}

// Copies each element through getLong into a plain vector, so tests can compare a whole result
// against a brace list with EXPECT_EQ.
inline std::vector<long long> longsOf(const ConstantSP& v) {
    std::vector<long long> out(static_cast<std::size_t>(v->size()));
    for (INDEX i = 0; i < v->size(); ++i) out[static_cast<std::size_t>(i)] = v->getLong(i);
    return out;
}
inline std::vector<double> doublesOf(const ConstantSP& v) {
    std::vector<double> out(static_cast<std::size_t>(v->size()));
    for (INDEX i = 0; i < v->size(); ++i) out[static_cast<std::size_t>(i)] = v->getDouble(i);
    return out;
}
inline std::vector<std::string> stringsOf(const ConstantSP& v) {
    std::vector<std::string> out(static_cast<std::size_t>(v->size()));
    for (INDEX i = 0; i < v->size(); ++i) out[static_cast<std::size_t>(i)] = v->getString(i);
    return out;
}
/// Element i as 1, 0 or -1 for null (BOOL results).
inline std::vector<int> boolsOf(const ConstantSP& v) {
    std::vector<int> out(static_cast<std::size_t>(v->size()));
    for (INDEX i = 0; i < v->size(); ++i) {
        char b = v->getBool(i);
        // A null BOOL reads as CHAR_NULL and is mapped to -1, so it stays distinct from 0 and 1
        // when compared.
        out[static_cast<std::size_t>(i)] = b == CHAR_NULL ? -1 : b;
    }
    return out;
}

/// The message of the exception E body throws, or "" when it throws none.
template <class E, class F>
std::string messageOf(F&& body) {
    // Only E is caught, so any other exception still reaches the test. A body that throws nothing
    // gives an empty message, and find() on it returns npos.
    try {
        body();
    } catch (const E& e) {
        return e.what();
    }
    return std::string();
}

}  // namespace kva::test
