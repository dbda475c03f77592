// DataFrame columns, and single columns and arrays, filled on several threads.
//
// Numeric columns are copied piece by piece into a fresh buffer the vector then adopts, the
// nulls found on the way, so the data is read once and the pages are faulted in on every
// thread. Text columns read the str objects' own bytes (no Python call, no reference
// count touched) while the calling thread holds the interpreter lock; SYMBOL columns
// collect the distinct texts per piece, add them to the symbol table in the order of first
// appearance (the order the element-wise path gives) and then rewrite the indexes.
#include "convert/frame_import.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "convert/dtype_hint.h"
#include "convert/py_objs.h"
#include "kva/core/exceptions.h"
#include "kva/core/memory.h"
#include "kva/core/parallel.h"
#include "kva/vector/fixed_vector.h"
#include "kva/vector/string_vector.h"
#include "kva/vector/symbol_base.h"

namespace py = pybind11;

namespace converter {

namespace {

constexpr std::int64_t NUMERIC_PIECE = std::int64_t{1} << 20;
constexpr std::int64_t TEXT_PIECE = std::int64_t{1} << 16;
constexpr std::int64_t SYMBOL_PIECE = std::int64_t{1} << 18;
constexpr std::int64_t ROWS_PER_THREAD = std::int64_t{1} << 15;

std::size_t pieceCount(std::int64_t n, std::int64_t piece) { return static_cast<std::size_t>((n + piece - 1) / piece); }

void* allocateBuffer(std::size_t bytes, std::size_t& granted) {
    void* buffer = kva::memory::allocate(bytes, granted);
    if (buffer == nullptr) throw kva::MemoryException();
    return buffer;
}

template <class T>
class NumericFill final : public ColumnFill {
public:
    NumericFill(py::object owner, const char* source, std::int64_t stride, std::int64_t n, int type)
        : owner_(std::move(owner)), source_(source), stride_(stride), n_(n), type_(type),
          nulls_(pieceCount(n, NUMERIC_PIECE), 0) {
        data_ = static_cast<T*>(allocateBuffer(sizeof(T) * static_cast<std::size_t>(n), granted_));
    }
    ~NumericFill() override {
        if (data_ != nullptr) kva::memory::release(data_, granted_);
    }

    std::int64_t rows() const override { return n_; }
    std::size_t firstPieces() const override { return nulls_.size(); }

    void firstPiece(std::size_t piece) override {
        const std::int64_t begin = static_cast<std::int64_t>(piece) * NUMERIC_PIECE;
        const std::int64_t end = std::min(n_, begin + NUMERIC_PIECE);
        bool any_null = false;
        if (stride_ == static_cast<std::int64_t>(sizeof(T)) && reinterpret_cast<std::uintptr_t>(source_) % alignof(T) == 0) {
            const T* from = reinterpret_cast<const T*>(source_);
            for (std::int64_t i = begin; i < end; ++i) any_null |= put(i, from[i]);
        } else {
            for (std::int64_t i = begin; i < end; ++i) {
                T value;
                std::memcpy(&value, source_ + i * stride_, sizeof(T));
                any_null |= put(i, value);
            }
        }
        nulls_[piece] = any_null;
        // The last piece done makes the vector, while other columns are still being copied.
        if (remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1) adopt();
    }

    kva::ConstantSP result() override { return result_; }

private:
    void adopt() {
        bool any_null = false;
        for (char flag : nulls_) any_null = any_null || flag != 0;
        const auto capacity = static_cast<kva::INDEX>(std::min<std::size_t>(granted_ / sizeof(T), INT_MAX));
        // Every value went through put(): storage form, and the flag is exact, so no rescan.
        auto* vector = new kva::FixedVector<T>(static_cast<kva::DATA_TYPE>(type_), static_cast<kva::INDEX>(n_),
                                               capacity, data_, any_null, typename kva::FixedVector<T>::Prepared{});
        data_ = nullptr;
        result_ = kva::ConstantSP(vector);
    }

