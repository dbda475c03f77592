// Walking the items of a Python sequence: lists and tuples by position, anything else
// through the iterator protocol. Items that may run Python code while they are converted
// (a __str__, a __vr_constant__) are held while in use, so that code cannot free them.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

namespace converter {

class SequenceWalker {
public:
    explicit SequenceWalker(pybind11::handle sequence);

    /// Move to the next item; false at the end. A Python error of the iterator propagates.
    bool next();
    /// The current item (valid until the next call of next()).
    pybind11::handle item() const { return current_; }
    /// Items taken so far.
    std::uint64_t position() const { return taken_; }

private:
    pybind11::handle sequence_;
    bool positional_;
    pybind11::object iterator_;
    pybind11::handle current_;
    // Holds the current item unless it is a plain built-in scalar, which is read at once and
    // runs no Python code; any other item may run code that drops it from the sequence.
    pybind11::object held_;
    std::uint64_t taken_ = 0;
};

/// The UTF-8 bytes of a str into out; false (no error pending) when it cannot be encoded.
bool utf8Bytes(pybind11::handle text, std::string& out);
/// str(object) as UTF-8, with undecodable parts replaced, for messages.
std::string describe(pybind11::handle object);

}  // namespace converter
