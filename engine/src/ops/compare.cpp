// Comparison: the kernels of < <= > >= == != and their operators.
#include <string_view>

#include "kernels_inline.h"
#include "kva/core/constant.h"
#include "kva/ops/operator_imp.h"
#include "ops_internal.h"

namespace kva {

namespace kernel::detail {

namespace {

// Registers one comparison's kernels for each compute store that planComparison can choose (Int,
// Long, Double, I128, Str and B16), each writing its truth values into the Char store. A plan that
// asks for any other compute store finds no kernel, and evalPlanned throws.
template <class Op>
void addCompare(KernelTable& t, BinaryOp op) {
    t.set(op, Store::Int, Store::Char, &binaryKernel<Op, int, char>);
    t.set(op, Store::Long, Store::Char, &binaryKernel<Op, long long, char>);
    t.set(op, Store::Double, Store::Char, &binaryKernel<Op, double, char>);
    t.set(op, Store::I128, Store::Char, &binaryKernel<Op, i128, char>);
    t.set(op, Store::Str, Store::Char, &binaryKernel<Op, std::string_view, char>);
    t.set(op, Store::B16, Store::Char, &binaryKernel<Op, Guid, char>);
}

}  // namespace

// Called from kernelTable's one-time build. Each functor is filed under the BinaryOp tag passed
// with it, and evalPlanned later looks kernels up by that same tag, so the pairs must match.
void registerCompareKernels(KernelTable& t) {
    addCompare<LtOp>(t, BinaryOp::Lt);
    addCompare<LeOp>(t, BinaryOp::Le);
    addCompare<GtOp>(t, BinaryOp::Gt);
    addCompare<GeOp>(t, BinaryOp::Ge);
    addCompare<EqOp>(t, BinaryOp::Eq);
    addCompare<NeOp>(t, BinaryOp::Ne);
}

}  // namespace kernel::detail

using kernel::BinaryOp;

// Each comparison operator passes its operands, with its BinaryOp tag, to kernel::applyBinary. The
// five that follow differ only in the tag.
ConstantSP OperatorImp::lt(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::Lt, heap, a, b);
}

ConstantSP OperatorImp::le(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::Le, heap, a, b);
}

ConstantSP OperatorImp::gt(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::Gt, heap, a, b);
}

ConstantSP OperatorImp::ge(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::Ge, heap, a, b);
}

ConstantSP OperatorImp::equal(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::Eq, heap, a, b);
}

ConstantSP OperatorImp::ne(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::Ne, heap, a, b);
}

}  // namespace kva
