// OperatorImp: the engine's operators and core value operations, callable from C++.
//
// Binary and unary operators take (heap, a, b) (unary ones ignore b) and work on scalars,
// vectors, matrices and table columns with broadcasting, type promotion and null
// propagation. Operand types an operator cannot combine throw IncompatibleTypeException;
// other failures throw RuntimeException. n-ary operations take (heap, args), the calling
// signature of every built-in.
#pragma once

#include <string>
#include <vector>

#include "kva/core/api.h"
#include "kva/fwd.h"

namespace kva {

class KVA_API OperatorImp {
public:
    // Arithmetic.
    static ConstantSP neg(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP abs(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP add(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP sub(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP multiply(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    /// True division: always floating.
    static ConstantSP ratio(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    /// Division that stays integral for integral operands (floor, as Python's //).
    static ConstantSP divide(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP mod(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP power(Heap* heap, const ConstantSP& a, const ConstantSP& b);

    // Comparison.
    static ConstantSP lt(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP le(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP gt(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP ge(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP equal(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP ne(Heap* heap, const ConstantSP& a, const ConstantSP& b);

    // Bitwise and logical.
    static ConstantSP bitAnd(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP bitOr(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP bitXor(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP bitNot(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP logicalAnd(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP logicalOr(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    static ConstantSP logicalNot(Heap* heap, const ConstantSP& a, const ConstantSP& b);

    // Indexing and membership.
    /// Element, slice (LONG/INT pair, null ends open), positions, BOOL mask or (row, col) tuple.
    static ConstantSP at(Heap* heap, const ConstantSP& value, const ConstantSP& index);
    /// Turn a BOOL mask into an INT vector of positions.
    static ConstantSP at(const ConstantSP& mask, const ConstantSP& unused);
    /// In-place assignment: args = [target, index, value].
    static ConstantSP fillInPlace(Heap* heap, std::vector<ConstantSP>& args);
    /// Membership of item (first) in container (second).
    static ConstantSP in(Heap* heap, const ConstantSP& item, const ConstantSP& container);

    // Construction.
    static ConstantSP pair(const ConstantSP& a, const ConstantSP& b);
    /// Join cumulative INT row ends (no leading 0) to flat values.
    static ConstantSP arrayVector(const ConstantSP& index, const ConstantSP& values);
    static ConstantSP matrix(Heap* heap, std::vector<ConstantSP>& args);
    static ConstantSP copy(const ConstantSP& value, const ConstantSP& unused);
    static ConstantSP deepCopy(Heap* heap, const ConstantSP& value, const ConstantSP& unused);

    /// Cast to the type an INT scalar names: a type code, or the packed decimal value
    /// (code | scale << 16 | 0x80000000).
    static ConstantSP cast(const ConstantSP& value, const ConstantSP& type);
    static ConstantSP asInt(Heap* heap, std::vector<ConstantSP>& args);
    static ConstantSP asLong(Heap* heap, std::vector<ConstantSP>& args);
    static ConstantSP asDouble(Heap* heap, std::vector<ConstantSP>& args);
    static ConstantSP asSymbol(Heap* heap, std::vector<ConstantSP>& args);
    static ConstantSP asString(Heap* heap, std::vector<ConstantSP>& args);
    static ConstantSP asDecimal128(Heap* heap, std::vector<ConstantSP>& args);
    static ConstantSP date(Heap* heap, std::vector<ConstantSP>& args);
    static ConstantSP timestamp(Heap* heap, std::vector<ConstantSP>& args);

    // System.
    /// The engine's version text; its first space-separated token is the version number.
    static ConstantSP version(Heap* heap, const ConstantSP& a, const ConstantSP& b);
    /// args = [STRING name, value].
    static ConstantSP setDynamicConfig(Heap* heap, std::vector<ConstantSP>& args);
    /// args = [table, STRING name, ..., BOOL readonly]: share a table under a name.
    static ConstantSP share(Heap* heap, std::vector<ConstantSP>& args);

    // Remote sessions (kva/net/remote.h).
    /// args = [STRING host, INT port, STRING user, STRING password]: a connection handle.
    static ConstantSP xdb(Heap* heap, std::vector<ConstantSP>& args);
    /// args = [handle, STRING script] or [handle, function or name, arguments...].
    static ConstantSP remoteRun(Heap* heap, std::vector<ConstantSP>& args);

    // Meta code (kva/script/meta_code.h); every result is a meta-code value.
    /// args = [STRING text]: the expression parsed (a STRING vector gives a tuple of them).
    static ConstantSP parseExpression(Heap* heap, std::vector<ConstantSP>& args);
    /// args = [name], [name, function, alias] or [name, VOID, VOID, qualifier]: a column
    /// reference ("*" for all), optionally inside a call and named.
    static ConstantSP sqlCol(Heap* heap, std::vector<ConstantSP>& args);
    /// args = [code or tuple of codes, STRING alias or aliases]: named select columns.
    static ConstantSP sqlColAlias(Heap* heap, std::vector<ConstantSP>& args);
    /// args = [function, arguments...]: the call; arguments that are not code become literals.
    static ConstantSP makeCall(Heap* heap, std::vector<ConstantSP>& args);
    /// args = [operator, operand] or [left, operator, right, ...] (left to right).
    static ConstantSP expression(Heap* heap, std::vector<ConstantSP>& args);
    /// args = [left, right, operator].
    static ConstantSP binaryExpr(Heap* heap, std::vector<ConstantSP>& args);
    /// args = [code]: its value in the heap's session (a value that is not code is itself).
    static ConstantSP evaluate(Heap* heap, std::vector<ConstantSP>& args);
};

}  // namespace kva