    // Store one value; true when it is the null.
    bool put(std::int64_t i, T value) {
        if constexpr (std::is_same_v<T, float>) {
            // FLOAT storage holds neither NaN nor infinity: both are the null.
            if (std::isnan(value) || std::fabs(value) > FLT_MAX) value = -FLT_MAX;
            data_[i] = value;
            return value == -FLT_MAX;
        } else if constexpr (std::is_same_v<T, double>) {
            // DOUBLE storage likewise.
            if (std::isnan(value) || std::fabs(value) > DBL_MAX) value = -DBL_MAX;
            data_[i] = value;
            return value == -DBL_MAX;
        } else {
            if constexpr (std::is_same_v<T, char>) {
                // numpy bool bytes are read by truth, never as the BOOL null.
                if (type_ == kva::DT_BOOL) {
                    data_[i] = static_cast<char>(value != 0);
                    return false;
                }
            }
            data_[i] = value;
            return value == std::numeric_limits<T>::min();
        }
    }

    py::object owner_;
    const char* source_;
    std::int64_t stride_;
    std::int64_t n_;
    int type_;
    std::vector<char> nulls_;
    std::atomic<std::size_t> remaining_{nulls_.size()};
    T* data_ = nullptr;
    std::size_t granted_ = 0;
    kva::ConstantSP result_;
};

// Append code point c as UTF-8; false for what strict UTF-8 cannot encode (a surrogate or
// a value past U+10FFFF).
bool appendUtf8(std::uint32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF) return false;
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        return false;
    }
    return true;
}

// The UTF-8 text of an exact str: its own bytes when it is ASCII, else encoded into
// scratch. False for a str that strict UTF-8 cannot encode (lone surrogates) or that is
// not in its canonical form; those are left to the element-wise path and its errors.
bool utf8Text(PyObject* text, std::string& scratch, std::string_view& out) {
    if (!PyUnicode_IS_READY(text)) return false;
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    if (PyUnicode_IS_COMPACT_ASCII(text)) {
        out = std::string_view(static_cast<const char*>(PyUnicode_DATA(text)), static_cast<std::size_t>(length));
        return true;
    }
    const int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    scratch.clear();
    scratch.reserve(static_cast<std::size_t>(length) * 2);
    for (Py_ssize_t i = 0; i < length; ++i) {
        if (!appendUtf8(PyUnicode_READ(kind, data, i), scratch)) return false;
    }
    out = scratch;
    return true;
}

// The items of a 1-D object array: exact str and None only (and the column's own NA
// object, when it has one).
struct ObjectTexts {
    py::object owner;
    const char* base = nullptr;
    std::int64_t stride = 0;
    std::int64_t n = 0;
    py::object na;

    // Texts that point into scratch are gone at the next item.
    static constexpr bool STABLE = false;

    // Call visit(i, key, text, is_null) for the items [begin, end); false (stopping there)
    // at an item of another kind. Equal keys have equal texts.
    template <class Visit>
    bool scan(std::int64_t begin, std::int64_t end, Visit&& visit) const {
        std::string scratch;
        std::string_view text;
        const PyObject* missing = na ? na.ptr() : Py_None;
        for (std::int64_t i = begin; i < end; ++i) {
            PyObject* item;
            std::memcpy(&item, base + i * stride, sizeof(item));
            if (item == Py_None || item == missing) {
                visit(i, static_cast<const void*>(item), std::string_view(), true);
                continue;
            }
            if (Py_TYPE(item) != &PyUnicode_Type || !utf8Text(item, scratch, text)) return false;
            visit(i, static_cast<const void*>(item), text, false);
        }
        return true;
    }
};

// The items of a 1-D numpy str array: native UCS-4 code units, width per item, shorter
// items padded with NULs (which numpy drops when it hands an item out).
struct FixedTexts {
    py::object owner;
    const char* base = nullptr;
    std::int64_t stride = 0;
    std::int64_t n = 0;
    std::int64_t width = 0;

    static constexpr bool STABLE = false;

    // False at an item strict UTF-8 cannot encode (a surrogate or a unit past U+10FFFF).
    template <class Visit>
    bool scan(std::int64_t begin, std::int64_t end, Visit&& visit) const {
        std::string scratch;
        scratch.reserve(static_cast<std::size_t>(width) * 4);
        for (std::int64_t i = begin; i < end; ++i) {
            const char* item = base + i * stride;
            std::int64_t length = width;
            while (length > 0 && unit(item, length - 1) == 0) --length;
            scratch.clear();
            for (std::int64_t k = 0; k < length; ++k) {
                if (!appendUtf8(unit(item, k), scratch)) return false;
            }
            visit(i, nullptr, std::string_view(scratch), false);
        }
        return true;
    }

private:
    static std::uint32_t unit(const char* item, std::int64_t k) {
        std::uint32_t c;
        std::memcpy(&c, item + k * 4, sizeof(c));
        return c;
    }
};

