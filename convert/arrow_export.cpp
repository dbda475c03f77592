// Text columns to pandas Series backed by Arrow string arrays.
//
// pandas' default string dtype keeps its text in one Arrow large_string array, so a STRING
// or SYMBOL column is written straight into the offsets and data buffers of that array
// instead of as one Python str per element that pandas would then encode again. The fills
// run without the interpreter lock and split big vectors over a few threads: a first pass
// sums the byte lengths of each part, the buffers are allocated once, and a second pass
// writes offsets and bytes and checks that they are UTF-8. Big buffers come from the engine's
// huge-page allocator, which makes their first touch cheap. Anything else this route cannot
// reproduce exactly (invalid UTF-8, unknown symbol indexes, other pandas set-ups) returns
// an empty object and leaves the column to the object-array route.
//
// Results: the same dtype and values as pandas.Series(object array) under pandas 3 with
// pyarrow; STRING's null is the empty string there too, so no element is missing.
#include "convert/arrow_export.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "convert/py_objs.h"
#include "kva/core/memory.h"
#include "kva/core/constant.h"
#include "kva/core/parallel.h"
#include "kva/core/kelva_string.h"
#include "kva/vector/string_vector.h"
#include "kva/vector/symbol_base.h"

namespace py = pybind11;

namespace converter {

namespace {

using Offset = std::int64_t;

// Elements per block: the unit of engine reads and of the UTF-8 check.
constexpr int BLOCK = 4096;
// Fewest elements worth a thread of their own.
constexpr kva::INDEX MIN_PER_PART = 1 << 16;
constexpr unsigned MAX_PARTS = 8;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

bool isAscii(const unsigned char* s, std::size_t n) {
    std::uint64_t acc = 0;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        std::uint64_t w[4];
        std::memcpy(w, s + i, 32);
        acc |= w[0] | w[1] | w[2] | w[3];
    }
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        acc |= w;
    }
    if ((acc & HIGH_BITS) != 0) return false;
    unsigned char tail = 0;
    for (; i < n; ++i) tail |= s[i];
    return (tail & 0x80) == 0;
}

