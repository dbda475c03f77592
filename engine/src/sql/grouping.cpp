// Grouping rows by key columns (one hash pass to group ids) and stable multi-key ordering.
//
// Each key column is turned into dense codes: integers, temporals and symbol indexes through
// a direct table when their range is small, else an open-addressing hash; floating values by
// their bits; texts by their bytes. Several key columns combine their codes pairwise the
// same way, so the cost stays linear in the rows.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <climits>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "kva/core/util.h"
#include "kva/vector/vector.h"
#include "sql_internal.h"

namespace kva::sql {

namespace {

// makeGroups turns the key columns into one group id per row, then renumbers the ids so that
// groups follow the ascending order of their keys, and records each group's first row.
// Groups::arrange builds a counting-sort layout from those ids: offsets per group and an order
// vector listing each group's rows. sortWithinGroups sorts inside each group of that order, and
// arrangeRows uses it to reorder a value column. sortOrder gives a stable row order over several
// ascending or descending keys, through SortColumn copies of each key. gatherRows picks rows by
// position, copying fixed-width plain vectors directly and leaving other cases to the value's own
// get.
constexpr int BLOCK = 4096;

// Open-addressing map from 64-bit keys to codes.
class LongCodeTable {
public:
    // Capacity is the smallest power of two, at least 16, that holds twice the expected keys, so
    // hash & mask picks a slot; for 100 expected keys it goes 16, 32, 64, 128, 256. A code of -1
    // marks an empty slot, so stored codes must be non-negative.
    explicit LongCodeTable(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity < expected * 2) capacity <<= 1;
        keys_.resize(capacity);
        codes_.assign(capacity, -1);
        mask_ = capacity - 1;
    }
    // Probes linearly from the hashed slot. If it finds the key it returns the stored code; if it
    // reaches an empty slot it stores the key with next and returns next, so the caller knows the
    // key is new when it gets next back. Growing once more than half the slots are used means
    // every probe reaches an empty slot.
    int codeOf(long long key, int next) {
        std::size_t slot = hash(key) & mask_;
        while (codes_[slot] >= 0) {
            if (keys_[slot] == key) return codes_[slot];
            slot = (slot + 1) & mask_;
        }
        keys_[slot] = key;
        codes_[slot] = next;
        if (++used_ * 2 > keys_.size()) grow();
        return next;
    }

private:
    // Only the low bits survive the mask, so high bits are mixed into them with xor-shifts and a
    // multiply; without this, nearby keys such as 1000 and 1001 would fall in adjacent slots.
    static std::size_t hash(long long key) {
        auto x = static_cast<unsigned long long>(key);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return static_cast<std::size_t>(x);
    }
    // Doubles both arrays and reinserts each occupied slot at its new position. Codes keep their
    // values and used_ is unchanged, since no key is added.
    void grow() {
        std::vector<long long> keys = std::move(keys_);
        std::vector<int> codes = std::move(codes_);
        keys_.assign(keys.size() * 2, 0);
        codes_.assign(keys.size() * 2, -1);
        mask_ = keys_.size() - 1;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (codes[i] < 0) continue;
            std::size_t slot = hash(keys[i]) & mask_;
            while (codes_[slot] >= 0) slot = (slot + 1) & mask_;
            keys_[slot] = keys[i];
            codes_[slot] = codes[i];
        }
    }

    std::vector<long long> keys_;
    std::vector<int> codes_;
    std::size_t mask_ = 0;
    // Number of occupied slots, compared with half the capacity after each insert.
    std::size_t used_ = 0;
};

