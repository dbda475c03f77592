// Operators over whole values: the shapes (scalars, vectors, pairs, matrices, tables, ANY and
// array vectors), broadcasting, and building the result values.
#include <memory>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kva/container/table.h"
#include "kva/core/scalar.h"
#include "kva/core/temporal.h"
#include "kva/core/util.h"
#include "kva/vector/any_vector.h"
#include "kva/vector/array_vector.h"
#include "kva/vector/matrix.h"
#include "kva/vector/pair.h"
#include "ops_internal.h"

namespace kva::kernel {

namespace detail {

// Builds one scalar from a raw element at value, laid out as evalPlanned writes it. Fixed-width
// types are read at their store width. Decimals also take scale. DT_STRING expects value to point
// at a std::string. Any other type throws.
ConstantSP makeScalar(DATA_TYPE type, int scale, const void* value) {
    auto c = [value] { return *static_cast<const char*>(value); };
    auto s = [value] { return *static_cast<const short*>(value); };
    // Wider values are copied out with memcpy, so value need not be aligned for int, long long,
    // float, double or __int128; the char and short readers dereference value directly.
    auto i = [value] {
        int v;
        std::memcpy(&v, value, sizeof v);
        return v;
    };
    auto l = [value] {
        long long v;
        std::memcpy(&v, value, sizeof v);
        return v;
    };
    switch (type) {
        case DT_VOID: return new Void();
        case DT_BOOL: return new Bool(c());
        case DT_CHAR: return new Char(c());
        case DT_SHORT: return new Short(s());
        case DT_INT: return new Int(i());
        case DT_LONG: return new Long(l());
        case DT_DATE: return new Date(i());
        case DT_MONTH: return new Month(i());
        case DT_TIME: return new Time(i());
        case DT_MINUTE: return new Minute(i());
        case DT_SECOND: return new Second(i());
        case DT_DATETIME: return new DateTime(i());
        case DT_DATEHOUR: return new DateHour(i());
        case DT_TIMESTAMP: return new Timestamp(l());
        case DT_NANOTIME: return new NanoTime(l());
        case DT_NANOTIMESTAMP: return new NanoTimestamp(l());
        case DT_FLOAT: {
            float v;
            std::memcpy(&v, value, sizeof v);
            return new Float(v);
        }
        case DT_DOUBLE: {
            double v;
            std::memcpy(&v, value, sizeof v);
            return new Double(v);
        }
        case DT_DECIMAL32: return new Decimal32(scale, i());
        case DT_DECIMAL64: return new Decimal64(scale, l());
        // A DECIMAL128 element is 16 bytes, which is why the callers' output buffers are 16 bytes.
        case DT_DECIMAL128: {
            __int128 v;
            std::memcpy(&v, value, sizeof v);
            return new Decimal128(scale, v);
        }
        case DT_STRING: return new String(*static_cast<const std::string*>(value));
        default: throw RuntimeException("Can't make a scalar of type " + typeName(type));
    }
}

}  // namespace detail

using namespace detail;

namespace {

// Per-thread scratch for computeBinary and computeUnary, one OperandBuffer for each side, into
// which readInto places up to one chunk of elements.
struct ApplyBuffers {
    OperandBuffer a, b;
};

ApplyBuffers& applyBuffers() {
    // Heap-held so a thread's first use, not its creation, pays for the scratch space.
    thread_local std::unique_ptr<ApplyBuffers> buffers_holder;
    // Later calls on the same thread reuse and overwrite these buffers, so an Operand read into
    // them stays valid only until the next readInto on that side.
    if (!buffers_holder) buffers_holder = std::make_unique<ApplyBuffers>();
    ApplyBuffers& buffers = *buffers_holder;
    return buffers;
}

// An ANY scalar does not count; only ANY vectors and ANY pairs take the element-by-element path.
bool isAnyVector(const Constant& v) { return v.getType() == DT_ANY && (v.isVector() || v.isPair()); }
bool isArrayVector(const Constant& v) { return v.isVector() && isArrayType(v.getType()); }
// Sets and dictionaries are rejected outright by both applyBinary and applyUnary.
bool isContainer(const Constant& v) { return v.isSet() || v.isDictionary(); }

// The vector is created with size and capacity n; a null pointer from createVector becomes an
// exception instead of being wrapped.
VectorSP newResultVector(DATA_TYPE type, int scale, INDEX n) {
    Vector* v = Util::createVector(type, n, n, true, scale);
    if (!v) throw RuntimeException("Failed to create a result vector of type " + typeName(type));
    return VectorSP(v);
}

[[noreturn]] void throwLengthMismatch(const char* operation, INDEX left, INDEX right) {
    throw RuntimeException(std::string("The two operands of ") + operation +
                           " must have the same length, but the left has " + std::to_string(left) +
                           " elements and the right " + std::to_string(right));
}

/// Write n results of a op b into out from out_start; operands are read from their starts.
void computeBinary(BinaryOp op, const BinaryPlan& plan, const Constant& a, INDEX a_start, const Constant& b,
                   INDEX b_start, INDEX n, Vector& out, INDEX out_start, bool& has_null) {
    // A VOID plan means every result is null, so nothing is computed and only the null flag is
    // raised for the caller to write.
    if (plan.type == DT_VOID) {
        has_null = true;
        return;
    }
    // An empty vector may own no buffer yet; there is nothing to write.
    if (n <= 0) return;
    ApplyBuffers& bufs = applyBuffers();
    // Text results (plan.concat) have no fixed-width storage; each chunk is built as std::string
    // values and handed over with setString instead.
    char* base = plan.concat ? nullptr : static_cast<char*>(out.getDataArray());
    if (!plan.concat && !base) throw RuntimeException("The result vector has no contiguous storage");
    const int out_size = storeSize(plan.out);
    std::vector<std::string> texts;
    // Chunks of at most CHUNK_SIZE keep the scratch buffers bounded. For example, n = 2.5 ×
    // CHUNK_SIZE runs three chunks: CHUNK_SIZE, CHUNK_SIZE and then 0.5 × CHUNK_SIZE.
    for (INDEX offset = 0; offset < n; offset += CHUNK_SIZE) {
        const int m = static_cast<int>(std::min<INDEX>(CHUNK_SIZE, n - offset));
        // Each side is read at its own start plus the chunk offset, which lets binaryMatrix point
        // one side at a column of a matrix while the other side starts at 0.
        const Operand oa = readInto(a, a_start + offset, m, bufs.a.bytes);
        const Operand ob = readInto(b, b_start + offset, m, bufs.b.bytes);
        if (plan.concat) {
            texts.resize(static_cast<std::size_t>(m));
            evalPlanned(op, plan, oa, ob, m, texts.data(), has_null);
            if (!out.setString(out_start + offset, m, texts.data()))
                throw RuntimeException("Failed to store the texts of a STRING result");
        } else {
            // The chunk's first result lies at byte (out_start + offset) × out_size. For example,
            // out_start 100, offset 0 and an 8-byte store give byte 800. The product is taken in
            // long long so it cannot overflow int.
            evalPlanned(op, plan, oa, ob, m, base + static_cast<long long>(out_start + offset) * out_size, has_null);
        }
    }
}

// Chunks like computeBinary, but a is always read from 0 and out written from 0, and results are
// spaced by the size of plan.compute's store.
void computeUnary(const UnaryPlan& plan, const Constant& a, INDEX n, Vector& out, bool& has_null) {
    if (plan.type == DT_VOID) {
        has_null = true;
        return;
    }
    if (n <= 0) return;
    ApplyBuffers& bufs = applyBuffers();
    char* base = static_cast<char*>(out.getDataArray());
    if (!base) throw RuntimeException("The result vector has no contiguous storage");
    const int out_size = storeSize(plan.compute);
    for (INDEX offset = 0; offset < n; offset += CHUNK_SIZE) {
        const int m = static_cast<int>(std::min<INDEX>(CHUNK_SIZE, n - offset));
        const Operand oa = readInto(a, offset, m, bufs.a.bytes);
        evalPlanned(plan, oa, m, base + static_cast<long long>(offset) * out_size, has_null);
    }
}

BinaryPlan planFor(BinaryOp op, const Constant& a, const Constant& b) {
    // The plan depends only on the operator and both operands' types and scales, never on their
    // shapes.
    return planBinary(op, a.getType(), a.getTypeScale(), b.getType(), b.getTypeScale());
}

ConstantSP binaryScalars(BinaryOp op, const BinaryPlan& plan, const Constant& a, const Constant& b) {
    if (plan.type == DT_VOID) return new Void();
    // A single element needs no shared buffers. 32 bytes per input and 16 for the output hold any
    // fixed-width element up to 128 bits, aligned for __int128.
    alignas(16) unsigned char ba[32], bb[32];
    const Operand oa = readInto(a, 0, 1, ba);
    const Operand ob = readInto(b, 0, 1, bb);
    bool has_null = false;
    // Concatenation yields a STRING scalar directly, bypassing makeScalar.
    if (plan.concat) {
        std::string text;
        evalPlanned(op, plan, oa, ob, 1, &text, has_null);
        return new String(std::move(text));
    }
    alignas(16) unsigned char out[16];
    evalPlanned(op, plan, oa, ob, 1, out, has_null);
    return makeScalar(plan.type, plan.scale, out);
}

/// Scalars, vectors and pairs of plain types.
ConstantSP binaryFlat(BinaryOp op, const ConstantSP& a, const ConstantSP& b) {
    const BinaryPlan plan = planFor(op, *a, *b);
    if (a->isScalar() && b->isScalar()) return binaryScalars(op, plan, *a, *b);
    // Two non-scalars must match in length; a scalar on either side is broadcast over the other's
    // elements.
    if (!a->isScalar() && !b->isScalar() && a->size() != b->size()) throwLengthMismatch(opName(op), a->size(), b->size());
    const INDEX n = a->isScalar() ? b->size() : a->size();
    VectorSP result = newResultVector(plan.type, plan.scale, n);
    bool has_null = false;
    computeBinary(op, plan, *a, 0, *b, 0, n, *result, 0, has_null);
    // has_null is accumulated across every chunk, so it is written once after all results exist.
    result->writeNullFlag(has_null);
    // Pairs stay pairs unless a vector takes part.
    if (!a->isVector() && !b->isVector()) return new Pair(result);
    return result;
}

ConstantSP binaryMatrix(BinaryOp op, const ConstantSP& a, const ConstantSP& b) {
    // m is whichever operand is a matrix, the left one if both are; its shape fixes the result.
    const Constant& m = a->isMatrix() ? *a : *b;
    const Constant& other = a->isMatrix() ? *b : *a;
    const INDEX rows = m.rows(), cols = m.columns();
    const BinaryPlan plan = planFor(op, *a, *b);
    VectorSP cells = newResultVector(plan.type, plan.scale, rows * cols);
    bool has_null = false;
    // A scalar or a same-shaped matrix is handled in one pass over all rows × cols cells.
    if (other.isScalar() || other.isMatrix()) {
        if (other.isMatrix() && (other.rows() != rows || other.columns() != cols))
            throw RuntimeException(std::string("The two matrices of ") + opName(op) +
                                   " must have the same shape, but got " + std::to_string(a->rows()) + "x" +
                                   std::to_string(a->columns()) + " and " + std::to_string(b->rows()) + "x" +
                                   std::to_string(b->columns()));
        computeBinary(op, plan, *a, 0, *b, 0, rows * cols, *cells, 0, has_null);
    } else {
        if (other.size() != rows)
            throw RuntimeException(std::string("The vector operand of ") + opName(op) + " has " +
                                   std::to_string(other.size()) + " elements, but the matrix has " +
                                   std::to_string(rows) + " rows");
        // A vector applies to every column.
        for (INDEX col = 0; col < cols; ++col) {
            const INDEX a_start = a->isMatrix() ? col * rows : 0;
            const INDEX b_start = b->isMatrix() ? col * rows : 0;
            computeBinary(op, plan, *a, a_start, *b, b_start, rows, *cells, col * rows, has_null);
        }
    }
    cells->writeNullFlag(has_null);
    // The cells are laid out column by column, matching the col × rows offsets used above.
    auto* result = new Matrix(cells, cols, rows);
    // Ownership passes to hold before the label calls, so the matrix is freed if one of them
    // throws.
    ConstantSP hold(result);
    // Labels come from the left matrix, else the right one.
    const Constant& label_source = a->isMatrix() && (a->getRowLabel() || a->getColumnLabel()) ? *a : m;
    if (label_source.getRowLabel()) result->setRowLabel(label_source.getRowLabel());
    if (label_source.getColumnLabel()) result->setColumnLabel(label_source.getColumnLabel());
    return hold;
}

// The result table takes shape's column names in order, paired with columns by position.
// createTable reports failure through error.
ConstantSP tableOf(const Table& shape, std::vector<ConstantSP>& columns) {
    std::vector<std::string> names;
    for (int i = 0; i < shape.columns(); ++i) names.push_back(shape.getColumnName(i));
    std::string error;
    Table* table = Util::createTable(names, columns, error);
    if (!table) throw RuntimeException("Failed to build the result table: " + error);
    return ConstantSP(table);
}

ConstantSP binaryTable(BinaryOp op, Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    // shape is the left operand if it is a table, else the right; its column names label the
    // result.
    const Table& shape = a->isTable() ? static_cast<const Table&>(*a) : static_cast<const Table&>(*b);
    const ConstantSP& other = a->isTable() ? b : a;
    std::vector<ConstantSP> columns;
    if (other->isTable()) {
        if (a->columns() != b->columns() || a->rows() != b->rows())
            throw RuntimeException(std::string("The two tables of ") + opName(op) +
                                   " must have the same number of columns and rows");
        // Columns are combined pairwise through applyBinary, so each column pair goes through the
        // full dispatch again and may be of any kind.
        for (INDEX i = 0; i < a->columns(); ++i)
            columns.push_back(applyBinary(op, heap, a->getColumn(i), b->getColumn(i)));
    } else if (other->isScalar()) {
        for (INDEX i = 0; i < shape.columns(); ++i) {
            ConstantSP column = shape.getColumn(i);
            // The scalar stays on its original side, so the order matters for operators such as
            // Sub and Divide.
            columns.push_back(a->isTable() ? applyBinary(op, heap, column, b) : applyBinary(op, heap, a, column));
        }
    } else {
        // A table with a vector, matrix or any other non-scalar, non-table operand is rejected.
        throwIncompatible(opName(op), valueTypeName(*a), valueTypeName(*b));
    }
    return tableOf(shape, columns);
}

ConstantSP binaryAny(BinaryOp op, Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    // Same length rule as binaryFlat. Since at least one side is an ANY vector or pair, n is
    // always the length of a non-scalar.
    if (!a->isScalar() && !b->isScalar() && a->size() != b->size()) throwLengthMismatch(opName(op), a->size(), b->size());
    const INDEX n = a->isScalar() ? b->size() : a->size();
    // The result is an ANY vector even when every element result has the same type, because each
    // element may produce a different kind of value.
    auto* result = new AnyVector(n, n);
    ConstantSP hold(result);
    for (INDEX i = 0; i < n; ++i) {
        ConstantSP x = a->isScalar() ? a : a->get(i);
        ConstantSP y = b->isScalar() ? b : b->get(i);
        // Each pair of elements recurses through applyBinary, so nested vectors, tables or further
        // ANY vectors are handled element by element.
        result->set(i, applyBinary(op, heap, x, y));
    }
    return hold;
}

ConstantSP endsOf(const FastArrayVector& v) {
    // Copies the array vector's offsets (each row's end position) into a new INT vector, giving
    // the row structure for a result built on new flat values.
    VectorSP ends = newResultVector(DT_INT, 0, v.size());
    if (v.size() > 0) std::memcpy(ends->getDataArray(), v.getOffsets(), sizeof(INDEX) * static_cast<std::size_t>(v.size()));
    return ends;
}

/// Each row's element of a per-row vector, repeated for every value of the row.
ConstantSP expandPerRow(const FastArrayVector& rows, const ConstantSP& per_row) {
    // positions holds one entry per flat value, naming its row. For example, rows of lengths 2, 0
    // and 3 give [0, 0, 2, 2, 2]. Gathering per_row [x, y, z] with it yields [x, x, z, z, z]; the
    // empty row contributes nothing.
    VectorSP positions = newResultVector(DT_INT, 0, rows.getValueSize());
    int* p = static_cast<int*>(positions->getDataArray());
    for (INDEX r = 0, k = 0; r < rows.size(); ++r)
        for (INDEX j = rows.rowStart(r); j < rows.getOffsets()[r]; ++j) p[k++] = r;
    return per_row->get(ConstantSP(positions));
}

ConstantSP binaryArray(BinaryOp op, Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    const auto* av = isArrayVector(*a) ? dynamic_cast<const FastArrayVector*>(a.get()) : nullptr;
    const auto* bv = isArrayVector(*b) ? dynamic_cast<const FastArrayVector*>(b.get()) : nullptr;
    // An array-typed vector that is not a FastArrayVector is reported as an incompatible operand.
    if ((isArrayVector(*a) && !av) || (isArrayVector(*b) && !bv))
        throwIncompatible(opName(op), valueTypeName(*a), valueTypeName(*b));
    const FastArrayVector& shape = av ? *av : *bv;
    ConstantSP x = av ? ConstantSP(av->getFlatValues()) : a;
    ConstantSP y = bv ? ConstantSP(bv->getFlatValues()) : b;
    if (av && bv) {
        // Two array vectors must have the same number of rows and identical offsets, so their flat
        // values line up one to one.
        if (av->size() != bv->size() ||
            !std::equal(av->getOffsets(), av->getOffsets() + av->size(), bv->getOffsets()))
            throw RuntimeException(std::string("The two array vectors of ") + opName(op) +
                                   " must have rows of the same lengths");
    } else {
        // plain refers to x or y itself, so reassigning it replaces that operand in the flat
        // computation below.
        ConstantSP& plain = av ? y : x;
        // A scalar needs no expansion because applyBinary broadcasts it over the flat values; a
        // vector must give one element per row.
        if (!plain->isScalar()) {
            if (!plain->isVector() || plain->size() != shape.size())
                throw RuntimeException(std::string("The vector operand of ") + opName(op) +
                                       " must have one element per row of the array vector");
            plain = expandPerRow(shape, plain);
        }
    }
    // The flat values go back through applyBinary, so their element types follow the normal
    // plain-value path.
    ConstantSP flat = applyBinary(op, heap, x, y);
    // The result keeps shape's row ends, so each row has exactly the lengths of its input rows.
    return new FastArrayVector(endsOf(shape), flat, true);
}

/// A DURATION scalar next to a temporal value as a count of that value's unit.
ConstantSP durationAsCount(const char* operation, const Duration& d, DATA_TYPE temporal_type) {
    // A null duration becomes a null LONG count, which then flows through the temporal arithmetic
    // as a null operand.
    if (d.isNull()) return new Long(LONG_NULL);
    const DURATION_UNIT unit = d.getUnit();
    long long count;
    if (unit == DU_MONTH || unit == DU_YEAR) {
        if (temporal_type != DT_MONTH)
            throw RuntimeException("A duration of " + d.getString() + " can't be applied to " + typeName(temporal_type));
        // Month and year durations apply only to MONTH values. For example, 2y counts as 24
        // months.
        count = static_cast<long long>(d.getDuration()) * (unit == DU_YEAR ? 12 : 1);
    } else {
        long long type_ns;
        // type_ns is the length of one unit of the temporal type in nanoseconds; -1 marks a type
        // with no entry here.
        switch (temporal_type) {
            case DT_DATE: type_ns = 86400000000000LL; break;
            case DT_DATEHOUR: type_ns = 3600000000000LL; break;
            case DT_MINUTE: type_ns = 60000000000LL; break;
            case DT_SECOND:
            case DT_DATETIME: type_ns = 1000000000LL; break;
            case DT_TIME:
            case DT_TIMESTAMP: type_ns = 1000000LL; break;
            case DT_NANOTIME:
            case DT_NANOTIMESTAMP: type_ns = 1; break;
            default: type_ns = -1; break;
        }
        const long long unit_ns = Duration::unitNanoseconds(unit);
        if (type_ns < 0 || unit_ns < 0)
            throw RuntimeException("A duration of " + d.getString() + " can't be applied to " + typeName(temporal_type));
        // The product is formed in 128 bits so large durations cannot overflow. For example, 2
        // hours on a DATETIME is 2 × 3600e9 ns / 1e9 = 7200 seconds, while 2 hours on a DATE is
        // not a whole number of days and throws.
        __int128 total = static_cast<__int128>(d.getDuration()) * unit_ns;
        if (total % type_ns != 0)
            throw RuntimeException("The duration " + d.getString() + " is not a whole number of " +
                                   typeName(temporal_type) + " units");
        count = static_cast<long long>(total / type_ns);
    }
    (void)operation;
    return new Long(count);
}

}  // namespace

// Dispatch order matters: tables, then ANY values, then array vectors each decompose into smaller
// calls back into applyBinary before durations and plain values are considered.
ConstantSP applyBinary(BinaryOp op, Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    if (!a || !b) throw RuntimeException(std::string("An operand of ") + opName(op) + " is empty");
    if (isContainer(*a) || isContainer(*b)) throwIncompatible(opName(op), valueTypeName(*a), valueTypeName(*b));
    if (a->isTable() || b->isTable()) return binaryTable(op, heap, a, b);
    if (isAnyVector(*a) || isAnyVector(*b)) return binaryAny(op, heap, a, b);
    if (isArrayVector(*a) || isArrayVector(*b)) return binaryArray(op, heap, a, b);
    const bool duration_a = a->getType() == DT_DURATION, duration_b = b->getType() == DT_DURATION;
    if (duration_a || duration_b) {
        const ConstantSP& d = duration_a ? a : b;
        const ConstantSP& other = duration_a ? b : a;
        // Exactly one operand may be a DURATION, and it must be a scalar next to a temporal value.
        // Add accepts the duration on either side; Sub only as temporal minus duration.
        const bool allowed = d->isScalar() && !(duration_a && duration_b) && temporal::isTemporal(other->getType()) &&
                             (op == BinaryOp::Add || (op == BinaryOp::Sub && duration_b));
        if (!allowed) throwIncompatible(opName(op), valueTypeName(*a), valueTypeName(*b));
        ConstantSP count = durationAsCount(opName(op), static_cast<const Duration&>(*d), other->getType());
        // The duration is replaced by its count in the other value's unit, and the same operation
        // reruns. For example, a DATE plus 3d becomes that DATE plus 3.
        return duration_a ? applyBinary(op, heap, count, b) : applyBinary(op, heap, a, count);
    }
    // Only operands that readInto can read in chunks reach the kernels; anything else is reported
    // as incompatible.
    if (!isChunkOperand(*a) || !isChunkOperand(*b)) throwIncompatible(opName(op), valueTypeName(*a), valueTypeName(*b));
    if (a->isMatrix() || b->isMatrix()) return binaryMatrix(op, a, b);
    return binaryFlat(op, a, b);
}

ConstantSP applyUnary(UnaryOp op, Heap* heap, const ConstantSP& a) {
    if (!a) throw RuntimeException(std::string("The operand of ") + opName(op) + " is empty");
    if (isContainer(*a)) throwIncompatible(opName(op), valueTypeName(*a));
    // Tables, ANY values and array vectors are decomposed the same way as in applyBinary,
    // recursing into columns, elements or flat values.
    if (a->isTable()) {
        const Table& table = static_cast<const Table&>(*a);
        std::vector<ConstantSP> columns;
        for (INDEX i = 0; i < table.columns(); ++i) columns.push_back(applyUnary(op, heap, table.getColumn(i)));
        return tableOf(table, columns);
    }
    if (isAnyVector(*a)) {
        const INDEX n = a->size();
        auto* result = new AnyVector(n, n);
        ConstantSP hold(result);
        for (INDEX i = 0; i < n; ++i) result->set(i, applyUnary(op, heap, a->get(i)));
        return hold;
    }
    if (isArrayVector(*a)) {
        const auto* av = dynamic_cast<const FastArrayVector*>(a.get());
        if (!av) throwIncompatible(opName(op), valueTypeName(*a));
        ConstantSP flat = applyUnary(op, heap, av->getFlatValues());
        // The result reuses the input's row ends, so each row keeps its length.
        return new FastArrayVector(endsOf(*av), flat, true);
    }
    if (!isChunkOperand(*a)) throwIncompatible(opName(op), valueTypeName(*a));
    const UnaryPlan plan = planUnary(op, a->getType(), a->getTypeScale());
    // A scalar is computed on the stack without the shared buffers, as binaryScalars does.
    if (a->isScalar()) {
        if (plan.type == DT_VOID) return new Void();
        alignas(16) unsigned char in[32], out[16];
        const Operand oa = readInto(*a, 0, 1, in);
        bool has_null = false;
        evalPlanned(plan, oa, 1, out, has_null);
        return makeScalar(plan.type, plan.scale, out);
    }
    const INDEX n = a->size();
    VectorSP cells = newResultVector(plan.type, plan.scale, n);
    bool has_null = false;
    computeUnary(plan, *a, n, *cells, has_null);
    cells->writeNullFlag(has_null);
    // Pairs stay pairs, and matrices keep their shape and both labels; a plain vector result is
    // returned as is.
    if (a->isPair()) return new Pair(cells);
    if (a->isMatrix()) {
        auto* result = new Matrix(cells, a->columns(), a->rows());
        ConstantSP hold(result);
        if (a->getRowLabel()) result->setRowLabel(a->getRowLabel());
        if (a->getColumnLabel()) result->setColumnLabel(a->getColumnLabel());
        return hold;
    }
    return cells;
}

}  // namespace kva::kernel
