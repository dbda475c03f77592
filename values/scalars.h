// The scalar value classes: one binding class per engine scalar type, from Void to Point.
//
// Most classes differ only in their type code, so one template carries them; String,
// Duration and Void add constructors of their own. A scalar object made by these classes
// always holds a value. The shared null objects (NULL_VALUE, and VOID_VALUE and
// DFLT_VALUE of Void) are built when the module is loaded and live until process exit.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "kva/core/types.h"
#include "values/constant.h"

namespace pybind_kelvadb {

/// A scalar class whose answers follow from its engine type code.
template <int Type>
class VelmoraTypedScalar : public VelmoraScalar {
public:
    using VelmoraScalar::VelmoraScalar;
    ~VelmoraTypedScalar() override;

    /// The class's type; decimals and POINT read the value's own type and scale.
    pybind11::object getDataType() const override;
    pybind11::str OperatorStr() const override;
    pybind11::str OperatorRepr() const override;
    pybind11::object toPython() const override;
    /// BOOL, CHAR, SHORT, INT and LONG: the value's getLong(), nulls included.
    pybind11::object OperatorInt() const override;
    /// BOOL: getBool() != 0, nulls included.
    bool OperatorBool() const override;
};

// ORDER scalar-classes: the order the module registers them in.
using VelmoraBool = VelmoraTypedScalar<kva::DT_BOOL>;
using VelmoraChar = VelmoraTypedScalar<kva::DT_CHAR>;
using VelmoraShort = VelmoraTypedScalar<kva::DT_SHORT>;
using VelmoraInt = VelmoraTypedScalar<kva::DT_INT>;
using VelmoraLong = VelmoraTypedScalar<kva::DT_LONG>;
using VelmoraFloat = VelmoraTypedScalar<kva::DT_FLOAT>;
using VelmoraDouble = VelmoraTypedScalar<kva::DT_DOUBLE>;
using VelmoraBlob = VelmoraTypedScalar<kva::DT_BLOB>;
using VelmoraDate = VelmoraTypedScalar<kva::DT_DATE>;
using VelmoraMonth = VelmoraTypedScalar<kva::DT_MONTH>;
using VelmoraTime = VelmoraTypedScalar<kva::DT_TIME>;
using VelmoraMinute = VelmoraTypedScalar<kva::DT_MINUTE>;
using VelmoraSecond = VelmoraTypedScalar<kva::DT_SECOND>;
using VelmoraDateTime = VelmoraTypedScalar<kva::DT_DATETIME>;
using VelmoraTimestamp = VelmoraTypedScalar<kva::DT_TIMESTAMP>;
using VelmoraNanoTime = VelmoraTypedScalar<kva::DT_NANOTIME>;
using VelmoraNanoTimestamp = VelmoraTypedScalar<kva::DT_NANOTIMESTAMP>;
using VelmoraDateHour = VelmoraTypedScalar<kva::DT_DATEHOUR>;
using VelmoraUuid = VelmoraTypedScalar<kva::DT_UUID>;
using VelmoraInt128 = VelmoraTypedScalar<kva::DT_INT128>;
using VelmoraIpaddr = VelmoraTypedScalar<kva::DT_IPADDR>;
using VelmoraHandle = VelmoraTypedScalar<kva::DT_HANDLE>;
using VelmoraResource = VelmoraTypedScalar<kva::DT_RESOURCE>;
using VelmoraDecimal32 = VelmoraTypedScalar<kva::DT_DECIMAL32>;
using VelmoraDecimal64 = VelmoraTypedScalar<kva::DT_DECIMAL64>;
using VelmoraDecimal128 = VelmoraTypedScalar<kva::DT_DECIMAL128>;
using VelmoraPoint = VelmoraTypedScalar<kva::DT_POINT>;

/// Void: one of the engine's three shared VOID values.
class VelmoraVoid : public VelmoraScalar {
public:
    /// The shared null when null_value, else the default marker when default_value, else
    /// the shared void.
    explicit VelmoraVoid(bool null_value = false, bool default_value = false);
    /// Hold an engine VOID value as it is.
    explicit VelmoraVoid(const kva::ConstantSP& value) : VelmoraScalar(value) {}
    ~VelmoraVoid() override;

