// The forwarders of the overridable companions: each runs the Python subclass's method of
// the operation's name, converts its result, or raises the pure-virtual error.
#include "values/overridable.h"

#include <string>

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

/// The Python subclass's method name of self, or an empty function when it has none.
template <class Registered>
py::function overrideOf(const Registered* self, const char* name) {
    // get_override finds the Python instance bound to self through the type of Registered, and
    // yields an empty function when that instance's class defines no method of this name; the
    // caller must already hold the interpreter lock.
    return py::get_override(self, name);
}

// pybind11_fail throws std::runtime_error, which Python sees as RuntimeError; for example, a
// Vector subclass without toList gives "Tried to call pure virtual function
// \"VelmoraVector::toList\"".
[[noreturn]] void pureVirtual(const char* class_name, const char* operation) {
    py::pybind11_fail(std::string("Tried to call pure virtual function \"") + class_name + "::" + operation + "\"");
}

/// Call the override of operation on self with args, or raise the pure-virtual error.
template <class Registered, class... Args>
py::object forward(const Registered* self, const char* class_name, const char* operation, Args&&... args) {
    // The lock is taken before the lookup and held through the Python call, so a forwarder may be
    // entered from code that released it.
    py::gil_scoped_acquire gil;
    py::function method = overrideOf(self, operation);
    // An empty function means no Python method; there is deliberately no fallback to the C++ body.
    if (!method) pureVirtual(class_name, operation);
    // The arguments are cast to Python objects by the call; an exception raised inside the
    // override comes back as error_already_set.
    return method(std::forward<Args>(args)...);
}

/// The result itself when it is a str; anything else is the binding's cast error (no str()).
py::str requireStr(const py::object& result) {
    // PyUnicode_Check also accepts str subclasses; an override returning 5 fails with "Unable to
    // cast Python instance of type <class 'int'> to C++ type 'str'".
    if (!PyUnicode_Check(result.ptr())) {
        throw py::cast_error("Unable to cast Python instance of type " +
                             py::str(py::type::handle_of(result)).cast<std::string>() + " to C++ type 'str'");
    }
    // The borrow adds a reference, so result and the returned str each own one.
    return py::reinterpret_borrow<py::str>(result);
}

// Applies Python truth rules, so an OperatorBool override may return any object: 0, "" and []
// count as false, not only the bool False.
bool truthOf(const py::object& result) {
    const int truth = PyObject_IsTrue(result.ptr());
    // A negative answer means __bool__ or __len__ raised, and the error indicator is already set.
    if (truth < 0) throw py::error_already_set();
    return truth != 0;
}

}  // namespace

PyVelmoraConstant::~PyVelmoraConstant() = default;

bool PyVelmoraConstant::isNull() const {
    // The result goes through pybind11's bool cast rather than truthOf, unlike OperatorBool.
    return forward(static_cast<const VelmoraConstant*>(this), "VelmoraConstant", "isNull").cast<bool>();
}

py::object PyVelmoraConstant::getDataForm() const {
    return forward(static_cast<const VelmoraConstant*>(this), "VelmoraConstant", "getDataForm");
}

py::object PyVelmoraConstant::getDataType() const {
    return forward(static_cast<const VelmoraConstant*>(this), "VelmoraConstant", "getDataType");
}

bool PyVelmoraConstant::OperatorBool() const {
    return truthOf(forward(static_cast<const VelmoraConstant*>(this), "VelmoraConstant", "OperatorBool"));
}

py::object PyVelmoraConstant::OperatorInt() const {
    py::object result = forward(static_cast<const VelmoraConstant*>(this), "VelmoraConstant", "OperatorInt");
    // An int, or an int subclass such as bool, is returned as it is; anything else goes through
    // int(), so 3.7 becomes 3 and "12" becomes 12, while an int() failure propagates.
    if (PyLong_Check(result.ptr())) return result;
    return py::int_(result);
}

py::str PyVelmoraConstant::OperatorStr() const {
    return requireStr(forward(static_cast<const VelmoraConstant*>(this), "VelmoraConstant", "OperatorStr"));
}

py::str PyVelmoraConstant::OperatorRepr() const {
    return requireStr(forward(static_cast<const VelmoraConstant*>(this), "VelmoraConstant", "OperatorRepr"));
}

py::object PyVelmoraConstant::OperatorNeg() const {
    return forward(static_cast<const VelmoraConstant*>(this), "VelmoraConstant", "OperatorNeg");
}

py::object PyVelmoraConstant::OperatorAbs() const {
    return forward(static_cast<const VelmoraConstant*>(this), "VelmoraConstant", "OperatorAbs");
}

