// Registration of MetaCodeContextImpl: the context whose builders make engine expressions.
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert/container_factory.h"
#include "functions/function_def.h"
#include "kva/builtins/table_functions.h"
#include "kva/core/constant.h"
#include "kva/core/object.h"
#include "kva/core/scalar.h"
#include "kva/ops/operator_imp.h"
#include "kva/runtime/function_def.h"
#include "kva/runtime/session.h"
#include "kva/script/ast.h"
#include "kva/script/meta_code.h"
#include "module/connection.h"
#include "module/context.h"
#include "module/exceptions.h"
#include "module/registration.h"
#include "values/constant.h"
#include "values/conversion_internal.h"
#include "values/meta_code.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

// The context kind that create passes to VelmoraContext for every meta-code context.
constexpr int META_CODE_CONTEXT = 1;

// Stateless, so one instance serves every session for the life of the module.
const kva::SmartPointer<kva::TableJoinerFactoryImp> tableJoinerFactory(new kva::TableJoinerFactoryImp());

// The Python type name used in refusal texts, e.g. "casewhen values must be MetaCode, not int.".
std::string typeName(const py::handle& object) { return Py_TYPE(object.ptr())->tp_name; }

kva::ConstantSP engineString(const std::string& text) { return kva::ConstantSP(new kva::String(text)); }

// The code inside a MetaCode element of casewhen; anything else is refused before the
// engine sees it (the engine would read a value that holds no code).
kva::CodeNodeSP codeOfElement(const py::handle& element, const char* what) {
    // None gets its own message here, before the cast to a value object is tried.
    if (element.is_none()) {
        throw BindProgrammingException(std::string("casewhen ") + what + " must be MetaCode, not None.");
    }
    // An object that is not a value object fails in this cast and never reaches the type check.
    const kva::ConstantSP& value = element.cast<const VelmoraConstant&>().getConstant();
    // Both tests must pass: the value's type is DT_CODE and it holds code.
    if (value->getType() != kva::DT_CODE || !kva::isCode(value)) {
        throw BindProgrammingException(std::string("casewhen ") + what + " must be MetaCode, not " +
                                       typeName(element) + ".");
    }
    return kva::codeOf(value);
}

// Codes keep the order of the list, and the first element that is no MetaCode stops the whole
// build with its error; what names the argument in that error.
std::vector<kva::CodeNodeSP> codesOfList(const py::list& elements, const char* what) {
    std::vector<kva::CodeNodeSP> codes;
    codes.reserve(elements.size());
    for (const py::handle element : elements) codes.push_back(codeOfElement(element, what));
    return codes;
}

}  // namespace

/// A kind-1 context over the connection current when it was made.
class MetaCodeContext : public VelmoraContext {
public:
    using VelmoraContext::VelmoraContext;
    ~MetaCodeContext() override = default;

    // The new context takes the connection of the context current at the moment of creation, not
    // one chosen later.
    static std::shared_ptr<MetaCodeContext> create() {
        return std::make_shared<MetaCodeContext>(META_CODE_CONTEXT, currentContext()->connection());
    }

    // Every builder below makes its expression on this heap.
    kva::Heap* heap() const { return get()->getHeap(); }

    py::object var(const std::string& name) const {
        kva::SessionSP session = get()->getSessionGuard().session;
        // A name unknown to the session heap is first defined there as a void value; a variable
        // that already exists keeps its value.
        if (!session->getHeap()->contains(name)) {
            std::vector<std::string> names{name};
            std::vector<kva::ConstantSP> values{converter::getVoidConstant()};
            session->uploadValues(names, values);
        }
        // The expression is parsed from the name as text, after the variable is known to the heap.
        std::vector<kva::ConstantSP> args{engineString(name)};
        return wrapConstant(kva::OperatorImp::parseExpression(heap(), args));
    }

    py::object col(const std::string& name, const py::object& qualifier) const {
        std::vector<kva::ConstantSP> args{engineString(name)};
        // With a qualifier the engine gets four arguments: for col("price", qualifier="t") they
        // are "price", void, void, "t"; without one, only "price".
        if (!qualifier.is_none()) {
            const auto text = qualifier.cast<std::string>();
            args.push_back(converter::getVoidConstant());
            args.push_back(converter::getVoidConstant());
            args.push_back(engineString(text));
        }
        return wrapConstant(kva::OperatorImp::sqlCol(heap(), args));
    }

