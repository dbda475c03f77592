// Operator plans (type promotion), the kernel table, operand reads and the chunk drivers.
#include <memory>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "kernels_inline.h"
#include "kva/core/constant.h"
#include "kva/core/decimal_math.h"
#include "kva/core/exceptions.h"
#include "kva/core/temporal.h"
#include "kva/core/util.h"
#include "ops_internal.h"

namespace kva::kernel {

namespace detail {

// Raised by the decimal rescale when it overflows and does not saturate; the operation name goes
// into the message.
void throwDecimalOverflow(const char* operation) {
    throw RuntimeException(std::string("Decimal overflow in ") + operation);
}

std::string typeName(int type) { return Util::getDataTypeString(type); }

// Sets, dictionaries and tables are named by their form. Every other form is named by its data
// type.
std::string valueTypeName(const Constant& value) {
    switch (value.getForm()) {
        case DF_SET: return "SET";
        case DF_DICTIONARY: return "DICTIONARY";
        case DF_TABLE: return "TABLE";
        default: return typeName(value.getType());
    }
}

// Both overloads throw IncompatibleTypeException. This one names two operand types; the next names
// a single type, for unary operators.
void throwIncompatible(const char* operation, const std::string& a, const std::string& b) {
    throw IncompatibleTypeException(std::string("Incompatible operand types for ") + operation + ": " + a + " and " +
                                    b);
}

void throwIncompatible(const char* operation, const std::string& a) {
    throw IncompatibleTypeException(std::string("Incompatible operand type for ") + operation + ": " + a);
}

// Bytes per element of a store. slice uses it to step through operand data, and the drivers use it
// as the output stride. Str holds a string_view rather than the string, and None gives 0.
int storeSize(Store store) {
    switch (store) {
        case Store::Char: return 1;
        case Store::Short: return 2;
        case Store::Int: return 4;
        case Store::Long: return 8;
        case Store::Float: return 4;
        case Store::Double: return 8;
        case Store::I128: return 16;
        case Store::Str: return static_cast<int>(sizeof(std::string_view));
        case Store::B16: return 16;
        default: return 0;
    }
}

// Maps a data type to how its elements are laid out. Temporal types share the Int or Long store by
// width, decimals go by width, literals become string views and the 16-byte types use B16.
// Unlisted types give None, which isChunkOperand rejects.
Store storeOf(DATA_TYPE type) {
    switch (type) {
        case DT_BOOL:
        case DT_CHAR: return Store::Char;
        case DT_SHORT: return Store::Short;
        case DT_INT:
        case DT_DATE:
        case DT_MONTH:
        case DT_TIME:
        case DT_MINUTE:
        case DT_SECOND:
        case DT_DATETIME:
        case DT_DATEHOUR:
        case DT_DECIMAL32: return Store::Int;
        case DT_LONG:
        case DT_TIMESTAMP:
        case DT_NANOTIME:
        case DT_NANOTIMESTAMP:
        case DT_DECIMAL64: return Store::Long;
        case DT_FLOAT: return Store::Float;
        case DT_DOUBLE: return Store::Double;
        case DT_DECIMAL128: return Store::I128;
        case DT_STRING:
        case DT_SYMBOL:
        case DT_BLOB: return Store::Str;
        case DT_UUID:
        case DT_INT128:
        case DT_IPADDR: return Store::B16;
        default: return Store::None;
    }
}

namespace {

// isIntegral is a range test, so it covers every type whose enum value lies from DT_BOOL to
// DT_LONG.
bool isIntegral(DATA_TYPE t) { return t >= DT_BOOL && t <= DT_LONG; }
bool isFloating(DATA_TYPE t) { return t == DT_FLOAT || t == DT_DOUBLE; }
bool isNumeric(DATA_TYPE t) { return isIntegral(t) || isFloating(t) || isDecimalType(t); }
bool isLiteral(DATA_TYPE t) { return t == DT_STRING || t == DT_SYMBOL || t == DT_BLOB; }
bool isB16(DATA_TYPE t) { return t == DT_UUID || t == DT_INT128 || t == DT_IPADDR; }
bool isTemporalType(DATA_TYPE t) { return temporal::isTemporal(t); }

// LONG wins; any other pair widens to INT, so CHAR with SHORT gives INT.
DATA_TYPE intResult(DATA_TYPE a, DATA_TYPE b) { return a == DT_LONG || b == DT_LONG ? DT_LONG : DT_INT; }

// As numpy: FLOAT stays FLOAT with FLOAT and the integers narrower than INT.
DATA_TYPE floatResult(DATA_TYPE a, DATA_TYPE b) {
    // For example, FLOAT with SHORT gives FLOAT, FLOAT with INT gives DOUBLE, and DOUBLE with
    // anything gives DOUBLE.
    auto narrow = [](DATA_TYPE t) { return t == DT_FLOAT || t == DT_BOOL || t == DT_CHAR || t == DT_SHORT; };
    return narrow(a) && narrow(b) ? DT_FLOAT : DT_DOUBLE;
}

// Width in bytes, used to choose a decimal result type. LONG counts as 8, so DECIMAL32 with LONG
// yields DECIMAL64; INT and every other type count as 4.
int decimalWidth(DATA_TYPE t) {
    switch (t) {
        case DT_DECIMAL32: return 4;
        case DT_DECIMAL64:
        case DT_LONG: return 8;
        case DT_DECIMAL128: return 16;
        default: return 4;
    }
}

// Any width other than 4 or 8 yields DECIMAL128.
DATA_TYPE decimalOfWidth(int width) {
    return width == 4 ? DT_DECIMAL32 : width == 8 ? DT_DECIMAL64 : DT_DECIMAL128;
}

// Resolution rank of the temporal types: a higher rank is a finer unit.
int temporalRank(DATA_TYPE t) {
    // DATETIME and SECOND share rank 4, and TIMESTAMP and TIME share rank 5. Any type not listed
    // falls to 6.
    switch (t) {
        case DT_MONTH: return 0;
        case DT_DATE: return 1;
        case DT_DATEHOUR: return 2;
        case DT_MINUTE: return 3;
        case DT_DATETIME:
        case DT_SECOND: return 4;
        case DT_TIMESTAMP:
        case DT_TIME: return 5;
        default: return 6;  // NANOTIME, NANOTIMESTAMP
    }
}

// A side with only its store set; every other field keeps its default.
Side plain(Store s) {
    Side side;
    side.store = s;
    return side;
}

// An operand side rescaled into an i128 at the given scale. saturate decides whether toDecimal
// clamps or throws when it overflows.
Side decimalSide(int scale, bool saturate) {
    Side side;
    side.store = Store::I128;
    side.scale = scale;
    side.saturate = saturate;
    return side;
}

// An operand side reduced by truthRun to truth values in the Char store, as used by not, and, and
// or.
Side truthSide() {
    Side side;
    side.store = Store::Char;
    side.truthify = true;
    return side;
}

// Both operands are converted to the compute store, and the kernel writes the out store.
BinaryPlan simplePlan(DATA_TYPE type, Store compute, Store out) {
    BinaryPlan p;
    p.type = type;
    p.a = plain(compute);
    p.b = plain(compute);
    p.compute = compute;
    p.out = out;
    return p;
}

// Both tests rely on the BinaryOp order shown in opName: the seven ops up to power are arithmetic,
// and lt through ne are comparisons.
bool isArithmetic(BinaryOp op) { return op <= BinaryOp::Pow; }
bool isComparison(BinaryOp op) { return op >= BinaryOp::Lt && op <= BinaryOp::Ne; }

// Non-decimal operands count as scale 0, and the width starts as the wider operand's. Multiply
// adds the scales and doubles the width until the scale fits, throwing past the widest; each side
// keeps its own scale. Add, sub and mod align both sides to the larger scale, so DECIMAL32 scale 2
// plus DECIMAL64 scale 4 gives DECIMAL64 scale 4, with the left values multiplied by 100.
BinaryPlan planDecimal(BinaryOp op, DATA_TYPE ta, int sa, DATA_TYPE tb, int sb) {
    if (!isDecimalType(ta)) sa = 0;
    if (!isDecimalType(tb)) sb = 0;
    int width = std::max(decimalWidth(ta), decimalWidth(tb));
    BinaryPlan p;
    // Both sides compute in i128 and do not saturate, so an overflowing rescale throws instead of
    // clamping.
    p.compute = Store::I128;
    if (op == BinaryOp::Mul) {
        int scale = sa + sb;
        while (scale > decimal::maxScale(width) && width < 16) width *= 2;
        if (scale > decimal::maxScale(width))
            throw RuntimeException("Decimal overflow in multiply: the result scale " + std::to_string(scale) +
                                   " exceeds 38");
        p.scale = scale;
        p.a = decimalSide(sa, false);
        p.b = decimalSide(sb, false);
    } else {
        p.scale = std::max(sa, sb);
        p.a = decimalSide(p.scale, false);
        p.b = decimalSide(p.scale, false);
    }
    p.type = decimalOfWidth(width);
    p.out = storeOf(p.type);
    return p;
}

// Literal plus literal concatenates into STRING. With a temporal operand only four forms pass.
// Temporal plus count, count plus temporal, and temporal minus count keep the temporal type.
// Temporal minus the same temporal gives INT or LONG by store, so DATE minus DATE is INT, while
// DATE plus DATE throws.
BinaryPlan planArithmetic(BinaryOp op, const char* name, DATA_TYPE ta, int sa, DATA_TYPE tb, int sb) {
    if (op == BinaryOp::Add && isLiteral(ta) && isLiteral(tb)) {
        BinaryPlan p = simplePlan(DT_STRING, Store::Str, Store::Str);
        p.concat = true;
        return p;
    }
    const bool temporal_a = isTemporalType(ta), temporal_b = isTemporalType(tb);
    if (temporal_a || temporal_b) {
        auto count = [](DATA_TYPE t) { return t >= DT_CHAR && t <= DT_LONG; };
        if (op == BinaryOp::Add && temporal_a && count(tb)) return simplePlan(ta, storeOf(ta), storeOf(ta));
        if (op == BinaryOp::Add && temporal_b && count(ta)) return simplePlan(tb, storeOf(tb), storeOf(tb));
        if (op == BinaryOp::Sub && temporal_a && count(tb)) return simplePlan(ta, storeOf(ta), storeOf(ta));
        if (op == BinaryOp::Sub && temporal_a && ta == tb) {
            const Store s = storeOf(ta);
            return simplePlan(s == Store::Int ? DT_INT : DT_LONG, s, s);
        }
        throwIncompatible(name, typeName(ta), typeName(tb));
    }
    if (!isNumeric(ta) || !isNumeric(tb)) throwIncompatible(name, typeName(ta), typeName(tb));
    const bool floating = isFloating(ta) || isFloating(tb);
    const bool decimal = isDecimalType(ta) || isDecimalType(tb);
    // Ratio and power always give DOUBLE, as does a decimal mixed with a float or used in divide.
    // INT divide INT stays INT through intResult, while INT ratio INT is DOUBLE.
    if (op == BinaryOp::Ratio || op == BinaryOp::Pow || (decimal && (floating || op == BinaryOp::Divide)))
        return simplePlan(DT_DOUBLE, Store::Double, Store::Double);
    if (decimal) return planDecimal(op, ta, sa, tb, sb);
    if (floating) {
        const DATA_TYPE t = floatResult(ta, tb);
        return simplePlan(t, storeOf(t), storeOf(t));
    }
    const DATA_TYPE t = intResult(ta, tb);
    return simplePlan(t, storeOf(t), storeOf(t));
}

// Literals compare as string views, and B16 types compare only with the same type. Two temporals
// either match, or the coarser one is converted to the finer when both or neither carry a date:
// DATE against DATETIME converts the DATE side and compares in the Int store. Mixing a dated type
// with an undated one throws.
BinaryPlan planComparison(const char* name, DATA_TYPE ta, int sa, DATA_TYPE tb, int sb) {
    if (isLiteral(ta) && isLiteral(tb)) return simplePlan(DT_BOOL, Store::Str, Store::Char);
    if (isB16(ta) && ta == tb) return simplePlan(DT_BOOL, Store::B16, Store::Char);
    if (isTemporalType(ta) && isTemporalType(tb)) {
        if (ta == tb) return simplePlan(DT_BOOL, storeOf(ta), Store::Char);
        if (temporal::hasDate(ta) != temporal::hasDate(tb)) throwIncompatible(name, typeName(ta), typeName(tb));
        // When the ranks are equal, ta is kept as the target.
        const DATA_TYPE finer = temporalRank(ta) >= temporalRank(tb) ? ta : tb;
        BinaryPlan p = simplePlan(DT_BOOL, storeOf(finer), Store::Char);
        if (ta != finer) p.a.temporal_to = finer;
        if (tb != finer) p.b.temporal_to = finer;
        return p;
    }
    if (!isNumeric(ta) || !isNumeric(tb)) throwIncompatible(name, typeName(ta), typeName(tb));
    const bool floating = isFloating(ta) || isFloating(tb);
    const bool decimal = isDecimalType(ta) || isDecimalType(tb);
    // Any float compares as DOUBLE. A decimal aligns both sides to the larger scale in i128 with
    // saturation, so INT against DECIMAL64 scale 3 multiplies the INT side by 1000, and an
    // overflow clamps instead of throwing. Integers compare in the Int or Long store.
    if (floating) return simplePlan(DT_BOOL, Store::Double, Store::Char);
    if (decimal) {
        const int scale = std::max(isDecimalType(ta) ? sa : 0, isDecimalType(tb) ? sb : 0);
        BinaryPlan p = simplePlan(DT_BOOL, Store::I128, Store::Char);
        p.a = decimalSide(scale, true);
        p.b = decimalSide(scale, true);
        return p;
    }
    return simplePlan(DT_BOOL, storeOf(intResult(ta, tb)), Store::Char);
}

}  // namespace

BinaryPlan planBinary(BinaryOp op, DATA_TYPE ta, int sa, DATA_TYPE tb, int sb) {
    // VOID operands are resolved first, then the operator family picks the plan. The plan's type
    // and scale feed resultType and resultScale, and its stores drive toCompute and the kernel
    // lookup.
    const char* name = opName(op);
    // VOID is the null of whatever it meets.
    if (ta == DT_VOID && tb == DT_VOID) {
        // Two VOIDs compare as all-null INT values, for which Int kernels are registered. Any
        // other operator gets a default-constructed plan.
        if (isComparison(op)) return simplePlan(DT_BOOL, Store::Int, Store::Char);
        return BinaryPlan{};
    }
    // Next to a temporal value in arithmetic it is a null count, so DATE + NULL is a DATE.
    if (ta == DT_VOID) {
        // Taking the other operand's type would turn DATE + NULL into DATE + DATE, which
        // planArithmetic rejects. An INT count instead passes its temporal-plus-count rule.
        const bool count = isArithmetic(op) && isTemporalType(tb);
        ta = count ? DT_INT : tb;
        sa = count ? 0 : sb;
    } else if (tb == DT_VOID) {
        const bool count = isArithmetic(op) && isTemporalType(ta);
        tb = count ? DT_INT : ta;
        sb = count ? 0 : sa;
    }
    if (isArithmetic(op)) return planArithmetic(op, name, ta, sa, tb, sb);
    if (isComparison(op)) return planComparison(name, ta, sa, tb, sb);
    // Logical and/or accept only numeric operands and reduce both to truth values.
    if (op == BinaryOp::And || op == BinaryOp::Or) {
        if (!isNumeric(ta) || !isNumeric(tb)) throwIncompatible(name, typeName(ta), typeName(tb));
        BinaryPlan p = simplePlan(DT_BOOL, Store::Char, Store::Char);
        p.a = truthSide();
        p.b = truthSide();
        return p;
    }
    // Bitwise.
    if (!isIntegral(ta) || !isIntegral(tb)) throwIncompatible(name, typeName(ta), typeName(tb));
    // For bitwise ops, BOOL with BOOL stays BOOL; any other integral pair widens through
    // intResult.
    if (ta == DT_BOOL && tb == DT_BOOL) return simplePlan(DT_BOOL, Store::Char, Store::Char);
    const DATA_TYPE t = intResult(ta, tb);
    return simplePlan(t, storeOf(t), storeOf(t));
}

// A VOID operand returns a plan with only the operator set. Not, and bitNot on BOOL, run the not
// kernel on truth values. BitNot, neg and abs widen integers below LONG to INT, so SHORT neg gives
// INT. Floats keep their type, and decimals keep their type and scale, each computing on its own
// store.
UnaryPlan planUnary(UnaryOp op, DATA_TYPE ta, int sa) {
    UnaryPlan p;
    p.kernel_op = op;
    if (ta == DT_VOID) return p;
    const char* name = opName(op);
    if (op == UnaryOp::Not || (op == UnaryOp::BitNot && ta == DT_BOOL)) {
        if (!isNumeric(ta)) throwIncompatible(name, typeName(ta));
        p.type = DT_BOOL;
        p.a = truthSide();
        p.compute = Store::Char;
        p.kernel_op = UnaryOp::Not;
        return p;
    }
    if (op == UnaryOp::BitNot) {
        if (!isIntegral(ta)) throwIncompatible(name, typeName(ta));
        p.type = ta == DT_LONG ? DT_LONG : DT_INT;
    } else if (isIntegral(ta)) {
        p.type = ta == DT_LONG ? DT_LONG : DT_INT;
    } else if (isFloating(ta)) {
        p.type = ta;
    } else if (isDecimalType(ta)) {
        p.type = ta;
        p.scale = sa;
    } else {
        throwIncompatible(name, typeName(ta));
    }
    p.compute = storeOf(p.type);
    p.a = plain(p.compute);
    return p;
}

// Built on the first call by the three registration functions. C++ initialises a function-local
// static only once, even when first calls race, and afterwards the table is only read.
const KernelTable& kernelTable() {
    static const KernelTable table = [] {
        KernelTable t;
        registerArithmeticKernels(t);
        registerCompareKernels(t);
        registerBitwiseLogicalKernels(t);
        return t;
    }();
    return table;
}

namespace {

// Multiplies each value by 10^factor_digits into an i128 and keeps nulls as INT128_NULL. A product
// that overflows, or that equals INT128_NULL and so would read as null, throws unless saturate is
// set. With saturate, positive values clamp to -(INT128_NULL + 1) and the rest to INT128_NULL + 1.
template <class S>
void toDecimal(const S* src, int n, int factor_digits, bool saturate, i128* dst) {
    const i128 factor = decimal::pow10(factor_digits);
    for (int i = 0; i < n; ++i) {
        if (isNullValue(src[i])) {
            dst[i] = INT128_NULL;
            continue;
        }
        i128 r;
        if (__builtin_mul_overflow(static_cast<i128>(src[i]), factor, &r) || r == INT128_NULL) {
            if (!saturate) throwDecimalOverflow("rescale");
            r = src[i] > 0 ? -(INT128_NULL + 1) : INT128_NULL + 1;
        }
        dst[i] = r;
    }
}

// Divides the unscaled units by 10^scale, so 12345 at scale 2 becomes 123.45; nulls become
// DOUBLE_NULL.
template <class S>
void decimalToDouble(const S* src, int n, int scale, double* dst) {
    const double divisor = static_cast<double>(decimal::pow10(scale));
    for (int i = 0; i < n; ++i)
        dst[i] = isNullValue(src[i]) ? DOUBLE_NULL : static_cast<double>(src[i]) / divisor;
}

template <class S>
void truthOf(const S* src, int n, char* dst) {
    truthRun(src, n, dst);
}

// Reads each value from its Int or Long store widened to long long, treating VOID as all nulls. It
// converts each value with temporal::convert and then narrows it into the target store.
template <class D>
void temporalRun(const Operand& src, int n, DATA_TYPE to, D* dst) {
    for (int i = 0; i < n; ++i) {
        long long v = src.type == DT_VOID ? LONG_NULL
                      : storeOf(src.type) == Store::Int
                          ? static_cast<long long>(static_cast<const int*>(src.data)[i])
                          : static_cast<const long long*>(src.data)[i];
        // An Int-store null is rewritten as LONG_NULL, so temporal::convert receives the same null
        // form from both widths.
        if (v == INT_NULL && storeOf(src.type) == Store::Int) v = LONG_NULL;
        long long r = temporal::convert(src.type, to, v);
        dst[i] = convertValue<long long, D>(r);
    }
}

// Converts a numeric run into the requested plain store with convertRun. I128, Str and B16 targets
// are not handled here and throw.
template <class S>
const void* numericTo(const S* src, Store to, int n, void* buf) {
    switch (to) {
        case Store::Char: convertRun(src, n, static_cast<char*>(buf)); break;
        case Store::Short: convertRun(src, n, static_cast<short*>(buf)); break;
        case Store::Int: convertRun(src, n, static_cast<int*>(buf)); break;
        case Store::Long: convertRun(src, n, static_cast<long long*>(buf)); break;
        case Store::Float: convertRun(src, n, static_cast<float*>(buf)); break;
        case Store::Double: convertRun(src, n, static_cast<double*>(buf)); break;
        default: throw RuntimeException("Unsupported operand conversion");
    }
    return buf;
}

// Fills a run with a store's null value; strings become empty views and B16 becomes a default
// Guid.
void fillNulls(Store store, int n, void* buf) {
    switch (store) {
        case Store::Char: std::fill_n(static_cast<char*>(buf), n, CHAR_NULL); break;
        case Store::Short: std::fill_n(static_cast<short*>(buf), n, SHORT_NULL); break;
        case Store::Int: std::fill_n(static_cast<int*>(buf), n, INT_NULL); break;
        case Store::Long: std::fill_n(static_cast<long long*>(buf), n, LONG_NULL); break;
        case Store::Float: std::fill_n(static_cast<float*>(buf), n, FLOAT_NULL); break;
        case Store::Double: std::fill_n(static_cast<double*>(buf), n, DOUBLE_NULL); break;
        case Store::I128: std::fill_n(static_cast<i128*>(buf), n, INT128_NULL); break;
        case Store::Str: std::fill_n(static_cast<std::string_view*>(buf), n, std::string_view()); break;
        case Store::B16: std::fill_n(static_cast<Guid*>(buf), n, Guid()); break;
        default: break;
    }
}

}  // namespace

// Returns either the operand's own data, when no conversion is needed, or buf filled with n
// converted values. A scalar converts one value, and the kernels read it through their scalar
// flag. The branches run in this order: missing data, truth values, temporal conversion, rescale
// into i128, decimal source, then plain numeric conversion.
const void* toCompute(const Operand& src, const Side& side, int n, void* buf) {
    if (src.scalar) n = 1;
    if (src.type == DT_VOID || !src.data) {
        fillNulls(side.store, n, buf);
        return buf;
    }
    const Store from = storeOf(src.type);
    if (side.truthify) {
        switch (from) {
            case Store::Char: truthOf(static_cast<const char*>(src.data), n, static_cast<char*>(buf)); break;
            case Store::Short: truthOf(static_cast<const short*>(src.data), n, static_cast<char*>(buf)); break;
            case Store::Int: truthOf(static_cast<const int*>(src.data), n, static_cast<char*>(buf)); break;
            case Store::Long: truthOf(static_cast<const long long*>(src.data), n, static_cast<char*>(buf)); break;
            case Store::Float: truthOf(static_cast<const float*>(src.data), n, static_cast<char*>(buf)); break;
            case Store::Double: truthOf(static_cast<const double*>(src.data), n, static_cast<char*>(buf)); break;
            case Store::I128: truthOf(static_cast<const i128*>(src.data), n, static_cast<char*>(buf)); break;
            default: throw RuntimeException("Unsupported operand conversion");
        }
        return buf;
    }
    if (side.temporal_to != DT_VOID && side.temporal_to != src.type) {
        if (side.store == Store::Int) temporalRun(src, n, side.temporal_to, static_cast<int*>(buf));
        else temporalRun(src, n, side.temporal_to, static_cast<long long*>(buf));
        return buf;
    }
    const bool decimal_src = isDecimalType(src.type);
    if (side.store == Store::I128) {
        const int src_scale = decimal_src ? src.scale : 0;
        // A negative digit count throws. The plans here ask for either the larger scale or the
        // operand's own, so an INT into scale 3 multiplies by 1000 and a multiply side gets 0
        // digits.
        const int digits = side.scale - src_scale;
        if (digits < 0) throw RuntimeException("Unsupported decimal rescale");
        // An i128 already at the right scale is used in place. Narrower sources, even at 0 digits,
        // are still widened through toDecimal with a factor of 1.
        if (from == Store::I128 && digits == 0) return src.data;
        auto* out = static_cast<i128*>(buf);
        switch (from) {
            case Store::Char: toDecimal(static_cast<const char*>(src.data), n, digits, side.saturate, out); break;
            case Store::Short: toDecimal(static_cast<const short*>(src.data), n, digits, side.saturate, out); break;
            case Store::Int: toDecimal(static_cast<const int*>(src.data), n, digits, side.saturate, out); break;
            case Store::Long: toDecimal(static_cast<const long long*>(src.data), n, digits, side.saturate, out); break;
            case Store::I128: toDecimal(static_cast<const i128*>(src.data), n, digits, side.saturate, out); break;
            default: throw RuntimeException("Unsupported operand conversion");
        }
        return buf;
    }
    if (decimal_src) {
        if (side.store == from) return src.data;  // unary operations on the unscaled units
        // Otherwise a decimal source only goes to DOUBLE, for the plans that mix decimals with
        // floats or use divide, ratio or power.
        if (side.store != Store::Double) throw RuntimeException("Unsupported operand conversion");
        auto* out = static_cast<double*>(buf);
        switch (from) {
            case Store::Int: decimalToDouble(static_cast<const int*>(src.data), n, src.scale, out); break;
            case Store::Long: decimalToDouble(static_cast<const long long*>(src.data), n, src.scale, out); break;
            default: decimalToDouble(static_cast<const i128*>(src.data), n, src.scale, out); break;
        }
        return buf;
    }
    // The same store needs no copy; otherwise numericTo converts into buf.
    if (from == side.store) return src.data;
    switch (from) {
        case Store::Char: return numericTo(static_cast<const char*>(src.data), side.store, n, buf);
        case Store::Short: return numericTo(static_cast<const short*>(src.data), side.store, n, buf);
        case Store::Int: return numericTo(static_cast<const int*>(src.data), side.store, n, buf);
        case Store::Long: return numericTo(static_cast<const long long*>(src.data), side.store, n, buf);
        case Store::Float: return numericTo(static_cast<const float*>(src.data), side.store, n, buf);
        case Store::Double: return numericTo(static_cast<const double*>(src.data), side.store, n, buf);
        default: throw RuntimeException("Unsupported operand conversion");
    }
}

// Makes the kernels test for nulls even when neither operand's null flag is set, because the
// conversion itself can produce a null. VOID and temporal conversions can produce one. Truth
// values, decimal rescales (which throw or clamp) and same-store reads cannot.
bool conversionMayMakeNull(const Operand& src, const Side& side) {
    if (src.type == DT_VOID) return true;
    if (side.truthify) return false;
    if (side.temporal_to != DT_VOID && side.temporal_to != src.type) return true;
    const Store from = storeOf(src.type);
    if (isDecimalType(src.type) || side.store == Store::I128) return false;
    if (from == side.store) return false;
    // Widening integer conversions and integer to floating keep every value.
    const bool from_int = from == Store::Char || from == Store::Short || from == Store::Int || from == Store::Long;
    if (from_int && (side.store == Store::Double || side.store == Store::Float)) return false;
    if (from_int && storeSize(side.store) >= storeSize(from) &&
        (side.store == Store::Short || side.store == Store::Int || side.store == Store::Long))
        return false;
    if (from == Store::Float && side.store == Store::Double) return false;
    // Narrowings land here, such as LONG to INT, integers into CHAR, floats into integers, and
    // DOUBLE to FLOAT.
    return true;
}

namespace {

// Scratch for converted operands: two per thread, one for each side.
struct Scratch {
    // Each buffer holds 16 bytes per element, the size of the I128 and B16 stores, so a chunk
    // converted into either store fits.
    alignas(16) unsigned char a[CHUNK_SIZE * 16];
    alignas(16) unsigned char b[CHUNK_SIZE * 16];
};

// Each thread has one pair, reused by every evalPlanned call on that thread. A pointer that
// toCompute returns into it is valid only until the next chunk is converted.
Scratch& scratch() {
    // Heap-held so a thread's first use, not its creation, pays for the scratch space.
    thread_local std::unique_ptr<Scratch> s_holder;
    if (!s_holder) s_holder = std::make_unique<Scratch>();
    Scratch& s = *s_holder;
    return s;
}

// Advances a vector operand by offset elements of its own type's store, so an Int operand at
// offset 100 moves 400 bytes. Scalars, missing data and offset 0 are returned unchanged.
Operand slice(const Operand& o, int offset) {
    if (o.scalar || !o.data || offset == 0) return o;
    Operand r = o;
    r.data = static_cast<const char*>(o.data) + static_cast<long long>(offset) * storeSize(storeOf(o.type));
    return r;
}

// Concatenation writes std::string objects; every other plan writes its out store.
int outSize(const BinaryPlan& plan) {
    return plan.concat ? static_cast<int>(sizeof(std::string)) : storeSize(plan.out);
}

}  // namespace

// Looks up the kernel once and decides once whether nulls must be checked. It then converts and
// evaluates in chunks of CHUNK_SIZE, so a len of 2·CHUNK_SIZE + 5 runs three chunks, the last of
// 5. Output advances by outSize per element. An empty range does nothing, and a VOID-typed plan
// only sets has_null to true and leaves out untouched.
void evalPlanned(BinaryOp op, const BinaryPlan& plan, const Operand& a, const Operand& b, int len, void* out,
                 bool& has_null) {
    if (len <= 0) return;
    if (plan.type == DT_VOID) {
        has_null = true;
        return;
    }
    BinaryKernel kernel = nullptr;
    if (!plan.concat) {
        // Indexed by operator, compute store and out store, the same key the registration
        // functions fill.
        kernel = kernelTable().binary[static_cast<int>(op)][static_cast<int>(plan.compute)][static_cast<int>(plan.out)];
        if (!kernel) throw RuntimeException(std::string("No kernel for ") + opName(op));
    }
    const bool check = a.may_have_null || b.may_have_null || conversionMayMakeNull(a, plan.a) ||
                       conversionMayMakeNull(b, plan.b);
    Scratch& s = scratch();
    const int out_size = outSize(plan);
    for (int offset = 0; offset < len; offset += CHUNK_SIZE) {
        const int m = std::min(CHUNK_SIZE, len - offset);
        const Operand as = slice(a, offset), bs = slice(b, offset);
        // Side a converts into s.a and side b into s.b, so within a chunk converting one side
        // never overwrites the other.
        const void* ca = toCompute(as, plan.a, m, s.a);
        const void* cb = toCompute(bs, plan.b, m, s.b);
        void* o = static_cast<char*>(out) + static_cast<long long>(offset) * out_size;
        if (plan.concat) {
            concatKernel(static_cast<const std::string_view*>(ca), a.scalar, static_cast<const std::string_view*>(cb),
                         b.scalar, m, static_cast<std::string*>(o), has_null);
        } else {
            kernel(ca, a.scalar, cb, b.scalar, m, o, check, has_null);
        }
    }
}

// Works like the binary driver, except that the unary kernel writes the compute store, which is
// therefore also the output stride.
void evalPlanned(const UnaryPlan& plan, const Operand& a, int len, void* out, bool& has_null) {
    if (len <= 0) return;
    if (plan.type == DT_VOID) {
        has_null = true;
        return;
    }
    UnaryKernel kernel = kernelTable().unary[static_cast<int>(plan.kernel_op)][static_cast<int>(plan.compute)];
    if (!kernel) throw RuntimeException(std::string("No kernel for ") + opName(plan.kernel_op));
    const bool check = a.may_have_null || conversionMayMakeNull(a, plan.a);
    Scratch& s = scratch();
    const int out_size = storeSize(plan.compute);
    for (int offset = 0; offset < len; offset += CHUNK_SIZE) {
        const int m = std::min(CHUNK_SIZE, len - offset);
        Operand as = slice(a, offset);
        const void* ca = toCompute(as, plan.a, m, s.a);
        void* o = static_cast<char*>(out) + static_cast<long long>(offset) * out_size;
        if (a.scalar) {
            // A scalar operand is computed once and repeated.
            kernel(ca, 1, o, check, has_null);
            for (int i = 1; i < m; ++i)
                std::memcpy(static_cast<char*>(o) + static_cast<long long>(i) * out_size, o, out_size);
        } else {
            kernel(ca, m, o, check, has_null);
        }
    }
}

Operand readInto(const Constant& value, INDEX start, int n, void* buf) {
    Operand op;
    op.type = value.getType();
    op.scale = value.getTypeScale();
    op.scalar = value.isScalar();
    // A scalar reads its one value whatever start and n are. VOID reads nothing but is marked as
    // possibly null.
    if (op.scalar) {
        start = 0;
        n = 1;
    }
    if (op.type == DT_VOID) {
        op.may_have_null = true;
        return op;
    }
    switch (op.type) {
        // BOOL, CHAR and the decimals are read here. The inner switch has no Char or I128 case,
        // and DECIMAL32 and DECIMAL64 would otherwise reach the plain Int and Long readers instead
        // of the scale-aware ones.
        case DT_BOOL: op.data = value.getBoolConst(start, n, static_cast<char*>(buf)); break;
        case DT_CHAR: op.data = value.getCharConst(start, n, static_cast<char*>(buf)); break;
        case DT_DECIMAL32: op.data = value.getDecimal32Const(start, n, op.scale, static_cast<int*>(buf)); break;
        case DT_DECIMAL64: op.data = value.getDecimal64Const(start, n, op.scale, static_cast<long long*>(buf)); break;
        case DT_DECIMAL128: op.data = value.getDecimal128Const(start, n, op.scale, static_cast<i128*>(buf)); break;
        default:
            switch (storeOf(op.type)) {
                case Store::Short: op.data = value.getShortConst(start, n, static_cast<short*>(buf)); break;
                case Store::Int: op.data = value.getIntConst(start, n, static_cast<int*>(buf)); break;
                case Store::Long: op.data = value.getLongConst(start, n, static_cast<long long*>(buf)); break;
                case Store::Float: op.data = value.getFloatConst(start, n, static_cast<float*>(buf)); break;
                case Store::Double: op.data = value.getDoubleConst(start, n, static_cast<double*>(buf)); break;
                case Store::Str:
                    op.data = value.getStringConst(start, n, static_cast<std::string_view*>(buf));
                    break;
                case Store::B16:
                    op.data = value.getBinaryConst(start, n, 16, static_cast<unsigned char*>(buf));
                    break;
                default:
                    throw IncompatibleTypeException("Values of type " + typeName(op.type) +
                                                    " can't be read as operator operands");
            }
    }
    if (!op.data) throw RuntimeException("Failed to read operand elements of type " + typeName(op.type));
    // The null flag is the scalar's own null test or the vector's stored flag; evalPlanned ORs it
    // into its decision to check for nulls.
    op.may_have_null = op.scalar ? value.isNull() : value.readNullFlag();
    return op;
}

}  // namespace detail

using namespace detail;

const char* opName(BinaryOp op) {
    // ORDER BinaryOp (kernels.h)
    static const char* const names[] = {"add", "sub", "multiply", "ratio", "divide", "mod", "power",
                                        "lt",  "le",  "gt",       "ge",    "equal",  "ne",  "bitAnd",
                                        "bitOr", "bitXor", "and", "or"};
    // Names are indexed by enum value and used in error messages. The static_assert fails the
    // build if an operator is added without a name.
    static_assert(sizeof(names) / sizeof(names[0]) == BINARY_OP_COUNT);
    return names[static_cast<int>(op)];
}

const char* opName(UnaryOp op) {
    // ORDER UnaryOp (kernels.h)
    static const char* const names[] = {"neg", "abs", "not", "bitNot"};
    static_assert(sizeof(names) / sizeof(names[0]) == UNARY_OP_COUNT);
    return names[static_cast<int>(op)];
}

// Plans with scale 0 and keeps only the type, so incompatible types throw here just as they would
// during evaluation.
DATA_TYPE resultType(BinaryOp op, DATA_TYPE a, DATA_TYPE b) { return planBinary(op, a, 0, b, 0).type; }

DATA_TYPE resultType(BinaryOp op, const Constant& a, const Constant& b) {
    // Values that are not chunk operands, such as tables, are rejected before planning.
    if (!isChunkOperand(a) || !isChunkOperand(b)) throwIncompatible(opName(op), valueTypeName(a), valueTypeName(b));
    return planBinary(op, a.getType(), a.getTypeScale(), b.getType(), b.getTypeScale()).type;
}

DATA_TYPE resultType(UnaryOp op, DATA_TYPE a) { return planUnary(op, a, 0).type; }

DATA_TYPE resultType(UnaryOp op, const Constant& a) {
    if (!isChunkOperand(a)) throwIncompatible(opName(op), valueTypeName(a));
    return planUnary(op, a.getType(), a.getTypeScale()).type;
}

// In binary plans only decimal planning sets the scale. matrix calls this with Add to merge its
// column scales.
int resultScale(BinaryOp op, DATA_TYPE a, int a_scale, DATA_TYPE b, int b_scale) {
    return planBinary(op, a, a_scale, b, b_scale).scale;
}

int resultScale(BinaryOp op, const Constant& a, const Constant& b) {
    return resultScale(op, a.getType(), a.getTypeScale(), b.getType(), b.getTypeScale());
}

bool isChunkOperand(const Constant& value) {
    const DATA_FORM form = value.getForm();
    if (form != DF_SCALAR && form != DF_VECTOR && form != DF_PAIR && form != DF_MATRIX) return false;
    const DATA_TYPE type = value.getType();
    return type == DT_VOID || storeOf(type) != Store::None;
}

Operand readOperand(const Constant& value, INDEX start, int len, OperandBuffer& buf) {
    // Caps len at one chunk, since the caller's OperandBuffer is filled as a single run, then
    // rejects non-chunk values before reading.
    if (len < 0 || len > CHUNK_SIZE)
        throw RuntimeException("readOperand reads at most " + std::to_string(CHUNK_SIZE) + " elements");
    if (!isChunkOperand(value))
        throw IncompatibleTypeException("Values of type " + valueTypeName(value) +
                                        " can't be read as operator operands");
    return readInto(value, start, len, buf.bytes);
}

void evalBinary(BinaryOp op, const Operand& a, const Operand& b, int len, DATA_TYPE result_type, void* out,
                bool& out_has_null) {
    // Re-plans from the operands' types and requires the caller's expected result type, on which
    // the size of out depends, to match before evaluating.
    const BinaryPlan plan = planBinary(op, a.type, a.scale, b.type, b.scale);
    if (plan.type != result_type)
        throw RuntimeException(std::string("The result of ") + opName(op) + " is " + typeName(plan.type) + ", not " +
                               typeName(result_type));
    evalPlanned(op, plan, a, b, len, out, out_has_null);
}

void evalUnary(UnaryOp op, const Operand& a, int len, DATA_TYPE result_type, void* out, bool& out_has_null) {
    // The same result-type check, for a unary operator, before evalPlanned runs.
    const UnaryPlan plan = planUnary(op, a.type, a.scale);
    if (plan.type != result_type)
        throw RuntimeException(std::string("The result of ") + opName(op) + " is " + typeName(plan.type) + ", not " +
                               typeName(result_type));
    evalPlanned(plan, a, len, out, out_has_null);
}

namespace {
// Per-thread read buffers for the range drivers. They are separate from Scratch, so reading a
// chunk here and converting it there never overwrite each other.
struct RangeBuffers {
    OperandBuffer a, b;
};
RangeBuffers& rangeBuffers() {
    // Heap-held so a thread's first use, not its creation, pays for the scratch space.
    thread_local std::unique_ptr<RangeBuffers> r_holder;
    if (!r_holder) r_holder = std::make_unique<RangeBuffers>();
    RangeBuffers& r = *r_holder;
    return r;
}
}  // namespace

void evalBinaryRange(BinaryOp op, const Constant& a, const Constant& b, INDEX start, int len, DATA_TYPE result_type,
                     void* out, bool& out_has_null) {
    // Plans once for the whole range. Each chunk then reads both operands from start + offset into
    // their buffers and evaluates them into out, advanced by offset times the plan's element size.
    // A scalar operand rereads its single value on every chunk.
    const BinaryPlan plan = planBinary(op, a.getType(), a.getTypeScale(), b.getType(), b.getTypeScale());
    if (plan.type != result_type)
        throw RuntimeException(std::string("The result of ") + opName(op) + " is " + typeName(plan.type) + ", not " +
                               typeName(result_type));
    RangeBuffers& bufs = rangeBuffers();
    const int out_size = outSize(plan);
    for (int offset = 0; offset < len; offset += CHUNK_SIZE) {
        const int m = std::min(CHUNK_SIZE, len - offset);
        const Operand oa = readOperand(a, start + offset, m, bufs.a);
        const Operand ob = readOperand(b, start + offset, m, bufs.b);
        evalPlanned(op, plan, oa, ob, m, static_cast<char*>(out) + static_cast<long long>(offset) * out_size,
                    out_has_null);
    }
}

void evalUnaryRange(UnaryOp op, const Constant& a, INDEX start, int len, DATA_TYPE result_type, void* out,
                    bool& out_has_null) {
    // The unary counterpart: one plan, chunked reads of the single operand, and an output stride
    // taken from the compute store.
    const UnaryPlan plan = planUnary(op, a.getType(), a.getTypeScale());
    if (plan.type != result_type)
        throw RuntimeException(std::string("The result of ") + opName(op) + " is " + typeName(plan.type) + ", not " +
                               typeName(result_type));
    RangeBuffers& bufs = rangeBuffers();
    const int out_size = storeSize(plan.compute);
    for (int offset = 0; offset < len; offset += CHUNK_SIZE) {
        const int m = std::min(CHUNK_SIZE, len - offset);
        const Operand oa = readOperand(a, start + offset, m, bufs.a);
        evalPlanned(plan, oa, m, static_cast<char*>(out) + static_cast<long long>(offset) * out_size, out_has_null);
    }
}

}  // namespace kva::kernel
