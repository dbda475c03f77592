// FunctionDef: constructors, set_meta, text forms and the held definition.
#include "functions/function_def.h"

#include <pybind11/stl.h>

#include <utility>
#include <vector>

#include "functions/function_support_internal.h"
#include "functions/python_function_def.h"
#include "kva/builtins/system_function_def.h"
#include "kva/core/util.h"
#include "kva/script/eval.h"
#include "kva/script/parser.h"
#include "kva/script/user_function.h"
#include "module/context.h"
#include "module/exceptions.h"
#include "module/helper.h"
#include "values/enums.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

constexpr const char* INVALID_REFERENCE = "Invalid Reference of Object.";

// inspect.Parameter kinds, as ints.
constexpr int POSITIONAL_ONLY = 0;
constexpr int POSITIONAL_OR_KEYWORD = 1;
constexpr int VAR_POSITIONAL = 2;
constexpr int KEYWORD_ONLY = 3;
constexpr int VAR_KEYWORD = 4;

// An inspect.Signature over params. A parameter without a default may follow one with a
// default in engine code (def f(a, b = 1, c)), which Python's own check refuses; such a
// signature is built without that check so that calls still bind by position.
py::object makeSignature(const py::module_& inspect, const py::list& params, bool defaults_in_order) {
    if (defaults_in_order) return inspect.attr("Signature")(params);
    return inspect.attr("Signature")(params, py::arg("__validate_parameters__") = false);
}

}  // namespace

VelmoraFunctionDef::VelmoraFunctionDef() : kind_(BUILTIN), signature_(py::none()), is_builtin_(false) {}

VelmoraFunctionDef::VelmoraFunctionDef(kva::FunctionDefSP definition, FunctionDefKind kind, py::object signature,
                                       bool is_builtin)
    : VelmoraScalar(kva::ConstantSP(std::move(definition))),
      kind_(kind),
      signature_(std::move(signature)),
      is_builtin_(is_builtin) {}

VelmoraFunctionDef::~VelmoraFunctionDef() {
    // Static objects die at process exit, after the interpreter: leak the reference then.
    if (!isPythonAlive()) signature_.release();
}

std::unique_ptr<VelmoraFunctionDef> VelmoraFunctionDef::fromPython(const std::string& code, bool state) {
    kva::Heap* heap = getCurrentHeap();
    kva::CodeNodeSP parsed = kva::parseExpression(code);
    kva::ConstantSP value = kva::evaluateCode(heap, parsed);
    if (!value || value->getForm() != kva::DF_SCALAR || value->getType() != kva::DT_FUNCTIONDEF) {
        throw BindProgrammingException("Invalid user defined function code.");
    }
    kva::FunctionDefSP definition(static_cast<kva::FunctionDef*>(value.get()));
    // Built-in definitions are shared by every session: their flags are not ours to change.
    if (definition->isUserDefined()) definition->setSequential(state);

    py::module_ inspect = py::module_::import("inspect");
    py::object parameter = inspect.attr("Parameter");
    // Only the records the definition has: a variadic definition lists its named ones.
    const std::vector<kva::ParamSP>& records = definition->getParams();
    std::size_t count = records.size();
    if (definition->getMaxParamCount() >= 0) {
        count = std::min(count, static_cast<std::size_t>(definition->getMaxParamCount()));
    }
    py::list params;
    bool defaults_in_order = true;
    bool seen_default = false;
    for (std::size_t i = 0; i < count; ++i) {
        const kva::ParamSP& record = records[i];
        if (record.isNull()) throw BindProgrammingException("Invalid user defined function code.");
        const kva::ConstantSP& default_value = record->getDefaultValue();
        if (!default_value || default_value->isNothing()) {
            if (seen_default) defaults_in_order = false;
            params.append(parameter(record->getName(), POSITIONAL_OR_KEYWORD));
        } else {
            // The engine keeps its own default; the signature only marks that there is one,
            // so a call leaves the argument out and the engine supplies it.
            seen_default = true;
            params.append(parameter(record->getName(), POSITIONAL_OR_KEYWORD,
                                    py::arg("default") = functions_internal::newDefaultMarker()));
        }
    }
    py::object signature = makeSignature(inspect, params, defaults_in_order);
    return std::make_unique<VelmoraFunctionDef>(std::move(definition), USER, std::move(signature), false);
}

