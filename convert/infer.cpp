// Element type inference for Python sequences converted without a given type.
#include "convert/infer.h"

#include <cmath>

#include "convert/converter.h"
#include "convert/py_objs.h"
#include "convert/sequence_internal.h"
#include "convert/wrapped_internal.h"
#include "kva/core/constant.h"
#include "kva/core/util.h"
#include "module/exceptions.h"

namespace py = pybind11;

namespace converter {

namespace {

// A wrapped null scalar outranks every other null hint, because a null hint is only replaced by
// one of strictly greater priority.
constexpr int WRAPPED_NULL_PRIORITY = 999;
// A scaleless decimal ranks above NaT (4) and below a wrapped null, so it gives DECIMAL128 only
// when no wrapped null scalar is seen.
constexpr int DECIMAL_NULL_PRIORITY = 5;

// Sets the running hint to ANY and returns true, so the caller's scan stops with ANY as its
// result.
bool stopAsAny(InferenceState& state) {
    state.running = TypeHint::any();
    return true;
}

// An element that is itself a container: ANY under AnyVector, else remembered for the caller.
bool arrayLikeElement(InferenceState& state, CreationKind kind) {
    // Under ANY_VECTOR a nested container makes the whole result ANY; otherwise the flag is set
    // and the scan still stops, leaving the caller to handle the nested data.
    if (kind == CreationKind::ANY_VECTOR) return stopAsAny(state);
    state.array_like = true;
    return true;
}

}  // namespace

// Checks list/tuple first with the cheap C checks, then ndarray, Series and Index, and last a
// wrapped Constant; a wrapper holding no value counts as not array-like.
bool isArrayLike(py::handle object) {
    PyObjs& objs = ensurePyObjs();
    if (PyList_Check(object.ptr()) || PyTuple_Check(object.ptr())) return true;
    if (py::isinstance(object, objs.ndarrayType) || py::isinstance(object, objs.seriesType) ||
        py::isinstance(object, objs.indexType)) {
        return true;
    }
    if (!isConstantObject(object)) return false;
    kva::ConstantSP value = heldValue(object);
    if (!value) return false;
    const kva::DATA_FORM form = value->getForm();
    return form == kva::DF_VECTOR || form == kva::DF_PAIR || form == kva::DF_MATRIX;
}

// The hint of a plain built-in scalar (exact bool, int, float, str, bytes or None), read
// without any isinstance test; false for every other object.
bool plainScalarHint(PyObject* p, TypeHint& hint, bool& element_null, int& priority) {
    PyTypeObject* type = Py_TYPE(p);
    if (type == &PyLong_Type) hint = TypeHint(kva::DT_LONG);
    else if (type == &PyFloat_Type) {
        const double value = PyFloat_AS_DOUBLE(p);
        hint = TypeHint(kva::DT_DOUBLE);
        // Both NaN and infinity are treated as null, with the float NaN priority 3 and a DOUBLE
        // hint.
        if (std::isnan(value) || std::isinf(value)) {
            element_null = true;
            priority = 3;
        }
    } else if (type == &PyUnicode_Type) hint = TypeHint(kva::DT_STRING);
    else if (type == &PyBool_Type) hint = TypeHint(kva::DT_BOOL);
    else if (type == &PyBytes_Type) hint = TypeHint(kva::DT_BLOB);
    else if (p == Py_None) {
        // None gives VOID with priority 1, the lowest, so any other null kind seen later replaces
        // it.
        hint = TypeHint(kva::DT_VOID);
        element_null = true;
        priority = 1;
    } else {
        return false;
    }
    return true;
}

bool inferElementType(py::handle element, InferenceState& state, CreationKind kind, bool& element_null) {
    element_null = false;
    int priority = 0;
    TypeHint hint;
    kva::ConstantSP wrapped;
    if (plainScalarHint(element.ptr(), hint, element_null, priority)) {
        // The common case: no category to check, and the running type usually agrees.
        if (element_null) {
            // Strictly greater only: for [None, nan] the hint goes VOID (1) then DOUBLE (3), but a
            // second None after that changes nothing.
            if (priority > state.null_priority) {
                state.null_priority = priority;
                state.null_hint = hint;
            }
            // A null never stops the scan and never touches the running type.
            return false;
        }
        // An element of the running type needs no category check or merge; any other plain type
        // falls through to them.
        if (hint == state.running) return false;
    } else if (getWrappedConstant(element, wrapped)) {
        if (wrapped->getForm() != kva::DF_SCALAR) return arrayLikeElement(state, kind);
        if (wrapped->isNull()) {
            element_null = true;
            // A wrapped null still offers its own type and extra parameter as the null hint.
            priority = WRAPPED_NULL_PRIORITY;
        }
        hint = TypeHint(wrapped->getType(), wrapped->getExtraParamForType());
    } else if (isArrayLike(element)) {
        return arrayLikeElement(state, kind);
    } else {
        // Everything else goes to the general rules, which raise for an unknown object unless kind
        // is ANY_VECTOR.
        hint = inferScalarType(element, element_null, priority, kind);
    }
    const kva::DATA_CATEGORY category = kva::Util::getCategory(hint.type);
    // A system-category type cannot be merged, so the result is ANY.
    if (category == kva::SYSTEM) return stopAsAny(state);
    // A decimal with no scale cannot fix the running type; it is demoted to a null candidate, so
    // it decides the type only when nothing else in the sequence has a value.
    if (category == kva::DENARY && !hint.hasScale()) {
        element_null = true;
        priority = DECIMAL_NULL_PRIORITY;
        hint = TypeHint(kva::DT_DECIMAL128);
    }
    if (element_null) {
        if (priority > state.null_priority) {
            state.null_priority = priority;
            state.null_hint = hint;
        }
        return false;
    }
    // Code, Python objects and ANY make the whole sequence ANY at once.
    if (hint.type == kva::DT_CODE || hint.type == HT_OBJECT || hint.type == kva::DT_ANY) return stopAsAny(state);
    // The first non-null element sets the running type directly; merging starts with the second.
    if (state.running.isInferred()) {
        state.running = hint;
        return false;
    }
    TypeHint merged;
    const bool compatible = mergeTypeHints(state.running, hint, merged);
    state.running = merged;
    // Nothing changes an ANY result any more, so the scan may stop there too.
    return !compatible || merged.type == kva::DT_ANY;
}

// Resets array_like, all_null and running, but not null_priority or null_hint, which carry over
// from the caller's state; an empty iterable returns the null hint.
TypeHint inferIterableType(py::handle iterable, CreationKind kind, InferenceState& state) {
    state.array_like = false;
    state.all_null = true;
    state.running = TypeHint::unknown();
    SequenceWalker walker(iterable);
    while (walker.next()) {
        bool element_null = false;
        const bool stop = inferElementType(walker.item(), state, kind, element_null);
        if (!element_null) state.all_null = false;
        // all_null is updated before the break, so the element that stops the scan still counts as
        // non-null.
        if (stop) break;
    }
    return state.all_null ? state.null_hint : state.running;
}

namespace {

// SKIP for a null or a scaleless value, FOUND when a scale was read, FAIL when the element is not
// a decimal.
enum class ScaleScan { SKIP, FOUND, FAIL };

ScaleScan examineForScale(const PyObjs& objs, py::handle element, int& scale) {
    kva::ConstantSP wrapped;
    if (getWrappedConstant(element, wrapped)) {
        // A wrapped value must be a decimal-category scalar; a wrapped vector or any other type
        // fails.
        if (wrapped->getForm() != kva::DF_SCALAR || wrapped->getCategory() != kva::DENARY) return ScaleScan::FAIL;
        if (wrapped->isNull()) return ScaleScan::SKIP;
        scale = wrapped->getExtraParamForType();
        return ScaleScan::FOUND;
    }
    // Nulls are checked before the Decimal type test, so None and other null values are skipped
    // rather than failed.
    if (isNullValue(element)) return ScaleScan::SKIP;
    if (!py::isinstance(element, objs.decimalType)) return ScaleScan::FAIL;
    scale = getDecimalScale(element);
    // A non-finite Decimal has no scale and is skipped like a null.
    return scale == TypeHint::NO_SCALE ? ScaleScan::SKIP : ScaleScan::FOUND;
}

}  // namespace

// Returns as soon as one element yields a scale; later elements are not examined, so a non-decimal
// after it is not reported here.
int scanDecimalScale(py::handle sequence, const TypeHint& hint, const VectorInfo& info) {
    PyObjs& objs = ensurePyObjs();
    SequenceWalker walker(sequence);
    while (walker.next()) {
        py::handle element = walker.item();
        int scale = TypeHint::NO_SCALE;
        ScaleScan status;
        // Every failure while an element is examined (an empty wrapper, a Python error)
        // is reported as that element's value-type error.
        try {
            status = examineForScale(objs, element, scale);
        } catch (py::error_already_set&) {
            status = ScaleScan::FAIL;
        } catch (const kva::RuntimeException&) {
            status = ScaleScan::FAIL;
        }
        if (status == ScaleScan::FOUND) return scale;
        if (status == ScaleScan::FAIL) {
            throwValueTypeError(static_cast<std::int64_t>(walker.position()) - 1, describe(element),
                                getHelperTypeString(hint.withoutScale()), info);
        }
    }
    // Reached for an empty sequence or one whose elements are all skipped.
    return TypeHint::NO_SCALE;
}

}  // namespace converter
