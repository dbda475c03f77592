// Engine vectors, matrices and tables to numpy arrays and pandas objects.
//
// Fixed-width numbers and times are copied in one bulk read into the array's buffer; nulls
// become NaN, NaT or None. Under pandas copy-on-write, table columns whose storage already is
// the array's layout are lent instead (read-only arrays over a lease of the engine buffer).
// Text is read in chunks with its full length (zero bytes kept); each symbol of a SYMBOL
// table is decoded once and shared by its elements.
#include <pybind11/numpy.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/arrow_export.h"
#include "convert/container_factory.h"
#include "convert/converter.h"
#include "convert/numpy_convert.h"
#include "convert/numpy_internal.h"
#include "convert/py_objs.h"
#include "kva/container/table.h"
#include "kva/core/constant.h"
#include "kva/core/kelva_string.h"
#include "kva/core/util.h"
#include "kva/vector/symbol_base.h"
#include "kva/vector/vector.h"
#include "module/exceptions.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace converter {

namespace {

using pybind_kelvadb::BindDataException;

// Elements per chunked read; the temporary buffer never holds more than this many. For n = 20000
// the reads cover 8192, 8192 and 3616 elements.
constexpr int CHUNK = 8192;

// A new one-dimensional array of n elements whose contents are not yet set; every writer here
// fills all n slots.
py::array emptyArray(const char* dtype, kva::INDEX n) {
    return py::array(py::dtype(dtype), std::vector<py::ssize_t>{static_cast<py::ssize_t>(n)});
}

// Integers with nulls: float64 with NaN in place of the width's null.
template <class T, class Get>
py::array integersAsDoubles(kva::INDEX n, T null_value, Get get) {
    // For example, an INT block [5, INT_MIN] becomes [5.0, NaN].
    py::array result = emptyArray("float64", n);
    auto* out = static_cast<double*>(result.mutable_data());
    // The buffer is sized to the smaller of n and CHUNK, so a short vector allocates only what it
    // needs.
    std::vector<T> buffer(static_cast<std::size_t>(std::min<kva::INDEX>(n, CHUNK)));
    for (kva::INDEX start = 0; start < n; start += CHUNK) {
        const int count = static_cast<int>(std::min<kva::INDEX>(CHUNK, n - start));
        // get may return a pointer into the engine's own storage instead of filling buffer, so the
        // block is always read through its return value.
        const T* block = get(start, count, buffer.data());
        for (int i = 0; i < count; ++i) {
            out[start + i] = block[i] == null_value ? std::numeric_limits<double>::quiet_NaN()
                                                    : static_cast<double>(block[i]);
        }
    }
    return result;
}

// An object array filled by make(i-th chunk element) through chunked reads.
template <class T, class Get, class Make>
py::array objectsByChunk(kva::INDEX n, Get get, Make make) {
    py::array result = emptyArray("object", n);
    // Object slots are released with Py_XDECREF before being overwritten, which accepts both a
    // null slot and a held reference.
    auto** out = static_cast<PyObject**>(result.mutable_data());
    std::vector<T> buffer(static_cast<std::size_t>(std::min<kva::INDEX>(n, CHUNK)));
    for (kva::INDEX start = 0; start < n; start += CHUNK) {
        const int count = static_cast<int>(std::min<kva::INDEX>(CHUNK, n - start));
        const T* block = get(start, count, buffer.data());
        for (int i = 0; i < count; ++i) {
            // The new reference is handed to the array, which then owns one reference per slot; if
            // make throws, slots already filled stay owned by the array.
            PyObject* item = make(block[i]).release().ptr();
            PyObject* old = out[start + i];
            out[start + i] = item;
            Py_XDECREF(old);
        }
    }
    return result;
}

// All n elements into out: one memcpy when the engine hands out its own storage, else the
// engine's converting read straight into out.
template <class T, class GetConst>
void bulkRead(kva::INDEX n, T* out, GetConst get_const) {
    // An empty vector needs no read, so a zero-count call is never made.
    if (n == 0) return;
    const T* data = get_const(0, static_cast<int>(n), out);
    if (data == nullptr) throw BindDataException("Cannot read the elements of a Vector.");
    // A null pointer means the read failed. When the engine hands out its own storage the bytes
    // are copied in one memcpy; otherwise it has already written into out.
    if (data != out) std::memcpy(out, data, static_cast<std::size_t>(n) * sizeof(T));
}

py::array temporalArray(const kva::ConstantSP& value, kva::INDEX n, const char* dtype, long long shift) {
    py::array result = emptyArray(dtype, n);
    auto* out = static_cast<long long*>(result.mutable_data());
    // Every temporal type, including 4-byte ones, is read as 64-bit counts; the null stays
    // LLONG_MIN, which numpy shows as NaT.
    bulkRead(n, out, [&](kva::INDEX st, int c, long long* b) { return value->getLongConst(st, c, b); });
    if (shift != 0) {
        for (kva::INDEX i = 0; i < n; ++i) {
            // The shift is skipped for nulls so they remain NaT. For example, with shift 23640 a
            // stored 23641 becomes 1.
            if (out[i] != LLONG_MIN) out[i] -= shift;
        }
    }
    return result;
}

py::array symbolArray(const kva::ConstantSP& value, kva::INDEX n) {
    // Elements of a SYMBOL vector are int indices into this table.
    kva::SymbolBaseSP base = value->getSymbolBase();
    if (!base) throw BindDataException("Cannot read the symbol table of a SYMBOL Vector.");
    const int m = base->size();
    // Each symbol is decoded once; every element with that index then shares one Python str.
    std::vector<py::object> cache(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        const kva::KelvaString& text = base->getSymbol(i);
        cache[i] = decodeUtf8(text.data(), text.size());
    }
    return objectsByChunk<int>(
        n, [&](kva::INDEX s, int c, int* b) { return value->getIntConst(s, c, b); },
        [&](int index) -> py::object {
            // INT_MIN marks a null element, which becomes None.
            if (index == INT_MIN) return py::none();
            // An index outside the table raises rather than reading past the cache.
            if (index < 0 || index >= m) {
                throw BindDataException("The symbol index " + std::to_string(index) +
                                        " is outside the symbol table of " + std::to_string(m) + " symbols.");
            }
            return cache[index];
        });
}

// A list of plain values as an object array.
py::array objectsFromList(const py::list& items) {
    const auto n = static_cast<kva::INDEX>(items.size());
    py::array result = emptyArray("object", n);
    auto** out = static_cast<PyObject**>(result.mutable_data());
    for (kva::INDEX i = 0; i < n; ++i) {
        // Each item's new reference is moved into the array, which then holds one reference per
        // slot.
        PyObject* item = py::object(items[static_cast<std::size_t>(i)]).release().ptr();
        Py_XDECREF(out[i]);
        out[i] = item;
    }
    return result;
}

// True when pandas copies a block before writing into one it shares: only then may a frame
// hold read-only arrays over engine storage (a write elsewhere would fail).
bool pandasCopiesOnWrite(PyObjs& objs) {
    // The major version is the leading integer of __version__: "3.0.0" gives 3 and true, "1.5.3"
    // gives 1 and false, and 2.x reads the option.
    const std::string version = py::str(objs.pandasModule.attr("__version__"));
    const int major = std::atoi(version.c_str());
    if (major >= 3) return true;
    if (major < 2) return false;
    try {
        // The option counts as on only when it is the True object itself.
        return objs.pandasModule.attr("options").attr("mode").attr("copy_on_write").ptr() == Py_True;
    } catch (const py::error_already_set&) {
        // A pandas without that option counts as not copying on write.
        return false;
    }
}

// The dtype whose bytes are exactly the column's storage, or null when the copying route must
// convert (nulls to NaN or None, 4-byte times widened).
const char* lendableDtype(const kva::ConstantSP& value) {
    // Integer, float and bool columns are lendable only without nulls, since their null markers
    // would appear as ordinary numbers; 64-bit time nulls are LLONG_MIN, which numpy already shows
    // as NaT.
    switch (value->getType()) {
        case kva::DT_BOOL: return vectorHasNull(value) ? nullptr : "bool";
        case kva::DT_CHAR: return vectorHasNull(value) ? nullptr : "int8";
        case kva::DT_SHORT: return vectorHasNull(value) ? nullptr : "int16";
        case kva::DT_INT: return vectorHasNull(value) ? nullptr : "int32";
        case kva::DT_LONG: return vectorHasNull(value) ? nullptr : "int64";
        case kva::DT_FLOAT: return vectorHasNull(value) ? nullptr : "float32";
        case kva::DT_DOUBLE: return vectorHasNull(value) ? nullptr : "float64";
        // The 64-bit null is NaT.
        case kva::DT_TIMESTAMP: return "datetime64[ms]";
        case kva::DT_NANOTIME:
        case kva::DT_NANOTIMESTAMP: return "datetime64[ns]";
        default: return nullptr;
    }
}

py::object lentSeries(PyObjs& objs, const kva::ConstantSP& value) {
    // An empty object tells the caller to take the copying route; empty vectors and non-vectors
    // always do.
    if (value->getForm() != kva::DF_VECTOR || value->size() == 0) return py::object();
    const char* dtype_name = lendableDtype(value);
    if (dtype_name == nullptr) return py::object();
    py::object array = leasedArray(value, dtype_name);
    // Either the lease or the pandas bookkeeping can fail, and both failures fall back to copying.
    return array ? seriesSharingArray(objs, array) : py::object();
}

py::object seriesOf(const kva::ConstantSP& value, const ToPythonOption& option, bool lend) {
    PyObjs& objs = ensurePyObjs();
    const int type = value->getType();
    // Text columns try textColumnToPandas first and are never lent; an empty result falls through
    // to the object array below.
    if (type == kva::DT_STRING || type == kva::DT_SYMBOL) {
        py::object text = textColumnToPandas(value);
        if (text) return text;
    } else if (lend) {
        py::object lent = lentSeries(objs, value);
        if (lent) return lent;
    }
    // The array is fresh and nobody else holds it: pandas 3 would copy it again by default.
    return objs.seriesType(Converter::toNumpy_Vector(value, option, false), py::arg("copy") = false);
}

}  // namespace

