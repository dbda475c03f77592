// Table functions: building tables, their shape and schema, schema changes in place,
// appends and unions.
//
// Functions whose name ends in "!" change their first argument. They check every argument
// first and change nothing when they refuse; appends rely on the table's own promise to
// roll back a refused append.
#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "families_internal.h"
#include "kva/builtins/table_functions.h"
#include "kva/container/basic_table.h"
#include "kva/container/dictionary.h"
#include "kva/core/exceptions.h"
#include "kva/vector/string_vector.h"
#include "kva/vector/void_vector.h"
#include "table_internal.h"

namespace kva::builtins {

// Shared helpers (declared in table_internal.h).

Table& tableArg(const char* fn, const Args& args, std::size_t i) {
    // The argument is accepted only when it exists, is non-empty, reports table form and really is
    // a Table object. Any other case, including a list too short for i, reaches the argument error
    // with the 1-based position i + 1.
    if (i < args.size() && !args[i].isNull() && args[i]->isTable()) {
        if (auto* table = dynamic_cast<Table*>(args[i].get())) return *table;
    }
    argumentError(fn, static_cast<int>(i + 1), "a table");
}

// A STRING scalar gives one name and a literal vector gives one name per element. For example,
// ["a","b"] gives {"a","b"}. Duplicates are not checked here; callers do that.
std::vector<std::string> nameListArg(const char* fn, const Args& args, std::size_t i) {
    const int position = static_cast<int>(i + 1);
    if (i >= args.size() || args[i].isNull()) argumentError(fn, position, "a STRING scalar or vector of column names");
    const Constant& value = *args[i];
    if (value.getCategory() != LITERAL || !(value.isScalar() || value.isVector()))
        argumentError(fn, position, "a STRING scalar or vector of column names");
    std::vector<std::string> names;
    const INDEX n = lengthOf(value);
    names.reserve(static_cast<std::size_t>(n));
    for (INDEX k = 0; k < n; ++k) {
        std::string name = value.isScalar() ? value.getString() : value.getString(k);
        // Empty names and names holding a zero byte are refused.
        if (name.empty() || name.find('\0') != std::string::npos)
            argumentError(fn, position, "column names that are not empty");
        names.push_back(std::move(name));
    }
    return names;
}

// Names are mapped to positions in the order given. Unknown names and a column named twice are
// refused. For example, columns a,b,c with ["c","a"] give {2,0}.
std::vector<int> columnPositions(const char* fn, const Table& table, const std::vector<std::string>& names) {
    std::vector<int> positions;
    positions.reserve(names.size());
    for (const std::string& name : names) {
        const int position = table.getColumnIndex(name);
        if (position < 0) usageError(fn, "found no column named " + quotedName(name) + " in the table.");
        if (std::find(positions.begin(), positions.end(), position) != positions.end())
            usageError(fn, "got the column " + quotedName(name) + " twice.");
        positions.push_back(position);
    }
    return positions;
}

// Util::createTable signals failure by returning null and filling error. On success, the
// ConstantSP takes ownership of the table.
ConstantSP newTable(const char* fn, const std::vector<std::string>& names, const std::vector<ConstantSP>& columns) {
    std::string error;
    Table* table = Util::createTable(names, columns, error);
    if (table == nullptr) usageError(fn, "cannot build the table: " + error);
    return ConstantSP(table);
}

// Builds a vector of value's elements at the given positions, where a negative position means a
// null row. For example, {2,-1,0} gives element 2, a null, then element 0.
ConstantSP gatherRows(const ConstantSP& value, const std::vector<INDEX>& positions) {
    std::vector<INDEX> absolute(positions);
    for (INDEX& p : absolute) {
        // Negative positions become INT_NULL so that the gather through value->get yields a null
        // there.
        if (p < 0) p = INT_NULL;
    }
    const auto n = static_cast<INDEX>(positions.size());
    ConstantSP result = value->get(ConstantSP(newIndexVector(absolute)));
    // The gather result is kept only when it is a vector with exactly one entry per position.
    // Otherwise the array-vector path below is tried.
    if (!result.isNull() && result->isVector() && result->size() == n) return result;

    // Array vectors have no gather of their own: collect their rows (an empty row for a
    // null) and append them as a tuple of rows.
    const int type = value->getType();
    if (!isArrayType(type)) throw RuntimeException("Cannot gather rows of a " + Util::getDataTypeString(type) + " vector.");
    const int scale = value->getTypeScale();
    VectorSP rows(createAnyVector(0, n));
    for (INDEX p : positions)
        rows->append(p < 0 ? ConstantSP(newVector(type - ARRAY_TYPE_BASE, 0, 0, scale)) : value->get(p));
    // The collected rows are appended as one tuple. A failed append, or a result of the wrong
    // length, raises the same error as a type that is not an array type.
    VectorSP gathered(Util::createArrayVector(type, 0, 0, n, 0, true, scale));
    if (gathered.isNull() || !gathered->append(rows) || gathered->size() != n)
        throw RuntimeException("Cannot gather rows of a " + Util::getDataTypeString(type) + " vector.");
    return gathered;
}

// Makes a column of rows nulls. VOID gives a VoidVector, and an array type gives an array vector
// resized to rows. Other types give a plain vector filled with the type's null, except DT_ANY,
// which is left as created.
VectorSP nullColumn(int type, int scale, INDEX rows) {
    if (type == DT_VOID) return VectorSP(new VoidVector(rows));
    if (isArrayType(type)) {
        VectorSP column(Util::createArrayVector(type, 0, 0, rows, 0, true, scale));
        if (column.isNull()) throw RuntimeException("Cannot create a vector of type " + Util::getDataTypeString(type) + ".");
        if (rows > 0) column->resize(rows);
        return column;
    }
    VectorSP column = newVector(type, rows, rows, scale);
    if (rows > 0 && type != DT_ANY) column->fill(0, rows, newNull(type, scale));
    return column;
}

std::string quotedName(const std::string& name) { return "'" + name + "'"; }

// Ranks both types on the ladder BOOL < CHAR < SHORT < INT < LONG < FLOAT < DOUBLE and returns the
// higher one. For example, INT and FLOAT give FLOAT. A type off the ladder, such as STRING or a
// decimal, makes the result -1.
int widerNumericType(int a, int b) {
    static const int LADDER[] = {DT_BOOL, DT_CHAR, DT_SHORT, DT_INT, DT_LONG, DT_FLOAT, DT_DOUBLE};
    auto rank = [](int type) {
        for (int i = 0; i < 7; ++i) {
            if (LADDER[i] == type) return i;
        }
        return -1;
    };
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra < 0 || rb < 0) return -1;
    return ra >= rb ? a : b;
}