// The C data interface of Arrow: the two structures a producer fills.
struct CArrowSchema {
    const char* format;
    const char* name;
    const char* metadata;
    std::int64_t flags;
    std::int64_t n_children;
    CArrowSchema** children;
    CArrowSchema* dictionary;
    void (*release)(CArrowSchema*);
    void* private_data;
};

struct CArrowArray {
    std::int64_t length;
    std::int64_t null_count;
    std::int64_t offset;
    std::int64_t n_buffers;
    std::int64_t n_children;
    const void** buffers;
    CArrowArray** children;
    CArrowArray* dictionary;
    void (*release)(CArrowArray*);
    void* private_data;
};

// The chunks of an Arrow utf8 or large_utf8 column, read from their buffers.
struct ArrowTexts {
    struct Chunk {
        std::int64_t start;  // position of the chunk's first row in the column
        std::int64_t length;
        std::int64_t offset;
        const std::uint8_t* validity;  // null when every row is valid
        const void* offsets;
        bool wide;  // 64-bit offsets
        const char* data;
    };
    std::vector<py::object> owners;  // the arrays and capsules that keep the buffers alive
    std::vector<Chunk> chunks;
    std::int64_t n = 0;

    static constexpr bool STABLE = true;

    template <class Visit>
    bool scan(std::int64_t begin, std::int64_t end, Visit&& visit) const {
        std::size_t c = 0;
        while (c + 1 < chunks.size() && chunks[c + 1].start <= begin) ++c;
        for (std::int64_t i = begin; i < end; ++c) {
            const Chunk& chunk = chunks[c];
            const std::int64_t stop = std::min(end, chunk.start + chunk.length);
            for (; i < stop; ++i) {
                const std::int64_t row = chunk.offset + (i - chunk.start);
                if (chunk.validity != nullptr && ((chunk.validity[row >> 3] >> (row & 7)) & 1) == 0) {
                    visit(i, nullptr, std::string_view(), true);
                    continue;
                }
                std::int64_t from;
                std::int64_t to;
                if (chunk.wide) {
                    from = static_cast<const std::int64_t*>(chunk.offsets)[row];
                    to = static_cast<const std::int64_t*>(chunk.offsets)[row + 1];
                } else {
                    from = static_cast<const std::int32_t*>(chunk.offsets)[row];
                    to = static_cast<const std::int32_t*>(chunk.offsets)[row + 1];
                }
                visit(i, nullptr, std::string_view(chunk.data + from, static_cast<std::size_t>(to - from)), false);
            }
        }
        return true;
    }
};

// Texts to dense ids in order of first appearance: open addressing over a power-of-two table
// that stays in cache for the few texts of a low-cardinality column.
class TextIds {
public:
    TextIds() : slots_(64) {}

    /// The id of text, a new one (the number of texts so far) when it is new; added tells.
    int find(std::string_view text, bool& added) {
        const std::uint64_t hash = hashOf(text);
        std::size_t at = static_cast<std::size_t>(hash) & (slots_.size() - 1);
        while (true) {
            Slot& slot = slots_[at];
            if (slot.id < 0) break;
            if (slot.hash == hash && sameText(texts_[static_cast<std::size_t>(slot.id)], text)) {
                added = false;
                return slot.id;
            }
            at = (at + 1) & (slots_.size() - 1);
        }
        added = true;
        const int id = static_cast<int>(texts_.size());
        texts_.push_back(text);
        slots_[at] = Slot{hash, id};
        if (texts_.size() * 2 > slots_.size()) grow();
        return id;
    }

    /// The texts in id order.
    const std::vector<std::string_view>& texts() const { return texts_; }
    /// Point the newest text at an equal copy that lives longer.
    void rekeyLast(std::string_view text) { texts_.back() = text; }

    void clear() {
        std::vector<Slot>().swap(slots_);
        std::vector<std::string_view>().swap(texts_);
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        int id = -1;
    };

