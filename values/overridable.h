// The overridable companions of Constant, Scalar, Vector and Session: Python subclasses
// override their operations by defining methods with the operations' own names
// (OperatorAdd, toNumpy, exec), not the Python special-method names.
//
// Every forwarder takes the interpreter lock, looks the method up on the object's Python
// subclass and calls it; when the subclass does not define it, it raises RuntimeError
// "Tried to call pure virtual function \"<Class>::<operation>\"" and never falls back to
// the base body.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "module/session.h"
#include "values/constant.h"
#include "values/containers.h"

namespace pybind_kelvadb {

// Constructors are inherited, so it is built exactly like VelmoraConstant; only the operations
// declared here are redirected, and any other virtual keeps its C++ body.
class PyVelmoraConstant : public VelmoraConstant {
public:
    using VelmoraConstant::VelmoraConstant;
    // Defined out of line in overridable.cpp.
    ~PyVelmoraConstant() override;

    bool isNull() const override;
    pybind11::object getDataForm() const override;
    pybind11::object getDataType() const override;
    // The override's result is judged by Python truth, not a strict bool cast.
    bool OperatorBool() const override;
    // A non-int result is converted with int().
    pybind11::object OperatorInt() const override;
    // Both must return a str, or a cast error is raised.
    pybind11::str OperatorStr() const override;
    pybind11::str OperatorRepr() const override;
    pybind11::object OperatorNeg() const override;
    pybind11::object OperatorAbs() const override;
    // Each binary operation hands the override the other operand as a plain Python object;
    // converting it, or returning NotImplemented, is left to the override.
    pybind11::object OperatorAdd(const pybind11::object& other) const override;
    pybind11::object OperatorAddR(const pybind11::object& other) const override;
    pybind11::object OperatorSub(const pybind11::object& other) const override;
    pybind11::object OperatorSubR(const pybind11::object& other) const override;
    pybind11::object OperatorMul(const pybind11::object& other) const override;
    pybind11::object OperatorMulR(const pybind11::object& other) const override;
    pybind11::object OperatorTrueDiv(const pybind11::object& other) const override;
    pybind11::object OperatorTrueDivR(const pybind11::object& other) const override;
    pybind11::object OperatorFloorDiv(const pybind11::object& other) const override;
    pybind11::object OperatorFloorDivR(const pybind11::object& other) const override;
    pybind11::object OperatorMod(const pybind11::object& other) const override;
    pybind11::object OperatorModR(const pybind11::object& other) const override;
    pybind11::object OperatorPow(const pybind11::object& other) const override;
    pybind11::object OperatorPowR(const pybind11::object& other) const override;
    pybind11::object OperatorLT(const pybind11::object& other) const override;
    pybind11::object OperatorLE(const pybind11::object& other) const override;
    pybind11::object OperatorEQ(const pybind11::object& other) const override;
    pybind11::object OperatorNE(const pybind11::object& other) const override;
    pybind11::object OperatorGT(const pybind11::object& other) const override;
    pybind11::object OperatorGE(const pybind11::object& other) const override;
    pybind11::object OperatorAnd(const pybind11::object& other) const override;
    pybind11::object OperatorAndR(const pybind11::object& other) const override;
    pybind11::object OperatorOr(const pybind11::object& other) const override;
    pybind11::object OperatorOrR(const pybind11::object& other) const override;
    pybind11::object OperatorXor(const pybind11::object& other) const override;
    pybind11::object OperatorXorR(const pybind11::object& other) const override;
};

// Only these four are redirected; every other virtual, including the operators, keeps
// VelmoraScalar's own body.
class PyVelmoraScalar : public VelmoraScalar {
public:
    using VelmoraScalar::VelmoraScalar;
    ~PyVelmoraScalar() override;

    // Failure messages for str and repr name VelmoraConstant, the class that declares them.
    pybind11::str OperatorStr() const override;
    pybind11::object getDataType() const override;
    pybind11::str OperatorRepr() const override;
    pybind11::object toPython() const override;
};

// Only repr, toList and toNumpy are redirected; the rest of VelmoraVector keeps its own bodies.
class PyVelmoraVector : public VelmoraVector {
public:
    using VelmoraVector::VelmoraVector;
    ~PyVelmoraVector() override;

    pybind11::str OperatorRepr() const override;
    pybind11::object toList() const override;
    pybind11::object toNumpy() const override;
};

// Unlike the value companions, these forwarders are non-const because the session methods are.
class PyVelmoraSession : public VelmoraSession {
public:
    using VelmoraSession::VelmoraSession;
    ~PyVelmoraSession() override;

    pybind11::object exec(const std::string& script, const pybind11::object& vars) override;
    // The override receives the arguments as one tuple, not unpacked.
    pybind11::object call(const std::string& name, const pybind11::args& args) override;
    // The override's answer must pass pybind11's bool cast.
    bool vars(const pybind11::dict& values) override;
    void undef(const std::string& name) override;
};

}  // namespace pybind_kelvadb
