// Marshalling: the flag and body of every form written to a DataOutputStream.
//
// A value is checked whole before its first byte is written, so a refused value (a function
// nested in an ANY vector, say) leaves the stream untouched.
#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "kva/container/dictionary.h"
#include "kva/container/table.h"
#include "kva/core/code_buffer.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/vector/array_vector.h"
#include "kva/vector/forwarding_vector.h"
#include "kva/vector/matrix.h"
#include "kva/vector/string_vector.h"
#include "kva/vector/symbol_base.h"
#include "marshal_codec_internal.h"

namespace kva::marshal_detail {

namespace {

// Elements fetched per call of a run getter.
constexpr INDEX RUN = 4096;
// Bytes of string forms gathered before one write.
constexpr std::size_t CHUNK_BYTES = std::size_t{1} << 16;

// Every stream call goes through here, so the first non-OK status stops marshalling with a
// MarshalException that names it.
void check(IO_ERR status) {
    if (status != IO_ERR::OK)
        throw MarshalException(status, std::string("Failed to serialize: the output stream reported ") +
                                           ioErrorName(status) + ".");
}

[[noreturn]] void refuseType(int form, int type) {
    throw RuntimeException("Cannot serialize a " + formText(form) + " of type " + typeText(type) + ".");
}

[[noreturn]] void refuseForm(int form) {
    throw RuntimeException("Cannot serialize a value of form " + formText(form) + ".");
}

// The depth limit also bounds the recursion of checkValue and Writer::value over nested values.
[[noreturn]] void refuseDepth() {
    throw RuntimeException("Cannot serialize values nested deeper than " + std::to_string(MARSHAL_MAX_DEPTH) +
                           " levels.");
}

// A function definition may know better why it can't be written (a Python callable does);
// let its own code-form serializer speak first. The base class's generic refusal is not
// more helpful than ours, so only a more specific exception passes through.
void askFunctionToRefuse(const Constant& value) {
    // The code buffer only collects throwaway output; the call is made for the exception it may
    // raise.
    ByteArrayCodeBuffer scratch;
    try {
        value.serialize(scratch);
    } catch (const RuntimeException& e) {
        // An exact RuntimeException is swallowed so checkValue goes on to refuse with its own
        // message; any subclass carries a more specific reason and is rethrown.
        if (typeid(e) != typeid(RuntimeException)) throw;
    }
}

/// Where the elements of value live: pairs and matrices forward to a cell vector, whose
/// get(i) is a cell (a matrix's own get(i) is a column).
const Constant& elementSource(const Constant& value, INDEX& offset) {
    // Reset first so that every value which is not a forwarding pair or matrix reports offset 0.
    offset = 0;
    if (value.getForm() == DF_PAIR || value.getForm() == DF_MATRIX) {
        if (const auto* forwarding = dynamic_cast<const ForwardingVector*>(&value)) {
            // A forwarding view with no source falls through and is read directly; otherwise
            // element i of value is source.get(offset + i).
            if (!forwarding->source().isNull()) {
                offset = forwarding->offset();
                return *forwarding->source();
            }
        }
    }
    return value;
}

ConstantSP elementAt(const Constant& source, INDEX index) {
    // A missing cell becomes the shared null constant, so checkValue and Writer can always
    // dereference what comes back.
    ConstantSP element = source.get(index);
    return element.isNull() ? Expression::null_ : element;
}

/// Refuse, before anything is written, whatever writeValue would refuse midway.
void checkValue(const Constant& value, int depth) {
    // The top value is depth 0 and each nested container adds one, so a value at depth
    // MARSHAL_MAX_DEPTH + 1 is refused.
    if (depth > MARSHAL_MAX_DEPTH) refuseDepth();
    const int form = value.getForm();
    const int type = value.getType();
    // Only ANY-typed holders contain nested values; typed vectors, pairs and matrices need no
    // per-element check.
    auto checkElements = [&](const Constant& holder) {
        if (type != DT_ANY) return;
        INDEX offset = 0;
        const Constant& source = elementSource(holder, offset);
        const INDEX n = holder.size();
        for (INDEX i = 0; i < n; ++i) checkValue(*elementAt(source, offset + i), depth + 1);
    };
    switch (form) {
        case DF_SCALAR:
            // A function definition gets the first word; if it does not throw, isScalarType
            // refuses it because its kind is NONE.
            if (type == DT_FUNCTIONDEF) askFunctionToRefuse(value);
            if (!isScalarType(type)) refuseType(form, type);
            return;
        case DF_VECTOR:
            if (isArrayType(type)) {
                // The element type is the array type minus ARRAY_TYPE_BASE; since it can never be
                // ANY, no element needs a recursive check.
                if (!isArrayElementType(type - ARRAY_TYPE_BASE)) refuseType(form, type);
                return;
            }
            if (!isElementType(type)) refuseType(form, type);
            checkElements(value);
            return;
        case DF_PAIR:
        case DF_MATRIX: {
            if (!isElementType(type)) refuseType(form, type);
            checkElements(value);
            if (form == DF_MATRIX) {
                // Labels are checked one level down as whole values, matching matrix(), which
                // writes them through value() at depth + 1.
                for (const ConstantSP& label : {value.getRowLabel(), value.getColumnLabel()})
                    if (!label.isNull()) checkValue(*label, depth + 1);
            }
            return;
        }
        case DF_SET:
            // Sets also refuse ANY and VOID elements, so set() never has to write nested values.
            if (!isElementType(type) || type == DT_ANY || type == DT_VOID) refuseType(form, type);
            return;
        case DF_DICTIONARY: {
            ConstantSP keys = value.keys();
            ConstantSP values = value.values();
            // Both halves are dereferenced by dictionary(), so a missing one is refused here
            // instead.
            if (keys.isNull() || values.isNull()) refuseType(form, type);
            checkValue(*keys, depth + 1);
            checkValue(*values, depth + 1);
            return;
        }
        case DF_TABLE: {
            const auto* table = dynamic_cast<const Table*>(&value);
            // Checked here so that the reference cast in table() cannot fail once bytes are
            // written.
            if (table == nullptr) refuseForm(form);
            const INDEX n = table->columns();
            for (INDEX i = 0; i < n; ++i) {
                ConstantSP column = table->getColumn(i);
                // table() dereferences each column, so a missing one is refused before anything is
                // written.
                if (column.isNull()) refuseForm(form);
                checkValue(*column, depth + 1);
            }
            return;
        }
        default:
            refuseForm(form);
    }
}

// Writes one value as a flag short followed by a form-specific body, calling value() again for
// nested keys, values, columns, labels and ANY cells. It expects checkValue to have passed, so its
// own refusals are not meant to be reached.
class Writer {
public:
    explicit Writer(DataOutputStream& out) : out_(out) {}