    // The last 1-7 bytes as one word, read with fixed-size loads: a variable-length copy
    // would be a library call and a stalled reload in this hot loop.
    static std::uint64_t tailWord(const char* p, std::size_t n) {
        if (n >= 4) {
            std::uint32_t low;
            std::uint32_t high;
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + n - 4, 4);
            return low | (static_cast<std::uint64_t>(high) << 32);
        }
        const auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
        return byte(0) | (byte(n >> 1) << 8) | (byte(n - 1) << 16);
    }

    static std::uint64_t hashOf(std::string_view text) {
        constexpr std::uint64_t K = 0x9E3779B97F4A7C15ULL;
        const char* p = text.data();
        const std::size_t n = text.size();
        std::uint64_t h = (n + 1) * K;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            h = (h ^ word) * K;
            h ^= h >> 29;
        }
        if (i < n) {
            h = (h ^ tailWord(p + i, n - i)) * K;
            h ^= h >> 29;
        }
        h *= 0xBF58476D1CE4E5B9ULL;
        return h ^ (h >> 32);
    }

    static bool sameText(std::string_view a, std::string_view b) {
        const std::size_t n = a.size();
        if (n != b.size()) return false;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) return false;
        }
        if (i == n) return true;
        if (n - i >= 4) return tailWord(a.data() + i, n - i) == tailWord(b.data() + i, n - i);
        return std::memcmp(a.data() + i, b.data() + i, n - i) == 0;
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.id < 0) continue;
            std::size_t at = static_cast<std::size_t>(slot.hash) & (slots_.size() - 1);
            while (slots_[at].id >= 0) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::vector<std::string_view> texts_;
};

// STRING cells built in place; a null item gives the empty text.
template <class Source>
class StringFill final : public ColumnFill {
public:
    StringFill(Source source, bool need_text)
        : source_(std::move(source)), need_text_(need_text), built_(pieceCount(source_.n, TEXT_PIECE), 0),
          nulls_(built_.size(), 0), texts_(built_.size(), 0) {
        cells_ = static_cast<kva::KelvaString*>(
            allocateBuffer(sizeof(kva::KelvaString) * static_cast<std::size_t>(source_.n), granted_));
    }
    ~StringFill() override { drop(); }

    std::int64_t rows() const override { return source_.n; }
    std::size_t firstPieces() const override { return built_.size(); }

    void firstPiece(std::size_t piece) override {
        if (stop_.load(std::memory_order_relaxed)) return;
        const std::int64_t begin = static_cast<std::int64_t>(piece) * TEXT_PIECE;
        const std::int64_t end = std::min(source_.n, begin + TEXT_PIECE);
        bool any_null = false;
        bool any_text = false;
        // Cells are built in order, so built_ says which ones the destructor must undo. Counted
        // here and stored once: neighbouring pieces' counts share a cache line.
        std::int64_t built = 0;
        bool complete = false;
        try {
            complete = source_.scan(begin, end, [&](std::int64_t i, const void*, std::string_view text, bool is_null) {
                new (&cells_[i]) kva::KelvaString(text.data(), text.size());
                ++built;
                any_null |= text.empty();
                any_text |= !is_null;
            });
        } catch (...) {
            built_[piece] = built;
            throw;
        }
        built_[piece] = built;
        if (!complete) stop_.store(true, std::memory_order_relaxed);
        nulls_[piece] = any_null;
        texts_[piece] = any_text;
    }

    kva::ConstantSP result() override {
        bool any_null = false;
        bool any_text = false;
        for (std::size_t p = 0; p < built_.size(); ++p) {
            any_null = any_null || nulls_[p] != 0;
            any_text = any_text || texts_[p] != 0;
        }
        if (stop_.load() || (need_text_ && !any_text)) {
            drop();
            return kva::ConstantSP();
        }
        const auto size = static_cast<kva::INDEX>(source_.n);
        auto* vector = new kva::StringVector(kva::DT_STRING, size, cells_, granted_, any_null);
        cells_ = nullptr;
        return kva::ConstantSP(vector);
    }

private:
    void drop() {
        if (cells_ == nullptr) return;
        for (std::size_t p = 0; p < built_.size(); ++p) {
            const std::int64_t begin = static_cast<std::int64_t>(p) * TEXT_PIECE;
            for (std::int64_t j = 0; j < built_[p]; ++j) cells_[begin + j].~KelvaString();
        }
        kva::memory::release(cells_, granted_);
        cells_ = nullptr;
    }

    Source source_;
    bool need_text_;
    std::vector<std::int64_t> built_;
    std::vector<char> nulls_;
    std::vector<char> texts_;
    std::atomic<bool> stop_{false};
    kva::KelvaString* cells_ = nullptr;
    std::size_t granted_ = 0;
};

