// The built-in function objects: the table, resolution through a session, and unbinding.
#include "functions/builtin_binding.h"

#include <pybind11/pybind11.h>

#include <memory>

#include "functions/function_def.h"
#include "kva/builtins/name_list.h"
#include "kva/core/exceptions.h"
#include "kva/runtime/function_def.h"
#include "kva/runtime/session.h"
#include "module/context.h"
#include "module/runtime.h"

namespace pybind_kelvadb {

namespace {

// Never destroyed: the objects must outlive every Python reference to them, including the
// module attributes that the interpreter drops during its own finalization.
std::vector<VelmoraFunctionDef*>& objectTable() {
    static auto* table = new std::vector<VelmoraFunctionDef*>();
    return *table;
}

}  // namespace

const std::vector<VelmoraFunctionDef*>& builtinFunctionObjects() {
    std::vector<VelmoraFunctionDef*>& table = objectTable();
    // Filled on the first call only, with one object per published name in list order, so
    // objects[i] always pairs with names[i] in the callers below.
    if (table.empty()) {
        const std::vector<std::string>& names = kva::publishedFunctionNames();
        table.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) table.push_back(new VelmoraFunctionDef());
    }
    return table;
}

std::unordered_map<std::string, VelmoraFunctionDef*>& builtinFunctionMap() {
    // Never destroyed, like the object table: objects keep pointers to its keys, and unordered_map
    // keys keep their addresses across rehashing.
    static auto* map = new std::unordered_map<std::string, VelmoraFunctionDef*>();
    return *map;
}

std::string builtinAttributeName(const std::string& name) {
    // For example "a!b" becomes "_a_b".
    std::string attribute = "_" + name;
    for (char& c : attribute) {
        if (c == '!') c = '_';
    }
    return attribute;
}

void resolveBuiltinFunctions() {
    checkRuntimeInitialized();
    kva::Session* session = getCurrentSession();
    // Checked before any object is touched, so a missing session leaves every object as it was.
    if (session == nullptr) throw kva::RuntimeException("The current context has no engine session.");
    const std::vector<std::string>& names = kva::publishedFunctionNames();
    const std::vector<VelmoraFunctionDef*>& objects = builtinFunctionObjects();
    for (std::size_t i = 0; i < names.size(); ++i) resolveBuiltinFunction(*objects[i], names[i], session);
}

std::unordered_map<std::string, VelmoraFunctionDef*>::value_type& resolveBuiltinFunction(VelmoraFunctionDef& object,
                                                                                        const std::string& name,
                                                                                        kva::Session* session) {
    // A null result means the engine lacks the name; resolveBuiltin then keeps the name so a call
    // can report it.
    kva::FunctionDefSP definition = session->lookupFunctionDef(name);
    // On a repeat vl_init the existing node is reused, so the key address handed out earlier stays
    // valid.
    auto& entry = *builtinFunctionMap().insert_or_assign(name, &object).first;
    // The name in the map outlives the object's use of it.
    object.resolveBuiltin(std::move(definition), &entry.first);
    return entry;
}

void dropBuiltinSignatures() noexcept {
    // Reaches only objects resolved at least once; unresolved table entries keep their signature.
    for (auto& entry : builtinFunctionMap()) entry.second->resetSignature();
}

void releaseBuiltinDefinitions() noexcept {
    // Covers every table object and clears the missing name, so a later call raises the
    // invalid-reference error rather than "not implemented".
    for (VelmoraFunctionDef* object : objectTable()) object->releaseDefinition();
}

}  // namespace pybind_kelvadb
