// Registration of RemoteSession and RemoteConnectionImpl (filled by the remote-connections work).
#include "module/registration.h"

namespace pybind_kelvadb {

void bindRemoteSession(pybind11::module_&) {}

void bindRemoteConnection(pybind11::module_&) {}

}  // namespace pybind_kelvadb
