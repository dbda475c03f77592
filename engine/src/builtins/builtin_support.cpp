// Shared helpers of the built-in families: argument checks, builders and shapes.
#include "arg_check_internal.h"

#include <algorithm>

#include "kva/core/exceptions.h"
#include "kva/vector/matrix.h"

namespace kva::builtins {

// argumentError is declared [[noreturn]], so helpers like integerArg may end after calling it
// without a return statement.
void argumentError(const char* fn, int position, const std::string& expectation) {
    throwArgumentError(fn, position, expectation);
}

void usageError(const char* fn, const std::string& message) {
    // The message is prefixed with "The function [fn] ", and the caller's text completes the
    // sentence.
    throw IllegalArgumentException(fn, "The function [" + std::string(fn) + "] " + message);
}

bool isOmitted(const Args& args, std::size_t i) {
    // The order of tests matters: the size check comes before indexing, and the handle check
    // before dereferencing for isNothing.
    return i >= args.size() || args[i].isNull() || args[i]->isNothing();
}

bool isNumericCategory(DATA_CATEGORY category) {
    return category == LOGICAL || category == INTEGRAL || category == FLOATING || category == DENARY;
}

bool isPlainForm(const Constant& value) {
    const DATA_FORM form = value.getForm();
    return form == DF_SCALAR || form == DF_VECTOR || form == DF_PAIR || form == DF_MATRIX;
}

bool isNumericValue(const Constant& value) {
    // VOID passes because a VOID value is a null of every type.
    return isPlainForm(value) && (value.getType() == DT_VOID || isNumericCategory(value.getCategory()));
}

bool isNumericOrTemporalValue(const Constant& value) {
    return isNumericValue(value) || (isPlainForm(value) && value.getCategory() == TEMPORAL);
}

void requireNumeric(const char* fn, const Args& args, std::size_t i) {
    if (i >= args.size() || args[i].isNull() || !isNumericValue(*args[i]))
        argumentError(fn, static_cast<int>(i + 1), "a numeric scalar, vector or matrix");
}

void requireOrdered(const char* fn, const Args& args, std::size_t i) {
    if (i < args.size() && !args[i].isNull() && isPlainForm(*args[i])) {
        const int type = args[i]->getType();
        // Any type whose storage kind is not Other is accepted, as is VOID. Example: DT_DATE maps
        // to Int and passes; a type falling to the default branch is rejected.
        if (type == DT_VOID || storageOf(type) != Storage::Other) return;
    }
    argumentError(fn, static_cast<int>(i + 1), "a scalar, vector or matrix of numbers, temporal values or texts");
}

void requirePlain(const char* fn, const Args& args, std::size_t i) {
    if (i >= args.size() || args[i].isNull() || !isPlainForm(*args[i]))
        argumentError(fn, static_cast<int>(i + 1), "a scalar, vector or matrix");
}

long long integerArg(const char* fn, const Args& args, std::size_t i) {
    if (i < args.size() && !args[i].isNull() && args[i]->isScalar()) {
        const Constant& v = *args[i];
        // LOGICAL is accepted too, so a BOOL true reads as 1.
        if ((v.getCategory() == INTEGRAL || v.getCategory() == LOGICAL) && !v.isNull()) return v.getLong();
    }
    argumentError(fn, static_cast<int>(i + 1), "a non-null integer scalar");
}

long long integerArg(const char* fn, const Args& args, std::size_t i, long long fallback) {
    return isOmitted(args, i) ? fallback : integerArg(fn, args, i);
}

double doubleArg(const char* fn, const Args& args, std::size_t i) {
    if (i < args.size() && !args[i].isNull() && args[i]->isScalar()) {
        const Constant& v = *args[i];
        if (isNumericCategory(v.getCategory()) && !v.isNull()) return v.getDouble();
    }
    argumentError(fn, static_cast<int>(i + 1), "a non-null numeric scalar");
}

bool boolArg(const char* fn, const Args& args, std::size_t i, bool fallback) {
    if (isOmitted(args, i)) return fallback;
    const Constant& v = *args[i];
    // Any non-zero integer is true. Example: 2 gives true and 0 gives false.
    if (v.isScalar() && (v.getCategory() == LOGICAL || v.getCategory() == INTEGRAL) && !v.isNull())
        return v.getLong() != 0;
    argumentError(fn, static_cast<int>(i + 1), "a BOOL scalar");
}

std::string stringArg(const char* fn, const Args& args, std::size_t i) {
    if (i < args.size() && !args[i].isNull() && args[i]->isScalar() && args[i]->getCategory() == LITERAL)
        return args[i]->getString();
    argumentError(fn, static_cast<int>(i + 1), "a STRING scalar");
}

FunctionDef* functionArg(const char* fn, const Args& args, std::size_t i) {
    if (i < args.size() && !args[i].isNull() && args[i]->getType() == DT_FUNCTIONDEF) {
        // Both the type tag and the dynamic_cast must agree before the pointer is returned.
        if (auto* def = dynamic_cast<FunctionDef*>(args[i].get())) return def;
    }
    argumentError(fn, static_cast<int>(i + 1), "a function");
}

// A non-null, non-zero value becomes 1, so 5 gives true stored as 1, and the null stays null.
ConstantSP newBool(char value) { return ConstantSP(new Bool(value == CHAR_NULL ? CHAR_NULL : (value ? 1 : 0))); }
ConstantSP newInt(int value) { return ConstantSP(new Int(value)); }
ConstantSP newLong(long long value) { return ConstantSP(new Long(value)); }
// cleanDouble keeps NaN and infinities out of a DOUBLE scalar.
ConstantSP newDouble(double value) { return ConstantSP(new Double(cleanDouble(value))); }
ConstantSP newString(const std::string& value) { return ConstantSP(new String(value)); }

ConstantSP newNull(int type, int scale) {
    Constant* c = Util::createNullConstant(type, scale);
    // When the engine has no null constant for type, a VOID null stands in, so callers always get
    // a value.
    return c ? ConstantSP(c) : ConstantSP(new Void(true, false));
}

VectorSP newVector(int type, INDEX size, INDEX capacity, int scale) {
    Vector* v = Util::createVector(type, size, capacity, true, scale);
    if (!v) throw RuntimeException("Cannot create a vector of type " + Util::getDataTypeString(type) + ".");
    return VectorSP(v);
}

VectorSP newIndexVector(const std::vector<INDEX>& positions) {
    const auto n = static_cast<INDEX>(positions.size());
    // The positions are copied raw into the INT vector's buffer. The null flag is then set from
    // any INT_NULL entry, which gather uses for -1.
    VectorSP result = newVector(DT_INT, n, n);
    if (n) std::memcpy(result->getDataArray(), positions.data(), positions.size() * sizeof(INDEX));
    bool any_null = false;
    for (INDEX p : positions) any_null |= p == INT_NULL;
    result->writeNullFlag(any_null);
    return result;
}

// Cells of a matrix are read column by column. Example: rows 3, position 7 gives column 2, row 1.
ConstantSP elementAt(const Constant& value, INDEX position) {
    if (value.isScalar()) return selfHandle(value);
    if (value.isMatrix()) {
        const INDEX rows = value.rows();
        return value.get(position / rows, position % rows);
    }
    return value.get(position);
}

ConstantSP gather(const Constant& value, INDEX start, const std::vector<INDEX>& positions) {
    std::vector<INDEX> absolute(positions);
    ConstantSP source = selfHandle(value);
    INDEX base = start;
    // A scalar is wrapped in a one-element vector so that the index-vector form of get can apply.
    if (value.isScalar()) {
        VectorSP one = newVector(value.getType(), 0, 1, value.getTypeScale());
        one->append(source);
        source = one;
        base = 0;
    } else if (value.isMatrix()) {
        // start is the first cell of a column, as reduceShape and keepShape pass c * rows. The
        // column's own indices are therefore relative and base becomes 0. Example: start 6 with
        // rows 3 selects column 2.
        source = value.getColumn(start / value.rows());
        base = 0;
    }
    // A negative position becomes INT_NULL, so get yields a null element there.
    for (INDEX& p : absolute) p = p < 0 ? INT_NULL : p + base;
    return source->get(ConstantSP(newIndexVector(absolute)));
}

std::vector<double> nonNullDoubles(const Constant& value, INDEX start, INDEX len) {
    std::vector<double> values;
    // len is an upper bound on the result; nulls only leave the reservation unused.
    values.reserve(static_cast<std::size_t>(len));
    forEachBlock<double>(value, start, len, [&](const double* p, INDEX, int n) {
        for (int i = 0; i < n; ++i) {
            if (!isNullValue(p[i])) values.push_back(p[i]);
        }
    });
    return values;
}

double linearQuantile(std::vector<double>& values, double q) {
    // Example: values 5,1,4,2 with q 0.5 give rank 1.5 and lower 1. nth_element puts 2 at position
    // 1 with only larger or equal values after it. The minimum of that tail is 4, so the result is
    // 2 + 2 * 0.5 = 3.
    const double rank = q * static_cast<double>(values.size() - 1);
    const auto lower = static_cast<std::size_t>(std::floor(rank));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(lower), values.end());
    const double low = values[lower];
    const double fraction = rank - static_cast<double>(lower);
    // No interpolation is needed when the rank is whole or lower is the last index, as with q = 1.
    if (fraction == 0 || lower + 1 >= values.size()) return low;
    // The next order statistic is the least element above position lower.
    const double high = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(lower) + 1, values.end());
    return low + (high - low) * fraction;
}

