// The container value classes: vectors, any-vectors, array vectors, matrices, pairs, sets,
// dictionaries, tables and the catch-all Unknown.
//
// Forms that are fixed by the class (VECTOR, MATRIX, PAIR, SET, DICTIONARY, TABLE) are
// answered without reading the value, so they answer for an empty object too.
#pragma once

#include <pybind11/pybind11.h>

#include "values/constant.h"

namespace pybind_kelvadb {

class VelmoraVector : public VelmoraConstant {
public:
    using VelmoraConstant::VelmoraConstant;
    ~VelmoraVector() override;

    pybind11::object getDataForm() const override;
    pybind11::object getDataType() const override;
    pybind11::str OperatorStr() const override;
    pybind11::str OperatorRepr() const override;
    /// to_numpy(): the vector as a numpy array.
    virtual pybind11::object toNumpy() const;
    /// to_list(): the vector as a Python list.
    virtual pybind11::object toList() const;
};

class VelmoraAnyVector : public VelmoraVector {
public:
    using VelmoraVector::VelmoraVector;
    ~VelmoraAnyVector() override;
    /// "AnyVector(" + str + ")": no type part.
    pybind11::str OperatorRepr() const override;
};

class VelmoraArrayVector : public VelmoraVector {
public:
    using VelmoraVector::VelmoraVector;
    ~VelmoraArrayVector() override;
    pybind11::str OperatorRepr() const override;
};

class VelmoraMatrix : public VelmoraVector {
public:
    using VelmoraVector::VelmoraVector;
    ~VelmoraMatrix() override;
    pybind11::object getDataForm() const override;
    pybind11::str OperatorRepr() const override;
    pybind11::object toNumpy() const override;
    /// A list of column lists.
    pybind11::object toList() const override;
};

class VelmoraPair : public VelmoraConstant {
public:
    using VelmoraConstant::VelmoraConstant;
    ~VelmoraPair() override;
    pybind11::object getDataForm() const override;
    pybind11::object getDataType() const override;
    pybind11::str OperatorStr() const override;
    pybind11::str OperatorRepr() const override;
    pybind11::object toList() const;
};

class VelmoraSet : public VelmoraConstant {
public:
    using VelmoraConstant::VelmoraConstant;
    ~VelmoraSet() override;
    pybind11::object getDataForm() const override;
    pybind11::object getDataType() const override;
    pybind11::str OperatorStr() const override;
    pybind11::str OperatorRepr() const override;
    virtual pybind11::object toSet() const;
};

class VelmoraDictionary : public VelmoraConstant {
public:
    using VelmoraConstant::VelmoraConstant;
    ~VelmoraDictionary() override;
    pybind11::object getDataForm() const override;
    /// Always DICTIONARY, without reading the value.
    pybind11::object getDataType() const override;
    pybind11::str OperatorStr() const override;
    pybind11::str OperatorRepr() const override;
    virtual pybind11::object toDict() const;
};

/// Table: its constructor gives an unnamed table a fresh variable name (the name rule),
/// so scripts can refer to every table Python holds. Stream tables and stream engines
/// derive it.
class VelmoraTable : public VelmoraConstant {
public:
    VelmoraTable() = default;
    explicit VelmoraTable(const kva::ConstantSP& value);
    VelmoraTable(const VelmoraTable& other) = default;
    ~VelmoraTable() override;

    pybind11::object getDataForm() const override;
    pybind11::object getDataType() const override;
    pybind11::str OperatorStr() const override;
    /// The same text as str().
    pybind11::str OperatorRepr() const override;

    /// The attribute read of name: a column, or a column reference in a meta-code context.
    pybind11::object getAttribute(const std::string& name) const;
    /// The table's name, or None when it is empty.
    pybind11::object name() const;
    /// {column name: DataType}, the first column of a repeated name winning.
    pybind11::dict types() const;
    /// Share the table in the engine under name.
    void share(const std::string& name, bool readonly) const;
    bool isShared() const;
    pybind11::object toPandas() const;
};

class VelmoraUnknown : public VelmoraConstant {
public:
    using VelmoraConstant::VelmoraConstant;
    ~VelmoraUnknown() override;
    /// The value's own form (after the value check).
    pybind11::object getDataForm() const override;
    pybind11::object getDataType() const override;
    pybind11::str OperatorStr() const override;
    pybind11::str OperatorRepr() const override;
};

}  // namespace pybind_kelvadb