    /// True for every VOID value; does not need a held value.
    bool isNull() const override;
    pybind11::object getDataType() const override;
    pybind11::str OperatorStr() const override;
    pybind11::str OperatorRepr() const override;
    pybind11::object toPython() const override;
    /// Header flag bit 4 of the value.
    bool isNothing() const;
    /// The default marker of the engine VOID value.
    bool isDefault() const;
};

/// String: an engine STRING scalar.
class VelmoraString : public VelmoraTypedScalar<kva::DT_STRING> {
public:
    using VelmoraTypedScalar<kva::DT_STRING>::VelmoraTypedScalar;
    /// A new engine STRING holding the bytes of data.
    explicit VelmoraString(const std::string& data);
    ~VelmoraString() override;
};

/// Duration: a length and a unit.
class VelmoraDuration : public VelmoraTypedScalar<kva::DT_DURATION> {
public:
    using VelmoraTypedScalar<kva::DT_DURATION>::VelmoraTypedScalar;
    /// val None: the null length in unit; else val must be a Python int ("Value must be an
    /// int.", ValueError) that fits 32 bits.
    VelmoraDuration(const pybind11::object& val, const std::string& unit);
    ~VelmoraDuration() override;
};

/// The shared objects of the NULL_VALUE class attributes, built at module load.
namespace null_values {
const VelmoraVoid& voidValue();
const VelmoraVoid& nullValue();
const VelmoraVoid& defaultValue();
/// The NULL_VALUE object of the scalar class of type (nullptr for types without one).
const VelmoraScalar* ofType(int type);
}  // namespace null_values

extern template class VelmoraTypedScalar<kva::DT_BOOL>;
extern template class VelmoraTypedScalar<kva::DT_CHAR>;
extern template class VelmoraTypedScalar<kva::DT_SHORT>;
extern template class VelmoraTypedScalar<kva::DT_INT>;
extern template class VelmoraTypedScalar<kva::DT_LONG>;
extern template class VelmoraTypedScalar<kva::DT_FLOAT>;
extern template class VelmoraTypedScalar<kva::DT_DOUBLE>;
extern template class VelmoraTypedScalar<kva::DT_STRING>;
extern template class VelmoraTypedScalar<kva::DT_BLOB>;
extern template class VelmoraTypedScalar<kva::DT_DATE>;
extern template class VelmoraTypedScalar<kva::DT_MONTH>;
extern template class VelmoraTypedScalar<kva::DT_TIME>;
extern template class VelmoraTypedScalar<kva::DT_MINUTE>;
extern template class VelmoraTypedScalar<kva::DT_SECOND>;
extern template class VelmoraTypedScalar<kva::DT_DATETIME>;
extern template class VelmoraTypedScalar<kva::DT_TIMESTAMP>;
extern template class VelmoraTypedScalar<kva::DT_NANOTIME>;
extern template class VelmoraTypedScalar<kva::DT_NANOTIMESTAMP>;
extern template class VelmoraTypedScalar<kva::DT_DATEHOUR>;
extern template class VelmoraTypedScalar<kva::DT_UUID>;
extern template class VelmoraTypedScalar<kva::DT_INT128>;
extern template class VelmoraTypedScalar<kva::DT_IPADDR>;
extern template class VelmoraTypedScalar<kva::DT_DURATION>;
extern template class VelmoraTypedScalar<kva::DT_HANDLE>;
extern template class VelmoraTypedScalar<kva::DT_RESOURCE>;
extern template class VelmoraTypedScalar<kva::DT_DECIMAL32>;
extern template class VelmoraTypedScalar<kva::DT_DECIMAL64>;
extern template class VelmoraTypedScalar<kva::DT_DECIMAL128>;
extern template class VelmoraTypedScalar<kva::DT_POINT>;

}  // namespace pybind_kelvadb