    py::object constant(const py::object& value) const {
        // The converted value is wrapped as meta code, so it enters expressions as a constant
        // node.
        return wrapAsMetaCode(values_detail::toEngineValue(value));
    }

    py::object colAlias(const py::object& column, const py::object& alias) const {
        // Column and alias are each converted with the general rule, so either may be text or an
        // existing value object.
        std::vector<kva::ConstantSP> args{values_detail::toEngineValue(column), values_detail::toEngineValue(alias)};
        return wrapConstant(kva::OperatorImp::sqlColAlias(heap(), args));
    }

    py::object parse(const py::object& text) const {
        std::vector<kva::ConstantSP> args{values_detail::toEngineValue(text)};
        return wrapConstant(kva::OperatorImp::parseExpression(heap(), args));
    }

    py::object call(const py::object& function, const py::args& arguments) const {
        // None would pass the class check without giving a definition.
        if (function.is_none()) throw BindProgrammingException("call expects a FunctionDef, not None.");
        const kva::ConstantSP& definition = function.cast<const VelmoraFunctionDef&>().getConstant();
        // The definition comes first and the converted arguments follow in order: call(f, 1, 2)
        // hands makeCall f's definition, 1 and 2.
        std::vector<kva::ConstantSP> args{definition};
        args.reserve(arguments.size() + 1);
        for (const py::handle argument : arguments) args.push_back(values_detail::toEngineValue(argument));
        return wrapConstant(kva::OperatorImp::makeCall(heap(), args));
    }

    py::object tablejoiner(const std::string& name, const py::args& arguments) const {
        // A meta-code argument stands for its inner code: the factory keeps code nodes as
        // they are, and a quote left in place would hand the joiner code, not a table.
        std::vector<kva::ConstantSP> args;
        args.reserve(arguments.size());
        for (const py::handle argument : arguments) {
            kva::ConstantSP value = values_detail::toEngineValue(argument);
            if (value->getType() == kva::DT_CODE && kva::isCode(value)) value = kva::ConstantSP(kva::codeOf(value));
            args.push_back(std::move(value));
        }
        kva::ConstantSP function;
        {
            // The session guard lives only for the lookup; an unknown name leaves function empty,
            // and the factory is still asked to build the joiner.
            kva::SessionSP session = get()->getSessionGuard().session;
            kva::FunctionDefSP found = session->lookupFunctionDef(name);
            if (found) function = kva::ConstantSP(found);
        }
        return wrapAsMetaCode(kva::ConstantSP(tableJoinerFactory->create(name, function, args)));
    }

    // Conditions and values must each be lists of MetaCode.
    py::object casewhen(const py::list& conditions, const py::list& values, const py::object& otherwise) const {
        std::vector<kva::CodeNodeSP> condition_codes = codesOfList(conditions, "conditions");
        std::vector<kva::CodeNodeSP> value_codes = codesOfList(values, "values");
        // The default must be MetaCode as well; None is refused like any other non-code value.
        kva::CodeNodeSP default_code = codeOfElement(otherwise, "default");
        // The CaseWhen node takes ownership of the three code collections, which are moved in.
        kva::ConstantSP node(new kva::CaseWhen(std::move(condition_codes), std::move(value_codes),
                                               std::move(default_code)));
        return wrapAsMetaCode(node);
    }
};

void bindMetaCodeContext(py::module_& m) {
    // The shared_ptr holder matches what create returns; "const" is the Python name of constant,
    // and col's qualifier is keyword-only, defaulting to None.
    py::class_<MetaCodeContext, VelmoraContext, std::shared_ptr<MetaCodeContext>>(m, "MetaCodeContextImpl")
        .def_static("create", &MetaCodeContext::create)
        .def("var", &MetaCodeContext::var)
        .def("col", &MetaCodeContext::col, py::arg("name"), py::kw_only(), py::arg("qualifier") = py::none())
        .def("const", &MetaCodeContext::constant)
        .def("col_alias", &MetaCodeContext::colAlias)
        .def("parse", &MetaCodeContext::parse)
        .def("call", &MetaCodeContext::call)
        .def("tablejoiner", &MetaCodeContext::tablejoiner)
        .def("casewhen", &MetaCodeContext::casewhen);
}

}  // namespace pybind_kelvadb
