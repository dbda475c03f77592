// The conversions the value classes ask of the conversion layer, gathered in one place.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "kva/fwd.h"

namespace pybind_kelvadb::values_detail {

/// Any Python object under the default hint (value objects give their value unchanged);
/// DataError when it cannot be converted.
kva::ConstantSP toEngineValue(pybind11::handle object);
/// One end of a slice as a LONG scalar (None: the LONG null; value objects cast to LONG).
kva::ConstantSP toLongScalar(pybind11::handle object);

/// A temporal scalar as date, time, datetime or int (None for a null).
pybind11::object temporalToPython(const kva::ConstantSP& value);
/// A decimal scalar as decimal.Decimal (None for a null).
pybind11::object decimalToPython(const kva::ConstantSP& value);

/// A vector or pair as a list: plain values, ANY elements as value objects.
pybind11::object vectorToList(const kva::ConstantSP& value);
/// A vector or pair as a numpy array.
pybind11::object vectorToNumpy(const kva::ConstantSP& value);
/// A matrix as a two-dimensional numpy array.
pybind11::object matrixToNumpy(const kva::ConstantSP& value);
/// A set as a Python set of plain values.
pybind11::object setToPython(const kva::ConstantSP& value);
/// A dictionary as a dict: plain keys, ANY values as value objects.
pybind11::object dictionaryToPython(const kva::ConstantSP& value);
/// A table as a pandas DataFrame.
pybind11::object tableToPandas(const kva::ConstantSP& value);

/// A scalar of the decimal type code with scale (NO_SCALE: none) from a double; the name
/// "float" appears in the messages.
kva::ConstantSP decimalFromDouble(int code, int scale, double value);
/// A scalar of the decimal type code with scale from any Python object (None: the null of
/// that scale; value objects are cast).
kva::ConstantSP decimalFromObject(int code, int scale, pybind11::handle object);
/// A DECIMAL128 of scale parsed from text; DataError when the text is no decimal.
kva::ConstantSP decimal128FromString(int scale, const std::string& text);

}  // namespace pybind_kelvadb::values_detail
