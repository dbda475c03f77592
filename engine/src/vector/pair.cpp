// Pair: the value a:b held as a two-element vector.
#include "kva/vector/pair.h"

#include "kva/core/util.h"

namespace kva {

// Wraps a two-element vector as the pair a:b and forwards element access to it. getString prints
// both elements separated by " : ", and getValue and getInstance build new pairs over a copied or
// freshly created two-element vector.
Pair::Pair(const VectorSP& elements) : ForwardingVector(DF_PAIR, elements, 0, 2, true, true) {}

std::string Pair::getString() const { return getString(0) + " : " + getString(1); }

ConstantSP Pair::getValue() const {
    ConstantSP copy = source_->getValue();
    return ConstantSP(new Pair(VectorSP(static_cast<Vector*>(copy.get()))));
}

ConstantSP Pair::getInstance() const {
    Vector* elements = Util::createVector(getType(), 2, 2, true, getTypeScale());
    if (!elements) return getValue();
    return ConstantSP(new Pair(VectorSP(elements)));
}

}  // namespace kva
