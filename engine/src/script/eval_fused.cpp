// Fused element-wise evaluation: a tree of operators over long vectors runs chunk by chunk,
// so no intermediate vector is ever built (sum(x * y) reads x and y once and keeps only a
// cache-sized product at a time). A long sum(a op b) over doubles sums its chunks on several
// threads and folds them in order, so its result does not depend on the thread count.
//
// The chunked path is taken only when it gives what the whole-value operators give: every
// leaf a scalar or a plain vector of one common length, every type fixed-width and not
// decimal, and the reduction the built-in the name resolves to. Anything else, including
// every error, goes through the whole-value path, which reports failures as usual.
//
// Reductions fold the chunks with the kernels' accumulators (kernel::reduceRange): sums of
// doubles add chunk by chunk in order; integer sums are exact, and a total past the LONG range
// raises as the sum built-in does.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "eval_internal.h"
#include "kva/core/parallel.h"
#include "kva/core/util.h"
#include "kva/vector/vector.h"

namespace kva::eval {

namespace {

struct alignas(64) Chunk {
    unsigned char bytes[kernel::CHUNK_SIZE * 8];
};

// Per-thread scratch: one chunk per operator and one operand buffer per leaf.
struct Scratch {
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<std::unique_ptr<kernel::OperandBuffer>> operand_buffers;

