// Reductions over runs of elements: sum, count, min, max, avg, prod, var, std, first, last.
#include <climits>
#include <memory>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <type_traits>

#include "kernels_inline.h"
#include "kva/core/constant.h"
#include "kva/core/decimal_math.h"
#include "kva/core/util.h"
#include "kva/core/exceptions.h"
#include "kva/core/scalar.h"
#include "kva/core/temporal.h"
#include "ops_internal.h"

namespace kva::kernel {

using namespace detail;

namespace {

// The enum value is the array index, so the names must stay in ReduceOp's declaration order.
const char* reduceName(ReduceOp op) {
    // ORDER ReduceOp (kernels.h)
    static const char* const names[] = {"sum", "count", "min", "max", "avg", "prod", "var", "std", "first", "last"};
    return names[static_cast<int>(op)];
}

// The BOOL-to-LONG range test relies on those type codes being contiguous; FLOAT, DOUBLE and the
// decimal types are added separately.
bool isNumber(DATA_TYPE t) { return (t >= DT_BOOL && t <= DT_LONG) || t == DT_FLOAT || t == DT_DOUBLE || isDecimalType(t); }

// Min, Max, First and Last take temporal types as well as numbers, since these only compare or
// keep elements.
bool isOrdered(DATA_TYPE t) { return isNumber(t) || temporal::isTemporal(t); }

// Folds n elements of store S into acc and skips every null. Sum keeps decimals in raw scaled
// units, while Avg, Prod, Var and Std divide by unit to work on real values.
template <class S>
void foldNumbers(const S* d, int n, Accumulator& acc) {
    const bool is_decimal = isDecimalType(acc.type);
    // unit is 10^scale for decimals, so a scale-2 element with raw value 1234 folds as 12.34; for
    // other types it is 1.
    const double unit = is_decimal ? static_cast<double>(decimal::pow10(acc.scale)) : 1.0;
    switch (acc.op) {
        case ReduceOp::Count: {
            long long c = 0;
            for (int i = 0; i < n; ++i) c += !isNullValue(d[i]);
            acc.count += c;
            return;
        }
        case ReduceOp::Sum: {
            long long c = 0;
            // A float chunk is summed into a local double first and then added to the running
            // float_value.
            if constexpr (isFloat<S>) {
                double sum = 0;
                for (int i = 0; i < n; ++i) {
                    const bool ok = !isNullValue(d[i]);
                    sum += ok ? static_cast<double>(d[i]) : 0.0;
                    c += ok;
                }
                acc.float_value += sum;
            } else if (is_decimal) {
                for (int i = 0; i < n; ++i) {
                    if (isNullValue(d[i])) continue;
                    // The check spans the whole 128-bit running total, not just this chunk, so a
                    // decimal sum fails as soon as it leaves the i128 range.
                    if (__builtin_add_overflow(acc.decimal_value, static_cast<i128>(d[i]), &acc.decimal_value))
                        throwDecimalOverflow("sum");
                    ++c;
                }
            } else {
                // 128 bits (a chunk of narrow values cannot overflow 64), so a total past the
                // LONG range is refused at the end rather than wrapped.
                using Wide = std::conditional_t<std::is_same_v<S, long long>, i128, long long>;
                Wide sum = 0;
                for (int i = 0; i < n; ++i) {
                    const bool ok = !isNullValue(d[i]);
                    sum += ok ? static_cast<Wide>(d[i]) : 0;
                    c += ok;
                }
                // For integer inputs decimal_value serves as the 128-bit running total;
                // reduceResult checks it against the LONG range only at the end.
                acc.decimal_value += sum;
            }
            acc.count += c;
            return;
        }
        case ReduceOp::Avg:
        case ReduceOp::Prod: {
            for (int i = 0; i < n; ++i) {
                if (isNullValue(d[i])) continue;
                // makeAccumulator starts Prod at 1 and the other ops at 0, so the same loop serves
                // both.
                const double x = static_cast<double>(d[i]) / unit;
                if (acc.op == ReduceOp::Avg) acc.float_value += x;
                else acc.float_value *= x;
                ++acc.count;
            }
            return;
        }
        case ReduceOp::Var:
        case ReduceOp::Std: {
            // This is Welford's update. With inputs 1 then 3: after 1, mean=1 and m2=0; after 3,
            // delta=2, mean=2 and m2=2·(3−2)=2, so Var gives 2/(2−1)=2.
            for (int i = 0; i < n; ++i) {
                if (isNullValue(d[i])) continue;
                const double x = static_cast<double>(d[i]) / unit;
                ++acc.count;
                const double delta = x - acc.mean;
                acc.mean += delta / static_cast<double>(acc.count);
                acc.m2 += delta * (x - acc.mean);
            }
            return;
        }
        default: break;
    }
    // Min, Max, First, Last keep one element in the accumulator's field for its store.
    for (int i = 0; i < n; ++i) {
        if (isNullValue(d[i])) continue;
        const S x = d[i];
        bool take;
        // count tells whether the field already holds a value. The first non-null element is
        // always taken, Last replaces the held value every time, and First never does after that.
        if (acc.count == 0 || acc.op == ReduceOp::Last) take = true;
        else if (acc.op == ReduceOp::First) take = false;
        else if constexpr (isFloat<S>) take = acc.op == ReduceOp::Min ? x < acc.float_value : x > acc.float_value;
        else if (is_decimal) take = acc.op == ReduceOp::Min ? x < acc.decimal_value : x > acc.decimal_value;
        else take = acc.op == ReduceOp::Min ? x < acc.int_value : x > acc.int_value;
        if (take) {
            if constexpr (isFloat<S>) acc.float_value = x;
            else if (is_decimal) acc.decimal_value = x;
            else acc.int_value = static_cast<long long>(x);
        }
        ++acc.count;
    }
}

// An empty view or an all-zero GUID counts as absent. This adds the number of present elements
// whatever acc.op is.
template <class T>
void countPresent(const T* d, int n, Accumulator& acc) {
    long long c = 0;
    for (int i = 0; i < n; ++i) {
        if constexpr (std::is_same_v<T, std::string_view>) c += !d[i].empty();
        else c += !d[i].isZero();
    }
    acc.count += c;
}

}  // namespace

// Checks the op against the type: Count accepts VOID or any type with a store, the selecting ops
// accept ordered types, and the rest accept numbers only. The scale is kept only for decimals, so
// the scale check in reduceRange applies only to them.
Accumulator makeAccumulator(ReduceOp op, DATA_TYPE type, int scale) {
    bool ok;
    switch (op) {
        case ReduceOp::Count: ok = type == DT_VOID || storeOf(type) != Store::None; break;
        case ReduceOp::Min:
        case ReduceOp::Max:
        case ReduceOp::First:
        case ReduceOp::Last: ok = isOrdered(type); break;
        default: ok = isNumber(type); break;
    }
    if (!ok) throwIncompatible(reduceName(op), typeName(type));
    Accumulator acc;
    acc.op = op;
    acc.type = type;
    acc.scale = isDecimalType(type) ? scale : 0;
    // 1 is the identity for the running product.
    if (op == ReduceOp::Prod) acc.float_value = 1;
    return acc;
}

// Dispatches on the store of acc.type. A VOID accumulator or a non-positive len is left untouched,
// so Count over VOID stays 0.
void reduceRange(const void* data, int len, Accumulator& acc) {
    if (len <= 0 || acc.type == DT_VOID) return;
    switch (storeOf(acc.type)) {
        case Store::Char: foldNumbers(static_cast<const char*>(data), len, acc); break;
        case Store::Short: foldNumbers(static_cast<const short*>(data), len, acc); break;
        case Store::Int: foldNumbers(static_cast<const int*>(data), len, acc); break;
        case Store::Long: foldNumbers(static_cast<const long long*>(data), len, acc); break;
        case Store::Float: foldNumbers(static_cast<const float*>(data), len, acc); break;
        case Store::Double: foldNumbers(static_cast<const double*>(data), len, acc); break;
        case Store::I128: foldNumbers(static_cast<const i128*>(data), len, acc); break;
        case Store::Str: countPresent(static_cast<const std::string_view*>(data), len, acc); break;
        case Store::B16: countPresent(static_cast<const Guid*>(data), len, acc); break;
        default: break;
    }
}

// The value must match the accumulator's type, and for decimals its scale, exactly; no conversion
// is done. The value is read in CHUNK_SIZE pieces through readOperand, and a chunk whose data
// pointer is null adds nothing.
void reduceRange(const Constant& value, INDEX start, int len, Accumulator& acc) {
    if (value.getType() != acc.type || (isDecimalType(acc.type) && value.getTypeScale() != acc.scale))
        throw RuntimeException(std::string("The values of ") + reduceName(acc.op) + " are " +
                               typeName(value.getType()) + ", but the accumulator takes " + typeName(acc.type));
    // Heap-held so a thread's first use, not its creation, pays for the scratch space.
    thread_local std::unique_ptr<OperandBuffer> buf_holder;
    if (!buf_holder) buf_holder = std::make_unique<OperandBuffer>();
    OperandBuffer& buf = *buf_holder;
    // A scalar contributes exactly one element, whatever start and len are.
    if (value.isScalar()) {
        const Operand op = readOperand(value, 0, 1, buf);
        reduceRange(op.data, op.data ? 1 : 0, acc);
        return;
    }
    for (int offset = 0; offset < len; offset += CHUNK_SIZE) {
        const int m = std::min(CHUNK_SIZE, len - offset);
        const Operand op = readOperand(value, start + offset, m, buf);
        reduceRange(op.data, op.data ? m : 0, acc);
    }
}

// Sum widens its result: FLOAT and DOUBLE give DOUBLE, DECIMAL32 and DECIMAL64 give DECIMAL64,
// DECIMAL128 stays, and BOOL through LONG give LONG.
DATA_TYPE reduceResultType(ReduceOp op, DATA_TYPE type) {
    switch (op) {
        case ReduceOp::Count: return DT_LONG;
        case ReduceOp::Sum:
            if (type == DT_FLOAT || type == DT_DOUBLE) return DT_DOUBLE;
            if (type == DT_DECIMAL32 || type == DT_DECIMAL64) return DT_DECIMAL64;
            if (type == DT_DECIMAL128) return DT_DECIMAL128;
            return DT_LONG;
        case ReduceOp::Avg:
        case ReduceOp::Prod:
        case ReduceOp::Var:
        case ReduceOp::Std: return DT_DOUBLE;
        default: return type;
    }
}

// Count always yields a LONG, even 0. Any other op with no elements, or Var and Std with fewer
// than two, yields the null of the result type, or a Void when the type has no null constant.
ConstantSP reduceResult(const Accumulator& acc) {
    const DATA_TYPE type = reduceResultType(acc.op, acc.type);
    if (acc.op == ReduceOp::Count) return new Long(acc.count);
    const bool var = acc.op == ReduceOp::Var || acc.op == ReduceOp::Std;
    if (acc.count == 0 || (var && acc.count < 2)) {
        Constant* null_value = Util::createNullConstant(type, acc.scale);
        return null_value ? ConstantSP(null_value) : ConstantSP(new Void());
    }
    switch (acc.op) {
        case ReduceOp::Sum:
            if (type == DT_DOUBLE) return new Double(acc.float_value);
            if (type == DT_LONG) {
                // The accepted range is [−LLONG_MAX, LLONG_MAX], so a total of exactly LLONG_MIN
                // is refused as well.
                if (acc.decimal_value > LLONG_MAX || acc.decimal_value < -LLONG_MAX)
                    throw IllegalArgumentException("sum", "The function [sum] overflows LONG.");
                return new Long(static_cast<long long>(acc.decimal_value));
            }
            if (type == DT_DECIMAL64) {
                const long long raw = narrowResult<long long>(acc.decimal_value);
                return new Decimal64(acc.scale, raw);
            }
            // A 128-bit total equal to INT128_NULL would read back as null, so it is reported as
            // an overflow.
            if (acc.decimal_value == INT128_NULL) throwDecimalOverflow("sum");
            return new Decimal128(acc.scale, acc.decimal_value);
        case ReduceOp::Avg: return new Double(acc.float_value / static_cast<double>(acc.count));
        case ReduceOp::Prod: return new Double(acc.float_value);
        case ReduceOp::Var: return new Double(acc.m2 / static_cast<double>(acc.count - 1));
        case ReduceOp::Std: return new Double(std::sqrt(acc.m2 / static_cast<double>(acc.count - 1)));
        default: break;
    }
    // Min, Max, First, Last: one element of the input type.
    alignas(16) unsigned char out[16];
    switch (storeOf(type)) {
        case Store::Char: *reinterpret_cast<char*>(out) = static_cast<char>(acc.int_value); break;
        case Store::Short: *reinterpret_cast<short*>(out) = static_cast<short>(acc.int_value); break;
        case Store::Int:
            *reinterpret_cast<int*>(out) =
                isDecimalType(type) ? static_cast<int>(acc.decimal_value) : static_cast<int>(acc.int_value);
            break;
        case Store::Long:
            *reinterpret_cast<long long*>(out) =
                isDecimalType(type) ? static_cast<long long>(acc.decimal_value) : acc.int_value;
            break;
        case Store::Float: *reinterpret_cast<float*>(out) = static_cast<float>(acc.float_value); break;
        case Store::Double: *reinterpret_cast<double*>(out) = acc.float_value; break;
        case Store::I128: *reinterpret_cast<i128*>(out) = acc.decimal_value; break;
        default: throw RuntimeException(std::string("No result of ") + reduceName(acc.op) + " for " + typeName(type));
    }
    return makeScalar(type, acc.scale, out);
}

}  // namespace kva::kernel