    void value(const Constant& value, int depth) {
        const int form = value.getForm();
        const int type = value.getType();
        // The form fills the high byte and only the low 8 bits of the type are kept, e.g. form 3
        // with type 5 gives 0x0305.
        check(out_.writeShort(static_cast<short>(static_cast<std::uint16_t>((form << 8) | (type & 0xFF)))));
        switch (form) {
            case DF_SCALAR: scalar(value, type); return;
            case DF_VECTOR: vector(value, type, depth); return;
            case DF_PAIR: pair(value, type, depth); return;
            case DF_MATRIX: matrix(value, type, depth); return;
            case DF_SET: set(value, type); return;
            case DF_DICTIONARY: dictionary(value, depth); return;
            case DF_TABLE: table(value, depth); return;
            default: refuseForm(form);
        }
    }

private:
    void scalar(const Constant& value, int type) {
        switch (kindOf(type)) {
            // A single byte of bits: 1 for an explicit null, 2 for a default, 4 for nothing, e.g.
            // an explicit null that is also nothing writes 5.
            case Kind::VOID: {
                unsigned char mark = 0;
                if (const auto* v = dynamic_cast<const Void*>(&value)) {
                    if (v->isExplicitNull()) mark |= 1;
                    if (v->isDefault()) mark |= 2;
                }
                if (value.isNothing()) mark |= 4;
                check(out_.writeChar(static_cast<char>(mark)));
                return;
            }
            // BOOL and CHAR both take one byte.
            case Kind::BYTE: check(out_.writeChar(type == DT_BOOL ? value.getBool() : value.getChar())); return;
            case Kind::SHORT: check(out_.writeShort(value.getShort())); return;
            case Kind::INT: check(out_.writeInt(value.getInt())); return;
            case Kind::LONG: check(out_.writeLong(value.getLong())); return;
            case Kind::FLOAT: check(out_.writeFloat(value.getFloat())); return;
            case Kind::DOUBLE: check(out_.writeDouble(value.getDouble())); return;
            case Kind::TEXT:
            case Kind::SYMBOL: check(out_.writeString(value.getStringReference().view())); return;
            case Kind::BYTES16: {
                // Every 16-byte type is written as the raw bytes of its 128-bit form.
                Guid guid = value.getInt128();
                check(out_.write(reinterpret_cast<const char*>(guid.bytes), 16));
                return;
            }
            case Kind::DURATION: {
                // Unit and then count as two ints, the 8 bytes minElementBytes gives DURATION.
                const auto* duration = dynamic_cast<const Duration*>(&value);
                if (duration == nullptr) refuseType(DF_SCALAR, type);
                check(out_.writeInt(duration->getUnit()));
                check(out_.writeInt(duration->getDuration()));
                return;
            }
            case Kind::DECIMAL32: decimalScalar<int>(value); return;
            case Kind::DECIMAL64: decimalScalar<long long>(value); return;
            case Kind::DECIMAL128: decimalScalar<__int128>(value); return;
            case Kind::ANY:
            case Kind::NONE: refuseType(DF_SCALAR, type);
        }
    }