// ORDER constant-slots: the binary forwarders in slot order.
#define VELMORA_FORWARD_BINARY(operation)                                                               \
    py::object PyVelmoraConstant::operation(const py::object& other) const {                           \
        return forward(static_cast<const VelmoraConstant*>(this), "VelmoraConstant", #operation, other); \
    }

// Each expansion defines one forwarder that looks up its own name, so OperatorAdd calls the
// subclass's OperatorAdd with other unchanged.
VELMORA_FORWARD_BINARY(OperatorAdd)
VELMORA_FORWARD_BINARY(OperatorAddR)
VELMORA_FORWARD_BINARY(OperatorSub)
VELMORA_FORWARD_BINARY(OperatorSubR)
VELMORA_FORWARD_BINARY(OperatorMul)
VELMORA_FORWARD_BINARY(OperatorMulR)
VELMORA_FORWARD_BINARY(OperatorTrueDiv)
VELMORA_FORWARD_BINARY(OperatorTrueDivR)
VELMORA_FORWARD_BINARY(OperatorFloorDiv)
VELMORA_FORWARD_BINARY(OperatorFloorDivR)
VELMORA_FORWARD_BINARY(OperatorMod)
VELMORA_FORWARD_BINARY(OperatorModR)
VELMORA_FORWARD_BINARY(OperatorPow)
VELMORA_FORWARD_BINARY(OperatorPowR)
VELMORA_FORWARD_BINARY(OperatorLT)
VELMORA_FORWARD_BINARY(OperatorLE)
VELMORA_FORWARD_BINARY(OperatorEQ)
VELMORA_FORWARD_BINARY(OperatorNE)
VELMORA_FORWARD_BINARY(OperatorGT)
VELMORA_FORWARD_BINARY(OperatorGE)
VELMORA_FORWARD_BINARY(OperatorAnd)
VELMORA_FORWARD_BINARY(OperatorAndR)
VELMORA_FORWARD_BINARY(OperatorOr)
VELMORA_FORWARD_BINARY(OperatorOrR)
VELMORA_FORWARD_BINARY(OperatorXor)
VELMORA_FORWARD_BINARY(OperatorXorR)

#undef VELMORA_FORWARD_BINARY

PyVelmoraScalar::~PyVelmoraScalar() = default;

// The messages name the class that declares each operation.
py::str PyVelmoraScalar::OperatorStr() const {
    // The cast picks the registered type whose type information get_override uses to find the
    // Python instance.
    return requireStr(forward(static_cast<const VelmoraScalar*>(this), "VelmoraConstant", "OperatorStr"));
}

py::object PyVelmoraScalar::getDataType() const {
    return forward(static_cast<const VelmoraScalar*>(this), "VelmoraScalar", "getDataType");
}

py::str PyVelmoraScalar::OperatorRepr() const {
    return requireStr(forward(static_cast<const VelmoraScalar*>(this), "VelmoraConstant", "OperatorRepr"));
}

py::object PyVelmoraScalar::toPython() const {
    return forward(static_cast<const VelmoraScalar*>(this), "VelmoraScalar", "toPython");
}

PyVelmoraVector::~PyVelmoraVector() = default;

py::str PyVelmoraVector::OperatorRepr() const {
    return requireStr(forward(static_cast<const VelmoraVector*>(this), "VelmoraVector", "OperatorRepr"));
}

py::object PyVelmoraVector::toList() const {
    return forward(static_cast<const VelmoraVector*>(this), "VelmoraVector", "toList");
}

py::object PyVelmoraVector::toNumpy() const {
    return forward(static_cast<const VelmoraVector*>(this), "VelmoraVector", "toNumpy");
}

PyVelmoraSession::~PyVelmoraSession() = default;

py::object PyVelmoraSession::exec(const std::string& script, const py::object& vars) {
    // The script goes to Python as a str, and vars is passed through untouched.
    return forward(static_cast<const VelmoraSession*>(this), "VelmoraSession", "exec", script, vars);
}

py::object PyVelmoraSession::call(const std::string& name, const py::args& args) {
    // The arguments are packed into one tuple: call("f", 1, 2) reaches the override as ("f", (1,
    // 2)), not unpacked.
    return forward(static_cast<const VelmoraSession*>(this), "VelmoraSession", "call", name, py::tuple(args));
}

bool PyVelmoraSession::vars(const py::dict& values) {
    // The override's answer must pass pybind11's bool cast.
    return forward(static_cast<const VelmoraSession*>(this), "VelmoraSession", "vars", values).cast<bool>();
}

void PyVelmoraSession::undef(const std::string& name) {
    // Whatever the override returns is discarded.
    forward(static_cast<const VelmoraSession*>(this), "VelmoraSession", "undef", name);
}

}  // namespace pybind_kelvadb
