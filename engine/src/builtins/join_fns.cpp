// Joins of tables: lj (left), ej (equi), fj (full) and aj (as-of), and the factory that
// builds join calls as code.
//
// Keys: each pair of matching columns is coded through one hash of the right table's
// values, and several pairs fold their codes pairwise, so every row's key becomes one
// integer (-1: matches nothing). Null keys never match.
//
// Result columns: the left table's columns, then the right table's columns other than its
// matching columns (aj keeps the right time column, so the matched time shows). A right
// column whose name is taken is prefixed with "right_" until the name is free.
//
// Row order: lj and aj give one row per left row, in left order. ej and fj give, for each
// left row in order, one row per matching right row in right order; fj gives a left row
// without a match one row of nulls, and then every right row that matched nothing, in
// right order, with its key values in the key columns.
#include <algorithm>
#include <unordered_map>

#include "kva/builtins/table_functions.h"
#include "kva/core/exceptions.h"
#include "kva/runtime/function_def.h"
#include "kva/vector/void_vector.h"
#include "table_internal.h"

namespace kva::builtins {

namespace {

struct JoinInput {
    const Table* left;
    const Table* right;
    std::vector<int> left_keys;
    std::vector<int> right_keys;
};

JoinInput joinInput(const char* fn, Args& args) {
    JoinInput in{&tableArg(fn, args, 0), &tableArg(fn, args, 1), {}, {}};
    const std::vector<std::string> left_names = nameListArg(fn, args, 2);
    const std::vector<std::string> right_names = isOmitted(args, 3) ? left_names : nameListArg(fn, args, 3);
    if (left_names.empty()) argumentError(fn, 3, "at least one column name");
    if (right_names.size() != left_names.size())
        usageError(fn, "got " + std::to_string(left_names.size()) + " matching columns for the left table but " +
                           std::to_string(right_names.size()) + " for the right table.");
    in.left_keys = columnPositions(fn, *in.left, left_names);
    in.right_keys = columnPositions(fn, *in.right, right_names);
    return in;
}

// How a pair of key columns compares: as 64-bit integers, doubles, decimals at one scale
// or texts.
enum class KeyKind { Integer, Floating, Decimal, Text };

bool isIntegerLike(DATA_CATEGORY c) { return c == LOGICAL || c == INTEGRAL; }

KeyKind keyKind(const char* fn, const JoinInput& in, std::size_t k, int& scale) {
    const int lt = in.left->columnTypeAt(in.left_keys[k]);
    const int rt = in.right->columnTypeAt(in.right_keys[k]);
    const DATA_CATEGORY lc = Util::getCategory(lt);
    const DATA_CATEGORY rc = Util::getCategory(rt);
    scale = 0;
    if (lc == LITERAL && rc == LITERAL) return KeyKind::Text;
    if (isIntegerLike(lc) && isIntegerLike(rc)) return KeyKind::Integer;
    if (lc == TEMPORAL && lt == rt) return KeyKind::Integer;
    if (lc == DENARY && rc == DENARY) {
        scale = std::max(in.left->columnScaleAt(in.left_keys[k]), in.right->columnScaleAt(in.right_keys[k]));
        return KeyKind::Decimal;
    }
    if (lc != TEMPORAL && rc != TEMPORAL && isNumericCategory(lc) && isNumericCategory(rc)) return KeyKind::Floating;
    usageError(fn, "cannot match column " + quotedName(in.left->getColumnName(in.left_keys[k])) + " of type " +
                       Util::getDataTypeString(lt) + " with column " +
                       quotedName(in.right->getColumnName(in.right_keys[k])) + " of type " +
                       Util::getDataTypeString(rt) + ".");
}

template <class K>
struct KeyTraits;

template <>
struct KeyTraits<long long> {
    static std::size_t hash(long long v) { return std::hash<long long>()(v); }
};
template <>
struct KeyTraits<double> {
    // 0.0 and -0.0 are one key.
    static std::size_t hash(double v) { return std::hash<double>()(v == 0 ? 0.0 : v); }
};
template <>
struct KeyTraits<__int128> {
    static std::size_t hash(__int128 v) {
        const auto u = static_cast<unsigned __int128>(v);
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(u) ^
                                               static_cast<unsigned long long>(u >> 64) * 0x9e3779b97f4a7c15ULL);
    }
};
template <>
struct KeyTraits<std::string_view> {
    static std::size_t hash(std::string_view v) { return std::hash<std::string_view>()(v); }
};

template <class K>
struct KeyHash {
    std::size_t operator()(const K& v) const { return KeyTraits<K>::hash(v); }
};

/// The n values of a column as keys of type K (decimals read at scale).
template <class K>
const K* readKeys(const Constant& column, INDEX n, int scale, std::unique_ptr<K[]>& holder) {
    if constexpr (std::is_same_v<K, __int128>) {
        if (n == 0) return nullptr;
        holder.reset(new K[static_cast<std::size_t>(n)]);
        return column.getDecimal128Const(0, n, scale, holder.get());
    } else {
        return readAll<K>(column, 0, n, holder);
    }
}

/// Codes of the rows of both tables, and how many codes there are.
struct KeyCodes {
    std::vector<int> left;
    std::vector<int> right;
    int count = 0;
};

// Right rows take dense codes by value in order of first appearance; left rows take the
// code of the equal right value.
template <class K>
KeyCodes codeColumn(const Constant& left, INDEX left_rows, const Constant& right, INDEX right_rows, int scale) {
    KeyCodes codes;
    codes.left.assign(static_cast<std::size_t>(left_rows), -1);
    codes.right.assign(static_cast<std::size_t>(right_rows), -1);
    std::unique_ptr<K[]> right_holder;
    std::unique_ptr<K[]> left_holder;
    const K* right_values = readKeys<K>(right, right_rows, scale, right_holder);
    std::unordered_map<K, int, KeyHash<K>> by_value;
    by_value.reserve(static_cast<std::size_t>(right_rows));
    for (INDEX i = 0; i < right_rows; ++i) {
        if (isNullValue(right_values[i])) continue;
        const auto next = static_cast<int>(by_value.size());
        codes.right[static_cast<std::size_t>(i)] = by_value.emplace(right_values[i], next).first->second;
    }
    codes.count = static_cast<int>(by_value.size());
    if (by_value.empty()) return codes;
    const K* left_values = readKeys<K>(left, left_rows, scale, left_holder);
    for (INDEX i = 0; i < left_rows; ++i) {
        if (isNullValue(left_values[i])) continue;
        auto it = by_value.find(left_values[i]);
        if (it != by_value.end()) codes.left[static_cast<std::size_t>(i)] = it->second;
    }
    return codes;
}

/// Fold the codes of one more key column into the running codes.
void foldCodes(KeyCodes& running, const KeyCodes& next) {
    std::unordered_map<unsigned long long, int> pairs;
    pairs.reserve(running.right.size());
    auto pairKey = [](int a, int b) {
        return (static_cast<unsigned long long>(static_cast<unsigned>(a)) << 32) | static_cast<unsigned>(b);
    };
    for (std::size_t i = 0; i < running.right.size(); ++i) {
        int& code = running.right[i];
        if (code < 0 || next.right[i] < 0) {
            code = -1;
            continue;
        }
        const auto fresh = static_cast<int>(pairs.size());
        code = pairs.emplace(pairKey(code, next.right[i]), fresh).first->second;
    }
    for (std::size_t i = 0; i < running.left.size(); ++i) {
        int& code = running.left[i];
        if (code < 0 || next.left[i] < 0) {
            code = -1;
            continue;
        }
        auto it = pairs.find(pairKey(code, next.left[i]));
        code = it == pairs.end() ? -1 : it->second;
    }
    running.count = static_cast<int>(pairs.size());
}

/// Codes over the first key_count key pairs; with none, every row has code 0.
KeyCodes codeKeys(const char* fn, const JoinInput& in, std::size_t key_count) {
    const INDEX left_rows = in.left->rows();
    const INDEX right_rows = in.right->rows();
    KeyCodes running;
    if (key_count == 0) {
        running.left.assign(static_cast<std::size_t>(left_rows), 0);
        running.right.assign(static_cast<std::size_t>(right_rows), 0);
        running.count = 1;
        return running;
    }
    for (std::size_t k = 0; k < key_count; ++k) {
        int scale = 0;
        const KeyKind kind = keyKind(fn, in, k, scale);
        const ConstantSP left = in.left->getColumn(in.left_keys[k]);
        const ConstantSP right = in.right->getColumn(in.right_keys[k]);
        KeyCodes codes;
        switch (kind) {
            case KeyKind::Integer: codes = codeColumn<long long>(*left, left_rows, *right, right_rows, 0); break;
            case KeyKind::Floating: codes = codeColumn<double>(*left, left_rows, *right, right_rows, 0); break;
            case KeyKind::Decimal: codes = codeColumn<__int128>(*left, left_rows, *right, right_rows, scale); break;
            case KeyKind::Text: codes = codeColumn<std::string_view>(*left, left_rows, *right, right_rows, 0); break;
        }
        if (k == 0)
            running = std::move(codes);
        else
            foldCodes(running, codes);
    }
    return running;
}

/// The right rows of each code, ascending: rows[start[c] .. start[c + 1]).
struct Buckets {
    std::vector<INDEX> start;
    std::vector<INDEX> rows;
};

Buckets bucketRows(const std::vector<int>& codes, int count) {
    Buckets b;
    b.start.assign(static_cast<std::size_t>(count) + 1, 0);
    for (int c : codes) {
        if (c >= 0) ++b.start[static_cast<std::size_t>(c) + 1];
    }
    for (std::size_t c = 0; c < static_cast<std::size_t>(count); ++c) b.start[c + 1] += b.start[c];
    b.rows.resize(static_cast<std::size_t>(b.start.back()));
    std::vector<INDEX> cursor(b.start.begin(), b.start.end() - 1);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] >= 0) b.rows[static_cast<std::size_t>(cursor[static_cast<std::size_t>(codes[i])]++)] = static_cast<INDEX>(i);
    }
    return b;
}

