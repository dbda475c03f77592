// The engine runtime as the module sees it: started or not, started when, and what runs
// when it stops.
//
// State: one process-wide flag (read without a lock), guarded together with the engine's
// start and stop and the shutdown hooks by one mutex. The flag is set only once a start has
// succeeded; a start that throws leaves it clear. A guard finalizes an engine still running
// at process exit. The runtime generation counts successful starts, so a thread can tell
// that its default session belongs to an earlier run.
#pragma once

#include <string>
#include <vector>

namespace pybind_kelvadb {

using ShutdownHook = void (*)();

/// Return whether the engine runtime is running.
bool isRuntimeInitialized();
/// Throw InterfaceError "Please initialize Kelvadb runtime first" unless the runtime runs.
void checkRuntimeInitialized();
/// Return the number of successful starts so far.
unsigned long long runtimeGeneration();

/// Append a hook that every stop of a running engine calls, in the order added.
void addShutdownHook(ShutdownHook hook);

/// Start the engine once per process with args (no program name in front), then bind the
/// built-in function objects through the calling thread's session.
void startRuntime(const std::vector<std::string>& args);
/// Release the Python object cache, run the shutdown hooks (engine running only), release
/// the calling thread's default context, stop the engine and unbind the built-in functions.
void stopRuntime();

/// Store the values given to vl_info.
void storeRuntimeInfo(const std::string& text, long long number, const std::string& node_alias);
/// Return the node alias given to vl_info (empty until then).
std::string defaultNodeAlias();

}  // namespace pybind_kelvadb
