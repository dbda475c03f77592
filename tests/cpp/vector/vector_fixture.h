// Builders and guards shared by the vector suites.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/vector/vector.h"

namespace kva::test {

/// Lower Util::BUF_SIZE for one test so block loops cross many boundaries; restores it.
class SmallBlocks {
public:
    explicit SmallBlocks(int size) : saved_(Util::BUF_SIZE) { Util::BUF_SIZE = size; }
    ~SmallBlocks() { Util::BUF_SIZE = saved_; }

private:
    int saved_;
};

/// A new vector of type holding values (the C type's null sentinel is the null).
inline VectorSP makeInts(DATA_TYPE type, std::initializer_list<int> values) {
    VectorSP v(Util::createVector(type, 0, static_cast<INDEX>(values.size())));
    std::vector<int> data(values);
    EXPECT_TRUE(v->appendInt(data.data(), static_cast<int>(data.size())));
    return v;
}
inline VectorSP makeLongs(DATA_TYPE type, std::initializer_list<long long> values) {
    VectorSP v(Util::createVector(type, 0, static_cast<INDEX>(values.size())));
    std::vector<long long> data(values);
    EXPECT_TRUE(v->appendLong(data.data(), static_cast<int>(data.size())));
    return v;
}
inline VectorSP makeDoubles(DATA_TYPE type, std::initializer_list<double> values) {
    VectorSP v(Util::createVector(type, 0, static_cast<INDEX>(values.size())));
    std::vector<double> data(values);
    EXPECT_TRUE(v->appendDouble(data.data(), static_cast<int>(data.size())));
    return v;
}

/// Every element read through the run getter of long long.
inline std::vector<long long> longsOf(const ConstantSP& v) {
    std::vector<long long> out(static_cast<std::size_t>(v->size()));
    EXPECT_TRUE(v->getLong(0, v->size(), out.data()));
    return out;
}
inline std::vector<double> doublesOf(const ConstantSP& v) {
    std::vector<double> out(static_cast<std::size_t>(v->size()));
    EXPECT_TRUE(v->getDouble(0, v->size(), out.data()));
    return out;
}

/// The message of the RuntimeException body throws, or "" when it throws none.
template <class F>
std::string runtimeMessage(F&& body) {
    try {
        body();
    } catch (const RuntimeException& e) {
        return e.what();
    }
    return std::string();
}

}  // namespace kva::test