// SYMBOL: per-piece dictionaries, merged in order, then the indexes rewritten.
template <class Source>
class SymbolFill final : public ColumnFill {
public:
    explicit SymbolFill(Source source) : source_(std::move(source)), pieces_(pieceCount(source_.n, SYMBOL_PIECE)) {
        indexes_ = static_cast<int*>(allocateBuffer(sizeof(int) * static_cast<std::size_t>(source_.n), granted_));
    }
    ~SymbolFill() override {
        if (indexes_ != nullptr) kva::memory::release(indexes_, granted_);
    }

    std::int64_t rows() const override { return source_.n; }
    std::size_t firstPieces() const override { return pieces_.size(); }

    void firstPiece(std::size_t piece) override {
        if (stop_.load(std::memory_order_relaxed)) return;
        const std::int64_t begin = static_cast<std::int64_t>(piece) * SYMBOL_PIECE;
        const std::int64_t end = std::min(source_.n, begin + SYMBOL_PIECE);
        Piece& local = pieces_[piece];
        // Object columns repeat the same str objects: a small cache by key saves most lookups.
        constexpr int CACHE_BITS = 10;
        struct Slot {
            const void* key = nullptr;
            int id = 0;
        };
        std::vector<Slot> cache(std::size_t{1} << CACHE_BITS);
        const bool complete = source_.scan(begin, end, [&](std::int64_t i, const void* key, std::string_view text,
                                                           bool) {
            Slot* slot = nullptr;
            if (key != nullptr) {
                slot = &cache[static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) >> 4) *
                                                       0x9E3779B97F4A7C15ULL >> (64 - CACHE_BITS))];
                if (slot->key == key) {
                    indexes_[i] = slot->id;
                    return;
                }
            }
            bool added = false;
            const int id = local.ids.find(text, added);
            if (added && !Source::STABLE && !text.empty()) {
                // Keep the text: the view may point into the source's scratch.
                local.owned.emplace_back(text);
                local.ids.rekeyLast(local.owned.back());
            }
            if (slot != nullptr) *slot = Slot{key, id};
            indexes_[i] = id;
        });
        if (!complete) stop_.store(true, std::memory_order_relaxed);
    }

    void between() override {
        if (stop_.load()) return;
        symbols_ = kva::SymbolBaseSP(new kva::SymbolBase());
        // At most every piece's texts: the index never regrows while they go in.
        std::size_t texts = 1;
        for (const Piece& local : pieces_) texts += local.ids.texts().size();
        symbols_->reserve(static_cast<int>(std::min<std::size_t>(texts, INT_MAX)));
        for (Piece& local : pieces_) {
            const std::vector<std::string_view>& texts = local.ids.texts();
            local.global.resize(texts.size());
            if (!texts.empty()) {
                symbols_->findOrInsert(texts.data(), static_cast<int>(texts.size()), local.global.data());
            }
            local.ids.clear();
            local.owned.clear();
        }
    }

    std::size_t secondPieces() const override { return stop_.load() ? 0 : pieces_.size(); }

    void secondPiece(std::size_t piece) override {
        const std::int64_t begin = static_cast<std::int64_t>(piece) * SYMBOL_PIECE;
        const std::int64_t end = std::min(source_.n, begin + SYMBOL_PIECE);
        const int* global = pieces_[piece].global.data();
        for (std::int64_t i = begin; i < end; ++i) indexes_[i] = global[indexes_[i]];
    }

    kva::ConstantSP result() override {
        if (stop_.load()) return kva::ConstantSP();
        auto* vector = new kva::SymbolVector(symbols_, static_cast<kva::INDEX>(source_.n), indexes_, granted_);
        indexes_ = nullptr;
        return kva::ConstantSP(vector);
    }

private:
    struct Piece {
        TextIds ids;
        std::deque<std::string> owned;  // texts the views point into when the source's do not last
        std::vector<int> global;
    };

    Source source_;
    std::vector<Piece> pieces_;
    std::atomic<bool> stop_{false};
    int* indexes_ = nullptr;
    std::size_t granted_ = 0;
    kva::SymbolBaseSP symbols_;
};

// A 1-D array's data, stride and length; false for anything else.
bool arrayLayout(const py::object& object, const char*& data, std::int64_t& stride, std::int64_t& n) {
    if (!py::isinstance<py::array>(object)) return false;
    auto array = py::reinterpret_borrow<py::array>(object);
    if (array.ndim() != 1) return false;
    n = static_cast<std::int64_t>(array.shape(0));
    stride = static_cast<std::int64_t>(array.strides(0));
    data = static_cast<const char*>(array.data());
    return n > 0 && n <= INT_MAX;
}

