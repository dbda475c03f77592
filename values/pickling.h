// Pickling: engine values to marshalled bytes and back, in memory or over Python file objects.
//
// The bytes are exactly the engine's marshalled form (docs/formats.md): nothing is added.
// Reading never trusts the bytes: every failure is a DataError, never a crash, but the
// values read are only as trustworthy as their source.
#pragma once

#include <pybind11/pybind11.h>

namespace pybind_kelvadb {

/// Write the value held by obj (a Constant) to file.write; TypeError "Parameter obj must be
/// a Constant." for anything else.
void dumpConstant(const pybind11::object& obj, const pybind11::object& file);
/// The marshalled bytes of the value held by obj.
pybind11::bytes dumpsConstant(const pybind11::object& obj);
/// Read one value through file.read and return it wrapped.
pybind11::object loadConstant(const pybind11::object& file);
/// Read one value from the start of data and return it wrapped; bytes after it are ignored.
pybind11::object loadsConstant(const pybind11::bytes& data);

}  // namespace pybind_kelvadb
