// Which interpreters the module accepts: the 3.11 series only.
#pragma once

#include <string>

namespace pybind_kelvadb {

/// Return whether an interpreter version string (Py_GetVersion()) belongs to Python 3.11:
/// it begins with "3.11" and no digit follows, so "3.11.4" passes and "3.110" does not.
bool isCompatiblePythonVersion(const char* version);

/// Return the ImportError message for an interpreter version the module refuses.
std::string pythonVersionMismatchMessage(const char* version);

}  // namespace pybind_kelvadb
