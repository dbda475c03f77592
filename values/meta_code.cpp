// MetaCode values: expression-building operators, eval, and the class registration.
#include "values/meta_code.h"

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "kva/core/constant.h"
#include "kva/core/exceptions.h"
#include "kva/ops/operator_imp.h"
#include "kva/runtime/function_def.h"
#include "kva/runtime/session.h"
#include "kva/script/meta_code.h"
#include "module/connection.h"
#include "module/context.h"
#include "module/exceptions.h"
#include "module/helper.h"
#include "values/conversion_internal.h"
#include "values/enums.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

// Operator keys as the session's lookup knows them: symbol, '_', operand count.
constexpr const char* NEG_KEY = "-_1";
constexpr const char* ADD_KEY = "+_2";
constexpr const char* SUB_KEY = "-_2";
constexpr const char* MUL_KEY = "*_2";
constexpr const char* RATIO_KEY = "\\_2";  // `/` in Python is the engine's ratio
constexpr const char* DIVIDE_KEY = "/_2";  // `//` in Python is the engine's division
constexpr const char* MOD_KEY = "%_2";
constexpr const char* LT_KEY = "<_2";
constexpr const char* LE_KEY = "<=_2";
constexpr const char* EQ_KEY = "==_2";
constexpr const char* NE_KEY = "!=_2";
constexpr const char* GT_KEY = ">_2";
constexpr const char* GE_KEY = ">=_2";
constexpr const char* AND_KEY = "&_2";
constexpr const char* OR_KEY = "|_2";
constexpr const char* XOR_KEY = "^_2";

// The engine's type error becomes a Python NotImplementedError: the Python error is set first,
// then error_already_set carries it back to Python.
[[noreturn]] void raiseNotImplementedError(const kva::IncompatibleTypeException& e) {
    PyErr_SetString(PyExc_NotImplementedError, e.what());
    throw py::error_already_set();
}

// Without a current session this raises InterfaceError; an unknown key raises the engine's
// RuntimeException naming the key.
kva::ConstantSP operatorDefinition(const char* key) {
    kva::Session* session = getCurrentSession();
    if (session == nullptr) throw BindInterfaceException("No current session.");
    kva::FunctionDefSP definition = session->lookupFunctionDef(key);
    if (!definition) throw kva::RuntimeException(std::string("Unknown operator ") + key);
    // The FunctionDefSP is converted to ConstantSP so it can sit in the argument vectors next to
    // the operands.
    return kva::ConstantSP(definition);
}

py::object unaryExpression(const VelmoraMetaCode& self, const char* key) {
    const kva::ConstantSP& mine = self.getConstant();
    try {
        // Unary arguments are the definition followed by the operand.
        std::vector<kva::ConstantSP> args{operatorDefinition(key), mine};
        return wrapConstant(kva::OperatorImp::expression(getCurrentHeap(), args));
    } catch (const kva::IncompatibleTypeException& e) {
        // raiseNotImplementedError never returns, so no return statement is needed after the
        // catch.
        raiseNotImplementedError(e);
    }
}

// The definition is looked up before the other operand is converted.
py::object binaryExpression(const VelmoraMetaCode& self, const py::object& other, const char* key,
                            bool reflected) {
    const kva::ConstantSP& mine = self.getConstant();
    try {
        // The definition is looked up first, so a missing session or operator is reported before
        // any conversion error from the other operand.
        kva::ConstantSP definition = operatorDefinition(key);
        kva::ConstantSP theirs = values_detail::toEngineValue(other);
        kva::Heap* heap = getCurrentHeap();
        if (reflected) {
            // Reflected form: the Python operand goes on the left, in the order theirs, mine,
            // definition, built by binaryExpr; for example 1 - code builds the expression 1 -
            // code.
            std::vector<kva::ConstantSP> args{theirs, mine, definition};
            return wrapConstant(kva::OperatorImp::binaryExpr(heap, args));
        }
        // Forward form: the order is mine, definition, theirs, built by expression; this differs
        // from the unary order.
        std::vector<kva::ConstantSP> args{mine, definition, theirs};
        return wrapConstant(kva::OperatorImp::expression(heap, args));
    } catch (const kva::IncompatibleTypeException& e) {
        raiseNotImplementedError(e);
    }
}

// Installed in bindMetaCodeClass as the scalar wrapper for DT_CODE.
py::object wrapMetaCodeValue(const kva::ConstantSP& value) {
    return newValueObject<VelmoraMetaCode>(value);
}

}  // namespace

VelmoraMetaCode::~VelmoraMetaCode() = default;

py::object VelmoraMetaCode::getDataType() const { return makeDataType(kva::DT_CODE); }

py::str VelmoraMetaCode::OperatorStr() const {
    return py::str(helper::escapeInvalidUtf8(getConstant()->getString()));
}

py::str VelmoraMetaCode::OperatorRepr() const {
    const kva::ConstantSP& value = getConstant();
    // A null MetaCode prints as "MetaCode(null)" instead of its engine string.
    if (value->isNull()) return py::str("MetaCode(null)");
    return py::str("MetaCode(" + helper::escapeInvalidUtf8(value->getString()) + ")");
}

py::object VelmoraMetaCode::toPython() const {
    // Every call raises NotSupportedError; a MetaCode has no plain Python form.
    throw BindNotSupportedException("Cannot convert a MetaCode to python object.");
}

py::object VelmoraMetaCode::OperatorNeg() const { return unaryExpression(*this, NEG_KEY); }
// "abs" and "pow" are looked up by plain name rather than by a symbol key.
py::object VelmoraMetaCode::OperatorAbs() const { return unaryExpression(*this, "abs"); }