/// Left and right row positions of each result row (-1: nulls from that side).
struct RowPairs {
    std::vector<INDEX> left;
    std::vector<INDEX> right;
};

void requireRowCount(const char* fn, std::size_t rows) {
    if (rows > static_cast<std::size_t>(INT_MAX))
        usageError(fn, "would make a table of more than " + std::to_string(INT_MAX) + " rows.");
}

/// Every left row with each of its matches (ej), or also alone when it has none (fj).
RowPairs matchAll(const char* fn, const KeyCodes& codes, bool keep_unmatched) {
    const Buckets buckets = bucketRows(codes.right, codes.count);
    RowPairs pairs;
    std::size_t total = 0;
    for (int c : codes.left) {
        const std::size_t n = c < 0 ? 0
                                    : static_cast<std::size_t>(buckets.start[static_cast<std::size_t>(c) + 1] -
                                                               buckets.start[static_cast<std::size_t>(c)]);
        total += n == 0 && keep_unmatched ? 1 : n;
    }
    requireRowCount(fn, total);
    pairs.left.reserve(total);
    pairs.right.reserve(total);
    for (std::size_t i = 0; i < codes.left.size(); ++i) {
        const int c = codes.left[i];
        INDEX from = 0;
        INDEX to = 0;
        if (c >= 0) {
            from = buckets.start[static_cast<std::size_t>(c)];
            to = buckets.start[static_cast<std::size_t>(c) + 1];
        }
        if (from == to && keep_unmatched) {
            pairs.left.push_back(static_cast<INDEX>(i));
            pairs.right.push_back(-1);
        }
        for (INDEX k = from; k < to; ++k) {
            pairs.left.push_back(static_cast<INDEX>(i));
            pairs.right.push_back(buckets.rows[static_cast<std::size_t>(k)]);
        }
    }
    return pairs;
}

