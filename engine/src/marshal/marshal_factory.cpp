// The per-form marshallers and unmarshallers, their factories and the free functions.
#include <new>

#include "kva/core/constant.h"
#include "marshal_codec_internal.h"

namespace kva {

using marshal_detail::formText;

// Connects the value codec to per-form marshaller and unmarshaller objects and to whole-value
// helper functions. Each factory builds one FormMarshal or FormUnmarshal per known form up front,
// all sharing the factory's stream, and returns that shared object for a known form or a new one
// for any other. A marshaller checks the value's form, writes an optional header and then the flag
// and body, and turns stream refusals into a status. An unmarshaller is given the flag already
// read and reads only the body. marshalToString and unmarshalFromBytes run the codec over an
// in-memory buffer, and the latter refuses trailing bytes.
MarshalException::MarshalException(IO_ERR status, std::string message)
    : RuntimeException(std::move(message)), status_(status) {}
MarshalException::~MarshalException() = default;

ConstantMarshal::~ConstantMarshal() = default;
ConstantUnmarshal::~ConstantUnmarshal() = default;

// Clears both the result and the message, so a failed start never leaves an earlier value behind.
void ConstantUnmarshal::reset() {
    value_ = nullptr;
    error_.clear();
}

namespace {

class FormMarshal : public ConstantMarshal {
public:
    FormMarshal(int form, DataOutputStreamSP out) : form_(form), out_(std::move(out)) {}

    bool start(const char* header, int header_length, const ConstantSP& value, bool, IO_ERR& ret) override {
        ret = IO_ERR::OK;
        // Form errors throw before any byte is written; this includes form -1, which the factory's
        // invalid_ marshaller uses.
        if (form_ < 0 || form_ >= MARSHAL_FORM_COUNT)
            throw RuntimeException("Cannot serialize a value of form " + formText(form_) + ".");
        if (value.isNull()) throw RuntimeException("Cannot serialize an empty value.");
        if (value->getForm() != form_)
            throw RuntimeException("The " + formText(form_) + " marshaller can't write a value of form " +
                                   formText(value->getForm()) + ".");
        // Only MarshalException (the stream refused bytes) becomes a false return with ret set;
        // RuntimeException for values that can't be written propagates to the caller.
        try {
            if (header != nullptr && header_length > 0) {
                IO_ERR status = out_->write(header, static_cast<std::size_t>(header_length));
                if (status != IO_ERR::OK) {
                    ret = status;
                    return false;
                }
            }
            // Nothing is flushed here; bytes may stay in the sink's buffer until flush is called.
            marshal_detail::writeValue(*out_, *value);
        } catch (const MarshalException& e) {
            ret = e.getStatus();
            return false;
        }
        return true;
    }

    IO_ERR flush() override { return out_->flush(); }

private:
    int form_;
    DataOutputStreamSP out_;
};

class FormUnmarshal : public ConstantUnmarshal {
public:
    FormUnmarshal(int form, DataInputStreamSP in) : form_(form), in_(std::move(in)) {}

    bool start(short flag, bool, IO_ERR& ret) override {
        reset();
        // The flag carries the form in its high byte and the type in its low byte; the cast to
        // uint16 keeps a negative short from sign-extending, e.g. flag 0x0104 gives form 1, type
        // 4, and flag -256 (0xFF00) gives form 255, type 0.
        const int flag_form = static_cast<std::uint16_t>(flag) >> 8;
        const int type = flag & 0xFF;
        try {
            // An unmarshaller built with an out-of-range form accepts any flag form and leaves
            // readBody to refuse forms it can't read.
            if (form_ >= 0 && form_ < MARSHAL_FORM_COUNT && flag_form != form_)
                throw MarshalException(IO_ERR::CORRUPT, "Failed to deserialize: the " + formText(form_) +
                                                            " unmarshaller was given a flag of form " +
                                                            formText(flag_form) + ".");
            value_ = marshal_detail::readBody(*in_, flag_form, type, 0);
        } catch (const MarshalException& e) {
            value_ = nullptr;
            // The message is kept so that the caller can fetch it after start returns false.
            error_ = e.what();
            ret = e.getStatus();
            return false;
        }
        ret = IO_ERR::OK;
        return true;
    }

private:
    int form_;
    DataInputStreamSP in_;
};

}  // namespace

ConstantMarshalFactory::ConstantMarshalFactory(const DataOutputStreamSP& out) : out_(out) {
    if (out_.isNull()) throw RuntimeException("A marshaller needs an output stream.");
    // All per-form marshallers share one stream, so bytes from different forms interleave on it in
    // call order.
    for (int form = 0; form < MARSHAL_FORM_COUNT; ++form)
        marshals_[form] = ConstantMarshalSP(new FormMarshal(form, out_));
    invalid_ = ConstantMarshalSP(new FormMarshal(-1, out_));
}

ConstantMarshalFactory::~ConstantMarshalFactory() = default;

ConstantMarshalSP ConstantMarshalFactory::getConstantMarshal(int form) const {
    if (form >= 0 && form < MARSHAL_FORM_COUNT) return marshals_[form];
    // An out-of-range form gets a new marshaller on each call, and its start always throws.
    return ConstantMarshalSP(new FormMarshal(form, out_));
}

ConstantUnmarshalFactory::ConstantUnmarshalFactory(const DataInputStreamSP& in, Session* session)
    : in_(in), session_(session) {
    if (in_.isNull()) throw RuntimeException("An unmarshaller needs an input stream.");
    for (int form = 0; form < MARSHAL_FORM_COUNT; ++form)
        unmarshals_[form] = ConstantUnmarshalSP(new FormUnmarshal(form, in_));
}

ConstantUnmarshalFactory::~ConstantUnmarshalFactory() = default;

ConstantUnmarshalSP ConstantUnmarshalFactory::getConstantUnmarshal(int form) const {
    if (form >= 0 && form < MARSHAL_FORM_COUNT) return unmarshals_[form];
    // A new unmarshaller on each call; see start for how it treats the flag's form.
    return ConstantUnmarshalSP(new FormUnmarshal(form, in_));
}

void marshalConstant(DataOutputStream& out, const ConstantSP& value) {
    if (value.isNull()) throw RuntimeException("Cannot serialize an empty value.");
    marshal_detail::writeValue(out, *value);
    // Needed because writeValue can leave bytes in a sink buffer; on a memory stream flush returns
    // OK unless a write already failed.
    IO_ERR status = out.flush();
    if (status != IO_ERR::OK)
        throw MarshalException(status, std::string("Failed to serialize: the output stream reported ") +
                                           ioErrorName(status) + ".");
}

ConstantSP unmarshalConstant(DataInputStream& in) { return marshal_detail::readValue(in, 0); }

std::string marshalToString(const ConstantSP& value) {
    DataOutputStream out(256);
    marshalConstant(out, value);
    // The 256 is only a reservation hint; the stream grows to fit the value.
    return std::string(out.bytes());
}

ConstantSP unmarshalFromBytes(std::string_view bytes) {
    DataInputStream in(bytes.data(), bytes.size(), false);
    ConstantSP value = unmarshalConstant(in);
    // The whole input must be one value: e.g. 3 bytes left after it give CORRUPT rather than being
    // ignored.
    if (in.remaining() > 0)
        throw MarshalException(IO_ERR::CORRUPT, "Failed to deserialize: " + std::to_string(in.remaining()) +
                                                    " bytes follow the value.");
    return value;
}

}  // namespace kva
