// Meta code: code as a value (type CODE, printed "< code >") and the builders that make it.
//
// A meta-code value is a quote node over any code tree; quoting, parseExpr, sqlCol,
// makeCall, expr, binaryExpr and sql all build trees of the same nodes the parser makes,
// and eval runs them through the one evaluator.
#pragma once

#include <string>
#include <vector>

#include "kva/core/api.h"
#include "kva/fwd.h"
#include "kva/script/ast.h"

namespace kva {

/// A meta-code value over a code object: its text is "< " + the code's script + " >".
class KVA_API MetaCode : public MetaQuoteNode {
public:
    /// Quote code (a code node is taken as it is, a meta-code value by its inner code, any
    /// other value as a literal).
    explicit MetaCode(const ConstantSP& code);
    ~MetaCode() override;

    /// The quoted code.
    const CodeNodeSP& code() const { return expr; }
};

/// The code a value stands for in meta code: the inner code of a quote, a code node itself,
/// a literal over any other value.
KVA_API CodeNodeSP codeOf(const ConstantSP& value);

/// Whether a value is meta code (a quote or another code node).
KVA_API bool isCode(const ConstantSP& value);

/// The callee node of a call of function: its name for a built-in or a named session
/// function, else the function value itself.
KVA_API CodeNodeSP calleeOf(const FunctionDefSP& function);

/// The code of applying function to operands: an operator node for the operator functions
/// (add, lt, neg, ...), else a call.
KVA_API CodeNodeSP applyCode(const FunctionDefSP& function, std::vector<CodeNodeSP> operands);

}  // namespace kva
