// Dictionary: a map from scalar keys of one type to values of one type or of any kind.
//
// Order: both variants keep insertion order in keys(), values() and the print form; an
// ordered dictionary promises it (isOrdered), an unordered one only promises that the same
// inserts give the same order. Setting an existing key keeps its place; removing a key
// keeps the order of the others.
//
// Values: a typed dictionary stores its values in one vector of the value type and
// converts what it is given; an ANY dictionary holds the given objects themselves, and
// getMember returns the very object that was stored.
//
// Print form: one line per entry, key text + "->" + value text, joined by "\n".
//
// Thread-safety: none; concurrent readers are fine, a writer needs the dictionary to itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kva/core/api.h"
#include "kva/core/constant.h"

namespace kva {

namespace container_detail {
class KeyIndex;
}

class KVA_API Dictionary : public Constant {
public:
    /// Throws RuntimeException when the key type cannot be a key or no vector of the value
    /// type exists.
    Dictionary(DATA_TYPE key_type, int key_scale, DATA_TYPE value_type, int value_scale, bool ordered,
               const SymbolBaseSP& key_base = SymbolBaseSP(), const SymbolBaseSP& value_base = SymbolBaseSP());
    Dictionary(const Dictionary& o);
    ~Dictionary() override;

    using Constant::contain;
    using Constant::get;
    using Constant::getMember;
    using Constant::getString;
    using Constant::set;

    bool isOrdered() const { return ordered_; }
    DATA_TYPE getKeyType() const;
    DATA_TYPE getValueType() const { return getType(); }
    int getKeyScale() const;
    int getValueScale() const { return value_scale_; }

    /// A scalar key maps to value (an ANY dictionary stores value as it is). A vector of
    /// keys pairs with a vector of as many values by position, or with one scalar for all.
    /// False, and nothing changed, when a key or value cannot be converted or the lengths
    /// differ.
    bool set(const ConstantSP& key, const ConstantSP& value) override;
    /// The value of a scalar key, or a VOID null when absent; for a vector of keys a vector
    /// of the values (nulls where absent).
    ConstantSP getMember(const ConstantSP& key) const override;
    /// The value of a STRING or SYMBOL key given as text.
    ConstantSP getMember(const std::string& key) const override;
    ConstantSP get(const ConstantSP& index) const override { return getMember(index); }
    /// Remove a scalar key or every key of a vector; false when the key cannot be a key.
    bool remove(const ConstantSP& key);
    bool contain(const ConstantSP& key) const;
    bool contain(const ConstantSP& target, const ConstantSP& result) const override;
    void clear();

    INDEX size() const override;
    INDEX count() const override { return size(); }
    ConstantSP keys() const override;
    ConstantSP values() const override;
    std::string getString() const override;
    ConstantSP getValue() const override;
    ConstantSP getInstance() const override;
    DATA_TYPE getStorageType() const override { return getType(); }
    int getTypeScale() const override { return value_scale_; }
    long long getAllocatedMemory() const override;

private:
    /// Bring value to the value type; null handle when it cannot be.
    ConstantSP conformValue(const ConstantSP& value) const;
    /// Store element i of a conformed value at slot (appending when slot is new).
    void storeValue(INDEX slot, bool is_new, const ConstantSP& value, INDEX i, bool whole);
    ConstantSP valueAt(INDEX slot) const;
    void compactIfSparse();
    ConstantSP nullValue() const;

    std::unique_ptr<container_detail::KeyIndex> index_;
    bool ordered_;
    int value_scale_;
    SymbolBaseSP value_base_;
    VectorSP typed_values_;
    std::vector<ConstantSP> any_values_;
};

}  // namespace kva
