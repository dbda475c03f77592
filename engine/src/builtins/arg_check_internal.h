// Shared helpers of the built-in families: argument checks, value builders, typed run
// readers and the shape rules (scalar, vector, matrix) every family follows.
//
// Shape rule: a scalar is a run of one element and gives a scalar back; a vector or pair is
// one run; a matrix is one run per column, so element-wise and window functions keep the
// matrix and aggregates give one value per column.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kva/builtins/registry.h"
#include "kva/core/constant.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/runtime/function_def.h"
#include "kva/vector/vector.h"

namespace kva::builtins {

using Args = std::vector<ConstantSP>;

// Errors: every family reports through these, so the words never drift.

/// IllegalArgumentException: "The function [fn] expects argument N to be <expectation>."
[[noreturn]] void argumentError(const char* fn, int position, const std::string& expectation);
/// IllegalArgumentException: "The function [fn] <message>".
[[noreturn]] void usageError(const char* fn, const std::string& message);

// Argument tests.

/// True when argument i was not given: past the end, an empty handle or the nothing value.
bool isOmitted(const Args& args, std::size_t i);
/// LOGICAL, INTEGRAL, FLOATING and DENARY types.
bool isNumericCategory(DATA_CATEGORY category);
/// Scalar, vector, pair or matrix.
bool isPlainForm(const Constant& value);
/// A plain form whose type is numeric (or VOID, a null of every type).
bool isNumericValue(const Constant& value);
/// A plain form whose type is numeric, temporal or VOID.
bool isNumericOrTemporalValue(const Constant& value);
/// Throw unless args[i] is a numeric plain value.
void requireNumeric(const char* fn, const Args& args, std::size_t i);
/// Throw unless args[i] is a plain value of a type that has an order (numbers, temporal,
/// decimals, STRING, SYMBOL).
void requireOrdered(const char* fn, const Args& args, std::size_t i);
/// Throw unless args[i] is a scalar, vector, pair or matrix.
void requirePlain(const char* fn, const Args& args, std::size_t i);

/// The integral scalar argument i; throws for a non-integral or null value.
long long integerArg(const char* fn, const Args& args, std::size_t i);
/// integerArg, or fallback when omitted.
long long integerArg(const char* fn, const Args& args, std::size_t i, long long fallback);
/// A numeric scalar argument as a double; throws for other values and nulls.
double doubleArg(const char* fn, const Args& args, std::size_t i);
/// A BOOL (or integral) scalar argument, or fallback when omitted.
bool boolArg(const char* fn, const Args& args, std::size_t i, bool fallback);
/// A STRING or SYMBOL scalar argument.
std::string stringArg(const char* fn, const Args& args, std::size_t i);
/// A function value argument.
FunctionDef* functionArg(const char* fn, const Args& args, std::size_t i);

// Value builders.

ConstantSP newBool(char value);
ConstantSP newInt(int value);
ConstantSP newLong(long long value);
/// NaN and infinities become the DOUBLE null.
ConstantSP newDouble(double value);
ConstantSP newString(const std::string& value);
/// A null scalar of type (VOID for types without a scalar).
ConstantSP newNull(int type, int scale = 0);
/// A vector of type with size elements (zeros, empty texts or VOID) and room for capacity;
/// throws RuntimeException when the engine has no such vector.
VectorSP newVector(int type, INDEX size, INDEX capacity = 0, int scale = 0);
/// A vector of n INT positions.
VectorSP newIndexVector(const std::vector<INDEX>& positions);

/// Element count of a plain value: 1 for a scalar.
inline INDEX lengthOf(const Constant& value) { return value.isScalar() ? 1 : value.size(); }
/// The element at a flat position (a scalar is its own element; a matrix reads its cells).
ConstantSP elementAt(const Constant& value, INDEX position);
/// Elements of value at positions relative to start (-1: null), as a vector of value's type.
ConstantSP gather(const Constant& value, INDEX start, const std::vector<INDEX>& positions);
/// A counted handle to a value the caller already holds through a handle.
inline ConstantSP selfHandle(const Constant& value) { return ConstantSP(const_cast<Constant*>(&value)); }
/// The non-null elements of [start, start + len) as doubles.
std::vector<double> nonNullDoubles(const Constant& value, INDEX start, INDEX len);
/// The q-quantile (0 <= q <= 1) of values by linear interpolation between neighbours;
/// reorders values. values must not be empty.
double linearQuantile(std::vector<double>& values, double q);

// Storage types and nulls.

template <class T>
constexpr T nullOf() {
    if constexpr (std::is_same_v<T, char>) return CHAR_NULL;
    else if constexpr (std::is_same_v<T, short>) return SHORT_NULL;
    else if constexpr (std::is_same_v<T, int>) return INT_NULL;
    else if constexpr (std::is_same_v<T, long long>) return LONG_NULL;
    else if constexpr (std::is_same_v<T, float>) return FLOAT_NULL;
    else if constexpr (std::is_same_v<T, double>) return DOUBLE_NULL;
    else if constexpr (std::is_same_v<T, __int128>) return INT128_NULL;
    else return T();
}

template <class T>
inline bool isNullValue(T v) {
    if constexpr (std::is_same_v<T, float>) return v == FLOAT_NULL || std::isnan(v);
    else if constexpr (std::is_same_v<T, double>) return v == DOUBLE_NULL || std::isnan(v);
    else if constexpr (std::is_same_v<T, std::string_view>) return v.empty();
    else return v == nullOf<T>();
}

/// The double a DOUBLE vector may store: NaN and infinities become the null.
inline double cleanDouble(double v) { return std::isfinite(v) ? v : DOUBLE_NULL; }

/// Read-only run pointers by element type (own storage when the layout matches, else buf).
inline const char* readRun(const Constant& v, INDEX start, int len, char* buf) { return v.getCharConst(start, len, buf); }
inline const short* readRun(const Constant& v, INDEX start, int len, short* buf) { return v.getShortConst(start, len, buf); }
inline const int* readRun(const Constant& v, INDEX start, int len, int* buf) { return v.getIntConst(start, len, buf); }
inline const long long* readRun(const Constant& v, INDEX start, int len, long long* buf) {
    return v.getLongConst(start, len, buf);
}
inline const float* readRun(const Constant& v, INDEX start, int len, float* buf) { return v.getFloatConst(start, len, buf); }
inline const double* readRun(const Constant& v, INDEX start, int len, double* buf) {
    return v.getDoubleConst(start, len, buf);
}
inline const std::string_view* readRun(const Constant& v, INDEX start, int len, std::string_view* buf) {
    return v.getStringConst(start, len, buf);
}
/// Decimals read at their own scale.
inline const __int128* readRun(const Constant& v, INDEX start, int len, __int128* buf) {
    return v.getDecimal128Const(start, len, v.getTypeScale(), buf);
}

/// Call f(const T* data, INDEX offset, int count) over [start, start + len) in blocks of
/// Util::BUF_SIZE; a scalar is read as one element.
template <class T, class F>
void forEachBlock(const Constant& v, INDEX start, INDEX len, F&& f) {
    const INDEX block = std::max(1, Util::BUF_SIZE);
    std::unique_ptr<T[]> buf(new T[static_cast<std::size_t>(std::max<INDEX>(1, std::min(block, len)))]);
    for (INDEX done = 0; done < len; done += block) {
        const int count = static_cast<int>(std::min(block, len - done));
        const T* data = readRun(v, v.isScalar() ? 0 : start + done, count, buf.get());
        f(data, done, count);
    }
}

/// The whole run [start, start + len) as one array of T; holder keeps it alive when copied.
template <class T>
const T* readAll(const Constant& v, INDEX start, INDEX len, std::unique_ptr<T[]>& holder) {
    if (len == 0) return nullptr;
    if (v.isScalar()) {
        holder.reset(new T[1]);
        return readRun(v, 0, 1, holder.get());
    }
    holder.reset(new T[static_cast<std::size_t>(len)]);
    const T* data = readRun(v, start, static_cast<int>(len), holder.get());
    if (data != holder.get()) holder.reset();
    return data;
}

/// The storage kinds a typed kernel is written for.
enum class Storage { Bool, Char, Short, Int, Long, Float, Double, Decimal, Text, Other };
Storage storageOf(int type);

/// Call f(T{}) with T the fixed storage type of type (char ... double); false when type has
/// no fixed numeric storage.
template <class F>
bool withFixedStorage(int type, F&& f) {
    switch (storageOf(type)) {
        case Storage::Bool:
        case Storage::Char: f(char{}); return true;
        case Storage::Short: f(short{}); return true;
        case Storage::Int: f(int{}); return true;
        case Storage::Long: f(static_cast<long long>(0)); return true;
        case Storage::Float: f(float{}); return true;
        case Storage::Double: f(double{}); return true;
        default: return false;
    }
}

/// Call f(K{}) with K the key type that orders values of type: the fixed storage type,
/// __int128 for decimals, std::string_view for STRING/SYMBOL/BLOB. False when unordered.
template <class F>
bool withOrderKey(int type, F&& f) {
    if (withFixedStorage(type, f)) return true;
    switch (storageOf(type)) {
        case Storage::Decimal: f(__int128{}); return true;
        case Storage::Text: f(std::string_view{}); return true;
        default: return false;
    }
}

/// Write a typed result run into a new vector of type: out receives a pointer to the
/// vector's buffer of n elements of T. The null flag is set from the written values.
template <class T, class F>
VectorSP buildFixed(int type, INDEX n, F&& out) {
    VectorSP result = newVector(type, n, n);
    T* data = static_cast<T*>(result->getDataArray());
    out(data);
    bool any_null = false;
    for (INDEX i = 0; i < n; ++i) {
        if constexpr (std::is_same_v<T, double>) data[i] = cleanDouble(data[i]);
        if (isNullValue(data[i])) {
            data[i] = nullOf<T>();
            any_null = true;
        }
    }
    result->writeNullFlag(any_null);
    return result;
}

/// A scalar of fixed-storage type holding raw (the raw null makes the null).
template <class T>
ConstantSP newScalar(int type, T raw) {
    if constexpr (std::is_same_v<T, double>) raw = cleanDouble(raw);
    ConstantSP result(Util::createConstant(type));
    if (!result) return newNull(type);
    if (auto* scalar = dynamic_cast<AbstractScalar<T>*>(result.get())) {
        scalar->setRawValue(isNullValue(raw) ? nullOf<T>() : raw);
        return result;
    }
    return newNull(type);
}

// Shapes.

/// A matrix over flat cells shaped like like (columns, rows, labels).
ConstantSP wrapMatrix(const VectorSP& flat, const ConstantSP& like);
/// The wider of two types among BOOL, CHAR, SHORT, INT, LONG, FLOAT, DOUBLE; -1 otherwise.
int widerNumeric(int a, int b);
/// Scalars of one type (numbers: of the widest of their types) become a vector of that
/// type; anything else an ANY vector.
ConstantSP collect(const std::vector<ConstantSP>& results);

/// Run a length-keeping kernel k(value, start, len) -> vector over value: a scalar gives a
/// scalar, a matrix one run per column and a matrix back (labels kept).
template <class F>
ConstantSP keepShape(const ConstantSP& value, F&& k) {
    if (value->isMatrix()) {
        const INDEX rows = value->rows();
        const INDEX cols = value->columns();
        VectorSP flat;
        for (INDEX c = 0; c < cols; ++c) {
            ConstantSP column = k(*value, c * rows, rows);
            if (!flat) flat = newVector(column->getType(), 0, rows * cols, column->getTypeScale());
            if (!flat->append(column)) throw RuntimeException("Failed to assemble a matrix result.");
        }
        if (!flat) flat = newVector(DT_DOUBLE, 0);
        return wrapMatrix(flat, value);
    }
    ConstantSP result = k(*value, 0, lengthOf(*value));
    return value->isScalar() ? result->get(0) : result;
}

/// Run a reducing kernel k(value, start, len) -> scalar: a matrix gives a vector of one
/// result per column.
template <class F>
ConstantSP reduceShape(const ConstantSP& value, F&& k) {
    if (!value->isMatrix()) return k(*value, 0, lengthOf(*value));
    const INDEX rows = value->rows();
    const INDEX cols = value->columns();
    std::vector<ConstantSP> results;
    results.reserve(static_cast<std::size_t>(cols));
    for (INDEX c = 0; c < cols; ++c) results.push_back(k(*value, c * rows, rows));
    return collect(results);
}

}  // namespace kva::builtins
