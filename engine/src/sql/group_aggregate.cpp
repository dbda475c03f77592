// One-pass aggregates per group id: sum, avg, count, min, max, first, last, std, var.
//
// Each runs once over the rows in row order, reading blocks and updating the state of the
// row's group, so a group by computes every aggregate without regrouping. Results have the
// types the built-ins of the same names give (sum of integers: LONG; avg, std, var:
// DOUBLE; min, max, first, last: the argument's type), nulls are skipped and a group
// without a non-null value gets null (count: 0).
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "kva/core/util.h"
#include "kva/vector/vector.h"
#include "sql_internal.h"

namespace kva::sql {

namespace {

// Groups supplies each row's group id, the number of groups and each group's first row.
// groupAggregate checks the argument and dispatches by name to a pass that fills one slot per
// group. It returns an empty ConstantSP for a non-vector, ANY or array argument, a length
// mismatch, an unlisted name, a type the name does not take, or a LONG sum out of range. min, max,
// first and last pick one row per group and gather it with arg->get, so the result keeps the
// argument's type.
constexpr int BLOCK = 4096;

// A double is treated as missing when it is -DBL_MAX, the value written here for a null result, or
// NaN.
bool isNullDouble(double v) { return v == -DBL_MAX || std::isnan(v); }

bool integral(DATA_TYPE type) {
    return type == DT_BOOL || type == DT_CHAR || type == DT_SHORT || type == DT_INT || type == DT_LONG;
}
bool floating(DATA_TYPE type) { return type == DT_FLOAT || type == DT_DOUBLE; }
bool ordered(const Constant& arg) {
    const DATA_TYPE type = arg.getType();
    // BOOL and decimal types are excluded from min and max even when their category is integral or
    // floating.
    if (type == DT_BOOL || isDecimalType(type)) return false;
    const DATA_CATEGORY category = arg.getCategory();
    return category == INTEGRAL || category == FLOATING || category == TEMPORAL;
}

// Call f(row, value) for each row, values read as T in blocks.
template <class T, class F>
void forEachValue(const Constant& arg, INDEX n, F&& f) {
    // Each block of up to BLOCK rows is fetched through the getter with buf as scratch, and values
    // are read through the pointer it returns.
    T buf[BLOCK];
    for (INDEX start = 0; start < n; start += BLOCK) {
        // The last block is shorter: 10000 rows are read as 4096, 4096 and 1808.
        const int len = static_cast<int>(std::min<INDEX>(BLOCK, n - start));
        const T* p;
        if constexpr (std::is_same_v<T, double>) {
            p = arg.getDoubleConst(start, len, buf);
        } else {
            p = arg.getLongConst(start, len, buf);
        }
        for (int i = 0; i < len; ++i) f(start + i, p[i]);
    }
}

ConstantSP longVector(const std::vector<long long>& values, const std::vector<char>* present) {
    Vector* v = Util::createVector(DT_LONG, 0, static_cast<INDEX>(values.size()));
    ConstantSP hold(v);
    std::vector<long long> out(values);
    if (present) {
        for (std::size_t g = 0; g < out.size(); ++g) {
            // Groups with no non-null value get LLONG_MIN, the LONG null.
            if (!(*present)[g]) out[g] = LLONG_MIN;
        }
    }
    v->appendLong(out.data(), static_cast<int>(out.size()));
    return hold;
}

ConstantSP doubleVector(std::vector<double>& values) {
    Vector* v = Util::createVector(DT_DOUBLE, 0, static_cast<INDEX>(values.size()));
    ConstantSP hold(v);
    v->appendDouble(values.data(), static_cast<int>(values.size()));
    return hold;
}

ConstantSP sumOf(const ConstantSP& arg, const Groups& groups) {
    const INDEX n = groups.rows();
    const auto count = static_cast<std::size_t>(groups.count);
    std::vector<char> present(count, 0);
    if (integral(arg->getType())) {
        // 128-bit totals keep the running sums from overflowing, so the range check below sees the
        // true total.
        std::vector<__int128> totals(count, 0);
        forEachValue<long long>(*arg, n, [&](INDEX r, long long v) {
            // LLONG_MIN is how a null integer reads, so it is skipped; for the same reason a total
            // equal to LLONG_MIN cannot be stored.
            if (v == LLONG_MIN) return;
            const auto g = static_cast<std::size_t>(groups.id[static_cast<std::size_t>(r)]);
            totals[g] += v;
            present[g] = 1;
        });
        std::vector<long long> out(count);
        for (std::size_t g = 0; g < count; ++g) {
            // Out of LONG's range: the built-in reports it, group by group.
            if (totals[g] > LLONG_MAX || totals[g] <= static_cast<__int128>(LLONG_MIN)) return ConstantSP();
            out[g] = static_cast<long long>(totals[g]);
        }
        return longVector(out, &present);
    }
    std::vector<double> totals(count, 0.0);
    forEachValue<double>(*arg, n, [&](INDEX r, double v) {
        if (isNullDouble(v)) return;
        const auto g = static_cast<std::size_t>(groups.id[static_cast<std::size_t>(r)]);
        totals[g] += v;
        present[g] = 1;
    });
    for (std::size_t g = 0; g < count; ++g) {
        // Empty groups get -DBL_MAX, the double null.
        if (!present[g]) totals[g] = -DBL_MAX;
    }
    return doubleVector(totals);
}

ConstantSP countOf(const ConstantSP& arg, const Groups& groups) {
    const INDEX n = groups.rows();
    std::vector<long long> counts(static_cast<std::size_t>(groups.count), 0);
    char buf[BLOCK];
    for (INDEX start = 0; start < n; start += BLOCK) {
        const int len = static_cast<int>(std::min<INDEX>(BLOCK, n - start));
        arg->isNull(start, len, buf);
        for (int i = 0; i < len; ++i) {
            // Only non-null rows add to their group, so a group of nulls counts 0.
            if (!buf[i]) ++counts[static_cast<std::size_t>(groups.id[static_cast<std::size_t>(start + i)])];
        }
    }
    return longVector(counts, nullptr);
}

// Mean and spread by Welford's update per group.
ConstantSP momentsOf(const ConstantSP& arg, const Groups& groups, const std::string& name) {
    const INDEX n = groups.rows();
    const auto count = static_cast<std::size_t>(groups.count);
    std::vector<double> counts(count, 0), means(count, 0), m2(count, 0);
    forEachValue<double>(*arg, n, [&](INDEX r, double v) {
        if (isNullDouble(v)) return;
        const auto g = static_cast<std::size_t>(groups.id[static_cast<std::size_t>(r)]);
        counts[g] += 1;
        const double delta = v - means[g];
        means[g] += delta / counts[g];
        // For 1, 2, 3 in one group this gives means 1, 1.5, 2 and m2 0, 0.5, 2.
        m2[g] += delta * (v - means[g]);
    });
    std::vector<double> out(count);
    // std and var divide by count - 1 and stdp and varp by count; std and stdp take the root. With
    // m2 2 over 3 values, var is 1 and varp is 2/3.
    const bool sample = name == "std" || name == "var";
    const bool root = name == "std" || name == "stdp";
    for (std::size_t g = 0; g < count; ++g) {
        if (name == "avg" || name == "mean") {
            out[g] = counts[g] > 0 ? means[g] : -DBL_MAX;
            continue;
        }
        // A sample spread needs two values and a population spread needs one; fewer give null.
        if (counts[g] < (sample ? 2 : 1)) {
            out[g] = -DBL_MAX;
            continue;
        }
        // Clamping at 0 stops rounding from producing a negative variance, which sqrt would turn
        // into NaN.
        const double var = std::max(0.0, m2[g] / (sample ? counts[g] - 1 : counts[g]));
        out[g] = root ? std::sqrt(var) : var;
    }
    return doubleVector(out);
}

// The row of each group's least (or greatest) non-null value, -1 when there is none.
template <class T>
std::vector<INDEX> extremeRows(const ConstantSP& arg, const Groups& groups, bool greatest) {
    const INDEX n = groups.rows();
    std::vector<INDEX> rows(static_cast<std::size_t>(groups.count), -1);
    std::vector<T> best(static_cast<std::size_t>(groups.count));
    forEachValue<T>(*arg, n, [&](INDEX r, T v) {
        if constexpr (std::is_same_v<T, double>) {
            if (isNullDouble(v)) return;
        } else {
            if (v == LLONG_MIN) return;
        }
        const auto g = static_cast<std::size_t>(groups.id[static_cast<std::size_t>(r)]);
        // A group's first non-null value always takes the slot; after that only a strictly better
        // value replaces it, so ties keep the earliest row.
        if (rows[g] < 0 || (greatest ? best[g] < v : v < best[g])) {
            best[g] = v;
            rows[g] = r;
        }
    });
    return rows;
}

}  // namespace

ConstantSP groupSizes(const Groups& groups) {
    std::vector<long long> sizes(static_cast<std::size_t>(groups.count), 0);
    // Every row counts toward its group, nulls included.
    for (INDEX r = 0; r < groups.rows(); ++r) ++sizes[static_cast<std::size_t>(groups.id[static_cast<std::size_t>(r)])];
    return longVector(sizes, nullptr);
}

ConstantSP groupAggregate(const std::string& name, const ConstantSP& arg, const Groups& groups) {
    if (!arg || !arg->isVector() || arg->getType() == DT_ANY || arg->getCategory() == ARRAY ||
        arg->size() != groups.rows()) {
        return ConstantSP();
    }
    const DATA_TYPE type = arg->getType();
    const bool numeric = integral(type) || floating(type);
    // count takes any vector type, while sum and the moments need an integral or floating type.
    if (name == "count") return countOf(arg, groups);
    if (name == "sum" && numeric) return sumOf(arg, groups);
    if ((name == "avg" || name == "mean" || name == "std" || name == "var" || name == "stdp" || name == "varp") &&
        numeric) {
        return momentsOf(arg, groups, name);
    }
    if (name == "first") return arg->get(positionVector(groups.first));
    if (name == "last") {
        Positions rows(static_cast<std::size_t>(groups.count));
        // Writing each group's slot in row order leaves its last row there.
        for (INDEX r = 0; r < groups.rows(); ++r) rows[static_cast<std::size_t>(groups.id[static_cast<std::size_t>(r)])] = r;
        return arg->get(positionVector(rows));
    }
    if ((name == "min" || name == "max") && ordered(*arg)) {
        const bool greatest = name == "max";
        std::vector<INDEX> rows = floating(type) ? extremeRows<double>(arg, groups, greatest)
                                                 : extremeRows<long long>(arg, groups, greatest);
        // A group without a non-null value passes row -1 to get.
        return arg->get(positionVector(rows));
    }
    return ConstantSP();
}

}  // namespace kva::sql