// Dense codes, numbered by first appearance, of 64-bit values that read(start, len, out)
// gives block by block; answers the number of codes. A direct table serves small ranges.
template <class Reader>
int codesOfLongs(INDEX n, Reader&& read, int* code) {
    // block is the scratch buffer handed to read, which may return it or a pointer of its own.
    // read is called twice for each block (three times on the hash path), so it must give the same
    // values every time.
    long long block[BLOCK];
    long long lo = LLONG_MAX;
    long long hi = LLONG_MIN;
    // This first pass only finds the range; no code is written until a later pass, so a reader
    // that reads from code itself, as makeGroups does, still sees the old contents.
    for (INDEX start = 0; start < n; start += BLOCK) {
        const int len = static_cast<int>(std::min<INDEX>(BLOCK, n - start));
        const long long* p = read(start, len, block);
        for (int i = 0; i < len; ++i) {
            lo = std::min(lo, p[i]);
            hi = std::max(hi, p[i]);
        }
    }
    int count = 0;
    // With no rows, lo and hi keep their start values and the range below would be meaningless, so
    // the function returns before computing it.
    if (n == 0) return count;
    // The difference is taken in unsigned arithmetic so it cannot overflow: for lo = LLONG_MIN and
    // hi = LLONG_MAX it is 2^64 - 1, which takes the hash path.
    const unsigned long long range = static_cast<unsigned long long>(hi) - static_cast<unsigned long long>(lo);
    // The direct table is used when the range is below twice the rows or below 65536. For 1000
    // values between 100 and 200 the range is 100, and value 150 uses slot 50. For values from 5
    // to 70004 the range of 69999 exceeds both 65536 and 2000, so hashing is used.
    if (range < std::max<unsigned long long>(2 * static_cast<unsigned long long>(n), 1u << 16)) {
        std::vector<int> table(static_cast<std::size_t>(range) + 1, -1);
        for (INDEX start = 0; start < n; start += BLOCK) {
            const int len = static_cast<int>(std::min<INDEX>(BLOCK, n - start));
            const long long* p = read(start, len, block);
            for (int i = 0; i < len; ++i) {
                int& slot = table[static_cast<std::size_t>(static_cast<unsigned long long>(p[i]) -
                                                           static_cast<unsigned long long>(lo))];
                // Codes are handed out in order of first appearance: the first row gets 0, and the
                // next new value gets 1.
                if (slot < 0) slot = count++;
                code[start + i] = slot;
            }
        }
        return count;
    }
    // The initial size is capped at 2^20 expected keys; more distinct values only make the table
    // grow.
    LongCodeTable table(std::min<std::size_t>(static_cast<std::size_t>(n), 1u << 20));
    for (INDEX start = 0; start < n; start += BLOCK) {
        const int len = static_cast<int>(std::min<INDEX>(BLOCK, n - start));
        const long long* p = read(start, len, block);
        for (int i = 0; i < len; ++i) {
            const int c = table.codeOf(p[i], count);
            // codeOf returns count exactly when the key was new, so count advances once per
            // distinct value.
            if (c == count) ++count;
            code[start + i] = c;
        }
    }
    return count;
}

// The same for 32-bit values read in place (INT and SYMBOL indexes): no widening copy.
int codesOfInts(const Constant& key, INDEX n, int* code) {
    // Uses the same two-pass scheme on 32-bit values; block is the buffer for getIntConst, which
    // may return a pointer into the key instead.
    int block[BLOCK];
    int lo = INT_MAX;
    int hi = INT_MIN;
    for (INDEX start = 0; start < n; start += BLOCK) {
        const int len = static_cast<int>(std::min<INDEX>(BLOCK, n - start));
        const int* p = key.getIntConst(start, len, block);
        for (int i = 0; i < len; ++i) {
            lo = std::min(lo, p[i]);
            hi = std::max(hi, p[i]);
        }
    }
    // The range is computed in 64 bits, because hi - lo can exceed INT_MAX, as with INT_MIN and
    // INT_MAX.
    const auto range = static_cast<unsigned long long>(static_cast<long long>(hi) - static_cast<long long>(lo));
    // n > 0 guards the empty case, where lo > hi; an empty key then reaches codesOfLongs, which
    // answers 0.
    if (n > 0 && range < std::max<unsigned long long>(2 * static_cast<unsigned long long>(n), 1u << 16)) {
        std::vector<int> table(static_cast<std::size_t>(range) + 1, -1);
        int count = 0;
        for (INDEX start = 0; start < n; start += BLOCK) {
            const int len = static_cast<int>(std::min<INDEX>(BLOCK, n - start));
            const int* p = key.getIntConst(start, len, block);
            for (int i = 0; i < len; ++i) {
                int& slot = table[static_cast<std::size_t>(static_cast<long long>(p[i]) - lo)];
                if (slot < 0) slot = count++;
                code[start + i] = slot;
            }
        }
        return count;
    }
    // Wide ranges go to the hash path, with each block of ints widened into the long long buffer
    // of codesOfLongs.
    return codesOfLongs(n, [&](INDEX start, int len, long long* out) {
        const int* p = key.getIntConst(start, len, block);
        for (int i = 0; i < len; ++i) out[i] = p[i];
        return static_cast<const long long*>(out);
    }, code);
}

