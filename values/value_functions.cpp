// The module's convert_* and create_* value functions.
#include "values/value_functions.h"

#include <vector>

#include "convert/container_factory.h"
#include "convert/converter.h"
#include "convert/py_objs.h"
#include "convert/table_checker.h"
#include "convert/type_hint.h"
#include "kva/core/scalar.h"
#include "kva/ops/operator_imp.h"
#include "kva/vector/vector.h"
#include "module/context.h"
#include "module/exceptions.h"
#include "values/containers.h"
#include "values/enums.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

using converter::Converter;
using converter::CreationKind;
using converter::TypeHint;
using converter::VectorInfo;

/// Recompute the may-hold-nulls flag after cells were filled.
void refreshNullFlag(kva::Constant& value) { value.writeNullFlag(value.hasNull()); }

// Accepts codes from 0 up to DICTIONARY_KEY; anything outside, e.g. -1, raises "Invalid vector
// kind -1." before any conversion.
CreationKind vectorKind(int option) {
    if (option < 0 || option > static_cast<int>(CreationKind::DICTIONARY_KEY)) {
        throw BindDataException("Invalid vector kind " + std::to_string(option) + ".");
    }
    return static_cast<CreationKind>(option);
}

}  // namespace

// The hint parsed from type steers Converter::toScalar, and the resulting engine scalar is wrapped
// in its matching value class.
py::object convertScalar(const py::object& data, const py::object& type) {
    const TypeHint hint = converter::parseTypeHint(type);
    return wrapScalar(Converter::toScalar(data, hint, true));
}

py::object convertVector(const py::object& data, int option, const py::object& type) {
    TypeHint hint = converter::parseTypeHint(type);
    // An ANY hint always builds an ANY_VECTOR and never reads option, so an out-of-range option is
    // not rejected on this path.
    if (hint.type == kva::DT_ANY) {
        return wrapVector(Converter::toVector(data, hint, CreationKind::ANY_VECTOR, VectorInfo::standalone(), true));
    }
    // For ARRAY_VECTOR a plain element hint such as INT is shifted by HT_ARRAY_OFFSET to its array
    // form; hints already at or past the offset, and unknown hints, stay as given.
    if (option == static_cast<int>(CreationKind::ARRAY_VECTOR) && hint.type < converter::HT_ARRAY_OFFSET &&
        !hint.isUnknown()) {
        hint.type += converter::HT_ARRAY_OFFSET;
    }
    return wrapVector(Converter::toVector(data, hint, vectorKind(option), VectorInfo::standalone(), true));
}

py::object convertMatrix(const py::object& data, const py::object& type) {
    const TypeHint hint = converter::parseTypeHint(type);
    kva::ConstantSP matrix = Converter::toMatrix(data, hint, true);
    // A converter result that is not yet a matrix, such as a single vector, becomes a one-column
    // matrix.
    if (matrix->getForm() != kva::DF_MATRIX) {
        std::vector<kva::ConstantSP> columns{matrix};
        matrix = kva::OperatorImp::matrix(getCurrentHeap(), columns);
    }
    // A hint without a scale counts as differing from whatever scale the matrix has.
    if (!hint.isUnknown() &&
        (matrix->getType() != hint.type || !hint.hasScale() || matrix->getTypeScale() != hint.scale)) {
        const VelmoraDataType target(hint.type, hint.scale);
        // The cast replaces the matrix, so the returned object carries the hint's type and scale.
        matrix = kva::OperatorImp::cast(matrix, target.getConstant());
    }
    return wrapConstant(matrix);
}

py::object convertSet(const py::object& data, const py::object& type) {
    const TypeHint hint = converter::parseTypeHint(type);
    if (hint.type == kva::DT_ANY) throw BindDataException("Set keyType can't be ANY.");
    // Only a Python set is accepted; lists and other iterables are refused even when a key type is
    // given.
    if (!py::isinstance(data, converter::ensurePyObjs().setType)) {
        throw BindDataException("only support create Set from set.");
    }
    // With no hint, an empty set leaves no element to infer the key type from, so it is refused as
    // an ANY key.
    if (hint.isUnknown() && py::len(data) == 0) throw BindDataException("Set keyType can't be ANY.");
    return wrapConstant(Converter::toSet(data, hint, true));
}

py::object convertDictionary(const py::object& data, const py::object& key_type, const py::object& value_type,
                             bool ordered) {
    const TypeHint key_hint = converter::parseTypeHint(key_type);
    const TypeHint value_hint = converter::parseTypeHint(value_type);
    return wrapConstant(Converter::toDictionary(data, key_hint, value_hint, ordered, true));
}

py::object convertTable(const py::object& data, const py::dict& types) {
    return wrapConstant(converter::toTable(data, converter::TableChecker(types), true));
}

