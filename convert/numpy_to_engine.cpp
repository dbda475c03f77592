// numpy arrays to engine vectors and matrices: whole-buffer fills by target type.
//
// Numeric, BOOL and temporal arrays never become Python objects per element: numpy casts or
// copies the array once when its layout differs, and the engine vector is filled from the
// contiguous buffer. Values that need rewriting (float overflow, unit scaling, narrowing
// checks) go through scratch chunks so the source array is never touched.
#include <pybind11/numpy.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "convert/appends.h"
#include "convert/container_factory.h"
#include "convert/converter.h"
#include "convert/dtype_hint.h"
#include "convert/frame_import.h"
#include "convert/numpy_convert.h"
#include "convert/numpy_internal.h"
#include "convert/py_objs.h"
#include "kva/core/constant.h"
#include "kva/vector/vector.h"
#include "module/exceptions.h"

namespace py = pybind11;

namespace converter {

namespace {

using pybind_kelvadb::BindDataException;

// Elements per scratch chunk; for example, n = 20000 runs as 8192, 8192 and 3616.
constexpr int SCRATCH = 8192;

std::string textOf(py::handle object) { return py::str(object).cast<std::string>(); }

template <class T>
using Contiguous = py::array_t<T, py::array::c_style | py::array::forcecast>;

// The array as a contiguous buffer of T; numpy casts (unsafely) or copies only when needed.
template <class T>
Contiguous<T> readAs(py::handle array) {
    // The array is borrowed, not stolen, so the caller's reference stays valid. The returned
    // array_t owns any cast copy and must outlive every pointer taken from data().
    return Contiguous<T>(py::reinterpret_borrow<py::object>(array));
}

[[noreturn]] void refuseHint(py::handle dtype, const TypeHint& hint) {
    throw BindDataException("Cannot convert " + textOf(dtype) + " to " + getHelperTypeString(hint));
}

// Used for values that are already read as int64; unsigned 64-bit and floating overflows build
// their own message so the value prints unchanged.
[[noreturn]] void throwOutOfRange(long long value, const TypeHint& hint) {
    throw BindDataException("The value " + std::to_string(value) + " is out of the range of " +
                            getHelperTypeString(hint) + ".");
}

void checkAppended(bool ok, const TypeHint& hint) {
    if (!ok) throw BindDataException("Cannot append values to a Vector of type " + getHelperTypeString(hint) + ".");
}

// Run fn(chunk, count) over scratch copies of at most SCRATCH elements of data.
template <class T, class Fn>
void forEachChunk(const T* data, std::int64_t n, Fn fn) {
    // The scratch buffer is sized to the first chunk only, so an empty array allocates nothing and
    // the loop body never runs.
    std::vector<T> scratch(static_cast<std::size_t>(std::min<std::int64_t>(n, SCRATCH)));
    for (std::int64_t done = 0; done < n; done += SCRATCH) {
        const int count = static_cast<int>(std::min<std::int64_t>(SCRATCH, n - done));
        // Callbacks may rewrite the chunk in place, for example mapping nulls or scaling counts,
        // because they only ever see this copy.
        std::copy(data + done, data + done + count, scratch.data());
        fn(scratch.data(), count);
    }
}

// The representable range of an integral engine type, its null excluded.
bool integralRange(int type, long long& low, long long& high) {
    // Each lower bound is the negated upper bound, so a target's minimum, which this code treats
    // as its null, is never accepted as a value. A false result leaves low and high as the caller
    // set them.
    switch (type) {
        case kva::DT_CHAR: low = -127; high = 127; return true;
        case kva::DT_SHORT: low = -32767; high = 32767; return true;
        case kva::DT_INT:
        case kva::DT_DATE:
        case kva::DT_MONTH:
        case kva::DT_TIME:
        case kva::DT_MINUTE:
        case kva::DT_SECOND:
        case kva::DT_DATETIME:
        case kva::DT_DATEHOUR: low = -INT_MAX; high = INT_MAX; return true;
        case kva::DT_LONG:
        case kva::DT_TIMESTAMP:
        case kva::DT_NANOTIME:
        case kva::DT_NANOTIMESTAMP: low = -LLONG_MAX; high = LLONG_MAX; return true;
        default: return false;
    }
}

// The first character of numpy's dtype.kind, such as 'i' signed, 'u' unsigned, 'b' bool, 'f'
// floating, 'M' datetime64, 'm' timedelta64, 'U' or 'S' text.
char dtypeKind(py::handle dtype) { return dtype.attr("kind").cast<std::string>()[0]; }
int dtypeSize(py::handle dtype) { return dtype.attr("itemsize").cast<int>(); }

// The null of a signed integer source of width bytes, read as int64.
long long sourceNull(int width) {
    // Unsigned sources never reach this; callers use LLONG_MIN for them, a value an unsigned
    // source below 8 bytes cannot produce.
    switch (width) {
        case 1: return -128;
        case 2: return -32768;
        case 4: return INT_MIN;
        default: return LLONG_MIN;
    }
}

// Integer (or bool) arrays into an integral or BOOL vector: same width straight through,
// other widths with the source null mapped to the target null and overflow refused.
kva::ConstantSP fillIntegral(py::handle array, py::handle dtype, const TypeHint& hint, std::int64_t n) {
    kva::VectorSP vector = createVector(hint, 0, n);
    const int type = hint.type;
    const char kind = dtypeKind(dtype);
    const int width = dtypeSize(dtype);
    const int count = static_cast<int>(n);
    // A bool source goes through appendBool whatever the integral target is. An int8 source into
    // BOOL passes its bytes unchanged.
    if (kind == 'b' || type == kva::DT_BOOL) {
        if (kind == 'b' || (kind == 'i' && width == 1)) {
            auto buffer = readAs<std::int8_t>(array);
            checkAppended(appendBool(vector, reinterpret_cast<const char*>(buffer.data()), count), hint);
            return vector;
        }
        if (type == kva::DT_BOOL) {
            // Any nonzero value is true; the source width's null stays null.
            auto buffer = readAs<long long>(array);
            // For example, an int16 array [0, 5, -32768] becomes false, true and the BOOL null
            // (CHAR_MIN).
            const long long null_value = kind == 'i' ? sourceNull(width) : LLONG_MIN;
            forEachChunk(buffer.data(), n, [&](long long* chunk, int c) {
                std::vector<char> bytes(static_cast<std::size_t>(c));
                for (int i = 0; i < c; ++i) bytes[i] = chunk[i] == null_value ? CHAR_MIN : (chunk[i] != 0);
                checkAppended(appendBool(vector, bytes.data(), c), hint);
            });
            return vector;
        }
    }
    // When the source width matches the target, the buffer is appended directly with no null
    // mapping or range check.
    if (kind == 'i') {
        if (width == 1 && type == kva::DT_CHAR) {
            auto b = readAs<std::int8_t>(array);
            checkAppended(vector->appendChar(reinterpret_cast<const char*>(b.data()), count), hint);
            vector->setNullFlag(true);
            vector->hasNull();
            return vector;
        }
        if (width == 2 && type == kva::DT_SHORT) {
            auto b = readAs<short>(array);
            checkAppended(appendShort(vector, b.data(), count), hint);
            return vector;
        }
        if (width == 4 && type == kva::DT_INT) {
            auto b = readAs<int>(array);
            checkAppended(appendInt(vector, b.data(), count), hint);
            return vector;
        }
        if (width == 8 && type == kva::DT_LONG) {
            auto b = readAs<long long>(array);
            checkAppended(appendLong(vector, b.data(), count), hint);
            return vector;
        }
    }
    long long low = 0;
    long long high = 0;
    // The result is ignored here: every type that reaches this point is integral, apart from a
    // BOOL target, which the bool branch above has already handled.
    integralRange(type, low, high);
    // The uint64 values are read unsigned, so values above LLONG_MAX are caught by the check below
    // instead of wrapping on a signed read.
    if (kind == 'u' && width == 8) {
        auto buffer = readAs<std::uint64_t>(array);
        forEachChunk(buffer.data(), n, [&](std::uint64_t* chunk, int c) {
            std::vector<long long> values(static_cast<std::size_t>(c));
            for (int i = 0; i < c; ++i) {
                // Only the upper bound needs checking for unsigned values; for example, uint64 300
                // into CHAR is above 127 and is refused.
                if (chunk[i] > static_cast<std::uint64_t>(high)) {
                    throw BindDataException("The value " + std::to_string(chunk[i]) + " is out of the range of " +
                                            getHelperTypeString(hint) + ".");
                }
                values[i] = static_cast<long long>(chunk[i]);
            }
            checkAppended(appendLong(vector, values.data(), c), hint);
        });
        return vector;
    }
    auto buffer = readAs<long long>(array);
    // For example, int32 -2147483648 is the int32 null and becomes the target's null. The same
    // number in an int64 array is an ordinary value below INT's low bound of -2147483647, so it is
    // refused.
    const long long null_value = kind == 'i' ? sourceNull(width) : LLONG_MIN;
    forEachChunk(buffer.data(), n, [&](long long* chunk, int c) {
        for (int i = 0; i < c; ++i) {
            // Nulls are rewritten in the scratch copy before the range test, so a source null is
            // never reported as out of range.
            if (chunk[i] == null_value) {
                chunk[i] = LLONG_MIN;
            } else if (chunk[i] < low || chunk[i] > high) {
                throwOutOfRange(chunk[i], hint);
            }
        }
        checkAppended(appendLong(vector, chunk, c), hint);
    });
    return vector;
}

// Floating arrays into an integral vector: NaN is null, fractions truncate, overflow raises.
kva::ConstantSP fillIntegralFromFloating(py::handle array, const TypeHint& hint, std::int64_t n) {
    kva::VectorSP vector = createVector(hint, 0, n);
    long long low = 0;
    long long high = 0;
    // A BOOL hint has no integral range; its values are handled before the range test.
    if (!integralRange(hint.type, low, high)) {
        low = 0;
        high = 0;
    }
    auto buffer = readAs<double>(array);
    forEachChunk(buffer.data(), n, [&](double* chunk, int c) {
        std::vector<long long> values(static_cast<std::size_t>(c));
        for (int i = 0; i < c; ++i) {
            const double v = chunk[i];
            if (std::isnan(v)) {
                values[i] = LLONG_MIN;
                continue;
            }
            // BOOL keeps truth only: any nonzero finite value is true, with no range check.
            if (hint.type == kva::DT_BOOL) {
                values[i] = v != 0;
                continue;
            }
            // 2^63 itself does not fit; compare in double before converting.
            if (!(v >= static_cast<double>(low) && v < 9223372036854775808.0 && std::trunc(v) <= static_cast<double>(high))) {
                throw BindDataException("The value " + textOf(py::float_(v)) + " is out of the range of " +
                                        getHelperTypeString(hint) + ".");
            }
            // The cast truncates toward zero; for example, 3.9 becomes 3 and -3.9 becomes -3.
            values[i] = static_cast<long long>(v);
        }
        checkAppended(appendLong(vector, values.data(), c), hint);
    });
    return vector;
}

kva::ConstantSP fillFloat(py::handle array, py::handle dtype, const TypeHint& hint, std::int64_t n) {
    kva::VectorSP vector = createVector(hint, 0, n);
    // float16 and float32 sources are read as float directly; the kind check keeps integer and
    // other dtypes on the double path below.
    if (dtypeKind(dtype) == 'f' && dtypeSize(dtype) <= 4) {
        auto buffer = readAs<float>(array);
        forEachChunk(buffer.data(), n, [&](float* chunk, int c) {
            for (int i = 0; i < c; ++i) {
                // NaN and infinities become -FLT_MAX, the value this file writes as the FLOAT
                // null; the double path below does the same.
                if (std::isnan(chunk[i]) || std::fabs(chunk[i]) > FLT_MAX) chunk[i] = -FLT_MAX;
            }
            checkAppended(appendFloat(vector, chunk, c), hint);
        });
        return vector;
    }
    // Narrowed here rather than by numpy: a value beyond the float range is null, silently.
    auto buffer = readAs<double>(array);
    std::vector<float> scratch(static_cast<std::size_t>(std::min<std::int64_t>(n, SCRATCH)));
    for (std::int64_t done = 0; done < n; done += SCRATCH) {
        const int c = static_cast<int>(std::min<std::int64_t>(SCRATCH, n - done));
        for (int i = 0; i < c; ++i) {
            // This indexes the whole contiguous buffer directly, because the narrowed values go to
            // a float scratch buffer rather than an in-place chunk.
            const double v = buffer.data()[done + i];
            scratch[i] = (std::isnan(v) || std::fabs(v) > FLT_MAX) ? -FLT_MAX : static_cast<float>(v);
        }
        checkAppended(appendFloat(vector, scratch.data(), c), hint);
    }
    return vector;
}

kva::ConstantSP fillDouble(py::handle array, const TypeHint& hint, std::int64_t n) {
    kva::VectorSP vector = createVector(hint, 0, n);
    auto buffer = readAs<double>(array);
    // The engine writes NaN and infinities as the DOUBLE null itself: one append.
    checkAppended(appendDouble(vector, buffer.data(), static_cast<int>(n)), hint);
    return vector;
}

// datetime64 units: the engine type they are natively, and how one count maps to it.
struct TemporalUnit {
    // The engine type a count of this unit is built as before any cast to the hint.
    int natural;
    // Factor that turns one source count into one count of the natural type, such as 1000 for
    // microseconds to nanoseconds.
    long long multiply;
    // Offset added after scaling; only months use a nonzero value.
    long long add;
};

bool temporalUnitOf(py::handle dtype, TemporalUnit& out) {
    if (dtypeKind(dtype) != 'M') return false;
    py::object info = ensurePyObjs().numpyModule.attr("datetime_data")(dtype);
    const std::string unit = info.cast<py::tuple>()[0].cast<std::string>();
    const long long step = info.cast<py::tuple>()[1].cast<long long>();
    // Multiples such as datetime64[10s] return false. fillTemporal then refuses them, because 'M'
    // is none of the kinds its later paths accept.
    if (step != 1) return false;
    // For example, 3 minutes ("m") becomes 180 DATETIME seconds, and 5 microseconds becomes 5000
    // nanoseconds.
    if (unit == "ns") out = {kva::DT_NANOTIMESTAMP, 1, 0};
    else if (unit == "us") out = {kva::DT_NANOTIMESTAMP, 1000, 0};
    else if (unit == "ms") out = {kva::DT_TIMESTAMP, 1, 0};
    else if (unit == "s") out = {kva::DT_DATETIME, 1, 0};
    else if (unit == "m") out = {kva::DT_DATETIME, 60, 0};
    else if (unit == "h") out = {kva::DT_DATEHOUR, 1, 0};
    else if (unit == "D") out = {kva::DT_DATE, 1, 0};
    else if (unit == "M") out = {kva::DT_MONTH, 1, 23640};
    else return false;
    return true;
}

// Counts (NaT or the int64 minimum is null) into a temporal vector of type, scaled and
// range-checked so that no count wraps.
kva::VectorSP fillCounts(const long long* data, std::int64_t n, const TypeHint& type, long long multiply, long long add) {
    kva::VectorSP vector = createVector(type, 0, n);
    long long low = 0;
    long long high = 0;
    integralRange(type.type, low, high);
    // Only targets with the full int64 range and no scaling skip the checks: LONG, TIMESTAMP,
    // NANOTIME and NANOTIMESTAMP.
    const bool plain = multiply == 1 && add == 0 && high == LLONG_MAX;
    if (plain) {
        checkAppended(appendLong(vector, data, static_cast<int>(n)), type);
        return vector;
    }
    forEachChunk(data, n, [&](long long* chunk, int c) {
        for (int i = 0; i < c; ++i) {
            // Nulls skip scaling; without this, the multiplication would overflow and the null
            // would be refused.
            if (chunk[i] == LLONG_MIN) continue;
            long long v = 0;
            // Overflow is tested at each step. For example, 40000000 minutes times 60 is 2.4e9
            // seconds, above INT_MAX, so it is refused for DATETIME.
            if (__builtin_mul_overflow(chunk[i], multiply, &v) || __builtin_add_overflow(v, add, &v) || v < low ||
                v > high) {
                throwOutOfRange(chunk[i], type);
            }
            chunk[i] = v;
        }
        checkAppended(appendLong(vector, chunk, c), type);
    });
    return vector;
}

kva::ConstantSP fillTemporal(py::handle array, py::handle dtype, const TypeHint& hint, std::int64_t n,
                             const VectorInfo& info) {
    TemporalUnit unit{};
    if (temporalUnitOf(dtype, unit)) {
        // The datetime64 values are read as raw int64 counts of their unit; NaT reads as
        // LLONG_MIN, which is the null fillCounts skips.
        auto buffer = readAs<long long>(array.attr("view")("int64"));
        kva::VectorSP vector = fillCounts(buffer.data(), n, TypeHint(unit.natural), unit.multiply, unit.add);
        // The vector is built in the unit's natural type and then cast. For example,
        // datetime64[ms] into DATE builds a TIMESTAMP first.
        return castToHint(vector, hint);
    }
    const char kind = dtypeKind(dtype);
    // Unicode text becomes a STRING vector first, and the engine's cast to the hint does the
    // parsing.
    if (kind == 'U') {
        kva::VectorSP text = createVector(TypeHint(kva::DT_STRING), 0, n);
        appendStringValues(text, array, static_cast<std::uint64_t>(n), 0, info);
        return castToHint(text, hint);
    }
    if (kind == 'f') {
        // NaN is null; finite values are counts of the hinted unit.
        auto buffer = readAs<double>(array);
        std::vector<long long> counts(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i) {
            const double v = buffer.data()[i];
            if (std::isnan(v)) {
                counts[i] = LLONG_MIN;
            } else if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) {
                throw BindDataException("The value " + textOf(py::float_(v)) + " is out of the range of " +
                                        getHelperTypeString(hint) + ".");
            } else {
                counts[i] = static_cast<long long>(v);
            }
        }
        return fillCounts(counts.data(), n, hint, 1, 0);
    }
    // Other kinds, including bytes ('S') and datetime64 units that temporalUnitOf rejects, are
    // refused here.
    if (kind != 'i' && kind != 'u' && kind != 'b' && kind != 'm') refuseHint(dtype, hint);
    // This check must precede the signed read below, where a forced cast would wrap large uint64
    // values into negatives.
    if (kind == 'u' && dtypeSize(dtype) == 8) {
        auto wide = readAs<std::uint64_t>(array);
        for (std::int64_t i = 0; i < n; ++i) {
            if (wide.data()[i] > static_cast<std::uint64_t>(LLONG_MAX)) {
                throw BindDataException("The value " + std::to_string(wide.data()[i]) + " is out of the range of " +
                                        getHelperTypeString(hint) + ".");
            }
        }
    }
    // timedelta64 values are viewed as raw int64 counts with no unit scaling, so each count is
    // taken as a count of the hinted type.
    py::object source = kind == 'm' ? py::reinterpret_borrow<py::object>(array).attr("view")("int64")
                                    : py::reinterpret_borrow<py::object>(array);
    auto buffer = readAs<long long>(source);
    return fillCounts(buffer.data(), n, hint, 1, 0);
}

kva::ConstantSP fillByIteration(py::handle array, const TypeHint& hint, std::int64_t n) {
    // For ANY, each element gets an unknown hint, so each scalar infers its own type instead of
    // being forced to ANY.
    const TypeHint element = hint.type == kva::DT_ANY ? TypeHint::unknown() : hint;
    kva::VectorSP vector = createVector(hint, 0, n);
    std::int64_t position = 0;
    // Iterating the array yields numpy scalars, each converted as an individual Python object.
    for (py::handle item : array) {
        bool ok = false;
        try {
            ok = vector->append(Converter::toScalar(item, element, true));
        } catch (py::error_already_set&) {
            // Both Python and engine failures become the same error naming the element's position,
            // its text and the target type.
            throwValueTypeError(position, textOf(item), getHelperTypeString(hint), VectorInfo::standalone());
        } catch (kva::RuntimeException&) {
            throwValueTypeError(position, textOf(item), getHelperTypeString(hint), VectorInfo::standalone());
        }
        if (!ok) throwValueTypeError(position, textOf(item), getHelperTypeString(hint), VectorInfo::standalone());
        ++position;
    }
    return vector;
}

// Many texts with few distinct values: pandas factorizes them at C speed, the distinct
// texts are converted once, and the engine gathers the symbols by code (-1, a null, gives
// the null symbol).
kva::ConstantSP fillSymbolsByCodes(py::handle array, const TypeHint& hint, std::int64_t n, const VectorInfo& info) {
    PyObjs& objs = ensurePyObjs();
    // Without pandas, every string is converted directly, one at a time.
    if (!objs.pandasModule || objs.pandasModule.is_none()) {
        kva::VectorSP vector = createVector(hint, 0, n);
        appendStringValues(vector, array, static_cast<std::uint64_t>(n), 0, info);
        return vector;
    }
    py::tuple factorized = objs.pandasModule.attr("factorize")(array);
    py::object uniques = factorized[1];
    const auto distinct = static_cast<std::int64_t>(py::len(uniques));
    // Factorizing pays only when values repeat. For example, with n = 2000, 600 distinct texts
    // (2400 > 2000) fall back, while 400 (1600) keep the gather path.
    if (distinct * 4 > n) {
        kva::VectorSP vector = createVector(hint, 0, n);
        appendStringValues(vector, array, static_cast<std::uint64_t>(n), 0, info);
        return vector;
    }
    kva::VectorSP symbols = createVector(hint, 0, distinct);
    // Only the distinct texts are converted, so a bad text fails here once; the fallback reruns on
    // the full column.
    try {
        appendStringValues(symbols, uniques, static_cast<std::uint64_t>(distinct), 0, info);
    } catch (BindDataException&) {
        // The element path names the failing position in the whole column.
        kva::VectorSP vector = createVector(hint, 0, n);
        appendStringValues(vector, array, static_cast<std::uint64_t>(n), 0, info);
        return vector;
    }
    // The factorize codes are read as int64 and used as gather positions into the distinct
    // symbols.
    auto codes = readAs<long long>(factorized[0]);
    kva::VectorSP positions = createVector(TypeHint(kva::DT_LONG), 0, n);
    checkAppended(appendLong(positions, codes.data(), static_cast<int>(n)), TypeHint(kva::DT_LONG));
    kva::ConstantSP result = symbols->get(positions);
    // Any unexpected gather result falls back to the direct path, so the caller always gets a
    // SYMBOL vector of length n.
    if (!result || result->getType() != kva::DT_SYMBOL || result->size() != n) {
        kva::VectorSP vector = createVector(hint, 0, n);
        appendStringValues(vector, array, static_cast<std::uint64_t>(n), 0, info);
        return vector;
    }
    result->setNullFlag(true);
    result->hasNull();
    return result;
}

}  // namespace