// STRING and SYMBOL, and no hint (a column of texts is inferred as STRING) take text fills.
bool textHint(const TypeHint& hint) {
    return !hint.hasScale() && (hint.type == kva::DT_SYMBOL || hint.type == kva::DT_STRING || hint.isUnknown());
}

template <class Source>
std::unique_ptr<ColumnFill> makeTextFill(Source source, const TypeHint& hint, bool need_text) {
    if (hint.type == kva::DT_SYMBOL) return std::make_unique<SymbolFill<Source>>(std::move(source));
    return std::make_unique<StringFill<Source>>(std::move(source), need_text);
}

std::unique_ptr<ColumnFill> planObjectFill(py::handle column, const TypeHint& hint) {
    if (!textHint(hint)) return nullptr;
    PyObjs& objs = ensurePyObjs();
    ObjectTexts source;
    source.owner = objs.numpyModule.attr("asarray")(column);
    if (!arrayLayout(source.owner, source.base, source.stride, source.n)) return nullptr;
    if (!py::object(source.owner.attr("dtype")).equal(objs.npObjectDtype)) return nullptr;
    // Without a hint a column of None alone is typed by inference: not here.
    return makeTextFill(std::move(source), hint, hint.isUnknown());
}

// A pandas str column stored as str objects: its object array, its NA read as None (the
// serial route hands NA out as None). Its type comes from the dtype, never from inference.
std::unique_ptr<ColumnFill> planPythonStringFill(py::handle column, py::handle dtype, const TypeHint& hint) {
    if (!textHint(hint)) return nullptr;
    PyObjs& objs = ensurePyObjs();
    if (!objs.pdStringDtypeType || !py::type::handle_of(dtype).is(objs.pdStringDtypeType)) return nullptr;
    if (py::str(dtype.attr("storage")).cast<std::string>() != "python") return nullptr;
    ObjectTexts source;
    source.owner = objs.numpyModule.attr("asarray")(column.attr("array"));
    source.na = dtype.attr("na_value");
    if (!arrayLayout(source.owner, source.base, source.stride, source.n)) return nullptr;
    if (!py::object(source.owner.attr("dtype")).equal(objs.npObjectDtype)) return nullptr;
    if (source.n != static_cast<std::int64_t>(py::len(column))) return nullptr;
    return makeTextFill(std::move(source), hint, false);
}

// A pandas str column stored by pyarrow, or a pyarrow utf8 column, read through the Arrow C
// data interface.
std::unique_ptr<ColumnFill> planArrowStringFill(py::handle column, py::handle dtype, const TypeHint& hint) {
    if (!textHint(hint)) return nullptr;
    PyObjs& objs = ensurePyObjs();
    if (!objs.pyarrowImported) return nullptr;
    if (objs.pdStringDtypeType && py::type::handle_of(dtype).is(objs.pdStringDtypeType)) {
        const std::string storage = py::str(dtype.attr("storage")).cast<std::string>();
        if (storage.rfind("pyarrow", 0) != 0) return nullptr;
    } else if (objs.pandasAtLeast_2_0 && objs.pdArrowDtypeType && py::isinstance(dtype, objs.pdArrowDtypeType)) {
        // Only utf8: other text types are refused by the serial route, which raises that.
        if (!objs.paUtf8 || !py::object(dtype.attr("pyarrow_dtype")).equal(objs.paUtf8)) return nullptr;
    } else {
        return nullptr;
    }
    py::object values = column.attr("array");
    if (!py::hasattr(values, "__arrow_array__")) return nullptr;
    py::object arrow = values.attr("__arrow_array__")();
    py::list chunks;
    if (py::hasattr(arrow, "chunks")) chunks = py::list(arrow.attr("chunks"));
    else chunks.append(arrow);
    ArrowTexts source;
    for (py::handle chunk : chunks) {
        if (!py::hasattr(chunk, "__arrow_c_array__")) return nullptr;
        py::tuple capsules = chunk.attr("__arrow_c_array__")();
        source.owners.emplace_back(py::reinterpret_borrow<py::object>(chunk));
        source.owners.emplace_back(capsules);
        auto* schema = static_cast<CArrowSchema*>(PyCapsule_GetPointer(capsules[0].ptr(), "arrow_schema"));
        auto* array = static_cast<CArrowArray*>(PyCapsule_GetPointer(capsules[1].ptr(), "arrow_array"));
        if (schema == nullptr || array == nullptr) throw py::error_already_set();
        const std::string format = schema->format != nullptr ? schema->format : "";
        if ((format != "u" && format != "U") || array->n_buffers != 3 || array->length < 0) return nullptr;
        if (array->length == 0) continue;
        ArrowTexts::Chunk piece{};
        piece.start = source.n;
        piece.length = array->length;
        piece.offset = array->offset;
        piece.validity = array->null_count == 0 ? nullptr : static_cast<const std::uint8_t*>(array->buffers[0]);
        piece.offsets = array->buffers[1];
        piece.wide = format == "U";
        piece.data = static_cast<const char*>(array->buffers[2]);
        if (piece.offsets == nullptr) return nullptr;
        source.chunks.push_back(piece);
        source.n += array->length;
    }
    if (source.n == 0 || source.n > INT_MAX || source.n != static_cast<std::int64_t>(py::len(column))) return nullptr;
    return makeTextFill(std::move(source), hint, false);
}

