// Unmarshalling: values rebuilt from untrusted bytes.
//
// Rules that keep hostile input harmless:
// - every count is checked before anything is sized by it: never negative, and on a memory
//   stream never more elements than the bytes left could encode;
// - on other streams memory grows with the bytes that actually arrive, never in one step
//   sized by a count;
// - nesting is limited to MARSHAL_MAX_DEPTH;
// - type and form codes are looked up by switch, never used as table indexes;
// - nothing read is ever evaluated, and functions, code and handles are never built.
// Engine constructors that refuse what they are given (a bad scale, mismatched columns) are
// caught around the one call and reported as CORRUPT.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "kva/container/dictionary.h"
#include "kva/container/set.h"
#include "kva/container/table.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/vector/any_vector.h"
#include "kva/vector/array_vector.h"
#include "kva/vector/matrix.h"
#include "kva/vector/pair.h"
#include "kva/vector/string_vector.h"
#include "kva/vector/symbol_base.h"
#include "marshal_codec_internal.h"

namespace kva::marshal_detail {

namespace {

// Elements read per step when building a vector piece by piece.
constexpr INDEX RUN = 4096;
// Largest first allocation of a fixed-width block on a stream of unknown length.
constexpr std::size_t FIRST_BLOCK_BYTES = std::size_t{1} << 20;

// Rebuilds engine values from the marshalled byte layout. readValue and readBody put a short-lived
// Reader around the stream and turn allocation failure into TOO_LARGE. Reader::value reads the
// two-byte flag and dispatches on its form; each form reader reads and checks its counts and
// builds its elements through elements(), which picks a layout by the type's Kind. Fixed-width
// data is read straight into a block that a vector adopts, strings and symbols are read in runs of
// RUN, and nested values recurse with depth + 1. Every read goes through need and every refusal
// throws, so a caller gets either a whole value or a MarshalException, never a partial value.
struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
using Block = std::unique_ptr<void, FreeDeleter>;

// Always throws; [[noreturn]] lets functions such as scalar, elements and body end on a call to it
// without a return.
[[noreturn]] void corrupt(const std::string& what) {
    throw MarshalException(IO_ERR::CORRUPT, "Failed to deserialize: " + what + ".");
}

[[noreturn]] void tooLarge(const std::string& what) {
    throw MarshalException(IO_ERR::TOO_LARGE, "Failed to deserialize: " + what + ".");
}

// Each non-OK stream status becomes a MarshalException that keeps the status, so callers can tell
// a short stream (END_OF_STREAM) from bad data.
void need(IO_ERR status) {
    switch (status) {
        case IO_ERR::OK: return;
        case IO_ERR::END_OF_STREAM:
            throw MarshalException(status, "Failed to deserialize: the data ended before the value did.");
        case IO_ERR::CORRUPT:
            throw MarshalException(status,
                                   "Failed to deserialize: the input stream delivered more bytes than asked for.");
        case IO_ERR::TOO_LARGE: throw MarshalException(status, "Failed to deserialize: a length is too large.");
        default:
            throw MarshalException(status, std::string("Failed to deserialize: the input stream reported ") +
                                               ioErrorName(status) + ".");
    }
}

/// Run an engine call that may refuse its arguments; a refusal means the bytes were wrong.
template <class F>
auto guarded(const char* what, F&& call) -> decltype(call()) {
    try {
        return call();
    } catch (const MarshalException&) {
        throw;
    } catch (const TraceableException& e) {
        corrupt(std::string(what) + ": " + e.what());
    }
}

// Upper bound for a decimal scale by width; any type other than DECIMAL32 and DECIMAL64,
// DECIMAL128 included, gets 38.
int decimalMaxScale(int type) {
    switch (type) {
        case DT_DECIMAL32: return 9;
        case DT_DECIMAL64: return 18;
        default: return 38;
    }
}

// Holds only a reference to the stream; all other state lives on the call stack, so nesting is
// recursion bounded by the depth check.
class Reader {
public:
    explicit Reader(DataInputStream& in) : in_(in) {}

