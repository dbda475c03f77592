// The operator bridge: Python's unary, binary, reflected and comparison operators of every
// value class run the engine's operators on the current heap.
//
// Failure rules: an operand the conversion refuses (DataError) gives NotImplemented, so
// Python may try the other operand; an engine refusal of the operand types
// (IncompatibleTypeException) raises NotImplementedError with the engine's message and
// stops there; everything else passes on.
#include <pybind11/pybind11.h>

#include "convert/container_factory.h"
#include "kva/core/constant.h"
#include "kva/ops/operator_imp.h"
#include "module/context.h"
#include "module/exceptions.h"
#include "values/constant.h"
#include "values/conversion_internal.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

using EngineOperator = kva::ConstantSP (*)(kva::Heap*, const kva::ConstantSP&, const kva::ConstantSP&);

// Sets Python's error indicator first, then throws error_already_set so pybind11 hands that exact
// NotImplementedError to Python; being noreturn lets binary and unary end after their catch
// without a return.
[[noreturn]] void raiseNotImplementedError(const kva::IncompatibleTypeException& e) {
    PyErr_SetString(PyExc_NotImplementedError, e.what());
    throw py::error_already_set();
}

// Converts other to an engine value and applies op on the current heap; reflected swaps the
// operands, so for 5 - c Python calls c.OperatorSubR(5) and the engine computes sub(5, c), not
// sub(c, 5).
py::object binary(const VelmoraConstant& self, const py::object& other, EngineOperator op, bool reflected) {
    // Held by reference: self's constant lives at least as long as this call.
    const kva::ConstantSP& mine = self.getConstant();
    try {
        // The conversion sits inside the try, so its DataError becomes NotImplemented; a
        // BindDataException raised by op or by wrapping is caught the same way.
        kva::ConstantSP theirs = values_detail::toEngineValue(other);
        // The heap is fetched only after the operand converts, so a refused operand never touches
        // the current context.
        kva::Heap* heap = getCurrentHeap();
        // The engine result is wrapped whatever its form, so comparisons and EQ return engine
        // values, not Python bools.
        return wrapConstant(reflected ? op(heap, theirs, mine) : op(heap, mine, theirs));
    } catch (const BindDataException&) {
        // Borrowing takes a new reference to the singleton, so the returned object owns one;
        // Python then tries the other operand's reflected method and raises TypeError if that also
        // declines.
        return py::reinterpret_borrow<py::object>(Py_NotImplemented);
    } catch (const kva::IncompatibleTypeException& e) {
        // Never returns, so control cannot fall off the end of binary.
        raiseNotImplementedError(e);
    }
}

// Engine operators take two operands; the void constant fills the second slot. No DataError catch
// is needed because no Python operand is converted, so any other failure passes on unchanged.
py::object unary(const VelmoraConstant& self, EngineOperator op) {
    const kva::ConstantSP& mine = self.getConstant();
    try {
        return wrapConstant(op(getCurrentHeap(), mine, converter::getVoidConstant()));
    } catch (const kva::IncompatibleTypeException& e) {
        raiseNotImplementedError(e);
    }
}

}  // namespace

// Negation and abs call the same engine table as the binary operators, through unary.
py::object VelmoraConstant::OperatorNeg() const { return unary(*this, &kva::OperatorImp::neg); }
py::object VelmoraConstant::OperatorAbs() const { return unary(*this, &kva::OperatorImp::abs); }

// ORDER constant-slots: the binary operators in slot order.
py::object VelmoraConstant::OperatorAdd(const py::object& o) const { return binary(*this, o, &kva::OperatorImp::add, false); }
py::object VelmoraConstant::OperatorAddR(const py::object& o) const { return binary(*this, o, &kva::OperatorImp::add, true); }
py::object VelmoraConstant::OperatorSub(const py::object& o) const { return binary(*this, o, &kva::OperatorImp::sub, false); }
// Reflected subtraction: 10 - c computes sub(10, c).
py::object VelmoraConstant::OperatorSubR(const py::object& o) const { return binary(*this, o, &kva::OperatorImp::sub, true); }
py::object VelmoraConstant::OperatorMul(const py::object& o) const {
    return binary(*this, o, &kva::OperatorImp::multiply, false);
}
py::object VelmoraConstant::OperatorMulR(const py::object& o) const {
    return binary(*this, o, &kva::OperatorImp::multiply, true);
}
// True division maps to the engine's ratio, while floor division below maps to divide.
py::object VelmoraConstant::OperatorTrueDiv(const py::object& o) const {
    return binary(*this, o, &kva::OperatorImp::ratio, false);
}
py::object VelmoraConstant::OperatorTrueDivR(const py::object& o) const {
    return binary(*this, o, &kva::OperatorImp::ratio, true);
}
py::object VelmoraConstant::OperatorFloorDiv(const py::object& o) const {
    return binary(*this, o, &kva::OperatorImp::divide, false);
}
py::object VelmoraConstant::OperatorFloorDivR(const py::object& o) const {
    return binary(*this, o, &kva::OperatorImp::divide, true);
}
py::object VelmoraConstant::OperatorMod(const py::object& o) const { return binary(*this, o, &kva::OperatorImp::mod, false); }
py::object VelmoraConstant::OperatorModR(const py::object& o) const { return binary(*this, o, &kva::OperatorImp::mod, true); }
py::object VelmoraConstant::OperatorPow(const py::object& o) const {
    return binary(*this, o, &kva::OperatorImp::power, false);
}
py::object VelmoraConstant::OperatorPowR(const py::object& o) const {
    return binary(*this, o, &kva::OperatorImp::power, true);
}
// Comparisons pass reflected as false only; this file defines no reflected comparison.
py::object VelmoraConstant::OperatorLT(const py::object& o) const { return binary(*this, o, &kva::OperatorImp::lt, false); }
py::object VelmoraConstant::OperatorLE(const py::object& o) const { return binary(*this, o, &kva::OperatorImp::le, false); }
py::object VelmoraConstant::OperatorEQ(const py::object& o) const {
    return binary(*this, o, &kva::OperatorImp::equal, false);
}
py::object VelmoraConstant::OperatorNE(const py::object& o) const { return binary(*this, o, &kva::OperatorImp::ne, false); }
py::object VelmoraConstant::OperatorGT(const py::object& o) const { return binary(*this, o, &kva::OperatorImp::gt, false); }
py::object VelmoraConstant::OperatorGE(const py::object& o) const { return binary(*this, o, &kva::OperatorImp::ge, false); }
// Python's &, | and ^ run the engine's bitwise operators, in both orders.
py::object VelmoraConstant::OperatorAnd(const py::object& o) const {
    return binary(*this, o, &kva::OperatorImp::bitAnd, false);
}
py::object VelmoraConstant::OperatorAndR(const py::object& o) const {
    return binary(*this, o, &kva::OperatorImp::bitAnd, true);
}
py::object VelmoraConstant::OperatorOr(const py::object& o) const {
    return binary(*this, o, &kva::OperatorImp::bitOr, false);
}
py::object VelmoraConstant::OperatorOrR(const py::object& o) const {
    return binary(*this, o, &kva::OperatorImp::bitOr, true);
}
py::object VelmoraConstant::OperatorXor(const py::object& o) const {
    return binary(*this, o, &kva::OperatorImp::bitXor, false);
}
py::object VelmoraConstant::OperatorXorR(const py::object& o) const {
    return binary(*this, o, &kva::OperatorImp::bitXor, true);
}

}  // namespace pybind_kelvadb
