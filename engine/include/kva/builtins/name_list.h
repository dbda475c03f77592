// The published list of built-in function names that every session offers by name.
#pragma once

#include <string>
#include <vector>

#include "kva/core/api.h"

namespace kva {

/// The 947 published built-in names in ascending byte order ("!" marks a function that
/// changes its first argument). Which of them the registry implements is the engine's
/// business; FunctionRegistry::find answers for each.
KVA_API const std::vector<std::string>& publishedFunctionNames();

}  // namespace kva
