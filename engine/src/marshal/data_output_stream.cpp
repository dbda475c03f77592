// DataOutputStream: little-endian writes into memory or into buffers lent by a sink;
// FunctionOutputStream.
#include <algorithm>
#include <cstring>
#include <limits>

#include "kva/marshal/data_stream.h"

namespace kva {

namespace {

// Reservation cap of a memory stream's first buffer: the size argument is a hint, not a
// promise that so many bytes will come.
constexpr unsigned long long MAX_INITIAL_RESERVE = 1ull << 26;

}  // namespace

// Serializes primitive values and length-prefixed strings as raw bytes. A memory stream, built
// with a capacity, appends everything to bytes_, keeps used_ equal to its size and never flushes.
// Any other stream copies into a buffer obtained from getBuffer; when that buffer fills,
// cycleBuffer hands the used bytes to flushBytes and asks for a new buffer, and flush does the
// same at the end and then drops the buffer. Once failed_ is set, write and flush return it and
// accept nothing more. FunctionOutputStream lends a fixed buffer of its own and passes each filled
// part to its callback.
DataOutputStream::DataOutputStream(unsigned long long capacity) : type_(STREAM_TYPE::ARRAY_STREAM), memory_(true) {
    // Example: a hint of 1,000,000,000 reserves only 2^26 = 67,108,864 bytes; the vector still
    // grows past that as bytes arrive.
    bytes_.reserve(static_cast<std::size_t>(std::min(capacity, MAX_INITIAL_RESERVE)));
}

DataOutputStream::DataOutputStream(STREAM_TYPE type) : type_(type), memory_(false) {}

DataOutputStream::~DataOutputStream() = default;

char* DataOutputStream::getBuffer(std::size_t& capacity) {
    // A memory stream's bytes are its contents, not a buffer to lend.
    if (memory_) {
        capacity = 0;
        return nullptr;
    }
    // The base class lends its own 4096-byte buffer on the first request and the same one after
    // that.
    if (bytes_.empty()) bytes_.resize(4096);
    capacity = bytes_.size();
    return bytes_.data();
}

// The base class accepts no flushed bytes, so a non-memory base stream fails with OTHERERR when
// its first buffer fills or on flush.
IO_ERR DataOutputStream::flushBytes(std::size_t) { return IO_ERR::OTHERERR; }

void DataOutputStream::clear() noexcept {
    // On sink streams, clear leaves everything as it is, including a recorded failure.
    if (!memory_) return;
    bytes_.clear();
    used_ = 0;
    flushed_ = 0;
    failed_ = IO_ERR::OK;
}

// flushed_ counts every byte handed to the sink, so flushed_ + used_ is the total written.
IO_ERR DataOutputStream::cycleBuffer() {
    if (used_ > 0) {
        IO_ERR status = flushBytes(used_);
        if (status != IO_ERR::OK) return fail(status);
        flushed_ += used_;
        used_ = 0;
    }
    sink_capacity_ = 0;
    sink_buffer_ = getBuffer(sink_capacity_);
    // A sink that lends no room ends the stream with NOSPACE rather than looping forever in write.
    if (sink_buffer_ == nullptr || sink_capacity_ == 0) {
        sink_capacity_ = 0;
        return fail(IO_ERR::NOSPACE);
    }
    return IO_ERR::OK;
}

IO_ERR DataOutputStream::write(const char* data, std::size_t len) {
    if (failed_ != IO_ERR::OK) return failed_;
    if (len == 0) return IO_ERR::OK;
    if (memory_) {
        // Written as a subtraction so that used_ + len can't wrap around before the comparison.
        if (len > bytes_.max_size() - used_) return fail(IO_ERR::TOO_LARGE);
        bytes_.insert(bytes_.end(), data, data + len);
        used_ = bytes_.size();
        return IO_ERR::OK;
    }
    while (len > 0) {
        // Example: capacity 16, used_ 12, len 10: copies 4 bytes, cycles to a fresh buffer, then
        // copies the other 6.
        if (used_ >= sink_capacity_) {
            IO_ERR status = cycleBuffer();
            if (status != IO_ERR::OK) return status;
        }
        std::size_t n = std::min(len, sink_capacity_ - used_);
        std::memcpy(sink_buffer_ + used_, data, n);
        used_ += n;
        data += n;
        len -= n;
    }
    return IO_ERR::OK;
}

template <class T>
IO_ERR DataOutputStream::writeValue(T value) {
    char bytes[sizeof(T)];
    // memcpy copies the value's bytes in host order without any aliasing cast.
    std::memcpy(bytes, &value, sizeof(T));
    return write(bytes, sizeof(T));
}

// A bool goes out as one byte, 1 or 0.
IO_ERR DataOutputStream::writeBool(bool value) { return writeValue<char>(value ? 1 : 0); }
IO_ERR DataOutputStream::writeChar(char value) { return writeValue(value); }
IO_ERR DataOutputStream::writeShort(short value) { return writeValue(value); }
IO_ERR DataOutputStream::writeInt(int value) { return writeValue(value); }
IO_ERR DataOutputStream::writeUnsignedInt(std::uint32_t value) { return writeValue(value); }
IO_ERR DataOutputStream::writeLong(long long value) { return writeValue(value); }
IO_ERR DataOutputStream::writeFloat(float value) { return writeValue(value); }
IO_ERR DataOutputStream::writeDouble(double value) { return writeValue(value); }

IO_ERR DataOutputStream::writeString(std::string_view value) {
    // The length prefix is 32 bits; a longer string is refused before any byte is written.
    if (value.size() > std::numeric_limits<std::uint32_t>::max()) return fail(IO_ERR::TOO_LARGE);
    IO_ERR status = writeUnsignedInt(static_cast<std::uint32_t>(value.size()));
    if (status != IO_ERR::OK) return status;
    return write(value.data(), value.size());
}

IO_ERR DataOutputStream::flush() {
    if (failed_ != IO_ERR::OK) return failed_;
    if (memory_ || used_ == 0) return IO_ERR::OK;
    IO_ERR status = flushBytes(used_);
    if (status != IO_ERR::OK) return fail(status);
    flushed_ += used_;
    used_ = 0;
    // The sink may reuse or free the buffer it lent; ask again before the next write.
    sink_buffer_ = nullptr;
    sink_capacity_ = 0;
    return IO_ERR::OK;
}

FunctionOutputStream::FunctionOutputStream(Writer writer, std::size_t buffer_size)
    : DataOutputStream(STREAM_TYPE::FUNCTION_STREAM),
      writer_(std::move(writer)),
      buffer_(std::max<std::size_t>(buffer_size, 16)) {}

FunctionOutputStream::~FunctionOutputStream() = default;

char* FunctionOutputStream::getBuffer(std::size_t& capacity) {
    capacity = buffer_.size();
    return buffer_.data();
}

IO_ERR FunctionOutputStream::flushBytes(std::size_t length) {
    // length can't exceed the lent buffer; a larger count is reported as CORRUPT.
    if (length > buffer_.size()) return IO_ERR::CORRUPT;
    if (!writer_) return IO_ERR::OTHERERR;
    writer_(buffer_.data(), length);
    return IO_ERR::OK;
}

}  // namespace kva
