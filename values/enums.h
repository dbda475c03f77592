// Enumeration values: EnumInt and the DataType, DataForm, ObjectType, LogLevel and
// PartitionType classes, with the packed decimal type value.
//
// Every enumeration object holds a fresh engine EnumInt (an INT scalar that prints as its
// name), a kind (0 plain, 1 DataType, 2 DataForm, 3 ObjectType, 4 LogLevel, 5
// PartitionType) and a callable that subscripting a DataForm calls. Only the callable ever
// changes; copies share the engine value and the callable.
//
// Packed decimal types: a DataType of a decimal code (or an array of one) holds
// (code & 0xFFFF) | (scale << 16) | 0x80000000 as a signed int, so it is always negative.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "values/constant.h"

namespace pybind_kelvadb {

/// The scale argument that means "no scale".
constexpr int NO_SCALE = static_cast<int>(0x80000000u);

/// Return the packed value of a decimal code (or decimal array code) and scale.
int packDecimalType(int code, int scale);
/// Split a DataType value into its code and scale (NO_SCALE for a plain code).
void unpackTypeValue(int value, int& code, int& scale);

class VelmoraEnumInt : public VelmoraScalar {
public:
    /// A new engine EnumInt of value and name, of the given kind, with no callable.
    VelmoraEnumInt(const std::string& name, int value, int kind);
    VelmoraEnumInt(const VelmoraEnumInt& other);
    ~VelmoraEnumInt() override;

    int kind() const noexcept { return kind_; }
    /// The engine int value (after the value check).
    int intValue() const;
    /// Keep func (any object) as the subscript callable, dropping the one kept before.
    void setFunction(const pybind11::object& func);

    pybind11::object getDataType() const override;
    pybind11::object OperatorInt() const override;
    pybind11::str OperatorStr() const override;
    pybind11::str OperatorRepr() const override;
    pybind11::object getItem(const pybind11::object& key) const override;
    pybind11::object toPython() const override;

protected:
    /// The repr's opening text, "EnumInt(" for this class.
    virtual const char* reprPrefix() const { return "EnumInt("; }

private:
    int kind_;
    // Owned reference, or null for None; a raw pointer so that static objects destroyed
    // after the interpreter has gone do not touch Python.
    PyObject* function_ = nullptr;
};

class VelmoraDataType : public VelmoraEnumInt {
public:
    /// The DataType of a type code and scale (NO_SCALE: none; ignored outside decimals).
    VelmoraDataType(int code, int scale);
    ~VelmoraDataType() override;

protected:
    const char* reprPrefix() const override { return "DataType("; }
};

class VelmoraDataForm : public VelmoraEnumInt {
public:
    explicit VelmoraDataForm(int form);
    ~VelmoraDataForm() override;

protected:
    const char* reprPrefix() const override { return "DataForm("; }
};

class VelmoraObjectType : public VelmoraEnumInt {
public:
    VelmoraObjectType(const std::string& name, int value) : VelmoraEnumInt(name, value, 3) {}
    ~VelmoraObjectType() override;

protected:
    const char* reprPrefix() const override { return "ObjectType("; }
};

class VelmoraLogLevel : public VelmoraEnumInt {
public:
    VelmoraLogLevel(const std::string& name, int value) : VelmoraEnumInt(name, value, 4) {}
    ~VelmoraLogLevel() override;

protected:
    const char* reprPrefix() const override { return "LogLevel("; }
};

class VelmoraPartitionType : public VelmoraEnumInt {
public:
    VelmoraPartitionType(const std::string& name, int value) : VelmoraEnumInt(name, value, 5) {}
    ~VelmoraPartitionType() override;

protected:
    const char* reprPrefix() const override { return "PartitionType("; }
};

/// A new Python DataType object for code and scale.
pybind11::object makeDataType(int code, int scale = NO_SCALE);
/// A new Python DataType object for the type and scale of value.
pybind11::object makeDataTypeOf(const kva::Constant& value);
/// A new Python DataForm object for form.
pybind11::object makeDataForm(int form);
/// The engine's name of a DataType built for code and scale (its str()).
std::string dataTypeName(int code, int scale);
/// The DataType of the array-vector form of t (create_array_type_enum).
VelmoraDataType arrayTypeOf(const VelmoraEnumInt& t);

}  // namespace pybind_kelvadb
