// Bitwise and logical operations: the kernels of & | ^ ~ and or not, and their operators.
#include "kernels_inline.h"
#include "kva/core/constant.h"
#include "kva/ops/operator_imp.h"
#include "ops_internal.h"

namespace kva {

namespace kernel::detail {

namespace {

template <class Op>
void addBitwise(KernelTable& t, BinaryOp op) {
    // Bitwise operators have same-store entries for CHAR, INT and LONG only; SHORT and mixed
    // stores need the plan to bring both sides to one of these stores.
    t.set(op, Store::Char, Store::Char, &binaryKernel<Op, char, char>);
    t.set(op, Store::Int, Store::Int, &binaryKernel<Op, int, int>);
    t.set(op, Store::Long, Store::Long, &binaryKernel<Op, long long, long long>);
}

}  // namespace

// Fills the kernel table with the bitwise and logical entries, alongside
// registerArithmeticKernels.
void registerBitwiseLogicalKernels(KernelTable& t) {
    addBitwise<BitAndOp>(t, BinaryOp::BitAnd);
    addBitwise<BitOrOp>(t, BinaryOp::BitOr);
    addBitwise<BitXorOp>(t, BinaryOp::BitXor);
    // The logical operators exist only on CHAR stores, so their operands must be brought to CHAR
    // before these kernels run.
    t.set(BinaryOp::And, Store::Char, Store::Char, &binaryKernel<AndOp, char, char>);
    t.set(BinaryOp::Or, Store::Char, Store::Char, &binaryKernel<OrOp, char, char>);
    t.set(UnaryOp::Not, Store::Char, &unaryKernel<NotOp, char>);
    // Bitwise not has INT and LONG entries but no CHAR entry, unlike the binary bitwise operators.
    t.set(UnaryOp::BitNot, Store::Int, &unaryKernel<BitNotOp, int>);
    t.set(UnaryOp::BitNot, Store::Long, &unaryKernel<BitNotOp, long long>);
}

}  // namespace kernel::detail

using kernel::BinaryOp;
using kernel::UnaryOp;

// Each operator forwards to applyBinary or applyUnary, which handle shapes, broadcasting and
// result building; the unary ones ignore their second argument.
ConstantSP OperatorImp::bitAnd(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::BitAnd, heap, a, b);
}

ConstantSP OperatorImp::bitOr(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::BitOr, heap, a, b);
}

ConstantSP OperatorImp::bitXor(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::BitXor, heap, a, b);
}

ConstantSP OperatorImp::bitNot(Heap* heap, const ConstantSP& a, const ConstantSP&) {
    return kernel::applyUnary(UnaryOp::BitNot, heap, a);
}

ConstantSP OperatorImp::logicalAnd(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::And, heap, a, b);
}

ConstantSP OperatorImp::logicalOr(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::Or, heap, a, b);
}

ConstantSP OperatorImp::logicalNot(Heap* heap, const ConstantSP& a, const ConstantSP&) {
    return kernel::applyUnary(UnaryOp::Not, heap, a);
}

}  // namespace kva