// A numeric column's values, given as a numpy array, copied as they are.
std::unique_ptr<ColumnFill> planNumericArray(py::object array, const TypeHint& natural, const TypeHint& given) {
    PyObjs& objs = ensurePyObjs();
    if (!given.isUnknown() && (given.type != natural.type || given.hasScale())) return nullptr;
    const char* data = nullptr;
    std::int64_t stride = 0;
    std::int64_t n = 0;
    if (!arrayLayout(array, data, stride, n)) return nullptr;
    py::object own_dtype = array.attr("dtype");
    if (!own_dtype.attr("isnative").cast<bool>()) return nullptr;
    const char kind = own_dtype.attr("kind").cast<std::string>()[0];
    const int size = own_dtype.attr("itemsize").cast<int>();
    const int type = natural.type;
    auto make = [&](auto zero) -> std::unique_ptr<ColumnFill> {
        using T = decltype(zero);
        return std::make_unique<NumericFill<T>>(array, data, stride, n, type);
    };
    if (kind == 'b' && size == 1 && type == kva::DT_BOOL) return make(char{});
    if (kind == 'i') {
        if (size == 1 && type == kva::DT_CHAR) return make(char{});
        if (size == 2 && type == kva::DT_SHORT) return make(short{});
        if (size == 4 && type == kva::DT_INT) return make(int{});
        if (size == 8 && type == kva::DT_LONG) return make(0LL);
    }
    if (kind == 'f') {
        if (size == 4 && type == kva::DT_FLOAT) return make(0.0f);
        if (size == 8 && type == kva::DT_DOUBLE) return make(0.0);
    }
    if (kind == 'M' && size == 8) {
        // Only the units stored as they are: the others are scaled and range-checked.
        py::tuple unit = objs.numpyModule.attr("datetime_data")(own_dtype);
        const std::string name = unit[0].cast<std::string>();
        if (unit[1].cast<long long>() != 1) return nullptr;
        if ((name == "ns" && type == kva::DT_NANOTIMESTAMP) || (name == "ms" && type == kva::DT_TIMESTAMP)) {
            return make(0LL);
        }
    }
    return nullptr;
}

std::unique_ptr<ColumnFill> planNumericFill(py::handle column, py::handle dtype, const TypeHint& given) {
    PyObjs& objs = ensurePyObjs();
    const bool arrow_capable = objs.pandasAtLeast_2_0 && objs.pyarrowImported;
    bool is_arrow = false;
    bool is_extension = false;
    const TypeHint natural = numpyDtypeToTypeHint(dtype, is_arrow, is_extension, arrow_capable);
    if (is_arrow || is_extension) return nullptr;
    return planNumericArray(column.attr("to_numpy")(), natural, given);
}

std::atomic<bool> serial_only{false};

}  // namespace

void setSerialOnly(bool on) { serial_only.store(on); }

bool serialOnly() { return serial_only.load(); }

