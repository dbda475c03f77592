// The conversion entry points from Python: toConstant, the typed entry points, wrapped
// values, and Python sets and dicts.
#include "convert/container_factory.h"
#include "convert/converter.h"
#include "convert/numpy_convert.h"
#include "convert/py_objs.h"
#include "convert/sequence_internal.h"
#include "convert/wrapped_internal.h"
#include "kva/container/dictionary.h"
#include "kva/container/set.h"
#include "kva/core/constant.h"
#include "module/exceptions.h"

namespace py = pybind11;

namespace converter {

namespace {

// Exact built-in types never stand for an engine value; they skip the attribute lookup.
bool isPlainBuiltin(PyObject* p) {
    PyTypeObject* type = Py_TYPE(p);
    // Exact type comparisons: a subclass of int, list or dict fails every test and so still gets
    // the attribute lookup.
    return p == Py_None || type == &PyLong_Type || type == &PyFloat_Type || type == &PyUnicode_Type ||
           type == &PyBool_Type || type == &PyBytes_Type || type == &PyList_Type || type == &PyTuple_Type ||
           type == &PyDict_Type || type == &PySet_Type;
}

[[noreturn]] void throwUnsupported(py::handle object, const char* form) {
    // The message names the object's Python type; being noreturn, callers can end on this call
    // without a return.
    throw pybind_kelvadb::BindDataException("Cannot convert " + py::str(py::type::handle_of(object)).cast<std::string>() +
                                            " to " + form + " as it is an unsupported python type.");
}

}  // namespace

// Follows __vr_constant__ from object to object until a constant object is reached (true, out set)
// or until a plain built-in or an object without the attribute is reached (false, out untouched).
// It throws on a null held value, on a lookup error and on a chain too deep.
bool getWrappedConstant(py::handle object, kva::ConstantSP& out) {
    // Interned once for the process and reused by every lookup, so no str is built per call.
    static PyObject* attribute = PyUnicode_InternFromString("__vr_constant__");
    py::object current = py::reinterpret_borrow<py::object>(object);
    for (int depth = 0;; ++depth) {
        // Checked at every level, so an attribute that yields an int or a list ends the chain with
        // false rather than converting it.
        if (isPlainBuiltin(current.ptr())) return false;
        if (isConstantObject(current)) {
            kva::ConstantSP value = heldValue(current);
            if (!value) {
                // out is reset before the throw, so a caller never keeps a null from this path.
                out = kva::ConstantSP();
                throw pybind_kelvadb::BindDataException("unsupport to convert null object.");
            }
            out = value;
            return true;
        }
        PyObject* next = nullptr;
        // The lookup swallows AttributeError (a missing attribute) but not other errors.
        if (_PyObject_LookupAttr(current.ptr(), attribute, &next) < 0) throw py::error_already_set();
        if (next == nullptr) return false;
        // depth counts attributes already followed; with MAX_WRAP_DEPTH of 2, the third attribute
        // found throws.
        if (depth >= MAX_WRAP_DEPTH) {
            // next is a new reference not yet owned by a py::object, so it is released by hand
            // before the throw.
            Py_DECREF(next);
            throw pybind_kelvadb::BindDataException("Cannot follow __vr_constant__ more than " +
                                                    std::to_string(MAX_WRAP_DEPTH) + " levels deep.");
        }
        // Stealing takes over the lookup's new reference; assigning to current drops the previous
        // level.
        current = py::reinterpret_steal<py::object>(next);
    }
}

kva::ConstantSP Converter::toConstant(py::handle object, const TypeHint& hint) {
    PyObjs& objs = ensurePyObjs();
    PyObject* p = object.ptr();
    // Plain scalars first: they are the most common elements and can be nothing else.
    if (p == Py_None || PyBool_Check(p) || PyLong_CheckExact(p) || PyFloat_CheckExact(p) || PyUnicode_CheckExact(p) ||
        PyBytes_CheckExact(p)) {
        return toScalar(object, hint, false);
    }
    kva::ConstantSP wrapped;
    // Tried before the container checks, so an object carrying __vr_constant__ converts to its
    // held value even when it is also a list or a DataFrame.
    if (getWrappedConstant(object, wrapped)) return wrapped;
    if (py::isinstance(object, objs.dataFrameType)) return dataFrameToTable(object);
    // PyTuple_Check and PyList_Check accept subclasses; only exact scalars took the fast branch
    // above.
    if (PyTuple_Check(p)) return tupleToVector(object, hint, CreationKind::ANY_VECTOR, VectorInfo::standalone());
    if (PyList_Check(p)) return listToVector(object, hint, CreationKind::ANY_VECTOR, VectorInfo::standalone());
    if (py::isinstance(object, objs.ndarrayType)) {
        return ndarrayToVectorOrMatrix(object, hint, CreationKind::ANY_VECTOR, ShapeRequest::ANY_SHAPE);
    }
    if (py::isinstance(object, objs.seriesType) || py::isinstance(object, objs.indexType)) {
        return seriesToVector(object, hint, CreationKind::ANY_VECTOR, VectorInfo::standalone());
    }
    if (PySet_Check(p)) return setToSet(object, hint);
    if (PyDict_Check(p)) return dictToDictionary(object, hint, TypeHint::unknown(), true);
    // Anything unmatched, including subclasses of the scalar types, is left to toScalar.
    return toScalar(object, hint, false);
}

kva::ConstantSP Converter::toVector(py::handle object, const TypeHint& hint, CreationKind kind, const VectorInfo& info,
                                    bool accept_wrapped) {
    PyObjs& objs = ensurePyObjs();
    // With accept_wrapped false, a wrapped object is read only by its own Python type.
    if (accept_wrapped) {
        kva::ConstantSP wrapped;
        if (getWrappedConstant(object, wrapped)) {
            // A wrapped value must already be a vector; castToHint then brings its type to the
            // hint.
            checkDataForm(wrapped, kva::DF_VECTOR);
            return castToHint(wrapped, hint);
        }
    }
    PyObject* p = object.ptr();
    if (PyList_Check(p)) return listToVector(object, hint, kind, info);
    if (PyTuple_Check(p)) return tupleToVector(object, hint, kind, info);
    // ShapeRequest::VECTOR here, where toConstant passes ANY_SHAPE and may get a matrix back.
    if (py::isinstance(object, objs.ndarrayType)) return ndarrayToVectorOrMatrix(object, hint, kind, ShapeRequest::VECTOR);
    if (py::isinstance(object, objs.seriesType) || py::isinstance(object, objs.indexType)) {
        return seriesToVector(object, hint, kind, info);
    }
    throwUnsupported(object, "Vector");
}

// Always accepts wrapped values, so a dict's keys or values may themselves be wrapped vectors.
kva::ConstantSP Converter::toNestedVector(py::handle object, const TypeHint& hint, CreationKind kind,
                                          const VectorInfo& info) {
    return toVector(object, hint, kind, info, true);
}

kva::ConstantSP Converter::toSet(py::handle object, const TypeHint& hint, bool accept_wrapped) {
    ensurePyObjs();
    if (accept_wrapped) {
        kva::ConstantSP wrapped;
        if (getWrappedConstant(object, wrapped)) {
            checkDataForm(wrapped, kva::DF_SET);
            // The engine casts vectors, not sets: cast the elements and build a new set.
            bool cast = false;
            // cast comes back true only when castToHintFlagged changed the keys; otherwise the
            // original set is returned as it is.
            kva::ConstantSP keys = castToHintFlagged(wrapped->keys(), hint, cast);
            return cast ? kva::ConstantSP(createSetFromVector(keys)) : wrapped;
        }
    }
    if (PySet_Check(object.ptr())) return setToSet(object, hint);
    throwUnsupported(object, "Set");
}

kva::ConstantSP Converter::toMatrix(py::handle object, const TypeHint& hint, bool accept_wrapped) {
    PyObjs& objs = ensurePyObjs();
    if (accept_wrapped) {
        kva::ConstantSP wrapped;
        if (getWrappedConstant(object, wrapped)) {
            checkDataForm(wrapped, kva::DF_MATRIX);
            return castToHint(wrapped, hint);
        }
    }
    // Lists and tuples become matrices through createAsMatrix; only ndarrays take the numpy route.
    if (PyList_Check(object.ptr()) || PyTuple_Check(object.ptr())) return createAsMatrix(object, hint);
    if (py::isinstance(object, objs.ndarrayType)) {
        return ndarrayToVectorOrMatrix(object, hint, CreationKind::VECTOR, ShapeRequest::MATRIX);
    }
    throwUnsupported(object, "Matrix");
}

kva::ConstantSP Converter::toDictionary(py::handle object, const TypeHint& key_hint, const TypeHint& value_hint,
                                        bool ordered, bool accept_wrapped) {
    ensurePyObjs();
    if (accept_wrapped) {
        kva::ConstantSP wrapped;
        if (getWrappedConstant(object, wrapped)) {
            checkDataForm(wrapped, kva::DF_DICTIONARY);
            kva::ConstantSP keys = wrapped->keys();
            kva::ConstantSP values = wrapped->values();
            bool cast = false;
            // An unknown hint leaves that side untouched. cast is shared, so a change on either
            // side forces a rebuild.
            if (!key_hint.isUnknown()) keys = castToHintFlagged(keys, key_hint, cast);
            if (!value_hint.isUnknown()) values = castToHintFlagged(values, value_hint, cast);
            if (!cast) return wrapped;
            // The rebuilt dictionary keeps the wrapped one's ordering, not the ordered argument.
            return createDictionaryFromVectors(keys, values, wrapped.cast<kva::Dictionary>()->isOrdered());
        }
    }
    if (PyDict_Check(object.ptr())) return dictToDictionary(object, key_hint, value_hint, ordered);
    throwUnsupported(object, "Dictionary");
}

kva::ConstantSP setToSet(py::handle set, const TypeHint& hint) {
    // PySet_GET_SIZE does no type check: both callers pass this only after PySet_Check.
    const auto size = static_cast<std::uint64_t>(PySet_GET_SIZE(set.ptr()));
    kva::ConstantSP elements = createAsVector(set, hint, size, CreationKind::SET, VectorInfo::standalone());
    return createSetFromVector(elements);
}

kva::ConstantSP dictToDictionary(py::handle dict, const TypeHint& key_hint, const TypeHint& value_hint, bool ordered) {
    // keys() and values() come from one dict with no change between them, so position i of each
    // list is one entry.
    py::list keys(py::reinterpret_borrow<py::object>(dict).attr("keys")());
    py::list values(py::reinterpret_borrow<py::object>(dict).attr("values")());
    // An empty dict needs a key hint to type its keys; with one, an empty dictionary is built.
    if (keys.empty() && key_hint.isUnknown()) {
        throw pybind_kelvadb::BindDataException("Empty Dictionary creation requires a specific type.");
    }
    kva::ConstantSP key_vector =
        Converter::toNestedVector(keys, key_hint, CreationKind::DICTIONARY_KEY, VectorInfo::standalone());
    kva::ConstantSP value_vector =
        Converter::toNestedVector(values, value_hint, CreationKind::ANY_VECTOR, VectorInfo::standalone());
    // Values that are all null (or none at all) have no type of their own: keep them as ANY.
    if (value_vector->getType() == kva::DT_VOID) {
        // Rebuilt from the Python values list, not from value_vector; for an empty dict
        // values.size() is 0.
        value_vector = iterableToAnyVector(values, values.size(), VectorInfo::standalone());
    }
    return createDictionaryFromVectors(key_vector, value_vector, ordered);
}

}  // namespace converter
