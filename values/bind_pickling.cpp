// Registration of dump, load, dumps and loads (filled by the pickling work).
#include "module/registration.h"

namespace pybind_kelvadb {

void bindPickling(pybind11::module_&) {}

}  // namespace pybind_kelvadb
