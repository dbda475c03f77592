// Entry points of the script parser: text in, syntax tree out.
#pragma once

#include <string>

#include "kva/core/api.h"
#include "kva/script/ast.h"

namespace kva {

/// Parse a whole script into a Block of statements (braces false). Throws SyntaxError.
KVA_API CodeNodeSP parseScript(const std::string& text);

/// Parse exactly one expression; `=` in it is equality, as in any expression, and
/// trailing tokens are an error. Throws SyntaxError.
KVA_API CodeNodeSP parseExpression(const std::string& text);

/// Deepest tree the parser builds; deeper input is refused so that walking a tree never
/// exhausts the stack.
constexpr int MAX_TREE_DEPTH = 1000;

}  // namespace kva
