// Registration of the transactional store, catalog and schema classes and StorageType (filled by the store work).
#include "module/registration.h"

namespace pybind_kelvadb {

void bindStoreConnections(pybind11::module_&) {}

}  // namespace pybind_kelvadb
