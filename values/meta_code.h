// VelmoraMetaCode: the Python class `MetaCode` over engine code values (type CODE).
//
// Its operators evaluate nothing: each asks the current session for the operator's
// definition and builds the larger expression, so Python operators compose engine code.
#pragma once

#include <pybind11/pybind11.h>

#include "kva/fwd.h"
#include "values/constant.h"

namespace pybind_kelvadb {

class VelmoraMetaCode : public VelmoraScalar {
public:
    using VelmoraScalar::VelmoraScalar;
    ~VelmoraMetaCode() override;

    pybind11::object getDataType() const override;
    pybind11::str OperatorStr() const override;
    pybind11::str OperatorRepr() const override;
    /// Always NotSupportedError: code has no plain Python value.
    pybind11::object toPython() const override;

    // ORDER constant-slots: the operators, each building an expression.
    pybind11::object OperatorNeg() const override;
    pybind11::object OperatorAbs() const override;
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

    /// The expression's value in the current session, or in the session of conn's
    /// "__vr_connection__" connection.
    pybind11::object eval(const pybind11::object& conn) const;
};

/// Wrap an engine value of any kind as a meta-code value (text "< script >", type CODE).
pybind11::object wrapAsMetaCode(const kva::ConstantSP& code);

}  // namespace pybind_kelvadb