// Temporal types map to Int or Long by width, and BOOL and CHAR are distinct kinds although both
// read as char.
Storage storageOf(int type) {
    switch (type) {
        case DT_BOOL: return Storage::Bool;
        case DT_CHAR: return Storage::Char;
        case DT_SHORT: return Storage::Short;
        case DT_INT:
        case DT_DATE:
        case DT_MONTH:
        case DT_TIME:
        case DT_MINUTE:
        case DT_SECOND:
        case DT_DATETIME:
        case DT_DATEHOUR: return Storage::Int;
        case DT_LONG:
        case DT_TIMESTAMP:
        case DT_NANOTIME:
        case DT_NANOTIMESTAMP: return Storage::Long;
        case DT_FLOAT: return Storage::Float;
        case DT_DOUBLE: return Storage::Double;
        case DT_DECIMAL32:
        case DT_DECIMAL64:
        case DT_DECIMAL128: return Storage::Decimal;
        case DT_STRING:
        case DT_SYMBOL:
        case DT_BLOB: return Storage::Text;
        default: return Storage::Other;
    }
}

ConstantSP wrapMatrix(const VectorSP& flat, const ConstantSP& like) {
    auto* matrix = new Matrix(flat, like->columns(), like->rows());
    // The handle is taken right after construction, so the matrix is released if setting a label
    // throws.
    ConstantSP hold(matrix);
    if (like->getRowLabel()) matrix->setRowLabel(like->getRowLabel());
    if (like->getColumnLabel()) matrix->setColumnLabel(like->getColumnLabel());
    return hold;
}

