// Chunk kernels: the typed element loops behind every operator, callable on runs of elements.
//
// The evaluator fuses element-wise trees over long vectors by running these kernels on
// runs of CHUNK_SIZE elements through the whole tree. Operands are read in place where the
// layout allows (getXConst); scalars broadcast. Output buffers hold the storage type of the
// result type, nulls as the type's sentinel:
//   BOOL, CHAR -> char; SHORT -> short; INT and the 4-byte temporals -> int;
//   LONG and the 8-byte temporals -> long long; FLOAT -> float; DOUBLE -> double;
//   STRING -> std::string; DECIMAL32/64/128 -> int / long long / __int128 at resultScale().
// Kernels never throw for values (division by zero, overflow and bad text give null); they
// throw IncompatibleTypeException for operand types they cannot combine.
#pragma once

#include <cstdint>
#include <string_view>

#include "kva/core/api.h"
#include "kva/fwd.h"

namespace kva::kernel {

/// Elements per chunk of fused evaluation: small enough to stay in cache.
constexpr int CHUNK_SIZE = 2048;

enum class UnaryOp : std::uint8_t { Neg, Abs, Not, BitNot };

enum class BinaryOp : std::uint8_t {
    Add, Sub, Mul, Ratio, Divide, Mod, Pow,
    Lt, Le, Gt, Ge, Eq, Ne,
    BitAnd, BitOr, BitXor,
    And, Or,
};

/// Return the operator's function name ("add", "lt", "bitAnd", "and", ...).
KVA_API const char* opName(BinaryOp op);
KVA_API const char* opName(UnaryOp op);

/// One operand of a raw kernel call: len typed values, or one value broadcast.
///
/// data points at the storage type of type (strings as std::string_view, SYMBOL as its
/// text views too); scale is the decimal scale, 0 otherwise.
struct Operand {
    DATA_TYPE type = DT_VOID;
    int scale = 0;
    const void* data = nullptr;
    bool scalar = false;
    /// False promises that no element is null, which selects the fast loop.
    bool may_have_null = true;
};

/// Scratch space an operand read may need (for values whose layout does not match).
struct OperandBuffer {
    alignas(16) unsigned char bytes[CHUNK_SIZE * 16];
};

/// Return the result type of a op b; throw IncompatibleTypeException naming both types.
KVA_API DATA_TYPE resultType(BinaryOp op, const Constant& a, const Constant& b);
KVA_API DATA_TYPE resultType(BinaryOp op, DATA_TYPE a, DATA_TYPE b);
KVA_API DATA_TYPE resultType(UnaryOp op, const Constant& a);
KVA_API DATA_TYPE resultType(UnaryOp op, DATA_TYPE a);
/// Return the decimal scale of the result of a op b (0 unless the result is decimal).
KVA_API int resultScale(BinaryOp op, DATA_TYPE a, int a_scale, DATA_TYPE b, int b_scale);
KVA_API int resultScale(BinaryOp op, const Constant& a, const Constant& b);

/// True when value can be read by the chunk kernels: a scalar, or a vector/pair/matrix of
/// a fixed-width, STRING or SYMBOL type (not ANY, not an array vector).
KVA_API bool isChunkOperand(const Constant& value);

/// Describe elements [start, start+len) of value (the one value when it is a scalar),
/// reading in place when possible and into buf otherwise.
KVA_API Operand readOperand(const Constant& value, INDEX start, int len, OperandBuffer& buf);

/// Compute len results of a op b into out; result_type must be resultType(op, a, b).
/// out_has_null is set to true when a null is written and otherwise left as it was, so it
/// can accumulate over the chunks of one vector.
KVA_API void evalBinary(BinaryOp op, const Operand& a, const Operand& b, int len,
                        DATA_TYPE result_type, void* out, bool& out_has_null);
KVA_API void evalUnary(UnaryOp op, const Operand& a, int len, DATA_TYPE result_type, void* out,
                       bool& out_has_null);

/// Compute results for positions [start, start+len) of two values (scalars broadcast).
KVA_API void evalBinaryRange(BinaryOp op, const Constant& a, const Constant& b, INDEX start, int len,
                             DATA_TYPE result_type, void* out, bool& out_has_null);
KVA_API void evalUnaryRange(UnaryOp op, const Constant& a, INDEX start, int len, DATA_TYPE result_type,
                            void* out, bool& out_has_null);

/// Apply an operator to whole values: the same path as the OperatorImp functions.
KVA_API ConstantSP applyBinary(BinaryOp op, Heap* heap, const ConstantSP& a, const ConstantSP& b);
KVA_API ConstantSP applyUnary(UnaryOp op, Heap* heap, const ConstantSP& a);

// Reductions.

enum class ReduceOp : std::uint8_t { Sum, Count, Min, Max, Avg, Prod, Var, Std, First, Last };

/// Running state of one reduction; feed it runs with reduceRange, read it with reduceResult.
///
/// Nulls are skipped. Integral sums and products accumulate in long long (wrapping like the
/// engine's LONG arithmetic), floating ones in double, decimal sums in __int128 at scale.
struct Accumulator {
    ReduceOp op = ReduceOp::Sum;
    DATA_TYPE type = DT_VOID;
    int scale = 0;
    long long count = 0;       // non-null elements seen
    long long int_value = 0;   // integral sum/prod/min/max/first/last
    double float_value = 0;    // floating sum/prod/min/max/first/last
    __int128 decimal_value = 0;  // decimal sums, and integral sums (checked against LONG at the end)
    double mean = 0;           // Welford state of Avg/Var/Std
    double m2 = 0;
};

/// Start a reduction of elements of type (and decimal scale); throws
/// IncompatibleTypeException for types the reduction cannot take.
KVA_API Accumulator makeAccumulator(ReduceOp op, DATA_TYPE type, int scale = 0);
/// Fold len elements of the accumulator's type (storage layout as for Operand) into acc.
KVA_API void reduceRange(const void* data, int len, Accumulator& acc);
/// Fold elements [start, start+len) of a value into acc.
KVA_API void reduceRange(const Constant& value, INDEX start, int len, Accumulator& acc);
/// Return the type reduceResult gives for a reduction over elements of type.
KVA_API DATA_TYPE reduceResultType(ReduceOp op, DATA_TYPE type);
/// Return the reduction's value as a scalar (null when no element was counted, except Count).
KVA_API ConstantSP reduceResult(const Accumulator& acc);

}  // namespace kva::kernel