    ConstantSP value(int depth) {
        // Checked on entry with nested values passing depth + 1: a value at depth
        // MARSHAL_MAX_DEPTH is still read, one level deeper is refused.
        if (depth > MARSHAL_MAX_DEPTH)
            corrupt("values are nested deeper than " + std::to_string(MARSHAL_MAX_DEPTH) + " levels");
        std::uint16_t flag = 0;
        need(in_.readUnsignedShort(flag));
        // Example: flag 0x0304 gives form 3 and type 4.
        return body(flag >> 8, flag & 0xFF, depth);
    }

    ConstantSP body(int form, int type, int depth) {
        switch (form) {
            case DF_SCALAR: return scalar(type);
            case DF_VECTOR: return vector(type, depth);
            case DF_PAIR: return pair(type, depth);
            case DF_MATRIX: return matrix(type, depth);
            case DF_SET: return set(type);
            case DF_DICTIONARY: return dictionary(type, depth);
            case DF_TABLE: return table(depth);
            // These forms are known but refused; they differ from unknown numbers only in the
            // message.
            case DF_CHART:
            case DF_CHUNK:
            case DF_SYSOBJ:
            case 10:
            case 11: corrupt("data form " + formText(form) + " is not supported");
            default: corrupt("invalid data form " + std::to_string(form));
        }
    }

private:
    int readInt() {
        int value = 0;
        need(in_.readInt(value));
        return value;
    }

    INDEX readCount(const char* what) {
        int n = readInt();
        // Zero is a valid count; e.g. -1 is refused before anything is sized by it.
        if (n < 0) corrupt(std::string(what) + " " + std::to_string(n) + " is negative");
        return n;
    }

    std::string readText() {
        std::string text;
        need(in_.readString(text));
        return text;
    }

    /// On a memory stream, refuse a count whose elements could not fit in the bytes left.
    void checkFits(INDEX count, std::size_t min_bytes, const std::string& what) {
        // Streams of unknown length and kinds with no minimum width skip this check.
        if (!in_.knowsRemaining() || min_bytes == 0) return;
        const std::size_t left = in_.remaining();
        // Division rather than count * min_bytes avoids overflow: count 1000, min_bytes 4, 3000
        // bytes left gives 3000 / 4 = 750 < 1000, refused.
        if (static_cast<std::size_t>(count) > left / min_bytes)
            corrupt(what + " of " + std::to_string(count) + " elements needs at least " +
                    std::to_string(static_cast<unsigned long long>(count) * min_bytes) + " bytes but " +
                    std::to_string(left) + " remain");
    }

    int readScale(int type) {
        int scale = readInt();
        // The range is inclusive: 0 and the maximum are both accepted; e.g. scale 10 for DECIMAL32
        // is refused.
        if (scale < 0 || scale > decimalMaxScale(type))
            corrupt("scale " + std::to_string(scale) + " is out of range for " + typeText(type));
        return scale;
    }

    // Scalars.

    ConstantSP scalar(int type) {
        switch (kindOf(type)) {
            case Kind::VOID: {
                unsigned char mark = 0;
                need(in_.readUnsignedChar(mark));
                // Only the low three bits may be set: bits 0 and 1 go to the constructor and bit 2
                // calls setNothing; e.g. mark 8 is refused.
                if ((mark & ~7u) != 0) corrupt("invalid VOID mark " + std::to_string(mark));
                auto* value = new Void((mark & 1) != 0, (mark & 2) != 0);
                // Owned by held before setNothing, so the object is released if anything after
                // this throws.
                ConstantSP held(value);
                if ((mark & 4) != 0) value->setNothing(true);
                return held;
            }
            case Kind::BYTE: {
                char c = 0;
                need(in_.readChar(c));
                // Any type other than DT_BOOL that kindOf maps to BYTE becomes a Char.
                return type == DT_BOOL ? ConstantSP(new Bool(c)) : ConstantSP(new Char(c));
            }
            case Kind::SHORT: {
                short v = 0;
                need(in_.readShort(v));
                return ConstantSP(new Short(v));
            }
            case Kind::INT: return intScalar(type, readInt());
            case Kind::LONG: {
                long long v = 0;
                need(in_.readLong(v));
                return longScalar(type, v);
            }
            case Kind::FLOAT: {
                float v = 0;
                need(in_.readFloat(v));
                return ConstantSP(new Float(v));
            }
            case Kind::DOUBLE: {
                double v = 0;
                need(in_.readDouble(v));
                return ConstantSP(new Double(v));
            }
            case Kind::TEXT:
            // A symbol scalar has the same layout as a string; only its type code differs.
            case Kind::SYMBOL: return ConstantSP(new String(readText(), static_cast<DATA_TYPE>(type)));
            case Kind::BYTES16: {
                unsigned char bytes[16];
                need(in_.read(reinterpret_cast<char*>(bytes), 16));
                return bytesScalar(type, bytes);
            }
            case Kind::DURATION: {
                int unit = readInt();
                int length = readInt();
                // Both ints are consumed before the check; the unit must lie from DU_NS to
                // DU_BUSINESS_DAY inclusive, and length is not checked.
                if (unit < DU_NS || unit > DU_BUSINESS_DAY) corrupt("invalid duration unit " + std::to_string(unit));
                return ConstantSP(new Duration(static_cast<DURATION_UNIT>(unit), length));
            }
            case Kind::DECIMAL32: return decimalScalar<int>(type);
            case Kind::DECIMAL64: return decimalScalar<long long>(type);
            case Kind::DECIMAL128: return decimalScalar<__int128>(type);
            case Kind::ANY:
            // These kinds have no scalar layout and fall through to the error below.
            case Kind::NONE: break;
        }
        corrupt("a SCALAR can't be of type " + typeText(type));
    }

