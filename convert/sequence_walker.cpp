// Walking the items of a Python sequence, and the text helpers the element loops share.
#include "convert/sequence_internal.h"

namespace py = pybind11;

namespace converter {

// Lists and tuples, subclasses included, are read by index; anything else goes through iter(), and
// a failure there rethrows the pending Python error.
SequenceWalker::SequenceWalker(py::handle sequence)
    : sequence_(sequence), positional_(PyList_Check(sequence.ptr()) || PyTuple_Check(sequence.ptr())) {
    if (!positional_) iterator_ = py::reinterpret_steal<py::object>(PyObject_GetIter(sequence.ptr()));
    if (!positional_ && !iterator_) throw py::error_already_set();
}

bool SequenceWalker::next() {
    if (positional_) {
        // The size is read again each time: converting an item may run Python code.
        const Py_ssize_t size = PySequence_Fast_GET_SIZE(sequence_.ptr());
        // Ends once taken_ reaches the current size, so a list shortened by an element's own code
        // ends early instead of reading past its end.
        if (static_cast<Py_ssize_t>(taken_) >= size) return false;
        PyObject* item = PySequence_Fast_GET_ITEM(sequence_.ptr(), taken_);
        const PyTypeObject* type = Py_TYPE(item);
        const bool plain = type == &PyLong_Type || type == &PyFloat_Type || type == &PyUnicode_Type ||
                           type == &PyBool_Type || type == &PyBytes_Type || item == Py_None;
        // Assigning held_ releases the previous item's reference, so the walker holds at most one
        // item at a time.
        held_ = plain ? py::object() : py::reinterpret_borrow<py::object>(item);
        current_ = item;
    } else {
        // PyIter_Next returns a new reference, which is stolen into held_. A nullptr with no error
        // set is the normal end.
        PyObject* item = PyIter_Next(iterator_.ptr());
        if (item == nullptr) {
            if (PyErr_Occurred()) throw py::error_already_set();
            return false;
        }
        held_ = py::reinterpret_steal<py::object>(item);
        current_ = held_;
    }
    // taken_ counts the current item, so position() is one more than its index.
    ++taken_;
    return true;
}

bool utf8Bytes(py::handle text, std::string& out) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (data == nullptr) {
        // The error is cleared so the caller decides how to report it.
        PyErr_Clear();
        return false;
    }
    out.assign(data, static_cast<std::size_t>(size));
    return true;
}

std::string describe(py::handle object) {
    PyObject* text = PyObject_Str(object.ptr());
    if (text == nullptr) {
        PyErr_Clear();
        return "<unprintable object>";
    }
    py::object owned = py::reinterpret_steal<py::object>(text);
    // backslashreplace turns lone surrogates into escapes, so such a str still yields text.
    PyObject* bytes = PyUnicode_AsEncodedString(text, "utf-8", "backslashreplace");
    if (bytes == nullptr) {
        PyErr_Clear();
        return "<unprintable object>";
    }
    // owned and held keep the str and bytes alive until the bytes are copied out.
    py::object held = py::reinterpret_steal<py::object>(bytes);
    return std::string(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
}

}  // namespace converter
