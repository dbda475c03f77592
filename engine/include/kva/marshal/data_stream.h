// Byte streams for marshalling: input over memory or a byte source, output into memory or a sink.
//
// Byte order: every typed read and write is little-endian.
//
// Input: a memory stream reads a caller's range in place (or a copy of it) and knows how many
// bytes remain; any other stream pulls bytes through readBytes into its own buffer and knows
// nothing about what is left. A source that claims more bytes than it was asked for is refused
// as corrupt. The first failure sticks: every later read answers the same status.
//
// Output: a memory stream grows to hold everything written. Any other stream writes into the
// buffer its sink lends through getBuffer and hands full buffers back through flushBytes;
// bytes still in the buffer reach the sink only when flush() is called (nothing is written on
// destruction, since the sink is gone by then).
//
// Thread-safety: none; one stream is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kva/core/api.h"

namespace kva {

/// Status of a stream operation; OK is 0.
enum class IO_ERR : int {
    OK = 0,
    END_OF_STREAM = 1,  // the bytes ran out before the value did
    CORRUPT = 2,        // the bytes do not form a valid value, or a source misbehaved
    TOO_LARGE = 3,      // a size is beyond what this stream or this process can hold
    NOSPACE = 4,        // the sink lent no buffer
    OTHERERR = 5,       // any other failure reported by a source or sink
};

/// Kinds of stream; subclasses defined elsewhere may use numbers of their own.
enum class STREAM_TYPE : int {
    ARRAY_STREAM = 0,     // memory
    FUNCTION_STREAM = 1,  // over caller functions
    CUSTOM_STREAM = 2,    // a subclass with its own readBytes or getBuffer/flushBytes
};

/// The name of a status ("END_OF_STREAM"), for messages.
KVA_API const char* ioErrorName(IO_ERR status);

class KVA_API DataInputStream {
public:
    /// Read size bytes at data; copy keeps a private copy, otherwise data must outlive the stream.
    DataInputStream(const char* data, std::size_t size, bool copy = false);
    /// A 32-bit size would wrap for data of 2 GiB and more; pass a std::size_t.
    DataInputStream(const char* data, int size, bool copy = false) = delete;
    /// Read through readBytes, buffer_size bytes at a time (at least 16).
    DataInputStream(STREAM_TYPE type, std::size_t buffer_size);
    DataInputStream(const DataInputStream&) = delete;
    DataInputStream& operator=(const DataInputStream&) = delete;
    virtual ~DataInputStream();

    STREAM_TYPE getStreamType() const noexcept { return type_; }
    /// True for a memory stream.
    bool isArrayStream() const noexcept { return memory_; }
    /// True when remaining() is exact (memory streams).
    bool knowsRemaining() const noexcept { return memory_; }
    /// Bytes left in a memory stream; bytes already buffered otherwise.
    std::size_t remaining() const noexcept { return end_ - pos_; }
    /// Bytes consumed so far.
    std::size_t getPosition() const noexcept { return consumed_ + pos_; }
    /// The first failure, or OK.
    IO_ERR getStatus() const noexcept { return failed_; }

    /// Read exactly len bytes into buf.
    IO_ERR read(char* buf, std::size_t len);
    IO_ERR readBool(bool& value);
    IO_ERR readChar(char& value);
    IO_ERR readUnsignedChar(unsigned char& value);
    IO_ERR readShort(short& value);
    IO_ERR readUnsignedShort(std::uint16_t& value);
    IO_ERR readInt(int& value);
    IO_ERR readUnsignedInt(std::uint32_t& value);
    IO_ERR readLong(long long& value);
    IO_ERR readFloat(float& value);
    IO_ERR readDouble(double& value);
    /// A 4-byte length, then that many bytes; a length above max_length is TOO_LARGE.
    IO_ERR readString(std::string& value, std::size_t max_length = UINT32_MAX);
    /// Skip len bytes.
    IO_ERR skip(std::size_t len);
    /// The next len bytes in place, stepped over, when they are already in memory; nullptr,
    /// with nothing consumed, when they are not (read() then fetches them) or the stream failed.
    const char* borrow(std::size_t len) noexcept {
        if (failed_ != IO_ERR::OK || len > end_ - pos_) return nullptr;
        const char* at = data_ + pos_;
        pos_ += len;
        return at;
    }

    /// Pull bytes from the source: write at most len bytes into buf and set actual to how many
    /// the source produced. actual 0 (or END_OF_STREAM) ends the stream; actual above len is
    /// refused as CORRUPT. The base class has no source and answers END_OF_STREAM.
    virtual IO_ERR readBytes(char* buf, std::size_t len, std::size_t& actual);
    /// Release whatever the source holds; nothing here.
    virtual IO_ERR internalClose() { return IO_ERR::OK; }

private:
    /// Make at least one unread byte available; false when none can be.
    IO_ERR refill();
    IO_ERR fail(IO_ERR status) {
        if (failed_ == IO_ERR::OK) failed_ = status;
        return failed_;
    }
    template <class T>
    IO_ERR readValue(T& value);