py::object leasedArray(const kva::ConstantSP& value, const char* dtype_name) {
    const auto* vector = dynamic_cast<const kva::Vector*>(value.get());
    if (vector == nullptr || value->getForm() != kva::DF_VECTOR) return py::object();
    // The lease is kept on the heap so that a capsule can own it; the engine buffer then lives as
    // long as the array.
    auto lease = std::make_unique<std::shared_ptr<const void>>(vector->leaseData());
    if (!*lease) return py::object();
    void* data = const_cast<void*>(lease->get());
    py::capsule owner(lease.get(), [](void* held) { delete static_cast<std::shared_ptr<const void>*>(held); });
    // Ownership moves to the capsule only after the capsule exists, so a throwing capsule
    // constructor leaves the lease freed by the unique_ptr.
    lease.release();
    py::dtype dtype(dtype_name);
    // A single stride equal to the item size makes the array a contiguous view of the leased
    // bytes.
    py::array array(dtype, std::vector<py::ssize_t>{static_cast<py::ssize_t>(value->size())},
                    std::vector<py::ssize_t>{static_cast<py::ssize_t>(dtype.itemsize())}, data, owner);
    // Clearing WRITEABLE makes numpy refuse writes into engine storage.
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return array;
}

// pandas only copies a block before a write when it sees another reference, so the array
// itself is registered as one: it lives as long as any view of the buffer, and every write
// through the Series or a frame made from it copies first.
py::object seriesSharingArray(PyObjs& objs, const py::object& array) {
    try {
        py::object series = objs.seriesType(array, py::arg("copy") = false);
        py::object block = series.attr("_mgr").attr("blocks")[py::int_(0)];
        // Registers the array as an extra reference on the Series' first block, so pandas copies
        // before any write.
        block.attr("refs").attr("add_index_reference")(array);
        return series;
    } catch (const py::error_already_set&) {
        // A pandas without this bookkeeping: the caller copies.
        return py::object();
    }
}

