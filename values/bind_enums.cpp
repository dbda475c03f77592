// Registration of the enumeration functions and the 59 enumeration constants.
#include <pybind11/pybind11.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "module/registration.h"
#include "values/enum_statics_internal.h"
#include "values/enums.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

/// Each constant is a copy of its static object: it shares the static's engine value and
/// callable, and set_function on it changes that copy only.
template <class Enum>
void addConstant(py::module_& m, const char* name, const Enum& value) {
    m.attr(name) = py::cast(std::make_unique<Enum>(value));
}

template <class Enum>
void addConstants(py::module_& m, const std::vector<Enum>& values, std::initializer_list<const char*> names) {
    auto value = values.begin();
    for (const char* name : names) addConstant(m, name, *value++);
}

}  // namespace

void bindEnumConstants(py::module_& m) {
    m.def("create_type_enum", [](int code, int scale) { return makeDataType(code, scale); });
    m.def("create_array_type_enum",
          [](const VelmoraDataType& type) { return py::cast(std::make_unique<VelmoraDataType>(arrayTypeOf(type))); });
    m.def("create_form_enum", [](int form) { return makeDataForm(form); });

    // ORDER enum-constants: ALL .. NONE, the data types in code order, the forms, the object
    // types, the log levels and the partition types.
    addConstants(m, enum_statics::PLAIN, {"ALL", "FIRST", "LAST", "NONE"});
    addConstants(m, enum_statics::DATA_TYPES,
                 {"VOID", "BOOL", "CHAR", "SHORT", "INT", "LONG", "DATE", "MONTH", "TIME", "MINUTE", "SECOND", "DATETIME",
                  "TIMESTAMP", "NANOTIME", "NANOTIMESTAMP", "FLOAT", "DOUBLE", "SYMBOL", "STRING", "UUID",
                  "FUNCTIONDEF", "HANDLE", "CODE", "DATASOURCE", "RESOURCE", "ANY", "DICTIONARY", "DATEHOUR",
                  "IPADDR", "INT128", "BLOB", "COMPLEX", "POINT", "DURATION", "OBJECT"});
    addConstants(m, enum_statics::DATA_FORMS, {"SCALAR", "VECTOR", "PAIR", "MATRIX", "SET", "DICT", "TABLE"});
    addConstants(m, enum_statics::OBJECT_TYPES, {"VAR", "SHARED", "DEF"});
    addConstants(m, enum_statics::LOG_LEVELS, {"DEBUG", "INFO", "ERROR", "WARNING"});
    const auto& partitions = enum_statics::PARTITION_TYPES;
    addConstant(m, "SEQ", partitions[0]);
    addConstant(m, "RANGE", partitions[2]);
    addConstant(m, "VALUE", partitions[1]);
    addConstant(m, "LIST", partitions[3]);
    addConstant(m, "COMPO", partitions[4]);
    addConstant(m, "HASH", partitions[5]);
}

}  // namespace pybind_kelvadb