int widerNumeric(int a, int b) {
    // The rank is the position in ORDER. The higher rank wins, and ties return a. Example: INT
    // with FLOAT gives FLOAT; any type outside the list gives -1.
    static const int ORDER[] = {DT_BOOL, DT_CHAR, DT_SHORT, DT_INT, DT_LONG, DT_FLOAT, DT_DOUBLE};
    auto rank = [](int t) {
        for (int i = 0; i < 7; ++i) {
            if (ORDER[i] == t) return i;
        }
        return -1;
    };
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra < 0 || rb < 0) return -1;
    return ra >= rb ? a : b;
}

// The first non-VOID scalar fixes the type and scale, and VOID scalars are skipped since a null
// fits any type. Differing types are widened. A non-scalar, an empty handle or a pair that cannot
// be widened forces an ANY vector. Example: DECIMAL64 results at scales 2 and 3 are outside
// widerNumeric's list, so they become ANY.
ConstantSP collect(const std::vector<ConstantSP>& results) {
    int type = DT_VOID;
    int scale = 0;
    bool typed = true;
    for (const ConstantSP& r : results) {
        if (r.isNull() || !r->isScalar()) {
            typed = false;
            break;
        }
        if (r->getType() == DT_VOID) continue;
        if (type == DT_VOID) {
            type = r->getType();
            scale = r->getTypeScale();
        } else if (r->getType() != type || r->getTypeScale() != scale) {
            const int wider = widerNumeric(type, r->getType());
            if (wider < 0) {
                typed = false;
                break;
            }
            type = wider;
        }
    }
    const auto n = static_cast<INDEX>(results.size());
    // A typed vector is built only for storage with a fixed layout, decimal or text storage. If
    // any append is refused, the result falls back to ANY, as it does when every result was VOID.
    if (typed && type != DT_VOID && type != DT_FUNCTIONDEF && storageOf(type) != Storage::Other) {
        VectorSP vector = newVector(type, 0, n, scale);
        bool ok = true;
        for (const ConstantSP& r : results) {
            if (!vector->append(r)) {
                ok = false;
                break;
            }
        }
        if (ok) return vector;
    }
    VectorSP any = newVector(DT_ANY, 0, n);
    // Empty handles are replaced by a VOID null, so the ANY vector never holds an empty handle.
    for (const ConstantSP& r : results) any->append(r.isNull() ? newNull(DT_VOID) : r);
    return any;
}

}  // namespace kva::builtins
