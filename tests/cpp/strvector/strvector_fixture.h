// Builders and a fixture shared by the string, symbol, ANY and array vector suites.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/vector/string_vector.h"
#include "kva/vector/symbol_base.h"

namespace kva::test {

/// A new STRING, BLOB or SYMBOL vector holding texts.
inline VectorSP textVector(DATA_TYPE type, const std::vector<std::string>& texts) {
    VectorSP v(type == DT_SYMBOL ? createSymbolVector(SymbolBaseSP(), 0, 0) : createStringVector(type, 0, 0));
    v->appendString(texts.data(), static_cast<int>(texts.size()));
    return v;
}

/// A new INT vector holding values.
inline VectorSP intVector(std::initializer_list<int> values) {
    VectorSP v(Util::createVector(DT_INT, 0, static_cast<INDEX>(values.size())));
    std::vector<int> buf(values);
    if (!buf.empty()) v->appendInt(buf.data(), static_cast<int>(buf.size()));
    return v;
}

/// Every text of v, read one at a time.
inline std::vector<std::string> textsOf(const ConstantSP& v) {
    std::vector<std::string> out;
    for (INDEX i = 0; i < v->size(); ++i) out.push_back(v->getString(i));
    return out;
}

/// Lowers Util::BUF_SIZE so that bulk paths cross block boundaries, and restores it.
class SmallBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Util::BUF_SIZE;
        Util::BUF_SIZE = 7;
    }
    void TearDown() override { Util::BUF_SIZE = saved_; }

private:
    int saved_ = 0;
};

}  // namespace kva::test