// ORDER constant-slots: the binary operators in slot order.
py::object VelmoraMetaCode::OperatorAdd(const py::object& o) const { return binaryExpression(*this, o, ADD_KEY, false); }
py::object VelmoraMetaCode::OperatorAddR(const py::object& o) const { return binaryExpression(*this, o, ADD_KEY, true); }
py::object VelmoraMetaCode::OperatorSub(const py::object& o) const { return binaryExpression(*this, o, SUB_KEY, false); }
py::object VelmoraMetaCode::OperatorSubR(const py::object& o) const { return binaryExpression(*this, o, SUB_KEY, true); }
py::object VelmoraMetaCode::OperatorMul(const py::object& o) const { return binaryExpression(*this, o, MUL_KEY, false); }
py::object VelmoraMetaCode::OperatorMulR(const py::object& o) const { return binaryExpression(*this, o, MUL_KEY, true); }
py::object VelmoraMetaCode::OperatorTrueDiv(const py::object& o) const {
    return binaryExpression(*this, o, RATIO_KEY, false);
}
py::object VelmoraMetaCode::OperatorTrueDivR(const py::object& o) const {
    return binaryExpression(*this, o, RATIO_KEY, true);
}
py::object VelmoraMetaCode::OperatorFloorDiv(const py::object& o) const {
    return binaryExpression(*this, o, DIVIDE_KEY, false);
}
py::object VelmoraMetaCode::OperatorFloorDivR(const py::object& o) const {
    return binaryExpression(*this, o, DIVIDE_KEY, true);
}
py::object VelmoraMetaCode::OperatorMod(const py::object& o) const { return binaryExpression(*this, o, MOD_KEY, false); }
py::object VelmoraMetaCode::OperatorModR(const py::object& o) const { return binaryExpression(*this, o, MOD_KEY, true); }
py::object VelmoraMetaCode::OperatorPow(const py::object& o) const { return binaryExpression(*this, o, "pow", false); }
py::object VelmoraMetaCode::OperatorPowR(const py::object& o) const { return binaryExpression(*this, o, "pow", true); }
// Comparisons have no reflected methods; Python itself tries the mirrored comparison on the other
// operand, for example a > b when b < a fails.
py::object VelmoraMetaCode::OperatorLT(const py::object& o) const { return binaryExpression(*this, o, LT_KEY, false); }
py::object VelmoraMetaCode::OperatorLE(const py::object& o) const { return binaryExpression(*this, o, LE_KEY, false); }
py::object VelmoraMetaCode::OperatorEQ(const py::object& o) const { return binaryExpression(*this, o, EQ_KEY, false); }
py::object VelmoraMetaCode::OperatorNE(const py::object& o) const { return binaryExpression(*this, o, NE_KEY, false); }
py::object VelmoraMetaCode::OperatorGT(const py::object& o) const { return binaryExpression(*this, o, GT_KEY, false); }
py::object VelmoraMetaCode::OperatorGE(const py::object& o) const { return binaryExpression(*this, o, GE_KEY, false); }
py::object VelmoraMetaCode::OperatorAnd(const py::object& o) const { return binaryExpression(*this, o, AND_KEY, false); }
py::object VelmoraMetaCode::OperatorAndR(const py::object& o) const { return binaryExpression(*this, o, AND_KEY, true); }
py::object VelmoraMetaCode::OperatorOr(const py::object& o) const { return binaryExpression(*this, o, OR_KEY, false); }
py::object VelmoraMetaCode::OperatorOrR(const py::object& o) const { return binaryExpression(*this, o, OR_KEY, true); }
py::object VelmoraMetaCode::OperatorXor(const py::object& o) const { return binaryExpression(*this, o, XOR_KEY, false); }
py::object VelmoraMetaCode::OperatorXorR(const py::object& o) const { return binaryExpression(*this, o, XOR_KEY, true); }

// Without conn the current heap is used; otherwise the heap comes from the object's
// __vr_connection__ attribute.
py::object VelmoraMetaCode::eval(const py::object& conn) const {
    const kva::ConstantSP& mine = getConstant();
    kva::Heap* heap = nullptr;
    if (conn.is_none()) {
        heap = getCurrentHeap();
    } else {
        py::object connection = conn.attr("__vr_connection__");
        // A connection attribute holding None raises ProgrammingError before any evaluation.
        if (connection.is_none()) throw BindProgrammingException("Invalid Connection.");
        heap = connection.cast<VelmoraConnection&>().getHeap();
    }
    std::vector<kva::ConstantSP> args{mine};
    // The expression is evaluated on the chosen heap and the result is wrapped as whatever value
    // type it has.
    return wrapConstant(kva::OperatorImp::evaluate(heap, args));
}

py::object wrapAsMetaCode(const kva::ConstantSP& code) {
    // The code value is wrapped in a new engine MetaCode, and wrapConstant chooses its Python
    // class.
    return wrapConstant(kva::ConstantSP(new kva::MetaCode(code)));
}

void bindMetaCodeClass(py::module_& m) {
    // The wrapper is registered so that DT_CODE values wrap as MetaCode; pybind11 requires the
    // VelmoraScalar base class to be registered before this class.
    setScalarWrapper(kva::DT_CODE, &wrapMetaCodeValue);
    py::class_<VelmoraMetaCode, VelmoraScalar>(m, "MetaCode")
        .def("eval", &VelmoraMetaCode::eval, py::arg("conn") = py::none());
}

}  // namespace pybind_kelvadb
