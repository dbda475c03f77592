// Arithmetic: the kernels of + - * / // % ** neg abs, text concatenation, and their operators.
#include <string>
#include <string_view>

#include "kernels_inline.h"
#include "kva/core/constant.h"
#include "kva/ops/operator_imp.h"
#include "ops_internal.h"

namespace kva {

namespace kernel::detail {

namespace {

// Registers a kernel for operands that share one store, computed as type C on both sides.
template <class Op, class C>
void addSame(KernelTable& t, BinaryOp op, Store s) {
    t.set(op, s, s, &binaryKernel<Op, C, C>);
}

// Decimal results are computed in 128 bits and stored at the result's width.
template <class Op>
void addDecimal(KernelTable& t, BinaryOp op) {
    // Only keys with an I128 left side are registered here. A 128-bit left operand meets an INT,
    // LONG or 128-bit right store. No Divide entry is added for decimal stores.
    t.set(op, Store::I128, Store::Int, &binaryKernel<Op, i128, int>);
    t.set(op, Store::I128, Store::Long, &binaryKernel<Op, i128, long long>);
    t.set(op, Store::I128, Store::I128, &binaryKernel<Op, i128, i128>);
}

// Registers the four plain numeric stores, each only against itself, so mixed stores need a plan
// that brings both sides to one store first.
template <class Op>
void addIntegerAndFloating(KernelTable& t, BinaryOp op) {
    addSame<Op, int>(t, op, Store::Int);
    addSame<Op, long long>(t, op, Store::Long);
    addSame<Op, float>(t, op, Store::Float);
    addSame<Op, double>(t, op, Store::Double);
}

template <class Op>
void addUnary(KernelTable& t, UnaryOp op) {
    // Neg and Abs are registered for INT, LONG, FLOAT, DOUBLE and 128-bit stores.
    t.set(op, Store::Int, &unaryKernel<Op, int>);
    t.set(op, Store::Long, &unaryKernel<Op, long long>);
    t.set(op, Store::Float, &unaryKernel<Op, float>);
    t.set(op, Store::Double, &unaryKernel<Op, double>);
    t.set(op, Store::I128, &unaryKernel<Op, i128>);
}

}  // namespace

// Fills the kernel table with every arithmetic entry. planned evaluation can only find kernels
// that have been set here or by the other register functions.
void registerArithmeticKernels(KernelTable& t) {
    addIntegerAndFloating<AddOp>(t, BinaryOp::Add);
    addIntegerAndFloating<SubOp>(t, BinaryOp::Sub);
    addIntegerAndFloating<MulOp>(t, BinaryOp::Mul);
    addIntegerAndFloating<DivideOp>(t, BinaryOp::Divide);
    addIntegerAndFloating<ModOp>(t, BinaryOp::Mod);
    addDecimal<AddOp>(t, BinaryOp::Add);
    addDecimal<SubOp>(t, BinaryOp::Sub);
    addDecimal<MulOp>(t, BinaryOp::Mul);
    addDecimal<ModOp>(t, BinaryOp::Mod);
    // Ratio and Pow have a DOUBLE entry only, so their operands need a plan that computes in
    // DOUBLE.
    addSame<RatioOp, double>(t, BinaryOp::Ratio, Store::Double);
    addSame<PowOp, double>(t, BinaryOp::Pow, Store::Double);
    addUnary<NegOp>(t, UnaryOp::Neg);
    addUnary<AbsOp>(t, UnaryOp::Abs);
}

// A scalar side is passed as a single view at index 0 and reused for every i, so scalar-vector
// concatenation needs no copying of the scalar.
void concatKernel(const std::string_view* a, bool a_scalar, const std::string_view* b, bool b_scalar, int n,
                  std::string* out, bool& has_null) {
    for (int i = 0; i < n; ++i) {
        const std::string_view x = a[a_scalar ? 0 : i];
        const std::string_view y = b[b_scalar ? 0 : i];
        std::string& r = out[i];
        r.clear();
        // Reserving the combined length means each result grows at most once.
        r.reserve(x.size() + y.size());
        r.append(x);
        r.append(y);
        // An empty concatenation counts as a null, so two empty inputs raise the null flag.
        has_null |= r.empty();
    }
}

}  // namespace kernel::detail

using kernel::BinaryOp;
using kernel::UnaryOp;

// The unary operators ignore their second argument.
ConstantSP OperatorImp::neg(Heap* heap, const ConstantSP& a, const ConstantSP&) {
    return kernel::applyUnary(UnaryOp::Neg, heap, a);
}

ConstantSP OperatorImp::abs(Heap* heap, const ConstantSP& a, const ConstantSP&) {
    return kernel::applyUnary(UnaryOp::Abs, heap, a);
}

ConstantSP OperatorImp::add(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::Add, heap, a, b);
}

ConstantSP OperatorImp::sub(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::Sub, heap, a, b);
}

ConstantSP OperatorImp::multiply(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::Mul, heap, a, b);
}

ConstantSP OperatorImp::ratio(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::Ratio, heap, a, b);
}

ConstantSP OperatorImp::divide(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::Divide, heap, a, b);
}

ConstantSP OperatorImp::mod(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::Mod, heap, a, b);
}

ConstantSP OperatorImp::power(Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    return kernel::applyBinary(BinaryOp::Pow, heap, a, b);
}

}  // namespace kva