    template <class T>
    void decimalScalar(const Constant& value) {
        // Written as the scale followed by the unscaled integer in host byte order. A Decimal<T>
        // lends its raw value; any other value is converted to its own scale.
        const int scale = value.getTypeScale();
        T raw;
        if (const auto* decimal = dynamic_cast<const Decimal<T>*>(&value)) {
            raw = decimal->getRawData();
        } else if constexpr (sizeof(T) == 4) {
            raw = value.getDecimal32(scale);
        } else if constexpr (sizeof(T) == 8) {
            raw = value.getDecimal64(scale);
        } else {
            raw = value.getDecimal128(scale);
        }
        check(out_.writeInt(scale));
        check(out_.write(reinterpret_cast<const char*>(&raw), sizeof(T)));
    }

    void vector(const Constant& value, int type, int depth) {
        const INDEX n = value.size();
        check(out_.writeInt(n));
        // The 1 stands where matrix() writes its column count.
        check(out_.writeInt(1));
        if (isArrayType(type)) {
            arrayVector(value, n, depth);
            return;
        }
        elements(value, type, 0, n, depth);
    }

    void arrayVector(const Constant& value, INDEX n, int depth) {
        const auto* array = dynamic_cast<const FastArrayVector*>(&value);
        ConstantSP copy;
        // A view that is not a FastArrayVector is copied, and copy keeps that array alive while
        // its offsets and values are read.
        if (array == nullptr) {
            // A view of an array vector: its copy is a plain one.
            copy = value.getValue();
            array = dynamic_cast<const FastArrayVector*>(copy.get());
        }
        // The copy must have as many rows as the count already written.
        if (array == nullptr || array->size() != n) refuseType(DF_VECTOR, value.getType());
        const INDEX* ends = array->getOffsets();
        // Offsets are cumulative row ends in native INDEX width, e.g. rows of lengths 2, 0 and 3
        // give ends 2, 2, 5, and the last end, 5, is the flat value count.
        if (n > 0) check(out_.write(reinterpret_cast<const char*>(ends), static_cast<std::size_t>(n) * sizeof(INDEX)));
        VectorSP values = array->getFlatValues();
        const INDEX count = n > 0 ? ends[n - 1] : 0;
        elements(*values, array->getElementType(), 0, count, depth);
    }

    void pair(const Constant& value, int type, int depth) {
        const INDEX n = value.size();
        check(out_.writeInt(n));
        check(out_.writeInt(1));
        INDEX offset = 0;
        // A forwarding pair is read from its cell vector, starting at the view's offset.
        const Constant& source = elementSource(value, offset);
        elements(source, type, offset, n, depth);
    }

    void matrix(const Constant& value, int type, int depth) {
        const INDEX rows = value.rows();
        const INDEX columns = value.columns();
        check(out_.writeInt(rows));
        check(out_.writeInt(columns));
        INDEX offset = 0;
        const Constant& source = elementSource(value, offset);
        // All rows * columns cells are read through the cell vector, since the matrix's own get(i)
        // returns a column.
        elements(source, type, offset, rows * columns, depth);
        ConstantSP row_label = value.getRowLabel();
        ConstantSP column_label = value.getColumnLabel();
        // Bit 1 marks a row label and bit 2 a column label, e.g. only a column label writes 2; the
        // labels then follow in that order.
        const char labels = static_cast<char>((row_label.isNull() ? 0 : 1) | (column_label.isNull() ? 0 : 2));
        check(out_.writeChar(labels));
        if (!row_label.isNull()) this->value(*row_label, depth + 1);
        if (!column_label.isNull()) this->value(*column_label, depth + 1);
    }

