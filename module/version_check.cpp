// Which interpreters the module accepts: the 3.11 series only.
#include "module/version_check.h"

#include <cstring>

namespace pybind_kelvadb {

namespace {

// The prefix a version must start with; its length also marks where the digit check looks, and it
// is quoted in the mismatch message.
constexpr const char* COMPILED_FOR = "3.11";

}  // namespace

bool isCompatiblePythonVersion(const char* version) {
    const size_t prefix_length = std::strlen(COMPILED_FOR);
    // A null version is refused before strncmp could read it.
    if (version == nullptr || std::strncmp(version, COMPILED_FOR, prefix_length) != 0) {
        return false;
    }
    const char next = version[prefix_length];
    // The character after the prefix must not be a digit: "3.11.4" has '.', a bare "3.11" has the
    // terminator, which sorts below '0', and both pass; "3.110" has '0' and fails.
    return next < '0' || next > '9';
}

std::string pythonVersionMismatchMessage(const char* version) {
    // A null version is shown as an empty text.
    return std::string("Python version mismatch: module was compiled for Python ") + COMPILED_FOR +
           ", but the interpreter version is incompatible: " + (version ? version : "") + ".";
}

}  // namespace pybind_kelvadb
