// Shared by the ops sources: compute stores, operator plans, the kernel table and value helpers.
#pragma once

#include <cstdint>
#include <string>

#include "kva/core/types.h"
#include "kva/fwd.h"
#include "kva/ops/kernels.h"

namespace kva::kernel::detail {

/// Element layouts a kernel reads or writes.
enum class Store : std::uint8_t { None, Char, Short, Int, Long, Float, Double, I128, Str, B16 };
constexpr int STORE_COUNT = 10;
constexpr int BINARY_OP_COUNT = static_cast<int>(BinaryOp::Or) + 1;
constexpr int UNARY_OP_COUNT = static_cast<int>(UnaryOp::BitNot) + 1;

/// Bytes per element of a store (Str: one std::string_view).
int storeSize(Store store);
/// The store of a value type as operands carry it (decimals: their unscaled units).
Store storeOf(DATA_TYPE type);

/// How one operand is brought to the compute store.
struct Side {
    Store store = Store::None;
    int scale = 0;                   // decimal scale in the compute store (I128 only)
    DATA_TYPE temporal_to = DT_VOID; // convert temporal counts to this type first
    bool truthify = false;           // reduce to 0, 1 or the BOOL null
    bool saturate = false;           // decimal rescale: clamp instead of failing (comparisons)
};

struct BinaryPlan {
    DATA_TYPE type = DT_VOID;  // result type
    int scale = 0;             // result scale (decimals)
    Side a, b;
    Store compute = Store::None;
    Store out = Store::None;
    bool concat = false;       // STRING result built by the text kernel
};

struct UnaryPlan {
    DATA_TYPE type = DT_VOID;
    int scale = 0;
    Side a;
    Store compute = Store::None;
    UnaryOp kernel_op = UnaryOp::Neg;
};

/// Decide result type and compute path; throws IncompatibleTypeException.
BinaryPlan planBinary(BinaryOp op, DATA_TYPE ta, int sa, DATA_TYPE tb, int sb);
UnaryPlan planUnary(UnaryOp op, DATA_TYPE ta, int sa);

using BinaryKernel = void (*)(const void* a, bool a_scalar, const void* b, bool b_scalar, int n, void* out,
                              bool check_nulls, bool& has_null);
using UnaryKernel = void (*)(const void* a, int n, void* out, bool check_nulls, bool& has_null);

/// Kernels by operation and stores; built once, on first use.
struct KernelTable {
    BinaryKernel binary[BINARY_OP_COUNT][STORE_COUNT][STORE_COUNT] = {};
    UnaryKernel unary[UNARY_OP_COUNT][STORE_COUNT] = {};
    void set(BinaryOp op, Store compute, Store out, BinaryKernel k) {
        binary[static_cast<int>(op)][static_cast<int>(compute)][static_cast<int>(out)] = k;
    }
    void set(UnaryOp op, Store compute, UnaryKernel k) { unary[static_cast<int>(op)][static_cast<int>(compute)] = k; }
};
const KernelTable& kernelTable();
void registerArithmeticKernels(KernelTable& table);
void registerCompareKernels(KernelTable& table);
void registerBitwiseLogicalKernels(KernelTable& table);

/// STRING concatenation of two text operands.
void concatKernel(const std::string_view* a, bool a_scalar, const std::string_view* b, bool b_scalar, int n,
                  std::string* out, bool& has_null);

/// Bring n elements of src (one when it is a scalar) to the side's store; returns src's
/// data when no conversion is needed, else buf (room for CHUNK_SIZE 16-byte units).
const void* toCompute(const Operand& src, const Side& side, int n, void* buf);
/// True when converting src to side can produce nulls from valid values.
bool conversionMayMakeNull(const Operand& src, const Side& side);

/// Run a planned operation over len elements (any length; chunked inside).
void evalPlanned(BinaryOp op, const BinaryPlan& plan, const Operand& a, const Operand& b, int len, void* out,
                 bool& has_null);
void evalPlanned(const UnaryPlan& plan, const Operand& a, int len, void* out, bool& has_null);

/// Read n elements of value from start (one for a scalar) into buf when needed; buf holds
/// at least n 16-byte units.
Operand readInto(const Constant& value, INDEX start, int n, void* buf);

/// A new scalar of type holding one element in the type's output layout.
ConstantSP makeScalar(DATA_TYPE type, int scale, const void* value);

/// The engine's name of a type code.
std::string typeName(int type);
/// Name of a value for messages: its form for containers, else its type.
std::string valueTypeName(const Constant& value);
[[noreturn]] void throwIncompatible(const char* operation, const std::string& a, const std::string& b);
[[noreturn]] void throwIncompatible(const char* operation, const std::string& a);

}  // namespace kva::kernel::detail
