// The instantiations of FixedVector for the six fixed-width storage types.
#include "fixed_vector_inline.h"

namespace kva {

template class FixedVector<char>;
template class FixedVector<short>;
template class FixedVector<int>;
template class FixedVector<long long>;
template class FixedVector<float>;
template class FixedVector<double>;

}  // namespace kva