    STREAM_TYPE type_;
    bool memory_;
    const char* data_ = nullptr;   // memory: the bytes; otherwise the buffer
    std::vector<char> storage_;    // the copy, or the read buffer
    std::size_t pos_ = 0;          // next unread byte in data_
    std::size_t end_ = 0;          // one past the last valid byte in data_
    std::size_t consumed_ = 0;     // bytes taken before the current buffer contents
    bool source_ended_ = false;
    IO_ERR failed_ = IO_ERR::OK;
};

/// An input stream over a caller's read function.
class KVA_API FunctionInputStream : public DataInputStream {
public:
    /// reader(buf, len) copies at most len bytes into buf and returns how many the source
    /// produced (0 at the end). A count above len is refused as CORRUPT; copy first, then
    /// return the true count, so the stream can tell.
    using Reader = std::function<std::size_t(char* buf, std::size_t len)>;
    explicit FunctionInputStream(Reader reader, std::size_t buffer_size = 4096);
    ~FunctionInputStream() override;

    IO_ERR readBytes(char* buf, std::size_t len, std::size_t& actual) override;

private:
    Reader reader_;
};

class KVA_API DataOutputStream {
public:
    /// A memory stream with room for capacity bytes at first; it grows as needed.
    explicit DataOutputStream(unsigned long long capacity = 2048);
    /// A stream writing into the buffers lent by getBuffer and handed back to flushBytes.
    explicit DataOutputStream(STREAM_TYPE type);
    DataOutputStream(const DataOutputStream&) = delete;
    DataOutputStream& operator=(const DataOutputStream&) = delete;
    virtual ~DataOutputStream();

    STREAM_TYPE getStreamType() const noexcept { return type_; }
    bool isArrayStream() const noexcept { return memory_; }
    /// Bytes written so far (flushed or not).
    std::size_t getPosition() const noexcept { return flushed_ + used_; }
    IO_ERR getStatus() const noexcept { return failed_; }

    IO_ERR write(const char* data, std::size_t len);
    IO_ERR writeBytes(const char* data, std::size_t len) { return write(data, len); }
    IO_ERR writeBool(bool value);
    IO_ERR writeChar(char value);
    IO_ERR writeShort(short value);
    IO_ERR writeInt(int value);
    IO_ERR writeUnsignedInt(std::uint32_t value);
    IO_ERR writeLong(long long value);
    IO_ERR writeFloat(float value);
    IO_ERR writeDouble(double value);
    /// A 4-byte length, then the bytes; TOO_LARGE beyond 2^32 - 1 bytes.
    IO_ERR writeString(std::string_view value);
    /// Hand every buffered byte to the sink (nothing to do for memory streams).
    IO_ERR flush();

    /// Memory streams: the bytes written so far (valid until the next write).
    const char* getBuffer() const noexcept { return memory_ ? bytes_.data() : nullptr; }
    /// Memory streams: how many bytes getBuffer() holds.
    std::size_t size() const noexcept { return memory_ ? used_ : 0; }
    std::string_view bytes() const noexcept { return std::string_view(getBuffer(), size()); }
    /// Memory streams: forget what was written.
    void clear() noexcept;

    /// The sink lends a buffer of capacity bytes to write into. The base class lends a
    /// buffer of its own (which flushBytes then cannot deliver anywhere).
    virtual char* getBuffer(std::size_t& capacity);
    /// The sink takes the first length bytes of the buffer it lent. The base class has no
    /// sink and answers OTHERERR.
    virtual IO_ERR flushBytes(std::size_t length);
    virtual IO_ERR internalClose() { return IO_ERR::OK; }

private:
    IO_ERR fail(IO_ERR status) {
        if (failed_ == IO_ERR::OK) failed_ = status;
        return failed_;
    }
    template <class T>
    IO_ERR writeValue(T value);
    /// Sink streams: hand the used part of the buffer over and ask for a fresh one.
    IO_ERR cycleBuffer();

    STREAM_TYPE type_;
    bool memory_;
    std::vector<char> bytes_;     // memory: the bytes written; sink: the base class's own buffer
    char* sink_buffer_ = nullptr;
    std::size_t sink_capacity_ = 0;
    std::size_t used_ = 0;        // bytes in bytes_ (memory) or in the lent buffer (sink)
    std::size_t flushed_ = 0;     // bytes already handed to the sink
    IO_ERR failed_ = IO_ERR::OK;
};

/// An output stream over a caller's write function, buffering buffer_size bytes.
class KVA_API FunctionOutputStream : public DataOutputStream {
public:
    using Writer = std::function<void(const char* data, std::size_t len)>;
    explicit FunctionOutputStream(Writer writer, std::size_t buffer_size = 4096);
    ~FunctionOutputStream() override;

    char* getBuffer(std::size_t& capacity) override;
    IO_ERR flushBytes(std::size_t length) override;

private:
    Writer writer_;
    std::vector<char> buffer_;
};

}  // namespace kva