// Result assembly.

/// Names of the right columns kept, made unique against the names before them.
std::vector<std::string> rightNames(const Table& left, const Table& right, const std::vector<int>& kept) {
    std::vector<std::string> taken;
    for (INDEX c = 0; c < left.columns(); ++c) taken.push_back(left.getColumnName(c));
    std::vector<std::string> names;
    for (int c : kept) {
        std::string name = right.getColumnName(c);
        while (std::find(taken.begin(), taken.end(), name) != taken.end()) name = "right_" + name;
        taken.push_back(name);
        names.push_back(name);
    }
    return names;
}

/// Right columns other than its matching ones; aj adds back the time column.
std::vector<int> keptRightColumns(const JoinInput& in, bool keep_time) {
    std::vector<int> kept;
    for (INDEX c = 0; c < in.right->columns(); ++c) {
        const bool is_key = std::find(in.right_keys.begin(), in.right_keys.end(), c) != in.right_keys.end();
        if (!is_key || (keep_time && c == in.right_keys.back())) kept.push_back(static_cast<int>(c));
    }
    return kept;
}

/// The joined table: left columns at pairs.left (the whole left table when left_whole),
/// then the kept right columns at pairs.right.
ConstantSP assemble(const char* fn, const JoinInput& in, const std::vector<int>& kept_right,
                    const std::vector<INDEX>* left_rows, const std::vector<INDEX>& right_rows) {
    std::vector<std::string> names;
    std::vector<ConstantSP> columns;
    for (INDEX c = 0; c < in.left->columns(); ++c) {
        names.push_back(in.left->getColumnName(c));
        const ConstantSP column = in.left->getColumn(c);
        columns.push_back(left_rows == nullptr ? column->getValue() : gatherRows(column, *left_rows));
    }
    const std::vector<std::string> right_names = rightNames(*in.left, *in.right, kept_right);
    for (std::size_t k = 0; k < kept_right.size(); ++k) {
        names.push_back(right_names[k]);
        columns.push_back(gatherRows(in.right->getColumn(kept_right[k]), right_rows));
    }
    return newTable(fn, names, columns);
}

