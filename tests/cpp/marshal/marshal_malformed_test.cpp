// Hostile and truncated input: every malformed body is an error with a status, never a crash.
#include <gtest/gtest.h>

#include <malloc.h>

#include <climits>
#include <cstring>
#include <memory>

#include "marshal_samples.h"

namespace kva::test {
namespace {

/// Little-endian byte builder for hand-made bodies.
class Bytes {
public:
    // Puts the form in the high byte and the type in the low byte. u16 appends the first two bytes
    // of the int, which are its low bytes on a little-endian host.
    Bytes& flag(int form, int type) { return u16((form << 8) | type); }
    Bytes& u8(int v) {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u16(int v) { return raw(&v, 2); }
    Bytes& i32(int v) { return raw(&v, 4); }
    // Appends a 4-byte length, then the raw text with no terminator.
    Bytes& str(const std::string& text) {
        i32(static_cast<int>(text.size()));
        s += text;
        return *this;
    }
    // Appends a complete encoding, its own flag included, for the nested parts of a body.
    Bytes& value(const ConstantSP& v) {
        s += marshalToString(v);
        return *this;
    }
    Bytes& repeat(const Bytes& part, int times) {
        for (int i = 0; i < times; ++i) s += part.s;
        return *this;
    }
    // Holds the bytes built so far; chained calls append in call order.
    std::string s;

private:
    Bytes& raw(const void* p, std::size_t n) {
        s.append(static_cast<const char*>(p), n);
        return *this;
    }
};

// One refused case: a label for the trace, the body, the status the exception must carry and text
// its message must contain.
struct BadInput {
    const char* name;
    std::string bytes;
    IO_ERR status;
    const char* fragment;
};

std::vector<BadInput> badInputs() {
    // These are reused as dictionary keys and values, a matrix label and table columns in the
    // cases below.
    ConstantSP two_ints = sampleVector(DT_INT, 2);
    ConstantSP one_int = sampleVector(DT_INT, 1);
    Bytes nest;
    // The flag of an ANY vector with 1 element and 1 column, whose element is whatever follows.
    // Each repeat opens one more level, so MARSHAL_MAX_DEPTH + 1 copies closed by an INT scalar go
    // one level past the limit.
    nest.flag(DF_VECTOR, DT_ANY).i32(1).i32(1);
    // In "count beyond the bytes", INT_MAX doubles would need about 16 GiB but only 12 bytes
    // follow. The in-memory reader must therefore refuse it as CORRUPT with "needs at least"
    // rather than END_OF_STREAM.
    return {
        {"empty", "", IO_ERR::END_OF_STREAM, "ended before"},
        {"half a flag", "\x04", IO_ERR::END_OF_STREAM, "ended before"},
        {"function scalar", Bytes().flag(DF_SCALAR, DT_FUNCTIONDEF).s, IO_ERR::CORRUPT,
         "SCALAR can't be of type FUNCTIONDEF"},
        {"code vector", Bytes().flag(DF_VECTOR, DT_CODE).i32(0).i32(1).s, IO_ERR::CORRUPT, "can't be of type CODE"},
        {"undefined type", Bytes().flag(DF_SCALAR, 29).i32(0).s, IO_ERR::CORRUPT, "can't be of type"},
        {"type above array codes", Bytes().flag(DF_VECTOR, 200).i32(0).i32(1).s, IO_ERR::CORRUPT, "can't be of type"},
        {"array of ANY", Bytes().flag(DF_VECTOR, ARRAY_TYPE_BASE + DT_ANY).i32(0).i32(1).s, IO_ERR::CORRUPT,
         "can't be of type"},
        {"negative count", Bytes().flag(DF_VECTOR, DT_INT).i32(-1).i32(1).s, IO_ERR::CORRUPT, "-1 is negative"},
        {"count beyond the bytes", Bytes().flag(DF_VECTOR, DT_DOUBLE).i32(INT_MAX).i32(1).i32(0).i32(0).s,
         IO_ERR::CORRUPT, "needs at least"},
        {"two columns", Bytes().flag(DF_VECTOR, DT_INT).i32(1).i32(2).i32(5).s, IO_ERR::CORRUPT, "1 column"},
        {"string beyond the bytes", Bytes().flag(DF_SCALAR, DT_STRING).i32(1000).u8('a').s, IO_ERR::END_OF_STREAM,
         "ended before"},
        {"strings beyond the bytes", Bytes().flag(DF_VECTOR, DT_STRING).i32(1 << 20).i32(1).str("a").s,
         IO_ERR::CORRUPT, "needs at least"},
        {"decreasing array ends",
         Bytes().flag(DF_VECTOR, ARRAY_TYPE_BASE + DT_INT).i32(2).i32(1).i32(3).i32(1).s, IO_ERR::CORRUPT,
         "before it starts"},
        {"array values beyond the bytes",
         Bytes().flag(DF_VECTOR, ARRAY_TYPE_BASE + DT_LONG).i32(1).i32(1).i32(1000000).s, IO_ERR::CORRUPT,
         "needs at least"},
        {"symbol index outside the table",
         Bytes().flag(DF_VECTOR, DT_SYMBOL).i32(1).i32(1).i32(1).str("a").i32(1).s, IO_ERR::CORRUPT,
         "symbol index 1 is outside"},
        {"negative symbol index", Bytes().flag(DF_VECTOR, DT_SYMBOL).i32(1).i32(1).i32(1).str("a").i32(-5).s,
         IO_ERR::CORRUPT, "symbol index -5"},
        {"symbol table beyond the bytes", Bytes().flag(DF_VECTOR, DT_SYMBOL).i32(1).i32(1).i32(INT_MAX).s,
         IO_ERR::CORRUPT, "needs at least"},
        {"matrix cells overflow", Bytes().flag(DF_MATRIX, DT_INT).i32(65536).i32(65536).s, IO_ERR::CORRUPT,
         "too large"},
        {"matrix label of the wrong size", Bytes().flag(DF_MATRIX, DT_INT).i32(1).i32(1).i32(5).u8(1).value(two_ints).s,
         IO_ERR::CORRUPT, "row label must be a vector of 1"},
        {"matrix label mark", Bytes().flag(DF_MATRIX, DT_INT).i32(1).i32(1).i32(5).u8(4).s, IO_ERR::CORRUPT,
         "label mark 4"},
        {"decimal scale too large", Bytes().flag(DF_SCALAR, DT_DECIMAL32).i32(10).i32(1).s, IO_ERR::CORRUPT,
         "scale 10 is out of range"},
        {"negative decimal scale", Bytes().flag(DF_VECTOR, DT_DECIMAL128).i32(0).i32(1).i32(-1).s, IO_ERR::CORRUPT,
         "scale -1"},
        {"VOID mark", Bytes().flag(DF_SCALAR, DT_VOID).u8(8).s, IO_ERR::CORRUPT, "VOID mark 8"},
        {"duration unit", Bytes().flag(DF_SCALAR, DT_DURATION).i32(11).i32(1).s, IO_ERR::CORRUPT, "duration unit 11"},
        {"pair of three", Bytes().flag(DF_PAIR, DT_INT).i32(3).i32(1).i32(1).i32(2).i32(3).s, IO_ERR::CORRUPT,
         "2 elements"},
        {"set of ANY", Bytes().flag(DF_SET, DT_ANY).i32(0).s, IO_ERR::CORRUPT, "SET can't be of type ANY"},
        {"dictionary order mark", Bytes().flag(DF_DICTIONARY, DT_INT).u8(2).s, IO_ERR::CORRUPT, "order mark 2"},
        {"dictionary keys and values differ in count",
         Bytes().flag(DF_DICTIONARY, DT_INT).u8(0).value(two_ints).value(one_int).s, IO_ERR::CORRUPT,
         "2 keys but 1 values"},
        {"dictionary values of another type",
         Bytes().flag(DF_DICTIONARY, DT_DOUBLE).u8(0).value(two_ints).value(two_ints).s, IO_ERR::CORRUPT,
         "must be a DOUBLE vector"},
        {"dictionary keys not a vector",
         Bytes().flag(DF_DICTIONARY, DT_INT).u8(0).value(sampleScalar(DT_INT, 0)).value(one_int).s, IO_ERR::CORRUPT,
         "keys must be a vector"},
        {"table column not a vector",
         Bytes().flag(DF_TABLE, DT_DICTIONARY).str("t").i32(1).str("a").value(sampleScalar(DT_INT, 0)).s,
         IO_ERR::CORRUPT, "invalid table"},
        {"table columns of different lengths",
         Bytes().flag(DF_TABLE, DT_DICTIONARY).str("t").i32(2).str("a").str("b").value(two_ints).value(one_int).s,
         IO_ERR::CORRUPT, "invalid table"},
        {"duplicate column names",
         Bytes().flag(DF_TABLE, DT_DICTIONARY).str("t").i32(2).str("a").str("a").value(one_int).value(one_int).s,
         IO_ERR::CORRUPT, "invalid table"},
        {"column count beyond the bytes", Bytes().flag(DF_TABLE, DT_DICTIONARY).str("t").i32(INT_MAX).s,
         IO_ERR::CORRUPT, "needs at least"},
        {"nested deeper than the limit",
         Bytes().repeat(nest, MARSHAL_MAX_DEPTH + 1).flag(DF_SCALAR, DT_INT).i32(1).s, IO_ERR::CORRUPT,
         "nested deeper than 64"},
        {"bytes after the value", Bytes().flag(DF_SCALAR, DT_INT).i32(1).u8(0).s, IO_ERR::CORRUPT,
         "1 bytes follow the value"},
    };
}

// Passes only when every body throws MarshalException with the expected status and a message that
// both contains the fragment and begins with "Failed to deserialize: ".
TEST(MarshalMalformed, EachBadInputHasAStatusAndAReason) {
    for (const BadInput& c : badInputs()) {
        SCOPED_TRACE(c.name);
        try {
            ConstantSP value = unmarshalFromBytes(c.bytes);
            // Non-fatal, so the remaining cases still run after an accepted body.
            ADD_FAILURE() << "accepted: " << describe(value);
        } catch (const MarshalException& e) {
            EXPECT_EQ(e.getStatus(), c.status) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
            // rfind with position 0 can match only at the start, so this is a prefix check.
            EXPECT_EQ(std::string(e.what()).rfind("Failed to deserialize: ", 0), 0u) << e.what();
        }
    }
}

// Builds a fresh composite of every form on each call, so the final check of the truncation test
// compares two separately built copies.
ConstantSP compositeValue() {
    auto* matrix = new Matrix(sampleVector(DT_DOUBLE, 6), 2, 3);
    // Ownership passes to held_matrix before the labels are set through the raw pointer.
    ConstantSP held_matrix(matrix);
    matrix->setColumnLabel(sampleVector(DT_STRING, 2));
    ConstantSP dict(Util::createDictionary(DT_SYMBOL, SymbolBaseSP(), DT_ANY, SymbolBaseSP(), true));
    dict->set(sampleScalar(DT_SYMBOL, 0), sampleVector(DT_DECIMAL32, 3));
    ConstantSP set(Util::createSet(DT_UUID, SymbolBaseSP(), 2, 0));
    static_cast<Set*>(set.get())->append(sampleVector(DT_UUID, 2));
    return anyVector({sampleScalar(DT_VOID, 0), sampleScalar(DT_DURATION, 0), sampleTable(4), held_matrix, dict, set,
                      sampleArrayVector(DT_SYMBOL), ConstantSP(new Pair(sampleVector(DT_BLOB, 2)))});
}

TEST(MarshalMalformed, EveryTruncationIsRefused) {
    const std::string bytes = marshalToString(compositeValue());
    // Every proper prefix, from empty to one byte short, must throw.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_THROW(unmarshalFromBytes(std::string_view(bytes.data(), n)), MarshalException);
    }
    // The same through a source of unknown length, which cannot check counts up front.
    for (std::size_t n = 0; n < bytes.size(); n += 7) {
        SCOPED_TRACE(n);
        std::string prefix = bytes.substr(0, n);
        std::size_t offset = 0;
        FunctionInputStream in([&](char* buf, std::size_t len) {
            // Gives at most 5 bytes per call and 0 once the prefix is used up, so the reader
            // learns of the end only by reaching it.
            std::size_t k = std::min<std::size_t>({len, 5, prefix.size() - offset});
            std::memcpy(buf, prefix.data() + offset, k);
            offset += k;
            return k;
        });
        try {
            unmarshalConstant(in);
            ADD_FAILURE() << "accepted a truncated value";
        } catch (const MarshalException& e) {
            // With no length known in advance, every truncation must surface as END_OF_STREAM,
            // even those the in-memory path may refuse as CORRUPT through its up-front size
            // checks.
            EXPECT_EQ(e.getStatus(), IO_ERR::END_OF_STREAM) << e.what();
        }
    }
    // The untruncated bytes must read back to the same dump.
    EXPECT_EQ(describe(unmarshalFromBytes(bytes)), describe(compositeValue()));
}

TEST(MarshalMalformed, UnknownLengthSourcesGrowMemoryOnlyWithTheBytes) {
    // Claims 2^31 - 1 doubles (16 GiB), then delivers 4 MiB of zeros and ends.
    const std::string head = Bytes().flag(DF_VECTOR, DT_DOUBLE).i32(INT_MAX).i32(1).s;
    // 4 MiB of zero payload follows the header.
    const std::size_t delivered = std::size_t{4} << 20;
    std::size_t offset = 0;
    std::size_t peak_mapped = 0;
    FunctionInputStream in([&](char* buf, std::size_t len) {
        // Before each read, samples glibc's count of bytes held in mmap-ed blocks, where large
        // allocations go, and keeps the peak seen.
        peak_mapped = std::max(peak_mapped, static_cast<std::size_t>(mallinfo2().hblkhd));
        const std::size_t total = head.size() + delivered;
        // Sends the header bytes first, then zeros, until head.size() + 4 MiB bytes are out; later
        // calls get 0.
        std::size_t k = std::min(len, total - offset);
        for (std::size_t i = 0; i < k; ++i, ++offset) buf[i] = offset < head.size() ? head[offset] : 0;
        return k;
    });
    try {
        unmarshalConstant(in);
        FAIL() << "expected MarshalException";
    } catch (const MarshalException& e) {
        // The stream ends long before INT_MAX doubles have arrived, so the failure must be
        // END_OF_STREAM.
        EXPECT_EQ(e.getStatus(), IO_ERR::END_OF_STREAM);
    }
    // Under 64 MiB against about 16 GiB claimed, so the reader's buffer must grow with the bytes
    // actually received, not with the declared count.
    EXPECT_LT(peak_mapped, std::size_t{64} << 20);
}

}  // namespace
}  // namespace kva::test
