// Pickling: the engine's marshalling over memory and over Python file objects.
#include "values/pickling.h"

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "kva/core/constant.h"
#include "kva/core/object.h"
#include "kva/marshal/data_stream.h"
#include "kva/marshal/marshal.h"
#include "module/context.h"
#include "module/exceptions.h"
#include "module/runtime.h"
#include "values/constant.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

// A stream kind of its own, so engine code can tell these streams apart.
constexpr auto PY_FILE_STREAM = static_cast<kva::STREAM_TYPE>(999);
constexpr std::size_t PY_STREAM_BUFFER = 2048;

/// An engine input stream that pulls its bytes from a Python file object's read.
class PyInputStream : public kva::DataInputStream {
public:
    explicit PyInputStream(py::object file) : DataInputStream(PY_FILE_STREAM, PY_STREAM_BUFFER), file_(std::move(file)) {}
    ~PyInputStream() override;

    kva::IO_ERR readBytes(char* buf, std::size_t len, std::size_t& actual) override {
        actual = 0;
        py::object chunk = file_.attr("read")(py::int_(len));
        const char* data = nullptr;
        Py_ssize_t size = 0;
        if (PyBytes_Check(chunk.ptr())) {
            data = PyBytes_AS_STRING(chunk.ptr());
            size = PyBytes_GET_SIZE(chunk.ptr());
        } else if (PyByteArray_Check(chunk.ptr())) {
            data = PyByteArray_AS_STRING(chunk.ptr());
            size = PyByteArray_GET_SIZE(chunk.ptr());
        } else {
            // A str means a text-mode file: its newline translation and decoding have already
            // changed the bytes, so nothing read from it can be trusted.
            throw py::type_error("file.read() must return bytes, not " +
                                 std::string(Py_TYPE(chunk.ptr())->tp_name) + ".");
        }
        if (static_cast<std::size_t>(size) > len)
            throw BindDataException("file.read(" + std::to_string(len) + ") returned " + std::to_string(size) +
                                    " bytes.");
        if (size > 0) std::memcpy(buf, data, static_cast<std::size_t>(size));
        actual = static_cast<std::size_t>(size);
        return kva::IO_ERR::OK;
    }

private:
    py::object file_;
};

PyInputStream::~PyInputStream() = default;

/// An engine output stream that pushes its bytes to a Python file object's write.
class PyOutputStream : public kva::DataOutputStream {
public:
    explicit PyOutputStream(py::object file)
        : DataOutputStream(PY_FILE_STREAM), file_(std::move(file)), buffer_(new char[PY_STREAM_BUFFER]) {}
    ~PyOutputStream() override;

    char* getBuffer(std::size_t& capacity) override {
        capacity = PY_STREAM_BUFFER;
        return buffer_.get();
    }

    kva::IO_ERR flushBytes(std::size_t length) override {
        if (length > PY_STREAM_BUFFER) return kva::IO_ERR::CORRUPT;
        std::size_t done = 0;
        while (done < length) {
            py::object written = file_.attr("write")(py::bytes(buffer_.get() + done, length - done));
            // A raw file may take only part of what it is given; a count short of it means the
            // rest is still ours to write. None or anything else counts as all of it.
            if (!PyLong_Check(written.ptr())) break;
            const long long count = written.cast<long long>();
            if (count < 0 || static_cast<std::size_t>(count) >= length - done) break;
            if (count == 0) throw BindDataException("file.write() accepted no bytes.");
            done += static_cast<std::size_t>(count);
        }
        return kva::IO_ERR::OK;
    }

private:
    py::object file_;
    std::unique_ptr<char[]> buffer_;
};

PyOutputStream::~PyOutputStream() = default;

/// An engine output stream that writes straight into a growing Python bytes object, so
/// dumps copies the bytes once (the engine's memory stream would copy them twice).
class BytesOutputStream : public kva::DataOutputStream {
public:
    BytesOutputStream() : DataOutputStream(kva::STREAM_TYPE::CUSTOM_STREAM) {}
    ~BytesOutputStream() override { Py_XDECREF(bytes_); }