// The limit is INT_MAX because the appends below take int counts; every fill casts n to int after
// this check.
void checkElementCount(std::int64_t n) {
    if (n > INT_MAX) {
        throw BindDataException("Cannot convert " + std::to_string(n) +
                                " elements: a Vector holds at most 2147483647 elements.");
    }
}

kva::ConstantSP fillVectorFromArray(py::handle array, const TypeHint& hint, const VectorInfo& info) {
    py::object dtype = array.attr("dtype");
    const auto n = array.attr("size").cast<std::int64_t>();
    checkElementCount(n);
    const char kind = dtypeKind(dtype);
    // The hint picks the fill path, and the numpy dtype kind then picks how that fill reads the
    // buffer.
    switch (hint.type) {
        case kva::DT_BOOL:
        case kva::DT_CHAR:
        case kva::DT_SHORT:
        case kva::DT_INT:
        case kva::DT_LONG:
            if (kind == 'f') return fillIntegralFromFloating(array, hint, n);
            if (kind == 'i' || kind == 'u' || kind == 'b') return fillIntegral(array, dtype, hint, n);
            // Text and temporal sources are never read as integers. Any other kind takes
            // fillIntegral's int64 read, where numpy's forced cast decides the result.
            if (kind == 'U' || kind == 'S' || kind == 'M' || kind == 'm') refuseHint(dtype, hint);
            return fillIntegral(array, dtype, hint, n);
        case kva::DT_FLOAT: return fillFloat(array, dtype, hint, n);
        case kva::DT_DOUBLE: return fillDouble(array, hint, n);
        case kva::DT_DATE:
        case kva::DT_MONTH:
        case kva::DT_TIME:
        case kva::DT_MINUTE:
        case kva::DT_SECOND:
        case kva::DT_DATETIME:
        case kva::DT_TIMESTAMP:
        case kva::DT_NANOTIME:
        case kva::DT_NANOTIMESTAMP:
        case kva::DT_DATEHOUR: return fillTemporal(array, dtype, hint, n, info);
        case kva::DT_SYMBOL:
            // From 1024 elements up, symbols go through the factorize path; shorter columns are
            // appended one at a time.
            if (n >= 1024) return fillSymbolsByCodes(array, hint, n, info);
            [[fallthrough]];
        case kva::DT_STRING:
        case kva::DT_UUID:
        case kva::DT_IPADDR:
        case kva::DT_INT128: {
            kva::VectorSP vector = createVector(hint, 0, n);
            appendStringValues(vector, array, static_cast<std::uint64_t>(n), 0, info);
            return vector;
        }
        case kva::DT_BLOB: {
            // BLOB is created at full size and its values are set by position rather than
            // appended.
            kva::VectorSP vector = createVector(hint, n, n);
            setStringValues(vector, array, static_cast<std::uint64_t>(n), 0, info);
            return vector;
        }
        // Decimal and ANY targets have no buffer fill and go element by element.
        case kva::DT_ANY:
        case kva::DT_DECIMAL32:
        case kva::DT_DECIMAL64:
        case kva::DT_DECIMAL128: return fillByIteration(array, hint, n);
        default: refuseHint(dtype, hint);
    }
}