// True only when the vector's null flag is set and hasNull also reports a null.
bool vectorHasNull(const kva::ConstantSP& vector) { return vector->getNullFlag() && vector->hasNull(); }

py::object Converter::toNumpy_Vector(const kva::ConstantSP& held, const ToPythonOption& option, bool nullable) {
    kva::ConstantSP value = held;
    ensurePyObjs();
    const int type = value->getType();
    const kva::INDEX n = value->size();
    // Used only for the refusal text of an unsupported type.
    const TypeHint hint(type, value->getExtraParamForType());
    // Array vectors become an object array of per-row arrays. Rows [1, 2] and [3, null] of INT,
    // for example, both come back as float64, because one row holds a null.
    if (type >= HT_ARRAY_OFFSET) {
        // Every row gets the same dtype: the null-capable one when any row holds a null.
        std::vector<kva::ConstantSP> rows(static_cast<std::size_t>(n));
        bool rows_nullable = nullable;
        // First pass: gather the rows and decide whether any needs a null-capable dtype before
        // converting any of them.
        for (kva::INDEX i = 0; i < n; ++i) {
            rows[i] = value->get(i);
            if (!rows_nullable && rows[i]->hasNull()) rows_nullable = true;
        }
        py::array result = emptyArray("object", n);
        auto** out = static_cast<PyObject**>(result.mutable_data());
        for (kva::INDEX i = 0; i < n; ++i) {
            // Each row is converted with the shared flag, so nullable forces the NaN or None form
            // even on rows without nulls.
            PyObject* row = toNumpy_Vector(rows[i], option, rows_nullable).release().ptr();
            Py_XDECREF(out[i]);
            out[i] = row;
        }
        return result;
    }
    switch (type) {
        case kva::DT_VOID: {
            py::array result = emptyArray("object", n);
            auto** out = static_cast<PyObject**>(result.mutable_data());
            // A VOID vector holds only nulls, so every slot is None.
            for (kva::INDEX i = 0; i < n; ++i) {
                Py_XDECREF(out[i]);
                out[i] = py::none().release().ptr();
            }
            return result;
        }
        case kva::DT_BOOL: {
            // Without nulls (and unless nullable is forced) this is a plain bool array; otherwise
            // an object array of True, False and None, with CHAR_MIN marking null.
            if (!nullable && !vectorHasNull(value)) {
                py::array result = emptyArray("bool", n);
                bulkRead(n, static_cast<char*>(result.mutable_data()), [&](kva::INDEX st, int c, char* b) { return value->getBoolConst(st, c, b); });
                return result;
            }
            return objectsByChunk<char>(
                n, [&](kva::INDEX s, int c, char* b) { return value->getBoolConst(s, c, b); },
                [](char v) -> py::object { return v == CHAR_MIN ? py::object(py::none()) : py::object(py::bool_(v != 0)); });
        }
        case kva::DT_CHAR:
            // CHAR, SHORT, INT and LONG follow one pattern: exact-width integers without nulls,
            // else float64 with NaN at the width's minimum.
            if (!nullable && !vectorHasNull(value)) {
                py::array result = emptyArray("int8", n);
                bulkRead(n, static_cast<char*>(result.mutable_data()), [&](kva::INDEX st, int c, char* b) { return value->getCharConst(st, c, b); });
                return result;
            }
            return integersAsDoubles<char>(n, CHAR_MIN,
                                           [&](kva::INDEX s, int c, char* b) { return value->getCharConst(s, c, b); });
        case kva::DT_SHORT:
            if (!nullable && !vectorHasNull(value)) {
                py::array result = emptyArray("int16", n);
                bulkRead(n, static_cast<short*>(result.mutable_data()), [&](kva::INDEX st, int c, short* b) { return value->getShortConst(st, c, b); });
                return result;
            }
            return integersAsDoubles<short>(n, SHRT_MIN,
                                            [&](kva::INDEX s, int c, short* b) { return value->getShortConst(s, c, b); });
        case kva::DT_INT:
            if (!nullable && !vectorHasNull(value)) {
                py::array result = emptyArray("int32", n);
                bulkRead(n, static_cast<int*>(result.mutable_data()), [&](kva::INDEX st, int c, int* b) { return value->getIntConst(st, c, b); });
                return result;
            }
            return integersAsDoubles<int>(n, INT_MIN,
                                          [&](kva::INDEX s, int c, int* b) { return value->getIntConst(s, c, b); });
        case kva::DT_LONG:
            if (!nullable && !vectorHasNull(value)) {
                py::array result = emptyArray("int64", n);
                bulkRead(n, static_cast<long long*>(result.mutable_data()), [&](kva::INDEX st, int c, long long* b) { return value->getLongConst(st, c, b); });
                return result;
            }
            return integersAsDoubles<long long>(
                n, LLONG_MIN, [&](kva::INDEX s, int c, long long* b) { return value->getLongConst(s, c, b); });
        // Each temporal type maps to the datetime64 unit of its counts; only MONTH has its counts
        // shifted.
        case kva::DT_DATE: return temporalArray(value, n, "datetime64[D]", 0);
        case kva::DT_MONTH: return temporalArray(value, n, "datetime64[M]", 23640);
        case kva::DT_TIME:
        case kva::DT_TIMESTAMP: return temporalArray(value, n, "datetime64[ms]", 0);
        case kva::DT_MINUTE: return temporalArray(value, n, "datetime64[m]", 0);
        case kva::DT_SECOND:
        case kva::DT_DATETIME: return temporalArray(value, n, "datetime64[s]", 0);
        case kva::DT_NANOTIME:
        case kva::DT_NANOTIMESTAMP: return temporalArray(value, n, "datetime64[ns]", 0);
        case kva::DT_DATEHOUR: return temporalArray(value, n, "datetime64[h]", 0);
        case kva::DT_FLOAT: {
            py::array result = emptyArray("float32", n);
            auto* out = static_cast<float*>(result.mutable_data());
            bulkRead(n, out, [&](kva::INDEX st, int c, float* b) { return value->getFloatConst(st, c, b); });
            // The null marker -FLT_MAX is replaced by NaN only when the vector reports nulls;
            // otherwise the buffer is returned as read.
            if (vectorHasNull(value)) {
                for (kva::INDEX i = 0; i < n; ++i) {
                    if (out[i] == -FLT_MAX) out[i] = std::numeric_limits<float>::quiet_NaN();
                }
            }
            return result;
        }
        case kva::DT_DOUBLE: {
            py::array result = emptyArray("float64", n);
            auto* out = static_cast<double*>(result.mutable_data());
            bulkRead(n, out, [&](kva::INDEX st, int c, double* b) { return value->getDoubleConst(st, c, b); });
            // The same replacement for DOUBLE, with -DBL_MAX as the marker.
            if (vectorHasNull(value)) {
                for (kva::INDEX i = 0; i < n; ++i) {
                    if (out[i] == -DBL_MAX) out[i] = std::numeric_limits<double>::quiet_NaN();
                }
            }
            return result;
        }
        case kva::DT_SYMBOL: return symbolArray(value, n);
        case kva::DT_STRING:
            // Each string is decoded with its full length, so zero bytes inside it are kept.
            return objectsByChunk<std::string_view>(
                n, [&](kva::INDEX s, int c, std::string_view* b) { return value->getStringConst(s, c, b); },
                [](std::string_view v) -> py::object { return decodeUtf8(v.data(), v.size()); });
        case kva::DT_BLOB:
            // BLOB elements become bytes with their full length, without decoding.
            return objectsByChunk<std::string_view>(
                n, [&](kva::INDEX s, int c, std::string_view* b) { return value->getStringConst(s, c, b); },
                [](std::string_view v) -> py::object { return py::bytes(v.data(), v.size()); });
        case kva::DT_ANY: {
            py::array result = emptyArray("object", n);
            auto** out = static_cast<PyObject**>(result.mutable_data());
            for (kva::INDEX i = 0; i < n; ++i) {
                // Each ANY element comes back as a value object, not as plain Python.
                PyObject* item = pybind_kelvadb::wrapConstant(value->get(i)).release().ptr();
                Py_XDECREF(out[i]);
                out[i] = item;
            }
            return result;
        }
        case kva::DT_UUID:
        case kva::DT_IPADDR:
        case kva::DT_INT128:
        case kva::DT_DECIMAL32:
        case kva::DT_DECIMAL64:
        // These types go through the plain-Python list conversion and are then placed in an object
        // array.
        case kva::DT_DECIMAL128: return objectsFromList(toPython_Vector(value, option));
        default:
            // Any other type is refused with DataError naming the type.
            throw BindDataException("Cannot convert " + getHelperTypeString(hint) + " to numpy ndarray.");
    }
}