    // Any INT-kind type not listed here is built as a plain Int.
    static ConstantSP intScalar(int type, int v) {
        switch (type) {
            case DT_DATE: return ConstantSP(new Date(v));
            case DT_MONTH: return ConstantSP(new Month(v));
            case DT_TIME: return ConstantSP(new Time(v));
            case DT_MINUTE: return ConstantSP(new Minute(v));
            case DT_SECOND: return ConstantSP(new Second(v));
            case DT_DATETIME: return ConstantSP(new DateTime(v));
            case DT_DATEHOUR: return ConstantSP(new DateHour(v));
            default: return ConstantSP(new Int(v));
        }
    }

    // Any LONG-kind type not listed here is built as a plain Long.
    static ConstantSP longScalar(int type, long long v) {
        switch (type) {
            case DT_TIMESTAMP: return ConstantSP(new Timestamp(v));
            case DT_NANOTIME: return ConstantSP(new NanoTime(v));
            case DT_NANOTIMESTAMP: return ConstantSP(new NanoTimestamp(v));
            default: return ConstantSP(new Long(v));
        }
    }

    // Any BYTES16 type not listed here is built as an Int128.
    static ConstantSP bytesScalar(int type, const unsigned char* bytes) {
        switch (type) {
            case DT_UUID: return ConstantSP(new Uuid(bytes));
            case DT_IPADDR: return ConstantSP(new IPAddr(bytes));
            case DT_COMPLEX: return ConstantSP(new Complex(bytes));
            case DT_POINT: return ConstantSP(new Point(bytes));
            default: return ConstantSP(new Int128(bytes));
        }
    }

    template <class T>
    ConstantSP decimalScalar(int type) {
        // The scale comes first, then the raw units in host byte layout.
        const int scale = readScale(type);
        T raw;
        need(in_.read(reinterpret_cast<char*>(&raw), sizeof(T)));
        // The Decimal constructor may reject the scale and raw pair; guarded reports that as
        // CORRUPT.
        return guarded("invalid decimal", [&] { return ConstantSP(new Decimal<T>(scale, raw)); });
    }

    // Element blocks.

    /// count units of width bytes into a malloc'd block that grows only as bytes arrive.
    Block fixedBlock(INDEX count, std::size_t width) {
        // Example on a stream of unknown length, 3 MiB in total: the block starts at 1 MiB, is
        // filled, then grows to 2 MiB and then to 3 MiB, each step reading only the new part, so
        // the memory held is at most twice what has arrived.
        const std::size_t total = static_cast<std::size_t>(count) * width;
        std::size_t capacity = in_.knowsRemaining() ? total : std::min(total, FIRST_BLOCK_BYTES);
        // At least 1 byte, so that an empty request is not taken for a failed malloc.
        Block block(std::malloc(std::max<std::size_t>(capacity, 1)));
        if (!block) tooLarge("no memory for " + std::to_string(total) + " bytes");
        std::size_t got = 0;
        while (got < total) {
            if (got == capacity) {
                capacity = std::min(total, capacity * 2);
                void* grown = std::realloc(block.get(), capacity);
                if (grown == nullptr) tooLarge("no memory for " + std::to_string(total) + " bytes");
                // realloc has already freed or moved the old block, so the old pointer is
                // released, not freed, before the new one is adopted; otherwise it would be freed
                // twice.
                block.release();
                block.reset(grown);
            }
            const std::size_t n = capacity - got;
            // Asks for the whole free part at once; a short stream surfaces through need as
            // END_OF_STREAM.
            need(in_.read(static_cast<char*>(block.get()) + got, n));
            got += n;
        }
        return block;
    }

