// The operators as functions (add, sub, ..., at, in, pair, cast), the operator keys
// ("+_2", "-_1", ...) and the value constructors the operators module provides.
//
// The bodies call OperatorImp, so a function and its operator behave the same way,
// including IncompatibleTypeException for operands whose types cannot be combined.
#include "arg_check_internal.h"
#include "families_internal.h"
#include "kva/ops/operator_imp.h"

namespace kva::builtins {

namespace {

using Binary = ConstantSP (*)(Heap*, const ConstantSP&, const ConstantSP&);

// The operator is a template argument rather than a runtime pointer, so each table row gets its
// own two-argument wrapper that calls OperatorImp with X and Y exactly as the operator would.
template <Binary OP>
ConstantSP binaryFn(Heap* heap, Args& args) {
    return OP(heap, args[0], args[1]);
}

template <Binary OP>
ConstantSP unaryFn(Heap* heap, Args& args) {
    // Unary operators share the binary OperatorImp signature. The missing second operand is passed
    // as Expression::void_.
    return OP(heap, args[0], Expression::void_);
}

ConstantSP atFn(Heap* heap, Args& args) { return OperatorImp::at(heap, args[0], args[1]); }

ConstantSP inFn(Heap* heap, Args& args) { return OperatorImp::in(heap, args[0], args[1]); }

ConstantSP pairFn(Heap*, Args& args) { return OperatorImp::pair(args[0], args[1]); }

// A type may be given as a name or as a code. A LITERAL scalar is turned into its INT code through
// Util::getDataType, and an unknown name is reported as an argument error instead of the
// RuntimeException. Anything else must be a non-null INTEGRAL scalar; for example cast(x, "INT")
// and cast(x, <the INT code>) reach OperatorImp::cast with the same code.
ConstantSP castFn(Heap*, Args& args) {
    const ConstantSP& type = args[1];
    ConstantSP code = type;
    if (!type.isNull() && type->isScalar() && type->getCategory() == LITERAL) {
        try {
            code = newInt(Util::getDataType(type->getString()));
        } catch (const RuntimeException&) {
            argumentError("cast", 2, "a type code or type name");
        }
    } else if (type.isNull() || !type->isScalar() || type->getCategory() != INTEGRAL || type->isNull()) {
        argumentError("cast", 2, "a type code or type name");
    }
    return OperatorImp::cast(args[0], code);
}

ConstantSP matrixFn(Heap* heap, Args& args) { return OperatorImp::matrix(heap, args); }

ConstantSP arrayVectorFn(Heap*, Args& args) { return OperatorImp::arrayVector(args[0], args[1]); }

ConstantSP copyFn(Heap*, Args& args) { return OperatorImp::copy(args[0], Expression::void_); }

ConstantSP deepCopyFn(Heap* heap, Args& args) { return OperatorImp::deepCopy(heap, args[0], Expression::void_); }

// version takes no arguments, and OperatorImp::version is called with two empty ConstantSPs in
// place of operands.
ConstantSP versionFn(Heap* heap, Args&) { return OperatorImp::version(heap, ConstantSP(), ConstantSP()); }

// Bit shifts of integers: the result keeps X's type; a count at or past the width gives 0
// (left) or the sign (right); nulls stay null.
template <bool LEFT>
ConstantSP shiftFn(Heap*, Args& args) {
    static const char* const NAME = LEFT ? "lshift" : "rshift";
    for (std::size_t i = 0; i < 2; ++i) {
        // Both X and the counts must be non-null integral values in plain form: a scalar, vector
        // or matrix.
        if (args[i].isNull() || !isPlainForm(*args[i]) || args[i]->getCategory() != INTEGRAL)
            argumentError(NAME, static_cast<int>(i + 1), "an integer scalar, vector or matrix");
    }
    const ConstantSP& counts = args[1];
    ConstantSP x = args[0];
    // A scalar shifted by several counts is repeated once per count.
    if (x->isScalar() && !counts->isScalar()) x = gather(*x, 0, std::vector<INDEX>(counts->size(), 0));
    // After the broadcast above, a vector of counts must match X element for element. For example,
    // lshift([1,2], [1,2,3]) is refused, while lshift(1, [1,2,3]) has become [1,1,1] shifted by
    // [1,2,3], giving [2,4,8].
    if (!counts->isScalar() && lengthOf(*counts) != lengthOf(*x))
        usageError(NAME, "needs a shift count per element, or one for all.");
    std::unique_ptr<long long[]> count_holder;
    // All counts are widened to long long once, before the per-block loop. count_holder owns the
    // buffer if readAll had to copy.
    const long long* shift = readAll<long long>(*counts, 0, lengthOf(*counts), count_holder);
    const int type = x->getType();
    // The width in bits of X's type decides when a count shifts everything out. For example, INT
    // gives 32, so lshift(1, 40) on an INT is 0.
    const int bits = Util::getDataTypeSize(type) * 8;
    return keepShape(x, [&](const Constant& x, INDEX start, INDEX len) {
        std::vector<long long> out(static_cast<std::size_t>(len));
        forEachBlock<long long>(x, start, len, [&](const long long* p, INDEX offset, int n) {
            for (int i = 0; i < n; ++i) {
                const INDEX at = offset + i;
                // A scalar count applies to every element; otherwise the count is taken by
                // position.
                const long long s = counts->isScalar() ? shift[0] : shift[start + at];
                long long& r = out[static_cast<std::size_t>(at)];
                // A null on either side, or a negative count, gives null, so rshift(8, -1) is null
                // rather than a shift the other way.
                if (p[i] == LONG_NULL || s == LONG_NULL || s < 0) {
                    r = LONG_NULL;
                } else if (LEFT) {
                    // The shift is done on the unsigned value so that bits shifted past the sign
                    // do not overflow a signed type. The check against bits keeps the shift amount
                    // below the width. For example, lshift(3, 2) gives 12.
                    r = s >= bits ? 0 : static_cast<long long>(static_cast<unsigned long long>(p[i]) << s);
                } else {
                    // The right shift keeps the sign: rshift(-8, 1) gives -4, and any count at or
                    // past the width leaves only the sign, -1 or 0.
                    r = s >= bits ? (p[i] < 0 ? -1 : 0) : p[i] >> s;
                }
            }
        });
        VectorSP result = newVector(type, 0, len);
        // Narrow widths keep the low bits; a result equal to the width's null reads as null.
        if (len) result->appendLong(out.data(), static_cast<int>(len));
        return result;
    });
}

// Each row gives the name, the body, the minimum and maximum argument counts, the kind and the
// help text. The Operator kind makes the registry build an FT_OPERATOR definition for the row.
constexpr BuiltinSpec OPERATOR_FUNCTIONS[] = {
    {"add", binaryFn<OperatorImp::add>, 2, 2, BuiltinKind::Operator, "X + Y."},
    {"sub", binaryFn<OperatorImp::sub>, 2, 2, BuiltinKind::Operator, "X - Y."},
    {"mul", binaryFn<OperatorImp::multiply>, 2, 2, BuiltinKind::Operator, "X * Y."},
    {"multiply", binaryFn<OperatorImp::multiply>, 2, 2, BuiltinKind::Operator, "X * Y (same as mul)."},
    {"div", binaryFn<OperatorImp::divide>, 2, 2, BuiltinKind::Operator,
     "X / Y: integers give the floor of the quotient, other numbers the true quotient."},
    {"ratio", binaryFn<OperatorImp::ratio>, 2, 2, BuiltinKind::Operator, "X \\ Y: the true quotient, as floating."},
    {"mod", binaryFn<OperatorImp::mod>, 2, 2, BuiltinKind::Operator, "X % Y."},
    {"pow", binaryFn<OperatorImp::power>, 2, 2, BuiltinKind::Operator, "X raised to the power Y."},
    {"neg", unaryFn<OperatorImp::neg>, 1, 1, BuiltinKind::Operator, "Negation: -X."},
    {"abs", unaryFn<OperatorImp::abs>, 1, 1, BuiltinKind::Operator, "Absolute value, in the input's type."},
    {"lt", binaryFn<OperatorImp::lt>, 2, 2, BuiltinKind::Operator, "X < Y."},
    {"le", binaryFn<OperatorImp::le>, 2, 2, BuiltinKind::Operator, "X <= Y."},
    {"gt", binaryFn<OperatorImp::gt>, 2, 2, BuiltinKind::Operator, "X > Y."},
    {"ge", binaryFn<OperatorImp::ge>, 2, 2, BuiltinKind::Operator, "X >= Y."},
    {"eq", binaryFn<OperatorImp::equal>, 2, 2, BuiltinKind::Operator, "X == Y."},
    {"ne", binaryFn<OperatorImp::ne>, 2, 2, BuiltinKind::Operator, "X != Y."},
    {"and", binaryFn<OperatorImp::logicalAnd>, 2, 2, BuiltinKind::Operator, "X && Y."},
    {"or", binaryFn<OperatorImp::logicalOr>, 2, 2, BuiltinKind::Operator, "X || Y."},
    {"not", unaryFn<OperatorImp::logicalNot>, 1, 1, BuiltinKind::Operator, "Logical negation: !X."},
    {"bitAnd", binaryFn<OperatorImp::bitAnd>, 2, 2, BuiltinKind::Operator, "X & Y, bit by bit."},
    {"bitOr", binaryFn<OperatorImp::bitOr>, 2, 2, BuiltinKind::Operator, "X | Y, bit by bit."},
    {"bitXor", binaryFn<OperatorImp::bitXor>, 2, 2, BuiltinKind::Operator, "X ^ Y, bit by bit."},
    {"lshift", shiftFn<true>, 2, 2, BuiltinKind::Operator, "X << Y for integers."},
    {"rshift", shiftFn<false>, 2, 2, BuiltinKind::Operator, "X >> Y for integers (arithmetic shift)."},
    {"at", atFn, 2, 2, BuiltinKind::Operator,
     "X[Y]: an element, a slice (pair), positions, a BOOL mask, or (row, column) of a matrix or table."},
    {"in", inFn, 2, 2, BuiltinKind::Operator, "BOOL: whether each element of X is in Y."},
    {"pair", pairFn, 2, 2, BuiltinKind::Operator, "The pair X : Y."},
    {"cast", castFn, 2, 2, BuiltinKind::Operator, "X$Y: X converted to the type Y (a type code or name)."},
    {"matrix", matrixFn, 1, -1, BuiltinKind::Vector, "A matrix whose columns are the arguments (vectors or matrices)."},
    {"arrayVector", arrayVectorFn, 2, 2, BuiltinKind::Vector,
     "An array vector from cumulative row ends X and flat values Y."},
    {"copy", copyFn, 1, 1, BuiltinKind::Vector, "A copy of X sharing nested values."},
    {"deepCopy", deepCopyFn, 1, 1, BuiltinKind::Vector, "A copy of X and of every value nested in it."},
    {"version", versionFn, 0, 0, BuiltinKind::System, "The engine's version text; the first word is the version."},
};

// ORDER OPERATOR_KEYS: symbol + "_" + operand count, as sessions look operators up.
constexpr const char* OPERATOR_KEYS[][2] = {
    {"+_2", "add"},   {"-_2", "sub"},    {"*_2", "mul"},   {"\\_2", "ratio"}, {"/_2", "div"},   {"%_2", "mod"},
    {"-_1", "neg"},   {"!_1", "not"},    {"<_2", "lt"},    {"<=_2", "le"},    {"==_2", "eq"},   {"!=_2", "ne"},
    {"<>_2", "ne"},   {">_2", "gt"},     {">=_2", "ge"},   {"&_2", "bitAnd"}, {"|_2", "bitOr"}, {"^_2", "bitXor"},
    {"&&_2", "and"},  {"||_2", "or"},    {"<<_2", "lshift"}, {">>_2", "rshift"}, {"shl", "lshift"}, {"shr", "rshift"},
};

}  // namespace

// The function table must be registered before the keys. addAlias refuses a name that is not yet
// registered, and each key gets its own registry entry copied from its target, for example "+_2"
// from add. Both "!=_2" and "<>_2" copy ne. A key that is already registered makes addAlias throw.
void registerOperatorFunctions(FunctionRegistry& registry) {
    registry.addAll(OPERATOR_FUNCTIONS, std::size(OPERATOR_FUNCTIONS));
    for (const auto& key : OPERATOR_KEYS) registry.addAlias(key[0], key[1]);
}

}  // namespace kva::builtins
