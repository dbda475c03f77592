// Registration of the plain module functions: dynamic settings, the engine's directories,
// the shortcuts that act on the calling thread's current session, fast_convert, and the
// server and plugin version texts.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "convert/numpy_convert.h"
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

// One LONG column as a read-only int64 array (nulls stay as the 64-bit null). A lent
// array's base holds a lease of the column's buffer, so its bytes stay as they are whatever
// the engine does to the table next; a column that cannot lend is copied.
py::object longColumnArray(const kva::ConstantSP& column) {
    py::object lent = converter::leasedArray(column, "int64");
    if (lent) return lent;
    const kva::INDEX length = column->size();
    py::array_t<std::int64_t> copy(static_cast<py::ssize_t>(length));
    static_assert(sizeof(long long) == sizeof(std::int64_t));
    if (length > 0 && !column->getLong(0, length, reinterpret_cast<long long*>(copy.mutable_data())))
        throw kva::RuntimeException("Failed to read a LONG column.");
    copy.attr("flags").attr("writeable") = false;
    return copy;
}

py::object fastConvert(const VelmoraTable& table) {
    kva::Table* value = table.getConstant().cast<kva::Table>();
    const kva::INDEX count = value->columns();
    converter::PyObjs& objs = converter::ensurePyObjs();
    py::dict columns;
    for (kva::INDEX i = 0; i < count; ++i) {
        kva::ConstantSP column = value->getColumn(i);
        if (column->getType() != kva::DT_LONG) throw kva::RuntimeException("only support long.");
        py::object array = longColumnArray(column);
        // Under pandas copy-on-write a write through the frame copies instead of failing.
        py::object series = converter::seriesSharingArray(objs, array);
        columns[py::str(value->getColumnName(i))] = series ? series : array;
    }
    return objs.pandasModule.attr("DataFrame")(columns, py::arg("copy") = false);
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
