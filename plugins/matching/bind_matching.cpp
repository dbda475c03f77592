// Registration of MatchingEngineSimulator and createMatchingEngineSimulator (filled by the simulator work).
#include "module/registration.h"

namespace pybind_kelvadb {

void bindMatchingSimulator(pybind11::module_&) {}

}  // namespace pybind_kelvadb
