// Compact builders for the vectors and scalars the container tests feed in.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/vector/vector.h"

namespace kva::test {

// Creates an empty vector with room for every value, then bulk-appends them. The type argument
// lets int lists fill other int-backed types, such as DATE.
inline VectorSP intVector(std::initializer_list<int> values, DATA_TYPE type = DT_INT) {
    VectorSP v(Util::createVector(type, 0, static_cast<INDEX>(values.size())));
    v->appendInt(values.begin(), static_cast<int>(values.size()));
    return v;
}

// Same pattern as intVector, for 64-bit values.
inline VectorSP longVector(std::initializer_list<long long> values, DATA_TYPE type = DT_LONG) {
    VectorSP v(Util::createVector(type, 0, static_cast<INDEX>(values.size())));
    v->appendLong(values.begin(), static_cast<int>(values.size()));
    return v;
}

inline VectorSP doubleVector(std::initializer_list<double> values) {
    VectorSP v(Util::createVector(DT_DOUBLE, 0, static_cast<INDEX>(values.size())));
    v->appendDouble(values.begin(), static_cast<int>(values.size()));
    return v;
}

// The texts are copied into a std::vector, and its contiguous data is passed to appendString. The
// type argument allows SYMBOL vectors.
inline VectorSP stringVector(std::initializer_list<std::string> values, DATA_TYPE type = DT_STRING) {
    VectorSP v(Util::createVector(type, 0, static_cast<INDEX>(values.size())));
    std::vector<std::string> texts(values);
    v->appendString(texts.data(), static_cast<int>(texts.size()));
    return v;
}

inline ConstantSP intScalar(int v) { return ConstantSP(new Int(v)); }
inline ConstantSP longScalar(long long v) { return ConstantSP(new Long(v)); }
inline ConstantSP doubleScalar(double v) { return ConstantSP(new Double(v)); }
// The type argument lets the same text become a SYMBOL scalar.
inline ConstantSP stringScalar(const std::string& v, DATA_TYPE type = DT_STRING) {
    return ConstantSP(new String(v, type));
}

/// The elements of a value as texts, for compact comparisons.
inline std::vector<std::string> texts(const ConstantSP& value) {
    // Uses each element's getString, so a double 3.0 reads "3" and bools read "true" or "false".
    // An empty value gives an empty list.
    std::vector<std::string> out;
    for (INDEX i = 0; i < value->size(); ++i) out.push_back(value->getString(i));
    return out;
}

}  // namespace kva::test