    void set(const Constant& value, int type) {
        ConstantSP keys = value.keys();
        // Unlike vectors, a set writes only its count before the elements. Depth 0 is harmless
        // because checkValue kept ANY out of sets.
        const INDEX n = keys->size();
        check(out_.writeInt(n));
        elements(*keys, type, 0, n, 0);
    }

    void dictionary(const Constant& value, int depth) {
        const auto* dictionary = dynamic_cast<const Dictionary*>(&value);
        // 1 only for an ordered Dictionary; any other dictionary-form value writes 0.
        check(out_.writeChar(dictionary != nullptr && dictionary->isOrdered() ? 1 : 0));
        this->value(*value.keys(), depth + 1);
        this->value(*value.values(), depth + 1);
    }

    void table(const Constant& value, int depth) {
        const auto& table = dynamic_cast<const Table&>(value);
        const INDEX n = table.columns();
        // The name, the column count and all column names come before any column data, and each
        // column is then written as a full value.
        check(out_.writeString(table.getName()));
        check(out_.writeInt(n));
        for (INDEX i = 0; i < n; ++i) check(out_.writeString(table.getColumnName(i)));
        for (INDEX i = 0; i < n; ++i) this->value(*table.getColumn(i), depth + 1);
    }

    /// Elements [start, start + count) of source, encoded as the element type.
    void elements(const Constant& source, int type, INDEX start, INDEX count, int depth) {
        // Fixed-width kinds are copied in raw runs, decimal kinds put one scale in front of the
        // run, strings and symbols have their own encoders, and ANY writes each cell as a full
        // flagged value.
        switch (kindOf(type)) {
            case Kind::VOID: return;
            case Kind::BYTE:
                if (type == DT_BOOL)
                    fixed<char>(start, count, [&](INDEX s, int n, char* b) { return source.getBoolConst(s, n, b); });
                else
                    fixed<char>(start, count, [&](INDEX s, int n, char* b) { return source.getCharConst(s, n, b); });
                return;
            case Kind::SHORT:
                fixed<short>(start, count, [&](INDEX s, int n, short* b) { return source.getShortConst(s, n, b); });
                return;
            case Kind::INT:
                fixed<int>(start, count, [&](INDEX s, int n, int* b) { return source.getIntConst(s, n, b); });
                return;
            case Kind::LONG:
                fixed<long long>(start, count,
                                 [&](INDEX s, int n, long long* b) { return source.getLongConst(s, n, b); });
                return;
            case Kind::FLOAT:
                fixed<float>(start, count, [&](INDEX s, int n, float* b) { return source.getFloatConst(s, n, b); });
                return;
            case Kind::DOUBLE:
                fixed<double>(start, count,
                              [&](INDEX s, int n, double* b) { return source.getDoubleConst(s, n, b); });
                return;
            case Kind::BYTES16:
                fixed<Guid>(start, count, [&](INDEX s, int n, Guid* b) {
                    auto* bytes = reinterpret_cast<unsigned char*>(b);
                    return reinterpret_cast<const Guid*>(source.getBinaryConst(s, n, 16, bytes));
                });
                return;
            case Kind::DECIMAL32: {
                // The scale is written once and every element is fetched converted to it.
                const int scale = source.getTypeScale();
                check(out_.writeInt(scale));
                fixed<int>(start, count,
                           [&](INDEX s, int n, int* b) { return source.getDecimal32Const(s, n, scale, b); });
                return;
            }
            case Kind::DECIMAL64: {
                const int scale = source.getTypeScale();
                check(out_.writeInt(scale));
                fixed<long long>(start, count, [&](INDEX s, int n, long long* b) {
                    return source.getDecimal64Const(s, n, scale, b);
                });
                return;
            }
            case Kind::DECIMAL128: {
                const int scale = source.getTypeScale();
                check(out_.writeInt(scale));
                fixed<__int128>(start, count, [&](INDEX s, int n, __int128* b) {
                    return source.getDecimal128Const(s, n, scale, b);
                });
                return;
            }
            case Kind::TEXT: texts(source, start, count); return;
            case Kind::SYMBOL: symbols(source, start, count); return;
            case Kind::ANY:
                // start is already shifted by any forwarding offset the caller found.
                for (INDEX i = 0; i < count; ++i) value(*elementAt(source, start + i), depth + 1);
                return;
            case Kind::DURATION:
            case Kind::NONE: refuseType(DF_VECTOR, type);
        }
    }

