// Output: where a session sends what a script prints and returns; DummyOutput drops it all.
#pragma once

#include <cstddef>
#include <string>

#include "kva/core/api.h"
#include "kva/fwd.h"

namespace kva {

/// A session's sink. The session calls acceptResult with the value of each top-level call
/// and print with each line a script prints; the rest lets streaming outputs pace a client.
class KVA_API Output {
public:
    /// Report the time a call took; false asks the session to stop sending.
    virtual bool timeElapsed(long long nanoseconds) = 0;
    /// Take the result of a call; false when it could not be taken.
    virtual bool acceptResult(const ConstantSP& result) = 0;
    /// Take one printed line.
    virtual bool print(const std::string& text) = 0;
    /// Limit what is sent of large results to rows [offset, offset + size).
    virtual void setWindow(INDEX offset, INDEX size) = 0;
    /// Begin a run of output; false refuses it.
    virtual bool start() = 0;
    /// Begin a run of output headed by message.
    virtual bool start(const std::string& message) = 0;
    /// Write raw bytes; answers an error code, 0 for success.
    virtual int write(const char* bytes, std::size_t length) = 0;
    /// Write one value in the marshalled form; answers an error code, 0 for success.
    virtual int writeValue(const ConstantSP& value) = 0;
    /// Bytes accepted but not yet delivered.
    virtual long long pendingBytes() const = 0;
    virtual ~Output();
    /// End the current run of output.
    virtual void close() = 0;
    /// The kind of output: 0 for the engine's own outputs.
    virtual int outputKind() const = 0;
    /// Send results piece by piece (true) or whole (false).
    virtual void setIncremental(bool on) = 0;
    /// The identifier of the client connection, 0 for none.
    virtual long long connectionId() const = 0;
};

/// An output that accepts everything and keeps nothing.
class KVA_API DummyOutput : public Output {
public:
    bool timeElapsed(long long) override { return true; }
    bool acceptResult(const ConstantSP&) override { return true; }
    bool print(const std::string&) override { return true; }
    void setWindow(INDEX, INDEX) override {}
    bool start() override { return true; }
    bool start(const std::string&) override { return true; }
    int write(const char*, std::size_t) override { return 0; }
    int writeValue(const ConstantSP&) override { return 0; }
    long long pendingBytes() const override { return 0; }
    ~DummyOutput() override;
    void close() override {}
    int outputKind() const override { return 0; }
    void setIncremental(bool) override {}
    long long connectionId() const override { return 0; }
};

}  // namespace kva