// The joins.

ConstantSP leftJoinFn(Heap*, Args& args) {
    const char* fn = "lj";
    const JoinInput in = joinInput(fn, args);
    const KeyCodes codes = codeKeys(fn, in, in.left_keys.size());
    // Codes are handed out in right-row order, so a code's first row is where it was made.
    std::vector<INDEX> first_row(static_cast<std::size_t>(codes.count), -1);
    for (std::size_t i = codes.right.size(); i-- > 0;) {
        if (codes.right[i] >= 0) first_row[static_cast<std::size_t>(codes.right[i])] = static_cast<INDEX>(i);
    }
    std::vector<INDEX> right_rows(codes.left.size(), -1);
    for (std::size_t i = 0; i < codes.left.size(); ++i) {
        if (codes.left[i] >= 0) right_rows[i] = first_row[static_cast<std::size_t>(codes.left[i])];
    }
    return assemble(fn, in, keptRightColumns(in, false), nullptr, right_rows);
}

ConstantSP equiJoinFn(Heap*, Args& args) {
    const char* fn = "ej";
    const JoinInput in = joinInput(fn, args);
    const RowPairs pairs = matchAll(fn, codeKeys(fn, in, in.left_keys.size()), false);
    return assemble(fn, in, keptRightColumns(in, false), &pairs.left, pairs.right);
}

ConstantSP fullJoinFn(Heap*, Args& args) {
    const char* fn = "fj";
    const JoinInput in = joinInput(fn, args);
    const KeyCodes codes = codeKeys(fn, in, in.left_keys.size());
    const RowPairs pairs = matchAll(fn, codes, true);
    std::vector<char> matched(codes.right.size(), 0);
    for (INDEX r : pairs.right) {
        if (r >= 0) matched[static_cast<std::size_t>(r)] = 1;
    }
    std::vector<INDEX> lonely;
    for (std::size_t r = 0; r < matched.size(); ++r) {
        if (!matched[r]) lonely.push_back(static_cast<INDEX>(r));
    }
    requireRowCount(fn, pairs.left.size() + lonely.size());
    const std::vector<int> kept = keptRightColumns(in, false);
    ConstantSP result = assemble(fn, in, kept, &pairs.left, pairs.right);
    if (lonely.empty()) return result;

    // Right rows without a match: their keys go into the left key columns, the table's
    // append converting types (INT keys into a LONG column, SYMBOL into STRING).
    const auto tail = static_cast<INDEX>(lonely.size());
    std::vector<ConstantSP> values;
    for (INDEX c = 0; c < in.left->columns(); ++c) {
        auto key = std::find(in.left_keys.begin(), in.left_keys.end(), c);
        if (key == in.left_keys.end()) {
            values.push_back(ConstantSP(new VoidVector(tail)));
        } else {
            const int right_key = in.right_keys[static_cast<std::size_t>(key - in.left_keys.begin())];
            values.push_back(gatherRows(in.right->getColumn(right_key), lonely));
        }
    }
    for (int c : kept) values.push_back(gatherRows(in.right->getColumn(c), lonely));
    INDEX inserted = 0;
    std::string error;
    if (!static_cast<Table*>(result.get())->append(values, inserted, error))
        usageError(fn, "cannot add the right rows without a match: " + error);
    return result;
}