py::object Converter::toNumpy_Matrix(const kva::ConstantSP& held, const ToPythonOption& option) {
    kva::ConstantSP value = held;
    // A matrix whose type category is MIXED is refused before any cell is read.
    if (kva::Util::getCategory(value->getType()) == kva::MIXED) {
        throw BindDataException("Cannot create Matrix with mixing incompatible types.");
    }
    const kva::INDEX rows = value->rows();
    const kva::INDEX columns = value->columns();
    // The cells read column after column (size() counts every cell), without touching the
    // matrix's form; the transpose of the (columns, rows) view is the row-major result.
    py::object flat = toNumpy_Vector(value, option, false);
    // For 2 rows and 3 columns the flat cells are c0r0, c0r1, c1r0, c1r1, c2r0, c2r1; reshape to
    // (3, 2) makes each row a column, and the transpose gives the 2 x 3 result.
    return flat.attr("reshape")(py::make_tuple(columns, rows)).attr("transpose")();
}

py::object Converter::toPandas_Series(const kva::ConstantSP& value, const ToPythonOption& option) {
    // Series lend engine storage only when pandas copies on write; otherwise they are copied.
    return seriesOf(value, option, pandasCopiesOnWrite(ensurePyObjs()));
}

py::object Converter::toPandas_DataFrame(const kva::ConstantSP& held, const ToPythonOption& option) {
    kva::ConstantSP value = held;
    PyObjs& objs = ensurePyObjs();
    const auto* table = value.cast<kva::Table>();
    py::dict columns;
    // The copy-on-write check runs once per frame, not once per column.
    const bool lend = pandasCopiesOnWrite(objs);
    for (int i = 0; i < value->columns(); ++i) {
        const std::string& name = table->getColumnName(i);
        // Column names are decoded strictly as UTF-8; invalid bytes raise the Python decoding
        // error. Duplicate names keep only the last column in the dict.
        PyObject* key = PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), nullptr);
        if (key == nullptr) throw py::error_already_set();
        columns[py::reinterpret_steal<py::object>(key)] = seriesOf(value->getColumn(i), option, lend);
    }
    // A table without columns gives an empty DataFrame rather than one built from an empty dict.
    if (value->columns() == 0) return objs.pandasModule.attr("DataFrame")();
    // The arrays are fresh copies or lent read-only buffers: pandas need not copy them again.
    return objs.pandasModule.attr("DataFrame")(columns, py::arg("copy") = false);
}

}  // namespace converter
