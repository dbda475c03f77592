// Python callables as engine functions, and the engine error that carries a Python exception.
//
// Calls: the engine may call a PythonFunctionDef from any thread. Each call takes the
// interpreter lock (a thread Python has never seen gets a thread state for the call),
// pushes a heap context over the caller's heap, wraps the arguments as value objects,
// calls the callable with them as positional arguments and converts its result.
//
// Errors: a Python exception raised by the callable leaves call as PythonCallException, an
// engine error whose text is "<ExceptionType>: <message>". It keeps the original exception,
// and the module's translator raises that original again when the error reaches Python.
//
// Lifetime: the definition holds one reference to the callable. It is dropped under the
// interpreter lock by whichever thread releases the definition last; once the interpreter
// has finalized (or is finalizing) the reference is leaked instead, never touched.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

#include "kva/core/exceptions.h"
#include "kva/runtime/function_def.h"

namespace pybind_kelvadb {

/// True while Python objects may be touched: the interpreter is up and not finalizing.
bool isPythonAlive();

/// An engine error raised by a Python callable; keeps the Python exception it came from.
class PythonCallException : public kva::RuntimeException {
public:
    /// Take the pending Python error of e (the interpreter lock must be held).
    explicit PythonCallException(pybind11::error_already_set& e);
    PythonCallException(const PythonCallException&) = default;
    ~PythonCallException() override;

    /// Make the original exception the pending Python error (the interpreter lock must be held).
    void restore() const;

private:
    struct Saved;
    std::shared_ptr<Saved> saved_;
};

/// The engine definition of a Python callable (kind FT_PYTHON).
class PythonFunctionDef : public kva::FunctionDef {
public:
    /// params: one record per parameter of the callable's signature, in order; min and max
    /// are the engine argument counts (max -1 when the callable takes *args).
    PythonFunctionDef(pybind11::object func, const std::string& name, const std::vector<kva::ParamSP>& params,
                      int min_params, int max_params, bool aggregation);
    ~PythonFunctionDef() override;

    using kva::FunctionDef::call;
    using kva::FunctionDef::serialize;
    /// Call the callable with the wrapped arguments; see the file comment.
    kva::ConstantSP call(kva::Heap* heap, std::vector<kva::ConstantSP>& arguments) override;

    /// Refuse: a Python callable has no engine code form ("unsupport serialize PythonFunctionDef.").
    void serialize(kva::ByteArrayCodeBuffer& buffer) const override;
    /// Refuse ("unsupport getInstance of PythonFunctionDef.").
    kva::ConstantSP getInstance() const override;

    /// The callable (borrowed; the interpreter lock must be held to use it).
    pybind11::handle callable() const { return func_; }

private:
    pybind11::object func_;
};

}  // namespace pybind_kelvadb