    /// A vector of type over count units of width bytes (the block is handed over).
    VectorSP adopt(int type, INDEX count, std::size_t width, int scale) {
        // An empty vector is built without reading or allocating a block.
        if (count == 0)
            return guarded("invalid vector", [&] { return VectorSP(Util::createVector(type, 0, 0, true, scale)); });
        Block block = fixedBlock(count, width);
        Vector* vector = guarded("invalid vector", [&] {
            // On success the vector owns the block, so it is released from Block below; if the
            // call throws or returns null, Block still frees it.
            return Util::createVector(type, count, count, true, scale, block.get(), nullptr, 0, false);
        });
        if (vector == nullptr) corrupt("a vector of type " + typeText(type) + " can't be built");
        block.release();
        return VectorSP(vector);
    }

    /// count elements of type: the shared body of vectors, pairs, matrices, sets and array values.
    VectorSP elements(int type, INDEX count, int depth, const char* what) {
        const Kind kind = kindOf(type);
        // Checked before anything is read or allocated for the elements.
        checkFits(count, minElementBytes(kind), std::string("a ") + what);
        switch (kind) {
            case Kind::VOID: return VectorSP(Util::createVector(DT_VOID, count, count));
            case Kind::BYTE: return adopt(type, count, 1, 0);
            case Kind::SHORT: return adopt(type, count, 2, 0);
            case Kind::INT:
            case Kind::FLOAT: return adopt(type, count, 4, 0);
            case Kind::LONG:
            case Kind::DOUBLE: return adopt(type, count, 8, 0);
            case Kind::BYTES16: return adopt(type, count, 16, 0);
            case Kind::DECIMAL32: {
                const int scale = readScale(type);
                // The scale's 4 bytes are gone now, so the count is checked again against what is
                // left, using the full unit width.
                checkFits(count, 4, std::string("a ") + what);
                return adopt(type, count, 4, scale);
            }
            case Kind::DECIMAL64: {
                const int scale = readScale(type);
                checkFits(count, 8, std::string("a ") + what);
                return adopt(type, count, 8, scale);
            }
            case Kind::DECIMAL128: {
                const int scale = readScale(type);
                checkFits(count, 16, std::string("a ") + what);
                return adopt(type, count, 16, scale);
            }
            case Kind::TEXT: return texts(type, count);
            case Kind::SYMBOL: return symbols(count, what);
            case Kind::ANY: {
                std::vector<ConstantSP> items;
                // Reserves at most RUN so that a large count costs memory only as values arrive;
                // each element is a whole flagged value one level deeper.
                items.reserve(static_cast<std::size_t>(std::min(count, RUN)));
                for (INDEX i = 0; i < count; ++i) items.push_back(value(depth + 1));
                return VectorSP(new AnyVector(std::move(items)));
            }
            case Kind::DURATION:
            case Kind::NONE: break;
        }
        corrupt(std::string("a ") + what + " can't hold elements of type " + typeText(type));
    }

    /// Read n strings into views: a memory stream's bytes are viewed in place; other streams'
    /// are copied into spill (reserved for n, so earlier views stay put), since the next refill
    /// reuses their buffer. Valid until the next read.
    void textRun(int n, std::string_view* views, std::vector<std::string>& spill) {
        spill.clear();
        const bool in_place = in_.knowsRemaining();
        for (int i = 0; i < n; ++i) {
            std::uint32_t length = 0;
            // borrow returns a pointer into the stream's buffer when enough bytes are already
            // there, else null; the slower read path handles a length split across refills.
            if (const char* at = in_.borrow(4)) {
                std::memcpy(&length, at, 4);
            } else {
                need(in_.readUnsignedInt(length));
            }
            if (const char* at = in_.borrow(length)) {
                views[i] = in_place ? std::string_view(at, length) : std::string_view(spill.emplace_back(at, length));
                continue;
            }
            // A memory stream holds everything it has: too few bytes left.
            if (in_place) need(in_.skip(length));
            std::string& text = spill.emplace_back();
            readBytesInto(text, length);
            views[i] = text;
        }
    }