// Strict UTF-8 as Python's decoder takes it: no overlong forms, surrogates or code points
// past U+10FFFF.
bool isUtf8(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, s + i, 8);
            if ((w & HIGH_BITS) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
        } else if (c < 0xC2) {
            return false;
        } else if (c < 0xE0) {
            if (n - i < 2 || (s[i + 1] & 0xC0) != 0x80) return false;
            i += 2;
        } else if (c < 0xF0) {
            if (n - i < 3) return false;
            const unsigned c1 = s[i + 1];
            if ((c1 & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80) return false;
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return false;
            i += 3;
        } else if (c < 0xF5) {
            if (n - i < 4) return false;
            const unsigned c1 = s[i + 1];
            if ((c1 & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80 || (s[i + 3] & 0xC0) != 0x80) return false;
            if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

// Every text of elements [first, last) is UTF-8; their bytes were just written to data at
// off[first] .. end. A text is checked alone once the block has a non-ASCII byte: two
// invalid halves can make a valid whole.
bool blockIsUtf8(const unsigned char* data, const Offset* off, kva::INDEX first, kva::INDEX last, Offset end) {
    if (isAscii(data + off[first], static_cast<std::size_t>(end - off[first]))) return true;
    for (kva::INDEX i = first; i < last; ++i) {
        const Offset stop = i + 1 < last ? off[i + 1] : end;
        if (!isUtf8(data + off[i], static_cast<std::size_t>(stop - off[i]))) return false;
    }
    return true;
}

int partsFor(kva::INDEX n) {
    const auto cores = static_cast<unsigned>(std::min<int>(static_cast<int>(MAX_PARTS), kva::parallel::workerLimit()));
    return static_cast<int>(std::max<kva::INDEX>(1, std::min<kva::INDEX>(cores, n / MIN_PER_PART)));
}

kva::INDEX partBegin(kva::INDEX n, int parts, int part) {
    return n / parts * part + std::min<kva::INDEX>(part, n % parts);
}

// Run work(part) for every part on up to parts threads, the calling one included.
template <class Work>
void runParts(int parts, Work work) {
    kva::parallel::run(static_cast<std::size_t>(parts), [&](std::size_t part) { work(static_cast<int>(part)); }, parts);
}

// The buffers of one large_string array: offsets (n + 1) and data.
struct ArrowText {
    py::object offsets;
    py::object data;
    Offset* off = nullptr;
    unsigned char* bytes = nullptr;
};

struct Block {
    void* start;
    std::size_t granted;
};

// A pyarrow Buffer of bytes, writable at address. Big ones come from the engine's allocator
// (huge-page advised, 2 MiB aligned): the first touch of fresh small pages on every thread
// otherwise costs several times the fill.
py::object newBuffer(const py::module_& pa, std::size_t bytes, void*& address) {
    if (bytes >= kva::memory::LARGE_BUFFER_BYTES) {
        std::size_t granted = 0;
        void* start = kva::memory::allocate(bytes, granted);
        if (start == nullptr) throw std::bad_alloc();
        auto* block = new (std::nothrow) Block{start, granted};
        py::capsule owner;
        try {
            if (block == nullptr) throw std::bad_alloc();
            owner = py::capsule(block, [](void* held) {
                auto* b = static_cast<Block*>(held);
                kva::memory::release(b->start, b->granted);
                delete b;
            });
        } catch (...) {
            kva::memory::release(start, granted);
            delete block;
            throw;
        }
        // From here the capsule owns the block, also when pyarrow fails.
        address = start;
        return pa.attr("foreign_buffer")(reinterpret_cast<std::uintptr_t>(start), bytes, py::arg("base") = owner);
    }
    py::object buffer = pa.attr("allocate_buffer")(bytes);
    address = reinterpret_cast<void*>(buffer.attr("address").cast<std::uintptr_t>());
    return buffer;
}

ArrowText allocate(const py::module_& pa, kva::INDEX n, Offset total) {
    ArrowText out;
    void* address = nullptr;
    out.offsets = newBuffer(pa, sizeof(Offset) * static_cast<std::size_t>(n + 1), address);
    out.off = static_cast<Offset*>(address);
    out.data = newBuffer(pa, static_cast<std::size_t>(total), address);
    out.bytes = static_cast<unsigned char*>(address);
    return out;
}

// The byte count of each part and, once summed, the offset each part starts at.
struct Plan {
    int parts = 1;
    std::vector<Offset> start;  // parts + 1 entries

    Offset total() const { return start.back(); }
    void sum() {
        Offset run = 0;
        for (int p = 0; p < parts; ++p) {
            const Offset bytes = start[p];
            start[p] = run;
            run += bytes;
        }
        start[parts] = run;
    }
};

// Write the texts of elements [first, last) from position pos (left past the last one),
// block by block, checking each block for UTF-8 unless the texts are known to be valid.
// cell(i) is element i's KelvaString: a short text is copied as its whole 24-byte cell
// when that stays inside the part's own bytes (up to end); the next text overwrites the
// excess.
template <class Cell>
bool fillCells(kva::INDEX first, kva::INDEX last, Offset& pos, Offset end, Offset* off, unsigned char* data,
               bool check, Cell cell) {
    for (kva::INDEX block = first; block < last; block += BLOCK) {
        const kva::INDEX stop = std::min<kva::INDEX>(last, block + BLOCK);
        for (kva::INDEX i = block; i < stop; ++i) {
            const kva::KelvaString& text = cell(i);
            const std::size_t len = text.size();
            off[i] = pos;
            if (text.isShort() && pos + static_cast<Offset>(sizeof(kva::KelvaString)) <= end) {
                std::memcpy(data + pos, text.bytes(), sizeof(kva::KelvaString));
            } else if (len != 0) {
                std::memcpy(data + pos, text.data(), len);
            }
            pos += static_cast<Offset>(len);
        }
        if (check && !blockIsUtf8(data, off, block, stop, pos)) return false;
    }
    return true;
}

// STRING held as KelvaString cells.
class CellSource {
public:
    explicit CellSource(const kva::KelvaString* cells) : cells_(cells) {}

    Offset bytes(kva::INDEX first, kva::INDEX last) const {
        Offset sum = 0;
        for (kva::INDEX i = first; i < last; ++i) sum += static_cast<Offset>(cells_[i].size());
        return sum;
    }

    bool fill(kva::INDEX first, kva::INDEX last, Offset pos, Offset end, Offset* off, unsigned char* data) const {
        return fillCells(first, last, pos, end, off, data, true,
                         [this](kva::INDEX i) -> const kva::KelvaString& { return cells_[i]; });
    }

private:
    const kva::KelvaString* cells_;
};

// SYMBOL indexes read in blocks. An index that is not a symbol of the table makes sum()
// return -1, which stops the route (the object route then gives its own result or error).
class SymbolIndexes {
public:
    SymbolIndexes(const kva::Constant* vector, int symbols) : vector_(vector), symbols_(symbols) {}

    // Sum length(k) over the indexes k of [first, last); -1 when some index is refused.
    template <class Length>
    Offset sum(kva::INDEX first, kva::INDEX last, Length length) const {
        Offset sum = 0;
        std::vector<int> buffer(BLOCK);
        for (kva::INDEX block = first; block < last; block += BLOCK) {
            const int count = static_cast<int>(std::min<kva::INDEX>(BLOCK, last - block));
            const int* index = vector_->getIntConst(block, count, buffer.data());
            for (int j = 0; j < count; ++j) {
                const auto k = static_cast<unsigned>(index[j]);
                if (k >= symbols_) return -1;
                const Offset len = length(k);
                if (len < 0) return -1;
                sum += len;
            }
        }
        return sum;
    }

    const int* read(kva::INDEX start, int count, int* buffer) const { return vector_->getIntConst(start, count, buffer); }

private:
    const kva::Constant* vector_;
    unsigned symbols_;
};

// SYMBOL: every element copies its symbol's cell. A table of at most a quarter of the
// column's length is measured and checked for UTF-8 once, symbol by symbol, so the passes
// over the elements read a compact length array and check nothing; a bigger table is read
// only where the column points and checked per block like STRING.
class SymbolSource {
public:
    SymbolSource(const kva::Constant* vector, const kva::SymbolBase& base, kva::INDEX n)
        : indexes_(vector, base.size()), base_(base) {
        const int m = base.size();
        if (m > n / 4) return;
        length_.resize(static_cast<std::size_t>(m));
        const int parts = partsFor(m);
        runParts(parts, [&](int p) {
            for (auto i = static_cast<int>(partBegin(m, parts, p)); i < partBegin(m, parts, p + 1); ++i) {
                const kva::KelvaString& symbol = base.symbolAt(i);
                const auto* text = reinterpret_cast<const unsigned char*>(symbol.data());
                // An invalid symbol refuses the route only when the column uses it.
                length_[i] = symbol.size() <= INT_MAX && isUtf8(text, symbol.size()) ? static_cast<int>(symbol.size()) : -1;
            }
        });
    }

    Offset bytes(kva::INDEX first, kva::INDEX last) const {
        if (length_.empty()) {
            return indexes_.sum(first, last, [this](unsigned k) {
                return static_cast<Offset>(base_.symbolAt(static_cast<int>(k)).size());
            });
        }
        return indexes_.sum(first, last, [this](unsigned k) { return static_cast<Offset>(length_[k]); });
    }

    bool fill(kva::INDEX first, kva::INDEX last, Offset pos, Offset end, Offset* off, unsigned char* data) const {
        // bytes() has checked every index.
        std::vector<int> buffer(BLOCK);
        for (kva::INDEX block = first; block < last; block += BLOCK) {
            const int count = static_cast<int>(std::min<kva::INDEX>(BLOCK, last - block));
            const int* index = indexes_.read(block, count, buffer.data());
            auto cell = [&](kva::INDEX i) -> const kva::KelvaString& { return base_.symbolAt(index[i - block]); };
            if (!fillCells(block, block + count, pos, end, off, data, length_.empty(), cell)) return false;
        }
        return true;
    }

private:
    SymbolIndexes indexes_;
    const kva::SymbolBase& base_;
    // Filled only for a table measured up front.
    std::vector<int> length_;
};

// pandas' inferred string dtype when it is the Arrow-backed one, else an empty object.
py::object arrowStringDtype(PyObjs& objs) {
    if (!objs.pyarrowImported) return py::object();
    // pandas does not change within a process; the interpreter lock guards the flag.
    static int pandas_3 = -1;
    if (pandas_3 < 0) pandas_3 = isVersionAtLeast(objs.pandasModule, "3.0.0") ? 1 : 0;
    if (pandas_3 == 0) return py::object();
    py::module_ config = py::module_::import("pandas._config");
    if (!py::hasattr(config, "using_string_dtype") || !config.attr("using_string_dtype")().cast<bool>()) {
        return py::object();
    }
    // What inference gives a column of str (pandas' own choice of storage).
    py::object dtype = objs.pandasModule.attr("StringDtype")(py::arg("na_value") = objs.numpyModule.attr("nan"));
    if (py::str(dtype.attr("storage")).cast<std::string>() != "pyarrow") return py::object();
    return dtype;
}

template <class Source>
py::object fillSeries(PyObjs& objs, const py::object& dtype, const Source& source, kva::INDEX n) {
    py::module_ pa = py::reinterpret_borrow<py::module_>(objs.pyarrowModule);
    Plan plan;
    plan.parts = partsFor(n);
    plan.start.assign(static_cast<std::size_t>(plan.parts) + 1, 0);
    bool usable = true;
    {
        py::gil_scoped_release unlocked;
        runParts(plan.parts, [&](int p) {
            plan.start[p] = source.bytes(partBegin(n, plan.parts, p), partBegin(n, plan.parts, p + 1));
        });
        for (int p = 0; p < plan.parts; ++p) usable &= plan.start[p] >= 0;
    }
    if (!usable) return py::object();
    plan.sum();

    ArrowText text = allocate(pa, n, plan.total());
    std::atomic<bool> utf8{true};
    {
        py::gil_scoped_release unlocked;
        runParts(plan.parts, [&](int p) {
            if (!source.fill(partBegin(n, plan.parts, p), partBegin(n, plan.parts, p + 1), plan.start[p],
                             plan.start[p + 1], text.off, text.bytes)) {
                utf8.store(false, std::memory_order_relaxed);
            }
        });
        text.off[n] = plan.total();
    }
    if (!utf8.load()) return py::object();

    py::list buffers;
    buffers.append(py::none());
    buffers.append(text.offsets);
    buffers.append(text.data);
    py::object array = pa.attr("Array").attr("from_buffers")(objs.paLargeUtf8, n, buffers, py::arg("null_count") = 0);
    py::list chunks;
    chunks.append(array);
    py::object chunked = pa.attr("chunked_array")(chunks, py::arg("type") = objs.paLargeUtf8);
    py::object values = dtype.attr("construct_array_type")()(chunked, py::arg("dtype") = dtype);
    return objs.seriesType(values, py::arg("copy") = false);
}

}  // namespace

py::object textColumnToPandas(const kva::ConstantSP& vector) {
    if (vector.isNull() || !vector->isVector()) return py::object();
    const int type = vector->getType();
    if (type != kva::DT_STRING && type != kva::DT_SYMBOL) return py::object();
    const kva::INDEX n = vector->size();
    // pandas keeps an empty column of objects as object dtype.
    if (n <= 0) return py::object();

    PyObjs& objs = ensurePyObjs();
    py::object dtype = arrowStringDtype(objs);
    if (!dtype) return py::object();

    kva::ConstantSP held = vector;
    if (type == kva::DT_SYMBOL) {
        kva::SymbolBaseSP base = held->getSymbolBase();
        if (base.isNull()) return py::object();
        std::unique_ptr<SymbolSource> source;
        {
            py::gil_scoped_release unlocked;
            source = std::make_unique<SymbolSource>(held.get(), *base, n);
        }
        return fillSeries(objs, dtype, *source, n);
    }
    if (const auto* strings = dynamic_cast<const kva::StringVector*>(held.get())) {
        return fillSeries(objs, dtype, CellSource(static_cast<const kva::KelvaString*>(strings->getDataArray())), n);
    }
    // Other STRING vectors (views) keep the object route.
    return py::object();
}

}  // namespace converter
