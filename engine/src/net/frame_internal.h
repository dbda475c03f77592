// Frames of the remote-session protocol and blocking socket helpers (docs/formats.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kva/fwd.h"

namespace kva::net {

constexpr std::uint8_t PROTOCOL_VERSION = 1;
constexpr std::size_t FRAME_HEADER_BYTES = 5;
/// Largest reply a client accepts.
constexpr std::size_t MAX_REPLY_BYTES = std::size_t(1) << 30;

/// The server's answer to a wrong user name or password (the same for both).
constexpr std::string_view LOGIN_REFUSED = "The user name or password is incorrect";

enum class FrameKind : std::uint8_t {
    Login = 1,
    Run = 2,
    Call = 3,
    Close = 4,
    Ok = 0x80,
    Error = 0x81,
};

/// Which engine exception an Error frame carries.
enum class ErrorClass : std::uint8_t { Runtime = 0, IllegalArgument = 1, IncompatibleType = 2, Memory = 3 };

enum class ReadStatus { Ok, Closed, TooLarge, TimedOut, Failed };

struct Frame {
    FrameKind kind = FrameKind::Close;
    std::string payload;
};

/// Send header and payload; false when the peer is gone.
bool sendFrame(int fd, FrameKind kind, std::string_view payload);
/// Read one frame whose payload is at most max_bytes; timeout_ms < 0 waits forever.
/// On TooLarge, declared_bytes holds the announced length and nothing was allocated.
ReadStatus readFrame(int fd, std::size_t max_bytes, int timeout_ms, Frame& frame, std::uint64_t& declared_bytes);

// Payload building and checked reading.
void putU32(std::string& out, std::uint32_t value);
void putBytes(std::string& out, std::string_view bytes);

/// Reads a payload front to back; every read checks the remaining length.
class PayloadReader {
public:
    explicit PayloadReader(std::string_view bytes) : bytes_(bytes) {}
    bool u8(std::uint8_t& out);
    bool u32(std::uint32_t& out);
    /// A u32 length, then that many bytes.
    bool bytes(std::string_view& out);
    bool atEnd() const { return pos_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

/// Error payload: class, function name (for IllegalArgument), message.
std::string encodeError(ErrorClass error_class, std::string_view function_name, std::string_view message);
/// Rethrow an Error payload as the engine exception it names.
[[noreturn]] void throwRemoteError(std::string_view payload);

/// Call payload: function name, then each argument marshalled.
std::string encodeCall(const std::string& function_name, const std::vector<ConstantSP>& args);

/// Overwrite a buffer that held a secret before it is released.
void wipe(std::string& secret);

}  // namespace kva::net
