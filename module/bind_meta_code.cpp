// Registration of MetaCodeContextImpl (filled by the meta-code work).
#include "module/registration.h"

namespace pybind_kelvadb {

void bindMetaCodeContext(pybind11::module_&) {}

}  // namespace pybind_kelvadb
