// SubVector: a view of a run of another vector.
#include "kva/vector/sub_vector.h"

#include "vector_internal.h"

namespace kva {

SubVector::SubVector(const VectorSP& source, INDEX offset, INDEX length, bool writable)
    : ForwardingVector(DF_VECTOR, source, offset, length, writable, false) {
    if (offset < 0 || length < 0 || static_cast<long long>(offset) + length > source->size())
        vecimpl::throwOutOfRange("sub vector", offset, length, source->size());
}

}  // namespace kva
