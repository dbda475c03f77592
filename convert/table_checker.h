// Column specifications of tables ({name: type}) and the tables built from Python under them.
#pragma once

#include <pybind11/pybind11.h>

#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "convert/type_hint.h"
#include "kva/fwd.h"

namespace helper {

/// A hash map that iterates in first-insertion order; a repeated insert changes nothing.
template <class K, class V>
class InsertionOrderedDict {
public:
    void insert(const K& key, const V& value) {
        if (index_.count(key) != 0) return;
        entries_.emplace_back(key, value);
        index_.emplace(key, std::prev(entries_.end()));
    }
    std::size_t count(const K& key) const { return index_.count(key); }
    const V& at(const K& key) const { return index_.at(key)->second; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::list<std::pair<K, V>> entries_;
    std::unordered_map<K, typename std::list<std::pair<K, V>>::iterator> index_;
};

}  // namespace helper

namespace converter {

/// Column name -> type hint, in the order the Python dict gave them (first name wins).
class TableChecker : public helper::InsertionOrderedDict<std::string, TypeHint> {
public:
    TableChecker() = default;
    /// From a Python dict {name (str or bytes): type}; type errors propagate.
    explicit TableChecker(const pybind11::dict& types);
    /// A table with one column per entry: size elements (zero values), capacity max(size, capacity).
    kva::ConstantSP createTable(int size, int capacity) const;
    /// The hint for name, unknown when it has none.
    TypeHint hintOf(const std::string& name) const;
    /// "name TYPE, ..." for messages.
    std::string describe() const;
};

/// A DataFrame to a table; specified columns take their hint, others their own type.
kva::ConstantSP dataFrameToTable(pybind11::handle frame, const TableChecker& checker);
/// A dict of named columns to a table.
kva::ConstantSP dictToTable(pybind11::handle dict, const TableChecker& checker);
/// A wrapped table (when accept_wrapped), a DataFrame or a dict to a table agreeing with checker.
kva::ConstantSP toTable(pybind11::handle object, const TableChecker& checker, bool accept_wrapped);

}  // namespace converter
