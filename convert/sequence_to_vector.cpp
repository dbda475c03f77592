// Python sequences (lists, tuples, sets, object arrays) to engine vectors, with inference.
//
// Filling: the common element types (LONG, DOUBLE, BOOL, STRING, SYMBOL, BLOB) are read
// straight from plain Python ints, floats, bools, str and bytes into chunked buffers and
// appended in bulk; anything else goes through Converter::toScalar element by element.
// Both give the same values and errors.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <string_view>
#include <vector>

#include "convert/appends.h"
#include "convert/container_factory.h"
#include "convert/converter.h"
#include "convert/infer.h"
#include "convert/numpy_convert.h"
#include "convert/sequence_internal.h"
#include "kva/core/constant.h"
#include "kva/core/util.h"
#include "kva/vector/any_vector.h"
#include "kva/vector/vector.h"
#include "module/exceptions.h"

namespace py = pybind11;

namespace converter {

namespace {

// Elements per buffer handed to the bulk appends; 20000 plain ints, for example, are appended as
// chunks of 8192, 8192 and 3616.
constexpr int CHUNK_SIZE = 8192;

// Nesting depth of sequence conversions on this thread.
thread_local int nesting_depth = 0;

// Counts the sequence conversions active on the current thread, so a list that contains itself
// ends in an exception instead of unbounded recursion. Each entry point below holds one guard for
// the length of its conversion.
class NestingGuard {
public:
    NestingGuard() {
        if (++nesting_depth > MAX_NESTING_DEPTH) {
            // The counter is put back before throwing because a constructor that throws leaves no
            // object, so the destructor would never undo the increment.
            --nesting_depth;
            throw pybind_kelvadb::BindDataException("Cannot convert an object nested more than " +
                                                    std::to_string(MAX_NESTING_DEPTH) +
                                                    " levels deep (does it contain itself?).");
        }
    }
    ~NestingGuard() { --nesting_depth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// Reports the element at position, shown through describe, against the hint's type name with any
// scale left out.
[[noreturn]] void throwAppendFailed(std::int64_t position, py::handle element, const TypeHint& hint) {
    throwValueTypeError(position, describe(element), getHelperTypeString(hint.withoutScale()), VectorInfo::standalone());
}

// Converts one element through toScalar and appends it. A false return from append means the
// scalar was not accepted, and it becomes a type error naming position.
void appendOne(const kva::VectorSP& vector, py::handle element, const TypeHint& hint, std::int64_t position) {
    kva::ConstantSP scalar = Converter::toScalar(element, hint, true);
    if (!vector->append(scalar)) throwAppendFailed(position, element, hint);
}

// Fill with one value per element, read by read(element, out) for plain Python values and
// through toScalar otherwise; values collect in chunks handed to flush(buffer, count).
template <class T, class Read, class Fallback, class Flush>
void fillChunked(py::handle sequence, const TypeHint& hint, Read read, Fallback fallback, Flush flush) {
    // The buffer grows only to CHUNK_SIZE before each flush, so memory stays bounded however long
    // the sequence is.
    std::vector<T> buffer;
    buffer.reserve(CHUNK_SIZE);
    SequenceWalker walker(sequence);
    while (walker.next()) {
        T value;
        // When read declines an item (a subclass, an out-of-range int or any other type), the
        // value comes from the scalar that toScalar builds, which raises the same errors the
        // generic path would.
        if (!read(walker.item(), value)) value = fallback(Converter::toScalar(walker.item(), hint, true));
        buffer.push_back(value);
        if (static_cast<int>(buffer.size()) == CHUNK_SIZE) {
            flush(buffer.data(), CHUNK_SIZE);
            buffer.clear();
        }
    }
    // A final partial chunk. An empty sequence never calls flush.
    if (!buffer.empty()) flush(buffer.data(), static_cast<int>(buffer.size()));
}

// Turns a failed bulk append into an error naming the vector's type.
void checkAppended(bool appended, const TypeHint& hint) {
    if (!appended) {
        throw pybind_kelvadb::BindDataException("Cannot append values to a Vector with data type " +
                                                getHelperTypeString(hint) + ".");
    }
}

void fillLong(const kva::VectorSP& vector, py::handle sequence, const TypeHint& hint) {
    fillChunked<long long>(
        sequence, hint,
        [](py::handle item, long long& out) {
            PyObject* p = item.ptr();
            // None is stored as LLONG_MIN, the value the fast paths treat as the long null.
            if (p == Py_None) {
                out = LLONG_MIN;
                return true;
            }
            // Only exact ints are read here; a bool, being a subclass of int, fails this check and
            // goes through toScalar.
            if (!PyLong_CheckExact(p)) return false;
            int overflow = 0;
            out = PyLong_AsLongLongAndOverflow(p, &overflow);
            // The minimum is the null: an int equal to it takes the toScalar path like any
            // other out-of-range value, and so does an overflow.
            return overflow == 0 && out != LLONG_MIN;
        },
        [](const kva::ConstantSP& scalar) { return scalar->getLong(); },
        [&](const long long* data, int count) { checkAppended(appendLong(vector, data, count), hint); });
}

void fillDouble(const kva::VectorSP& vector, py::handle sequence, const TypeHint& hint) {
    fillChunked<double>(
        sequence, hint,
        [](py::handle item, double& out) {
            PyObject* p = item.ptr();
            // None becomes -DBL_MAX, and NaN and the infinities become the same value below.
            if (p == Py_None) {
                out = -DBL_MAX;
                return true;
            }
            if (PyFloat_CheckExact(p)) {
                out = PyFloat_AS_DOUBLE(p);
                if (std::isnan(out) || std::isinf(out)) out = -DBL_MAX;
                return true;
            }
            if (PyLong_CheckExact(p)) {
                int overflow = 0;
                const long long value = PyLong_AsLongLongAndOverflow(p, &overflow);
                // An int beyond long long range falls back to toScalar instead of being rounded
                // here.
                if (overflow != 0) return false;
                out = static_cast<double>(value);
                return true;
            }
            return false;
        },
        [](const kva::ConstantSP& scalar) { return scalar->getDouble(); },
        [&](const double* data, int count) { checkAppended(appendDouble(vector, data, count), hint); });
}

void fillBool(const kva::VectorSP& vector, py::handle sequence, const TypeHint& hint) {
    fillChunked<char>(
        sequence, hint,
        [](py::handle item, char& out) {
            PyObject* p = item.ptr();
            // Only the True and False singletons are read directly, so an int such as 1 goes
            // through toScalar. None is stored as CHAR_MIN.
            if (p == Py_None) out = CHAR_MIN;
            else if (p == Py_True) out = 1;
            else if (p == Py_False) out = 0;
            else return false;
            return true;
        },
        [](const kva::ConstantSP& scalar) { return scalar->getBool(); },
        [&](const char* data, int count) { checkAppended(appendBool(vector, data, count), hint); });
}

// STRING, SYMBOL and BLOB: views into the items' own bytes, held alive until their chunk
// is appended; other items are converted through toScalar and kept as owned text.
void fillText(const kva::VectorSP& vector, py::handle sequence, const TypeHint& hint) {
    // BLOB reads bytes objects directly; STRING and SYMBOL read str objects.
    const bool blob = hint.type == kva::DT_BLOB;
    std::vector<std::string_view> views;
    // Holders keep each directly read item alive while its view waits in the batch, since
    // converting a later item may run Python code that removes it from the sequence.
    std::vector<py::object> holders;
    std::vector<std::string> owned;
    views.reserve(STRING_BATCH_SIZE);
    holders.reserve(STRING_BATCH_SIZE);
    // Appends the batch, then drops the views, their holders and the owned copies together.
    // Clearing holders or owned any earlier would leave pending views pointing at freed memory.
    auto flush = [&]() {
        checkAppended(vector->appendString(views.data(), static_cast<int>(views.size())), hint);
        views.clear();
        holders.clear();
        owned.clear();
    };
    // Owned texts must not move while views point at them.
    owned.reserve(STRING_BATCH_SIZE);
    SequenceWalker walker(sequence);
    while (walker.next()) {
        py::handle item = walker.item();
        PyObject* p = item.ptr();
        if (p == Py_None) {
            // An empty view, the same empty text that the fallback below stores for null scalars.
            views.emplace_back();
        } else if (!blob && PyUnicode_CheckExact(p)) {
            Py_ssize_t size = 0;
            // Returns a pointer into the str's own UTF-8 form, valid only while the str lives,
            // hence the holder. It fails for a str with lone surrogates.
            const char* data = PyUnicode_AsUTF8AndSize(p, &size);
            if (data == nullptr) {
                PyErr_Clear();
                // position() already counts this item, so one less is its index.
                throwValueTypeError(static_cast<std::int64_t>(walker.position()) - 1, describe(item),
                                    getHelperTypeString(hint.withoutScale()), VectorInfo::standalone());
            }
            views.emplace_back(data, static_cast<std::size_t>(size));
            holders.push_back(py::reinterpret_borrow<py::object>(item));
        } else if (blob && PyBytes_CheckExact(p)) {
            views.emplace_back(PyBytes_AS_STRING(p), static_cast<std::size_t>(PyBytes_GET_SIZE(p)));
            holders.push_back(py::reinterpret_borrow<py::object>(item));
        } else {
            kva::ConstantSP scalar = Converter::toScalar(item, hint, true);
            owned.push_back(scalar->isNull() ? std::string() : scalar->getString());
            // owned was reserved to the batch size and the batch is flushed on reaching it, so
            // owned never reallocates and views of short strings stored inline stay valid.
            views.emplace_back(owned.back());
        }
        // A full batch is appended at once, which also bounds views, holders and owned.
        if (static_cast<int>(views.size()) == STRING_BATCH_SIZE) flush();
    }
    if (!views.empty()) flush();
    // The null flag is set from a scan of the finished vector.
    vector->setNullFlag(vector->hasNull());
}

// Every element goes through toScalar and a single append; this covers any hint without a direct
// reader.
void fillGeneric(const kva::VectorSP& vector, py::handle sequence, const TypeHint& hint) {
    SequenceWalker walker(sequence);
    while (walker.next()) appendOne(vector, walker.item(), hint, static_cast<std::int64_t>(walker.position()) - 1);
}

// A vector of hint (size elements expected) filled from every element of sequence.
kva::ConstantSP fillVector(py::handle sequence, const TypeHint& hint, std::uint64_t size) {
    // size is only capacity; the vector ends with as many elements as the walk yields.
    kva::VectorSP vector = createVector(hint, 0, static_cast<std::int64_t>(size));
    switch (hint.type) {
        case kva::DT_LONG: fillLong(vector, sequence, hint); break;
        case kva::DT_DOUBLE: fillDouble(vector, sequence, hint); break;
        case kva::DT_BOOL: fillBool(vector, sequence, hint); break;
        case kva::DT_STRING:
        case kva::DT_SYMBOL:
        case kva::DT_BLOB: fillText(vector, sequence, hint); break;
        default: fillGeneric(vector, sequence, hint); break;
    }
    return vector;
}

// One pass for the common case of a list or tuple whose items are all plain ints, all
// plain floats or all plain str (None allowed among them): the result equals that of
// inference followed by filling. Answers empty, having changed nothing, for anything
// else. No Python code runs in these loops, so the items stay put while they are read.
template <class T, class Read, class Append>
kva::ConstantSP homogeneousFill(py::handle sequence, Py_ssize_t first, const TypeHint& hint, Read read, Append append) {
    PyObject* s = sequence.ptr();
    // The fast-sequence macros apply because tryHomogeneousFill admits only lists and tuples.
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(s);
    PyObject** items = PySequence_Fast_ITEMS(s);
    // Types are compared exactly, so subclasses fail: [1, True] returns empty at True, and
    // inference types it instead.
    const PyTypeObject* type = Py_TYPE(items[first]);
    kva::VectorSP vector = createVector(hint, 0, size);
    // One buffer, sized to the smaller of the list and a chunk, is reused for every chunk.
    std::vector<T> buffer(static_cast<std::size_t>(std::min<Py_ssize_t>(size, CHUNK_SIZE)));
    for (Py_ssize_t start = 0; start < size; start += CHUNK_SIZE) {
        const Py_ssize_t count = std::min<Py_ssize_t>(CHUNK_SIZE, size - start);
        for (Py_ssize_t i = 0; i < count; ++i) {
            PyObject* item = items[start + i];
            // A None matches any type; every other item must share the first non-None item's exact
            // type.
            if (item != Py_None && Py_TYPE(item) != type) return kva::ConstantSP();
            if (!read(item, buffer[static_cast<std::size_t>(i)])) return kva::ConstantSP();
        }
        // On a later failure, chunks already appended are discarded along with the vector, so an
        // empty answer leaves nothing behind.
        if (!append(vector, buffer.data(), static_cast<int>(count))) return kva::ConstantSP();
    }
    return vector;
}

kva::ConstantSP tryHomogeneousFill(py::handle sequence) {
    // PyList_Check and PyTuple_Check also admit subclasses.
    if (!PyList_Check(sequence.ptr()) && !PyTuple_Check(sequence.ptr())) return kva::ConstantSP();
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(sequence.ptr());
    PyObject** items = PySequence_Fast_ITEMS(sequence.ptr());
    Py_ssize_t first = 0;
    while (first < size && items[first] == Py_None) ++first;
    if (first == size) return kva::ConstantSP();
    const PyTypeObject* type = Py_TYPE(items[first]);
    if (type == &PyLong_Type) {
        return homogeneousFill<long long>(
            sequence, first, TypeHint(kva::DT_LONG),
            [](PyObject* item, long long& out) {
                if (item == Py_None) {
                    out = LLONG_MIN;
                    return true;
                }
                int overflow = 0;
                out = PyLong_AsLongLongAndOverflow(item, &overflow);
                // An int equal to LLONG_MIN, or past long long range, abandons the fast path, and
                // inference with toScalar handles the whole sequence.
                return overflow == 0 && out != LLONG_MIN;
            },
            [](const kva::VectorSP& v, const long long* data, int count) { return appendLong(v, data, count); });
    }
    if (type == &PyFloat_Type) {
        // A list of NaNs alone is typed by its null priority; leave it to the general path.
        bool any_value = false;
        kva::ConstantSP result = homogeneousFill<double>(
            sequence, first, TypeHint(kva::DT_DOUBLE),
            [&](PyObject* item, double& out) {
                // PyFloat_AS_DOUBLE needs a float, which the exact-type check in homogeneousFill
                // has already ensured for every non-None item before read runs.
                out = item == Py_None ? -DBL_MAX : PyFloat_AS_DOUBLE(item);
                if (std::isnan(out) || std::isinf(out)) out = -DBL_MAX;
                any_value = any_value || out != -DBL_MAX;
                return true;
            },
            [](const kva::VectorSP& v, const double* data, int count) { return appendDouble(v, data, count); });
        // For example, [nan, None] fills a vector, but any_value stays false, so the result is
        // dropped and inference decides the type.
        return any_value ? result : kva::ConstantSP();
    }
    if (type == &PyUnicode_Type) {
        kva::ConstantSP result = homogeneousFill<std::string_view>(
            sequence, first, TypeHint(kva::DT_STRING),
            [](PyObject* item, std::string_view& out) {
                if (item == Py_None) {
                    out = std::string_view();
                    return true;
                }
                Py_ssize_t length = 0;
                const char* data = PyUnicode_AsUTF8AndSize(item, &length);
                // A str with no UTF-8 form gives up the fast path after clearing the error;
                // fillText then reports that item with its position.
                if (data == nullptr) {
                    PyErr_Clear();
                    return false;
                }
                out = std::string_view(data, static_cast<std::size_t>(length));
                return true;
            },
            [](const kva::VectorSP& v, const std::string_view* data, int count) {
                return v->appendString(data, count);
            });
        // Same null scan as fillText, done only when the fast fill succeeded.
        if (result) result->setNullFlag(result->hasNull());
        return result;
    }
    return kva::ConstantSP();
}

}  // namespace

kva::ConstantSP createAndIndicateAsVector(py::handle sequence, const TypeHint& given, std::uint64_t size,
                                          const VectorInfo& info) {
    NestingGuard guard;
    TypeHint hint = given;
    // A decimal hint with no scale takes its scale from the data. NO_SCALE from the scan yields a
    // vector of size nulls of the unscaled hint.
    if (kva::Util::getCategory(hint.type) == kva::DENARY && !hint.hasScale()) {
        const int scale = scanDecimalScale(sequence, hint, info);
        if (scale == TypeHint::NO_SCALE) return createNullVector(hint, static_cast<std::int64_t>(size));
        hint.scale = scale;
        // The derived scale is checked before any element is converted.
        checkDecimalScale(hint);
    }
    return fillVector(sequence, hint, size);
}

kva::ConstantSP createAsVector(py::handle sequence, const TypeHint& hint, std::uint64_t size, CreationKind kind,
                               const VectorInfo& info) {
    NestingGuard guard;
    // An explicit hint skips inference. Array hints, ANY and plain types each go to their own
    // builder.
    if (!hint.isInferred()) {
        if (hint.isArray()) return createAndIndicateAsArrayVector(sequence, hint, size, info);
        if (hint.type == kva::DT_ANY) return iterableToAnyVector(sequence, size, info);
        return createAndIndicateAsVector(sequence, hint, size, info);
    }
    // An empty answer from the fast path means inference follows.
    if (kva::ConstantSP fast = tryHomogeneousFill(sequence)) return fast;
    InferenceState state;
    state.running = hint;
    {
        // The walker is scoped so that its iterator and held item are released before fillVector
        // walks the sequence again.
        SequenceWalker walker(sequence);
        while (walker.next()) {
            bool element_null = false;
            // Refines state.running for each element and sets element_null for elements counted as
            // null. A true return ends the scan early.
            const bool stop = inferElementType(walker.item(), state, kind, element_null);
            if (!element_null) state.all_null = false;
            if (stop) break;
        }
    }
    // When every element was null, a type recorded from the nulls, if any, replaces the running
    // type. Sets and dict keys refuse an all-null sequence left untyped or VOID.
    if (state.all_null) {
        if (!state.null_hint.isUnknown()) state.running = state.null_hint;
        const HELPER_TYPE t = state.running.type;
        if ((kind == CreationKind::SET || kind == CreationKind::DICTIONARY_KEY) &&
            (t == HT_UNKNOWN || t == kva::DT_VOID)) {
            throwCreationError(kind, "containing only null elements.");
        }
    }
    const HELPER_TYPE t = state.running.type;
    // ANY after inference means the element types were incompatible, and only ANY_VECTOR accepts
    // that.
    if (t == kva::DT_ANY) {
        if (kind == CreationKind::ANY_VECTOR) return iterableToAnyVector(sequence, size, info);
        throwCreationError(kind, "with mixing incompatible types.");
    }
    // array_like elements become an array vector when one is wanted, and are an error for a plain
    // vector; other kinds fall through.
    if (kind == CreationKind::ARRAY_VECTOR && state.array_like) return createAsArrayVector(sequence, size, info);
    if (kind == CreationKind::VECTOR && state.array_like) {
        throw pybind_kelvadb::BindDataException(
            "Cannot convert the specified object to a 1D Vector as it contains array-like elements.");
    }
    if (!state.all_null) return fillVector(sequence, state.running, size);
    // An all-null sequence whose type is still only inferred becomes a VOID vector of size nulls.
    const TypeHint null_type = state.running.isInferred() ? TypeHint(kva::DT_VOID) : state.running;
    return createNullVector(null_type, static_cast<std::int64_t>(size));
}

kva::ConstantSP listToVector(py::handle list, const TypeHint& hint, CreationKind kind, const VectorInfo& info) {
    // The list's length at the start of the conversion is used as capacity and as the length of an
    // all-null result.
    return createAsVector(list, hint, static_cast<std::uint64_t>(PyList_GET_SIZE(list.ptr())), kind, info);
}

kva::ConstantSP tupleToVector(py::handle tuple, const TypeHint& hint, CreationKind kind, const VectorInfo& info) {
    return createAsVector(tuple, hint, static_cast<std::uint64_t>(PyTuple_GET_SIZE(tuple.ptr())), kind, info);
}

kva::ConstantSP iterableToAnyVector(py::handle iterable, std::uint64_t size, const VectorInfo&) {
    NestingGuard guard;
    std::vector<kva::ConstantSP> elements;
    // size only reserves room; the vector holds as many elements as the walk yields.
    elements.reserve(static_cast<std::size_t>(size));
    SequenceWalker walker(iterable);
    // Built from the element list: appending an ANY element to an ANY vector would splice
    // its elements in instead of adding it as one element.
    while (walker.next()) elements.push_back(Converter::toConstant(walker.item(), TypeHint::unknown()));
    // Each element keeps its own type, which inference through toConstant with an unknown hint
    // decides element by element.
    kva::ConstantSP vector(new kva::AnyVector(std::move(elements)));
    vector->setNullFlag(vector->hasNull());
    return vector;
}

}  // namespace converter
