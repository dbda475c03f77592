// Statistics: covar, corr, skew, kurtosis, percentile.
//
// All give DOUBLE and ignore nulls; covar and corr use the pairs where both sides are
// non-null. Too few values (or no spread, where the statistic divides by it) give null.
// skew and kurtosis are the biased moment ratios unless the second argument is false;
// kurtosis is not the excess (a normal sample gives about 3).
#include <algorithm>
#include <cmath>

#include "arg_check_internal.h"
#include "families_internal.h"

namespace kva::builtins {

namespace {

// Holds x[i] and y[i] from the same input position. Both vectors always have the same length
// because they are filled together.
struct Pairs {
    std::vector<double> x;
    std::vector<double> y;
};

// Both arguments must be numeric and not matrices, and of equal length. A position is dropped if
// either side is null. For example, x=[1,NULL,3] with y=[4,5,NULL] keeps only the pair (1,4), so
// covar and corr then give null for having fewer than two pairs.
Pairs nonNullPairs(const char* fn, const Args& args) {
    for (std::size_t i = 0; i < 2; ++i) {
        requireNumeric(fn, args, i);
        if (args[i]->isMatrix()) argumentError(fn, static_cast<int>(i + 1), "a numeric scalar or vector");
    }
    const INDEX n = lengthOf(*args[0]);
    if (lengthOf(*args[1]) != n) usageError(fn, "needs two vectors of the same length.");
    std::unique_ptr<double[]> hx, hy;
    const double* x = readAll<double>(*args[0], 0, n, hx);
    const double* y = readAll<double>(*args[1], 0, n, hy);
    Pairs pairs;
    for (INDEX i = 0; i < n; ++i) {
        if (isNullValue(x[i]) || isNullValue(y[i])) continue;
        pairs.x.push_back(x[i]);
        pairs.y.push_back(y[i]);
    }
    return pairs;
}

// Empty input would divide 0 by 0. The callers in this file rule that out: covar and corr return
// early below two pairs, and centralMoments returns before calling this on an empty vector.
double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double a : v) sum += a;
    return sum / static_cast<double>(v.size());
}

// Two-pass co-moment: exact enough far from zero, where one pass would cancel.
double coMoment(const std::vector<double>& x, const std::vector<double>& y) {
    const double mx = mean(x);
    const double my = mean(y);
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) sum += (x[i] - mx) * (y[i] - my);
    return sum;
}

ConstantSP covarFn(Heap*, Args& args) {
    const Pairs p = nonNullPairs("covar", args);
    if (p.x.size() < 2) return newNull(DT_DOUBLE);
    // Sample covariance divides by n-1. For example, x=[1,2,3] and y=[2,4,6] have means 2 and 4, a
    // co-moment of (-1)(-2)+0+(1)(2)=4, and a covariance of 4/2=2.
    return newDouble(coMoment(p.x, p.y) / static_cast<double>(p.x.size() - 1));
}

ConstantSP corrFn(Heap*, Args& args) {
    const Pairs p = nonNullPairs("corr", args);
    if (p.x.size() < 2) return newNull(DT_DOUBLE);
    const double sxy = coMoment(p.x, p.y);
    const double sxx = coMoment(p.x, p.x);
    const double syy = coMoment(p.y, p.y);
    // A side with no spread has a zero sum of squares, and the correlation would divide by zero,
    // so the result is null instead.
    if (sxx <= 0 || syy <= 0) return newNull(DT_DOUBLE);
    // The clamp keeps a rounding error from pushing a perfect correlation just past 1 or -1.
    return newDouble(std::clamp(sxy / std::sqrt(sxx * syy), -1.0, 1.0));
}

// Central moments m2, m3, m4 (divided by n) of the non-null values.
struct Central {
    double n = 0, m2 = 0, m3 = 0, m4 = 0;
};

// For empty input it returns n=0 with all moments 0. The callers' minimum-count checks then turn
// that into null.
Central centralMoments(const std::vector<double>& v) {
    Central c;
    c.n = static_cast<double>(v.size());
    if (v.empty()) return c;
    const double mu = mean(v);
    for (double a : v) {
        const double d = a - mu;
        const double d2 = d * d;
        c.m2 += d2;
        c.m3 += d2 * d;
        c.m4 += d2 * d2;
    }
    c.m2 /= c.n;
    c.m3 /= c.n;
    c.m4 /= c.n;
    return c;
}

ConstantSP skewFn(Heap*, Args& args) {
    requireNumeric("skew", args, 0);
    const bool biased = boolArg("skew", args, 1, true);
    return reduceShape(args[0], [biased](const Constant& x, INDEX s, INDEX len) {
        const Central c = centralMoments(nonNullDoubles(x, s, len));
        // The unbiased form divides by n-2, so it needs at least 3 values. A constant sample (m2
        // of 0) has no skewness and gives null.
        if (c.n < (biased ? 1 : 3) || c.m2 <= 0) return newNull(DT_DOUBLE);
        double g1 = c.m3 / std::pow(c.m2, 1.5);
        // The adjustment factor is sqrt(n(n-1))/(n-2); for example, n=3 gives sqrt(6)/1, about
        // 2.449.
        if (!biased) g1 *= std::sqrt(c.n * (c.n - 1)) / (c.n - 2);
        return newDouble(g1);
    });
}

