// The built-in function objects: one FunctionDef per published engine name, bound to the
// engine's definitions while the runtime runs.
//
// Lifecycle: the objects are built once, when the module is imported, and live until process
// exit at fixed addresses; the module attribute "_" + name ("!" written "_") refers to each
// without owning it. Every vl_init resolves every name through the calling thread's current
// session: an object holds the engine's definition, or none when the engine lacks the name,
// and is marked built-in either way. Before the engine stops, the held definitions are
// released (a call then raises InterfaceError until the next vl_init), and vl_uninit resets
// every signature to None, so each object is callable again after the next vl_init.
//
// Thread-safety: all of it runs with the interpreter lock held (import, vl_init, vl_uninit).
// A call running on another thread holds its own reference to the definition it runs.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "kva/fwd.h"

namespace pybind_kelvadb {

class VelmoraFunctionDef;

/// The objects in the order of the published name list (kva::publishedFunctionNames()).
const std::vector<VelmoraFunctionDef*>& builtinFunctionObjects();

/// Every name resolved so far, with its object; entries are never removed.
std::unordered_map<std::string, VelmoraFunctionDef*>& builtinFunctionMap();

/// The module attribute name of an engine name: "_" + name with every "!" written "_".
std::string builtinAttributeName(const std::string& name);

/// Bind every object to the definition the calling thread's current session finds under
/// its name. InterfaceError "Please initialize Kelvadb runtime first" when the runtime is off.
void resolveBuiltinFunctions();

/// Bind one object through session (borrowed) and enter it in the name map.
std::unordered_map<std::string, VelmoraFunctionDef*>::value_type& resolveBuiltinFunction(
    VelmoraFunctionDef& object, const std::string& name, kva::Session* session);

/// Reset the signature of every resolved object to None. Runs last in vl_uninit.
void dropBuiltinSignatures() noexcept;

/// Release the engine definitions the objects hold; a shutdown hook, before the engine stops.
void releaseBuiltinDefinitions() noexcept;

}  // namespace pybind_kelvadb