// The in-place functions call this only after parsing their arguments, so argument errors are
// reported before a read-only refusal.
void requireWritable(const char* fn, const Table& table) {
    if (table.isReadOnly()) usageError(fn, "cannot change the read-only table " + table.getName() + ".");
}

namespace {

constexpr const char* TABLE_FN = "table";

// Types given as type codes (INT) or type names ("DOUBLE", "INT[]", "DECIMAL64(4)").

struct ColumnType {
    // A type code paired with its decimal scale. The scale stays 0 for a type given as a code, or
    // as a name without parentheses.
    int type;
    int scale;
};

// The largest scale accepted per decimal width. Every other type allows only scale 0, since
// columnTypeOf requires scale <= this value.
int maxDecimalScale(int type) {
    switch (type) {
        case DT_DECIMAL32: return 9;
        case DT_DECIMAL64: return 18;
        case DT_DECIMAL128: return 38;
        default: return 0;
    }
}

// Parses names such as "INT[]" or "DECIMAL64(4)". All whitespace is removed first, so "DECIMAL64 (
// 4 )" reads the same.
bool parseTypeName(std::string text, ColumnType& out) {
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
               text.end());
    int scale = 0;
    const auto open = text.find('(');
    if (open != std::string::npos) {
        // The text must end in ')' with at least one character inside the parentheses. For
        // example, "DECIMAL64()" fails, and "DECIMAL64(4)" yields the digits "4".
        if (text.back() != ')' || open + 2 > text.size() - 1) return false;
        const std::string digits = text.substr(open + 1, text.size() - open - 2);
        // Only one or two digits pass, which keeps std::stoi in range. The tighter per-type limit
        // is applied later in columnTypeOf.
        if (digits.empty() || digits.size() > 2 ||
            !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
            return false;
        scale = std::stoi(digits);
        text = text.substr(0, open);
    }
    try {
        out.type = Util::getDataType(text);
    } catch (const RuntimeException&) {
        return false;
    }
    const int base = isArrayType(out.type) ? out.type - ARRAY_TYPE_BASE : out.type;
    // A scale in parentheses is accepted only for decimal (DENARY) types and arrays of them, so
    // "INT(2)" fails.
    if (open != std::string::npos && Util::getCategory(base) != DENARY) return false;
    out.scale = scale;
    return true;
}

/// A column type from one element (a type code or a type name); checks that a column of
/// it can be made.
bool columnTypeOf(const Constant& element, ColumnType& out) {
    // An integral scalar is read as a type code with scale 0, and a literal scalar is parsed as a
    // type name. Any other element, including a null, is refused.
    if (!element.isScalar() || element.isNull()) return false;
    if (element.getCategory() == INTEGRAL) {
        out = {element.getInt(), 0};
    } else if (element.getCategory() != LITERAL || !parseTypeName(element.getString(), out)) {
        return false;
    }
    // VOID and negative codes cannot type a column.
    if (out.type == DT_VOID || out.type < 0) return false;
    const int base = isArrayType(out.type) ? out.type - ARRAY_TYPE_BASE : out.type;
    if (out.scale < 0 || out.scale > maxDecimalScale(base)) return false;
    // A throwaway empty vector of the type is created to confirm that the type can back a column.
    // hold takes ownership of it, so it is released on return.
    Vector* probe = isArrayType(out.type) ? Util::createArrayVector(out.type, 0, 0, 0, 0, true, out.scale)
                                          : Util::createVector(out.type, 0, 0, true, out.scale);
    if (probe == nullptr) return false;
    ConstantSP hold(probe);
    return true;
}

// A scalar gives one type and a vector gives one type per element. A single bad element refuses
// the whole argument, reported at its 1-based position.
std::vector<ColumnType> typeListArg(const char* fn, const Args& args, std::size_t i) {
    const int position = static_cast<int>(i + 1);
    const char* expectation = "type codes or type names of column types";
    if (i >= args.size() || args[i].isNull() || !(args[i]->isScalar() || args[i]->isVector()))
        argumentError(fn, position, expectation);
    const Constant& value = *args[i];
    std::vector<ColumnType> types;
    for (INDEX k = 0; k < lengthOf(value); ++k) {
        // For a scalar, the argument itself is the only element.
        ConstantSP element = value.isScalar() ? args[i] : value.get(k);
        ColumnType type{};
        if (element.isNull() || !columnTypeOf(*element, type)) argumentError(fn, position, expectation);
        types.push_back(type);
    }
    return types;
}

// Formats a column type for schema output, adding the scale for decimals before any array
// brackets. For example, DECIMAL64 with scale 4 gives "DECIMAL64(4)", and its array type gives
// "DECIMAL64(4)[]".
std::string typeText(int type, int scale) {
    std::string text = Util::getDataTypeString(type);
    const int base = isArrayType(type) ? type - ARRAY_TYPE_BASE : type;
    if (Util::getCategory(base) != DENARY) return text;
    const std::string suffix = "(" + std::to_string(scale) + ")";
    if (isArrayType(type) && Util::endWith(text, "[]")) return text.substr(0, text.size() - 2) + suffix + "[]";
    return text + suffix;
}

// Renaming in two passes through names no column holds, so that swapping or shifting
// names never meets a name still taken.
void renameColumns(Table& table, const std::vector<int>& positions, const std::vector<std::string>& names) {
    // Every current name and every target name is reserved, so the temporary names collide with
    // neither.
    std::unordered_set<std::string> in_use(names.begin(), names.end());
    for (INDEX c = 0; c < table.columns(); ++c) in_use.insert(table.getColumnName(c));
    std::string prefix(1, '\x01');
    auto temporary = [&prefix](std::size_t k) { return prefix + std::to_string(k); };
    // Temporary names are the prefix followed by the index k. If any of them is already reserved,
    // the prefix grows by one more control byte and all of them are checked again.
    for (bool clash = true; clash;) {
        clash = false;
        for (std::size_t k = 0; k < positions.size() && !clash; ++k) clash = in_use.count(temporary(k)) > 0;
        if (clash) prefix += '\x01';
    }
    // Example swap of columns a and b: the first pass names them prefix+"0" and prefix+"1", and
    // the second pass names them b and a. No two columns share a name at any step.
    for (std::size_t k = 0; k < positions.size(); ++k) table.setColumnName(positions[k], temporary(k));
    for (std::size_t k = 0; k < positions.size(); ++k) table.setColumnName(positions[k], names[k]);
}

/// Refuse final column names that repeat; names maps every column to its name afterwards.
void requireDistinctNames(const char* fn, const std::vector<std::string>& names) {
    // The insert result flags the first repeated name, which is then reported.
    std::unordered_set<std::string> seen;
    for (const std::string& name : names) {
        if (!seen.insert(name).second) usageError(fn, "would give two columns the name " + quotedName(name) + ".");
    }
}

/// A copy of value when it is table itself or one of its columns, so that appending a
/// table to itself reads a stable source.
ConstantSP detachFrom(const Table& table, const ConstantSP& value) {
    // Matching is by object identity only. The table itself, or any of its column vectors, is
    // replaced by getValue(), and every other value passes through. This covers cases such as
    // append!(t, t).
    if (value.isNull()) return value;
    if (value.get() == static_cast<const Constant*>(&table)) return value->getValue();
    for (INDEX c = 0; c < table.columns(); ++c) {
        if (table.getColumn(c).get() == value.get()) return value->getValue();
    }
    return value;
}

// table(...)

struct ColumnSource {
    std::string name;
    ConstantSP value;
    // False when the name is still to be chosen as colN. Matrix columns, and vectors or scalars
    // given no name, start this way.
    bool named;
};

// Handles table(capacity:size, names, types). For example, table(100:10, ["a","b"], [INT,
// "DOUBLE"]) gives two columns of 10 nulls with room for 100 rows.
ConstantSP tableFromSchema(const std::vector<ConstantSP>& args) {
    const Constant& shape = *args[0];
    const ConstantSP capacity_value = shape.get(0);
    const ConstantSP size_value = shape.get(1);
    // A missing, null or non-integral pair part counts as -1, so the range check below refuses it.
    auto count = [](const ConstantSP& v) -> long long {
        if (v.isNull() || v->isNull() || v->getCategory() != INTEGRAL) return -1;
        return v->getLong();
    };
    const long long capacity = count(capacity_value);
    const long long size = count(size_value);
    // Both counts must fit in INT_MAX, because they are cast to INDEX below.
    if (capacity < 0 || size < 0 || capacity > INT_MAX || size > INT_MAX)
        argumentError(TABLE_FN, 1, "a pair capacity:size of non-negative integers");
    // Wrapping the arguments in Args lets the shared name and type parsers report positions 2 and
    // 3.
    Args list(args.begin(), args.end());
    const std::vector<std::string> names = nameListArg(TABLE_FN, list, 1);
    const std::vector<ColumnType> types = typeListArg(TABLE_FN, list, 2);
    if (names.size() != types.size())
        usageError(TABLE_FN, "got " + std::to_string(names.size()) + " column names but " +
                                 std::to_string(types.size()) + " column types.");
    std::vector<ConstantSP> columns;
    for (const ColumnType& t : types) {
        VectorSP column = nullColumn(t.type, t.scale, static_cast<INDEX>(size));
        // Reserving max(capacity, size) means a capacity below size, such as 5:10, still reserves
        // room for 10 rows.
        column->reserve(static_cast<INDEX>(std::max(capacity, size)));
        columns.push_back(column);
    }
    return newTable(TABLE_FN, names, columns);
}

/// A vector of rows copies of a scalar.
ConstantSP repeatScalar(const ConstantSP& scalar, INDEX rows) {
    // The scalar goes into a one-element vector, which is then gathered at position 0 rows times.
    // For example, rows 3 uses positions {0,0,0} and gives three copies.
    VectorSP one = newVector(scalar->getType(), 0, 1, scalar->getTypeScale());
    if (!one->append(scalar)) usageError(TABLE_FN, "cannot put a " + Util::getDataTypeString(scalar->getType()) +
                                                       " scalar into a column.");
    return gatherRows(one, std::vector<INDEX>(static_cast<std::size_t>(rows), 0));
}

ConstantSP buildTable(const std::vector<ConstantSP>& args, const std::vector<std::string>& names) {
    // When names are given, there must be exactly one per argument. Only vector and scalar
    // arguments read their name, though, since tables and dictionaries bring their own names.
    if (!names.empty() && names.size() != args.size())
        usageError(TABLE_FN, "got " + std::to_string(names.size()) + " column names for " +
                                 std::to_string(args.size()) + " arguments.");
    // Three arguments led by a pair select the schema form. Every other call builds columns from
    // the values.
    if (args.size() == 3 && !args[0].isNull() && args[0]->isPair()) return tableFromSchema(args);

    const char* expectation = "a vector, scalar, matrix, table or dictionary";
    std::vector<ColumnSource> sources;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const int position = static_cast<int>(i + 1);
        const ConstantSP& arg = args[i];
        // An empty or omitted argument is refused at its position.
        if (arg.isNull() || arg->isNothing()) argumentError(TABLE_FN, position, expectation);
        const std::string given = names.empty() ? std::string() : names[i];
        switch (arg->getForm()) {
            case DF_TABLE: {
                auto* table = dynamic_cast<Table*>(arg.get());
                if (table == nullptr) argumentError(TABLE_FN, position, expectation);
                for (INDEX c = 0; c < table->columns(); ++c)
                    sources.push_back({table->getColumnName(c), table->getColumn(c), true});
                break;
            }
            case DF_DICTIONARY: {
                ConstantSP keys = arg->keys();
                // A dictionary contributes one named column per key, so its keys must be literal.
                if (keys.isNull() || keys->getCategory() != LITERAL)
                    argumentError(TABLE_FN, position, "a dictionary with STRING keys");
                for (INDEX k = 0; k < keys->size(); ++k) {
                    const std::string key = keys->getString(k);
                    sources.push_back({key, arg->getMember(key), true});
                }
                break;
            }
            case DF_MATRIX:
                // A matrix contributes its columns unnamed; they are named colN later.
                for (INDEX c = 0; c < arg->columns(); ++c) sources.push_back({std::string(), arg->getColumn(c), false});
                break;
            case DF_VECTOR:
            // A vector or scalar takes the caller's name for its position, when one is given.
            case DF_SCALAR: sources.push_back({given, arg, !given.empty()}); break;
            default: argumentError(TABLE_FN, position, expectation);
        }
    }

