// The container classes' static factories: one accepted Python type each, one vector kind
// per vector class.
#include "values/factories.h"

#include "convert/converter.h"
#include "convert/numpy_convert.h"
#include "convert/py_objs.h"
#include "convert/table_checker.h"
#include "convert/type_hint.h"
#include "kva/core/constant.h"
#include "module/exceptions.h"
#include "values/containers.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

using converter::CreationKind;
using converter::TypeHint;

// py::isinstance accepts subclasses of the cached type; anything else raises DataError with the
// given message.
void requireInstance(const py::object& data, const py::object& type, const char* message) {
    if (!py::isinstance(data, type)) throw BindDataException(message);
}

/// The hint of an array factory: an element type names the array of it.
TypeHint arrayHint(TypeHint hint) {
    // The offset is added only to a concrete hint below HT_ARRAY_OFFSET, so an unknown hint stays
    // unknown and an array hint is never shifted twice.
    if (!hint.isUnknown() && hint.type < converter::HT_ARRAY_OFFSET) hint.type += converter::HT_ARRAY_OFFSET;
    return hint;
}

py::object sequenceToVector(const py::object& data, const TypeHint& hint, CreationKind kind) {
    // The list and tuple factories all end here; the kind they pass decides whether the converter
    // builds a typed, ANY or array vector.
    return wrapVector(converter::Converter::toVector(data, hint, kind, converter::VectorInfo::standalone(), false));
}

/// The array's type is tested before the type argument is parsed.
py::object arrayToVector(const py::object& data, const py::object& type, CreationKind kind) {
    // The data check comes first, so a wrong data type is reported even when the type argument is
    // also invalid.
    requireInstance(data, converter::ensurePyObjs().ndarrayType, "need convert from numpy ndarray.");
    // ANY vectors ignore the type argument entirely, which is why anyVectorFromNumpy can pass
    // None.
    TypeHint hint = kind == CreationKind::ANY_VECTOR ? TypeHint::any() : converter::parseTypeHint(type);
    if (kind == CreationKind::ARRAY_VECTOR) hint = arrayHint(hint);
    // The VECTOR shape request separates this path from matrixFromNumpy, which uses the same
    // converter with MATRIX.
    return wrapVector(converter::ndarrayToVectorOrMatrix(data, hint, kind, converter::ShapeRequest::VECTOR));
}

const py::object& listType() { return converter::ensurePyObjs().listType; }
const py::object& tupleType() { return converter::ensurePyObjs().tupleType; }

}  // namespace

py::object vectorFromList(const py::object& data, const py::object& type) {
    requireInstance(data, listType(), "need convert from python list.");
    // The type is parsed only after the instance check, so a bad type argument is reported only
    // when the data is a list.
    return sequenceToVector(data, converter::parseTypeHint(type), CreationKind::VECTOR);
}

py::object vectorFromTuple(const py::object& data, const py::object& type) {
    requireInstance(data, tupleType(), "need convert from python tuple.");
    return sequenceToVector(data, converter::parseTypeHint(type), CreationKind::VECTOR);
}

py::object vectorFromNumpy(const py::object& data, const py::object& type) {
    return arrayToVector(data, type, CreationKind::VECTOR);
}

py::object anyVectorFromList(const py::object& data) {
    requireInstance(data, listType(), "need convert from python list.");
    // The ANY factories take no type argument; TypeHint::any fixes the element type.
    return sequenceToVector(data, TypeHint::any(), CreationKind::ANY_VECTOR);
}

py::object anyVectorFromTuple(const py::object& data) {
    requireInstance(data, tupleType(), "need convert from python tuple.");
    return sequenceToVector(data, TypeHint::any(), CreationKind::ANY_VECTOR);
}

py::object anyVectorFromNumpy(const py::object& data) {
    return arrayToVector(data, py::none(), CreationKind::ANY_VECTOR);
}

py::object arrayVectorFromList(const py::object& data, const py::object& type) {
    requireInstance(data, listType(), "need convert from python list.");
    // arrayHint is applied after parsing, so the type argument may name either the element type or
    // the array type.
    return sequenceToVector(data, arrayHint(converter::parseTypeHint(type)), CreationKind::ARRAY_VECTOR);
}

py::object arrayVectorFromTuple(const py::object& data, const py::object& type) {
    requireInstance(data, tupleType(), "need convert from python tuple.");
    return sequenceToVector(data, arrayHint(converter::parseTypeHint(type)), CreationKind::ARRAY_VECTOR);
}

py::object arrayVectorFromNumpy(const py::object& data, const py::object& type) {
    return arrayToVector(data, type, CreationKind::ARRAY_VECTOR);
}

py::object matrixFromNumpy(const py::object& data, const py::object& type) {
    requireInstance(data, converter::ensurePyObjs().ndarrayType, "need convert from numpy ndarray.");
    const TypeHint hint = converter::parseTypeHint(type);
    // A matrix is wrapped through wrapConstant rather than wrapVector, even though it comes from
    // the same ndarray converter as the vectors.
    return wrapConstant(
        converter::ndarrayToVectorOrMatrix(data, hint, CreationKind::VECTOR, converter::ShapeRequest::MATRIX));
}

py::object setFromSet(const py::object& data, const py::object& type) {
    requireInstance(data, converter::ensurePyObjs().setType, "need convert from python set.");
    return wrapConstant(converter::Converter::toSet(data, converter::parseTypeHint(type), false));
}

py::object dictionaryFromDict(const py::object& data, const py::object& key_type, const py::object& val_type) {
    requireInstance(data, converter::ensurePyObjs().dictType, "need convert from python dict.");
    // The key hint is parsed before the value hint, so a bad key_type is reported first.
    const TypeHint key_hint = converter::parseTypeHint(key_type);
    const TypeHint value_hint = converter::parseTypeHint(val_type);
    return wrapConstant(converter::Converter::toDictionary(data, key_hint, value_hint, true, false));
}

py::object tableFromPandas(const py::object& data, const py::dict& types) {
    requireInstance(data, converter::ensurePyObjs().dataFrameType, "need convert from pandas DataFrame.");
    // The per-column types dict is handed to a TableChecker, which the DataFrame conversion
    // consults.
    return wrapConstant(converter::dataFrameToTable(data, converter::TableChecker(types)));
}

}  // namespace pybind_kelvadb
