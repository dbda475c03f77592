// Window functions: cumulative (cumsum, cummax, ...), neighbour (prev, next, move, deltas,
// ratios) and moving-window (msum, mavg, mmax, ...) functions.
//
// Each makes one pass and gives a result as long as its input (a matrix: per column).
// Null rules:
// - cumulative: nulls do not contribute; each position holds the result over the non-null
//   elements so far, and is null before the first of them.
// - neighbour: a position whose neighbour is missing or null is null.
// - moving: the window at i is the `window` elements ending at i; nulls do not contribute,
//   and a position is null when its window holds fewer than minPeriods non-null elements
//   (minPeriods defaults to the window). mcount counts the non-null elements and is null
//   only while fewer than minPeriods elements have been seen.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "arg_check_internal.h"
#include "families_internal.h"

namespace kva::builtins {

namespace {

// Kahan-compensated sum: moving sums add and remove values, and plain doubles would keep
// the rounding residue of every removed value.
struct CompensatedSum {
    double sum = 0;
    double carry = 0;
    // Kahan step: the value is corrected by the previous carry before it is added. For example,
    // with sum = 1e16, adding 1 rounds t back to 1e16 and leaves carry = -1. The next add of 1
    // then uses y = 2, so sum becomes 1e16 + 2 exactly and carry returns to 0.
    void add(double v) {
        const double y = v - carry;
        const double t = sum + y;
        // carry is what rounding dropped from y when t was formed, with a sign such that
        // subtracting it from the next value restores it.
        carry = (t - sum) - y;
        sum = t;
    }
};

// LOGICAL counts as integral, so booleans take the LONG paths of cumsum and msum.
bool isIntegral(const Constant& x) { return x.getCategory() == INTEGRAL || x.getCategory() == LOGICAL; }

// Cumulative.

template <bool DECIMAL>
ConstantSP cumulativeSumRun(const Constant& x, INDEX start, INDEX len) {
    // The decimal path always accumulates in __int128, whatever the input width, and checks each
    // addition for overflow.
    if (DECIMAL) {
        // Only DECIMAL128 input stays DECIMAL128; every other decimal type produces DECIMAL64 at
        // the input's scale.
        const int out_type = x.getType() == DT_DECIMAL128 ? DT_DECIMAL128 : DT_DECIMAL64;
        VectorSP result = newVector(out_type, len, len, x.getTypeScale());
        __int128 total = 0;
        bool seen = false;
        bool any_null = false;
        // Sums are staged here and stored once at the end, because the result vector is filled
        // through setDecimal128 rather than through a raw buffer.
        std::vector<__int128> out(static_cast<std::size_t>(len));
        // forEachBlock hands over chunks; offset is the run position of p[0], so out is indexed by
        // offset + i.
        forEachBlock<__int128>(x, start, len, [&](const __int128* p, INDEX offset, int n) {
            for (int i = 0; i < n; ++i) {
                if (p[i] != INT128_NULL) {
                    if (__builtin_add_overflow(total, p[i], &total)) usageError("cumsum", "overflows DECIMAL128.");
                    seen = true;
                }
                // Example: null, 3, null, 4 gives null, 3, 3, 7; only positions before the first
                // non-null value stay null.
                out[static_cast<std::size_t>(offset + i)] = seen ? total : INT128_NULL;
                // any_null becomes true only when the run starts with nulls; it feeds the result's
                // null flag.
                any_null |= !seen;
            }
        });
        // An empty run skips the store; a false return from setDecimal128 is reported as an
        // overflow error.
        if (len && !result->setDecimal128(0, len, x.getTypeScale(), out.data())) usageError("cumsum", "overflows DECIMAL64.");
        result->writeNullFlag(any_null);
        return result;
    }
    // Integral and logical inputs of any width are summed as long long and return LONG.
    if (isIntegral(x)) {
        return buildFixed<long long>(DT_LONG, len, [&](long long* out) {
            long long total = 0;
            bool seen = false;
            forEachBlock<long long>(x, start, len, [&](const long long* p, INDEX offset, int n) {
                for (int i = 0; i < n; ++i) {
                    if (p[i] != LONG_NULL) {
                        if (__builtin_add_overflow(total, p[i], &total)) usageError("cumsum", "overflows LONG.");
                        seen = true;
                    }
                    out[offset + i] = seen ? total : LONG_NULL;
                }
            });
        });
    }
    // Floating inputs are summed with plain doubles; a cumulative sum never removes values, so no
    // compensation is used here.
    return buildFixed<double>(DT_DOUBLE, len, [&](double* out) {
        double total = 0;
        bool seen = false;
        forEachBlock<double>(x, start, len, [&](const double* p, INDEX offset, int n) {
            for (int i = 0; i < n; ++i) {
                if (!isNullValue(p[i])) {
                    total += p[i];
                    seen = true;
                }
                out[offset + i] = seen ? total : DOUBLE_NULL;
            }
        });
    });
}

ConstantSP cumsumFn(Heap*, Args& args) {
    requireNumeric("cumsum", args, 0);
    // Decimal storage selects the __int128 instantiation; every other numeric type takes the
    // LONG-or-DOUBLE path.
    if (storageOf(args[0]->getType()) == Storage::Decimal) return keepShape(args[0], cumulativeSumRun<true>);
    return keepShape(args[0], cumulativeSumRun<false>);
}

// Running statistic over doubles: step(value) folds a non-null value, result() reads it.
template <class Fold>
ConstantSP cumulativeDouble(const Constant& x, INDEX start, INDEX len, Fold fold) {
    // fold is called for every element, nulls included, so it must skip nulls itself and keep its
    // own running state; the result is always DOUBLE.
    return buildFixed<double>(DT_DOUBLE, len, [&](double* out) {
        forEachBlock<double>(x, start, len, [&](const double* p, INDEX offset, int n) {
            for (int i = 0; i < n; ++i) out[offset + i] = fold(p[i]);
        });
    });
}

ConstantSP cumprodFn(Heap*, Args& args) {
    requireNumeric("cumprod", args, 0);
    // product and seen are declared inside the run lambda, so each call of it (each matrix column)
    // starts again from 1 with nothing seen.
    return keepShape(args[0], [](const Constant& x, INDEX start, INDEX len) {
        double product = 1;
        bool seen = false;
        return cumulativeDouble(x, start, len, [&](double v) {
            if (!isNullValue(v)) {
                product *= v;
                seen = true;
            }
            // Example: 2, null, 3 gives 2, 2, 6; leading nulls stay null.
            return seen ? product : DOUBLE_NULL;
        });
    });
}

ConstantSP cumavgFn(Heap*, Args& args) {
    requireNumeric("cumavg", args, 0);
    return keepShape(args[0], [](const Constant& x, INDEX start, INDEX len) {
        double total = 0;
        long long count = 0;
        return cumulativeDouble(x, start, len, [&](double v) {
            if (!isNullValue(v)) {
                total += v;
                ++count;
            }
            // count is zero only before the first non-null value. Example: 1, null, 5 gives 1, 1,
            // 3.
            return count ? total / static_cast<double>(count) : DOUBLE_NULL;
        });
    });
}

// Null flags of a run, read in blocks.
std::vector<char> nullFlagsOf(const Constant& x, INDEX start, INDEX len) {
    // One char per position; 1 marks a null.
    std::vector<char> flags(static_cast<std::size_t>(len));
    // For a scalar, only the first flag is set, from the scalar's own isNull().
    if (x.isScalar()) {
        if (len) flags[0] = x.isNull() ? 1 : 0;
        return flags;
    }
    // The bulk isNull fills flags in one call; when it returns false, each position is queried
    // separately.
    if (len && !x.isNull(start, len, flags.data())) {
        for (INDEX i = 0; i < len; ++i) flags[static_cast<std::size_t>(i)] = x.isNull(start + i) ? 1 : 0;
    }
    return flags;
}

ConstantSP cumcountFn(Heap*, Args& args) {
    // requirePlain accepts any element type, because only null flags are read.
    requirePlain("cumcount", args, 0);
    return keepShape(args[0], [](const Constant& x, INDEX start, INDEX len) {
        const std::vector<char> nulls = nullFlagsOf(x, start, len);
        return buildFixed<int>(DT_INT, len, [&](int* out) {
            int count = 0;
            // The count is incremented before it is stored, so out[i] includes position i. For
            // example, a, null, b gives 1, 1, 2, and the result is never null.
            for (INDEX i = 0; i < len; ++i) out[i] = count += nulls[static_cast<std::size_t>(i)] ? 0 : 1;
        });
    });
}

// The elements at positions (-1: null): fixed-width keys are the values themselves, other
// types are gathered from the input.
template <class K>
ConstantSP pick(const Constant& x, INDEX start, const K* keys, const std::vector<INDEX>& positions) {
    // For arithmetic keys other than __int128, the key is the element value itself, so the output
    // is built straight from keys in the input's type, with -1 mapped to nullOf<K>().
    if constexpr (std::is_arithmetic_v<K> && !std::is_same_v<K, __int128>) {
        const auto len = static_cast<INDEX>(positions.size());
        return buildFixed<K>(x.getType(), len, [&](K* out) {
            for (INDEX i = 0; i < len; ++i) {
                const INDEX p = positions[static_cast<std::size_t>(i)];
                out[i] = p < 0 ? nullOf<K>() : keys[p];
            }
        });
    } else {
        // All other key types copy the chosen elements from the input by position.
        return gather(x, start, positions);
    }
}

// Positions of the running extreme; picking by position makes every ordered type work.
template <bool GREATEST>
ConstantSP cumulativeExtremeRun(const Constant& x, INDEX start, INDEX len) {
    // -1 marks "no extreme yet", so positions before the first non-null element come out null.
    std::vector<INDEX> positions(static_cast<std::size_t>(len), -1);
    ConstantSP result;
    withOrderKey(x.getType(), [&](auto tag) {
        using K = decltype(tag);
        std::unique_ptr<K[]> holder;
        const K* keys = readAll<K>(x, start, len, holder);
        INDEX best = -1;
        for (INDEX i = 0; i < len; ++i) {
            // The comparison is strict, so ties keep the earliest position. For cummax, 3, 5, 5
            // gives positions 0, 1, 1.
            if (!isNullValue(keys[i]) && (best < 0 || (GREATEST ? keys[best] < keys[i] : keys[i] < keys[best])))
                best = i;
            // Example cummin: 4, null, 2, 3 gives positions 0, 0, 2, 2, that is, values 4, 4, 2,
            // 2.
            positions[static_cast<std::size_t>(i)] = best;
        }
        result = pick(x, start, keys, positions);
    });
    // When withOrderKey's callback did not set result, the output is gathered from the positions
    // instead.
    return result ? result : gather(x, start, positions);
}

ConstantSP cummaxFn(Heap*, Args& args) {
    // Any ordered type is accepted, and the result keeps the input's type.
    requireOrdered("cummax", args, 0);
    return keepShape(args[0], cumulativeExtremeRun<true>);
}

ConstantSP cumminFn(Heap*, Args& args) {
    requireOrdered("cummin", args, 0);
    return keepShape(args[0], cumulativeExtremeRun<false>);
}

// Neighbours.

ConstantSP shifted(const ConstantSP& x, long long steps) {
    // A positive steps moves values to later positions (looks back); a negative steps looks ahead.
    return keepShape(x, [steps](const Constant& v, INDEX start, INDEX len) {
        // fast stays empty for types without fixed-width storage; those fall through to the gather
        // path.
        ConstantSP fast;
        // Fixed-width types move their storage in one copy; others gather positions.
        withFixedStorage(v.getType(), [&](auto tag) {
            using T = decltype(tag);
            std::unique_ptr<T[]> holder;
            const T* src = readAll<T>(v, start, len, holder);
            fast = buildFixed<T>(v.getType(), len, [&](T* out) {
                // Clamping keeps |lead| ≤ len, so kept is never negative and both memcpy ranges
                // stay inside the buffers. For example, len 5 with steps 7 gives lead 5, kept 0,
                // and an all-null result.
                const long long lead = std::clamp<long long>(steps, -len, len);
                // kept is the number of positions that have a source, for example len 5 with lead
                // 2 gives 3.
                const INDEX kept = len - static_cast<INDEX>(lead < 0 ? -lead : lead);
                // Nulls are filled first, so the positions not covered by the copy end up null.
                std::fill(out, out + len, nullOf<T>());
                if (kept > 0) {
                    // If lead ≥ 0, src[0..kept) lands at out[lead..len). Otherwise src[-lead..len)
                    // lands at out[0..kept). For example, len 5 with steps -1 copies src[1..4]
                    // into out[0..3] and leaves out[4] null.
                    if (lead >= 0)
                        std::memcpy(out + lead, src, static_cast<std::size_t>(kept) * sizeof(T));
                    else
                        std::memcpy(out, src - lead, static_cast<std::size_t>(kept) * sizeof(T));
                }
            });
        });
        if (fast) return fast;
        std::vector<INDEX> positions(static_cast<std::size_t>(len));
        for (INDEX i = 0; i < len; ++i) {
            // This arithmetic is done in long long. Sources outside [0, len) map to -1, which
            // gathers as null.
            const long long from = i - steps;
            positions[static_cast<std::size_t>(i)] = from >= 0 && from < len ? static_cast<INDEX>(from) : -1;
        }
        return gather(v, start, positions);
    });
}

ConstantSP prevFn(Heap*, Args& args) {
    requirePlain("prev", args, 0);
    // prev is a shift by 1: out[i] = x[i-1], and the first element is null.
    return shifted(args[0], 1);
}

ConstantSP nextFn(Heap*, Args& args) {
    requirePlain("next", args, 0);
    // next is a shift by -1: out[i] = x[i+1], and the last element is null.
    return shifted(args[0], -1);
}

ConstantSP moveFn(Heap*, Args& args) {
    requirePlain("move", args, 0);
    // The second argument is the shift amount.
    return shifted(args[0], integerArg("move", args, 1));
}

ConstantSP deltasFn(Heap*, Args& args) {
    if (args[0].isNull() || !isNumericOrTemporalValue(*args[0]))
        argumentError("deltas", 1, "a numeric or temporal scalar, vector or matrix");
    // Only FLOATING and DENARY inputs are differenced as doubles. Integral and temporal inputs are
    // read as long long and return LONG.
    const bool floating = args[0]->getCategory() == FLOATING || args[0]->getCategory() == DENARY;
    return keepShape(args[0], [floating](const Constant& x, INDEX start, INDEX len) -> ConstantSP {
        if (floating) {
            std::unique_ptr<double[]> holder;
            const double* v = readAll<double>(x, start, len, holder);
            return buildFixed<double>(DT_DOUBLE, len, [&](double* out) {
                for (INDEX i = 0; i < len; ++i)
                    out[i] = i == 0 || isNullValue(v[i]) || isNullValue(v[i - 1]) ? DOUBLE_NULL : v[i] - v[i - 1];
            });
        }
        std::unique_ptr<long long[]> holder;
        const long long* v = readAll<long long>(x, start, len, holder);
        return buildFixed<long long>(DT_LONG, len, [&](long long* out) {
            for (INDEX i = 0; i < len; ++i)
                out[i] = i == 0 || v[i] == LONG_NULL || v[i - 1] == LONG_NULL ? LONG_NULL : v[i] - v[i - 1];
        });
    });
}

ConstantSP ratiosFn(Heap*, Args& args) {
    requireNumeric("ratios", args, 0);
    return keepShape(args[0], [](const Constant& x, INDEX start, INDEX len) {
        std::unique_ptr<double[]> holder;
        const double* v = readAll<double>(x, start, len, holder);
        return buildFixed<double>(DT_DOUBLE, len, [&](double* out) {
            for (INDEX i = 0; i < len; ++i)
                out[i] = i == 0 || isNullValue(v[i]) || isNullValue(v[i - 1]) || v[i - 1] == 0 ? DOUBLE_NULL
                                                                                             : v[i] / v[i - 1];
        });
    });
}

// Moving windows.

struct WindowArgs {
    // window is the number of elements ending at i, validated as 1..INT_MAX.
    INDEX window;
    // min_periods is the number of non-null elements a window needs, validated as 1..window.
    INDEX min_periods;
};

WindowArgs windowArgs(const char* fn, const Args& args) {
    const long long window = integerArg(fn, args, 1);
    if (window <= 0 || window > INT_MAX) argumentError(fn, 2, "a positive integer window");
    // When the third argument is absent, integerArg falls back to window, which gives the default
    // minPeriods.
    const long long min_periods = integerArg(fn, args, 2, window);
    if (min_periods <= 0 || min_periods > window) argumentError(fn, 3, "an integer between 1 and the window");
    return {static_cast<INDEX>(window), static_cast<INDEX>(min_periods)};
}

// Slide over doubles: enter(v) and leave(v) see non-null values; emit(count) writes the
// result for a window holding count non-null values.
template <class Enter, class Leave, class Emit>
void slide(const double* v, INDEX len, const WindowArgs& w, Enter enter, Leave leave, Emit emit) {
    // count is the number of non-null values currently inside the window.
    INDEX count = 0;
    for (INDEX i = 0; i < len; ++i) {
        // The new value enters before the expired one leaves. With window 3, step i = 3 adds v[3]
        // and then removes v[0].
        if (!isNullValue(v[i])) {
            enter(v[i]);
            ++count;
        }
        // From i = window on, element i - window has just fallen out. Only non-null values were
        // entered, so only those leave, and count stays in step with the sums.
        if (i >= w.window && !isNullValue(v[i - w.window])) {
            leave(v[i - w.window]);
            --count;
        }
        // emit sees the window i-window+1..i after both updates.
        emit(i, count);
    }
}

ConstantSP msumFn(Heap*, Args& args) {
    requireNumeric("msum", args, 0);
    const WindowArgs w = windowArgs("msum", args);
    // Integral inputs are summed exactly and return LONG; floats go through slide with a
    // compensated sum.
    if (isIntegral(*args[0])) {
        return keepShape(args[0], [w](const Constant& x, INDEX start, INDEX len) {
            std::unique_ptr<long long[]> holder;
            const long long* v = readAll<long long>(x, start, len, holder);
            return buildFixed<long long>(DT_LONG, len, [&](long long* out) {
                // __int128 cannot overflow here: at most INT_MAX LONG values, each below 2^63, sum
                // to less than 2^94.
                __int128 total = 0;
                INDEX count = 0;
                for (INDEX i = 0; i < len; ++i) {
                    if (v[i] != LONG_NULL) {
                        total += v[i];
                        ++count;
                    }
                    if (i >= w.window && v[i - w.window] != LONG_NULL) {
                        total -= v[i - w.window];
                        --count;
                    }
                    // Example with window 3 and min_periods 2: 1, 2, null, 4 gives null, 3, 3, 6.
                    if (count < w.min_periods) {
                        out[i] = LONG_NULL;
                    } else {
                        // The window total is range-checked before narrowing, so an out-of-range
                        // sum raises an error instead of being truncated.
                        if (total > LLONG_MAX || total < -LLONG_MAX) usageError("msum", "overflows LONG.");
                        out[i] = static_cast<long long>(total);
                    }
                }
            });
        });
    }
    return keepShape(args[0], [w](const Constant& x, INDEX start, INDEX len) {
        std::unique_ptr<double[]> holder;
        const double* v = readAll<double>(x, start, len, holder);
        return buildFixed<double>(DT_DOUBLE, len, [&](double* out) {
            CompensatedSum s;
            // Removal adds -a through the same compensated sum, so the rounding of each removed
            // value is tracked too.
            slide(v, len, w, [&](double a) { s.add(a); }, [&](double a) { s.add(-a); },
                  [&](INDEX i, INDEX count) { out[i] = count < w.min_periods ? DOUBLE_NULL : s.sum; });
        });
    });
}

ConstantSP mavgFn(Heap*, Args& args) {
    requireNumeric("mavg", args, 0);
    const WindowArgs w = windowArgs("mavg", args);
    return keepShape(args[0], [w](const Constant& x, INDEX start, INDEX len) {
        std::unique_ptr<double[]> holder;
        const double* v = readAll<double>(x, start, len, holder);
        return buildFixed<double>(DT_DOUBLE, len, [&](double* out) {
            CompensatedSum s;
            slide(v, len, w, [&](double a) { s.add(a); }, [&](double a) { s.add(-a); },
                  [&](INDEX i, INDEX count) {
                      // The mean divides by the count of non-null values, not by the window. With
                      // window 3 and min_periods 1, 1, null, 5 gives 1, 1, 3.
                      out[i] = count < w.min_periods ? DOUBLE_NULL : s.sum / static_cast<double>(count);
                  });
        });
    });
}

// Moving variance on values shifted by the run's first non-null value, which keeps the
// sums small when the values sit far from zero.
template <bool ROOT>
ConstantSP movingSpread(const char* fn, Args& args) {
    requireNumeric(fn, args, 0);
    const WindowArgs w = windowArgs(fn, args);
    return keepShape(args[0], [w](const Constant& x, INDEX start, INDEX len) {
        std::unique_ptr<double[]> holder;
        const double* v = readAll<double>(x, start, len, holder);
        // shift stays 0 when the run is all null; every output is then null anyway.
        double shift = 0;
        for (INDEX i = 0; i < len; ++i) {
            if (!isNullValue(v[i])) {
                shift = v[i];
                break;
            }
        }
        return buildFixed<double>(DT_DOUBLE, len, [&](double* out) {
            CompensatedSum s1;
            CompensatedSum s2;
            slide(
                v, len, w,
                [&](double a) {
                    // s1 accumulates the shifted values and s2 their squares; shifting does not
                    // change the variance.
                    s1.add(a - shift);
                    s2.add((a - shift) * (a - shift));
                },
                [&](double a) {
                    s1.add(-(a - shift));
                    s2.add(-(a - shift) * (a - shift));
                },
                [&](INDEX i, INDEX count) {
                    // A sample variance needs at least two values, whatever min_periods allows.
                    if (count < w.min_periods || count < 2) {
                        out[i] = DOUBLE_NULL;
                        return;
                    }
                    const double n = static_cast<double>(count);
                    // Sample variance (s2 - s1²/n)/(n-1). For values 10 and 12 with shift 10: s1 =
                    // 2, s2 = 4, n = 2, giving (4 - 2)/1 = 2. max(0, ...) clamps small negative
                    // rounding residue.
                    const double var = std::max(0.0, (s2.sum - s1.sum * s1.sum / n) / (n - 1));
                    // ROOT selects the standard deviation (mstd) over the variance (mvar).
                    out[i] = ROOT ? std::sqrt(var) : var;
                });
        });
    });
}

ConstantSP mstdFn(Heap*, Args& args) { return movingSpread<true>("mstd", args); }

ConstantSP mvarFn(Heap*, Args& args) { return movingSpread<false>("mvar", args); }

ConstantSP mcountFn(Heap*, Args& args) {
    // Any element type is accepted, because only null flags are read.
    requirePlain("mcount", args, 0);
    const WindowArgs w = windowArgs("mcount", args);
    return keepShape(args[0], [w](const Constant& x, INDEX start, INDEX len) {
        const std::vector<char> nulls = nullFlagsOf(x, start, len);
        return buildFixed<int>(DT_INT, len, [&](int* out) {
            int count = 0;
            for (INDEX i = 0; i < len; ++i) {
                count += nulls[static_cast<std::size_t>(i)] ? 0 : 1;
                if (i >= w.window) count -= nulls[static_cast<std::size_t>(i - w.window)] ? 0 : 1;
                // min_periods is compared with positions seen (i + 1), not with the non-null
                // count. With window 3 and min_periods 2, null, null, a gives null, 0, 1.
                out[i] = i + 1 < w.min_periods ? INT_NULL : count;
            }
        });
    });
}

// A bounded double-ended queue of positions over a ring: a window never holds more than
// `window` candidates, so nothing allocates while sliding.
class PositionQueue {
public:
    // One slot more than window: movingExtreme pushes position i before it pops position i -
    // window, so positions i-window..i, window + 1 of them, can be held for a moment.
    explicit PositionQueue(INDEX window) : ring_(static_cast<std::size_t>(window) + 1) {}
    bool empty() const { return size_ == 0; }
    // front and back are valid only on a non-empty queue; callers check empty() first.
    INDEX front() const { return ring_[head_]; }
    INDEX back() const { return ring_[(head_ + size_ - 1) % ring_.size()]; }
    void push_back(INDEX p) {
        // There is no capacity check; callers must keep size_ within ring_.size().
        ring_[(head_ + size_) % ring_.size()] = p;
        ++size_;
    }
    // The slot is not cleared; the next push_back overwrites it.
    void pop_back() { --size_; }
    void pop_front() {
        head_ = (head_ + 1) % ring_.size();
        --size_;
    }

private:
    std::vector<INDEX> ring_;
    // head_ is the ring slot of the front; size_ is the number of queued positions.
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

// Monotonic queue of positions: the front is the window's extreme.
template <bool GREATEST>
ConstantSP movingExtreme(const char* fn, Args& args) {
    requireOrdered(fn, args, 0);
    const WindowArgs w = windowArgs(fn, args);
    return keepShape(args[0], [w](const Constant& x, INDEX start, INDEX len) {
        std::vector<INDEX> positions(static_cast<std::size_t>(len), -1);
        ConstantSP result;
        withOrderKey(x.getType(), [&](auto tag) {
            using K = decltype(tag);
            std::unique_ptr<K[]> holder;
            const K* keys = readAll<K>(x, start, len, holder);
            // The queue holds positions in increasing order, and their keys are strictly monotone
            // from front to back, decreasing for GREATEST.
            PositionQueue candidates(w.window);
            INDEX count = 0;
            for (INDEX i = 0; i < len; ++i) {
                if (!isNullValue(keys[i])) {
                    ++count;
                    // Later equal values replace earlier ones: they stay longer in the window.
                    while (!candidates.empty() &&
                           !(GREATEST ? keys[i] < keys[candidates.back()] : keys[candidates.back()] < keys[i]))
                        candidates.pop_back();
                    candidates.push_back(i);
                }
                // The non-null count is kept exactly as slide() keeps it.
                if (i >= w.window && !isNullValue(keys[i - w.window])) --count;
                while (!candidates.empty() && candidates.front() <= i - w.window) candidates.pop_front();
                // When count ≥ min_periods ≥ 1, the queue holds a non-null position in the window.
                // Example mmax with window 3 and min_periods 1: 1, 3, 2, 1, 0 gives 1, 3, 3, 3, 2.
                // At i = 4 the queue briefly holds 4 positions before position 1 expires.
                positions[static_cast<std::size_t>(i)] = count < w.min_periods ? -1 : candidates.front();
            }
            result = pick(x, start, keys, positions);
        });
        // Same fallback as in cummax/cummin: gather by position when the callback set no result.
        return result ? result : gather(x, start, positions);
    });
}

ConstantSP mmaxFn(Heap*, Args& args) { return movingExtreme<true>("mmax", args); }

ConstantSP mminFn(Heap*, Args& args) { return movingExtreme<false>("mmin", args); }

// Each entry gives the name, the handler, the argument counts shown (1 or 2 fixed, or 2 to 3 when
// minPeriods is optional), the kind and the help text.
constexpr BuiltinSpec WINDOW_FUNCTIONS[] = {
    {"cumsum", cumsumFn, 1, 1, BuiltinKind::Window,
     "Running sum of the non-null elements: LONG for integers, DOUBLE for floats, DECIMAL64/128 for decimals."},
    {"cumprod", cumprodFn, 1, 1, BuiltinKind::Window, "Running product of the non-null elements, as DOUBLE."},
    {"cumavg", cumavgFn, 1, 1, BuiltinKind::Window, "Running mean of the non-null elements, as DOUBLE."},
    {"cumcount", cumcountFn, 1, 1, BuiltinKind::Window, "Running count of the non-null elements, as INT."},
    {"cummax", cummaxFn, 1, 1, BuiltinKind::Window, "Running maximum, in the input's type."},
    {"cummin", cumminFn, 1, 1, BuiltinKind::Window, "Running minimum, in the input's type."},
    {"prev", prevFn, 1, 1, BuiltinKind::Window, "Each element's predecessor; the first is null."},
    {"next", nextFn, 1, 1, BuiltinKind::Window, "Each element's successor; the last is null."},
    {"move", moveFn, 2, 2, BuiltinKind::Window, "Shift by Y positions: Y > 0 looks back, Y < 0 ahead."},
    {"deltas", deltasFn, 1, 1, BuiltinKind::Window,
     "x[i] - x[i-1]: LONG for integers and temporal counts, DOUBLE otherwise."},
    {"ratios", ratiosFn, 1, 1, BuiltinKind::Window, "x[i] / x[i-1] as DOUBLE; a zero divisor gives null."},
    {"msum", msumFn, 2, 3, BuiltinKind::Window, "Moving sum over Y elements (minPeriods Z, default Y)."},
    {"mavg", mavgFn, 2, 3, BuiltinKind::Window, "Moving mean over Y elements (minPeriods Z, default Y)."},
    {"mstd", mstdFn, 2, 3, BuiltinKind::Window, "Moving sample standard deviation over Y elements."},
    {"mvar", mvarFn, 2, 3, BuiltinKind::Window, "Moving sample variance over Y elements."},
    {"mcount", mcountFn, 2, 3, BuiltinKind::Window, "Moving count of non-null elements over Y elements."},
    {"mmax", mmaxFn, 2, 3, BuiltinKind::Window, "Moving maximum over Y elements, in the input's type."},
    {"mmin", mminFn, 2, 3, BuiltinKind::Window, "Moving minimum over Y elements, in the input's type."},
};

}  // namespace

// Runs msum/mavg over a plain vector split into groups [offset[g], offset[g+1]), restarting the
// window at each group start. An empty ConstantSP means the case is not handled here and the
// caller must compute it another way.
ConstantSP movingByGroups(const std::string& name, const ConstantSP& x, INDEX window, INDEX min_periods,
                          const std::vector<INDEX>& offset) {
    const bool average = name == "mavg";
    if (!average && name != "msum") return ConstantSP();
    // offset must be non-empty; with begin 0 and end n checked below, the groups cover the whole
    // vector.
    if (!x || !x->isVector() || x->getForm() != DF_VECTOR || offset.empty()) return ConstantSP();
    const DATA_TYPE type = x->getType();
    // msum is handled only for FLOAT and DOUBLE; mavg also takes SHORT, INT and LONG, read as
    // doubles.
    const bool floating = type == DT_DOUBLE || type == DT_FLOAT;
    const bool integer = type == DT_SHORT || type == DT_INT || type == DT_LONG;
    // msum keeps integers as LONG: only the double kernel runs here.
    if (!(floating || (average && integer))) return ConstantSP();
    // These are the same ranges windowArgs enforces, but a violation returns empty here instead of
    // raising an error.
    if (window <= 0 || min_periods <= 0 || min_periods > window) return ConstantSP();
    const INDEX n = x->size();
    if (offset.back() != n || offset.front() != 0) return ConstantSP();
    std::unique_ptr<double[]> holder;
    const double* v = readAll<double>(*x, 0, n, holder);

    // One lane per group, several groups stepped together: the compensated sum is a chain
    // of dependent additions, and independent groups fill the time each addition waits.
    // Every group still sees exactly the steps slide() makes, so results match mavgFn's.
    struct Lane {
        // begin is where the group's window restarts, pos is the next position to process, end is
        // one past the group, and count is the number of non-null values in the window.
        INDEX begin, pos, end, count;
        CompensatedSum s;
    };
    constexpr int LANES = 8;
    const auto groups = static_cast<int>(offset.size()) - 1;
    return buildFixed<double>(DT_DOUBLE, n, [&](double* out) {
        Lane lanes[LANES];
        // lanes[0..active) are in use; next is the index of the first group not yet assigned to a
        // lane.
        int active = 0;
        int next = 0;
        while (true) {
            // Free lanes are refilled from the next groups; empty groups are skipped without using
            // a lane.
            while (active < LANES && next < groups) {
                const INDEX begin = offset[static_cast<std::size_t>(next)];
                const INDEX end = offset[static_cast<std::size_t>(next) + 1];
                ++next;
                if (begin < end) lanes[active++] = Lane{begin, begin, end, 0, CompensatedSum{}};
            }
            if (active == 0) break;
            // steps is the fewest positions left among active lanes, so every lane can take that
            // many steps with no bounds check and at least one lane finishes. Lanes with 5 and 3
            // left take 3 steps, leaving 2 for the first.
            INDEX steps = lanes[0].end - lanes[0].pos;
            for (int l = 1; l < active; ++l) steps = std::min(steps, lanes[l].end - lanes[l].pos);
            for (INDEX step = 0; step < steps; ++step) {
                for (int l = 0; l < active; ++l) {
                    Lane& lane = lanes[l];
                    const INDEX i = lane.pos++;
                    if (!isNullValue(v[i])) {
                        lane.s.add(v[i]);
                        ++lane.count;
                    }
                    // The test is measured from lane.begin, so a value is removed only once it is
                    // window positions into the group and never reaches the previous group.
                    if (i - lane.begin >= window && !isNullValue(v[i - window])) {
                        lane.s.add(-v[i - window]);
                        --lane.count;
                    }
                    out[i] = lane.count < min_periods ? DOUBLE_NULL
                             : average              ? lane.s.sum / static_cast<double>(lane.count)
                                                    : lane.s.sum;
                }
            }
            // Finished lanes are compacted out, keeping the others in order; the freed slots are
            // refilled at the top of the loop.
            int kept = 0;
            for (int l = 0; l < active; ++l) {
                if (lanes[l].pos < lanes[l].end) lanes[kept++] = lanes[l];
            }
            active = kept;
        }
    });
}

void registerWindowFunctions(FunctionRegistry& registry) {
    // Every entry of WINDOW_FUNCTIONS is added in one call.
    registry.addAll(WINDOW_FUNCTIONS, std::size(WINDOW_FUNCTIONS));
}

}  // namespace kva::builtins
