// Iteration over container values: Iterator, DictionaryItems and DictionaryItemsIterator.
//
// An Iterator holds an engine iterator value and wraps each element it hands out; the
// position lives in the engine iterator, so an Iterator is single-pass, and after the end
// every next() ends again. What a container yields: the elements of a vector or pair, the
// columns of a matrix, the rows of a table (as dictionaries), the keys of a set or
// dictionary.
#pragma once

#include <pybind11/pybind11.h>

#include "values/constant.h"

namespace pybind_kelvadb {

/// An engine iterator over the elements of value (see the file comment); the iterator
/// keeps value alive. Values without elements raise the engine's getIterator error.
kva::ConstantSP makeElementIterator(const kva::ConstantSP& value);

class VelmoraIterator : public VelmoraConstant {
public:
    using VelmoraConstant::VelmoraConstant;
    ~VelmoraIterator() override;

    pybind11::object getDataForm() const override;
    pybind11::object getDataType() const override;
    pybind11::str OperatorStr() const override;
    pybind11::str OperatorRepr() const override;

    /// The next element as a value object; StopIteration at the end.
    pybind11::object next() const;
};

/// A new Python Iterator over the elements of a container object (`__iter__`).
pybind11::object iterateValue(const VelmoraConstant& container);

/// Dictionary.items(): the dictionary's value, read when iterated.
class VelmoraDictionaryItems {
public:
    explicit VelmoraDictionaryItems(kva::ConstantSP dictionary) : dictionary_(std::move(dictionary)) {}
    /// The dictionary value; InterfaceError "Invalid Reference of Object." when empty.
    const kva::ConstantSP& dictionary() const;

private:
    kva::ConstantSP dictionary_;
};

class VelmoraDictionaryItemsIterator {
public:
    /// Iterate the keys of items' dictionary; items (a Python DictionaryItems) stays alive.
    explicit VelmoraDictionaryItemsIterator(pybind11::object items);
    /// The next [key, value] as an AnyVector; StopIteration at the end.
    pybind11::object next() const;

private:
    pybind11::object items_;
    const VelmoraDictionaryItems* record_;
    kva::ConstantSP key_iterator_;
};

}  // namespace pybind_kelvadb