    /// length bytes into text, grown piece by piece so that a hostile length costs memory only
    /// as the bytes arrive.
    void readBytesInto(std::string& text, std::size_t length) {
        std::size_t got = 0;
        while (got < length) {
            // Example: a length of 2.5 MiB is read as pieces of 1, 1 and 0.5 MiB, with the string
            // grown before each one.
            const std::size_t piece = std::min<std::size_t>(length - got, FIRST_BLOCK_BYTES);
            text.resize(got + piece);
            need(in_.read(text.data() + got, piece));
            got += piece;
        }
    }

    VectorSP texts(int type, INDEX count) {
        // Sized at once only when checkFits has bounded count by the bytes at hand.
        VectorSP result(Util::createVector(type, 0, in_.knowsRemaining() ? count : std::min(count, RUN)));
        // At least 1 so that the views vector is never empty, and at most RUN.
        const int run_size = static_cast<int>(std::min(std::max(count, 1), RUN));
        std::vector<std::string_view> views(static_cast<std::size_t>(run_size));
        std::vector<std::string> spill;
        spill.reserve(static_cast<std::size_t>(run_size));
        for (INDEX done = 0; done < count;) {
            // Example: count 10000 with RUN 4096 gives runs of 4096, 4096 and 1808.
            const int n = static_cast<int>(std::min(RUN, count - done));
            textRun(n, views.data(), spill);
            // The views stay valid only until the next textRun, so each run is appended before the
            // next one is read.
            if (!result->appendString(views.data(), n)) corrupt("the strings could not be stored");
            done += n;
        }
        return result;
    }

    VectorSP symbols(INDEX count, const char* what) {
        // Layout: the symbol table count, its strings, then count 4-byte indexes into that table.
        const INDEX table_size = readCount("symbol count");
        checkFits(table_size, 4, "a symbol table");
        SymbolBaseSP base(new SymbolBase());
        // numbers[i] becomes the position in base of table string i; it starts at most RUN long
        // and grows run by run.
        std::vector<int> numbers(static_cast<std::size_t>(std::min(table_size, RUN)));
        {
            const int run_size = static_cast<int>(std::min(std::max(table_size, 1), RUN));
            std::vector<std::string_view> views(static_cast<std::size_t>(run_size));
            std::vector<std::string> spill;
            spill.reserve(static_cast<std::size_t>(run_size));
            for (INDEX done = 0; done < table_size;) {
                const int n = static_cast<int>(std::min(RUN, table_size - done));
                textRun(n, views.data(), spill);
                if (numbers.size() < static_cast<std::size_t>(done + n)) numbers.resize(static_cast<std::size_t>(done + n));
                base->findOrInsert(views.data(), n, numbers.data() + done);
                done += n;
            }
        }
        // Checked after the table, whose bytes have been consumed by then.
        checkFits(count, 4, std::string("a ") + what);
        if (count == 0) return VectorSP(createSymbolVector(base, 0, 0));
        // The index block in one read (grown as bytes arrive on a stream of unknown length),
        // checked and turned into positions of base in place.
        Block block = fixedBlock(count, sizeof(int));
        int* indexes = static_cast<int*>(block.get());
        for (INDEX i = 0; i < count; ++i) {
            const int local = indexes[i];
            // Each index must lie in [0, table_size): e.g. with 3 symbols, index 3 or -1 is
            // refused.
            if (local < 0 || local >= table_size)
                corrupt("symbol index " + std::to_string(local) + " is outside a table of " +
                        std::to_string(table_size) + " symbols");
            // Rewritten in place from a table index to a position in base, so the block is passed
            // to appendInt as it is.
            indexes[i] = numbers[static_cast<std::size_t>(local)];
        }
        VectorSP result(createSymbolVector(base, 0, count));
        if (!result->appendInt(indexes, count)) corrupt("the symbols could not be stored");
        return result;
    }

