// Wrapping: the one road from an engine value to a new Python object of its value class.
//
// wrapConstant dispatches on the value's form, then on its type (scalars, vectors) or table
// kind (tables). Classes that other subsystems own plug in here:
//   - FunctionDef and MetaCode scalars: setScalarWrapper(DT_FUNCTIONDEF / DT_CODE, creator);
//     until set, such values become `Unknown`;
//   - stream tables: setStreamTableWrapper; until set, they become `Table`;
//   - stream engines: registerStreamEngineCreator (by engine type name) and
//     registerStreamEngineWrapper (predicate, creator); an engine neither knows raises
//     "Unsupported StreamEngine: <name>".
// The registries are written only while the module body runs and only read afterwards.
//
// Their Python classes take their place in the value class tree through the slots
// bindFunctionDefClass and bindMetaCodeClass, which bindValues calls in tree order; each
// has an empty default here until its owner defines it (FunctionDef and MetaCode derive
// VelmoraScalar, values/constant.h).
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <utility>

#include "kva/fwd.h"
#include "values/constant.h"

namespace pybind_kelvadb {

/// Return a new Python object of value's class; InterfaceError "Invalid Reference of
/// Object." for an empty value.
pybind11::object wrapConstant(const kva::ConstantSP& value);
pybind11::object wrapScalar(const kva::ConstantSP& value);
pybind11::object wrapVector(const kva::ConstantSP& value);
pybind11::object wrapTable(const kva::ConstantSP& value);
pybind11::object wrapHandle(const kva::ConstantSP& value);
pybind11::object wrapStreamEngine(const kva::ConstantSP& value);

using WrapperPredicate = bool (*)(const kva::ConstantSP& value);
using WrapperCreator = pybind11::object (*)(const kva::ConstantSP& value);

/// Append a (predicate, creator) pair tried, in order, for stream engines of unknown type.
void registerStreamEngineWrapper(WrapperPredicate predicate, WrapperCreator creator);
/// Wrap stream engines whose getEngineType() is engine_type with creator.
void registerStreamEngineCreator(const std::string& engine_type, WrapperCreator creator);
/// Wrap stream tables (table kind 1) with creator.
void setStreamTableWrapper(WrapperCreator creator);
/// Wrap scalars of type (DT_FUNCTIONDEF or DT_CODE) with creator.
void setScalarWrapper(int type, WrapperCreator creator);

/// Registration slots of classes whose owners live elsewhere (called by bindValues in
/// tree order).
void bindFunctionDefClass(pybind11::module_& m);
void bindMetaCodeClass(pybind11::module_& m);

/// A new Python object that owns a new Wrapper built from args.
template <class Wrapper, class... Args>
pybind11::object newValueObject(Args&&... args) {
    return pybind11::cast(std::make_unique<Wrapper>(std::forward<Args>(args)...));
}

}  // namespace pybind_kelvadb
