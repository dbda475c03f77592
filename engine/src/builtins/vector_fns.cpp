// Vector functions: size, til, take, reverse, sort, flatten, join, distinct, find, null tests
// and null filling.
//
// Functions that move elements (take, reverse, sort, distinct) compute positions and gather
// them from the input, so they work for every vector type alike.
#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "arg_check_internal.h"
#include "families_internal.h"

namespace kva::builtins {

namespace {

// Hash of an order key; floats hash their value so 0.0 and -0.0 meet.
struct KeyHash {
    // Folds the high 64 bits into the low ones, multiplied by a fixed odd constant, so keys that
    // differ only above bit 64 still hash apart.
    std::size_t operator()(__int128 v) const {
        const auto u = static_cast<unsigned __int128>(v);
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(u) ^
                                               static_cast<unsigned long long>(u >> 64) * 0x9e3779b97f4a7c15ULL);
    }
    // 0.0 == -0.0 holds, so both must hash alike for the map to find one through the other; -0.0
    // is hashed as 0.0.
    std::size_t operator()(double v) const { return std::hash<double>()(v == 0 ? 0.0 : v); }
    std::size_t operator()(float v) const { return std::hash<float>()(v == 0 ? 0.0f : v); }
    std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
    template <class T>
    std::size_t operator()(T v) const {
        return std::hash<T>()(v);
    }
};

// Nulls of floats compare equal to each other whatever their bits.
template <class K>
K normalizedKey(K v) {
    // distinct and find apply this both when storing and when looking up, so any null key matches
    // any other null.
    return isNullValue(v) ? nullOf<K>() : v;
}

// An empty handle is refused as well; pairs are accepted alongside vectors and scalars.
void requireVectorLike(const char* fn, const Args& args, std::size_t i) {
    if (args[i].isNull() || !(args[i]->isVector() || args[i]->isPair() || args[i]->isScalar()))
        argumentError(fn, static_cast<int>(i + 1), "a scalar or vector");
}

// A scalar counts as one element and a table by its rows; any other form reports size(), which the
// registration describes as cells for a matrix.
ConstantSP sizeFn(Heap*, Args& args) {
    const ConstantSP& x = args[0];
    switch (x->getForm()) {
        case DF_SCALAR: return newInt(1);
        case DF_TABLE: return newInt(x->rows());
        default: return newInt(x->size());
    }
}

ConstantSP tilFn(Heap*, Args& args) {
    const long long n = integerArg("til", args, 0);
    // Bounded by INT_MAX before narrowing to INDEX.
    if (n < 0 || n > INT_MAX) argumentError("til", 1, "a non-negative integer");
    return ConstantSP(Util::createIndexVector(0, static_cast<INDEX>(n)));
}

// Positions cycle modulo the size: size 5 and n = -7 give count 7 and first ((5 - 7) % 5 + 5) % 5
// = 3, so positions 3 4 0 1 2 3 4, ending on the last element.
ConstantSP takeFn(Heap*, Args& args) {
    requireVectorLike("take", args, 0);
    const long long n = integerArg("take", args, 1);
    const long long count = n < 0 ? -n : n;
    if (count > INT_MAX) argumentError("take", 2, "an integer within the vector size limit");
    const INDEX size = lengthOf(*args[0]);
    // Refusing an empty source also keeps the modulo by size below from dividing by zero; taking 0
    // from an empty vector is allowed.
    if (size == 0 && count > 0) usageError("take", "cannot take elements from an empty vector.");
    std::vector<INDEX> positions(static_cast<std::size_t>(count));
    // A negative count takes from the end, cycling backwards as far as needed.
    const long long first = n >= 0 ? 0 : ((size - count) % size + size) % size;
    for (long long i = 0; i < count; ++i) positions[static_cast<std::size_t>(i)] = static_cast<INDEX>((first + i) % size);
    return gather(*args[0], 0, positions);
}

ConstantSP reverseFn(Heap*, Args& args) {
    requireVectorLike("reverse", args, 0);
    // A scalar has nothing to reverse and is returned through getValue().
    if (args[0]->isScalar()) return args[0]->getValue();
    const INDEX n = args[0]->size();
    std::vector<INDEX> positions(static_cast<std::size_t>(n));
    for (INDEX i = 0; i < n; ++i) positions[static_cast<std::size_t>(i)] = n - 1 - i;
    return gather(*args[0], 0, positions);
}

// Positions that put [0, n) in order; nulls are least, ties keep their order.
std::vector<INDEX> sortedPositions(const char* fn, const Constant& x, bool ascending) {
    const INDEX n = lengthOf(x);
    std::vector<INDEX> positions(static_cast<std::size_t>(n));
    std::iota(positions.begin(), positions.end(), 0);
    if (x.getType() == DT_VOID) return positions;
    const bool ordered = withOrderKey(x.getType(), [&](auto tag) {
        using K = decltype(tag);
        std::unique_ptr<K[]> holder;
        const K* keys = readAll<K>(x, 0, n, holder);
        auto less = [keys](INDEX a, INDEX b) {
            const bool a_null = isNullValue(keys[a]);
            const bool b_null = isNullValue(keys[b]);
            // Two nulls compare equal, so stable_sort keeps their original order.
            if (a_null || b_null) return a_null && !b_null;
            return keys[a] < keys[b];
        };
        if (ascending)
            std::stable_sort(positions.begin(), positions.end(), less);
        else
            std::stable_sort(positions.begin(), positions.end(), [&less](INDEX a, INDEX b) { return less(b, a); });
    });
    if (!ordered) argumentError(fn, 1, "a vector of numbers, temporal values or texts");
    return positions;
}

ConstantSP sortFn(Heap*, Args& args) {
    requireVectorLike("sort", args, 0);
    const bool ascending = boolArg("sort", args, 1, true);
    if (args[0]->isScalar()) return args[0]->getValue();
    return gather(*args[0], 0, sortedPositions("sort", *args[0], ascending));
}

ConstantSP isortFn(Heap*, Args& args) {
    requireVectorLike("isort", args, 0);
    const bool ascending = boolArg("isort", args, 1, true);
    // Returns the positions themselves instead of gathering them.
    return newIndexVector(sortedPositions("isort", *args[0], ascending));
}

// A new vector holding the parts in order; its type is the first typed part's, widened
// across numeric parts.
ConstantSP concatenate(const char* fn, const std::vector<ConstantSP>& parts) {
    int type = DT_VOID;
    int scale = 0;
    INDEX total = 0;
    for (const ConstantSP& p : parts) {
        total += lengthOf(*p);
        if (p->getType() == DT_VOID) continue;
        if (type == DT_VOID) {
            type = p->getType();
            scale = p->getTypeScale();
        } else if (type != p->getType()) {
            const int wider = widerNumeric(type, p->getType());
            if (wider >= 0) type = wider;
        }
    }
    VectorSP result = newVector(type == DT_VOID ? DT_ANY : type, 0, total, scale);
    if (type == DT_VOID) {
        for (const ConstantSP& p : parts) {
            for (INDEX i = 0; i < lengthOf(*p); ++i) result->append(newNull(DT_VOID));
        }
        return result;
    }
    for (const ConstantSP& p : parts) {
        if (!result->append(p))
            usageError(fn, "cannot put a " + Util::getDataTypeString(p->getType()) + " value into a " +
                               Util::getDataTypeString(type) + " vector.");
    }
    return result;
}

ConstantSP joinFn(Heap*, Args& args) {
    for (std::size_t i = 0; i < 2; ++i) requireVectorLike("join", args, i);
    // For an ANY vector, Y is appended as a single element to getValue() of X, so joining a tuple
    // with a vector grows it by one rather than by Y's length.
    if (args[0]->getType() == DT_ANY) {
        ConstantSP result = args[0]->getValue();
        static_cast<Vector*>(result.get())->append(args[1]);
        return result;
    }
    return concatenate("join", {args[0], args[1]});
}

ConstantSP flattenFn(Heap*, Args& args) {
    const ConstantSP& x = args[0];
    // Rows are concatenated; with no rows, subtracting ARRAY_TYPE_BASE recovers the element type
    // so the empty result still has it.
    if (isArrayType(x->getType()) && x->isVector()) {
        std::vector<ConstantSP> rows;
        for (INDEX i = 0; i < x->size(); ++i) rows.push_back(x->get(i));
        if (rows.empty()) return newVector(x->getType() - ARRAY_TYPE_BASE, 0, 0, x->getTypeScale());
        return concatenate("flatten", rows);
    }
    if (x->isMatrix()) {
        // Columns are appended in order, giving column-major cell order.
        VectorSP result = newVector(x->getType(), 0, x->size(), x->getTypeScale());
        for (INDEX c = 0; c < x->columns(); ++c) result->append(x->getColumn(c));
        return result;
    }
    if (x->getType() == DT_ANY && x->isVector()) {
        std::vector<ConstantSP> parts;
        for (INDEX i = 0; i < x->size(); ++i) parts.push_back(x->get(i));
        if (parts.empty()) return newVector(DT_ANY, 0);
        for (const ConstantSP& p : parts) {
            // Only one level is flattened: if any element is a tuple or not of plain form, the
            // tuple is returned through getValue() unchanged.
            if (!isPlainForm(*p) || p->getType() == DT_ANY) return x->getValue();
        }
        return concatenate("flatten", parts);
    }
    requireVectorLike("flatten", args, 0);
    return x->getValue();
}

ConstantSP distinctFn(Heap*, Args& args) {
    requireVectorLike("distinct", args, 0);
    const Constant& x = *args[0];
    const INDEX n = lengthOf(x);
    std::vector<INDEX> firsts;
    if (x.getType() == DT_VOID) {
        // A VOID vector holds only nulls, so its single distinct element is the first, if there is
        // one.
        if (n) firsts.push_back(0);
        return gather(x, 0, firsts);
    }
    const bool ordered = withOrderKey(x.getType(), [&](auto tag) {
        using K = decltype(tag);
        std::unique_ptr<K[]> holder;
        const K* keys = readAll<K>(x, 0, n, holder);
        std::unordered_map<K, INDEX, KeyHash> seen;
        for (INDEX i = 0; i < n; ++i) {
            // emplace fails on a key already present, so only first positions are recorded and the
            // output keeps the order of first appearance; normalization merges nulls and both
            // zeros.
            if (seen.emplace(normalizedKey(keys[i]), i).second) firsts.push_back(i);
        }
    });
    if (!ordered) argumentError("distinct", 1, "a vector of numbers, temporal values or texts");
    return gather(x, 0, firsts);
}

ConstantSP findFn(Heap*, Args& args) {
    const ConstantSP& x = args[0];
    if (!x->isVector() && !x->isPair()) argumentError("find", 1, "a vector");
    requireVectorLike("find", args, 1);
    // Targets are read in the source's type so that 2 finds 2.0 in a DOUBLE vector.
    VectorSP targets = newVector(x->getType(), 0, lengthOf(*args[1]), x->getTypeScale());
    // append performs the conversion into X's type; a value that type cannot hold is refused.
    if (!targets->append(args[1]))
        argumentError("find", 2, "a value of a type the first argument can hold");
    const INDEX n = x->size();
    const INDEX m = targets->size();
    std::vector<INDEX> found(static_cast<std::size_t>(m), -1);
    const bool ordered = withOrderKey(x->getType(), [&](auto tag) {
        using K = decltype(tag);
        std::unique_ptr<K[]> source_holder;
        std::unique_ptr<K[]> target_holder;
        const K* keys = readAll<K>(*x, 0, n, source_holder);
        const K* wanted = readAll<K>(*targets, 0, m, target_holder);
        // A single target is scanned linearly, stopping at the first match, which avoids building
        // a map.
        if (m == 1) {
            const K w = normalizedKey(wanted[0]);
            for (INDEX i = 0; i < n; ++i) {
                if (normalizedKey(keys[i]) == w) {
                    found[0] = i;
                    break;
                }
            }
            return;
        }
        std::unordered_map<K, INDEX, KeyHash> first;
        // emplace never overwrites, so each key keeps its first position even when X repeats it.
        for (INDEX i = 0; i < n; ++i) first.emplace(normalizedKey(keys[i]), i);
        for (INDEX j = 0; j < m; ++j) {
            auto it = first.find(normalizedKey(wanted[j]));
            if (it != first.end()) found[static_cast<std::size_t>(j)] = it->second;
        }
    });
    // Types without an order key fall back to the vector's own find, one target at a time.
    if (!ordered) {
        for (INDEX j = 0; j < m; ++j) found[static_cast<std::size_t>(j)] = x.cast<Vector>()->find(targets->get(j));
    }
    // A scalar Y yields an INT scalar; otherwise an index vector of positions, with -1 for misses.
    if (args[1]->isScalar()) return newInt(found[0]);
    return newIndexVector(found);
}

// want_null selects isNull or isValid. For vectors the bulk call fills out directly; when it
// reports false the flags are computed element by element. The result holds no nulls, which
// writeNullFlag(false) records.
ConstantSP nullFlags(const char* fn, Args& args, bool want_null) {
    requirePlain(fn, args, 0);
    if (args[0]->isScalar()) return newBool(args[0]->isNull() == want_null ? 1 : 0);
    return keepShape(args[0], [want_null](const Constant& x, INDEX start, INDEX len) {
        VectorSP result = newVector(DT_BOOL, len, len);
        char* out = static_cast<char*>(result->getDataArray());
        const bool bulk = len == 0 || (want_null ? x.isNull(start, len, out) : x.isValid(start, len, out));
        if (!bulk) {
            for (INDEX i = 0; i < len; ++i) out[i] = x.isNull(start + i) == want_null ? 1 : 0;
        }
        result->writeNullFlag(false);
        return result;
    });
}

ConstantSP isNullFn(Heap*, Args& args) { return nullFlags("isNull", args, true); }

ConstantSP isValidFn(Heap*, Args& args) { return nullFlags("isValid", args, false); }

ConstantSP hasNullFn(Heap*, Args& args) {
    requirePlain("hasNull", args, 0);
    if (args[0]->isScalar()) return newBool(args[0]->isNull() ? 1 : 0);
    return newBool(args[0]->hasNull() ? 1 : 0);
}

// The filler must convert to the target's type, or the fill would silently do nothing.
void checkFiller(const char* fn, const Args& args) {
    requirePlain(fn, args, 0);
    if (args[1].isNull() || !args[1]->isScalar()) argumentError(fn, 2, "a scalar");
    const ConstantSP& x = args[0];
    // A one-slot probe of the target's type tests the conversion without touching the target; VOID
    // targets probe with ANY.
    VectorSP probe = newVector(x->getType() == DT_VOID ? DT_ANY : x->getType(), 0, 1, x->getTypeScale());
    if (!probe->append(args[1]))
        argumentError(fn, 2, "a scalar that converts to " + Util::getDataTypeString(x->getType()));
}

// Vectors and matrices are changed in place, so the caller chooses what it passes. A null scalar
// is replaced by the filler converted to the scalar's type through a one-element vector; a
// non-null scalar is returned as is.
ConstantSP fillNulls(ConstantSP target, const ConstantSP& filler) {
    if (target->isScalar()) {
        if (!target->isNull()) return target;
        VectorSP one = newVector(target->getType(), 0, 1, target->getTypeScale());
        one->append(filler);
        return one->get(0);
    }
    target->nullFill(filler);
    return target;
}

ConstantSP nullFillFn(Heap*, Args& args) {
    checkFiller("nullFill", args);
    // fillNulls mutates what it is given, so this passes getValue() of the argument while
    // nullFill! passes the argument itself.
    return fillNulls(args[0]->getValue(), args[1]);
}

ConstantSP nullFillInPlaceFn(Heap*, Args& args) {
    checkFiller("nullFill!", args);
    // fillNulls does not change a scalar in place, so a scalar is refused here.
    if (args[0]->isScalar()) argumentError("nullFill!", 1, "a vector or matrix");
    return fillNulls(args[0], args[1]);
}

constexpr BuiltinSpec VECTOR_FUNCTIONS[] = {
    {"size", sizeFn, 1, 1, BuiltinKind::Vector, "Element count: 1 for a scalar, rows for a table, cells for a matrix."},
    {"til", tilFn, 1, 1, BuiltinKind::Vector, "INT vector 0, 1, ..., n - 1."},
    {"take", takeFn, 2, 2, BuiltinKind::Vector,
     "n elements of X, cycling; a negative n takes from the end; a scalar X is repeated."},
    {"reverse", reverseFn, 1, 1, BuiltinKind::Vector, "The elements in reverse order."},
    {"sort", sortFn, 1, 2, BuiltinKind::Vector, "Sorted copy (ascending unless Y is false); nulls are least; stable."},
    {"isort", isortFn, 1, 2, BuiltinKind::Vector, "Positions that sort X (ascending unless Y is false)."},
    {"flatten", flattenFn, 1, 1, BuiltinKind::Vector,
     "One vector from the rows of an array vector, the elements of a tuple or the cells of a matrix."},
    {"join", joinFn, 2, 2, BuiltinKind::Vector, "X followed by Y; numeric types widen to the wider one."},
    {"distinct", distinctFn, 1, 1, BuiltinKind::Vector, "Each distinct element once, in order of first appearance."},
    {"find", findFn, 2, 2, BuiltinKind::Vector, "Position of the first occurrence of each Y in X, or -1."},
    {"isNull", isNullFn, 1, 1, BuiltinKind::Scalar, "BOOL: whether each element is null."},
    {"isValid", isValidFn, 1, 1, BuiltinKind::Scalar, "BOOL: whether each element is not null."},
    {"hasNull", hasNullFn, 1, 1, BuiltinKind::Aggregate, "BOOL: whether any element is null."},
    {"nullFill", nullFillFn, 2, 2, BuiltinKind::Vector, "A copy of X with every null replaced by the scalar Y."},
    {"nullFill!", nullFillInPlaceFn, 2, 2, BuiltinKind::Vector, "Replace every null of X by the scalar Y, in place."},
};

}  // namespace

void registerVectorFunctions(FunctionRegistry& registry) {
    registry.addAll(VECTOR_FUNCTIONS, std::size(VECTOR_FUNCTIONS));
}

}  // namespace kva::builtins