// Fills a 1-D array. Hints are resolved in a fixed order: object dtypes keep the given hint, an
// unknown hint takes the dtype's type, and array hints are refused.
kva::ConstantSP ndarrayToVector(py::handle array, const TypeHint& given, CreationKind kind, const VectorInfo& info) {
    PyObjs& objs = ensurePyObjs();
    // Arrays the threaded fills read without Python code; they give what follows would.
    if (kva::ConstantSP filled = fillAlone(array, given, true)) return filled;
    py::object dtype = array.attr("dtype");
    const auto n = array.attr("size").cast<std::int64_t>();
    checkElementCount(n);
    // Non-native byte order is converted once to a native copy and the call repeats, so the fills
    // below only see native buffers.
    if (!dtype.attr("isnative").cast<bool>()) {
        // Byte-swapped input: read by value in the native order.
        py::object native = dtype.attr("newbyteorder")("=");
        return ndarrayToVector(array.attr("astype")(native), given, kind, info);
    }
    // Object dtype is tested before inference and keeps the caller's hint and creation kind.
    if (dtype.equal(objs.npObjectDtype)) return createAsVector(array, given, static_cast<std::uint64_t>(n), kind, info);
    TypeHint hint = given;
    if (hint.isUnknown()) {
        bool is_arrow = false;
        bool is_extension = false;
        hint = numpyDtypeToTypeHint(dtype, is_arrow, is_extension, false);
    }
    // An ANY inferred from a non-object dtype cannot make an array vector.
    if (hint.type == kva::DT_ANY && kind == CreationKind::ARRAY_VECTOR) {
        throw BindDataException("Cannot create an ArrayVector with mixing incompatible types.");
    }
    if (hint.isArray()) {
        if (kind == CreationKind::ARRAY_VECTOR) {
            throw BindDataException("To create an ArrayVector from numpy.ndarray, dtype must be 'object'.");
        }
        throw BindDataException("Vector types cannot be specified as arrays (e.g., BOOL[], INT[]).");
    }
    // A dtype inferred as object goes element by element with an unknown hint, so each value
    // infers its own type.
    if (hint.type == HT_OBJECT) return createAsVector(array, TypeHint::unknown(), static_cast<std::uint64_t>(n), kind, info);
    return fillVectorFromArray(array, hint, info);
}