// Numbers codes by first appearance through an unordered_map: emplace keeps a key's first code and
// reports whether the key was new. The reservation is capped at 65536, so a large n does not
// preallocate for keys that may repeat.
template <class Key, class Get>
int codesOfKeys(INDEX n, Get&& get, int* code) {
    int count = 0;
    std::unordered_map<Key, int> table;
    table.reserve(std::min<std::size_t>(static_cast<std::size_t>(n), 1u << 16));
    for (INDEX i = 0; i < n; ++i) {
        auto [it, added] = table.emplace(get(i), count);
        if (added) ++count;
        code[i] = it->second;
    }
    return count;
}

// True for logical, integral and temporal keys, which are read as 64-bit integers. Decimals and
// symbols are excluded: codesOf takes symbols through their indexes, and sortColumnOf sorts them
// as text.
bool integerLike(const Constant& key) {
    const DATA_TYPE type = key.getType();
    if (isDecimalType(type) || type == DT_SYMBOL) return false;
    const DATA_CATEGORY category = key.getCategory();
    return category == LOGICAL || category == INTEGRAL || category == TEMPORAL;
}

// Codes of one key column into code; answers their number.
int codesOf(const Constant& key, INDEX n, int* code) {
    // A scalar key has the same value on every row, so all rows share code 0.
    if (key.isScalar()) {
        std::fill(code, code + n, 0);
        return n > 0 ? 1 : 0;
    }
    if (key.getType() == DT_SYMBOL || key.getType() == DT_INT) return codesOfInts(key, n, code);
    if (integerLike(key)) {
        return codesOfLongs(n, [&](INDEX start, int len, long long* out) {
            return key.getLongConst(start, len, out);
        }, code);
    }
    // Floating keys are coded by the bit pattern of each double, copied with memcpy into the long
    // long buffer, so equal values give equal 64-bit keys.
    if (key.getCategory() == FLOATING) {
        double doubles[BLOCK];
        return codesOfLongs(n, [&](INDEX start, int len, long long* out) {
            const double* p = key.getDoubleConst(start, len, doubles);
            for (int i = 0; i < len; ++i) {
                const double v = p[i] == 0.0 ? 0.0 : p[i];  // -0.0 and 0.0 are one key
                std::memcpy(&out[i], &v, sizeof v);
            }
            return static_cast<const long long*>(out);
        }, code);
    }
    // Texts are read in blocks as string views into one vector for all rows, then hashed by their
    // bytes.
    if (key.getType() == DT_STRING || key.getType() == DT_BLOB) {
        std::vector<std::string_view> values(static_cast<std::size_t>(n));
        for (INDEX start = 0; start < n; start += BLOCK) {
            const int len = static_cast<int>(std::min<INDEX>(BLOCK, n - start));
            key.getString(start, len, values.data() + start);
        }
        return codesOfKeys<std::string_view>(n, [&](INDEX i) { return values[static_cast<std::size_t>(i)]; }, code);
    }
    // Every other type is keyed by the std::string that getString gives, read one row at a time.
    return codesOfKeys<std::string>(n, [&](INDEX i) { return key.getString(i); }, code);
}

// One comparable column of a sort.
struct SortColumn {
    // Only the vector that matches kind is filled, with one entry per row.
    enum class Kind { Integer, Floating, Text } kind = Kind::Integer;
    bool ascending = true;
    std::vector<long long> integers;
    std::vector<double> floats;
    std::vector<std::string> texts;

    // Answers -1, 0 or 1 for rows a and b of the selected vector, negated for a descending column,
    // so lessRow can treat all columns alike.
    int compare(INDEX a, INDEX b) const {
        const auto i = static_cast<std::size_t>(a);
        const auto j = static_cast<std::size_t>(b);
        int c;
        switch (kind) {
            case Kind::Integer: c = integers[i] < integers[j] ? -1 : integers[j] < integers[i]; break;
            case Kind::Floating: c = floats[i] < floats[j] ? -1 : floats[j] < floats[i]; break;
            // std::string::compare may answer any negative or positive int, so the result is
            // folded to -1, 0 or 1 and the negation for descending stays a plain flip.
            default: c = texts[i].compare(texts[j]); c = c < 0 ? -1 : c > 0; break;
        }
        return ascending ? c : -c;
    }
};