    // Vectors fix the row count; scalars repeat to it, or make one row on their own.
    INDEX rows = -1;
    std::string first_name;
    for (const ColumnSource& s : sources) {
        const Constant& v = *s.value;
        const bool scalar = v.isScalar();
        // Each collected value must be a scalar or a real Vector object. For example, a dictionary
        // member that is itself a dictionary is refused here.
        if (!scalar && (v.getForm() != DF_VECTOR || dynamic_cast<const Vector*>(&v) == nullptr))
            usageError(TABLE_FN, "cannot make a column of a " + Util::getDataFormString(v.getForm()) + ".");
        // VOID values and system-category scalars cannot make a column.
        if (v.getType() == DT_VOID || (scalar && v.getCategory() == SYSTEM))
            usageError(TABLE_FN, "cannot make a column of " + Util::getDataTypeString(v.getType()) + " values.");
        if (scalar) continue;
        // The first vector fixes the row count, and each later vector must match it. For example,
        // lengths 3 and 4 are refused.
        if (rows < 0) {
            rows = v.size();
            first_name = s.name;
        } else if (v.size() != rows) {
            usageError(TABLE_FN, "got columns of different lengths: " + std::to_string(v.size()) + " and " +
                                     std::to_string(rows) + " rows.");
        }
    }
    // With no vectors, scalars make a single row. With no sources at all, the table has zero rows.
    if (rows < 0) rows = sources.empty() ? 0 : 1;