kva::ConstantSP ndarrayToVectorOrMatrix(py::handle input, const TypeHint& hint, CreationKind kind, ShapeRequest shape) {
    PyObjs& objs = ensurePyObjs();
    py::object array = py::reinterpret_borrow<py::object>(input);
    const int dimensions = array.attr("ndim").cast<int>();
    if (dimensions > 2) {
        throw BindDataException("Cannot create a Matrix from the given numpy.ndarray with dimension greater than 2.");
    }
    if (dimensions == 0) {
        if (shape != ShapeRequest::ANY_SHAPE) {
            throw BindDataException("Cannot convert a 0-dimensional numpy.ndarray to a Vector or Matrix.");
        }
        return Converter::toScalar(array[py::tuple()], hint, false);
    }
    if (dimensions == 2 && shape == ShapeRequest::VECTOR) {
        throw BindDataException("Cannot create a Vector from numpy.ndarray with dimension greater than 1.");
    }
    // numpy.matrix becomes a plain ndarray before any reshape or transpose, so the steps below
    // work on an ndarray.
    if (objs.matrixType && py::isinstance(array, objs.matrixType)) array = objs.numpyModule.attr("asarray")(array);
    if (dimensions == 1) {
        // A 1-D array requested as a matrix is handed to createAsMatrix.
        if (shape == ShapeRequest::MATRIX) return createAsMatrix(array, hint);
        return ndarrayToVector(array, hint, kind, VectorInfo::standalone());
    }
    py::tuple extents = array.attr("shape");
    const auto rows = extents[0].cast<std::int64_t>();
    const auto columns = extents[1].cast<std::int64_t>();
    // The count is checked before the zero test, so an oversized shape is reported as too many
    // elements.
    checkElementCount(rows * columns);
    if (rows == 0 || columns == 0) throw BindDataException("Cannot create a Matrix with 0 rows or 0 columns.");
    // Row-major numpy to the engine's column-major cells: list the elements column by column.
    py::object flat = array.attr("transpose")().attr("reshape")(rows * columns);
    // For example, [[1,2,3],[4,5,6]] transposes and flattens to [1,4,2,5,3,6]; each consecutive
    // pair of values is one column of the engine matrix.
    kva::ConstantSP vector = ndarrayToVector(flat, hint, CreationKind::VECTOR, VectorInfo::standalone());
    // An ANY result means the elements had no common type, which a matrix cannot hold.
    if (isAnyType(vector)) throw BindDataException("Cannot create a Matrix with mixing incompatible types.");
    // The matrix gets the numpy column count as its columns and the numpy row count as its rows.
    return createMatrixFromVector(vector, columns, rows);
}

}  // namespace converter
