// case when ... then ... else ... end: the first true condition on scalars, element-wise on
// vectors.
#include <algorithm>
#include <climits>

#include "eval_internal.h"
#include "kva/core/scalar.h"
#include "kva/ops/operator_imp.h"
#include "kva/vector/vector.h"

namespace kva::eval {

namespace {

// Ranks the numeric types from narrowest to widest. 0 marks any other type, and resultTypeOf then
// treats the value as non-numeric.
int numericRank(DATA_TYPE type) {
    switch (type) {
        case DT_BOOL: return 1;
        case DT_CHAR: return 2;
        case DT_SHORT: return 3;
        case DT_INT: return 4;
        case DT_LONG: return 5;
        case DT_FLOAT: return 6;
        case DT_DOUBLE: return 7;
        default: return 0;
    }
}

// The type of the element-wise result: the widest number when every value is a number,
// else the type of the first value that is not VOID.
DATA_TYPE resultTypeOf(const std::vector<ConstantSP>& values, int& scale) {
    DATA_TYPE first = DT_VOID;
    DATA_TYPE widest = DT_VOID;
    bool all_numeric = true;
    for (const ConstantSP& v : values) {
        const DATA_TYPE type = v->getType();
        if (type == DT_VOID) continue;
        if (first == DT_VOID) {
            first = type;
            scale = v->getTypeScale();
        }
        // Example: INT, VOID and DOUBLE give DOUBLE; INT and STRING give INT, the first non-VOID
        // type. The scale always comes from that first non-VOID value.
        if (numericRank(type) == 0) all_numeric = false;
        if (numericRank(type) > numericRank(widest)) widest = type;
    }
    return all_numeric && widest != DT_VOID ? widest : first;
}

// The condition as one truth flag per element (null is false); a scalar repeats.
std::vector<char> truthOf(const Constant& condition, INDEX n) {
    // Integral conditions are accepted as well as BOOL, and any non-zero value counts as true.
    if (condition.getCategory() != LOGICAL && condition.getCategory() != INTEGRAL) {
        throw RuntimeException("A case when condition must be BOOL, not " +
                               Util::getDataTypeString(condition.getType()));
    }
    std::vector<char> flags(static_cast<std::size_t>(n));
    if (condition.isScalar()) {
        const char v = condition.isNull() ? 0 : static_cast<char>(condition.getLong() != 0);
        std::fill(flags.begin(), flags.end(), v);
        return flags;
    }
    if (condition.size() != n) {
        throw RuntimeException("The conditions and values of case when must have one length: " +
                               std::to_string(condition.size()) + " and " + std::to_string(n));
    }
    // Reads the condition through a buffer of at most 4096 longs, so a long vector is never
    // converted in one piece. The returned pointer is what gets read, not the buffer itself.
    std::vector<long long> block(static_cast<std::size_t>(std::min<INDEX>(n, 4096)));
    for (INDEX start = 0; start < n; start += static_cast<INDEX>(block.size())) {
        const int len = static_cast<int>(std::min<INDEX>(static_cast<INDEX>(block.size()), n - start));
        const long long* p = condition.getLongConst(start, len, block.data());
        // An element is false when it is zero or LLONG_MIN, the value that null reads as here.
        for (int i = 0; i < len; ++i) flags[static_cast<std::size_t>(start + i)] = p[i] != LLONG_MIN && p[i] != 0;
    }
    return flags;
}

}  // namespace

// Scalar conditions are tried in order. The first true one decides, and later conditions and
// values are never evaluated.
ConstantSP CaseWhenExpr::eval(Frame& frame) const {
    for (std::size_t i = 0; i < conditions_.size(); ++i) {
        ConstantSP condition = conditions_[i]->eval(frame);
        // Once a condition is a vector, elementwise takes over from this branch and evaluates
        // every remaining branch.
        if (!condition->isScalar()) return elementwise(frame, i, condition);
        bool truth;
        try {
            truth = conditionValue(*condition);
        } catch (...) {
            conditions_[i]->fail();
        }
        if (truth) return values_[i]->eval(frame);
    }
    if (default_) return default_->eval(frame);
    // With no true condition and no else branch, the result is a VOID null.
    return ConstantSP(Util::createNullConstant(DT_VOID));
}

// From condition `first` on, at least one condition is a vector: every remaining value is
// evaluated, and each element takes the value of the first condition true there.
ConstantSP CaseWhenExpr::elementwise(Frame& frame, std::size_t first, const ConstantSP& condition) const {
    const INDEX n = condition->size();
    // conditions[j] and values[j] belong to branch first + j, and the default, if any, is the
    // extra last value.
    std::vector<ConstantSP> conditions{condition};
    for (std::size_t i = first + 1; i < conditions_.size(); ++i) conditions.push_back(conditions_[i]->eval(frame));
    std::vector<ConstantSP> values;
    for (std::size_t i = first; i < values_.size(); ++i) values.push_back(values_[i]->eval(frame));
    if (default_) values.push_back(default_->eval(frame));
    try {
        for (const ConstantSP& v : values) {
            // A scalar value repeats across all rows; a vector value must be as long as the first
            // vector condition.
            if (!v->isScalar() && v->size() != n) {
                throw RuntimeException("The conditions and values of case when must have one length: " +
                                       std::to_string(n) + " and " + std::to_string(v->size()));
            }
        }
        int scale = 0;
        const DATA_TYPE type = resultTypeOf(values, scale);
        // When every value is VOID there is no type to build, so a VOID null comes back.
        if (type == DT_VOID) return ConstantSP(Util::createNullConstant(DT_VOID));
        ConstantSP result(Util::createVector(type, n, 0, true, scale));
        // Every row starts as null, so rows no branch claims, and rows claimed by a branch whose
        // value is a null scalar, stay null.
        static_cast<Vector&>(*result).fill(0, n, ConstantSP(Util::createNullConstant(type, scale)));
        std::vector<char> taken(static_cast<std::size_t>(n), 0);
        // Claims each row not yet taken where truth is set, or every untaken row when truth is
        // null, as for the default. A row taken by an earlier branch is never overwritten, so the
        // first true condition wins per element. Example: conditions [1,0,1] then [1,1,0] give
        // rows 0 and 2 to the first branch and row 1 to the second.
        auto assign = [&](const ConstantSP& value, const std::vector<char>* truth) {
            std::vector<INDEX> positions;
            for (INDEX r = 0; r < n; ++r) {
                const auto k = static_cast<std::size_t>(r);
                if (!taken[k] && (!truth || (*truth)[k])) {
                    taken[k] = 1;
                    positions.push_back(r);
                }
            }
            // Rows are marked taken before this return, so even a null-scalar branch keeps later
            // branches off its rows.
            if (positions.empty() || (value->isScalar() && value->isNull())) return;
            ConstantSP index(Util::createVector(DT_INT, 0, static_cast<INDEX>(positions.size())));
            static_cast<Vector&>(*index).appendIndex(positions.data(), static_cast<int>(positions.size()));
            // A vector value is cut to the claimed rows so that it lines up with index.
            std::vector<ConstantSP> args{result, index, value->isScalar() ? value : value->get(index)};
            OperatorImp::fillInPlace(frame.heap, args);
        };
        for (std::size_t i = 0; i < conditions.size(); ++i) {
            // A scalar condition here repeats its truth across all n rows.
            std::vector<char> truth = truthOf(*conditions[i], n);
            assign(values[i], &truth);
        }
        if (default_) assign(values.back(), nullptr);
        return result;
    } catch (...) {
        fail();
    }
}

}  // namespace kva::eval
