// Registration of the plain module functions: dynamic settings, the engine's directories,
// the shortcuts that act on the calling thread's current session, fast_convert, and the
// server and plugin version texts.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "convert/py_objs.h"
#include "kva/container/table.h"
#include "kva/core/constant.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/ops/operator_imp.h"
#include "kva/runtime/config.h"
#include "module/connection.h"
#include "module/context.h"
#include "module/registration.h"
#include "module/runtime.h"
#include "module/session.h"
#include "values/containers.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

// The shortcuts need a running engine: on a stopped one they would create a default
// session just to fail in it.
SessionGuard currentSessionGuard() {
    checkRuntimeInitialized();
    return currentContext()->get()->getSessionGuard();
}

// The first space-separated piece of the server information; "" for empty text.
std::string serverVersionOf(const std::string& info) {
    std::vector<std::string> pieces = kva::Util::split(info, ' ');
    return pieces.empty() ? std::string() : pieces.front();
}

std::string serverInfo() {
    checkRuntimeInitialized();
    kva::ConstantSP empty;
    return kva::OperatorImp::version(getCurrentHeap(), empty, empty)->getString();
}

void setDynamicConfig(const std::string& name, const py::object& value) {
    checkRuntimeInitialized();
    kva::ConstantSP setting;
    if (PyLong_Check(value.ptr())) {
        const long long number = value.cast<long long>();
        // -2147483648 is the INT null, so it travels as a LONG like every number INT cannot hold.
        if (number >= -2147483647LL && number <= 2147483647LL)
            setting = new kva::Int(static_cast<int>(number));
        else
            setting = new kva::Long(number);
    } else {
        setting = converter::Converter::toConstant(value);
    }
    std::vector<kva::ConstantSP> arguments{kva::ConstantSP(new kva::String(name)), setting};
    kva::OperatorImp::setDynamicConfig(getCurrentHeap(), arguments);
}

// One LONG column as an int64 array. The array's base owns the column vector, so its storage
// lives as long as the array even when the table drops or replaces the column. A column
// without contiguous storage is copied. The array is read-only: a write through it would
// bypass the vector's null bookkeeping.
py::array longColumnArray(const kva::ConstantSP& column) {
    const kva::INDEX length = column->size();
    auto* data = static_cast<std::int64_t*>(column->storageAddress());
    py::array array;
    if (data != nullptr) {
        py::capsule owner(new kva::ConstantSP(column),
                          [](void* held) { delete static_cast<kva::ConstantSP*>(held); });
        array = py::array(py::dtype("int64"), {static_cast<py::ssize_t>(length)},
                          {static_cast<py::ssize_t>(sizeof(std::int64_t))}, data, owner);
    } else {
        py::array_t<std::int64_t> copy(static_cast<py::ssize_t>(length));
        static_assert(sizeof(long long) == sizeof(std::int64_t));
        if (length > 0 && !column->getLong(0, length, reinterpret_cast<long long*>(copy.mutable_data())))
            throw kva::RuntimeException("Failed to read a LONG column.");
        array = copy;
    }
    array.attr("flags").attr("writeable") = false;
    return array;
}

py::object fastConvert(const VelmoraTable& table) {
    kva::Table* value = table.getConstant().cast<kva::Table>();
    const kva::INDEX count = value->columns();
    py::dict columns;
    for (kva::INDEX i = 0; i < count; ++i) {
        kva::ConstantSP column = value->getColumn(i);
        if (column->getType() != kva::DT_LONG) throw kva::RuntimeException("only support long.");
        columns[py::str(value->getColumnName(i))] = longColumnArray(column);
    }
    return converter::ensurePyObjs().pandasModule.attr("DataFrame")(columns, py::arg("copy") = false);
}

}  // namespace

void bindModuleFunctions(py::module_& m) {
    m.def("set_dynamic_config", &setDynamicConfig);
    m.def("get_home_dir", [] {
        checkRuntimeInitialized();
        return kva::Util::HOME_DIR;
    });
    m.def("get_working_dir", [] {
        checkRuntimeInitialized();
        return kva::Util::WORKING_DIR;
    });
    m.def("get_exec_dir", [] {
        checkRuntimeInitialized();
        return kva::Util::EXEC_DIR;
    });
    m.def(
        "_global_exec",
        [](const std::string& script, const py::object& vars) {
            SessionGuard guard = currentSessionGuard();
            return runScript(guard.session, script, vars);
        },
        py::arg("script"), py::arg("vars") = py::none());
    m.def("_global_call", [](const std::string& name, const py::args& args) {
        SessionGuard guard = currentSessionGuard();
        return runFunction(guard.session, name, args);
    });
    m.def("_global_vars", [](const py::dict& values) {
        SessionGuard guard = currentSessionGuard();
        return uploadVariables(guard.session, values);
    });
    m.def("_global_undef", [](const std::string& name) {
        SessionGuard guard = currentSessionGuard();
        undefineVariable(guard.session, name);
    });
    m.def("_global_sql", [](const std::string& script, const py::object& vars) {
        checkRuntimeInitialized();
        std::shared_ptr<VelmoraConnection> connection = currentContext()->connection();
        return connection->sql(script, vars);
    });
    m.def("fast_convert", &fastConvert);

    // Private hooks for the tests: what a setting holds, and the version rule on any text.
    m.def("_get_dynamic_config", [](const std::string& name) -> py::object {
        kva::ConstantSP setting = kva::DynamicConfig::get(name);
        return setting.isNull() ? py::object(py::none()) : wrapConstant(setting);
    });
    m.def("_server_version_of", &serverVersionOf);
}

void bindServerInfo(py::module_& m) {
    m.def("get_server_info", &serverInfo);
    m.def("get_server_version", [] { return serverVersionOf(serverInfo()); });
}

void bindPluginInfo(py::module_& m) {
    m.def("get_plugin_info", [] { return std::string("3.00.4.3 2025.10.23"); });
    m.def("get_plugin_version", [] { return std::string("3.00.4.3"); });
}

}  // namespace pybind_kelvadb