std::unique_ptr<ColumnFill> planColumnFill(py::handle column, const TypeHint& hint) {
    PyObjs& objs = ensurePyObjs();
    if (hint.isArray() || serialOnly()) return nullptr;
    // Anything unexpected while planning is left to the element-wise path, which raises it
    // in its own turn.
    try {
        if (!py::isinstance(column, objs.seriesType) && !py::isinstance(column, objs.indexType)) return nullptr;
        py::object dtype = column.attr("dtype");
        if (dtype.equal(objs.npObjectDtype)) return planObjectFill(column, hint);
        if (std::unique_ptr<ColumnFill> fill = planArrowStringFill(column, dtype, hint)) return fill;
        if (std::unique_ptr<ColumnFill> fill = planPythonStringFill(column, dtype, hint)) return fill;
        return planNumericFill(column, dtype, hint);
    } catch (py::error_already_set& error) {
        // An interrupt is not the column's business.
        if (!error.matches(PyExc_Exception)) throw;
        return nullptr;
    } catch (std::exception&) {
        return nullptr;
    }
}

namespace {

// A numpy str array; the no-hint case only where the dtype's own type is STRING.
std::unique_ptr<ColumnFill> planFixedTextFill(py::handle array, py::handle dtype, const TypeHint& hint) {
    if (!textHint(hint) || !dtype.attr("isnative").cast<bool>()) return nullptr;
    if (hint.isUnknown()) {
        bool is_arrow = false;
        bool is_extension = false;
        if (numpyDtypeToTypeHint(dtype, is_arrow, is_extension, false).type != kva::DT_STRING) return nullptr;
    }
    FixedTexts source;
    source.owner = py::reinterpret_borrow<py::object>(array);
    source.width = dtype.attr("itemsize").cast<std::int64_t>() / 4;
    if (source.width <= 0 || !arrayLayout(source.owner, source.base, source.stride, source.n)) return nullptr;
    return makeTextFill(std::move(source), hint, false);
}

}  // namespace

std::unique_ptr<ColumnFill> planArrayFill(py::handle array, const TypeHint& hint) {
    PyObjs& objs = ensurePyObjs();
    if (hint.isArray() || serialOnly()) return nullptr;
    // Subclasses (masked arrays among them) may mean more than their buffer says.
    if (Py_TYPE(array.ptr()) != reinterpret_cast<PyTypeObject*>(objs.ndarrayType.ptr())) return nullptr;
    try {
        py::object dtype = array.attr("dtype");
        if (dtype.equal(objs.npObjectDtype)) return planObjectFill(array, hint);
        if (dtype.attr("kind").cast<std::string>() == "U") return planFixedTextFill(array, dtype, hint);
        bool is_arrow = false;
        bool is_extension = false;
        const TypeHint natural = numpyDtypeToTypeHint(dtype, is_arrow, is_extension, false);
        return planNumericArray(py::reinterpret_borrow<py::object>(array), natural, hint);
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_Exception)) throw;
        return nullptr;
    } catch (std::exception&) {
        return nullptr;
    }
}

kva::ConstantSP fillAlone(py::handle values, const TypeHint& hint, bool is_array) {
    std::vector<std::unique_ptr<ColumnFill>> fills;
    fills.push_back(is_array ? planArrayFill(values, hint) : planColumnFill(values, hint));
    if (!fills.front()) return kva::ConstantSP();
    return fillColumns(fills).front();
}

std::vector<kva::ConstantSP> fillColumns(const std::vector<std::unique_ptr<ColumnFill>>& fills) {
    std::vector<std::pair<ColumnFill*, std::size_t>> tasks;
    std::int64_t rows = 0;
    for (const auto& fill : fills) {
        if (!fill) continue;
        rows += fill->rows();
        for (std::size_t p = 0; p < fill->firstPieces(); ++p) tasks.emplace_back(fill.get(), p);
    }
    // A thread is worth starting for some tens of thousands of values, not for a few.
    const int threads = static_cast<int>(std::min<std::int64_t>(rows / ROWS_PER_THREAD + 1, kva::parallel::workerLimit()));
    kva::parallel::run(tasks.size(), [&](std::size_t t) { tasks[t].first->firstPiece(tasks[t].second); }, threads);
    tasks.clear();
    for (const auto& fill : fills) {
        if (!fill) continue;
        fill->between();
        for (std::size_t p = 0; p < fill->secondPieces(); ++p) tasks.emplace_back(fill.get(), p);
    }
    kva::parallel::run(tasks.size(), [&](std::size_t t) { tasks[t].first->secondPiece(tasks[t].second); }, threads);
    std::vector<kva::ConstantSP> results;
    results.reserve(fills.size());
    for (const auto& fill : fills) results.push_back(fill ? fill->result() : kva::ConstantSP());
    return results;
}

}  // namespace converter