// As-of join: within each group of the other keys, the right rows sorted by time once;
// each left row takes the last right row whose time is at most its own. Among right rows
// of equal time the last one in right order wins.
template <class K>
std::vector<INDEX> asOfRows(const JoinInput& in, const KeyCodes& groups, int scale) {
    const INDEX left_rows = in.left->rows();
    const INDEX right_rows = in.right->rows();
    std::vector<INDEX> result(static_cast<std::size_t>(left_rows), -1);
    std::unique_ptr<K[]> right_holder;
    std::unique_ptr<K[]> left_holder;
    const K* right_times = readKeys<K>(*in.right->getColumn(in.right_keys.back()), right_rows, scale, right_holder);
    std::vector<int> usable(groups.right);
    for (INDEX i = 0; i < right_rows; ++i) {
        if (isNullValue(right_times[i])) usable[static_cast<std::size_t>(i)] = -1;
    }
    Buckets buckets = bucketRows(usable, groups.count);
    for (std::size_t g = 0; g + 1 < buckets.start.size(); ++g) {
        auto from = buckets.rows.begin() + buckets.start[g];
        auto to = buckets.rows.begin() + buckets.start[g + 1];
        std::stable_sort(from, to, [right_times](INDEX a, INDEX b) { return right_times[a] < right_times[b]; });
    }
    const K* left_times = readKeys<K>(*in.left->getColumn(in.left_keys.back()), left_rows, scale, left_holder);
    for (INDEX i = 0; i < left_rows; ++i) {
        const int g = groups.left[static_cast<std::size_t>(i)];
        if (g < 0 || isNullValue(left_times[i])) continue;
        auto from = buckets.rows.begin() + buckets.start[static_cast<std::size_t>(g)];
        auto to = buckets.rows.begin() + buckets.start[static_cast<std::size_t>(g) + 1];
        const K t = left_times[i];
        auto after = std::upper_bound(from, to, t, [right_times](const K& v, INDEX row) { return v < right_times[row]; });
        if (after != from) result[static_cast<std::size_t>(i)] = *(after - 1);
    }
    return result;
}

ConstantSP asOfJoinFn(Heap*, Args& args) {
    const char* fn = "aj";
    const JoinInput in = joinInput(fn, args);
    int scale = 0;
    const KeyKind time_kind = keyKind(fn, in, in.left_keys.size() - 1, scale);
    if (time_kind == KeyKind::Text)
        usageError(fn, "expects the last matching column to be temporal or numeric, not " +
                           Util::getDataTypeString(in.left->columnTypeAt(in.left_keys.back())) + ".");
    const KeyCodes groups = codeKeys(fn, in, in.left_keys.size() - 1);
    std::vector<INDEX> right_rows;
    switch (time_kind) {
        case KeyKind::Integer: right_rows = asOfRows<long long>(in, groups, 0); break;
        case KeyKind::Floating: right_rows = asOfRows<double>(in, groups, 0); break;
        default: right_rows = asOfRows<__int128>(in, groups, scale); break;
    }
    return assemble(fn, in, keptRightColumns(in, true), nullptr, right_rows);
}

constexpr BuiltinSpec JOIN_FUNCTIONS[] = {
    {"lj", leftJoinFn, 3, 4, BuiltinKind::System,
     "Left join: every left row once, with the first right row of equal keys or nulls."},
    {"ej", equiJoinFn, 3, 4, BuiltinKind::System, "Equi join: one row per pair of left and right rows of equal keys."},
    {"fj", fullJoinFn, 3, 4, BuiltinKind::System,
     "Full join: the equi join, left rows without a match, then right rows without a match."},
    {"aj", asOfJoinFn, 3, 4, BuiltinKind::System,
     "As-of join: for each left row the last right row of equal other keys whose time (the last key) is not later."},
};

}  // namespace

void registerJoinFunctions(FunctionRegistry& registry) {
    registry.addAll(JOIN_FUNCTIONS, std::size(JOIN_FUNCTIONS));
}

}  // namespace kva::builtins

namespace kva {

TableJoinerFactory::~TableJoinerFactory() = default;

TableJoinerFactoryImp::TableJoinerFactoryImp() = default;

TableJoinerFactoryImp::~TableJoinerFactoryImp() = default;

CodeNodeSP TableJoinerFactoryImp::create(const std::string& name, const ConstantSP& function,
                                         const std::vector<ConstantSP>& args) const {
    static const char* const JOINERS[] = {"lj", "ej", "fj", "aj"};
    if (std::none_of(std::begin(JOINERS), std::end(JOINERS), [&name](const char* j) { return name == j; }))
        throw RuntimeException("Unknown table joiner: " + name + ".");
    const auto* def = dynamic_cast<const FunctionDef*>(function.get());
    if (def == nullptr || def->getName() != name)
        throw RuntimeException("The table joiner " + name + " was not found as a function.");
    if (args.size() < 3 || args.size() > 4)
        throw RuntimeException("The table joiner " + name + " expects 3 or 4 arguments, but got " +
                               std::to_string(args.size()) + ".");
    std::vector<CodeNodeSP> nodes;
    for (const ConstantSP& arg : args) {
        if (arg.isNull()) throw RuntimeException("The table joiner " + name + " got an empty argument.");
        if (auto* code = dynamic_cast<CodeNode*>(arg.get()))
            nodes.emplace_back(code);
        else
            nodes.emplace_back(new LiteralNode(arg));
    }
    return CodeNodeSP(new CallNode(NodeKind::Call, CodeNodeSP(new NameNode(name)), std::move(nodes)));
}

}  // namespace kva
