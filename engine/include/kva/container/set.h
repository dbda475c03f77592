// Set: a hash set of scalar keys of one type (form SET).
//
// Order: keys() and the print form list the elements in the order they were first added;
// removing an element keeps the order of the others. Elements are compared by value after
// conversion to the set's key type (a LONG 3 and an INT 3 are the same element of an INT
// set). Decimal sets keep one scale; other scales are rescaled on the way in.
//
// Print form: "set(" + the elements' texts joined by "," + ")", for example set(1,2,3).
//
// Thread-safety: none; concurrent readers are fine, a writer needs the set to itself.
#pragma once

#include <memory>
#include <string>

#include "kva/core/api.h"
#include "kva/core/constant.h"

namespace kva {

namespace container_detail {
class KeyIndex;
}

class KVA_API Set : public Constant {
public:
    /// Throws RuntimeException when key_type cannot be a key (see isKeyTypeSupported).
    Set(DATA_TYPE key_type, int scale, INDEX capacity, const SymbolBaseSP& symbol_base = SymbolBaseSP());
    Set(const Set& o);
    ~Set() override;

    /// True for the scalar types a set or dictionary key may have: logical, integral,
    /// temporal, floating, literal, 16-byte and decimal types.
    static bool isKeyTypeSupported(int type);

    using Constant::contain;
    using Constant::getString;

    /// Add a scalar or every element of a vector. False, and nothing added, when a value
    /// cannot be converted to the key type.
    bool append(const ConstantSP& value);
    /// Remove a scalar or every element of a vector; false when the value cannot be a key.
    bool remove(const ConstantSP& value);
    /// True when the scalar is an element; for a vector, when every element is.
    bool contain(const ConstantSP& target) const;
    /// Fill result (a BOOL scalar, or a BOOL vector as long as target) with membership.
    bool contain(const ConstantSP& target, const ConstantSP& result) const override;
    void clear();

    INDEX size() const override;
    /// The elements as a vector of the key type, in insertion order.
    ConstantSP keys() const override;
    std::string getString() const override;
    ConstantSP getValue() const override;
    ConstantSP getInstance() const override;
    DATA_TYPE getStorageType() const override;
    int getTypeScale() const override;
    SymbolBaseSP getSymbolBase() const override;
    long long getAllocatedMemory() const override;

private:
    std::unique_ptr<container_detail::KeyIndex> index_;
};

}  // namespace kva