    // Forms.

    void readSingleColumn() {
        // Vectors and pairs carry a column count that must be exactly 1.
        int columns = readInt();
        if (columns != 1) corrupt("a vector must have 1 column, not " + std::to_string(columns));
    }

    ConstantSP vector(int type, int depth) {
        const INDEX rows = readCount("the row count");
        readSingleColumn();
        if (!isArrayType(type)) {
            if (!isElementType(type)) corrupt("a VECTOR can't be of type " + typeText(type));
            return elements(type, rows, depth, "vector");
        }
        // An array type code minus ARRAY_TYPE_BASE is its element type.
        const int element_type = type - ARRAY_TYPE_BASE;
        if (!isArrayElementType(element_type)) corrupt("a VECTOR can't be of type " + typeText(type));
        checkFits(rows, sizeof(INDEX), "an array vector");
        // One int per row, each the running end of that row within the flattened values.
        VectorSP ends = adopt(DT_INT, rows, sizeof(INDEX), 0);
        const int* end_values = static_cast<const int*>(ends->getDataArray());
        INDEX previous = 0;
        // Ends must never decrease and start from 0: ends 2, 2, 5 mean rows of 2, 0 and 3 elements
        // with 5 values read after them; ends 3, 1 are refused at row 1, as is a negative first
        // end.
        for (INDEX i = 0; i < rows; ++i) {
            const INDEX end = end_values[i];
            if (end < previous)
                corrupt("array vector row " + std::to_string(i) + " ends at " + std::to_string(end) +
                        ", before it starts");
            previous = end;
        }
        // previous now holds the last end, which is the total number of values.
        VectorSP values = elements(element_type, previous, depth, "array vector");
        return guarded("invalid array vector",
                       [&] { return ConstantSP(new FastArrayVector(ends, values, true)); });
    }

    ConstantSP pair(int type, int depth) {
        const INDEX rows = readCount("the row count");
        readSingleColumn();
        // A pair's row count must be exactly 2.
        if (rows != 2) corrupt("a PAIR must have 2 elements, not " + std::to_string(rows));
        if (!isElementType(type)) corrupt("a PAIR can't be of type " + typeText(type));
        VectorSP items = elements(type, 2, depth, "pair");
        return guarded("invalid pair", [&] { return ConstantSP(new Pair(items)); });
    }

    ConstantSP matrix(int type, int depth) {
        const INDEX rows = readCount("the row count");
        const INDEX columns = readCount("the column count");
        // Computed in long long so that e.g. 70000 × 70000 = 4,900,000,000 exceeds INT32_MAX and
        // is refused rather than wrapping.
        const long long cells = static_cast<long long>(rows) * columns;
        if (cells > INT32_MAX) corrupt("a matrix of " + std::to_string(cells) + " cells is too large");
        if (!isElementType(type)) corrupt("a MATRIX can't be of type " + typeText(type));
        VectorSP items = elements(type, static_cast<INDEX>(cells), depth, "matrix");
        // The Matrix constructor takes columns before rows.
        ConstantSP result = guarded("invalid matrix", [&] { return ConstantSP(new Matrix(items, columns, rows)); });
        auto* matrix = static_cast<Matrix*>(result.get());
        unsigned char labels = 0;
        // The label mark follows the cells: bit 0 means a row label follows, bit 1 a column label;
        // any other bit is refused.
        need(in_.readUnsignedChar(labels));
        if ((labels & ~3u) != 0) corrupt("invalid matrix label mark " + std::to_string(labels));
        if ((labels & 1) != 0) {
            ConstantSP label = labelOf(value(depth + 1), rows, "row");
            guarded("invalid row label", [&] { matrix->setRowLabel(label); });
        }
        if ((labels & 2) != 0) {
            ConstantSP label = labelOf(value(depth + 1), columns, "column");
            guarded("invalid column label", [&] { matrix->setColumnLabel(label); });
        }
        return result;
    }

    // A label must be a vector whose size matches the row or column count it labels.
    static ConstantSP labelOf(const ConstantSP& label, INDEX expected, const char* which) {
        if (label->getForm() != DF_VECTOR || label->size() != expected)
            corrupt(std::string("a matrix ") + which + " label must be a vector of " + std::to_string(expected) +
                    " elements");
        return label;
    }

