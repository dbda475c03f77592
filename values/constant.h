// VelmoraConstant and VelmoraScalar: the bases of every Python class over an engine value.
//
// Holding: a value object holds at most one counted reference to an engine value; it is
// empty only when made by a class's no-argument constructor. Taking a value clears its
// header flag bit 0 (the engine may no longer reuse it as a temporary). Copies share the
// value. Every read goes through getConstant(), which raises InterfaceError "Invalid
// Reference of Object." for an empty object.
//
// Virtual operations: the slots below are the operations Python subclasses override by
// name (overridable.h); the Python special methods call them, never the bodies directly.
//
// Threads: everything runs on the calling thread with the interpreter lock held.
#pragma once

#include <pybind11/pybind11.h>

#include "kva/fwd.h"

namespace pybind_kelvadb {

class VelmoraConstant {
public:
    /// An object holding no value.
    VelmoraConstant();
    /// Hold value (one reference added, flag bit 0 cleared); an empty value holds nothing.
    explicit VelmoraConstant(const kva::ConstantSP& value);
    /// Share other's value.
    VelmoraConstant(const VelmoraConstant& other);
    VelmoraConstant& operator=(const VelmoraConstant&) = delete;
    virtual ~VelmoraConstant();

    /// Return the held value; InterfaceError "Invalid Reference of Object." when empty.
    const kva::ConstantSP& getConstant() const;
    /// Return the held value without the check (may be empty).
    const kva::ConstantSP& heldConstant() const noexcept { return value_; }

    // ORDER constant-slots: the operations Python reaches and subclasses override by name.
    virtual bool isNull() const;
    virtual pybind11::object getDataForm() const = 0;
    virtual pybind11::object getDataType() const = 0;
    virtual bool OperatorBool() const;
    virtual pybind11::object OperatorInt() const;
    /// Pure, with the body every class uses: the engine string made valid UTF-8.
    virtual pybind11::str OperatorStr() const = 0;
    virtual pybind11::str OperatorRepr() const = 0;
    virtual pybind11::object getItem(const pybind11::object& key) const;
    virtual void setItem(const pybind11::object& key, const pybind11::object& value) const;
    virtual pybind11::object contains(const pybind11::object& item) const;
    virtual pybind11::object OperatorNeg() const;
    virtual pybind11::object OperatorAbs() const;
    virtual pybind11::object OperatorAdd(const pybind11::object& other) const;
    virtual pybind11::object OperatorAddR(const pybind11::object& other) const;
    virtual pybind11::object OperatorSub(const pybind11::object& other) const;
    virtual pybind11::object OperatorSubR(const pybind11::object& other) const;
    virtual pybind11::object OperatorMul(const pybind11::object& other) const;
    virtual pybind11::object OperatorMulR(const pybind11::object& other) const;
    virtual pybind11::object OperatorTrueDiv(const pybind11::object& other) const;
    virtual pybind11::object OperatorTrueDivR(const pybind11::object& other) const;
    virtual pybind11::object OperatorFloorDiv(const pybind11::object& other) const;
    virtual pybind11::object OperatorFloorDivR(const pybind11::object& other) const;
    virtual pybind11::object OperatorMod(const pybind11::object& other) const;
    virtual pybind11::object OperatorModR(const pybind11::object& other) const;
    virtual pybind11::object OperatorPow(const pybind11::object& other) const;
    virtual pybind11::object OperatorPowR(const pybind11::object& other) const;
    virtual pybind11::object OperatorLT(const pybind11::object& other) const;
    virtual pybind11::object OperatorLE(const pybind11::object& other) const;
    virtual pybind11::object OperatorEQ(const pybind11::object& other) const;
    virtual pybind11::object OperatorNE(const pybind11::object& other) const;
    virtual pybind11::object OperatorGT(const pybind11::object& other) const;
    virtual pybind11::object OperatorGE(const pybind11::object& other) const;
    virtual pybind11::object OperatorAnd(const pybind11::object& other) const;
    virtual pybind11::object OperatorAndR(const pybind11::object& other) const;
    virtual pybind11::object OperatorOr(const pybind11::object& other) const;
    virtual pybind11::object OperatorOrR(const pybind11::object& other) const;
    virtual pybind11::object OperatorXor(const pybind11::object& other) const;
    virtual pybind11::object OperatorXorR(const pybind11::object& other) const;

    /// len(): the value's size.
    pybind11::int_ length() const;
    /// hash(): the value's engine hash.
    pybind11::int_ hash() const;
    /// copy.copy() and copy.deepcopy(): a new object over an engine copy.
    pybind11::object copy() const;
    pybind11::object deepCopy() const;

private:
    kva::ConstantSP value_;
};

/// The base of every scalar class; adds the conversion to a plain Python value.
class VelmoraScalar : public VelmoraConstant {
public:
    using VelmoraConstant::VelmoraConstant;
    ~VelmoraScalar() override;

    /// A new DataForm for SCALAR; does not read the value.
    pybind11::object getDataForm() const override;
    virtual pybind11::object toPython() const = 0;
};

/// Turn a Python subscript into the engine index value: a tuple becomes an ANY vector of
/// its items' indexes, a slice the LONG pair start:stop (the step is dropped), anything
/// else the converted object.
kva::ConstantSP toIndexValue(const pybind11::handle& key);

/// The number of value objects alive (for the leak tests).
long long liveValueObjects() noexcept;

}  // namespace pybind_kelvadb