ConstantSP kurtosisFn(Heap*, Args& args) {
    requireNumeric("kurtosis", args, 0);
    const bool biased = boolArg("kurtosis", args, 1, true);
    return reduceShape(args[0], [biased](const Constant& x, INDEX s, INDEX len) {
        const Central c = centralMoments(nonNullDoubles(x, s, len));
        // The unbiased form divides by (n-2)(n-3), so it needs at least 4 values.
        if (c.n < (biased ? 1 : 4) || c.m2 <= 0) return newNull(DT_DOUBLE);
        const double b2 = c.m4 / (c.m2 * c.m2);
        if (biased) return newDouble(b2);
        const double n = c.n;
        // The adjusted excess is computed from b2-3, and 3 is added back, so both forms report
        // kurtosis rather than excess.
        return newDouble(((n + 1) * (b2 - 3) + 6) * (n - 1) / ((n - 2) * (n - 3)) + 3);
    });
}

enum class Interpolation { Linear, Lower, Higher, Nearest, Midpoint };

double quantile(std::vector<double>& values, double q, Interpolation how) {
    if (how == Interpolation::Linear) return linearQuantile(values, q);
    // The rank is measured on the positions 0..n-1. For example, n=5 and q=0.3 give rank 1.2,
    // lower 1 and upper 2, so Lower takes values[1], Higher values[2], Nearest values[1] (fraction
    // 0.2) and Midpoint their mean. upper is clamped so that q=1 uses the last value twice.
    const double rank = q * static_cast<double>(values.size() - 1);
    const auto lower = static_cast<std::size_t>(std::floor(rank));
    const std::size_t upper = std::min(lower + 1, values.size() - 1);
    std::sort(values.begin(), values.end());
    switch (how) {
        case Interpolation::Lower: return values[lower];
        case Interpolation::Higher: return rank == std::floor(rank) ? values[lower] : values[upper];
        // Halfway rounds to the even position, as numpy does.
        case Interpolation::Nearest: {
            const double fraction = rank - static_cast<double>(lower);
            if (fraction < 0.5) return values[lower];
            if (fraction > 0.5) return values[upper];
            // For example, rank 2.5 keeps values[2] because 2 is even, while rank 1.5 moves up to
            // values[2] because 1 is odd.
            return lower % 2 == 0 ? values[lower] : values[upper];
        }
        default: return (values[lower] + values[upper]) / 2;
    }
}

ConstantSP percentileFn(Heap*, Args& args) {
    requireNumeric("percentile", args, 0);
    const double p = doubleArg("percentile", args, 1);
    // Y is given in percent, so 0 and 100 are accepted and divided by 100 before quantile.
    if (p < 0 || p > 100) argumentError("percentile", 2, "a number between 0 and 100");
    Interpolation how = Interpolation::Linear;
    if (!isOmitted(args, 2)) {
        const std::string name = stringArg("percentile", args, 2);
        if (name == "linear") how = Interpolation::Linear;
        else if (name == "lower") how = Interpolation::Lower;
        else if (name == "higher") how = Interpolation::Higher;
        else if (name == "nearest") how = Interpolation::Nearest;
        else if (name == "midpoint") how = Interpolation::Midpoint;
        else argumentError("percentile", 3, "one of linear, lower, higher, nearest, midpoint");
    }
    return reduceShape(args[0], [p, how](const Constant& x, INDEX s, INDEX len) {
        std::vector<double> values = nonNullDoubles(x, s, len);
        // A column with only nulls, or no values at all, gives a DOUBLE null rather than reaching
        // quantile.
        return values.empty() ? newNull(DT_DOUBLE) : newDouble(quantile(values, p / 100, how));
    });
}

constexpr BuiltinSpec STAT_FUNCTIONS[] = {
    {"covar", covarFn, 2, 2, BuiltinKind::Aggregate, "Sample covariance of the pairs where both are non-null."},
    {"corr", corrFn, 2, 2, BuiltinKind::Aggregate, "Pearson correlation of the pairs where both are non-null."},
    {"skew", skewFn, 1, 2, BuiltinKind::Aggregate, "Skewness; biased unless Y is false."},
    {"kurtosis", kurtosisFn, 1, 2, BuiltinKind::Aggregate, "Kurtosis (not the excess); biased unless Y is false."},
    {"percentile", percentileFn, 2, 3, BuiltinKind::Aggregate,
     "The Y-th percentile (0-100); Z: linear (default), lower, higher, nearest or midpoint."},
};

}  // namespace

void registerStatFunctions(FunctionRegistry& registry) {
    registry.addAll(STAT_FUNCTIONS, std::size(STAT_FUNCTIONS));
}

}  // namespace kva::builtins
