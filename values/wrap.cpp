// Wrapping engine values into Python objects, and the registries other subsystems fill.
#include "values/wrap.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kva/container/stream_engine.h"
#include "kva/container/table.h"
#include "kva/core/constant.h"
#include "module/exceptions.h"
#include "values/containers.h"
#include "values/scalars.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

// Holds the creators other subsystems install. A null creator means "not installed", and the wrap
// functions test for that before calling, so a missing registration falls back to Unknown or Table
// instead of crashing.
struct Registries {
    std::unordered_map<std::string, WrapperCreator> engine_creators;
    // A vector keeps registration order, because wrapStreamEngine calls the first creator whose
    // predicate accepts the value, so earlier registrations take precedence over later overlapping
    // ones.
    std::vector<std::pair<WrapperPredicate, WrapperCreator>> engine_wrappers;
    WrapperCreator stream_table = nullptr;
    WrapperCreator function_def = nullptr;
    WrapperCreator meta_code = nullptr;
};

// A function-local static is built on its first call. Registration calls made from any translation
// unit therefore always find the maps constructed, whatever the order in which globals are
// initialized.
Registries& registries() {
    static Registries instance;
    return instance;
}

template <class Wrapper>
py::object scalarObject(const kva::ConstantSP& value) {
    return newValueObject<Wrapper>(value);
}

}  // namespace

void registerStreamEngineWrapper(WrapperPredicate predicate, WrapperCreator creator) {
    // Duplicates are not checked: registering the same pair twice makes it be tried twice, which
    // changes nothing since the first try already decides.
    registries().engine_wrappers.emplace_back(predicate, creator);
}

void registerStreamEngineCreator(const std::string& engine_type, WrapperCreator creator) {
    // operator[] overwrites, so a second creator for the same engine type name replaces the first
    // one.
    registries().engine_creators[engine_type] = creator;
}

void setStreamTableWrapper(WrapperCreator creator) { registries().stream_table = creator; }

// The two tests are independent, and any type other than DT_FUNCTIONDEF or DT_CODE is silently
// ignored.
void setScalarWrapper(int type, WrapperCreator creator) {
    if (type == kva::DT_FUNCTIONDEF) registries().function_def = creator;
    if (type == kva::DT_CODE) registries().meta_code = creator;
}

// Dispatch by form comes first. Pairs, matrices, sets and dictionaries each map to one class
// whatever their element type, and an unrecognised form becomes Unknown rather than raising.
py::object wrapConstant(const kva::ConstantSP& value) {
    if (!value) throw BindInterfaceException("Invalid Reference of Object.");
    switch (value->getForm()) {
        case kva::DF_SCALAR: return wrapScalar(value);
        case kva::DF_VECTOR: return wrapVector(value);
        case kva::DF_PAIR: return newValueObject<VelmoraPair>(value);
        case kva::DF_MATRIX: return newValueObject<VelmoraMatrix>(value);
        case kva::DF_SET: return newValueObject<VelmoraSet>(value);
        case kva::DF_DICTIONARY: return newValueObject<VelmoraDictionary>(value);
        case kva::DF_TABLE: return wrapTable(value);
        default: return newValueObject<VelmoraUnknown>(value);
    }
}