    // Unnamed columns are named colN after their position, skipping names already given.
    std::unordered_set<std::string> taken;
    // All given names are reserved first, so generated names avoid them wherever they appear in
    // the list.
    for (const ColumnSource& s : sources) {
        if (s.named) taken.insert(s.name);
    }
    std::vector<std::string> column_names;
    std::vector<ConstantSP> columns;
    for (std::size_t c = 0; c < sources.size(); ++c) {
        ColumnSource& s = sources[c];
        if (!s.named) {
            // The search starts at the column's own position. For example, an unnamed column at
            // position 1 tries col1, and takes col2 if another source is already named col1.
            for (std::size_t suffix = c;; ++suffix) {
                s.name = "col" + std::to_string(suffix);
                if (taken.insert(s.name).second) break;
            }
        }
        column_names.push_back(s.name);
        // Scalars are expanded to rows copies; vectors pass through getValue().
        columns.push_back(s.value->isScalar() ? repeatScalar(s.value, rows) : s.value->getValue());
    }
    return newTable(TABLE_FN, column_names, columns);
}

// The builtin passes no names; explicit names arrive only through makeTable.
ConstantSP tableFn(Heap*, Args& args) { return buildTable(args, {}); }

// Shape and schema.

ConstantSP columnNamesFn(Heap*, Args& args) {
    // The names are gathered first and appended in one call. The append is skipped for a table
    // with no columns.
    Table& table = tableArg("columnNames", args, 0);
    const INDEX n = table.columns();
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(n));
    for (INDEX c = 0; c < n; ++c) names.push_back(table.getColumnName(c));
    VectorSP result = newVector(DT_STRING, 0, n);
    if (n > 0) result->appendString(names.data(), n);
    return result;
}