    template <class T, class Getter>
    void fixed(INDEX start, INDEX count, Getter&& getter) {
        // Runs are at most RUN elements, e.g. count 10000 gives runs of 4096, 4096 and 1808. The
        // getter may return its own storage instead of buffer, and whatever pointer it returns is
        // written.
        if (count <= 0) return;
        std::vector<T> buffer(static_cast<std::size_t>(std::min<INDEX>(RUN, count)));
        for (INDEX done = 0; done < count;) {
            const int n = static_cast<int>(std::min<INDEX>(RUN, count - done));
            const T* run = getter(start + done, n, buffer.data());
            // A null run means the source could not supply those elements.
            if (run == nullptr) throw RuntimeException("Failed to serialize: the elements could not be read.");
            check(out_.write(reinterpret_cast<const char*>(run), static_cast<std::size_t>(n) * sizeof(T)));
            done += n;
        }
    }

    /// String forms gathered in one buffer and written CHUNK_BYTES at a time.
    class TextChunk {
    public:
        // Each chunk owns one CHUNK_BYTES buffer, filled with records of a 4-byte length followed
        // by the text.
        explicit TextChunk(DataOutputStream& out) : out_(out), bytes_(new char[CHUNK_BYTES]) {}
        // The destructor does not flush, so every user must call flush() before the chunk goes
        // away or the buffered records are lost.
        ~TextChunk() = default;

        void add(std::string_view text) {
            // A length that cannot fit the 4-byte prefix is reported through check as TOO_LARGE.
            if (text.size() > std::numeric_limits<std::uint32_t>::max()) check(IO_ERR::TOO_LARGE);
            const auto length = static_cast<std::uint32_t>(text.size());
            // If the record does not fit in the space left, the chunk is flushed first, e.g. with
            // 65530 bytes used a 10-byte text needs 14 and only 6 remain.
            if (CHUNK_BYTES - used_ < 4 + text.size()) {
                flush();
                // Even an empty chunk cannot hold a text longer than CHUNK_BYTES - 4, so such a
                // text bypasses the buffer.
                if (CHUNK_BYTES < 4 + text.size()) {
                    // Longer than a chunk: straight to the stream.
                    check(out_.writeUnsignedInt(length));
                    check(out_.write(text.data(), text.size()));
                    return;
                }
            }
            // The length is copied in host byte order.
            std::memcpy(bytes_.get() + used_, &length, 4);
            std::memcpy(bytes_.get() + used_ + 4, text.data(), text.size());
            used_ += 4 + text.size();
        }

        void flush() {
            if (used_ == 0) return;
            check(out_.write(bytes_.get(), used_));
            used_ = 0;
        }

    private:
        DataOutputStream& out_;
        std::unique_ptr<char[]> bytes_;
        // Bytes filled so far, never more than CHUNK_BYTES.
        std::size_t used_ = 0;
    };

    // Each element as a string.
    void texts(const Constant& source, INDEX start, INDEX count) {
        if (count <= 0) return;
        TextChunk chunk(out_);
        // A plain STRING/BLOB vector lends its cells; anything else goes through run getters.
        if (const auto* strings = dynamic_cast<const StringVector*>(&source)) {
            const auto* cells = static_cast<const KelvaString*>(strings->getDataArray());
            // Written as start <= size - count so the bound check cannot overflow the way start +
            // count could.
            if (cells != nullptr && start >= 0 && start <= strings->size() - count) {
                for (INDEX i = 0; i < count; ++i) chunk.add(cells[start + i].view());
                chunk.flush();
                return;
            }
        }
        // Fallback for other sources: strings fetched RUN at a time as views that last only until
        // the next getter call, so each is added to the chunk at once.
        std::vector<std::string_view> run(static_cast<std::size_t>(std::min<INDEX>(RUN, count)));
        for (INDEX done = 0; done < count;) {
            const int n = static_cast<int>(std::min<INDEX>(RUN, count - done));
            const std::string_view* texts = source.getStringConst(start + done, n, run.data());
            if (texts == nullptr) throw RuntimeException("Failed to serialize: the elements could not be read.");
            for (int i = 0; i < n; ++i) chunk.add(texts[i]);
            done += n;
        }
        chunk.flush();
    }

