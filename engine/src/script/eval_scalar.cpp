// Scalar fast paths: operators on two fixed-width scalars without whole-value dispatch, and
// in-place reuse of uniquely held scalars.
//
// Two levels. INT, LONG and DOUBLE operands of arithmetic and comparisons are computed here
// directly, following the kernels' element rules (wrapping integers, floor division and a
// modulo with the divisor's sign, null for division by zero and for non-finite floating
// results, null in null out, comparisons ordering the null first); the result type comes
// from kernel::resultType. Other fixed-width scalars go through the kernel over one
// element. The evaluator tests check both levels against the whole-value operators.
#include <atomic>
#include <cmath>
#include <type_traits>
#include <typeinfo>

#include "eval_internal.h"
#include "kva/core/scalar.h"

namespace kva::eval {

namespace {

// Physical width each value is read and written in. None marks a type this file does not handle,
// and readRaw, storeScalar and both kernel paths then decline.
enum class Storage : std::uint8_t { None, Char, Short, Int, Long, Float, Double };

// BOOL shares Char storage. Temporal types share Int or Long storage by their width, so a DATE is
// read and written as a plain int. Any type not listed maps to None.
Storage storageOf(int type) {
    switch (type) {
        case DT_BOOL: case DT_CHAR: return Storage::Char;
        case DT_SHORT: return Storage::Short;
        case DT_INT: case DT_DATE: case DT_MONTH: case DT_TIME: case DT_MINUTE: case DT_SECOND: case DT_DATETIME:
        case DT_DATEHOUR: return Storage::Int;
        case DT_LONG: case DT_TIMESTAMP: case DT_NANOTIME: case DT_NANOTIMESTAMP: return Storage::Long;
        case DT_FLOAT: return Storage::Float;
        case DT_DOUBLE: return Storage::Double;
        default: return Storage::None;
    }
}

// One buffer wide enough for any storage. Kernel operands point at it, and makeScalar and
// storeScalar read the member that storageOf picks for the type, so whoever fills it must write
// that same member.
union Raw {
    char c;
    short s;
    int i;
    long long l;
    float f;
    double d;
};

// Read a scalar's value in its storage type; answers whether it is null.
bool readRaw(const Constant& value, DATA_TYPE type, Storage storage, Raw& raw) {
    // The answer becomes the operand's may_have_null flag. None answers true, but callers reject
    // None storage before calling.
    switch (storage) {
        case Storage::Char:
            // BOOL is read with getBool into the char slot and tested against CHAR_NULL like CHAR.
            raw.c = type == DT_BOOL ? value.getBool() : value.getChar();
            return raw.c == CHAR_NULL;
        case Storage::Short: raw.s = value.getShort(); return raw.s == SHORT_NULL;
        case Storage::Int: raw.i = value.getInt(); return raw.i == INT_NULL;
        case Storage::Long: raw.l = value.getLong(); return raw.l == LONG_NULL;
        case Storage::Float: raw.f = value.getFloat(); return raw.f == FLOAT_NULL;
        case Storage::Double: raw.d = value.getDouble(); return raw.d == DOUBLE_NULL;
        case Storage::None: break;
    }
    return true;
}

// The class each fixed-width type's scalars are made with; reuse needs the exact class, so
// that a subclass with more state (a named integer) is never overwritten.
const std::type_info* exactClass(int type) {
    // Returns nullptr for types that are not fixed-width scalars, which makes storeScalar decline.
    switch (type) {
        case DT_BOOL: return &typeid(Bool);
        case DT_CHAR: return &typeid(Char);
        case DT_SHORT: return &typeid(Short);
        case DT_INT: return &typeid(Int);
        case DT_LONG: return &typeid(Long);
        case DT_FLOAT: return &typeid(Float);
        case DT_DOUBLE: return &typeid(Double);
        case DT_DATE: return &typeid(Date);
        case DT_MONTH: return &typeid(Month);
        case DT_TIME: return &typeid(Time);
        case DT_MINUTE: return &typeid(Minute);
        case DT_SECOND: return &typeid(Second);
        case DT_DATETIME: return &typeid(DateTime);
        case DT_DATEHOUR: return &typeid(DateHour);
        case DT_TIMESTAMP: return &typeid(Timestamp);
        case DT_NANOTIME: return &typeid(NanoTime);
        case DT_NANOTIMESTAMP: return &typeid(NanoTimestamp);
        default: return nullptr;
    }
}

// Infinities and NaN become DOUBLE_NULL; for example 1e308 * 10 gives infinity and is stored as
// null. Only storeScalar's Double case applies it.
double finiteOrNull(double v) { return std::isfinite(v) ? v : DOUBLE_NULL; }

// Direct arithmetic on INT, LONG and DOUBLE.

enum class Kind : std::uint8_t { Int, Long, Double, Other };

// Only the exact types INT, LONG and DOUBLE map here, so DATE or TIMESTAMP operands take the
// kernel path. The order Int < Long < Double is what std::max in directBinary relies on.
Kind kindOf(DATA_TYPE type) {
    switch (type) {
        case DT_INT: return Kind::Int;
        case DT_LONG: return Kind::Long;
        case DT_DOUBLE: return Kind::Double;
        default: return Kind::Other;
    }
}

template <class T>
constexpr T nullOf() {
    if constexpr (std::is_same_v<T, int>) return INT_NULL;
    else if constexpr (std::is_same_v<T, long long>) return LONG_NULL;
    else return DOUBLE_NULL;
}

template <class T>
bool isNullOf(T v) {
    // A NaN double counts as null as well, so NaN operands give a null result.
    if constexpr (std::is_same_v<T, double>) return v == DOUBLE_NULL || v != v;
    else return v == nullOf<T>();
}

// Works on the unsigned twin so that overflow wraps instead of being undefined; INT_MAX + 1 gives
// INT_MIN. Every op other than Add and Sub is treated as Mul, so only those three may be passed.
template <class T>
T wrapping(kernel::BinaryOp op, T x, T y) {
    using U = std::make_unsigned_t<T>;
    const U a = static_cast<U>(x), b = static_cast<U>(y);
    switch (op) {
        case kernel::BinaryOp::Add: return static_cast<T>(a + b);
        case kernel::BinaryOp::Sub: return static_cast<T>(a - b);
        default: return static_cast<T>(a * b);
    }
}

// One arithmetic result; false when the operation is not one this level computes.
template <class T>
bool arithmetic(kernel::BinaryOp op, T x, T y, T& out) {
    // Null in, null out for the six arithmetic ops. Any other op answers false so the caller goes
    // on to the kernel path.
    if (isNullOf(x) || isNullOf(y)) {
        out = nullOf<T>();
        switch (op) {
            case kernel::BinaryOp::Add: case kernel::BinaryOp::Sub: case kernel::BinaryOp::Mul:
            case kernel::BinaryOp::Divide: case kernel::BinaryOp::Mod: case kernel::BinaryOp::Ratio: return true;
            default: return false;
        }
    }
    if constexpr (std::is_same_v<T, double>) {
        double r;
        switch (op) {
            case kernel::BinaryOp::Add: r = x + y; break;
            case kernel::BinaryOp::Sub: r = x - y; break;
            case kernel::BinaryOp::Mul: r = x * y; break;
            case kernel::BinaryOp::Ratio:
                // A zero divisor gives null before the division can produce an infinity or NaN.
                if (y == 0) return out = DOUBLE_NULL, true;
                r = x / y;
                break;
            case kernel::BinaryOp::Divide:
                if (y == 0) return out = DOUBLE_NULL, true;
                // Floor division: -7.0 / 2 = -3.5 becomes -4.
                r = std::floor(x / y);
                break;
            case kernel::BinaryOp::Mod:
                if (y == 0) return out = DOUBLE_NULL, true;
                r = std::fmod(x, y);
                // The result takes the divisor's sign: fmod(-7, 2) is -1, the signs differ, and
                // adding 2 gives 1.
                if (r != 0 && ((r < 0) != (y < 0))) r += y;
                break;
            default: return false;
        }
        // Both comparisons fail for NaN and for infinities, so any non-finite result becomes null.
        out = (r >= -DBL_MAX && r <= DBL_MAX) ? r : DOUBLE_NULL;
        return true;
    } else {
        switch (op) {
            case kernel::BinaryOp::Add: case kernel::BinaryOp::Sub: case kernel::BinaryOp::Mul:
                out = wrapping(op, x, y);
                return true;
            case kernel::BinaryOp::Divide: {
                if (y == 0) return out = nullOf<T>(), true;
                // x / -1 overflows for the most negative value. Computing 0 - x with wrapping
                // gives the same answer for every other x and never traps.
                if (y == -1) return out = wrapping(kernel::BinaryOp::Sub, T(0), x), true;
                T q = x / y;
                // C++ truncates toward zero: -7 / 2 is -3 with remainder -1. The remainder is
                // nonzero and the signs differ, so q becomes -4, the floor.
                if ((x % y != 0) && ((x < 0) != (y < 0))) --q;
                out = q;
                return true;
            }
            case kernel::BinaryOp::Mod: {
                if (y == 0) return out = nullOf<T>(), true;
                // Any x modulo -1 is 0, and this avoids the overflowing x % -1 for the most
                // negative value.
                if (y == -1) return out = 0, true;
                T r = x % y;
                // Moves the remainder to the divisor's sign: -7 % 2 is -1 and becomes 1; 7 % -2 is
                // 1 and becomes -1.
                if (r != 0 && ((r < 0) != (y < 0))) r += y;
                out = r;
                return true;
            }
            default: return false;
        }
    }
}

// Comparisons need no null test: every null is the smallest value of its type.
template <class T>
bool comparison(kernel::BinaryOp op, T x, T y, char& out) {
    // The result is 0 or 1 in a char, which is the form boolConstant takes. Two equal null
    // sentinels compare equal.
    switch (op) {
        case kernel::BinaryOp::Lt: out = x < y; return true;
        case kernel::BinaryOp::Le: out = x <= y; return true;
        case kernel::BinaryOp::Gt: out = x > y; return true;
        case kernel::BinaryOp::Ge: out = x >= y; return true;
        case kernel::BinaryOp::Eq: out = x == y; return true;
        case kernel::BinaryOp::Ne: out = x != y; return true;
        default: return false;
    }
}

// Must list the same ops that comparison accepts. directBinary uses it to choose between the BOOL
// path and the arithmetic path.
bool isComparison(kernel::BinaryOp op) {
    switch (op) {
        case kernel::BinaryOp::Lt: case kernel::BinaryOp::Le: case kernel::BinaryOp::Gt: case kernel::BinaryOp::Ge:
        case kernel::BinaryOp::Eq: case kernel::BinaryOp::Ne: return true;
        default: return false;
    }
}

// Sizes the cache so that every op up to Or has its own row.
constexpr int OP_COUNT = static_cast<int>(kernel::BinaryOp::Or) + 1;

// kernel::resultType for the INT/LONG/DOUBLE pairs, asked once each: -2 not yet known, -1
// refused.
DATA_TYPE cachedResultType(kernel::BinaryOp op, Kind a, Kind b, DATA_TYPE ta, DATA_TYPE tb) {
    // A slot holds resultType + 1, so the zero-initialised value means not yet asked and a
    // negative value means refused. Kinds index 0..2 only; a kind here stands for exactly one
    // type, so the kind pair fixes ta and tb. A race between threads only repeats the resultType
    // call.
    static std::atomic<int> cache[OP_COUNT][3][3] = {};
    std::atomic<int>& slot = cache[static_cast<int>(op)][static_cast<int>(a)][static_cast<int>(b)];
    int known = slot.load(std::memory_order_relaxed);
    if (known == 0) {
        try {
            known = static_cast<int>(kernel::resultType(op, ta, tb)) + 1;
        } catch (const std::exception&) {
            known = -1;
        }
        slot.store(known, std::memory_order_relaxed);
    }
    // A refused pair gives DT_VOID. That fails both the DT_BOOL test and the kindOf test in
    // directBinary, so the pair falls through to the kernel path.
    return known < 0 ? DT_VOID : static_cast<DATA_TYPE>(known - 1);
}

template <class T>
T valueAs(const Constant& c) {
    // Reads the operand converted to the computation type; for example, an INT compared with a
    // DOUBLE is read with getDouble.
    if constexpr (std::is_same_v<T, int>) return c.getInt();
    else if constexpr (std::is_same_v<T, long long>) return c.getLong();
    else return c.getDouble();
}

template <class T>
bool finish(DATA_TYPE rt, T value, ConstantSP& result, ConstantSP* reuse) {
    if (reuse && storeScalar(*reuse, rt, &value)) {
        result = *reuse;
        return true;
    }
    result = makeScalar(rt, &value);
    return true;
}

template <class T>
bool computeAs(kernel::BinaryOp op, const Constant& a, const Constant& b, DATA_TYPE rt, ConstantSP& result,
               ConstantSP* reuse) {
    const T x = valueAs<T>(a);
    const T y = valueAs<T>(b);
    // Comparison results always come from the shared boolConstant values and never from reuse.
    if (rt == DT_BOOL) {
        char out;
        if (!comparison(op, x, y, out)) return false;
        result = boolConstant(out);
        return true;
    }
    T out;
    if (!arithmetic(op, x, y, out)) return false;
    return finish(rt, out, result, reuse);
}

bool kernelScalarBinary(kernel::BinaryOp op, const Constant& a, const Constant& b, ConstantSP& result,
                        ConstantSP* reuse);

// Answers false without touching result whenever it does not compute the pair, leaving that to
// kernelScalarBinary.
bool directBinary(kernel::BinaryOp op, const Constant& a, const Constant& b, ConstantSP& result, ConstantSP* reuse) {
    const DATA_TYPE ta = a.getType();
    const DATA_TYPE tb = b.getType();
    const Kind ka = kindOf(ta);
    const Kind kb = kindOf(tb);
    if (ka == Kind::Other || kb == Kind::Other || !a.isScalar() || !b.isScalar()) return false;
    const DATA_TYPE rt = cachedResultType(op, ka, kb, ta, tb);
    Kind compute;
    if (isComparison(op)) {
        if (rt != DT_BOOL) return false;
        // Comparisons run in the wider operand kind: INT against LONG compares as long long, and
        // INT against DOUBLE compares as double.
        compute = std::max(ka, kb);
    } else {
        // Arithmetic runs in the result type's kind, so INT + DOUBLE with a DOUBLE result computes
        // in double. A result type outside the three kinds declines.
        compute = kindOf(rt);
        if (compute == Kind::Other) return false;
    }
    switch (compute) {
        case Kind::Int: return computeAs<int>(op, a, b, rt, result, reuse);
        case Kind::Long: return computeAs<long long>(op, a, b, rt, result, reuse);
        case Kind::Double: return computeAs<double>(op, a, b, rt, result, reuse);
        case Kind::Other: break;
    }
    return false;
}

}  // namespace

// Any nonzero, non-null char maps to true; 5 gives constants[1].
const ConstantSP& boolConstant(char value) {
    // Shared and never freed: values outlive static destruction in other libraries. They
    // are never changed in place because more than one holder references them.
    static ConstantSP* constants = [] {
        auto* c = new ConstantSP[3];
        c[0] = ConstantSP(new Bool(0));
        c[1] = ConstantSP(new Bool(1));
        c[2] = ConstantSP(new Bool(CHAR_NULL));
        return c;
    }();
    // Null is tested first so that it is never read as true or false.
    if (value == CHAR_NULL) return constants[2];
    return constants[value ? 1 : 0];
}

const ConstantSP& nothing() { return Expression::void_; }

// raw must point at a Raw whose member matches storageOf(type). BOOL returns a shared constant,
// every other handled type allocates a new scalar, and any other type throws.
ConstantSP makeScalar(DATA_TYPE type, const void* raw) {
    const Raw& r = *static_cast<const Raw*>(raw);
    switch (type) {
        case DT_BOOL: return boolConstant(r.c);
        case DT_CHAR: return ConstantSP(new Char(r.c));
        case DT_SHORT: return ConstantSP(new Short(r.s));
        case DT_INT: return ConstantSP(new Int(r.i));
        case DT_LONG: return ConstantSP(new Long(r.l));
        case DT_FLOAT: return ConstantSP(new Float(r.f));
        case DT_DOUBLE: return ConstantSP(new Double(r.d));
        case DT_DATE: return ConstantSP(new Date(r.i));
        case DT_MONTH: return ConstantSP(new Month(r.i));
        case DT_TIME: return ConstantSP(new Time(r.i));
        case DT_MINUTE: return ConstantSP(new Minute(r.i));
        case DT_SECOND: return ConstantSP(new Second(r.i));
        case DT_DATETIME: return ConstantSP(new DateTime(r.i));
        case DT_DATEHOUR: return ConstantSP(new DateHour(r.i));
        case DT_TIMESTAMP: return ConstantSP(new Timestamp(r.l));
        case DT_NANOTIME: return ConstantSP(new NanoTime(r.l));
        case DT_NANOTIMESTAMP: return ConstantSP(new NanoTimestamp(r.l));
        default: break;
    }
    throw RuntimeException("Cannot make a scalar of type " + Util::getDataTypeString(type));
}

bool storeScalar(ConstantSP& target, DATA_TYPE type, const void* raw) {
    // A target held elsewhere (count not 1) is never changed, since other holders would see the
    // new value. An empty target or one of a different type is also refused.
    if (!target || target.count() != 1 || target->getType() != type) return false;
    const std::type_info* cls = exactClass(type);
    // BOOL is refused because bool scalars are the shared boolConstant values. The exact-class
    // test is what makes the AbstractScalar casts below valid.
    if (!cls || typeid(*target) != *cls || type == DT_BOOL) return false;
    const Raw& r = *static_cast<const Raw*>(raw);
    Constant* c = target.get();
    switch (storageOf(type)) {
        case Storage::Char: static_cast<AbstractScalar<char>*>(c)->setRawValue(r.c); return true;
        case Storage::Short: static_cast<AbstractScalar<short>*>(c)->setRawValue(r.s); return true;
        case Storage::Int: static_cast<AbstractScalar<int>*>(c)->setRawValue(r.i); return true;
        case Storage::Long: static_cast<AbstractScalar<long long>*>(c)->setRawValue(r.l); return true;
        case Storage::Float: static_cast<AbstractScalar<float>*>(c)->setRawValue(r.f); return true;
        case Storage::Double:
            static_cast<AbstractScalar<double>*>(c)->setRawValue(finiteOrNull(r.d));
            return true;
        case Storage::None: break;
    }
    return false;
}

// Both operands must be scalars. The direct INT/LONG/DOUBLE level is tried first, then the kernel
// over one element. When the answer is false, result is unchanged and the caller uses the
// whole-value operator.
bool scalarBinary(kernel::BinaryOp op, const Constant& a, const Constant& b, ConstantSP& result, ConstantSP* reuse) {
    if (!a.isScalar() || !b.isScalar()) return false;
    if (directBinary(op, a, b, result, reuse)) return true;
    return kernelScalarBinary(op, a, b, result, reuse);
}

namespace {

// One element through the kernel: every fixed-width type the kernels take.
bool kernelScalarBinary(kernel::BinaryOp op, const Constant& a, const Constant& b, ConstantSP& result,
                        ConstantSP* reuse) {
    const DATA_TYPE ta = a.getType();
    const DATA_TYPE tb = b.getType();
    const Storage sa = storageOf(ta);
    const Storage sb = storageOf(tb);
    if (sa == Storage::None || sb == Storage::None) return false;
    DATA_TYPE rt;
    // A type pair the kernel refuses declines here instead of propagating the exception.
    try {
        rt = kernel::resultType(op, ta, tb);
    } catch (const std::exception&) {
        return false;
    }
    if (storageOf(rt) == Storage::None) return false;
    Raw ra, rb, out;
    // Zeroing all eight bytes means a narrower result leaves no stale bytes in the rest of the
    // union.
    out.l = 0;
    kernel::Operand oa, ob;
    oa.type = ta;
    oa.data = &ra;
    oa.scalar = true;
    // may_have_null is true exactly when the operand holds its null sentinel.
    oa.may_have_null = readRaw(a, ta, sa, ra);
    ob.type = tb;
    ob.data = &rb;
    ob.scalar = true;
    ob.may_have_null = readRaw(b, tb, sb, rb);
    bool has_null = false;
    // The kernel writes one element of type rt into out. A null result is carried by out's own
    // sentinel.
    kernel::evalBinary(op, oa, ob, 1, rt, &out, has_null);
    if (reuse && storeScalar(*reuse, rt, &out)) {
        result = *reuse;
        return true;
    }
    result = makeScalar(rt, &out);
    return true;
}

}  // namespace

// Same steps as the binary kernel path over one operand, without reuse, so the result is always a
// new scalar or a shared bool.
bool scalarUnary(kernel::UnaryOp op, const Constant& a, ConstantSP& result) {
    if (!a.isScalar()) return false;
    const DATA_TYPE ta = a.getType();
    const Storage sa = storageOf(ta);
    if (sa == Storage::None) return false;
    DATA_TYPE rt;
    try {
        rt = kernel::resultType(op, ta);
    } catch (const std::exception&) {
        return false;
    }
    if (storageOf(rt) == Storage::None) return false;
    Raw ra, out;
    out.l = 0;
    kernel::Operand oa;
    oa.type = ta;
    oa.data = &ra;
    oa.scalar = true;
    oa.may_have_null = readRaw(a, ta, sa, ra);
    bool has_null = false;
    kernel::evalUnary(op, oa, 1, rt, &out, has_null);
    result = makeScalar(rt, &out);
    return true;
}

// No reuse target is passed, so the fast path always yields a new or shared scalar. heap is used
// only by the whole-value fallback.
ConstantSP operate(kernel::BinaryOp op, Heap* heap, const ConstantSP& a, const ConstantSP& b) {
    ConstantSP result;
    if (scalarBinary(op, *a, *b, result)) return result;
    return kernel::applyBinary(op, heap, a, b);
}

// Tries the one-element unary path first; applyUnary handles everything it declines.
ConstantSP operate(kernel::UnaryOp op, Heap* heap, const ConstantSP& a) {
    ConstantSP result;
    if (scalarUnary(op, *a, result)) return result;
    return kernel::applyUnary(op, heap, a);
}

}  // namespace kva::eval