// Two scalar types depend on registries. For example, a DT_FUNCTIONDEF value reaching this switch
// before setScalarWrapper(DT_FUNCTIONDEF, …) has run comes back as an Unknown object.
py::object wrapScalar(const kva::ConstantSP& value) {
    switch (value->getType()) {
        // Every VOID result shares the NULL_VALUE object's engine value.
        case kva::DT_VOID: return newValueObject<VelmoraVoid>(null_values::nullValue());
        case kva::DT_BOOL: return scalarObject<VelmoraBool>(value);
        case kva::DT_CHAR: return scalarObject<VelmoraChar>(value);
        case kva::DT_SHORT: return scalarObject<VelmoraShort>(value);
        case kva::DT_INT: return scalarObject<VelmoraInt>(value);
        case kva::DT_LONG: return scalarObject<VelmoraLong>(value);
        case kva::DT_DATE: return scalarObject<VelmoraDate>(value);
        case kva::DT_MONTH: return scalarObject<VelmoraMonth>(value);
        case kva::DT_TIME: return scalarObject<VelmoraTime>(value);
        case kva::DT_MINUTE: return scalarObject<VelmoraMinute>(value);
        case kva::DT_SECOND: return scalarObject<VelmoraSecond>(value);
        case kva::DT_DATETIME: return scalarObject<VelmoraDateTime>(value);
        case kva::DT_TIMESTAMP: return scalarObject<VelmoraTimestamp>(value);
        case kva::DT_NANOTIME: return scalarObject<VelmoraNanoTime>(value);
        case kva::DT_NANOTIMESTAMP: return scalarObject<VelmoraNanoTimestamp>(value);
        case kva::DT_FLOAT: return scalarObject<VelmoraFloat>(value);
        case kva::DT_DOUBLE: return scalarObject<VelmoraDouble>(value);
        case kva::DT_STRING: return scalarObject<VelmoraString>(value);
        case kva::DT_UUID: return scalarObject<VelmoraUuid>(value);
        case kva::DT_FUNCTIONDEF:
            if (registries().function_def != nullptr) return registries().function_def(value);
            return newValueObject<VelmoraUnknown>(value);
        case kva::DT_HANDLE: return wrapHandle(value);
        case kva::DT_CODE:
            if (registries().meta_code != nullptr) return registries().meta_code(value);
            return newValueObject<VelmoraUnknown>(value);
        case kva::DT_RESOURCE: return scalarObject<VelmoraResource>(value);
        case kva::DT_DATEHOUR: return scalarObject<VelmoraDateHour>(value);
        case kva::DT_IPADDR: return scalarObject<VelmoraIpaddr>(value);
        case kva::DT_INT128: return scalarObject<VelmoraInt128>(value);
        case kva::DT_BLOB: return scalarObject<VelmoraBlob>(value);
        case kva::DT_POINT: return scalarObject<VelmoraPoint>(value);
        case kva::DT_DURATION: return scalarObject<VelmoraDuration>(value);
        case kva::DT_DECIMAL32: return scalarObject<VelmoraDecimal32>(value);
        case kva::DT_DECIMAL64: return scalarObject<VelmoraDecimal64>(value);
        case kva::DT_DECIMAL128: return scalarObject<VelmoraDecimal128>(value);
        default: return newValueObject<VelmoraUnknown>(value);
    }
}

py::object wrapHandle(const kva::ConstantSP& value) {
    // A handle's kind is its object kind; 3 is the kind the Handle class stands for.
    if (value->getObjectKind() == 3) return scalarObject<VelmoraHandle>(value);
    return newValueObject<VelmoraUnknown>(value);
}

// Every type at or above ARRAY_TYPE_BASE counts as an array vector. This test must come before the
// DT_ANY check, and all remaining vector types share the plain Vector class.
py::object wrapVector(const kva::ConstantSP& value) {
    const int type = value->getType();
    if (type >= kva::ARRAY_TYPE_BASE) return newValueObject<VelmoraArrayVector>(value);
    if (type == kva::DT_ANY) return newValueObject<VelmoraAnyVector>(value);
    return newValueObject<VelmoraVector>(value);
}

py::object wrapTable(const kva::ConstantSP& value) {
    // The cast to Table relies on the value having table form, which wrapConstant has already
    // checked when it routes DF_TABLE here.
    const int kind = value.cast<kva::Table>()->getTableKind();
    // A stream table with no creator set fails both tests and becomes a plain Table, as does any
    // kind not listed here.
    if (kind == kva::Table::KIND_STREAM && registries().stream_table != nullptr) {
        return registries().stream_table(value);
    }
    if (kind == kva::Table::KIND_STREAM_ENGINE) return wrapStreamEngine(value);
    return newValueObject<VelmoraTable>(value);
}

py::object wrapStreamEngine(const kva::ConstantSP& value) {
    // The engine type name is read once and used both as the lookup key and in the error message
    // below.
    const std::string engine_type = value.cast<kva::AbstractStreamEngine>()->getEngineType();
    const Registries& all = registries();
    // An exact name match wins before any predicate is consulted. A name registered by
    // registerStreamEngineCreator therefore overrides predicate wrappers that would also accept
    // the engine.
    auto found = all.engine_creators.find(engine_type);
    if (found != all.engine_creators.end()) return found->second(value);
    for (const auto& [predicate, creator] : all.engine_wrappers) {
        if (predicate(value)) return creator(value);
    }
    // Reached only when neither the name map nor any predicate claims the engine, including when
    // both registries are empty.
    throw kva::RuntimeException("Unsupported StreamEngine: " + engine_type);
}

// Empty until their owners (functions/, meta code) define them; the strong definitions
// there replace these at link time.
__attribute__((weak)) void bindFunctionDefClass(py::module_&) {}
__attribute__((weak)) void bindMetaCodeClass(py::module_&) {}

}  // namespace pybind_kelvadb
