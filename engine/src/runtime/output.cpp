// Out-of-line parts of the output classes, so their type information lives in the engine.
#include "kva/runtime/output.h"

namespace kva {

Output::~Output() = default;
DummyOutput::~DummyOutput() = default;

}  // namespace kva
