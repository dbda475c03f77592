// The container classes' static factories (from_list, from_numpy, ...) and the module's
// create_* and convert_* value functions.
//
// Each factory accepts exactly one Python type (an isinstance test against the conversion
// layer's cached types) and refuses anything else with DataError "need convert from ...";
// the vector factories fix the vector kind by class.
#pragma once

#include <pybind11/pybind11.h>

namespace pybind_kelvadb {

pybind11::object vectorFromList(const pybind11::object& data, const pybind11::object& type);
pybind11::object vectorFromTuple(const pybind11::object& data, const pybind11::object& type);
pybind11::object vectorFromNumpy(const pybind11::object& data, const pybind11::object& type);
pybind11::object anyVectorFromList(const pybind11::object& data);
pybind11::object anyVectorFromTuple(const pybind11::object& data);
pybind11::object anyVectorFromNumpy(const pybind11::object& data);
pybind11::object arrayVectorFromList(const pybind11::object& data, const pybind11::object& type);
pybind11::object arrayVectorFromTuple(const pybind11::object& data, const pybind11::object& type);
pybind11::object arrayVectorFromNumpy(const pybind11::object& data, const pybind11::object& type);
pybind11::object matrixFromNumpy(const pybind11::object& data, const pybind11::object& type);
pybind11::object setFromSet(const pybind11::object& data, const pybind11::object& type);
pybind11::object dictionaryFromDict(const pybind11::object& data, const pybind11::object& key_type,
                                    const pybind11::object& val_type);
pybind11::object tableFromPandas(const pybind11::object& data, const pybind11::dict& types);

}  // namespace pybind_kelvadb
