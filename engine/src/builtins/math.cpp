// Element-wise math: roots, exponentials, logarithms, trigonometry, rounding and signs.
//
// Results are DOUBLE, except that floor, ceil and round keep integers and floats in their
// own type and signum gives INT. A null stays null; a result that is not a finite number
// (log(0), sqrt(-1)) is the null.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "arg_check_internal.h"
#include "families_internal.h"

namespace kva::builtins {

namespace {

// Used only by the deg2rad and rad2deg rows.
constexpr double PI = 3.14159265358979323846;

// One row per function whose result is always DOUBLE: the script name, a plain function pointer
// and the registry doc text. Captureless lambdas convert to the pointer, which lets the table stay
// constexpr.
struct UnaryMath {
    const char* name;
    double (*op)(double);
    const char* doc;
};

// ORDER UNARY_MATH: the registration rows are generated from this table.
constexpr UnaryMath UNARY_MATH[] = {
    {"sqrt", [](double v) { return std::sqrt(v); }, "Square root."},
    {"cbrt", [](double v) { return std::cbrt(v); }, "Cube root."},
    {"exp", [](double v) { return std::exp(v); }, "e raised to the element."},
    {"exp2", [](double v) { return std::exp2(v); }, "2 raised to the element."},
    {"expm1", [](double v) { return std::expm1(v); }, "exp(x) - 1, accurate near zero."},
    {"log", [](double v) { return std::log(v); }, "Natural logarithm."},
    {"log2", [](double v) { return std::log2(v); }, "Base-2 logarithm."},
    {"log10", [](double v) { return std::log10(v); }, "Base-10 logarithm."},
    {"log1p", [](double v) { return std::log1p(v); }, "log(1 + x), accurate near zero."},
    {"sin", [](double v) { return std::sin(v); }, "Sine of radians."},
    {"cos", [](double v) { return std::cos(v); }, "Cosine of radians."},
    {"tan", [](double v) { return std::tan(v); }, "Tangent of radians."},
    {"asin", [](double v) { return std::asin(v); }, "Arc sine, in radians."},
    {"acos", [](double v) { return std::acos(v); }, "Arc cosine, in radians."},
    {"atan", [](double v) { return std::atan(v); }, "Arc tangent, in radians."},
    {"sinh", [](double v) { return std::sinh(v); }, "Hyperbolic sine."},
    {"cosh", [](double v) { return std::cosh(v); }, "Hyperbolic cosine."},
    {"tanh", [](double v) { return std::tanh(v); }, "Hyperbolic tangent."},
    {"asinh", [](double v) { return std::asinh(v); }, "Inverse hyperbolic sine."},
    {"acosh", [](double v) { return std::acosh(v); }, "Inverse hyperbolic cosine."},
    {"atanh", [](double v) { return std::atanh(v); }, "Inverse hyperbolic tangent."},
    {"deg2rad", [](double v) { return v * PI / 180.0; }, "Degrees to radians."},
    {"rad2deg", [](double v) { return v * 180.0 / PI; }, "Radians to degrees."},
    {"reciprocal", [](double v) { return 1.0 / v; }, "1 / x, as DOUBLE."},
    {"square", [](double v) { return v * v; }, "x * x, as DOUBLE."},
};

// keepShape hands the lambda a range of the argument, and the lambda fills a DOUBLE vector of that
// length block by block, reading any numeric input as double. A null element becomes DOUBLE_NULL
// without op being called, so op never sees the null value.
ConstantSP applyDouble(const char* fn, Args& args, double (*op)(double)) {
    requireNumeric(fn, args, 0);
    return keepShape(args[0], [op](const Constant& x, INDEX start, INDEX len) {
        return buildFixed<double>(DT_DOUBLE, len, [&](double* out) {
            forEachBlock<double>(x, start, len, [&](const double* p, INDEX offset, int n) {
                for (int i = 0; i < n; ++i) out[offset + i] = isNullValue(p[i]) ? DOUBLE_NULL : op(p[i]);
            });
        });
    });
}

// One instantiation per table row, so each registered function is a plain function with no
// captured state. The row's name is passed along so argument errors name the script function.
template <std::size_t I>
ConstantSP unaryMathFn(Heap*, Args& args) {
    return applyDouble(UNARY_MATH[I].name, args, UNARY_MATH[I].op);
}

// Integers and floats keep their type; decimals and BOOL go through DOUBLE.
template <class Op>
ConstantSP roundLike(const char* fn, Args& args, Op op) {
    // Argument 0 must be numeric before its type is read.
    requireNumeric(fn, args, 0);
    const int type = args[0]->getType();
    const Storage storage = storageOf(type);
    // Integral inputs are returned as they are, since floor, ceil or rounding to whole units
    // cannot change them.
    if (args[0]->getCategory() == INTEGRAL) return args[0]->getValue();
    // Only FLOAT storage gets a FLOAT result; every other non-integral input, BOOL included,
    // yields DOUBLE.
    const int out_type = storage == Storage::Float ? DT_FLOAT : DT_DOUBLE;
    return keepShape(args[0], [&](const Constant& x, INDEX start, INDEX len) {
        // The work is always done in double; a FLOAT result is produced afterwards from this
        // vector.
        VectorSP result = buildFixed<double>(DT_DOUBLE, len, [&](double* out) {
            forEachBlock<double>(x, start, len, [&](const double* p, INDEX offset, int n) {
                for (int i = 0; i < n; ++i) out[offset + i] = isNullValue(p[i]) ? DOUBLE_NULL : op(p[i]);
            });
        });
        if (out_type == DT_DOUBLE) return result;
        // For FLOAT input the double results are appended to an empty FLOAT vector reserved for
        // len elements.
        VectorSP floats = newVector(DT_FLOAT, 0, len);
        floats->append(result);
        return floats;
    });
}

// floorFn and ceilFn share roundLike and differ only in the operation applied to each element.
ConstantSP floorFn(Heap*, Args& args) { return roundLike("floor", args, [](double v) { return std::floor(v); }); }

ConstantSP ceilFn(Heap*, Args& args) { return roundLike("ceil", args, [](double v) { return std::ceil(v); }); }

// Half away from zero on the shortest text of the number, so 2.675 rounds to 2.68 as it
// prints, not as its binary value 2.67499... would.
double roundTo(double v, int digits) {
    // With zero digits, std::round already rounds half away from zero, so the text path is
    // skipped.
    if (digits == 0) return std::round(v);
    char text[64];
    // The magnitude is written in shortest scientific form, and the sign is put back at the end.
    // For example, 2.675 becomes "2.675e+00".
    auto [end, ec] = std::to_chars(text, text + sizeof(text), std::fabs(v), std::chars_format::scientific);
    // If the number cannot be written, it is returned unchanged.
    if (ec != std::errc()) return v;
    const std::string_view form(text, static_cast<std::size_t>(end - text));
    const auto e_pos = form.find('e');
    std::string mantissa;
    // The significant digits with the point removed: "2675" for 2.675.
    for (char c : form.substr(0, e_pos)) {
        if (c != '.') mantissa += c;
    }
    const int exponent = std::atoi(std::string(form.substr(e_pos + 1)).c_str());
    // Digits kept: those of 10^exponent down to 10^-digits.
    const long long keep = static_cast<long long>(exponent) + 1 + digits;
    // No digit lies beyond the kept ones, so there is nothing to round. For example, 2.5 with 2
    // digits has mantissa "25", and keep 3 >= 2.
    if (keep >= static_cast<long long>(mantissa.size())) return v;
    // Every significant digit lies below half a unit of the last kept place. For example, 0.004
    // with 1 digit gives keep = -3 + 1 + 1 = -1. Multiplying gives a zero carrying v's sign.
    if (keep < 0) return 0.0 * v;
    std::string kept = mantissa.substr(0, static_cast<std::size_t>(keep));
    int shift = exponent;
    // Only the first dropped digit decides, and since the magnitude is used, ties go away from
    // zero.
    if (mantissa[static_cast<std::size_t>(keep)] >= '5') {
        // Trailing 9s become 0 while the carry moves left. For example, 9.96 with 1 digit keeps
        // "99" and becomes "00".
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
            ++kept[static_cast<std::size_t>(i)];
        } else {
            // The carry ran off the front, so a leading 1 is added and the exponent grows: "00"
            // becomes "100" with shift 1. With keep 0 (0.05, 1 digit) this turns the empty string
            // into "1".
            kept.insert(kept.begin(), '1');
            ++shift;
        }
    }
    // Reached only when keep was 0 and the dropped digit was below 5, as with 0.04 and 1 digit.
    if (kept.empty()) return 0.0 * v;
    // The exponent puts the last kept digit in its place value. "268" with shift 0 gives "268e-2",
    // which is 2.68. "100" with shift 1 gives "100e-1", which is 10.
    const std::string rebuilt = kept + "e" + std::to_string(shift - static_cast<int>(kept.size()) + 1);
    const double magnitude = std::strtod(rebuilt.c_str(), nullptr);
    return v < 0 ? -magnitude : magnitude;
}

ConstantSP roundFn(Heap*, Args& args) {
    const long long digits = integerArg("round", args, 1, 0);
    // The bound keeps the unit 10^-d below the long long limit, since 10^18 fits and 10^19 would
    // not.
    if (digits < -18 || digits > 18) argumentError("round", 2, "an integer between -18 and 18");
    const int d = static_cast<int>(digits);
    requireNumeric("round", args, 0);
    // Zero or more decimal digits cannot change an integer.
    if (args[0]->getCategory() == INTEGRAL && d >= 0) return args[0]->getValue();
    if (args[0]->getCategory() == INTEGRAL) {
        // Round to tens, hundreds, ...: stays integral.
        long long unit = 1;
        // The unit is 10^-d; for example, d = -2 gives 100.
        for (int i = 0; i < -d; ++i) unit *= 10;
        return keepShape(args[0], [unit](const Constant& x, INDEX start, INDEX len) {
            // Integral input of any width comes out as LONG.
            return buildFixed<long long>(DT_LONG, len, [&](long long* out) {
                forEachBlock<long long>(x, start, len, [&](const long long* p, INDEX offset, int n) {
                    for (int i = 0; i < n; ++i) {
                        if (p[i] == LONG_NULL) {
                            out[offset + i] = LONG_NULL;
                            continue;
                        }
                        // Division truncates toward zero, so rem has the sign of the value. For
                        // -150 with a unit of 100: q = -1, rem = -50, r = -100. Since 2 * 50 >=
                        // 100, r moves one unit away from zero to -200. For 1249: 2 * 49 < 100, so
                        // the result stays 1200.
                        const long long q = p[i] / unit;
                        const long long rem = p[i] % unit;
                        long long r = q * unit;
                        if (2 * (rem < 0 ? -rem : rem) >= unit) r += (p[i] < 0 ? -unit : unit);
                        out[offset + i] = r;
                    }
                });
            });
        });
    }
    // Only non-integral inputs get here; they go through the text-based roundTo element by
    // element.
    return roundLike("round", args, [d](double v) { return roundTo(v, d); });
}

// Every numeric type is read as double. (p > 0) - (p < 0) yields -1, 0 or 1, and a null gives
// INT_NULL.
ConstantSP signumFn(Heap*, Args& args) {
    requireNumeric("signum", args, 0);
    return keepShape(args[0], [](const Constant& x, INDEX start, INDEX len) {
        return buildFixed<int>(DT_INT, len, [&](int* out) {
            forEachBlock<double>(x, start, len, [&](const double* p, INDEX offset, int n) {
                for (int i = 0; i < n; ++i)
                    out[offset + i] = isNullValue(p[i]) ? INT_NULL : (p[i] > 0) - (p[i] < 0);
            });
        });
    });
}

// The index pack expands into one row per table entry, pairing row I's name and doc with
// unaryMathFn<I>.
template <std::size_t... I>
constexpr std::array<BuiltinSpec, sizeof...(I)> unaryRows(std::index_sequence<I...>) {
    return {BuiltinSpec{UNARY_MATH[I].name, unaryMathFn<I>, 1, 1, BuiltinKind::Scalar, UNARY_MATH[I].doc}...};
}

// Built at compile time with one row per UNARY_MATH entry, so adding a table row registers a new
// function with no other edit.
constexpr auto UNARY_ROWS = unaryRows(std::make_index_sequence<std::size(UNARY_MATH)>());

// Written by hand because these functions choose their result type from the input instead of
// always giving DOUBLE.
constexpr BuiltinSpec MATH_FUNCTIONS[] = {
    {"floor", floorFn, 1, 1, BuiltinKind::Scalar, "Largest integral value not above x; integers are kept."},
    {"ceil", ceilFn, 1, 1, BuiltinKind::Scalar, "Least integral value not below x; integers are kept."},
    {"round", roundFn, 1, 2, BuiltinKind::Scalar,
     "Round half away from zero to Y digits (default 0; negative rounds integers to tens, ...)."},
    {"signum", signumFn, 1, 1, BuiltinKind::Scalar, "-1, 0 or 1 by the sign of x, as INT."},
};

}  // namespace

// Both the generated rows and the hand-written rows are added to the same registry.
void registerMathFunctions(FunctionRegistry& registry) {
    registry.addAll(UNARY_ROWS.data(), UNARY_ROWS.size());
    registry.addAll(MATH_FUNCTIONS, std::size(MATH_FUNCTIONS));
}

}  // namespace kva::builtins
