// The per-form marshallers and unmarshallers as the pickling layer drives them, and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "kva/core/code_buffer.h"
#include "kva/runtime/function_def.h"
#include "marshal_samples.h"

namespace kva::test {
namespace {

/// Write value the way dump does: the marshaller of its form, start, then completion.
void dumpThroughFactory(const DataOutputStreamSP& out, const ConstantSP& value, bool complete) {
    // The factory is bound to one stream, and the marshaller is picked by the value's form before
    // start writes the value.
    ConstantMarshalFactory factory(out);
    ConstantMarshalSP marshal = factory.getConstantMarshal(value->getForm());
    // status starts as OTHERERR so the check below proves that start set it to OK.
    IO_ERR status = IO_ERR::OTHERERR;
    EXPECT_TRUE(marshal->start(value, true, status));
    EXPECT_EQ(status, IO_ERR::OK);
    // Without this flush, bytes still in the stream buffer stay there, which the test named
    // CompletionIsWhatDeliversTheTail relies on.
    if (complete) {
        EXPECT_EQ(marshal->flush(), IO_ERR::OK);
    }
}

/// Read a value the way load does: the flag, then the unmarshaller of its form.
ConstantSP loadThroughFactory(const DataInputStreamSP& in, IO_ERR& status, std::string& error) {
    ConstantUnmarshalFactory factory(in, nullptr);
    short flag = 0;
    // The flag is read first as two bytes. Its high byte, shifted after a cast to unsigned so a
    // negative short brings no sign bits, picks the unmarshaller. start then gets the whole flag.
    status = in->readShort(flag);
    if (status != IO_ERR::OK) return ConstantSP();
    ConstantUnmarshalSP unmarshal = factory.getConstantUnmarshal(static_cast<std::uint16_t>(flag) >> 8);
    // On refusal the unmarshaller's own message is copied out and a null constant is returned.
    // status holds whatever start reported.
    if (!unmarshal->start(flag, true, status)) {
        error = unmarshal->getErrorMessage();
        return ConstantSP();
    }
    return unmarshal->getConstant();
}

/// A sink lending a 2048-byte buffer, as the Python file wrapper does.
class FileLikeStream : public DataOutputStream {
public:
    FileLikeStream() : DataOutputStream(static_cast<STREAM_TYPE>(999)), buffer_(2048) {}
    // Every fill goes into this one fixed buffer, and file holds only the bytes passed to
    // flushBytes.
    char* getBuffer(std::size_t& capacity) override {
        capacity = buffer_.size();
        return buffer_.data();
    }
    IO_ERR flushBytes(std::size_t length) override {
        file.append(buffer_.data(), length);
        return IO_ERR::OK;
    }
    std::string file;

private:
    std::vector<char> buffer_;
};

/// A source pulling from a string, as the Python file wrapper does.
class FileLikeInput : public DataInputStream {
public:
    explicit FileLikeInput(std::string file)
        : DataInputStream(static_cast<STREAM_TYPE>(999), 2048), file_(std::move(file)) {}
    IO_ERR readBytes(char* buf, std::size_t len, std::size_t& actual) override {
        // Serves at most len bytes from the current offset. At the end it reports OK with actual
        // set to 0. offset_ never passes the size because it advances only by actual.
        actual = std::min(len, file_.size() - offset_);
        std::memcpy(buf, file_.data() + offset_, actual);
        offset_ += actual;
        return IO_ERR::OK;
    }

private:
    std::string file_;
    std::size_t offset_ = 0;
};

TEST(MarshalFactory, DumpAndLoadThroughFileLikeStreams) {
    // A scalar, a vector of 3000 doubles far larger than one buffer, and a table all cover the
    // different form paths.
    for (const ConstantSP& value : {sampleScalar(DT_STRING, 1), ConstantSP(sampleVector(DT_DOUBLE, 3000)),
                                    sampleTable(400)}) {
        auto* file_stream = new FileLikeStream();
        DataOutputStreamSP out(file_stream);
        dumpThroughFactory(out, value, true);
        // Bytes sent through the factory must match marshalToString byte for byte, and then load
        // back to the same description.
        EXPECT_EQ(file_stream->file, marshalToString(value));

        IO_ERR status;
        std::string error;
        ConstantSP back = loadThroughFactory(DataInputStreamSP(new FileLikeInput(file_stream->file)), status, error);
        ASSERT_EQ(status, IO_ERR::OK) << error;
        EXPECT_EQ(describe(back), describe(value));
    }
}

TEST(MarshalFactory, CompletionIsWhatDeliversTheTail) {
    auto* file_stream = new FileLikeStream();
    DataOutputStreamSP out(file_stream);
    ConstantSP value = sampleVector(DT_LONG, 1000);
    // Left unflushed, 1000 longs overrun the 2048-byte buffer, so only whole buffers have reached
    // the file: a multiple of 2048 bytes, still short of the full encoding. The stream's own flush
    // delivers the rest.
    dumpThroughFactory(out, value, false);
    const std::string expected = marshalToString(value);
    EXPECT_LT(file_stream->file.size(), expected.size());
    EXPECT_EQ(file_stream->file.size() % 2048, 0u);
    ASSERT_EQ(out->flush(), IO_ERR::OK);
    EXPECT_EQ(file_stream->file, expected);
}

TEST(MarshalFactory, HeaderPrecedesTheFlag) {
    DataOutputStreamSP out(new DataOutputStream(2048));
    ConstantMarshalFactory factory(out);
    IO_ERR status;
    ConstantSP value(new Int(7));
    // This start overload writes the 3-byte header before the value's flag and body.
    ASSERT_TRUE(factory.getConstantMarshal(DF_SCALAR)->start("HDR", 3, value, true, status));
    EXPECT_EQ(std::string(out->bytes()), "HDR" + marshalToString(value));
}

TEST(MarshalFactory, StreamRefusalsBecomeStatusesAndSinkExceptionsPassThrough) {
    // The base stream has no sink: a value larger than its buffer cannot be written.
    DataOutputStreamSP no_sink(new DataOutputStream(STREAM_TYPE::CUSTOM_STREAM));
    ConstantMarshalFactory factory(no_sink);
    IO_ERR status = IO_ERR::OK;
    // 2000 doubles overrun the sinkless buffer, so start returns false and reports OTHERERR
    // instead of throwing.
    EXPECT_FALSE(factory.getConstantMarshal(DF_VECTOR)->start(sampleVector(DT_DOUBLE, 2000), true, status));
    EXPECT_EQ(status, IO_ERR::OTHERERR);

    DataOutputStreamSP small_value(new DataOutputStream(STREAM_TYPE::CUSTOM_STREAM));
    ConstantMarshalFactory small_factory(small_value);
    ConstantMarshalSP marshal = small_factory.getConstantMarshal(DF_SCALAR);
    // A single Int fits the buffer, so start succeeds. The flush then fails because there is
    // nowhere to deliver the bytes.
    EXPECT_TRUE(marshal->start(ConstantSP(new Int(1)), true, status));
    EXPECT_EQ(marshal->flush(), IO_ERR::OTHERERR);

    DataOutputStreamSP throwing(new FunctionOutputStream(
        [](const char*, std::size_t) { throw std::runtime_error("write failed"); }, 16));
    ConstantMarshalFactory throwing_factory(throwing);
    // The exception thrown by the write function passes through start unchanged.
    EXPECT_THROW(throwing_factory.getConstantMarshal(DF_VECTOR)->start(sampleVector(DT_INT, 100), true, status),
                 std::runtime_error);
}

TEST(MarshalFactory, FormsWithoutAMarshallerOrUnmarshaller) {
    DataOutputStreamSP out(new DataOutputStream(64));
    ConstantMarshalFactory factory(out);
    IO_ERR status;
    ConstantSP value(new Int(1));
    // Forms -1, 12 and 255 have no marshaller, so asking for one and starting it throws
    // RuntimeException.
    for (int form : {-1, 12, 255}) {
        SCOPED_TRACE(form);
        EXPECT_THROW(factory.getConstantMarshal(form)->start(value, true, status), RuntimeException);
    }
    // A marshaller given a value of another form refuses rather than writing a wrong flag.
    EXPECT_THROW(factory.getConstantMarshal(DF_VECTOR)->start(value, true, status), RuntimeException);
    // None of the refusals above wrote a single byte.
    EXPECT_EQ(out->size(), 0u);

    struct Case {
        int flag;
        const char* message;
    };
    // Each flag keeps its form in the high byte. Forms 12 and 255 are invalid. Form 7, named CHART
    // in the message, is a known form with no unmarshaller.
    for (const Case& c : {Case{0x0C04, "Failed to deserialize: invalid data form 12."},
                          Case{0xFF04, "Failed to deserialize: invalid data form 255."},
                          Case{0x0700, "Failed to deserialize: data form CHART is not supported."}}) {
        SCOPED_TRACE(c.flag);
        // The flag is written low byte first so that readShort reads it back in little-endian
        // order.
        std::string bytes(2, '\0');
        bytes[0] = static_cast<char>(c.flag & 0xFF);
        bytes[1] = static_cast<char>(c.flag >> 8);
        IO_ERR read_status;
        std::string error;
        ConstantSP back = loadThroughFactory(DataInputStreamSP(new DataInputStream(bytes.data(), bytes.size(), true)),
                                             read_status, error);
        EXPECT_TRUE(back.isNull());
        EXPECT_EQ(read_status, IO_ERR::CORRUPT);
        EXPECT_EQ(error, c.message);
    }

    // An unmarshaller handed a flag of another form refuses it.
    DataInputStreamSP in(new DataInputStream("\x05\x00\x00\x00", std::size_t{4}, true));
    ConstantUnmarshalFactory unmarshals(in, nullptr);
    ConstantUnmarshalSP vector_unmarshal = unmarshals.getConstantUnmarshal(DF_VECTOR);
    // A bare type code used as the flag does not carry the vector form, so the vector unmarshaller
    // returns false, reports CORRUPT and leaves no constant.
    EXPECT_FALSE(vector_unmarshal->start(static_cast<short>(DT_INT), true, status));
    EXPECT_EQ(status, IO_ERR::CORRUPT);
    EXPECT_TRUE(vector_unmarshal->getConstant().isNull());

    // Both factories refuse a null stream when constructed.
    EXPECT_THROW(ConstantMarshalFactory{DataOutputStreamSP()}, RuntimeException);
    EXPECT_THROW((ConstantUnmarshalFactory{DataInputStreamSP(), nullptr}), RuntimeException);
}

// A minimal user function with no parameters whose call returns a Void. The using line keeps the
// other call overloads visible next to the override.
class TestFunction : public FunctionDef {
public:
    explicit TestFunction(const char* name) : FunctionDef(FT_USERFUNC, name, {}) {}
    using FunctionDef::call;
    ConstantSP call(Heap*, std::vector<ConstantSP>&) override { return ConstantSP(new Void()); }
};

// A separate exception type, so the test can tell the function's own refusal apart from the
// generic one.
class NotSupported : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

class PickyFunction : public TestFunction {
public:
    PickyFunction() : TestFunction("picky") {}
    // Throws from serialize. The using line keeps the other serialize overloads visible.
    void serialize(ByteArrayCodeBuffer&) const override { throw NotSupported("unsupport serialize picky."); }
    using TestFunction::serialize;
};

TEST(MarshalFactory, FunctionsAreNeverWritten) {
    ConstantSP plain(new TestFunction("f"));
    try {
        marshalToString(plain);
        FAIL() << "expected RuntimeException";
    } catch (const RuntimeException& e) {
        // The generic refusal names the scalar form and the FUNCTIONDEF type.
        EXPECT_STREQ(e.what(), "Cannot serialize a SCALAR of type FUNCTIONDEF.");
    }
    // A function that knows why it can't be written says so itself.
    try {
        // When serialize itself throws, that exception type and message reach the caller in place
        // of the generic refusal.
        marshalToString(ConstantSP(new PickyFunction()));
        FAIL() << "expected NotSupported";
    } catch (const NotSupported& e) {
        EXPECT_STREQ(e.what(), "unsupport serialize picky.");
    }
    // Found deep inside a value, it is refused before a single byte is written.
    DataOutputStream out(64);
    // The function sits two any-vectors deep, after a vector of 100 ints. That vector is not
    // written either, so every nested element is checked before any output.
    ConstantSP nested = anyVector({sampleVector(DT_INT, 100), anyVector({sampleScalar(DT_INT, 0), plain})});
    EXPECT_THROW(marshalConstant(out, nested), RuntimeException);
    EXPECT_EQ(out.size(), 0u);
}

}  // namespace
}  // namespace kva::test