    char* getBuffer(std::size_t& capacity) override {
        capacity = 0;
        if (capacity_ - size_ < MIN_ROOM) {
            const std::size_t wanted = std::max(capacity_ * 2, size_ + MIN_ROOM);
            if (wanted > static_cast<std::size_t>(PY_SSIZE_T_MAX)) return nullptr;
            if (bytes_ == nullptr) {
                bytes_ = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(wanted));
                if (bytes_ == nullptr) throw py::error_already_set();
            } else if (_PyBytes_Resize(&bytes_, static_cast<Py_ssize_t>(wanted)) != 0) {
                throw py::error_already_set();  // bytes_ is null now, and the error is set
            }
            capacity_ = wanted;
        }
        capacity = capacity_ - size_;
        return PyBytes_AS_STRING(bytes_) + size_;
    }

    kva::IO_ERR flushBytes(std::size_t length) override {
        if (length > capacity_ - size_) return kva::IO_ERR::CORRUPT;
        size_ += length;
        return kva::IO_ERR::OK;
    }

    /// The bytes written, cut to their length (the stream is empty afterwards).
    py::bytes take() {
        if (bytes_ == nullptr) return py::bytes("", 0);
        if (_PyBytes_Resize(&bytes_, static_cast<Py_ssize_t>(size_)) != 0) throw py::error_already_set();
        PyObject* result = bytes_;
        bytes_ = nullptr;
        size_ = capacity_ = 0;
        return py::reinterpret_steal<py::bytes>(result);
    }

private:
    static constexpr std::size_t MIN_ROOM = 2048;
    PyObject* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

const kva::ConstantSP& heldValue(const py::object& obj) {
    if (!py::isinstance<VelmoraConstant>(obj)) throw py::type_error("Parameter obj must be a Constant.");
    return obj.cast<const VelmoraConstant&>().getConstant();
}

void marshal(const kva::ConstantSP& value, const kva::DataOutputStreamSP& out) {
    kva::ConstantMarshalFactory factory(out);
    kva::ConstantMarshalSP marshaller = factory.getConstantMarshal(value->getForm());
    kva::IO_ERR status = kva::IO_ERR::OK;
    bool started = false;
    try {
        started = marshaller->start(value, true, status);
    } catch (const kva::TraceableException& e) {
        // A value without a byte form (a function, a handle) is bad data for pickling; the
        // binding's own exceptions keep their class.
        if (dynamic_cast<const BindBaseException*>(&e) != nullptr) throw;
        throw BindDataException(e.what());
    }
    if (!started || status != kva::IO_ERR::OK) throw BindDataException("Failed to serialize pybind_kelvadb Constant.");
    // Completion hands every byte still buffered to the sink: a value is never cut short.
    if (marshaller->flush() != kva::IO_ERR::OK) throw BindDataException("Failed to serialize pybind_kelvadb Constant.");
}

py::object unmarshal(const kva::DataInputStreamSP& in) {
    // Before the engine starts there is no session to make; the unmarshaller needs none.
    kva::Session* session = isRuntimeInitialized() ? getCurrentSession() : nullptr;
    kva::ConstantUnmarshalFactory factory(in, session);
    short flag = 0;
    if (in->readShort(flag) != kva::IO_ERR::OK) throw BindDataException("Failed to read flag.");
    // The factory answers a refusing unmarshaller for forms above 11.
    kva::ConstantUnmarshalSP unmarshaller = factory.getConstantUnmarshal(static_cast<std::uint16_t>(flag) >> 8);
    kva::IO_ERR status = kva::IO_ERR::OK;
    if (!unmarshaller->start(flag, true, status) || status != kva::IO_ERR::OK || unmarshaller->getConstant().isNull())
        throw BindDataException("Failed to deserialize pybind_kelvadb Constant.");
    return wrapConstant(unmarshaller->getConstant());
}

}  // namespace

void dumpConstant(const py::object& obj, const py::object& file) {
    kva::ConstantSP value = heldValue(obj);
    marshal(value, kva::DataOutputStreamSP(new PyOutputStream(file)));
}

py::bytes dumpsConstant(const py::object& obj) {
    kva::ConstantSP value = heldValue(obj);
    auto* stream = new BytesOutputStream();
    kva::DataOutputStreamSP out(stream);
    marshal(value, out);
    return stream->take();
}

py::object loadConstant(const py::object& file) {
    return unmarshal(kva::DataInputStreamSP(new PyInputStream(file)));
}

py::object loadsConstant(const py::bytes& data) {
    char* buffer = nullptr;
    Py_ssize_t length = 0;
    if (PyBytes_AsStringAndSize(data.ptr(), &buffer, &length) != 0) throw py::error_already_set();
    // Read in place: data is the caller's argument and outlives the stream. The length stays
    // a size_t all the way, so 2 GiB and more are read whole.
    return unmarshal(kva::DataInputStreamSP(new kva::DataInputStream(buffer, static_cast<std::size_t>(length), false)));
}

}  // namespace pybind_kelvadb