// Builds one row per column holding the name, the type text with decimal scale, the type code and
// the scale (as extra). The comment column is a STRING vector of n entries as created. The table
// is returned inside a dictionary under colDefs.
ConstantSP schemaFn(Heap*, Args& args) {
    Table& table = tableArg("schema", args, 0);
    const INDEX n = table.columns();
    std::vector<std::string> names;
    std::vector<std::string> type_texts;
    VectorSP codes = newVector(DT_INT, 0, n);
    VectorSP extras = newVector(DT_INT, 0, n);
    for (INDEX c = 0; c < n; ++c) {
        const int type = table.columnTypeAt(c);
        const int scale = table.columnScaleAt(c);
        names.push_back(table.getColumnName(c));
        type_texts.push_back(typeText(type, scale));
        codes->appendInt(&type, 1);
        extras->appendInt(&scale, 1);
    }
    VectorSP name_column = newVector(DT_STRING, 0, n);
    VectorSP type_column = newVector(DT_STRING, 0, n);
    if (n > 0) {
        name_column->appendString(names.data(), n);
        type_column->appendString(type_texts.data(), n);
    }
    ConstantSP col_defs = newTable("schema", {"name", "typeString", "typeInt", "extra", "comment"},
                                   {name_column, type_column, codes, extras, newVector(DT_STRING, n, n)});
    DictionarySP result(new Dictionary(DT_STRING, 0, DT_ANY, 0, true));
    result->set(newString("colDefs"), col_defs);
    return result;
}

// Schema changes in place.

ConstantSP addColumnFn(Heap*, Args& args) {
    const char* fn = "addColumn";
    // Every check runs before the table changes: the arguments, write permission, equal counts,
    // names absent from the table, and names distinct among themselves.
    Table& table = tableArg(fn, args, 0);
    const std::vector<std::string> names = nameListArg(fn, args, 1);
    const std::vector<ColumnType> types = typeListArg(fn, args, 2);
    requireWritable(fn, table);
    if (names.size() != types.size())
        usageError(fn, "got " + std::to_string(names.size()) + " column names but " + std::to_string(types.size()) +
                           " column types.");
    for (const std::string& name : names) {
        if (table.getColumnIndex(name) >= 0)
            usageError(fn, "cannot add the column " + quotedName(name) + ": the table already has it.");
    }
    requireDistinctNames(fn, names);
    // An empty name list changes nothing and returns the table as it is.
    if (names.empty()) return args[0];

    std::vector<ConstantSP> columns;
    // New columns hold nulls and match the table's row count. For example, a 5-row table gains
    // columns of 5 nulls.
    for (const ColumnType& t : types) columns.push_back(nullColumn(t.type, t.scale, table.rows()));
    // Joined columns land after the existing ones, so their positions start at the old column
    // count. For example, a 3-column table given two names renames positions 3 and 4.
    const int first = static_cast<int>(table.columns());
    if (!table.join(columns)) usageError(fn, "cannot add columns to this table.");
    std::vector<int> positions;
    for (std::size_t k = 0; k < names.size(); ++k) positions.push_back(first + static_cast<int>(k));
    renameColumns(table, positions, names);
    return args[0];
}

