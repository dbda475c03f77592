// Construction and copies: pair, arrayVector, matrix, copy and deepCopy.
#include <string>
#include <vector>

#include "kva/container/dictionary.h"
#include "kva/container/table.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/ops/kernels.h"
#include "kva/ops/operator_imp.h"
#include "kva/vector/any_vector.h"
#include "kva/vector/array_vector.h"
#include "kva/vector/matrix.h"
#include "ops_internal.h"

namespace kva {

using kernel::detail::typeName;
using kernel::detail::valueTypeName;

// Both operands must be present and both must be scalars. Util::createPair returns null when it
// can't pair the two types, and that becomes an error naming both types.
ConstantSP OperatorImp::pair(const ConstantSP& a, const ConstantSP& b) {
    if (!a || !b) throw RuntimeException("A pair needs two values");
    if (!a->isScalar() || !b->isScalar())
        throw RuntimeException("A pair is made of two scalars, not " + valueTypeName(*a) + " and " + valueTypeName(*b));
    Vector* p = Util::createPair(a, b);
    if (!p) throw RuntimeException("Cannot make a pair of " + typeName(a->getType()) + " and " + typeName(b->getType()));
    return p;
}

// Builds a FastArrayVector from a vector of row ends and a flat vector of values. The row ends may
// be any integral vector. The values must be a typed vector that is neither ANY nor itself an
// array vector.
ConstantSP OperatorImp::arrayVector(const ConstantSP& index, const ConstantSP& values) {
    if (!index || !values) throw RuntimeException("arrayVector needs row ends and values");
    if (!index->isVector() || index->getCategory() != INTEGRAL)
        throw RuntimeException("The row ends of an array vector must be an integer vector, not " +
                               valueTypeName(*index));
    if (!values->isVector() || values->getType() == DT_ANY || isArrayType(values->getType()))
        throw RuntimeException("The values of an array vector must be a typed vector, not " + valueTypeName(*values));
    // An INT index is used as it is. Other integral types, such as LONG, are cast to INT with an
    // INT scalar as the target type.
    ConstantSP ends = index->getType() == DT_INT ? index : cast(index, ConstantSP(new Int(DT_INT)));
    return new FastArrayVector(ends, values);
}

// Gathers columns from every argument, then settles on one common type, then copies. A matrix
// gives each of its columns, an ANY list gives each of its elements, and any other non-array
// vector or pair gives itself.
ConstantSP OperatorImp::matrix(Heap*, std::vector<ConstantSP>& args) {
    if (args.empty()) throw IllegalArgumentException("matrix", "matrix takes one or more vectors");
    std::vector<ConstantSP> columns;
    for (const ConstantSP& arg : args) {
        if (!arg) throw IllegalArgumentException("matrix", "A column of matrix is empty");
        if (arg->isMatrix()) {
            for (INDEX c = 0; c < arg->columns(); ++c) columns.push_back(arg->getColumn(c));
        } else if (arg->getType() == DT_ANY && arg->isVector()) {
            // A list of vectors gives one column per vector.
            for (INDEX i = 0; i < arg->size(); ++i) {
                ConstantSP element = arg->get(i);
                if (!element->isVector() && !element->isPair())
                    throw RuntimeException("A matrix column must be a vector, not " + valueTypeName(*element));
                columns.push_back(element);
            }
        } else if ((arg->isVector() || arg->isPair()) && !isArrayType(arg->getType())) {
            columns.push_back(arg);
        } else {
            throw RuntimeException("A matrix column must be a vector, not " + valueTypeName(*arg));
        }
    }
    if (columns.empty()) throw RuntimeException("A matrix needs at least one column");
    // The first column sets the row count and the starting type and scale. Every later column must
    // have that same length.
    const INDEX rows = columns[0]->size();
    DATA_TYPE type = columns[0]->getType();
    int scale = columns[0]->getTypeScale();
    for (const ConstantSP& column : columns) {
        if (column->size() != rows)
            throw RuntimeException("The columns of a matrix must have the same length, but got " + std::to_string(rows) +
                                   " and " + std::to_string(column->size()));
        const DATA_TYPE t = column->getType();
        if (t == type && column->getTypeScale() == scale) continue;
        // Numeric columns merge as Add would merge them: INT with DOUBLE gives DOUBLE, and INT
        // with DECIMAL64 scale 2 gives DECIMAL64 scale 2. Two literal columns keep the type seen
        // first, and any other mix throws.
        const DATA_CATEGORY a = Util::getCategory(type), b = Util::getCategory(t);
        auto numeric = [](DATA_CATEGORY c) { return c == LOGICAL || c == INTEGRAL || c == FLOATING || c == DENARY; };
        if (numeric(a) && numeric(b)) {
            // The scale is computed before type is reassigned, because resultScale must see the
            // old type on the left side.
            const int s = kernel::resultScale(kernel::BinaryOp::Add, type, scale, t, column->getTypeScale());
            type = kernel::resultType(kernel::BinaryOp::Add, type, t);
            scale = s;
        } else if (!(a == LITERAL && b == LITERAL)) {
            throw RuntimeException("The columns of a matrix must have compatible types, but got " + typeName(type) +
                                   " and " + typeName(t));
        }
    }
    const auto cols = static_cast<int>(columns.size());
    Vector* m = Util::createMatrix(type, cols, rows, cols, scale);
    if (!m) throw RuntimeException("Cannot make a matrix of type " + typeName(type));
    // The matrix is handed to a ConstantSP before the copy loop, so a throw below still releases
    // it.
    ConstantSP hold(m);
    for (int c = 0; c < cols; ++c) {
        // An empty matrix skips the stores. Otherwise each gathered column is stored at column c,
        // row 0, and a refused store throws.
        if (rows > 0 && !m->set(c, 0, columns[static_cast<std::size_t>(c)]))
            throw RuntimeException("Cannot store a column of type " + typeName(columns[static_cast<std::size_t>(c)]->getType()) +
                                   " in a " + typeName(type) + " matrix");
    }
    return hold;
}

namespace {

// Declared ahead because the dictionary routine recurses into it for nested values.
ConstantSP copyOf(const ConstantSP& value, bool deep);

// Dictionaries with typed values go through getValue. ANY-valued ones are rebuilt entry by entry
// with the same key type, key scale, ordering and symbol base. When deep, each value is
// deep-copied; otherwise the same element object is put into the new dictionary.
ConstantSP copyDictionary(const ConstantSP& value, bool deep) {
    const auto& dict = static_cast<const Dictionary&>(*value);
    if (dict.getValueType() != DT_ANY) return value->getValue();
    auto* copy = new Dictionary(dict.getKeyType(), dict.getKeyScale(), DT_ANY, 0, dict.isOrdered(),
                                dict.keys()->getSymbolBase());
    ConstantSP hold(copy);
    ConstantSP keys = dict.keys();
    for (INDEX i = 0; i < keys->size(); ++i) {
        ConstantSP key = keys->get(i);
        ConstantSP element = dict.getMember(key);
        if (!copy->set(key, deep ? copyOf(element, true) : element))
            throw RuntimeException("Failed to copy a dictionary entry");
    }
    return hold;
}

// A deep copy takes getValue of the table, then replaces each ANY column with its own deep copy. A
// shallow copy passes the names and the table's own column objects to Util::createTable, then
// restores the table name.
ConstantSP copyTable(const ConstantSP& value, bool deep) {
    const auto& table = static_cast<const Table&>(*value);
    if (deep) {
        ConstantSP copy = table.getValue();
        auto& result = static_cast<Table&>(*copy);
        for (INDEX c = 0; c < result.columns(); ++c) {
            ConstantSP column = result.getColumn(c);
            if (column->getType() == DT_ANY) result.replaceColumn(c, copyOf(column, true));
        }
        return copy;
    }
    std::vector<std::string> names;
    std::vector<ConstantSP> columns;
    for (INDEX c = 0; c < table.columns(); ++c) {
        names.push_back(table.getColumnName(c));
        columns.push_back(table.getColumn(c));
    }
    std::string error;
    Table* copy = Util::createTable(names, columns, error);
    if (!copy) throw RuntimeException("Failed to copy the table: " + error);
    ConstantSP hold(copy);
    copy->setName(table.getName());
    return hold;
}

// Null input throws. Dictionaries and basic tables have their own routines. A deep copy of an ANY
// vector copies each element recursively into a new AnyVector of the same size. Every other value,
// non-basic tables included, returns getValue.
ConstantSP copyOf(const ConstantSP& value, bool deep) {
    if (!value) throw RuntimeException("The value to copy is empty");
    if (value->isDictionary()) return copyDictionary(value, deep);
    if (value->isTable() && dynamic_cast<const Table*>(value.get())->isBasicTable()) return copyTable(value, deep);
    if (deep && value->getType() == DT_ANY && value->isVector()) {
        const INDEX n = value->size();
        auto* copy = new AnyVector(n, n);
        ConstantSP hold(copy);
        for (INDEX i = 0; i < n; ++i) copy->set(i, copyOf(value->get(i), true));
        return hold;
    }
    return value->getValue();
}

}  // namespace

// Both entry points ignore their second argument. copy does not recurse, while deepCopy recurses
// into ANY values.
ConstantSP OperatorImp::copy(const ConstantSP& value, const ConstantSP&) { return copyOf(value, false); }

ConstantSP OperatorImp::deepCopy(Heap*, const ConstantSP& value, const ConstantSP&) { return copyOf(value, true); }

}  // namespace kva
