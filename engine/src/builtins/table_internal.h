// Helpers shared by the table and join functions: table and name arguments, result
// tables, gathers and type rules.
#pragma once

#include <string>
#include <vector>

#include "arg_check_internal.h"
#include "kva/container/table.h"

namespace kva::builtins {

/// args[i] as a table; throws the argument error otherwise.
Table& tableArg(const char* fn, const Args& args, std::size_t i);

/// Column names from a STRING or SYMBOL scalar or vector; empty texts are refused.
std::vector<std::string> nameListArg(const char* fn, const Args& args, std::size_t i);

/// The position of every name in table; a missing name or a name given twice is refused.
std::vector<int> columnPositions(const char* fn, const Table& table, const std::vector<std::string>& names);

/// A new in-memory table over columns it adopts; refusals carry the table's reason.
ConstantSP newTable(const char* fn, const std::vector<std::string>& names, const std::vector<ConstantSP>& columns);

/// The rows of value at positions (-1 gives a null), as a new vector of value's type.
ConstantSP gatherRows(const ConstantSP& value, const std::vector<INDEX>& positions);

/// A vector of rows nulls of type (array types: empty rows).
VectorSP nullColumn(int type, int scale, INDEX rows);

/// "'name'".
std::string quotedName(const std::string& name);

/// The wider of two types in BOOL < CHAR < SHORT < INT < LONG < FLOAT < DOUBLE, or -1 when
/// either is outside that ladder.
int widerNumericType(int a, int b);

/// Throw unless a mutating function may change table's schema or rows.
void requireWritable(const char* fn, const Table& table);

/// Register lj, ej, fj and aj; registerTableFunctions calls it.
void registerJoinFunctions(FunctionRegistry& registry);

}  // namespace kva::builtins
