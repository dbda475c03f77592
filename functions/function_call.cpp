// Calling a FunctionDef from Python: argument binding, conversion and the engine call.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "functions/function_def.h"
#include "functions/function_support_internal.h"
#include "kva/ops/operator_imp.h"
#include "kva/core/util.h"
#include "kva/runtime/function_def.h"
#include "kva/runtime/session.h"
#include "module/context.h"
#include "module/exceptions.h"
#include "module/helper.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

constexpr int META_CODE_CONTEXT = 1;

// What the calling thread's current context asks of a call.
struct CallMode {
    bool meta_code = false;
    // Inside a Python callable the engine called, the engine caller already owns the
    // session: taking its lock again could wait for a thread that waits for us.
    bool serialise = true;
};

CallMode currentCallMode() {
    VelmoraContext* context = currentContext();
    CallMode mode;
    mode.meta_code = context->kind() == META_CODE_CONTEXT;
    mode.serialise = typeid(*context) != typeid(HeapContext);
    return mode;
}

std::unique_lock<std::recursive_mutex> sessionLock(kva::Heap* heap, const CallMode& mode) {
    kva::Session* session = heap != nullptr ? heap->currentSession() : nullptr;
    if (session == nullptr || !mode.serialise) return {};
    return std::unique_lock<std::recursive_mutex>(session->callMutex());
}

// The call expression of list[0] on the other elements, unevaluated: what a call under a
// meta-code context gives instead of a result.
// Under a meta-code context a call builds code instead of running: the engine's makeCall
// keeps code arguments as code and quotes the result.
kva::ConstantSP makeCallExpression(kva::Heap* heap, std::vector<kva::ConstantSP>& list) {
    return kva::OperatorImp::makeCall(heap, list);
}

// Runs the engine with the interpreter lock released and top-level calls of one session
// serialised. The interpreter lock goes first, then the session's is taken, so a Python
// callable that another thread's engine call runs never waits on us for the interpreter.
kva::ConstantSP runReleased(kva::Heap* heap, const kva::FunctionDefSP& definition,
                            std::vector<kva::ConstantSP>& list, const CallMode& mode) {
    py::gil_scoped_release release;
    auto lock = sessionLock(heap, mode);
    if (mode.meta_code) return makeCallExpression(heap, list);
    return definition->call(heap, list);
}

kva::ConstantSP runTwoOperands(kva::Heap* heap, const kva::FunctionDefSP& definition, const kva::ConstantSP& a,
                               const kva::ConstantSP& b, const CallMode& mode) {
    py::gil_scoped_release release;
    auto lock = sessionLock(heap, mode);
    if (!mode.meta_code) return definition->call(heap, a, b);
    std::vector<kva::ConstantSP> list{definition};
    const int max_params = definition->getMaxParamCount();
    if (max_params >= 1) list.push_back(a);
    if (max_params == 2) list.push_back(b);
    return makeCallExpression(heap, list);
}

[[noreturn]] void throwMissingArguments(const kva::FunctionDef& definition, const py::handle& signature,
                                        const py::object& bound) {
    py::object arguments = bound.attr("arguments");
    std::vector<std::string> missing;
    for (py::handle name : signature.attr("parameters")) {
        if (!arguments.contains(name)) missing.push_back(py::str(name).cast<std::string>());
    }
    std::sort(missing.begin(), missing.end());
    throw BindProgrammingException(definition.getName() + " missing " + std::to_string(missing.size()) +
                                   " required positional arguments: " + helper::joinStrings(", ", missing));
}

}  // namespace

py::object VelmoraFunctionDef::call(const py::tuple& args, py::handle kwargs) const {
    kva::FunctionDefSP definition = requireDefinition();

    py::tuple call_args = args;
    if (signature_ && !signature_.is_none()) {
        // The renaming works on a copy: a caller's f(**d) may hand us d itself.
        py::dict keywords = kwargs ? py::dict(py::reinterpret_borrow<py::dict>(kwargs)) : py::dict();
        for (const auto& [key, target] : meta_) {
            py::str name(key);
            if (keywords.contains(name)) keywords[py::str(target)] = keywords.attr("pop")(name);
        }
        py::object bound = signature_.attr("bind_partial")(*args, **keywords);
        bound.attr("apply_defaults")();
        call_args = bound.attr("args");
        if (static_cast<long long>(call_args.size()) < definition->getMinParamCount()) {
            throwMissingArguments(*definition, signature_, bound);
        }
    }

    const auto kind = static_cast<std::uint32_t>(kind_);
    if (kind == INERT || kind > PARTIAL) return py::none();
    kva::Heap* heap = getCurrentHeap();
    const CallMode mode = currentCallMode();
    const bool meta_code = mode.meta_code;

    if (kind == OPERATOR) {
        kva::ConstantSP a = kva::Expression::void_;
        kva::ConstantSP b = kva::Expression::void_;
        if (call_args.size() >= 1) a = functions_internal::toEngineValue(call_args[0]);
        if (call_args.size() == 2) b = functions_internal::toEngineValue(call_args[1]);
        return functions_internal::toPythonValue(runTwoOperands(heap, definition, a, b, mode));
    }

    // Trailing default markers are optional arguments left to the engine's own defaults;
    // any other marker means "default here" and reaches the engine as an omitted argument.
    const int min_params = definition->getMinParamCount();
    const int max_params = definition->getMaxParamCount();
    const std::size_t given = call_args.size();
    const long long optional = max_params < 0 ? static_cast<long long>(given) : max_params - min_params;
    std::vector<kva::ConstantSP> list;
    list.reserve(given + (meta_code ? 1 : 0));
    if (meta_code) list.push_back(definition);
    const std::size_t first_argument = list.size();
    std::size_t trailing = 0;
    for (py::handle item : call_args) {
        list.push_back(functions_internal::toEngineValue(item));
        trailing = functions_internal::isDefaultMarker(list.back()) ? trailing + 1 : 0;
    }
    const long long drop = std::min(static_cast<long long>(trailing), optional);
    if (drop > 0) list.resize(list.size() - static_cast<std::size_t>(drop));
    for (std::size_t i = first_argument; i < list.size(); ++i) {
        if (functions_internal::isDefaultMarker(list[i])) list[i] = kva::Expression::void_;
    }
    return functions_internal::toPythonValue(runReleased(heap, definition, list, mode));
}

py::object VelmoraFunctionDef::bindAsMethod(const py::object& self, const py::object& instance) {
    // The bound callable keeps both the function object and the instance alive.
    return py::cpp_function([self, instance](const py::args& args, const py::kwargs& kwargs) {
        py::tuple with_instance(args.size() + 1);
        with_instance[0] = instance;
        for (std::size_t i = 0; i < args.size(); ++i) with_instance[i + 1] = args[i];
        return self.cast<const VelmoraFunctionDef&>().call(with_instance, kwargs);
    });
}

}  // namespace pybind_kelvadb
