// Builders and descriptions of small tables for the table and join suites.
//
// A table is written as a list of (name, literal) columns, the literals of
// builtin_cases.h: tableOf({{"id", "INT [1,2]"}, {"px", "DOUBLE [1.5,]"}}). A table is
// described column by column: "id INT [1,2] | px DOUBLE [1.5,]".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../builtins/builtin_cases.h"
#include "kva/container/table.h"

namespace kva::test {

using ColumnLiterals = std::vector<std::pair<std::string, std::string>>;

inline ConstantSP tableOf(const ColumnLiterals& columns) {
    std::vector<std::string> names;
    std::vector<ConstantSP> values;
    for (const auto& [name, literal] : columns) {
        names.push_back(name);
        values.push_back(lit(literal));
    }
    std::string error;
    Table* table = Util::createTable(names, values, error);
    if (table == nullptr) ADD_FAILURE() << "bad fixture table: " << error;
    return ConstantSP(table);
}

/// "name TYPE [cells] | ..." for a table; describe() for anything else.
inline std::string describeTable(const ConstantSP& value) {
    if (!value || !value->isTable()) return describe(value);
    const auto& table = static_cast<const Table&>(*value);
    std::string text;
    for (INDEX c = 0; c < table.columns(); ++c) {
        if (c) text += " | ";
        text += table.getColumnName(c) + " " + describe(table.getColumn(c));
    }
    return text;
}

/// Row r of a table as "cell,cell,..." (nulls print empty).
inline std::string rowText(const ConstantSP& table, INDEX r) {
    std::string text;
    for (INDEX c = 0; c < table->columns(); ++c) {
        if (c) text += ",";
        text += table->getColumn(c)->getString(r);
    }
    return text;
}

/// The message of what call throws as IllegalArgumentException; a failure otherwise.
template <class F>
std::string argumentErrorOf(F&& call) {
    try {
        ConstantSP result = call();
        ADD_FAILURE() << "no error; result " << describeTable(result);
    } catch (const IllegalArgumentException& e) {
        return e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "wrong exception: " << e.what();
    }
    return std::string();
}

}  // namespace kva::test
