// Key functions of the engine exceptions, so their type information lives in the engine.
#include "kva/core/exceptions.h"

namespace kva {

TraceableException::~TraceableException() = default;
RuntimeException::~RuntimeException() = default;
MemoryException::~MemoryException() = default;
IllegalArgumentException::~IllegalArgumentException() = default;
IncompatibleTypeException::~IncompatibleTypeException() = default;

}  // namespace kva
