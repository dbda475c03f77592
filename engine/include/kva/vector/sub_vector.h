// SubVector: a view of a run of another vector.
#pragma once

#include "kva/core/api.h"
#include "kva/vector/forwarding_vector.h"

namespace kva {

/// A view of length elements of a source vector from offset. A writable view passes its
/// setters to the source with the offset added; a read-only one refuses them with
/// "Immutable sub vector doesn't support method <name>". Its size never changes.
class KVA_API SubVector : public ForwardingVector {
public:
    /// Throws RuntimeException when the run lies outside source.
    SubVector(const VectorSP& source, INDEX offset, INDEX length, bool writable = false);

    bool isView() const override { return true; }
    /// A plain vector holding a copy of the viewed elements.
    ConstantSP getValue() const override { return copyElements(); }
    ConstantSP getInstance() const override { return source_->getInstance(); }
};

}  // namespace kva
