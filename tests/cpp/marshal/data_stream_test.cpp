// Data streams: bounded reads, sources that misbehave, sinks that only see flushed bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "kva/marshal/data_stream.h"
#include "kva/marshal/marshal.h"
#include "marshal_samples.h"

namespace kva::test {
namespace {

std::string bytesOf(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

/// A source serving text in pieces of at most chunk bytes, honest about what it copied.
FunctionInputStream::Reader chunkedReader(std::string text, std::size_t chunk) {
    auto offset = std::make_shared<std::size_t>(0);
    return [text = std::move(text), chunk, offset](char* buf, std::size_t len) {
        std::size_t n = std::min({len, chunk, text.size() - *offset});
        std::memcpy(buf, text.data() + *offset, n);
        *offset += n;
        return n;
    };
}

TEST(DataInputStream, MemoryReadsAreLittleEndianBoundedAndStickOnFailure) {
    std::string data = bytesOf({0x01, 0x02, 0x78, 0x56, 0x34, 0x12, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x7f});
    DataInputStream in(data.data(), data.size());
    short s = 0;
    int i = 0;
    std::string text;
    ASSERT_EQ(in.readShort(s), IO_ERR::OK);
    EXPECT_EQ(s, 0x0201);
    ASSERT_EQ(in.readInt(i), IO_ERR::OK);
    EXPECT_EQ(i, 0x12345678);
    ASSERT_EQ(in.readString(text), IO_ERR::OK);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(in.getPosition(), 13u);
    EXPECT_EQ(in.remaining(), 1u);

    // A read longer than what is left fails without consuming, and every later read fails too.
    long long l = 0;
    EXPECT_EQ(in.readLong(l), IO_ERR::END_OF_STREAM);
    EXPECT_EQ(in.remaining(), 1u);
    char c = 0;
    EXPECT_EQ(in.readChar(c), IO_ERR::END_OF_STREAM);
    EXPECT_EQ(in.getStatus(), IO_ERR::END_OF_STREAM);
}

TEST(DataInputStream, BorrowLendsOnlyBytesAlreadyInMemory) {
    const std::string data = "abcdefgh";
    DataInputStream memory(data.data(), data.size());
    const char* at = memory.borrow(3);
    ASSERT_EQ(at, data.data());
    EXPECT_EQ(memory.getPosition(), 3u);
    // Asking for more than is left lends nothing and consumes nothing; the stream stays usable.
    EXPECT_EQ(memory.borrow(6), nullptr);
    EXPECT_EQ(memory.getPosition(), 3u);
    EXPECT_EQ(memory.getStatus(), IO_ERR::OK);
    EXPECT_EQ(std::string(memory.borrow(5), 5), "defgh");
    EXPECT_NE(memory.borrow(0), nullptr);
    long long l = 0;
    EXPECT_EQ(memory.readLong(l), IO_ERR::END_OF_STREAM);
    EXPECT_EQ(memory.borrow(0), nullptr);  // a failed stream lends nothing

    // A pulled stream lends from its buffer only: nothing before the first refill, and never
    // across the end of what arrived.
    FunctionInputStream pulled(chunkedReader(data, 3), 16);
    EXPECT_EQ(pulled.borrow(1), nullptr);
    char c = 0;
    ASSERT_EQ(pulled.readChar(c), IO_ERR::OK);
    EXPECT_EQ(std::string(pulled.borrow(2), 2), "bc");
    EXPECT_EQ(pulled.borrow(1), nullptr);
    ASSERT_EQ(pulled.readChar(c), IO_ERR::OK);
    EXPECT_EQ(c, 'd');
    EXPECT_EQ(pulled.getPosition(), 4u);
}

TEST(DataInputStream, StringLengthsAreCheckedBeforeAnythingIsCopied) {
    // A length of 4 GiB - 1 over 2 bytes of data.
    std::string data = bytesOf({0xff, 0xff, 0xff, 0xff, 'x', 'y'});
    std::string text = "unchanged";
    DataInputStream in(data.data(), data.size());
    EXPECT_EQ(in.readString(text), IO_ERR::END_OF_STREAM);
    EXPECT_EQ(text, "unchanged");

    std::string short_data = bytesOf({0x05, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'});
    DataInputStream limited(short_data.data(), short_data.size());
    EXPECT_EQ(limited.readString(text, 4), IO_ERR::TOO_LARGE);
}

TEST(DataInputStream, CopyAndSizesBeyondThirtyTwoBits) {
    std::string data = bytesOf({0x2a, 0x00, 0x07});
    DataInputStream copied(data.data(), data.size(), true);
    data.assign(3, '\0');
    short s = 0;
    ASSERT_EQ(copied.readShort(s), IO_ERR::OK);
    EXPECT_EQ(s, 42);

    // The size is never narrowed to 32 bits: only the first bytes are read here.
    std::string head = bytesOf({0x2a, 0x00});
    const std::size_t huge = (std::size_t{1} << 32) + 2;
    DataInputStream in(head.data(), huge);
    ASSERT_EQ(in.readShort(s), IO_ERR::OK);
    EXPECT_EQ(in.remaining(), std::size_t{1} << 32);
}

class ChunkedSource : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ChunkedSource, ReadsWholeValuesWhateverThePieceSize) {
    ConstantSP value = anyVector({sampleTable(300), sampleVector(DT_DOUBLE, 10007), sampleVector(DT_STRING, 50)});
    const std::string bytes = marshalToString(value);
    FunctionInputStream in(chunkedReader(bytes, GetParam()), 64);
    ConstantSP back = unmarshalConstant(in);
    EXPECT_EQ(describe(back), describe(value));
    EXPECT_EQ(in.getPosition(), bytes.size());
}

INSTANTIATE_TEST_SUITE_P(PieceSizes, ChunkedSource, ::testing::Values(1, 3, 7, 64, 4096, 1 << 20));

TEST(FunctionInputStream, SourceClaimingMoreThanAskedIsCorrupt) {
    const std::string bytes = marshalToString(sampleVector(DT_INT, 100));
    // Lying on every read hits the buffered path; lying only on large reads hits the path
    // that reads straight into the destination.
    for (std::size_t lie_from : {std::size_t{0}, std::size_t{64}}) {
        SCOPED_TRACE(lie_from);
        std::size_t served = 0;
        FunctionInputStream in(
            [&](char* buf, std::size_t len) {
                // Copies what fits but reports everything it had, as a careless wrapper would.
                std::size_t n = std::min(len, bytes.size() - served);
                std::memcpy(buf, bytes.data() + served, n);
                served += n;
                return len >= lie_from ? n + 10 : n;
            },
            32);
        try {
            unmarshalConstant(in);
            ADD_FAILURE() << "expected MarshalException";
        } catch (const MarshalException& e) {
            EXPECT_EQ(e.getStatus(), IO_ERR::CORRUPT);
        }
        short s = 0;
        EXPECT_EQ(in.readShort(s), IO_ERR::CORRUPT);
    }
}

TEST(FunctionInputStream, EarlyEndAndThrowingSources) {
    const std::string bytes = marshalToString(sampleVector(DT_LONG, 100));
    FunctionInputStream truncated(chunkedReader(bytes.substr(0, bytes.size() - 1), 13));
    try {
        unmarshalConstant(truncated);
        FAIL() << "expected MarshalException";
    } catch (const MarshalException& e) {
        EXPECT_EQ(e.getStatus(), IO_ERR::END_OF_STREAM);
    }

    // The source's own exception reaches the caller unchanged.
    FunctionInputStream throwing([](char*, std::size_t) -> std::size_t { throw std::runtime_error("read failed"); });
    EXPECT_THROW(unmarshalConstant(throwing), std::runtime_error);
}

TEST(DataOutputStream, MemoryWritesAreLittleEndian) {
    DataOutputStream out(4);
    out.writeShort(0x0102);
    out.writeInt(-2);
    out.writeLong(0x0807060504030201LL);
    out.writeDouble(1.0);
    out.writeString(std::string("a\0b", 3));
    out.writeBool(true);
    EXPECT_EQ(hexText(out.bytes()), "0201" "feffffff" "0102030405060708" "000000000000f03f" "03000000610062" "01");
    EXPECT_EQ(out.getPosition(), out.size());
}

/// A sink like a file wrapper: lends one fixed buffer and collects what is flushed.
class CollectingStream : public DataOutputStream {
public:
    explicit CollectingStream(std::size_t capacity)
        : DataOutputStream(static_cast<STREAM_TYPE>(999)), buffer_(capacity) {}
    char* getBuffer(std::size_t& capacity) override {
        capacity = buffer_.size();
        return buffer_.data();
    }
    IO_ERR flushBytes(std::size_t length) override {
        ++flushes;
        if (fail_after >= 0 && flushes > fail_after) return IO_ERR::OTHERERR;
        received.append(buffer_.data(), length);
        return IO_ERR::OK;
    }
    std::string received;
    int flushes = 0;
    int fail_after = -1;

private:
    std::vector<char> buffer_;
};

TEST(DataOutputStream, SinkSeesFullBuffersUntilFlush) {
    CollectingStream out(16);
    std::string data(100, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
    ASSERT_EQ(out.write(data.data(), data.size()), IO_ERR::OK);
    EXPECT_EQ(out.received, data.substr(0, 96));
    ASSERT_EQ(out.flush(), IO_ERR::OK);
    EXPECT_EQ(out.received, data);
    EXPECT_EQ(out.getPosition(), 100u);
    EXPECT_EQ(out.flush(), IO_ERR::OK);
    EXPECT_EQ(out.received.size(), 100u);
}

TEST(DataOutputStream, SinkFailuresAreReportedAndStick) {
    CollectingStream out(8);
    out.fail_after = 1;
    std::string data(20, 'x');
    EXPECT_EQ(out.write(data.data(), data.size()), IO_ERR::OTHERERR);
    EXPECT_EQ(out.received.size(), 8u);
    EXPECT_EQ(out.writeChar('y'), IO_ERR::OTHERERR);
    EXPECT_EQ(out.flush(), IO_ERR::OTHERERR);

    // A sink that lends no buffer.
    class NoBuffer : public DataOutputStream {
    public:
        NoBuffer() : DataOutputStream(STREAM_TYPE::CUSTOM_STREAM) {}
        char* getBuffer(std::size_t& capacity) override {
            capacity = 0;
            return nullptr;
        }
    } no_buffer;
    EXPECT_EQ(no_buffer.writeInt(1), IO_ERR::NOSPACE);
}

TEST(FunctionOutputStream, DeliversEverythingAfterFlush) {
    std::string received;
    FunctionOutputStream out([&](const char* data, std::size_t len) { received.append(data, len); }, 16);
    ConstantSP value = sampleTable(50);
    marshalConstant(out, value);
    EXPECT_EQ(received, marshalToString(value));
}

}  // namespace
}  // namespace kva::test