std::unique_ptr<VelmoraFunctionDef> VelmoraFunctionDef::fromSystemFunction(kva::BuiltinBody function,
                                                                         const std::string& name, int min_params,
                                                                         int max_params, bool aggregation,
                                                                         bool sequential,
                                                                         std::uint8_t aggregation_count) {
    const kva::BuiltinSpec spec{name.c_str(), function, min_params, max_params,
                                aggregation ? kva::BuiltinKind::Aggregate : kva::BuiltinKind::System, ""};
    kva::FunctionDefSP definition(new kva::SystemFunctionDef(name, spec));
    definition->setSequential(sequential);
    definition->setAggregationCount(aggregation_count);
    return std::make_unique<VelmoraFunctionDef>(std::move(definition), SYSTEM, py::none(), true);
}

std::unique_ptr<VelmoraFunctionDef> VelmoraFunctionDef::fromPartial(const VelmoraFunctionDef& source,
                                                                  const py::tuple& args, const py::dict& kwargs) {
    kva::FunctionDefSP target = source.requireDefinition();
    // An absent signature reads as None, whose missing `parameters` is the error.
    py::object signature = source.signature_ ? py::reinterpret_borrow<py::object>(source.signature_) : py::none();
    py::object parameters = signature.attr("parameters");
    py::dict params = py::isinstance<py::dict>(parameters) ? py::reinterpret_borrow<py::dict>(parameters)
                                                           : py::dict(parameters);

    // A renamed keyword is also offered under its engine name; the Python name stays.
    py::dict keywords(kwargs);
    for (py::handle key : py::list(kwargs)) {
        auto it = source.meta_.find(py::str(key).cast<std::string>());
        if (it != source.meta_.end()) keywords[py::str(it->second)] = kwargs[key];
    }

    const std::size_t n = args.size();
    std::size_t taken = 0;
    std::size_t trailing = 0;
    std::vector<kva::ConstantSP> argv;
    py::list remaining;
    for (auto item : params) {
        py::handle param = item.second;
        if (taken < n) {
            argv.push_back(functions_internal::toEngineValue(args[taken++]));
            continue;
        }
        switch (param.attr("kind").cast<int>()) {
            case POSITIONAL_ONLY:
                argv.emplace_back();
                remaining.append(param);
                break;
            case POSITIONAL_OR_KEYWORD: {
                py::object name = param.attr("name");
                if (keywords.contains(name)) {
                    argv.push_back(functions_internal::toEngineValue(keywords[name]));
                    trailing = 0;
                } else {
                    ++trailing;
                    argv.emplace_back();
                    remaining.append(param);
                }
                break;
            }
            case VAR_POSITIONAL:
                remaining.append(param);
                break;
            case KEYWORD_ONLY:
                throw BindNotSupportedException("unsupport keyword_only param.");
            case VAR_KEYWORD:
                throw BindNotSupportedException("unsupport create PartialFunctionDef with **kwargs.");
            default:
                break;
        }
    }
    // Open trailing parameters are simply the partial function's own arguments.
    argv.resize(argv.size() - trailing);

    // Empty handles are the holes the partial function fills from its call's arguments.
    kva::FunctionDefSP partial(new kva::PartialFunction(target, std::move(argv)));
    py::module_ inspect = py::module_::import("inspect");
    py::object new_signature = inspect.attr("Signature")(remaining, py::arg("__validate_parameters__") = false);
    return std::make_unique<VelmoraFunctionDef>(std::move(partial), PARTIAL, std::move(new_signature), false);
}