py::object createVector(const py::object& type, int size, int capacity, const py::object& fill) {
    const TypeHint hint = converter::parseTypeHint(type);
    kva::VectorSP vector = converter::createNullVector(hint, size, capacity);
    if (!fill.is_none()) {
        // fill is converted with the vector's own hint; a fill that cannot convert raises even
        // when size is 0, since the size check comes after the conversion.
        kva::ConstantSP value = Converter::toConstant(fill, hint);
        if (size > 0) vector->fill(0, size, value);
    }
    // Cells start null and fill may overwrite them, so the flag is recomputed from the actual
    // cells.
    refreshNullFlag(*vector);
    return wrapVector(vector);
}

py::object createAnyVector(int size, int capacity, const py::object& fill) {
    const TypeHint any(kva::DT_ANY);
    // Without a fill the factory's vector is returned as created.
    if (fill.is_none()) return wrapVector(converter::createVector(any, size, capacity));
    kva::ConstantSP value = Converter::toConstant(fill, TypeHint::unknown());
    // With a fill the vector starts empty at the given capacity and gets size appends of the
    // converted value; a size of 0 or below appends nothing.
    kva::VectorSP vector = converter::createVector(any, 0, capacity);
    for (int i = 0; i < size; ++i) vector->append(value);
    return wrapVector(vector);
}

py::object createArrayVector(const py::object& index, const py::object& values, const py::object& type) {
    kva::ConstantSP index_value;
    // An existing value object used as index is cast to INT; anything else is converted as a
    // standalone INT vector.
    if (converter::getWrappedConstant(index, index_value)) {
        index_value = kva::OperatorImp::cast(index_value, kva::ConstantSP(new kva::Int(kva::DT_INT)));
    } else {
        index_value = Converter::toVector(index, TypeHint(kva::DT_INT), CreationKind::VECTOR, VectorInfo::standalone(),
                                          true);
    }
    kva::ConstantSP values_value;
    // A value object is used as it is; the type argument is then not even parsed.
    if (!converter::getWrappedConstant(values, values_value)) {
        values_value = Converter::toVector(values, converter::parseTypeHint(type), CreationKind::VECTOR,
                                           VectorInfo::standalone(), true);
    }
    return wrapVector(converter::makeArrayVector(index_value, values_value));
}

py::object createPair(const VelmoraConstant& first, const VelmoraConstant& second) {
    return wrapConstant(converter::makePair(first.getConstant(), second.getConstant()));
}

py::object createMatrix(const py::object& type, int rows, int columns, int column_capacity, const py::object& fill) {
    const TypeHint hint = converter::parseTypeHint(type);
    // The factory takes columns before rows, the reverse of this function's parameters.
    kva::VectorSP matrix = converter::createNullMatrix(hint, columns, rows, column_capacity);
    if (!fill.is_none()) {
        kva::ConstantSP value = Converter::toConstant(fill, hint);
        // The cell count is computed in long long, so 50000 rows by 50000 columns gives 2500000000
        // instead of overflowing int before the INDEX cast.
        const long long cells = static_cast<long long>(columns) * rows;
        if (cells > 0) matrix->fill(0, static_cast<kva::INDEX>(cells), value);
    }
    refreshNullFlag(*matrix);
    return wrapConstant(matrix);
}

py::object createSet(const py::object& type, int capacity) {
    return wrapConstant(converter::createSet(converter::parseTypeHint(type), capacity));
}

py::object createDictionaryWithKeyAndValue(const py::object& keys, const py::object& values,
                                           const py::object& key_type, const py::object& value_type, bool ordered) {
    const TypeHint key_hint = converter::parseTypeHint(key_type);
    const TypeHint value_hint = converter::parseTypeHint(value_type);
    // Keys and values are each built with the ANY_VECTOR kind and their own hints, then joined by
    // createDictionaryFromVectors.
    kva::ConstantSP key_vector =
        Converter::toVector(keys, key_hint, CreationKind::ANY_VECTOR, VectorInfo::standalone(), true);
    kva::ConstantSP value_vector =
        Converter::toVector(values, value_hint, CreationKind::ANY_VECTOR, VectorInfo::standalone(), true);
    return wrapConstant(converter::createDictionaryFromVectors(key_vector, value_vector, ordered));
}

py::object createDictionary(const py::object& key_type, const py::object& value_type, bool ordered) {
    const TypeHint key_hint = converter::parseTypeHint(key_type);
    const TypeHint value_hint = converter::parseTypeHint(value_type);
    return wrapConstant(converter::createDictionary(key_hint, value_hint, ordered));
}

py::object createTable(const py::dict& types, int size, int capacity) {
    kva::ConstantSP table = converter::TableChecker(types).createTable(size, capacity);
    // New columns hold nulls, not the zero values the factories start with.
    for (int j = 0; j < table->columns() && size > 0; ++j) converter::fillNull(table->getColumn(j), 0, size);
    return wrapConstant(table);
}

}  // namespace pybind_kelvadb
