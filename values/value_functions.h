// The module's value functions: convert_* turn Python data into a value of a requested form
// and type; create_* build new values of a requested type (empty, null-filled or filled).
//
// Each parses its type arguments into conversion hints, builds the engine value through the
// conversion layer or the engine, and wraps the result. Nothing partly built escapes a
// failure.
#pragma once

#include <pybind11/pybind11.h>

#include "values/constant.h"

namespace pybind_kelvadb {

pybind11::object convertScalar(const pybind11::object& data, const pybind11::object& type);
pybind11::object convertVector(const pybind11::object& data, int option, const pybind11::object& type);
pybind11::object convertMatrix(const pybind11::object& data, const pybind11::object& type);
pybind11::object convertSet(const pybind11::object& data, const pybind11::object& type);
pybind11::object convertDictionary(const pybind11::object& data, const pybind11::object& key_type,
                                   const pybind11::object& value_type, bool ordered);
pybind11::object convertTable(const pybind11::object& data, const pybind11::dict& column_types);

pybind11::object createVector(const pybind11::object& type, int size, int capacity, const pybind11::object& fill);
pybind11::object createAnyVector(int size, int capacity, const pybind11::object& fill);
pybind11::object createArrayVector(const pybind11::object& index, const pybind11::object& values,
                                   const pybind11::object& type);
pybind11::object createPair(const VelmoraConstant& first, const VelmoraConstant& second);
pybind11::object createMatrix(const pybind11::object& type, int rows, int columns, int column_capacity,
                              const pybind11::object& fill);
pybind11::object createSet(const pybind11::object& type, int capacity);
pybind11::object createDictionaryWithKeyAndValue(const pybind11::object& keys, const pybind11::object& values,
                                                 const pybind11::object& key_type, const pybind11::object& value_type,
                                                 bool ordered);
pybind11::object createDictionary(const pybind11::object& key_type, const pybind11::object& value_type, bool ordered);
pybind11::object createTable(const pybind11::dict& column_types, int size, int capacity);

}  // namespace pybind_kelvadb
