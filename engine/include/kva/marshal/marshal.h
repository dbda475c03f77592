// Value marshalling: one marshaller and one unmarshaller per data form, over data streams.
//
// Bytes of one value: a 2-byte little-endian flag, (form << 8) | type, then the body of that
// form (docs/formats.md). Nothing precedes the flag and nothing follows the body.
//
// Errors: a value that cannot be marshalled (a function, code, a handle, an unknown form)
// makes start throw RuntimeException naming it; a stream that refuses bytes makes start answer
// false with its status. Reading never evaluates anything and never trusts a count: a
// truncated, oversized or malformed body makes start answer false with a status and a message
// (getErrorMessage), and makes unmarshalConstant throw MarshalException. Exceptions thrown by
// a stream's own source or sink pass through unchanged.
//
// The blocking flag is accepted for the callers' sake; every operation here blocks.
#pragma once

#include <string>
#include <string_view>

#include "kva/core/api.h"
#include "kva/core/exceptions.h"
#include "kva/fwd.h"
#include "kva/marshal/data_stream.h"

namespace kva {

/// Number of data forms with a marshaller and an unmarshaller (0 to 11).
constexpr int MARSHAL_FORM_COUNT = 12;
/// Deepest nesting (ANY elements, table columns, dictionary parts, matrix labels) written or read.
constexpr int MARSHAL_MAX_DEPTH = 64;

/// A malformed or unreadable marshalled value, with the stream status that describes it.
class KVA_API MarshalException : public RuntimeException {
public:
    MarshalException(IO_ERR status, std::string message);
    ~MarshalException() override;
    IO_ERR getStatus() const noexcept { return status_; }

private:
    IO_ERR status_;
};

/// Writes values of one data form to an output stream.
class KVA_API ConstantMarshal {
public:
    virtual ~ConstantMarshal();

    /// Write header_length bytes of header (may be null), the flag and the body of value.
    /// Answers true and sets ret to OK on success; answers false with the stream's status
    /// when the stream refuses bytes. Throws RuntimeException for a value it cannot write.
    virtual bool start(const char* header, int header_length, const ConstantSP& value, bool blocking,
                       IO_ERR& ret) = 0;
    /// The same without a header.
    bool start(const ConstantSP& value, bool blocking, IO_ERR& ret) {
        return start(nullptr, 0, value, blocking, ret);
    }
    /// Complete the value: hand every byte still buffered to the stream's sink.
    virtual IO_ERR flush() = 0;
};

/// Reads the body of a value of one data form from an input stream.
class KVA_API ConstantUnmarshal {
public:
    virtual ~ConstantUnmarshal();

    /// Read the body of the value whose flag (already read) is given. Answers true with ret OK
    /// and the value in getConstant(); false with a status and getErrorMessage() otherwise.
    virtual bool start(short flag, bool blocking, IO_ERR& ret) = 0;
    /// The value built by the last successful start.
    const ConstantSP& getConstant() const noexcept { return value_; }
    /// Why the last start failed; empty after a success.
    const std::string& getErrorMessage() const noexcept { return error_; }
    /// Forget the last value and error.
    void reset();

protected:
    ConstantSP value_;
    std::string error_;
};

using ConstantMarshalSP = SmartPointer<ConstantMarshal>;
using ConstantUnmarshalSP = SmartPointer<ConstantUnmarshal>;
using DataInputStreamSP = SmartPointer<DataInputStream>;
using DataOutputStreamSP = SmartPointer<DataOutputStream>;

/// One marshaller per data form 0 to 11 over one output stream.
class KVA_API ConstantMarshalFactory {
public:
    /// Throws RuntimeException for an empty stream.
    explicit ConstantMarshalFactory(const DataOutputStreamSP& out);
    ~ConstantMarshalFactory();

    /// The marshaller of form; a form outside 0..11 gets one whose start refuses every value.
    ConstantMarshalSP getConstantMarshal(int form) const;

private:
    DataOutputStreamSP out_;
    ConstantMarshalSP marshals_[MARSHAL_FORM_COUNT];
    ConstantMarshalSP invalid_;
};

/// One unmarshaller per data form 0 to 11 over one input stream.
class KVA_API ConstantUnmarshalFactory {
public:
    /// session may be null; values are built without running anything. Throws
    /// RuntimeException for an empty stream.
    ConstantUnmarshalFactory(const DataInputStreamSP& in, Session* session);
    ~ConstantUnmarshalFactory();

    /// The unmarshaller of form; any other number (a flag's high byte above 11, a negative
    /// number) gets one whose start reports CORRUPT, so no caller indexes past a table.
    ConstantUnmarshalSP getConstantUnmarshal(int form) const;

private:
    DataInputStreamSP in_;
    Session* session_;
    ConstantUnmarshalSP unmarshals_[MARSHAL_FORM_COUNT];
};

/// Write the flag and body of value, then flush. Throws RuntimeException for a value that
/// cannot be written and MarshalException when the stream refuses bytes.
KVA_API void marshalConstant(DataOutputStream& out, const ConstantSP& value);
/// Read a flag and body. Throws MarshalException for anything but one well-formed value.
KVA_API ConstantSP unmarshalConstant(DataInputStream& in);
/// The bytes of value.
KVA_API std::string marshalToString(const ConstantSP& value);
/// The value in bytes; trailing bytes after the value are refused as CORRUPT.
KVA_API ConstantSP unmarshalFromBytes(std::string_view bytes);

}  // namespace kva
