// Aggregates: sum, avg, min, max, count, std, var, med, first, last, imax, imin, prod.
//
// Every aggregate makes one pass over blocks of the input and ignores nulls; with no
// non-null element the result is the null of the result type. A matrix gives one result
// per column.
#include <algorithm>
#include <cmath>

#include "arg_check_internal.h"
#include "families_internal.h"

namespace kva::builtins {

namespace {

// LLONG_MAX widened to 128 bits, so range checks on __int128 totals compare without truncation.
// The lower bound is written -LONG_MAX_128 - 1, which equals LLONG_MIN.
constexpr __int128 LONG_MAX_128 = LLONG_MAX;

// Mean and sum of squared deviations, merged block by block (Chan et al.): each block is
// summed twice while it is in cache, so the result is stable far from zero and the loops
// stay free of divisions.
struct Moments {
    // Kept as a double so the merge formulas stay in floating point without casts.
    double count = 0;
    double mean = 0;
    // The sum of squared deviations from mean over all valid elements merged so far.
    double m2 = 0;
};

// Each block gets two passes. The first sums and counts the valid values. The second adds squared
// deviations from the block mean. The block is then merged into the running moments. Example:
// running {count 2, mean 1, m2 0} for 1,1 and block 3,3: c 2, block_mean 3, block_m2 0, total 4,
// delta 2. That gives mean 1 + 2*2/4 = 2 and m2 0 + 4*2*2/4 = 4, matching 1,1,3,3 directly.
Moments momentsOf(const Constant& x, INDEX start, INDEX len) {
    Moments m;
    forEachBlock<double>(x, start, len, [&](const double* p, INDEX, int n) {
        double sum = 0;
        double c = 0;
        for (int i = 0; i < n; ++i) {
            const bool valid = !isNullValue(p[i]);
            sum += valid ? p[i] : 0.0;
            c += valid ? 1.0 : 0.0;
        }
        // An all-null block is skipped, so sum / c and the merge never divide by zero.
        if (c == 0) return;
        const double block_mean = sum / c;
        double block_m2 = 0;
        for (int i = 0; i < n; ++i) {
            // A null contributes a zero deviation, so block_m2 covers only the c valid values.
            const double d = isNullValue(p[i]) ? 0.0 : p[i] - block_mean;
            block_m2 += d * d;
        }
        const double total = m.count + c;
        const double delta = block_mean - m.mean;
        m.mean += delta * c / total;
        m.m2 += block_m2 + delta * delta * m.count * c / total;
        m.count = total;
    });
    return m;
}

// Sum and count of the non-null doubles; four lanes keep the adds independent.
void sumDoubles(const Constant& x, INDEX start, INDEX len, double& total, INDEX& count) {
    // Element i + k of each full group of four always goes to lane k, and leftovers go to lane 0.
    // The addition order differs from a straight left-to-right sum, so the last bits can differ
    // from one.
    double lanes[4] = {0, 0, 0, 0};
    INDEX counted = 0;
    forEachBlock<double>(x, start, len, [&](const double* p, INDEX, int n) {
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            for (int k = 0; k < 4; ++k) {
                const bool valid = !isNullValue(p[i + k]);
                lanes[k] += valid ? p[i + k] : 0.0;
                // The bool adds as 0 or 1, so nulls are counted without a branch.
                counted += valid;
            }
        }
        for (; i < n; ++i) {
            const bool valid = !isNullValue(p[i]);
            lanes[0] += valid ? p[i] : 0.0;
            counted += valid;
        }
    });
    // The lanes are combined pairwise only once, after all blocks.
    total = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    count = counted;
}

// total and count are added to, not reset, so the caller must start them at zero; sumRun does.
template <class T>
void sumIntegers(const Constant& x, INDEX start, INDEX len, __int128& total, INDEX& count) {
    forEachBlock<T>(x, start, len, [&](const T* p, INDEX, int n) {
        // Narrow types cannot overflow a 64-bit block sum; LONG adds straight into 128 bits.
        using Acc = std::conditional_t<std::is_same_v<T, long long>, __int128, long long>;
        // The block sum is folded into the 128-bit total once per block.
        Acc s = 0;
        int c = 0;
        for (int i = 0; i < n; ++i) {
            // For char storage (BOOL and CHAR) this compares against CHAR_NULL.
            if (p[i] != nullOf<T>()) {
                s += p[i];
                ++c;
            }
        }
        total += s;
        count += c;
    });
}

// Decimals are read as __int128 at their own scale, and every addition is checked with
// __builtin_add_overflow. DECIMAL128 input stays DECIMAL128. Any other decimal input gives a
// DECIMAL64 that must fit in a long long. The result keeps the input's scale.
ConstantSP decimalSum(const Constant& x, INDEX start, INDEX len, const char* fn) {
    __int128 total = 0;
    INDEX count = 0;
    const int scale = x.getTypeScale();
    forEachBlock<__int128>(x, start, len, [&](const __int128* p, INDEX, int n) {
        for (int i = 0; i < n; ++i) {
            if (p[i] == INT128_NULL) continue;
            if (__builtin_add_overflow(total, p[i], &total))
                usageError(fn, "overflows DECIMAL128.");
            ++count;
        }
    });
    if (x.getType() == DT_DECIMAL128) {
        if (count == 0) return newNull(DT_DECIMAL128, scale);
        return ConstantSP(new Decimal128(scale, total));
    }
    if (count == 0) return newNull(DT_DECIMAL64, scale);
    // Example: a total of 2^63 exceeds LONG_MAX_128 and raises the DECIMAL64 overflow error rather
    // than wrapping.
    if (total > LONG_MAX_128 || total <= -LONG_MAX_128 - 1) usageError(fn, "overflows DECIMAL64.");
    return ConstantSP(new Decimal64(scale, static_cast<long long>(total)));
}

// Dispatch is by storage kind. Decimals go to decimalSum, and FLOAT and DOUBLE are summed as
// doubles into a DOUBLE. Bool, char, short, int and long storage is summed exactly in 128 bits and
// must fit a LONG.
ConstantSP sumRun(const Constant& x, INDEX start, INDEX len) {
    switch (storageOf(x.getType())) {
        case Storage::Decimal: return decimalSum(x, start, len, "sum");
        case Storage::Float:
        case Storage::Double: {
            double total = 0;
            INDEX count = 0;
            sumDoubles(x, start, len, total, count);
            return count ? newDouble(total) : newNull(DT_DOUBLE);
        }
        case Storage::Other: return newNull(DT_LONG);  // VOID: nothing but nulls
        default: break;
    }
    __int128 total = 0;
    INDEX count = 0;
    // The lambda is instantiated for every tag type; if constexpr keeps sumIntegers from being
    // instantiated for float and double. A type without fixed storage leaves count at 0 and so
    // gives the LONG null.
    withFixedStorage(x.getType(), [&](auto tag) {
        using T = decltype(tag);
        if constexpr (std::is_integral_v<T>) sumIntegers<T>(x, start, len, total, count);
    });
    if (count == 0) return newNull(DT_LONG);
    if (total > LONG_MAX_128 || total <= -LONG_MAX_128 - 1) usageError("sum", "overflows LONG.");
    return newLong(static_cast<long long>(total));
}

// Position (relative to start) of the first greatest (or least) non-null element; -1 when none.
INDEX extremePosition(const Constant& x, INDEX start, INDEX len, bool greatest) {
    INDEX best = -1;
    withOrderKey(x.getType(), [&](auto tag) {
        using K = decltype(tag);
        // best_key is read only once best >= 0, because the best < 0 test short-circuits first.
        K best_key{};
        forEachBlock<K>(x, start, len, [&](const K* p, INDEX offset, int n) {
            for (int i = 0; i < n; ++i) {
                if (isNullValue(p[i])) continue;
                if (best < 0 || (greatest ? best_key < p[i] : p[i] < best_key)) {
                    best = offset + i;
                    best_key = p[i];
                }
            }
        });
    });
    return best;
}

ConstantSP extremeValue(const Constant& x, INDEX start, INDEX len, bool greatest) {
    const INDEX pos = extremePosition(x, start, len, greatest);
    // The position is relative, so start is added back. An all-null run gives a null of the
    // input's type and scale.
    return pos < 0 ? newNull(x.getType(), x.getTypeScale()) : elementAt(x, start + pos);
}

ConstantSP sumFn(Heap*, Args& args) {
    requireNumeric("sum", args, 0);
    // For a matrix, reduceShape calls sumRun once per column and collects the per-column scalars
    // into one vector.
    return reduceShape(args[0], sumRun);
}

ConstantSP sum2Fn(Heap*, Args& args) {
    requireNumeric("sum2", args, 0);
    return reduceShape(args[0], [](const Constant& x, INDEX start, INDEX len) {
        double total = 0;
        INDEX count = 0;
        // Elements are read as doubles, so integer input is squared in floating point.
        forEachBlock<double>(x, start, len, [&](const double* p, INDEX, int n) {
            for (int i = 0; i < n; ++i) {
                if (!isNullValue(p[i])) {
                    total += p[i] * p[i];
                    ++count;
                }
            }
        });
        return count ? newDouble(total) : newNull(DT_DOUBLE);
    });
}

ConstantSP avgFn(Heap*, Args& args) {
    requireNumeric("avg", args, 0);
    return reduceShape(args[0], [](const Constant& x, INDEX start, INDEX len) {
        double total = 0;
        INDEX count = 0;
        sumDoubles(x, start, len, total, count);
        // The sum comes from sumDoubles and the count from the same pass; with no valid element
        // the result is the DOUBLE null.
        return count ? newDouble(total / static_cast<double>(count)) : newNull(DT_DOUBLE);
    });
}

// SAMPLE divides by count - 1 and needs at least two values; ROOT takes the square root. Example:
// 1,1,3,3 has m2 4, so var is 4/3, varp 1, std about 1.155 and stdp 1.
template <bool SAMPLE, bool ROOT>
ConstantSP spreadFn(Heap*, Args& args) {
    static const char* const NAME = SAMPLE ? (ROOT ? "std" : "var") : (ROOT ? "stdp" : "varp");
    requireNumeric(NAME, args, 0);
    return reduceShape(args[0], [](const Constant& x, INDEX start, INDEX len) {
        const Moments m = momentsOf(x, start, len);
        if (m.count < (SAMPLE ? 2 : 1)) return newNull(DT_DOUBLE);
        const double var = std::max(0.0, m.m2 / (SAMPLE ? m.count - 1 : m.count));
        return newDouble(ROOT ? std::sqrt(var) : var);
    });
}

ConstantSP minFn(Heap*, Args& args) {
    requireOrdered("min", args, 0);
    // min and max share extremePosition and return the element itself in the input's type.
    return reduceShape(args[0], [](const Constant& x, INDEX s, INDEX n) { return extremeValue(x, s, n, false); });
}

ConstantSP maxFn(Heap*, Args& args) {
    requireOrdered("max", args, 0);
    return reduceShape(args[0], [](const Constant& x, INDEX s, INDEX n) { return extremeValue(x, s, n, true); });
}

ConstantSP iminFn(Heap*, Args& args) {
    requireOrdered("imin", args, 0);
    // The position is relative to the run, so for a matrix it is the row within each column.
    return reduceShape(args[0],
                       [](const Constant& x, INDEX s, INDEX n) { return newInt(extremePosition(x, s, n, false)); });
}

ConstantSP imaxFn(Heap*, Args& args) {
    requireOrdered("imax", args, 0);
    return reduceShape(args[0],
                       [](const Constant& x, INDEX s, INDEX n) { return newInt(extremePosition(x, s, n, true)); });
}

// A scalar counts as 0 or 1. Otherwise null flags are read in blocks of Util::BUF_SIZE into a
// buffer of at least one entry, so an empty input still allocates safely.
INDEX countNonNull(const Constant& x, INDEX start, INDEX len) {
    if (x.isScalar()) return x.isNull() ? 0 : 1;
    INDEX count = 0;
    const INDEX block = std::max(1, Util::BUF_SIZE);
    std::vector<char> flags(static_cast<std::size_t>(std::max<INDEX>(1, std::min(block, len))));
    for (INDEX done = 0; done < len; done += block) {
        const int n = static_cast<int>(std::min(block, len - done));
        // When the bulk isNull reports false, the flags are refilled one element at a time.
        if (!x.isNull(start + done, n, flags.data())) {
            for (int i = 0; i < n; ++i) flags[static_cast<std::size_t>(i)] = x.isNull(start + done + i);
        }
        for (int i = 0; i < n; ++i) count += flags[static_cast<std::size_t>(i)] ? 0 : 1;
    }
    return count;
}

ConstantSP countFn(Heap*, Args& args) {
    const ConstantSP& x = args[0];
    // An empty handle is rejected before getForm dereferences it.
    if (x.isNull()) argumentError("count", 1, "a value");
    switch (x->getForm()) {
        // A table counts rows whatever their contents, and sets and dictionaries count entries.
        // Only plain forms go on to skip nulls.
        case DF_TABLE: return newLong(x->rows());
        case DF_SET:
        case DF_DICTIONARY: return newLong(x->size());
        default: break;
    }
    requirePlain("count", args, 0);
    return reduceShape(x, [](const Constant& v, INDEX s, INDEX n) { return newLong(countNonNull(v, s, n)); });
}

ConstantSP firstFn(Heap*, Args& args) {
    requirePlain("first", args, 0);
    return reduceShape(args[0], [](const Constant& x, INDEX s, INDEX n) {
        // The first element is returned as is, even when null. Only an empty run gives a typed
        // null.
        return n ? elementAt(x, s) : newNull(x.getType(), x.getTypeScale());
    });
}

ConstantSP lastFn(Heap*, Args& args) {
    requirePlain("last", args, 0);
    return reduceShape(args[0], [](const Constant& x, INDEX s, INDEX n) {
        // s + n - 1 is the last element of the run. For a matrix that is the last row of the
        // column.
        return n ? elementAt(x, s + n - 1) : newNull(x.getType(), x.getTypeScale());
    });
}

ConstantSP medFn(Heap*, Args& args) {
    requireNumeric("med", args, 0);
    return reduceShape(args[0], [](const Constant& x, INDEX s, INDEX n) {
        std::vector<double> values = nonNullDoubles(x, s, n);
        // Example: 4,1,3,2 gives rank 1.5 in linearQuantile, which interpolates between 2 and 3 to
        // give 2.5.
        return values.empty() ? newNull(DT_DOUBLE) : newDouble(linearQuantile(values, 0.5));
    });
}

ConstantSP prodFn(Heap*, Args& args) {
    requireNumeric("prod", args, 0);
    return reduceShape(args[0], [](const Constant& x, INDEX start, INDEX len) {
        // The product starts at 1 and multiplies only valid values. newDouble turns an overflow to
        // infinity into the DOUBLE null.
        double product = 1;
        INDEX count = 0;
        forEachBlock<double>(x, start, len, [&](const double* p, INDEX, int n) {
            for (int i = 0; i < n; ++i) {
                if (!isNullValue(p[i])) {
                    product *= p[i];
                    ++count;
                }
            }
        });
        return count ? newDouble(product) : newNull(DT_DOUBLE);
    });
}

// mean reuses avgFn. std, stdp, var and varp are the four instantiations of spreadFn.
constexpr BuiltinSpec AGGREGATE_FUNCTIONS[] = {
    {"sum", sumFn, 1, 1, BuiltinKind::Aggregate,
     "Sum of the non-null elements: LONG for integers, DOUBLE for floats, DECIMAL64/128 for decimals."},
    {"sum2", sum2Fn, 1, 1, BuiltinKind::Aggregate, "Sum of the squares of the non-null elements, as DOUBLE."},
    {"avg", avgFn, 1, 1, BuiltinKind::Aggregate, "Mean of the non-null elements, as DOUBLE."},
    {"mean", avgFn, 1, 1, BuiltinKind::Aggregate, "Mean of the non-null elements, as DOUBLE (same as avg)."},
    {"min", minFn, 1, 1, BuiltinKind::Aggregate, "Least non-null element, in the input's type."},
    {"max", maxFn, 1, 1, BuiltinKind::Aggregate, "Greatest non-null element, in the input's type."},
    {"imin", iminFn, 1, 1, BuiltinKind::Aggregate, "Position of the first least element; -1 when all are null."},
    {"imax", imaxFn, 1, 1, BuiltinKind::Aggregate, "Position of the first greatest element; -1 when all are null."},
    {"count", countFn, 1, 1, BuiltinKind::Aggregate, "Number of non-null elements (rows of a table), as LONG."},
    {"std", spreadFn<true, true>, 1, 1, BuiltinKind::Aggregate, "Sample standard deviation, as DOUBLE."},
    {"stdp", spreadFn<false, true>, 1, 1, BuiltinKind::Aggregate, "Population standard deviation, as DOUBLE."},
    {"var", spreadFn<true, false>, 1, 1, BuiltinKind::Aggregate, "Sample variance, as DOUBLE."},
    {"varp", spreadFn<false, false>, 1, 1, BuiltinKind::Aggregate, "Population variance, as DOUBLE."},
    {"med", medFn, 1, 1, BuiltinKind::Aggregate, "Median of the non-null elements, as DOUBLE."},
    {"first", firstFn, 1, 1, BuiltinKind::Aggregate, "The first element, null or not."},
    {"last", lastFn, 1, 1, BuiltinKind::Aggregate, "The last element, null or not."},
    {"prod", prodFn, 1, 1, BuiltinKind::Aggregate, "Product of the non-null elements, as DOUBLE."},
};

}  // namespace

void registerAggregateFunctions(FunctionRegistry& registry) {
    // std::size gives the entry count of the array, so entries added to the table are registered
    // without further change.
    registry.addAll(AGGREGATE_FUNCTIONS, std::size(AGGREGATE_FUNCTIONS));
}

}  // namespace kva::builtins