    void reserve(std::size_t ops, std::size_t leaves) {
        while (chunks.size() < ops) chunks.emplace_back(new Chunk);
        while (operand_buffers.size() < leaves) operand_buffers.emplace_back(new kernel::OperandBuffer);
    }
};

Scratch& scratch() {
    // Heap-held so a thread's first use, not its creation, pays for the scratch space.
    thread_local std::unique_ptr<Scratch> s_holder;
    if (!s_holder) s_holder = std::make_unique<Scratch>();
    Scratch& s = *s_holder;
    return s;
}

bool fusableType(DATA_TYPE type) {
    if (isDecimalType(type) || type == DT_SYMBOL || type == DT_STRING || type == DT_BLOB) return false;
    const DATA_CATEGORY category = Util::getCategory(type);
    if (category != LOGICAL && category != INTEGRAL && category != FLOATING && category != TEMPORAL) return false;
    const int width = Util::getDataTypeSize(type);
    return width == 1 || width == 2 || width == 4 || width == 8;
}

// Values of a small tree kept on the stack.
class Values {
public:
    explicit Values(std::size_t n) {
        if (n > small_.size()) large_.reset(new ConstantSP[n]);
    }
    ConstantSP& operator[](std::size_t i) { return data()[i]; }
    ConstantSP* data() { return large_ ? large_.get() : small_.data(); }

private:
    std::array<ConstantSP, 12> small_;
    std::unique_ptr<ConstantSP[]> large_;
};

// sum(a op b) over DOUBLE operands in one pass: the element rule of the kernels (null in,
// null out; a non-finite result is null) and the summation order of kernel::reduceRange
// (a sum per chunk from zero, nulls adding 0.0, then into the accumulator), so the result
// is the one the two-step kernel path gives, bit for bit.
template <kernel::BinaryOp Op, bool AScalar, bool BScalar, bool CheckInputs>
void sumChunk(const double* a, const double* b, int len, double& local, long long& count) {
    double sum = 0;
    long long c = 0;
    for (int i = 0; i < len; ++i) {
        const double x = a[AScalar ? 0 : i];
        const double y = b[BScalar ? 0 : i];
        double v;
        if constexpr (Op == kernel::BinaryOp::Add) v = x + y;
        else if constexpr (Op == kernel::BinaryOp::Sub) v = x - y;
        else v = x * y;
        // Bitwise, so the loop has no branch; NaN fails both comparisons.
        bool ok = (v > -DBL_MAX) & (v <= DBL_MAX);
        if constexpr (CheckInputs) ok = ok & (x != DOUBLE_NULL) & (y != DOUBLE_NULL);
        sum += ok ? v : 0.0;
        c += ok;
    }
    local = sum;
    count = c;
}

// The same sum when no input is null, with fewer operations per element: every result is
// added, and the largest magnitude is kept. When it is below DBL_MAX and the sum is a number,
// every result was finite and none was the null, so each was added exactly as sumChunk
// adds it; otherwise the chunk is summed again the careful way.
template <kernel::BinaryOp Op, bool AScalar, bool BScalar>
bool plainSumChunk(const double* a, const double* b, int len, double& local) {
    double sum = 0;
    double largest = 0;
    for (int i = 0; i < len; ++i) {
        const double x = a[AScalar ? 0 : i];
        const double y = b[BScalar ? 0 : i];
        double v;
        if constexpr (Op == kernel::BinaryOp::Add) v = x + y;
        else if constexpr (Op == kernel::BinaryOp::Sub) v = x - y;
        else v = x * y;
        sum += v;
        const double magnitude = std::fabs(v);
        largest = magnitude > largest ? magnitude : largest;
    }
    local = sum;
    return largest < DBL_MAX && sum == sum;
}

template <kernel::BinaryOp Op, bool AScalar, bool BScalar, bool CheckInputs>
void sumOneChunk(const double* a, const double* b, int len, double& local, long long& count) {
    if constexpr (!CheckInputs) {
        if (plainSumChunk<Op, AScalar, BScalar>(a, b, len, local)) {
            count = len;
            return;
        }
    }
    sumChunk<Op, AScalar, BScalar, CheckInputs>(a, b, len, local, count);
}

// Inputs at least this long sum their chunks on several threads.
constexpr INDEX PARALLEL_SUM_MIN = INDEX{1} << 20;

template <kernel::BinaryOp Op, bool CheckInputs>
void sumAll(const double* a, bool a_scalar, const double* b, bool b_scalar, INDEX n, kernel::Accumulator& acc) {
    const INDEX chunks = (n + kernel::CHUNK_SIZE - 1) / kernel::CHUNK_SIZE;
    auto chunkSum = [&](INDEX k, double& local, long long& count) {
        const INDEX start = k * kernel::CHUNK_SIZE;
        const int len = static_cast<int>(std::min<INDEX>(kernel::CHUNK_SIZE, n - start));
        const double* pa = a_scalar ? a : a + start;
        const double* pb = b_scalar ? b : b + start;
        if (a_scalar) sumOneChunk<Op, true, false, CheckInputs>(pa, pb, len, local, count);
        else if (b_scalar) sumOneChunk<Op, false, true, CheckInputs>(pa, pb, len, local, count);
        else sumOneChunk<Op, false, false, CheckInputs>(pa, pb, len, local, count);
    };
    const int workers = parallel::workerLimit();
    if (n >= PARALLEL_SUM_MIN && workers > 1) {
        // Chunk sums on several threads, folded below in chunk order: the same result, bit
        // for bit, as one thread gives.
        std::vector<double> locals(static_cast<std::size_t>(chunks));
        std::vector<long long> counts(static_cast<std::size_t>(chunks));
        const auto parts = static_cast<std::size_t>(workers);
        parallel::run(
            parts,
            [&](std::size_t part) {
                const INDEX first = chunks * static_cast<INDEX>(part) / static_cast<INDEX>(parts);
                const INDEX last = chunks * static_cast<INDEX>(part + 1) / static_cast<INDEX>(parts);
                for (INDEX k = first; k < last; ++k) chunkSum(k, locals[k], counts[k]);
            },
            workers);
        for (INDEX k = 0; k < chunks; ++k) {
            acc.float_value += locals[k];
            acc.count += counts[k];
        }
        return;
    }
    for (INDEX k = 0; k < chunks; ++k) {
        double local;
        long long count;
        chunkSum(k, local, count);
        acc.float_value += local;
        acc.count += count;
    }
}

template <kernel::BinaryOp Op>
void sumAll(const double* a, bool a_scalar, const double* b, bool b_scalar, bool may_have_null, INDEX n,
            kernel::Accumulator& acc) {
    if (may_have_null) sumAll<Op, true>(a, a_scalar, b, b_scalar, n, acc);
    else sumAll<Op, false>(a, a_scalar, b, b_scalar, n, acc);
}

// The contiguous DOUBLE storage of a vector, or the value of a scalar; null otherwise.
const double* doubles(const Constant& value, double& scalar_value) {
    if (value.getType() != DT_DOUBLE) return nullptr;
    if (value.isScalar()) {
        scalar_value = value.getDouble();
        return &scalar_value;
    }
    return static_cast<const double*>(value.storageAddress());
}

}  // namespace

bool FusedExpr::sumOfDoubles(ConstantSP* leaf_values, INDEX n, ConstantSP& result) const {
    if (!reduce_ || reduce_op_ != kernel::ReduceOp::Sum || ops_.size() != 1 || ops_[0].unary) return false;
    const kernel::BinaryOp op = ops_[0].binary;
    if (op != kernel::BinaryOp::Add && op != kernel::BinaryOp::Sub && op != kernel::BinaryOp::Mul) return false;
    const Constant& left = *leaf_values[~ops_[0].left];
    const Constant& right = *leaf_values[~ops_[0].right];
    double left_scalar = 0, right_scalar = 0;
    const double* a = doubles(left, left_scalar);
    const double* b = doubles(right, right_scalar);
    if (!a || !b) return false;
    // A scalar operand is tested as a value; a vector's null flag is exact (false: no null).
    const bool may_have_null = (left.isScalar() ? left_scalar == DOUBLE_NULL : left.readNullFlag()) ||
                               (right.isScalar() ? right_scalar == DOUBLE_NULL : right.readNullFlag());
    const bool sa = left.isScalar();
    const bool sb = right.isScalar();
    kernel::Accumulator acc = kernel::makeAccumulator(kernel::ReduceOp::Sum, DT_DOUBLE);
    switch (op) {
        case kernel::BinaryOp::Add: sumAll<kernel::BinaryOp::Add>(a, sa, b, sb, may_have_null, n, acc); break;
        case kernel::BinaryOp::Sub: sumAll<kernel::BinaryOp::Sub>(a, sa, b, sb, may_have_null, n, acc); break;
        default: sumAll<kernel::BinaryOp::Mul>(a, sa, b, sb, may_have_null, n, acc); break;
    }
    result = kernel::reduceResult(acc);
    return true;
}

void FusedExpr::setReduction(kernel::ReduceOp op, Callee callee) {
    reduce_ = true;
    reduce_op_ = op;
    reducer_ = std::move(callee);
}

ConstantSP FusedExpr::wholeValue(Frame& frame, ConstantSP* leaf_values) const {
    Values results(ops_.size());
    auto operand = [&](int ref) -> ConstantSP& {
        return ref >= 0 ? results[static_cast<std::size_t>(ref)] : leaf_values[static_cast<std::size_t>(~ref)];
    };
    for (std::size_t k = 0; k < ops_.size(); ++k) {
        const Op& op = ops_[k];
        try {
            if (op.unary) {
                results[k] = operate(op.unary_op, frame.heap, operand(op.left));
            } else {
                ConstantSP& left = operand(op.left);
                const ConstantSP& right = operand(op.right);
                ConstantSP result;
                // Operator results are temporaries: the left one may take this result in place.
                ConstantSP* reuse = op.left >= 0 ? &left : nullptr;
                if (scalarBinary(op.binary, *left, *right, result, reuse)) {
                    results[k] = std::move(result);
                } else {
                    results[k] = kernel::applyBinary(op.binary, frame.heap, left, right);
                }
            }
        } catch (...) {
            rethrowWithPosition(op.line, op.column);
        }
    }
    return results[ops_.size() - 1];
}

bool FusedExpr::chunked(Frame&, ConstantSP* leaf_values, ConstantSP& result) const {
    INDEX n = -1;
    for (std::size_t i = 0; i < leaves_.size(); ++i) {
        const Constant& v = *leaf_values[i];
        if (v.isScalar()) {
            if (!fusableType(v.getType()) || v.getType() == DT_VOID) return false;
            continue;
        }
        if (v.getForm() != DF_VECTOR || !fusableType(v.getType()) || !kernel::isChunkOperand(v)) return false;
        if (n < 0) {
            n = v.size();
        } else if (v.size() != n) {
            return false;
        }
    }
    // A reduction always runs through the kernel accumulators, whatever the length, so its
    // answer does not depend on the length; a vector result only pays off when long.
    if (n < 0 || (!reduce_ && n < FUSE_MIN_LENGTH)) return false;
    for (std::size_t i = 0; i < leaves_.size(); ++i) {
        if (leaf_values[i]->isScalar() && !kernel::isChunkOperand(*leaf_values[i])) return false;
    }

    // Result types, bottom up; a combination the kernels refuse goes the whole-value way.
    std::vector<DATA_TYPE> types(ops_.size());
    auto typeOf = [&](int ref) {
        return ref >= 0 ? types[static_cast<std::size_t>(ref)] : leaf_values[static_cast<std::size_t>(~ref)]->getType();
    };
    try {
        for (std::size_t k = 0; k < ops_.size(); ++k) {
            const Op& op = ops_[k];
            types[k] = op.unary ? kernel::resultType(op.unary_op, typeOf(op.left))
                                : kernel::resultType(op.binary, typeOf(op.left), typeOf(op.right));
            if (!fusableType(types[k])) return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    const std::size_t root = ops_.size() - 1;
    const DATA_TYPE root_type = types[root];
    if (root_type == DT_DOUBLE && sumOfDoubles(leaf_values, n, result)) return true;

    kernel::Accumulator acc;
    VectorSP out_vector;
    unsigned char* out_data = nullptr;
    const int out_width = Util::getDataTypeSize(root_type);
    if (reduce_) {
        try {
            acc = kernel::makeAccumulator(reduce_op_, root_type);
        } catch (const std::exception&) {
            return false;
        }
    } else {
        out_vector = VectorSP(Util::createVector(root_type, n, n));
        if (!out_vector) return false;
        out_data = static_cast<unsigned char*>(out_vector->getDataArray());
        if (!out_data) return false;
    }

    Scratch& s = scratch();
    s.reserve(ops_.size(), leaves_.size());
    std::vector<char> op_null(ops_.size(), 0);
    bool result_null = false;
    for (INDEX start = 0; start < n; start += kernel::CHUNK_SIZE) {
        const int len = static_cast<int>(std::min<INDEX>(kernel::CHUNK_SIZE, n - start));
        auto operand = [&](int ref) {
            if (ref >= 0) {
                kernel::Operand o;
                o.type = types[static_cast<std::size_t>(ref)];
                o.data = s.chunks[static_cast<std::size_t>(ref)]->bytes;
                o.may_have_null = op_null[static_cast<std::size_t>(ref)] != 0;
                return o;
            }
            const auto leaf = static_cast<std::size_t>(~ref);
            return kernel::readOperand(*leaf_values[leaf], start, len, *s.operand_buffers[leaf]);
        };
        for (std::size_t k = 0; k < ops_.size(); ++k) {
            const Op& op = ops_[k];
            void* out = (k == root && out_data) ? static_cast<void*>(out_data + static_cast<std::size_t>(start) * out_width)
                                                : static_cast<void*>(s.chunks[k]->bytes);
            bool chunk_null = false;
            if (op.unary) {
                kernel::evalUnary(op.unary_op, operand(op.left), len, types[k], out, chunk_null);
            } else {
                kernel::evalBinary(op.binary, operand(op.left), operand(op.right), len, types[k], out, chunk_null);
            }
            op_null[k] = chunk_null;
            if (k == root) result_null = result_null || chunk_null;
        }
        if (reduce_) kernel::reduceRange(s.chunks[root]->bytes, len, acc);
    }
    if (reduce_) {
        result = kernel::reduceResult(acc);
    } else {
        out_vector->writeNullFlag(result_null);
        result = out_vector;
    }
    return true;
}

ConstantSP FusedExpr::eval(Frame& frame) const {
    FunctionDefSP reducer;
    if (reduce_) {
        try {
            reducer = reducer_.resolve(frame, *this);
        } catch (...) {
            fail();
        }
    }
    Values leaves(leaves_.size());
    ConstantSP* leaf_values = leaves.data();
    bool any_vector = false;
    for (std::size_t i = 0; i < leaves_.size(); ++i) {
        leaf_values[i] = leaves_[i]->eval(frame);
        any_vector = any_vector || !leaf_values[i]->isScalar();
    }
    if (any_vector && (!reduce_ || reducer == reducer_.bound)) {
        ConstantSP result;
        bool done = false;
        try {
            done = chunked(frame, leaf_values, result);
        } catch (...) {
            fail();
        }
        if (done) return result;
    }
    ConstantSP value = wholeValue(frame, leaf_values);
    if (!reduce_) return value;
    try {
        std::vector<ConstantSP> args{value};
        return reducer->call(frame.heap, args);
    } catch (...) {
        fail();
    }
}

}  // namespace kva::eval
