// The parts of bindValues that live in their own files, called in class-tree order.
#pragma once

#include <pybind11/pybind11.h>

namespace pybind_kelvadb {

/// Void .. Point, with their constructors and NULL_VALUE attributes (MetaCode's slot
/// between Duration and Handle).
void bindScalarClasses(pybind11::module_& m);

/// The private hooks of the value tests (object counts, reference counts).
void bindValueTestHooks(pybind11::module_& m);

}  // namespace pybind_kelvadb
