// SharedTables: a guarded map from name to shared table.
#include "kva/runtime/shared_tables.h"

#include <map>
#include <mutex>

#include "kva/container/table.h"

namespace kva {

namespace {

// One registered table, with the read-only flag given to add.
struct Entry {
    TableSP table;
    bool readonly = false;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Entry> entries;
};

// A function-local static, built on first use and shared by every session in the process.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

// Returns false for a null table or for a name already taken; emplace never replaces an existing
// entry.
bool SharedTables::add(const std::string& name, const TableSP& table, bool readonly) {
    if (!table) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.entries.emplace(name, Entry{table, readonly}).second;
}

TableSP SharedTables::find(const std::string& name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.entries.find(name);
    return it == r.entries.end() ? TableSP() : it->second.table;
}

// Goes through find, so it takes the lock once.
bool SharedTables::contains(const std::string& name) { return !find(name).isNull(); }

bool SharedTables::isReadOnly(const std::string& name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.entries.find(name);
    return it != r.entries.end() && it->second.readonly;
}

bool SharedTables::remove(const std::string& name) {
    // The local copy keeps the table alive past the erase, so that setShared and any destruction
    // happen after the lock is released.
    TableSP dropped;
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.entries.find(name);
        if (it == r.entries.end()) return false;
        dropped = it->second.table;
        r.entries.erase(it);
    }
    // The table may be destroyed here, outside the lock.
    dropped->setShared(false);
    return true;
}

std::vector<std::string> SharedTables::names() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<std::string> out;
    for (const auto& entry : r.entries) out.push_back(entry.first);
    return out;
}

void SharedTables::clear() {
    // Swapping empties the registry under the lock. The tables are released when dropped goes out
    // of scope, after the lock is gone.
    std::map<std::string, Entry> dropped;
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        dropped.swap(r.entries);
    }
}

}  // namespace kva
