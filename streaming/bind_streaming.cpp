// Registration of stream tables, topics and subscriptions (filled by the streaming work).
#include "module/registration.h"

namespace pybind_kelvadb {

void bindStreaming(pybind11::module_&) {}

}  // namespace pybind_kelvadb