ConstantSP dropColumnsFn(Heap*, Args& args) {
    const char* fn = "dropColumns!";
    Table& table = tableArg(fn, args, 0);
    const std::vector<std::string> names = nameListArg(fn, args, 1);
    // columnPositions already refuses unknown and repeated names.
    std::vector<int> positions = columnPositions(fn, table, names);
    requireWritable(fn, table);
    if (positions.empty()) return args[0];
    // Dropping every column is refused. For example, a 2-column table cannot drop ["a","b"].
    if (static_cast<INDEX>(positions.size()) == table.columns()) usageError(fn, "cannot drop every column of a table.");
    if (!table.drop(positions)) usageError(fn, "cannot drop columns of this table.");
    return args[0];
}

ConstantSP renameFn(Heap*, Args& args) {
    const char* fn = "rename!";
    Table& table = tableArg(fn, args, 0);
    std::vector<int> positions;
    std::vector<std::string> new_names;
    // With two arguments, the names apply to the leading columns in order. For example, rename!(t,
    // ["x","y"]) on columns a,b,c gives x,y,c.
    if (isOmitted(args, 2)) {
        // rename!(t, names): the leading columns take the names in order.
        new_names = nameListArg(fn, args, 1);
        if (static_cast<INDEX>(new_names.size()) > table.columns())
            usageError(fn, "got " + std::to_string(new_names.size()) + " names for a table of " +
                               std::to_string(table.columns()) + " columns.");
        for (std::size_t k = 0; k < new_names.size(); ++k) positions.push_back(static_cast<int>(k));
    } else {
        // In the three-argument form, old names are resolved first, and the new list must match
        // their count.
        positions = columnPositions(fn, table, nameListArg(fn, args, 1));
        new_names = nameListArg(fn, args, 2);
        if (new_names.size() != positions.size())
            usageError(fn, "got " + std::to_string(positions.size()) + " old names but " +
                               std::to_string(new_names.size()) + " new names.");
    }
    requireWritable(fn, table);
    // Final names for all columns are computed before any change. This refuses renaming a to an
    // existing b with the table untouched, while swapping a and b passes because the final names
    // stay distinct.
    std::vector<std::string> final_names;
    for (INDEX c = 0; c < table.columns(); ++c) final_names.push_back(table.getColumnName(c));
    for (std::size_t k = 0; k < positions.size(); ++k) final_names[positions[k]] = new_names[k];
    requireDistinctNames(fn, final_names);
    renameColumns(table, positions, new_names);
    return args[0];
}

ConstantSP reorderColumnsFn(Heap*, Args& args) {
    const char* fn = "reorderColumns!";
    Table& table = tableArg(fn, args, 0);
    std::vector<int> order = columnPositions(fn, table, nameListArg(fn, args, 1));
    requireWritable(fn, table);
    // The named columns lead in the given order; the others follow in their own.
    std::vector<char> listed(static_cast<std::size_t>(table.columns()), 0);
    for (int p : order) listed[p] = 1;
    for (INDEX c = 0; c < table.columns(); ++c) {
        if (!listed[c]) order.push_back(static_cast<int>(c));
    }
    if (!table.reorderColumns(order)) usageError(fn, "cannot reorder the columns of this table.");
    return args[0];
}

// Appends.

