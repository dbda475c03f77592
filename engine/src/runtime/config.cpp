// DynamicConfig: a guarded map from setting name to value.
#include "kva/runtime/config.h"

#include <map>
#include <mutex>

#include "kva/core/constant.h"

namespace kva {

namespace {

// The mutex guards values. The ordered map makes names() return the setting names sorted.
struct Settings {
    std::mutex mutex;
    std::map<std::string, ConstantSP> values;
};

// A function-local static is built on first use, so callers during static initialisation still get
// a constructed map.
Settings& settings() {
    static Settings s;
    return s;
}

}  // namespace

void DynamicConfig::set(const std::string& name, const ConstantSP& value) {
    // Stores what value->getValue() returns rather than the argument itself; an empty pointer is
    // stored as is. The copy is made before the lock is taken.
    ConstantSP copy = value ? value->getValue() : value;
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.values[name] = copy;
}

// Returns an empty pointer when the name is absent.
ConstantSP DynamicConfig::get(const std::string& name) {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.values.find(name);
    return it == s.values.end() ? ConstantSP() : it->second;
}

// An entry stored with an empty pointer reads as absent here, the same as a missing name.
bool DynamicConfig::contains(const std::string& name) { return !get(name).isNull(); }

bool DynamicConfig::remove(const std::string& name) {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.values.erase(name) > 0;
}

std::vector<std::string> DynamicConfig::names() {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<std::string> out;
    for (const auto& entry : s.values) out.push_back(entry.first);
    return out;
}

void DynamicConfig::clear() {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.values.clear();
}

// The typed getters return fallback when the name is absent, its pointer is empty or its value is
// null; otherwise the value's own conversion decides the result.
long long DynamicConfig::getLong(const std::string& name, long long fallback) {
    ConstantSP v = get(name);
    return !v || v->isNull() ? fallback : v->getLong();
}

double DynamicConfig::getDouble(const std::string& name, double fallback) {
    ConstantSP v = get(name);
    return !v || v->isNull() ? fallback : v->getDouble();
}

bool DynamicConfig::getBool(const std::string& name, bool fallback) {
    ConstantSP v = get(name);
    return !v || v->isNull() ? fallback : v->getBool() != 0;
}

std::string DynamicConfig::getString(const std::string& name, const std::string& fallback) {
    ConstantSP v = get(name);
    return !v || v->isNull() ? fallback : v->getString();
}

}  // namespace kva
