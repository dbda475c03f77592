// Small stateless helpers shared by the binding layer: safe text, joins, names, topics.
#pragma once

#include <string>
#include <vector>

#include "kva/fwd.h"

namespace helper {

/// Return text with every byte that is not part of a well-formed UTF-8 sequence written
/// as \xHH (upper-case hex), so the result always decodes as strict UTF-8.
std::string escapeInvalidUtf8(const std::string& text);

/// Join parts with separator between neighbours.
std::string joinStrings(const std::string& separator, const std::vector<std::string>& parts);

/// Return the row of table whose column holds key, or the shared VOID value when none does.
kva::ConstantSP getValueByKey(const kva::TableSP& table, const std::string& column_name, const std::string& key);

/// Return a fresh name that the engine accepts as a variable name.
std::string generateVariableName();

/// Return "host/table[/action]", with "<local>" standing for an empty host.
std::string makeTopic(const std::string& host, const std::string& table_name, const std::string& action_name);

}  // namespace helper
