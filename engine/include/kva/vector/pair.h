// Pair: the value a:b (form PAIR), held as a two-element vector.
#pragma once

#include "kva/core/api.h"
#include "kva/vector/forwarding_vector.h"

namespace kva {

/// Two elements of one type (ANY when the two values share no type). Prints as "a : b".
class KVA_API Pair : public ForwardingVector {
public:
    /// A pair over elements, a vector of two elements, which the pair keeps.
    explicit Pair(const VectorSP& elements);

    using ForwardingVector::getString;

    std::string getString() const override;
    ConstantSP getValue() const override;
    ConstantSP getInstance() const override;
};

}  // namespace kva
