// Registration of the streaming engines and EngineType (filled by the streaming work).
#include "module/registration.h"

namespace pybind_kelvadb {

void bindStreamEngines(pybind11::module_&) {}

}  // namespace pybind_kelvadb