    // Only the symbols the elements use are written, numbered in order of first use.
    void symbols(const Constant& source, INDEX start, INDEX count) {
        std::vector<std::string_view> table;
        // One index per element; the fast path fills it, and the fallback overwrites it
        // completely.
        std::vector<int> indexes(static_cast<std::size_t>(count));
        if (!symbolIndexes(source, start, count, table, indexes)) {
            // The fast path may have filled part of table before giving up, so that part is
            // discarded.
            table.clear();
            std::unordered_map<std::string_view, int> numbers;
            std::vector<std::string_view> run(
                static_cast<std::size_t>(std::min<INDEX>(RUN, std::max<INDEX>(count, 1))));
            // A deque never moves existing strings when it grows, so the views stored as map keys
            // and in table stay valid.
            std::deque<std::string> kept;
            for (INDEX done = 0; done < count;) {
                const int n = static_cast<int>(std::min<INDEX>(RUN, count - done));
                const std::string_view* texts = source.getStringConst(start + done, n, run.data());
                if (texts == nullptr) throw RuntimeException("Failed to serialize: the elements could not be read.");
                for (int i = 0; i < n; ++i) {
                    auto it = numbers.find(texts[i]);
                    if (it == numbers.end()) {
                        // The views may point into run's own storage; keep a copy as the key.
                        std::string_view key = kept.emplace_back(texts[i]);
                        it = numbers.emplace(key, static_cast<int>(table.size())).first;
                        table.push_back(key);
                    }
                    // Numbers follow first use, e.g. "a", "b", "a" gives table a, b and indexes 0,
                    // 1, 0.
                    indexes[static_cast<std::size_t>(done + i)] = it->second;
                }
                done += n;
            }
            writeSymbols(table, indexes);  // before kept, which holds the texts, goes
            return;
        }
        writeSymbols(table, indexes);
    }

    /// The fast way for a vector over a symbol table: its indexes are renumbered by first use
    /// without looking at the texts. False when source does not lend indexes into its table.
    static bool symbolIndexes(const Constant& source, INDEX start, INDEX count, std::vector<std::string_view>& table,
                              std::vector<int>& indexes) {
        // An empty range also takes the fallback, which writes an empty table and no indexes.
        if (source.getType() != DT_SYMBOL || count <= 0) return false;
        SymbolBaseSP base = source.getSymbolBase();
        if (base.isNull()) return false;
        const int base_size = base->size();
        // A huge shared table and a short vector: the dense map would cost more than hashing.
        if (static_cast<long long>(base_size) > 4LL * count + 4096) return false;
        // local maps an id in the shared table to its new number, with -1 meaning not yet seen.
        std::vector<int> local(static_cast<std::size_t>(base_size), -1);
        std::vector<int> run(static_cast<std::size_t>(std::min<INDEX>(RUN, count)));
        for (INDEX done = 0; done < count;) {
            const int n = static_cast<int>(std::min<INDEX>(RUN, count - done));
            const int* ids = source.getIntConst(start + done, n, run.data());
            if (ids == nullptr) return false;
            for (int i = 0; i < n; ++i) {
                const int id = ids[i];
                // An id outside the shared table ends the fast path; the caller then clears table
                // and starts over.
                if (id < 0 || id >= base_size) return false;
                int& number = local[static_cast<std::size_t>(id)];
                if (number < 0) {
                    number = static_cast<int>(table.size());
                    table.push_back(base->getSymbol(id).view());
                }
                indexes[static_cast<std::size_t>(done + i)] = number;
            }
            done += n;
        }
        return true;
    }

    // Writes the symbol count, each symbol as a length-prefixed text, then one int per element in
    // host byte order.
    void writeSymbols(const std::vector<std::string_view>& table, const std::vector<int>& indexes) {
        check(out_.writeInt(static_cast<int>(table.size())));
        TextChunk chunk(out_);
        for (std::string_view text : table) chunk.add(text);
        chunk.flush();
        if (!indexes.empty())
            check(out_.write(reinterpret_cast<const char*>(indexes.data()), indexes.size() * sizeof(int)));
    }

    DataOutputStream& out_;
};

}  // namespace

void writeValue(DataOutputStream& out, const Constant& value) {
    // The whole value is checked before the first byte, so a refusal leaves the stream untouched.
    checkValue(value, 0);
    Writer(out).value(value, 0);
}

}  // namespace kva::marshal_detail
