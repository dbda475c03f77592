// DynamicConfig: the engine's process-wide settings, changed at run time by name.
//
// Any name is accepted and keeps the last value set (a copy, so later changes of the
// caller's value do not reach it). Names are case-sensitive. Every operation takes one
// mutex, so settings may be read and written from any thread.
#pragma once

#include <string>
#include <vector>

#include "kva/core/api.h"
#include "kva/fwd.h"

namespace kva {

class KVA_API DynamicConfig {
public:
    /// Store a copy of value under name (replacing the old value).
    static void set(const std::string& name, const ConstantSP& value);
    /// The value set under name, or an empty handle.
    static ConstantSP get(const std::string& name);
    static bool contains(const std::string& name);
    /// Remove a setting; false when it was not set.
    static bool remove(const std::string& name);
    /// The names set so far, sorted.
    static std::vector<std::string> names();
    static void clear();

    // Typed reads: the fallback when the name is unset or its value is null.
    static long long getLong(const std::string& name, long long fallback);
    static double getDouble(const std::string& name, double fallback);
    static bool getBool(const std::string& name, bool fallback);
    static std::string getString(const std::string& name, const std::string& fallback);
};

}  // namespace kva
