// SharedTables: the process-wide registry of tables shared under a name, visible to the
// scripts of every session.
//
// A name holds one table until it is removed; a second table under a taken name is refused.
// One mutex guards the map; lookups hand out counted references, so a table removed while a
// script still uses it stays alive until that script drops it.
#pragma once

#include <string>
#include <vector>

#include "kva/core/api.h"
#include "kva/fwd.h"

namespace kva {

class KVA_API SharedTables {
public:
    /// Register table under name; false (nothing changed) when the name is taken.
    static bool add(const std::string& name, const TableSP& table, bool readonly);
    /// The table shared under name, or an empty handle.
    static TableSP find(const std::string& name);
    static bool contains(const std::string& name);
    /// True when the table under name was shared read-only (false when there is none).
    static bool isReadOnly(const std::string& name);
    /// Stop sharing name; false when nothing was shared under it.
    static bool remove(const std::string& name);
    /// The shared names, sorted.
    static std::vector<std::string> names();
    /// Drop every entry (engine shutdown and tests).
    static void clear();
};

}  // namespace kva
