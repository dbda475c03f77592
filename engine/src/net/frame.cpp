// Frame reading and writing over blocking sockets, and the payload codecs both sides share.
#include "frame_internal.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "kva/core/constant.h"
#include "kva/core/exceptions.h"
#include "kva/marshal/marshal.h"

namespace kva::net {

namespace {

// Loops because send may write fewer bytes than asked. MSG_NOSIGNAL makes a write to a closed peer
// return an error instead of raising SIGPIPE, so a vanished peer only yields false. Any error
// other than EINTR ends the send.
bool sendAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

using Clock = std::chrono::steady_clock;

// Read exactly length bytes before the deadline (none when timeout_ms < 0).
ReadStatus recvAll(int fd, char* data, std::size_t length, int timeout_ms, Clock::time_point deadline) {
    while (length > 0) {
        // With a timeout, each recv is preceded by a poll bounded by the time left until the one
        // deadline the caller fixed. A peer that trickles bytes therefore cannot stretch a read
        // past that deadline.
        if (timeout_ms >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return ReadStatus::TimedOut;
            pollfd pfd{fd, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, static_cast<int>(left));
            // An interrupted poll retries and works out the remaining time again.
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return ReadStatus::Failed;
            if (ready == 0) return ReadStatus::TimedOut;
        }
        const ssize_t got = ::recv(fd, data, length, 0);
        // A recv of zero means the peer closed in order; a reset connection is reported the same
        // way, as Closed.
        if (got == 0) return ReadStatus::Closed;
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadStatus::TimedOut;
            return errno == ECONNRESET ? ReadStatus::Closed : ReadStatus::Failed;
        }
        data += got;
        length -= static_cast<std::size_t>(got);
    }
    return ReadStatus::Ok;
}

}  // namespace

// The header is the payload length as 4 little-endian bytes, then the kind byte. A 300-byte
// payload gives 2C 01 00 00 followed by the kind. Payloads too long for the 32-bit field are
// refused.
bool sendFrame(int fd, FrameKind kind, std::string_view payload) {
    if (payload.size() > UINT32_MAX) return false;
    char header[FRAME_HEADER_BYTES];
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) header[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    header[4] = static_cast<char>(kind);
    return sendAll(fd, header, sizeof header) && sendAll(fd, payload.data(), payload.size());
}

ReadStatus readFrame(int fd, std::size_t max_bytes, int timeout_ms, Frame& frame, std::uint64_t& declared_bytes) {
    // One deadline covers both header and payload. With a negative timeout recvAll never looks at
    // it.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    unsigned char header[FRAME_HEADER_BYTES];
    ReadStatus status = recvAll(fd, reinterpret_cast<char*>(header), sizeof header, timeout_ms, deadline);
    if (status != ReadStatus::Ok) return status;
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(header[i]) << (8 * i);
    declared_bytes = length;
    // Checked before allocating: a peer cannot make us reserve what it announces.
    if (length > max_bytes) return ReadStatus::TooLarge;
    // The kind byte is cast without a range check; callers compare it against the kinds they
    // expect.
    frame.kind = static_cast<FrameKind>(header[4]);
    frame.payload.assign(length, '\0');
    return recvAll(fd, frame.payload.data(), length, timeout_ms, deadline);
}

void putU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void putBytes(std::string& out, std::string_view bytes) {
    if (bytes.size() > UINT32_MAX) throw RuntimeException("A request part of " + std::to_string(bytes.size()) +
                                                          " bytes is too large to send");
    putU32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes.data(), bytes.size());
}

bool PayloadReader::u8(std::uint8_t& out) {
    // pos_ never passes bytes_.size(), so this subtraction cannot wrap.
    if (bytes_.size() - pos_ < 1) return false;
    out = static_cast<std::uint8_t>(bytes_[pos_++]);
    return true;
}

bool PayloadReader::u32(std::uint32_t& out) {
    if (bytes_.size() - pos_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) out |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return true;
}

bool PayloadReader::bytes(std::string_view& out) {
    std::uint32_t length = 0;
    // The declared length is checked against the bytes that remain. After a false return the
    // reader may already have moved past the length, so callers abandon the payload.
    if (!u32(length) || bytes_.size() - pos_ < length) return false;
    out = bytes_.substr(pos_, length);
    pos_ += length;
    return true;
}

// Byte layout is the class byte, then the function name and the message, each length-prefixed.
std::string encodeError(ErrorClass error_class, std::string_view function_name, std::string_view message) {
    std::string out;
    out.push_back(static_cast<char>(error_class));
    putBytes(out, function_name);
    putBytes(out, message);
    return out;
}

void throwRemoteError(std::string_view payload) {
    PayloadReader reader(payload);
    std::uint8_t error_class = 0;
    std::string_view function_name;
    std::string_view message;
    if (!reader.u8(error_class) || !reader.bytes(function_name) || !reader.bytes(message))
        throw RuntimeException("The server sent a malformed error reply");
    // Any unknown class byte falls back to RuntimeException. Only IllegalArgument keeps the
    // function name, and MemoryException drops the message.
    switch (static_cast<ErrorClass>(error_class)) {
        case ErrorClass::IllegalArgument:
            throw IllegalArgumentException(std::string(function_name), std::string(message));
        case ErrorClass::IncompatibleType: throw IncompatibleTypeException(std::string(message));
        case ErrorClass::Memory: throw MemoryException();
        default: throw RuntimeException(std::string(message));
    }
}

// Layout is the length-prefixed name, a u32 argument count, then each argument's marshalled bytes
// with a length prefix; runCall on the server reads it in this order.
std::string encodeCall(const std::string& function_name, const std::vector<ConstantSP>& args) {
    std::string out;
    putBytes(out, function_name);
    putU32(out, static_cast<std::uint32_t>(args.size()));
    for (const ConstantSP& arg : args) putBytes(out, marshalToString(arg));
    return out;
}

void wipe(std::string& secret) {
    // Writing through volatile keeps the compiler from dropping the zeroing of a buffer about to
    // be freed. Only the bytes up to size() are cleared.
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
    secret.clear();
}

}  // namespace kva::net
