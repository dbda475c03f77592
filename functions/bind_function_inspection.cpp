// Registration of the function inspection functions, and the translation of Python errors
// that engine functions carried back to Python.
#include <pybind11/pybind11.h>

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "functions/function_def.h"
#include "functions/function_support_internal.h"
#include "functions/python_function_def.h"
#include "kva/marshal/marshal.h"
#include "kva/runtime/function_def.h"
#include "kva/runtime/session.h"
#include "module/context.h"
#include "module/exceptions.h"
#include "module/registration.h"
#include "module/runtime.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

constexpr int META_CODE_CONTEXT = 1;

const VelmoraFunctionDef& asFunctionDef(const py::handle& func) {
    if (!py::isinstance<VelmoraFunctionDef>(func)) throw BindProgrammingException("Except FunctionDef.");
    return func.cast<const VelmoraFunctionDef&>();
}

bool checkAggregateFunction(const py::handle& func, int arg_nums) {
    kva::FunctionDefSP definition = asFunctionDef(func).requireDefinition();
    const bool aggregate = definition->isAggregation();
    if (arg_nums == -1) return aggregate;
    if (!aggregate) return false;
    const int count = definition->getAggregationCount();
    return count == 0 || count == arg_nums;
}

bool checkIsNothing(const py::handle& obj) {
    if (!py::isinstance<VelmoraConstant>(obj)) throw BindProgrammingException("Except Constant.");
    return obj.cast<const VelmoraConstant&>().getConstant()->isNothing();
}

py::object getFunctionInfo(const std::string& name) {
    checkRuntimeInitialized();
    // A session of its own: the lookup must not see the caller's user functions.
    kva::SessionSP session = kva::KelvadbLib::createSession();
    kva::FunctionDefSP definition = session->lookupFunctionDef(name);
    if (!definition) return py::none();
    py::dict info;
    info["is_agg"] = py::bool_(definition->isAggregation());
    info["is_seq"] = py::bool_(definition->isSequential());
    info["min_param"] = py::int_(definition->getMinParamCount());
    info["max_param"] = py::int_(definition->getMaxParamCount());
    info["agg_count"] = py::int_(static_cast<int>(definition->getAggregationCount()));
    return info;
}

// Calls func's engine definition on a thread of its own that Python has never seen, the
// way engine workers (subscriptions, parallel jobs) call functions, and waits for it.
py::object callOnEngineThread(const py::handle& func, const py::args& args) {
    kva::FunctionDefSP definition = asFunctionDef(func).requireDefinition();
    std::vector<kva::ConstantSP> arguments;
    for (py::handle arg : args) arguments.push_back(functions_internal::toEngineValue(arg));
    kva::ConstantSP result;
    std::exception_ptr failure;
    {
        py::gil_scoped_release release;
        std::thread worker([&] {
            try {
                kva::SessionSP session = kva::KelvadbLib::createSession();
                result = definition->call(session->getHeap(), arguments);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        worker.join();
    }
    if (failure) std::rethrow_exception(failure);
    return functions_internal::toPythonValue(result);
}

}  // namespace

void bindFunctionInspection(py::module_& m) {
    using namespace pybind11::literals;
    m.def("check_aggregate_function", &checkAggregateFunction, "func"_a, "arg_nums"_a = -1);
    m.def("check_builtin_function",
          [](const py::handle& func) { return asFunctionDef(func).isBuiltin(); }, "func"_a);
    m.def("check_is_nothing", &checkIsNothing, "obj"_a);
    m.def("get_function_info", &getFunctionInfo, "name"_a);

    // Registered after the exception classes, so it is tried before their general engine
    // translation: the Python caller sees the exception the Python callable raised.
    py::register_exception_translator([](std::exception_ptr pending) {
        try {
            if (pending) std::rethrow_exception(pending);
        } catch (const PythonCallException& e) {
            e.restore();
        }
    });

    // Private: let the tests reach a Python callable from an engine thread, serialise a
    // value as the engine saves it, and put the calling thread under a meta-code context
    // (until its Python class exists).
    m.def("_call_on_engine_thread", &callOnEngineThread, "func"_a);
    m.def("_engine_serialize", [](const py::handle& obj) {
        return py::bytes(kva::marshalToString(functions_internal::toEngineValue(obj)));
    });
    m.def("_push_meta_code_context", [] {
        pushContext(std::make_shared<VelmoraContext>(META_CODE_CONTEXT, currentContext()->connection()));
    });
    m.def("_pop_meta_code_context", [] {
        VelmoraContext* top = currentContext();
        if (top->kind() != META_CODE_CONTEXT || !removeContext(top)) {
            throw BindProgrammingException("The current context is not a meta-code context.");
        }
    });
}

}  // namespace pybind_kelvadb