SortColumn sortColumnOf(const Constant& key, bool ascending, INDEX n) {
    SortColumn column;
    column.ascending = ascending;
    // Integer-like keys are read as 64-bit integers, floating and DENARY keys as doubles, and
    // everything else, symbols included, as one string per row.
    if (integerLike(key)) {
        column.integers.resize(static_cast<std::size_t>(n));
        for (INDEX start = 0; start < n; start += BLOCK) {
            const int len = static_cast<int>(std::min<INDEX>(BLOCK, n - start));
            key.getLong(start, len, column.integers.data() + start);
        }
    } else if (key.getCategory() == FLOATING || key.getCategory() == DENARY) {
        column.kind = SortColumn::Kind::Floating;
        column.floats.resize(static_cast<std::size_t>(n));
        for (INDEX start = 0; start < n; start += BLOCK) {
            const int len = static_cast<int>(std::min<INDEX>(BLOCK, n - start));
            key.getDouble(start, len, column.floats.data() + start);
        }
        // Nulls sort first: below every number.
        for (double& v : column.floats) {
            if (v == -DBL_MAX) v = -HUGE_VAL;
        }
    } else {
        column.kind = SortColumn::Kind::Text;
        column.texts.resize(static_cast<std::size_t>(n));
        for (INDEX i = 0; i < n; ++i) column.texts[static_cast<std::size_t>(i)] = key.getString(i);
    }
    return column;
}

// Scalar keys are skipped because they are equal on every row and cannot change the order.
// ascending is indexed like keys, so it needs an entry for each key.
std::vector<SortColumn> sortColumns(const std::vector<ConstantSP>& keys, const std::vector<bool>& ascending,
                                    INDEX n) {
    std::vector<SortColumn> columns;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (keys[k]->isScalar()) continue;
        if (keys[k]->size() != n) {
            throw RuntimeException("A sort key must give one value per row: " + std::to_string(keys[k]->size()) +
                                   " values for " + std::to_string(n) + " rows");
        }
        columns.push_back(sortColumnOf(*keys[k], ascending[k], n));
    }
    return columns;
}

// Compares column by column and decides at the first difference. Rows equal on every column answer
// false, so stable_sort keeps them in row order.
bool lessRow(const std::vector<SortColumn>& columns, INDEX a, INDEX b) {
    for (const SortColumn& column : columns) {
        const int c = column.compare(a, b);
        if (c != 0) return c < 0;
    }
    return false;
}

}  // namespace

