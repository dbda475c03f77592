// DataInputStream: bounded reads over memory or a pulled byte source; FunctionInputStream.
#include <algorithm>
#include <bit>
#include <cstring>

#include "kva/marshal/data_stream.h"

namespace kva {

// The wire format is little-endian and is copied as is.
static_assert(std::endian::native == std::endian::little, "the stream code assumes a little-endian host");

namespace {

// Largest piece a non-memory stream reads into a growing string at once, so that a hostile
// length costs memory only as the bytes actually arrive.
constexpr std::size_t STRING_PIECE = std::size_t{1} << 20;

}  // namespace

// The return after the switch handles values outside the listed enumerators, such as a cast
// integer.
const char* ioErrorName(IO_ERR status) {
    switch (status) {
        case IO_ERR::OK: return "OK";
        case IO_ERR::END_OF_STREAM: return "END_OF_STREAM";
        case IO_ERR::CORRUPT: return "CORRUPT";
        case IO_ERR::TOO_LARGE: return "TOO_LARGE";
        case IO_ERR::NOSPACE: return "NOSPACE";
        case IO_ERR::OTHERERR: return "OTHERERR";
    }
    return "UNKNOWN";
}

// Memory stream. With copy, the bytes go into storage_, which the stream owns. Without copy, the
// stream keeps the caller's pointer, so data must outlive the stream. Null or zero-size input
// points data_ at a literal instead of null.
DataInputStream::DataInputStream(const char* data, std::size_t size, bool copy)
    : type_(STREAM_TYPE::ARRAY_STREAM), memory_(true) {
    if (size == 0 || data == nullptr) {
        data_ = "";
        return;
    }
    if (copy) {
        storage_.assign(data, data + size);
        data_ = storage_.data();
    } else {
        data_ = data;
    }
    end_ = size;
}

// Pull stream: storage_ is the refill buffer, at least 16 bytes long, and its bytes come from
// readBytes.
DataInputStream::DataInputStream(STREAM_TYPE type, std::size_t buffer_size) : type_(type), memory_(false) {
    storage_.resize(std::max<std::size_t>(buffer_size, 16));
    data_ = storage_.data();
}

DataInputStream::~DataInputStream() = default;

// Base source with no data that reports end of stream at once. Subclasses such as
// FunctionInputStream override it.
IO_ERR DataInputStream::readBytes(char*, std::size_t, std::size_t& actual) {
    actual = 0;
    return IO_ERR::END_OF_STREAM;
}

// Discards the current buffer, adds its length to consumed_, and pulls up to storage_.size()
// bytes. Once failed_ is set, every later call returns it. A zero-byte OK read counts as end of
// stream, and an ended source is not polled again.
IO_ERR DataInputStream::refill() {
    if (failed_ != IO_ERR::OK) return failed_;
    if (memory_ || source_ended_) return fail(IO_ERR::END_OF_STREAM);
    consumed_ += end_;
    pos_ = end_ = 0;
    std::size_t actual = 0;
    IO_ERR status = readBytes(storage_.data(), storage_.size(), actual);
    if (status == IO_ERR::END_OF_STREAM || (status == IO_ERR::OK && actual == 0)) {
        source_ended_ = true;
        return fail(IO_ERR::END_OF_STREAM);
    }
    if (status != IO_ERR::OK) return fail(status);
    // A source that says it produced more than it was asked for may have written past the
    // buffer; nothing it delivered can be trusted.
    if (actual > storage_.size()) return fail(IO_ERR::CORRUPT);
    end_ = actual;
    return IO_ERR::OK;
}

IO_ERR DataInputStream::read(char* buf, std::size_t len) {
    if (failed_ != IO_ERR::OK) return failed_;
    if (memory_) {
        // Written as a subtraction so a huge len cannot overflow pos_ + len. A short memory read
        // copies nothing and leaves pos_ unchanged.
        if (len > end_ - pos_) return fail(IO_ERR::END_OF_STREAM);
        if (len > 0) std::memcpy(buf, data_ + pos_, len);
        pos_ += len;
        return IO_ERR::OK;
    }
    // A pull read may already have copied part of the request into buf when a failure is returned.
    while (len > 0) {
        std::size_t available = end_ - pos_;
        if (available > 0) {
            std::size_t n = std::min(available, len);
            std::memcpy(buf, data_ + pos_, n);
            pos_ += n;
            buf += n;
            len -= n;
            continue;
        }
        // Reached only with the buffer empty. With a 4096-byte buffer, a 10000-byte read holding
        // 100 buffered bytes copies those 100, then reads the remaining 9900 straight into buf.
        if (len >= storage_.size() && !source_ended_) {
            // Large reads go straight into the caller's buffer.
            consumed_ += end_;
            pos_ = end_ = 0;
            std::size_t actual = 0;
            IO_ERR status = readBytes(buf, len, actual);
            if (status == IO_ERR::END_OF_STREAM || (status == IO_ERR::OK && actual == 0)) {
                source_ended_ = true;
                return fail(IO_ERR::END_OF_STREAM);
            }
            if (status != IO_ERR::OK) return fail(status);
            if (actual > len) return fail(IO_ERR::CORRUPT);
            // These bytes never enter the buffer, so they are counted here. end_ was zeroed so
            // that the next refill does not count the old buffer twice.
            consumed_ += actual;
            buf += actual;
            len -= actual;
            continue;
        }
        IO_ERR status = refill();
        if (status != IO_ERR::OK) return status;
    }
    return IO_ERR::OK;
}

template <class T>
IO_ERR DataInputStream::readValue(T& value) {
    // Reading into a local array leaves value unchanged on failure. The bytes are copied in host
    // order, which the static_assert requires to be little-endian.
    char bytes[sizeof(T)];
    IO_ERR status = read(bytes, sizeof(T));
    if (status == IO_ERR::OK) std::memcpy(&value, bytes, sizeof(T));
    return status;
}

IO_ERR DataInputStream::readBool(bool& value) {
    char c = 0;
    IO_ERR status = readValue(c);
    // Any nonzero byte reads as true.
    if (status == IO_ERR::OK) value = c != 0;
    return status;
}

IO_ERR DataInputStream::readChar(char& value) { return readValue(value); }
IO_ERR DataInputStream::readUnsignedChar(unsigned char& value) { return readValue(value); }
IO_ERR DataInputStream::readShort(short& value) { return readValue(value); }
IO_ERR DataInputStream::readUnsignedShort(std::uint16_t& value) { return readValue(value); }
IO_ERR DataInputStream::readInt(int& value) { return readValue(value); }
IO_ERR DataInputStream::readUnsignedInt(std::uint32_t& value) { return readValue(value); }
IO_ERR DataInputStream::readLong(long long& value) { return readValue(value); }
IO_ERR DataInputStream::readFloat(float& value) { return readValue(value); }
IO_ERR DataInputStream::readDouble(double& value) { return readValue(value); }

// Wire form is a 32-bit length followed by that many bytes. The length is checked against
// max_length before any allocation, and TOO_LARGE goes through fail like the other errors.
IO_ERR DataInputStream::readString(std::string& value, std::size_t max_length) {
    std::uint32_t length = 0;
    IO_ERR status = readUnsignedInt(length);
    if (status != IO_ERR::OK) return status;
    if (length > max_length) return fail(IO_ERR::TOO_LARGE);
    if (memory_) {
        if (length > end_ - pos_) return fail(IO_ERR::END_OF_STREAM);
        value.assign(data_ + pos_, length);
        pos_ += length;
        return IO_ERR::OK;
    }
    value.clear();
    std::size_t got = 0;
    while (got < length) {
        // The string grows one piece at a time, so a 3 MiB length reads three 1 MiB pieces. On
        // failure, value is left partly filled.
        std::size_t piece = std::min<std::size_t>(length - got, STRING_PIECE);
        value.resize(got + piece);
        status = read(value.data() + got, piece);
        if (status != IO_ERR::OK) return status;
        got += piece;
    }
    return IO_ERR::OK;
}

IO_ERR DataInputStream::skip(std::size_t len) {
    if (failed_ != IO_ERR::OK) return failed_;
    if (memory_) {
        if (len > end_ - pos_) return fail(IO_ERR::END_OF_STREAM);
        pos_ += len;
        return IO_ERR::OK;
    }
    // Pull streams skip by reading through scratch: skipping 1300 bytes reads 512, 512, then 276.
    char scratch[512];
    while (len > 0) {
        std::size_t n = std::min(len, sizeof(scratch));
        IO_ERR status = read(scratch, n);
        if (status != IO_ERR::OK) return status;
        len -= n;
    }
    return IO_ERR::OK;
}

FunctionInputStream::FunctionInputStream(Reader reader, std::size_t buffer_size)
    : DataInputStream(STREAM_TYPE::FUNCTION_STREAM, buffer_size), reader_(std::move(reader)) {}

FunctionInputStream::~FunctionInputStream() = default;

// An empty reader_ means end of stream; otherwise its return value is the byte count. Both callers
// treat 0 as end of stream and a count above len as CORRUPT.
IO_ERR FunctionInputStream::readBytes(char* buf, std::size_t len, std::size_t& actual) {
    actual = 0;
    if (!reader_) return IO_ERR::END_OF_STREAM;
    actual = reader_(buf, len);
    return IO_ERR::OK;
}

}  // namespace kva