ConstantSP appendFn(Heap*, Args& args) {
    const char* fn = "append!";
    const ConstantSP& target = args[0];
    // A table target hands the detached value to Table::append as one value. The table's append
    // decides how a table, a tuple or plain values map onto its columns.
    if (!target.isNull() && target->isTable()) {
        Table& table = tableArg(fn, args, 0);
        requireWritable(fn, table);
        std::vector<ConstantSP> values{detachFrom(table, args[1])};
        INDEX inserted = 0;
        std::string error;
        if (!table.append(values, inserted, error)) usageError(fn, "cannot append to the table: " + error);
        return target;
    }
    // Otherwise the target must be a real Vector with vector form. Pairs, sets, matrices and
    // dictionaries are refused as targets.
    auto* vector = target.isNull() || target->getForm() != DF_VECTOR ? nullptr : dynamic_cast<Vector*>(target.get());
    if (vector == nullptr) argumentError(fn, 1, "a table or a vector");
    const ConstantSP& value = args[1];
    // The value to add may be a scalar, a vector or a pair.
    if (value.isNull() || !(value->isScalar() || value->isVector() || value->isPair()))
        argumentError(fn, 2, "a scalar or vector");
    // A vector appended to itself is read through getValue(), so the source is not the vector that
    // grows.
    const ConstantSP source = value.get() == target.get() ? value->getValue() : value;
    const INDEX before = vector->size();
    bool ok = false;
    // A thrown TraceableException is treated the same as a false return.
    try {
        ok = vector->append(source);
    } catch (const TraceableException&) {
        ok = false;
    }
    if (!ok) {
        // Elements added before a failure are removed, so the vector keeps the length it had
        // before the call. For example, 5 elements before and 7 after a failed append removes the
        // last 2.
        if (vector->size() > before) vector->remove(vector->size() - before);
        usageError(fn, "cannot append " + Util::getDataTypeString(value->getType()) + " values to a " +
                           Util::getDataTypeString(vector->getType()) + " vector.");
    }
    return target;
}

ConstantSP tableInsertFn(Heap*, Args& args) {
    const char* fn = "tableInsert";
    Table& table = tableArg(fn, args, 0);
    requireWritable(fn, table);
    std::vector<ConstantSP> values;
    // Each argument after the table is detached from it before the single append. The row count
    // the table reports as inserted is returned.
    for (std::size_t i = 1; i < args.size(); ++i) values.push_back(detachFrom(table, args[i]));
    INDEX inserted = 0;
    std::string error;
    if (!table.append(values, inserted, error)) usageError(fn, "cannot insert into the table: " + error);
    return newInt(inserted);
}

// unionAll.

/// The column type that holds values of both; false when none does. Numbers widen along
/// the ladder; a decimal column keeps its type against integers and the first table's
/// type wins among texts and among other numbers.
bool unionType(ColumnType& into, int type, int scale) {
    // The same type, an incoming VOID column or an ANY target needs no change.
    if (type == into.type || type == DT_VOID || into.type == DT_ANY) return true;
    // A VOID target takes the incoming type and scale outright.
    if (into.type == DT_VOID) {
        into = {type, scale};
        return true;
    }
    // Ladder types widen. For example, INT followed by DOUBLE gives DOUBLE.
    const int wider = widerNumericType(into.type, type);
    if (wider >= 0) {
        into.type = wider;
        return true;
    }
    const DATA_CATEGORY have = Util::getCategory(into.type);
    const DATA_CATEGORY other = Util::getCategory(type);
    // Two text types keep the first table's type.
    if (have == LITERAL && other == LITERAL) return true;
    // A text type meeting a number, or any pair outside the numeric categories, has no common
    // type.
    if (!isNumericCategory(have) || !isNumericCategory(other)) return false;
    // A decimal meeting a BOOL or integer column replaces it with the decimal's type and scale. In
    // every other numeric pair the first type stays, so a decimal column keeps its type against
    // INT.
    if (other == DENARY && (have == LOGICAL || have == INTEGRAL)) into = {type, scale};
    return true;
}

