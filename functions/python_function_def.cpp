// Python callables as engine functions, and the engine error that carries a Python exception.
#include "functions/python_function_def.h"

#include <utility>

#include "functions/function_support_internal.h"
#include "module/context.h"
#include "module/exceptions.h"

namespace py = pybind11;

namespace pybind_kelvadb {

bool isPythonAlive() { return Py_IsInitialized() != 0 && _Py_IsFinalizing() == 0; }

namespace {

std::string describePythonError(py::error_already_set& e) {
    // The type's name and the exception's text, as Python prints the last line of a traceback.
    std::string type_name = "Exception";
    std::string text;
    try {
        type_name = py::str(e.type().attr("__name__")).cast<std::string>();
        text = py::str(e.value()).cast<std::string>();
    } catch (...) {
        // A failing __str__ leaves the type name alone; the original error is still kept.
        PyErr_Clear();
    }
    return text.empty() ? type_name : type_name + ": " + text;
}

}  // namespace

// The fetched error is owned here so that copies of the exception (the engine may copy
// what it catches) share it; it is released under the interpreter lock, or leaked once the
// interpreter is gone.
struct PythonCallException::Saved {
    py::object type;
    py::object value;
    py::object trace;

    ~Saved() {
        if (!isPythonAlive()) {
            type.release();
            value.release();
            trace.release();
            return;
        }
        py::gil_scoped_acquire gil;
        type = py::object();
        value = py::object();
        trace = py::object();
    }
};

PythonCallException::PythonCallException(py::error_already_set& e)
    : kva::RuntimeException(describePythonError(e)), saved_(std::make_shared<Saved>()) {
    saved_->type = e.type();
    saved_->value = e.value();
    saved_->trace = e.trace();
}

PythonCallException::~PythonCallException() = default;

void PythonCallException::restore() const {
    PyErr_Restore(saved_->type.inc_ref().ptr(), saved_->value.inc_ref().ptr(), saved_->trace.inc_ref().ptr());
}

PythonFunctionDef::PythonFunctionDef(py::object func, const std::string& name, const std::vector<kva::ParamSP>& params,
                                     int min_params, int max_params, bool aggregation)
    : kva::FunctionDef(kva::FT_PYTHON, name, params, true, aggregation, false, max_params < 0),
      func_(std::move(func)) {
    setParamCount(min_params, max_params);
}

PythonFunctionDef::~PythonFunctionDef() {
    if (!isPythonAlive()) {
        func_.release();
        return;
    }
    py::gil_scoped_acquire gil;
    func_ = py::object();
}

kva::ConstantSP PythonFunctionDef::call(kva::Heap* heap, std::vector<kva::ConstantSP>& arguments) {
    if (!isPythonAlive()) {
        throw kva::RuntimeException("Cannot call the Python function " + getName() +
                                    ": the Python interpreter is not running.");
    }
    py::gil_scoped_acquire gil;
    // Python errors never leave as error_already_set: the engine caller may be a thread
    // without the interpreter lock, and it only knows engine errors.
    try {
        py::tuple args(arguments.size());
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            args[i] = functions_internal::toPythonValue(arguments[i]);
        }
        py::object result;
        {
            // The engine's heap of this call is the thread's current heap while the callable runs.
            HeapContextScope scope(heap);
            result = py::reinterpret_steal<py::object>(PyObject_Call(func_.ptr(), args.ptr(), nullptr));
        }
        if (!result) throw py::error_already_set();
        return functions_internal::toEngineValue(result);
    } catch (py::error_already_set& e) {
        throw PythonCallException(e);
    }
}

void PythonFunctionDef::serialize(kva::ByteArrayCodeBuffer&) const {
    throw BindNotSupportedException("unsupport serialize PythonFunctionDef.");
}

kva::ConstantSP PythonFunctionDef::getInstance() const {
    throw BindNotSupportedException("unsupport getInstance of PythonFunctionDef.");
}

}  // namespace pybind_kelvadb