// Starts from the identity order 0..n-1, which is the answer when there is no non-scalar key.
Positions sortOrder(const std::vector<ConstantSP>& keys, const std::vector<bool>& ascending, INDEX n) {
    Positions order(static_cast<std::size_t>(n));
    for (INDEX i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
    const std::vector<SortColumn> columns = sortColumns(keys, ascending, n);
    if (!columns.empty()) {
        std::stable_sort(order.begin(), order.end(), [&](INDEX a, INDEX b) { return lessRow(columns, a, b); });
    }
    return order;
}

Groups makeGroups(const std::vector<ConstantSP>& keys, INDEX n) {
    Groups groups;
    groups.id = Scratch<int>(static_cast<std::size_t>(n));
    int* code = groups.id.data();
    // Until a non-scalar key is seen, every row is in one group with code 0; there are no groups
    // when n is 0.
    int count = n > 0 ? 1 : 0;
    std::fill(code, code + n, 0);
    bool first_key = true;
    for (const ConstantSP& key : keys) {
        // Each key's size is checked before that key is coded.
        if (!key->isScalar() && key->size() != n) {
            throw RuntimeException("A grouping key must give one value per row: " + std::to_string(key->size()) +
                                   " values for " + std::to_string(n) + " rows");
        }
        if (key->isScalar()) continue;
        // The codes of the first non-scalar key become the running group ids directly.
        if (first_key) {
            count = codesOf(*key, n, code);
            first_key = false;
            continue;
        }
        Scratch<int> next(static_cast<std::size_t>(n));
        const int next_count = codesOf(*key, n, next.data());
        // Each further key is folded in by pairing. Since next < next_count, code * next_count +
        // next is distinct for each pair: code 2 with next 1 out of 3 gives 7. codesOfLongs then
        // renumbers the pairs densely. The product stays below count * next_count, at most n
        // squared. The reader reads a block of code before codesOfLongs writes that block, so
        // working in place never reads an overwritten id.
        count = codesOfLongs(n, [&](INDEX start, int len, long long* out) {
            for (int i = 0; i < len; ++i) {
                out[i] = static_cast<long long>(code[start + i]) * next_count + next[static_cast<std::size_t>(start + i)];
            }
            return static_cast<const long long*>(out);
        }, code);
    }

    // Number the groups by their keys, read at each group's first row.
    groups.count = count;
    // Codes are numbered by first appearance, so the scan stops once every group was seen.
    Positions first(static_cast<std::size_t>(count), -1);
    for (INDEX r = 0, next = 0; r < n && next < count; ++r) {
        if (code[r] == next) first[static_cast<std::size_t>(next++)] = r;
    }
    // Gathering each key at the first rows gives one key row per group, which is then sorted.
    const ConstantSP at = positionVector(first);
    std::vector<ConstantSP> first_keys;
    for (const ConstantSP& key : keys) first_keys.push_back(gather(key, at));
    // by_key[i] is the old code of the group ranked i by ascending keys, and rank inverts it. For
    // rows with keys B, A, B, C the codes are 0, 1, 0, 2, first is 0, 1, 3 and by_key is 1, 0, 2,
    // so the codes become 1, 0, 1, 2 and groups.first becomes 1, 0, 3.
    const Positions by_key = sortOrder(first_keys, std::vector<bool>(keys.size(), true), count);
    std::vector<int> rank(static_cast<std::size_t>(count));
    bool identity = true;
    for (std::size_t i = 0; i < by_key.size(); ++i) {
        rank[static_cast<std::size_t>(by_key[i])] = static_cast<int>(i);
        identity = identity && by_key[i] == static_cast<INDEX>(i);
    }
    // When the groups are already in key order their codes stay, which saves a pass over the rows.
    if (!identity) {
        for (INDEX r = 0; r < n; ++r) code[r] = rank[static_cast<std::size_t>(code[r])];
    }
    groups.first.resize(static_cast<std::size_t>(count));
    for (std::size_t g = 0; g < by_key.size(); ++g) groups.first[g] = first[static_cast<std::size_t>(by_key[g])];
    return groups;
}

// Builds the layout once; later calls return at once because order is set. It is a counting sort:
// offset[g + 1] first counts the rows of group g, prefix sums turn offset[g] into the start of
// group g's run, and each row is placed at its group's next free slot, so rows keep row order
// inside a group. For ids 1, 0, 1, 2 the offsets are 0, 1, 3, 4 and order is 1, 0, 2, 3.
void Groups::arrange() {
    if (order) return;
    const INDEX n = rows();
    offset.assign(static_cast<std::size_t>(count) + 1, 0);
    for (INDEX r = 0; r < n; ++r) ++offset[static_cast<std::size_t>(id[static_cast<std::size_t>(r)]) + 1];
    for (std::size_t g = 1; g < offset.size(); ++g) offset[g] += offset[g - 1];
    // The order lives in an INT vector held by order_vector, so it can also serve as a position
    // vector for get; order points into its data.
    Vector* v = Util::createVector(DT_INT, n, n);
    order_vector = ConstantSP(v);
    auto* out = static_cast<INDEX*>(v->getDataArray());
    std::vector<INDEX> next(offset.begin(), offset.end() - 1);
    for (INDEX r = 0; r < n; ++r) out[next[static_cast<std::size_t>(id[static_cast<std::size_t>(r)])]++] = r;
    order = out;
}

void sortWithinGroups(Groups& groups, const std::vector<ConstantSP>& keys, const std::vector<bool>& ascending) {
    const std::vector<SortColumn> columns = sortColumns(keys, ascending, groups.rows());
    if (columns.empty()) return;
    groups.arrange();
    groups.sorted = true;
    // Groups holds order as a pointer to const, so the const is cast away to sort the array owned
    // by order_vector in place.
    auto* order = const_cast<INDEX*>(groups.order);
    for (int g = 0; g < groups.count; ++g) {
        std::stable_sort(order + groups.offset[static_cast<std::size_t>(g)],
                         order + groups.offset[static_cast<std::size_t>(g) + 1],
                         [&](INDEX a, INDEX b) { return lessRow(columns, a, b); });
    }
}

namespace {

template <class T>
void gatherRun(const T* source, const INDEX* positions, INDEX n, T* out) {
    for (INDEX i = 0; i < n; ++i) out[i] = source[positions[i]];
}

}  // namespace

// Fast path only. It answers an empty ConstantSP, leaving the caller to fall back, unless value is
// a non-view plain vector with a data array, of a 1, 2, 4 or 8 byte type, and every position lies
// within its size.
ConstantSP gatherRows(const ConstantSP& value, const INDEX* at, INDEX n) {
    const DATA_TYPE type = value->getType();
    auto* vector = dynamic_cast<Vector*>(value.get());
    const void* source = vector && !vector->isView() && value->getForm() == DF_VECTOR ? vector->getDataArray() : nullptr;
    const int width = Util::getDataTypeSize(type);
    const bool plain = !isDecimalType(type) && type != DT_SYMBOL && type != DT_STRING && type != DT_BLOB &&
                       (value->getCategory() == LOGICAL || value->getCategory() == INTEGRAL ||
                        value->getCategory() == FLOATING || value->getCategory() == TEMPORAL);
    if (!source || !plain || (width != 1 && width != 2 && width != 4 && width != 8)) return ConstantSP();
    const INDEX size = value->size();
    for (INDEX i = 0; i < n; ++i) {
        // A single position outside 0..size-1 sends the whole gather to the fallback.
        if (at[i] < 0 || at[i] >= size) return ConstantSP();
    }
    Vector* out = Util::createVector(type, n, n);
    ConstantSP hold(out);
    void* target = out->getDataArray();
    switch (width) {
        case 1: gatherRun(static_cast<const char*>(source), at, n, static_cast<char*>(target)); break;
        case 2: gatherRun(static_cast<const short*>(source), at, n, static_cast<short*>(target)); break;
        case 4: gatherRun(static_cast<const int*>(source), at, n, static_cast<int*>(target)); break;
        default: gatherRun(static_cast<const long long*>(source), at, n, static_cast<long long*>(target)); break;
    }
    // The result takes the source's null flag.
    out->writeNullFlag(value->readNullFlag());
    return hold;
}

namespace {

// Writes source row r at the next free slot of its group's run, the same placement arrange used,
// so out lists the values in groups.order while source is read front to back. It needs the offsets
// set by arrange.
template <class T>
void scatterRun(const T* source, const Groups& groups, T* out) {
    std::vector<INDEX> next(groups.offset.begin(), groups.offset.end() - 1);
    const INDEX n = groups.rows();
    for (INDEX r = 0; r < n; ++r) out[next[static_cast<std::size_t>(groups.id[static_cast<std::size_t>(r)])]++] = source[r];
}

}  // namespace

// Answers value reordered by groups.order. Scalars come back unchanged, plain fixed-width vectors
// of the groups' length go through scatterRun, and anything else goes through get with
// order_vector.
ConstantSP arrangeRows(const ConstantSP& value, Groups& groups) {
    groups.arrange();
    if (value->isScalar()) return value;
    const DATA_TYPE type = value->getType();
    auto* vector = dynamic_cast<Vector*>(value.get());
    const void* source = vector && !vector->isView() && value->getForm() == DF_VECTOR ? vector->getDataArray() : nullptr;
    const int width = Util::getDataTypeSize(type);
    const bool plain = !isDecimalType(type) && type != DT_SYMBOL && type != DT_STRING && type != DT_BLOB &&
                       (value->getCategory() == LOGICAL || value->getCategory() == INTEGRAL ||
                        value->getCategory() == FLOATING || value->getCategory() == TEMPORAL);
    if (!source || !plain || value->size() != groups.rows() || (width != 1 && width != 2 && width != 4 && width != 8)) {
        return value->get(groups.order_vector);
    }
    // One pass over the rows writing into each group's run: reads stay sequential.
    const INDEX n = groups.rows();
    Vector* out = Util::createVector(type, n, n);
    ConstantSP hold(out);
    void* target = out->getDataArray();
    switch (width) {
        case 1: scatterRun(static_cast<const char*>(source), groups, static_cast<char*>(target)); break;
        case 2: scatterRun(static_cast<const short*>(source), groups, static_cast<short*>(target)); break;
        case 4: scatterRun(static_cast<const int*>(source), groups, static_cast<int*>(target)); break;
        default: scatterRun(static_cast<const long long*>(source), groups, static_cast<long long*>(target)); break;
    }
    out->writeNullFlag(value->readNullFlag());
    return hold;
}

// Answers value itself when there are no positions or value is a scalar. An INT position vector
// with a data array tries the direct copy first; everything else, including a refused fast path,
// goes through get.
ConstantSP gatherRows(const ConstantSP& value, const ConstantSP& positions) {
    if (!positions || value->isScalar()) return value;
    if (positions->getType() == DT_INT && positions->isVector()) {
        const auto* at = static_cast<const INDEX*>(static_cast<Vector&>(*positions).getDataArray());
        if (at) {
            if (ConstantSP out = gatherRows(value, at, positions->size())) return out;
        }
    }
    return value->get(positions);
}

}  // namespace kva::sql