ConstantSP unionAllFn(Heap*, Args& args) {
    const char* fn = "unionAll";
    std::vector<const Table*> parts;
    bool by_name = false;
    // Accepts two tables plus an optional flag, or a tuple (DT_ANY vector) of tables plus an
    // optional flag. Matching by name defaults to false.
    if (!args[0].isNull() && args[0]->isTable()) {
        if (isOmitted(args, 1)) argumentError(fn, 2, "a table");
        parts.push_back(&tableArg(fn, args, 0));
        parts.push_back(&tableArg(fn, args, 1));
        by_name = boolArg(fn, args, 2, false);
    } else if (!args[0].isNull() && args[0]->isVector() && args[0]->getType() == DT_ANY) {
        // The tuple form takes at most two arguments.
        if (args.size() > 2) usageError(fn, "takes a tuple of tables and an optional flag, not three arguments.");
        const ConstantSP& tuple = args[0];
        if (tuple->size() == 0) argumentError(fn, 1, "a non-empty tuple of tables");
        for (INDEX k = 0; k < tuple->size(); ++k) {
            ConstantSP element = tuple->get(k);
            auto* table = element.isNull() || !element->isTable() ? nullptr : dynamic_cast<Table*>(element.get());
            if (table == nullptr) argumentError(fn, 1, "a tuple of tables");
            parts.push_back(table);
        }
        by_name = boolArg(fn, args, 1, false);
    } else {
        argumentError(fn, 1, "a table or a tuple of tables");
    }

    // The first table fixes the names; later tables match by position or by name.
    const Table& first = *parts[0];
    const INDEX ncols = first.columns();
    std::vector<std::string> names;
    std::vector<ColumnType> types;
    for (INDEX c = 0; c < ncols; ++c) {
        names.push_back(first.getColumnName(c));
        types.push_back({first.columnTypeAt(c), first.columnScaleAt(c)});
    }
    // sources[p][c] is the position in table p of output column c. By position this is c itself;
    // by name it is -1 when table p has no such column.
    std::vector<std::vector<int>> sources(parts.size());
    long long total = 0;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const Table& part = *parts[p];
        total += part.rows();
        // Matching by position needs every table to be as wide as the first. Matching by name
        // ignores extra columns in later tables and fills missing ones with nulls.
        if (!by_name && part.columns() != ncols)
            usageError(fn, "got a table of " + std::to_string(part.columns()) + " columns after a table of " +
                               std::to_string(ncols) + " columns; union by name or give tables of one width.");
        for (INDEX c = 0; c < ncols; ++c) {
            const int src = by_name ? part.getColumnIndex(names[c]) : static_cast<int>(c);
            sources[p].push_back(src);
            if (src < 0) continue;
            // Each matched column can widen the output type. For example, a INT in the first table
            // and a DOUBLE in the second gives a DOUBLE column.
            if (!unionType(types[c], part.columnTypeAt(src), part.columnScaleAt(src)))
                usageError(fn, "cannot put " + Util::getDataTypeString(part.columnTypeAt(src)) + " values of column " +
                                   quotedName(part.getColumnName(src)) + " into a column of type " +
                                   Util::getDataTypeString(types[c].type) + ".");
        }
    }
    // The total row count is summed as long long and checked before any column is built.
    if (total > INT_MAX) usageError(fn, "would make a table of more than " + std::to_string(INT_MAX) + " rows.");

    std::vector<ConstantSP> columns;
    for (const ColumnType& t : types) {
        // Output columns start empty with room reserved for every row; VOID columns get no
        // reservation.
        VectorSP column = nullColumn(t.type, t.scale, 0);
        if (t.type != DT_VOID) column->reserve(static_cast<INDEX>(total));
        columns.push_back(column);
    }
    ConstantSP result = newTable(fn, names, columns);
    auto* table = static_cast<Table*>(result.get());
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const Table& part = *parts[p];
        std::vector<ConstantSP> values;
        for (INDEX c = 0; c < ncols; ++c) {
            const int src = sources[p][c];
            // A column missing from this table is supplied as a VoidVector of its row count, which
            // gives nulls for those rows.
            values.push_back(src < 0 ? ConstantSP(new VoidVector(part.rows())) : part.getColumn(src));
        }
        INDEX inserted = 0;
        std::string error;
        // When there are no columns, nothing is appended.
        if (ncols > 0 && !table->append(values, inserted, error))
            usageError(fn, "cannot add the rows of table " + std::to_string(p + 1) + ": " + error);
    }
    return result;
}

// The third and fourth fields bound the argument count; table and tableInsert give -1 as the upper
// bound.
constexpr BuiltinSpec TABLE_FUNCTIONS[] = {
    {"table", tableFn, 1, -1, BuiltinKind::System,
     "A table of vectors, scalars, matrix columns, tables and dictionaries; table(capacity:size, names, types) "
     "makes one of size null rows."},
    {"columnNames", columnNamesFn, 1, 1, BuiltinKind::System, "The column names of a table, as a STRING vector."},
    {"schema", schemaFn, 1, 1, BuiltinKind::System,
     "A dictionary whose colDefs is a table of name, typeString, typeInt, extra and comment per column."},
    {"addColumn", addColumnFn, 3, 3, BuiltinKind::System,
     "Add null columns of the given names and types (type codes or names) to a table, in place."},
    {"dropColumns!", dropColumnsFn, 2, 2, BuiltinKind::System, "Remove the named columns from a table, in place."},
    {"rename!", renameFn, 2, 3, BuiltinKind::System,
     "Rename columns in place: rename!(t, old, new), or rename!(t, names) for the leading columns."},
    {"reorderColumns!", reorderColumnsFn, 2, 2, BuiltinKind::System,
     "Move the named columns to the front in the given order, in place."},
    {"append!", appendFn, 2, 2, BuiltinKind::System,
     "Append a table, a tuple of columns or values to a table, or values to a vector, in place."},
    {"tableInsert", tableInsertFn, 2, -1, BuiltinKind::System,
     "Append a table, a tuple or one value per column to a table; returns the number of rows added."},
    {"unionAll", unionAllFn, 1, 3, BuiltinKind::System,
     "The rows of every table in order: unionAll(t1, t2[, byName]) or unionAll(tables[, byName])."},
};

}  // namespace

// Registers these entries first, then the join functions through registerJoinFunctions.
void registerTableFunctions(FunctionRegistry& registry) {
    registry.addAll(TABLE_FUNCTIONS, std::size(TABLE_FUNCTIONS));
    registerJoinFunctions(registry);
}

}  // namespace kva::builtins

namespace kva {

// Entry to the table builder from outside the builtins namespace. Non-empty names must give one
// name per argument, which buildTable checks.
ConstantSP makeTable(const std::vector<ConstantSP>& args, const std::vector<std::string>& names) {
    return builtins::buildTable(args, names);
}

}  // namespace kva