std::unique_ptr<VelmoraFunctionDef> VelmoraFunctionDef::fromCallable(const py::object& func, const std::string& name,
                                                                   bool aggregation) {
    py::module_ inspect = py::module_::import("inspect");
    py::object signature = inspect.attr("signature")(func);
    py::object empty = inspect.attr("_empty");
    py::object values = signature.attr("parameters").attr("values")();
    py::list params = py::isinstance<py::list>(values) ? py::reinterpret_borrow<py::list>(values) : py::list(values);

    // The engine passes arguments by position only: positional parameters count, *args
    // lifts the upper bound, keyword-only and **kwargs parameters are never filled by it.
    std::vector<kva::ParamSP> records;
    int min_params = 0;
    int max_params = 0;
    bool variadic = false;
    for (py::handle p : params) {
        const std::string param_name = py::str(p.attr("name")).cast<std::string>();
        py::object default_value = p.attr("default");
        const bool has_default = !default_value.equal(empty);
        records.emplace_back(new kva::Param(
            param_name, false, has_default ? functions_internal::toEngineValue(default_value) : kva::ConstantSP()));
        const int kind = p.attr("kind").cast<int>();
        if (kind == POSITIONAL_ONLY || kind == POSITIONAL_OR_KEYWORD) {
            ++max_params;
            if (!has_default) min_params = max_params;
        } else if (kind == VAR_POSITIONAL) {
            variadic = true;
        }
    }
    kva::FunctionDefSP definition(
        new PythonFunctionDef(func, name, records, min_params, variadic ? -1 : max_params, aggregation));
    return std::make_unique<VelmoraFunctionDef>(std::move(definition), USER, std::move(signature), false);
}

void VelmoraFunctionDef::setMeta(const py::object& signature, const py::object& meta) {
    if (!meta.is_none()) meta_ = meta.cast<std::unordered_map<std::string, std::string>>();
    signature_ = signature;
    (void)py::len(signature_.attr("parameters"));
}

py::object VelmoraFunctionDef::getDataType() const {
    return newValueObject<VelmoraDataType>(kva::DT_FUNCTIONDEF, NO_SCALE);
}

py::str VelmoraFunctionDef::OperatorStr() const {
    kva::FunctionDefSP definition = this->definition();
    if (!definition) throw BindInterfaceException(INVALID_REFERENCE);
    return py::str(helper::escapeInvalidUtf8(definition->getString()));
}

py::str VelmoraFunctionDef::OperatorRepr() const {
    return py::str("FunctionDef(" + OperatorStr().cast<std::string>() + ")");
}

py::object VelmoraFunctionDef::toPython() const {
    return py::cast(this, py::return_value_policy::reference);
}

kva::FunctionDefSP VelmoraFunctionDef::definition() const {
    const kva::ConstantSP& held = heldConstant();
    return kva::FunctionDefSP(static_cast<kva::FunctionDef*>(held.get()));
}

void VelmoraFunctionDef::holdDefinition(kva::FunctionDefSP definition) {
    if (definition) definition->setTemporary(false);
    // The value part has no setter: only the built-in table rebinds an object in place, and
    // heldConstant() is a reference to the held value itself. The new reference is taken
    // before the old one goes, so rebinding to the same definition never frees it.
    const_cast<kva::ConstantSP&>(heldConstant()) = kva::ConstantSP(std::move(definition));
}

kva::FunctionDefSP VelmoraFunctionDef::requireDefinition() const {
    kva::FunctionDefSP definition = this->definition();
    if (definition) return definition;
    if (missing_name_ != nullptr) {
        throw BindNotSupportedException("The built-in function " + *missing_name_ +
                                        " is not implemented by this engine.");
    }
    throw BindInterfaceException(INVALID_REFERENCE);
}

void VelmoraFunctionDef::resolveBuiltin(kva::FunctionDefSP definition, const std::string* name) {
    missing_name_ = definition ? nullptr : name;
    holdDefinition(std::move(definition));
    is_builtin_ = true;
}

void VelmoraFunctionDef::releaseDefinition() {
    missing_name_ = nullptr;
    holdDefinition(kva::FunctionDefSP());
}

void VelmoraFunctionDef::resetSignature() { signature_ = py::none(); }

}  // namespace pybind_kelvadb
