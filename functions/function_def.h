// FunctionDef: the Python value class of engine function definitions.
//
// Every engine function Python can hold or call is one: the built-in function objects,
// function values the engine returns, user functions made from engine code, native plugin
// functions, partial applications and Python callables. Next to the engine definition (held
// as the value of its Constant part, empty when unbound) it keeps what a Python call needs:
// a Python signature (an inspect.Signature, None, or absent), a map renaming Python keywords
// to engine parameter names, a kind that selects the calling path and a built-in mark.
//
// Signature: absent only for objects built outside Python code before their first
// assignment; every call and partial application treats an absent signature as None. The
// reference is dropped under the interpreter lock, and leaked once the interpreter is gone,
// so static objects that outlive the interpreter never touch it.
//
// Thread-safety: every member runs with the interpreter lock held; a call releases it only
// around the engine call, holding its own reference to the definition meanwhile.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "kva/builtins/registry.h"
#include "kva/fwd.h"
#include "values/constant.h"

namespace pybind_kelvadb {

/// How a FunctionDef is called: BUILTIN, SYSTEM, USER and PARTIAL take the general path,
/// OPERATOR the two-operand path, INERT (and any other value) calls nothing.
enum FunctionDefKind : std::int32_t {
    BUILTIN = 0,
    OPERATOR = 1,
    INERT = 2,
    SYSTEM = 3,
    USER = 4,
    PARTIAL = 5,
};

class VelmoraFunctionDef : public VelmoraScalar {
public:
    /// No definition, kind BUILTIN, signature None, not a built-in (the static objects).
    VelmoraFunctionDef();
    /// Hold definition (may be empty) with the given kind, signature and built-in mark.
    VelmoraFunctionDef(kva::FunctionDefSP definition, FunctionDefKind kind, pybind11::object signature,
                       bool is_builtin);
    VelmoraFunctionDef(const VelmoraFunctionDef&) = delete;
    VelmoraFunctionDef& operator=(const VelmoraFunctionDef&) = delete;
    ~VelmoraFunctionDef() override;

    /// A user function made by evaluating engine code; state sets its sequential flag.
    /// ProgrammingError "Invalid user defined function code." when the code is no function.
    static std::unique_ptr<VelmoraFunctionDef> fromPython(const std::string& code, bool state);
    /// A native engine function (kind SYSTEM, built-in mark set).
    static std::unique_ptr<VelmoraFunctionDef> fromSystemFunction(kva::BuiltinBody function, const std::string& name,
                                                                  int min_params, int max_params, bool aggregation,
                                                                  bool sequential, std::uint8_t aggregation_count);
    /// source applied to some arguments: positional ones in order, keyword ones by name
    /// (kind PARTIAL); its signature lists the parameters left open.
    static std::unique_ptr<VelmoraFunctionDef> fromPartial(const VelmoraFunctionDef& source,
                                                           const pybind11::tuple& args, const pybind11::dict& kwargs);
    /// A Python callable the engine can call from any thread (kind USER).
    static std::unique_ptr<VelmoraFunctionDef> fromCallable(const pybind11::object& func, const std::string& name,
                                                            bool aggregation);

    /// Replace the keyword map (unless meta is None) and the signature; the signature must
    /// have `parameters` with a length.
    void setMeta(const pybind11::object& signature, const pybind11::object& meta);

    /// Call from Python: bind args and kwargs through the signature, convert, run the engine
    /// function with the interpreter lock released (or build a call expression inside a
    /// meta-code context) and wrap the result.
    /// kwargs is a dict or a null handle (no keywords).
    pybind11::object call(const pybind11::tuple& args, pybind11::handle kwargs) const;
    /// The callable that `__get__` returns: calls self with instance as the first argument.
    static pybind11::object bindAsMethod(const pybind11::object& self, const pybind11::object& instance);

    /// A new DataType FUNCTIONDEF; answers without a definition too.
    pybind11::object getDataType() const override;
    /// The engine text of the definition; InterfaceError "Invalid Reference of Object." without one.
    pybind11::str OperatorStr() const override;
    /// "FunctionDef(" + the text + ")".
    pybind11::str OperatorRepr() const override;
    /// This very object (not owned by the result).
    pybind11::object toPython() const override;

    /// The held definition, or the error of an object without one: NotSupportedError naming
    /// the function for a built-in the engine lacks, else InterfaceError "Invalid Reference of Object.".
    kva::FunctionDefSP requireDefinition() const;
    /// The held definition, possibly empty.
    kva::FunctionDefSP definition() const;

    FunctionDefKind kind() const { return kind_; }
    bool isBuiltin() const { return is_builtin_; }
    /// Borrowed; a null handle when absent.
    pybind11::handle signature() const { return signature_; }
    const std::unordered_map<std::string, std::string>& meta() const { return meta_; }

    // Used by the built-in table only.
    /// Hold definition (may be empty: the engine lacks name) and mark as built-in.
    void resolveBuiltin(kva::FunctionDefSP definition, const std::string* name);
    /// Drop the held definition (before the engine stops).
    void releaseDefinition();
    /// Reset the signature to None, dropping what set_meta gave.
    void resetSignature();

private:
    void holdDefinition(kva::FunctionDefSP definition);

    std::unordered_map<std::string, std::string> meta_;
    FunctionDefKind kind_;
    pybind11::object signature_;
    bool is_builtin_;
    // The engine name of a built-in object that the engine lacked at its last resolution;
    // the error of a call says which function is missing.
    const std::string* missing_name_ = nullptr;
};

/// Register the Python class `FunctionDef` (base `Scalar`); the value classes call this at
/// its place in their registration order.
void bindFunctionDefClass(pybind11::module_& m);

}  // namespace pybind_kelvadb