    ConstantSP set(int type) {
        const INDEX count = readCount("the element count");
        if (isArrayType(type) || !Set::isKeyTypeSupported(type)) corrupt("a SET can't be of type " + typeText(type));
        VectorSP keys = elements(type, count, 0, "set");
        return guarded("invalid set", [&] {
            auto* set = new Set(static_cast<DATA_TYPE>(type), keys->getTypeScale(), count);
            ConstantSP held(set);
            // The corrupt() thrown here is a MarshalException, so guarded passes it on unchanged.
            if (count > 0 && !set->append(keys)) corrupt("the set elements could not be stored");
            return held;
        });
    }

    ConstantSP dictionary(int type, int depth) {
        unsigned char ordered = 0;
        need(in_.readUnsignedChar(ordered));
        // The order mark must be 0 or 1.
        if (ordered > 1) corrupt("invalid dictionary order mark " + std::to_string(ordered));
        // Keys and then values, each a whole flagged value one level deeper.
        ConstantSP keys = value(depth + 1);
        ConstantSP values = value(depth + 1);
        const int key_type = keys->getType();
        if (keys->getForm() != DF_VECTOR || isArrayType(key_type) || !Set::isKeyTypeSupported(key_type))
            corrupt("dictionary keys must be a vector of a key type, not a " + formText(keys->getForm()) + " of " +
                    typeText(key_type));
        // The values must be a vector whose type matches the flag's type.
        if (values->getForm() != DF_VECTOR || values->getType() != type)
            corrupt("dictionary values must be a " + typeText(type) + " vector, not a " +
                    formText(values->getForm()) + " of " + typeText(values->getType()));
        if (keys->size() != values->size())
            corrupt("a dictionary has " + std::to_string(keys->size()) + " keys but " +
                    std::to_string(values->size()) + " values");
        return guarded("invalid dictionary", [&] {
            auto* dictionary = new Dictionary(static_cast<DATA_TYPE>(key_type), keys->getTypeScale(),
                                              static_cast<DATA_TYPE>(type), values->getTypeScale(), ordered != 0);
            ConstantSP held(dictionary);
            if (keys->size() > 0 && !dictionary->set(keys, values))
                corrupt("the dictionary entries could not be stored");
            return held;
        });
    }

    ConstantSP table(int depth) {
        // Layout: the table name, the column count, all column names, then each column as a whole
        // value.
        std::string name = readText();
        const INDEX count = readCount("the column count");
        // A column costs at least its name's length and a flag.
        checkFits(count, 6, "a table");
        std::vector<std::string> names;
        names.reserve(static_cast<std::size_t>(std::min(count, RUN)));
        for (INDEX i = 0; i < count; ++i) names.push_back(readText());
        std::vector<ConstantSP> columns;
        columns.reserve(names.size());
        for (INDEX i = 0; i < count; ++i) columns.push_back(value(depth + 1));
        std::string error;
        // createTable can refuse by returning null with error set or by throwing; both end as
        // CORRUPT.
        Table* table = guarded("invalid table", [&] { return Util::createTable(names, columns, error); });
        if (table == nullptr) corrupt("invalid table: " + error);
        ConstantSP held(table);
        // Named only after held owns the table, so it is freed if anything throws.
        table->setName(name);
        return held;
    }

    DataInputStream& in_;
};

}  // namespace

ConstantSP readValue(DataInputStream& in, int depth) {
    try {
        // A new Reader per call; a bad_alloc from any vector, string or engine allocation becomes
        // TOO_LARGE.
        return Reader(in).value(depth);
    } catch (const std::bad_alloc&) {
        throw MarshalException(IO_ERR::TOO_LARGE, "Failed to deserialize: out of memory.");
    }
}

ConstantSP readBody(DataInputStream& in, int form, int type, int depth) {
    try {
        // For a flag the caller has already read; the same depth limit and allocation handling
        // apply.
        return Reader(in).body(form, type, depth);
    } catch (const std::bad_alloc&) {
        throw MarshalException(IO_ERR::TOO_LARGE, "Failed to deserialize: out of memory.");
    }
}

}  // namespace kva::marshal_detail
