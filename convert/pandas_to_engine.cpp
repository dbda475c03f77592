// pandas Series, Index and DataFrame to engine vectors and tables.
//
// numpy-backed columns reuse the bulk array fills; nullable extension columns are pulled out
// by pandas as one buffer with every NA replaced by the engine null of the width, so the
// nulls arrive without a Python object per element and the null flag is then made exact.
#include <pybind11/numpy.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "convert/appends.h"
#include "convert/container_factory.h"
#include "convert/converter.h"
#include "convert/dtype_hint.h"
#include "convert/frame_import.h"
#include "convert/numpy_convert.h"
#include "convert/numpy_internal.h"
#include "convert/py_objs.h"
#include "kva/core/temporal.h"
#include "kva/core/constant.h"
#include "kva/vector/vector.h"
#include "module/exceptions.h"

namespace py = pybind11;

namespace converter {

namespace {

using pybind_kelvadb::BindDataException;

std::string textOf(py::handle object) { return py::str(object).cast<std::string>(); }

bool isIntegral(int type) {
    return type == kva::DT_BOOL || type == kva::DT_CHAR || type == kva::DT_SHORT || type == kva::DT_INT ||
           type == kva::DT_LONG;
}

bool isTextual(int type) {
    return type == kva::DT_SYMBOL || type == kva::DT_STRING || type == kva::DT_UUID || type == kva::DT_IPADDR ||
           type == kva::DT_INT128 || type == kva::DT_BLOB;
}

// The numpy dtype name and null sentinel pandas fills a buffer with for a numeric hint.
struct NumericPull {
    const char* dtype;
    py::object na_value;
};

NumericPull numericPull(int type) {
    switch (type) {
        case kva::DT_BOOL:
        case kva::DT_CHAR: return {"int8", py::int_(-128)};
        case kva::DT_SHORT: return {"int16", py::int_(-32768)};
        case kva::DT_INT: return {"int32", py::int_(INT_MIN)};
        case kva::DT_LONG: return {"int64", py::int_(LLONG_MIN)};
        case kva::DT_FLOAT: return {"float32", py::float_(-FLT_MAX)};
        default: return {"float64", py::float_(-DBL_MAX)};
    }
}

kva::ConstantSP withExactNullFlag(const kva::ConstantSP& vector) {
    vector->setNullFlag(true);
    vector->hasNull();
    return vector;
}

kva::ConstantSP extensionSeriesToVector(py::handle series, py::handle dtype, const TypeHint& hint,
                                        const TypeHint& source, const VectorInfo& info) {
    auto refuse = [&]() -> kva::ConstantSP {
        throw BindDataException("Cannot convert pandas dtype " + textOf(dtype) + " to " + getHelperTypeString(hint) + ".");
    };
    const int target = hint.type;
    const int from = source.type;
    const bool from_integral = isIntegral(from);
    const bool from_floating = from == kva::DT_FLOAT || from == kva::DT_DOUBLE;
    const bool from_text = from == kva::DT_STRING || from == kva::DT_BLOB;
    if (isIntegral(target) || target == kva::DT_FLOAT || target == kva::DT_DOUBLE) {
        const bool floating_target = target == kva::DT_FLOAT || target == kva::DT_DOUBLE;
        if (!(from_integral || (floating_target && from_floating))) return refuse();
        NumericPull pull = numericPull(target);
        if (floating_target) {
            py::object buffer = series.attr("to_numpy")(py::arg("na_value") = pull.na_value, py::arg("dtype") = pull.dtype);
            return withExactNullFlag(fillVectorFromArray(buffer, hint, info));
        }
        // Integers are pulled at full width so that narrowing is range-checked here (pandas
        // would wrap 300 into int8 silently); NA arrives as the 64-bit null.
        py::object buffer = series.attr("to_numpy")(py::arg("na_value") = py::int_(LLONG_MIN), py::arg("dtype") = "int64");
        return withExactNullFlag(fillVectorFromArray(buffer, hint, info));
    }
    if (kva::temporal::isTemporal(target)) {
        if (from != kva::DT_STRING) return refuse();
        py::object values = series.attr("to_numpy")(py::arg("dtype") = "object", py::arg("na_value") = py::none());
        kva::VectorSP text = createVector(TypeHint(kva::DT_STRING), 0, py::len(values));
        appendStringValues(text, values, py::len(values), 0, info);
        return castToHint(text, hint);
    }
    if (isTextual(target)) {
        if (!from_text) return refuse();
        if (target == kva::DT_SYMBOL) return fillVectorFromArray(series, hint, info);
        py::object values = series.attr("to_numpy")(py::arg("dtype") = "object", py::arg("na_value") = py::none());
        const auto n = static_cast<std::int64_t>(py::len(values));
        if (target == kva::DT_BLOB) {
            kva::VectorSP vector = createVector(hint, n, n);
            setStringValues(vector, values, static_cast<std::uint64_t>(n), 0, info);
            return vector;
        }
        kva::VectorSP vector = createVector(hint, 0, n);
        appendStringValues(vector, values, static_cast<std::uint64_t>(n), 0, info);
        return vector;
    }
    return refuse();
}

// A column with a plain numpy dtype; temporal hints take only datetime64 columns.
kva::ConstantSP numpySeriesToVector(py::handle series, py::handle dtype, const TypeHint& hint, const VectorInfo& info) {
    auto refuse = [&]() -> kva::ConstantSP {
        throw BindDataException("Cannot convert pandas dtype " + textOf(dtype) + " to " + getHelperTypeString(hint));
    };
    const std::string kind = dtype.attr("kind").cast<std::string>();
    if (kva::temporal::isTemporal(hint.type) && kind != "M") return refuse();
    if (hint.type >= HT_ARRAY_OFFSET || hint.type == kva::DT_VOID) return refuse();
    py::object array = series.attr("to_numpy")();
    try {
        return fillVectorFromArray(array, hint, info);
    } catch (BindDataException& error) {
        // A hint without a fill rule is reported in the pandas wording.
        const std::string prefix = "Cannot convert " + textOf(dtype) + " to ";
        if (std::string(error.what()).rfind(prefix, 0) == 0) return refuse();
        throw;
    }
}

}  // namespace

kva::ConstantSP seriesToVector(py::handle series, const TypeHint& given, CreationKind kind, const VectorInfo& info) {
    PyObjs& objs = ensurePyObjs();
    // Columns the threaded fills read without Python code; they give what follows would.
    if (kva::ConstantSP filled = fillAlone(series, given, false)) return filled;
    const bool arrow_capable = objs.pandasAtLeast_2_0 && objs.pyarrowImported;
    py::object dtype = series.attr("dtype");
    const bool is_object = dtype.equal(objs.npObjectDtype);
    bool is_arrow = false;
    bool is_extension = false;
    TypeHint hint = given;
    if (hint.isUnknown()) {
        hint = numpyDtypeToTypeHint(dtype, is_arrow, is_extension, arrow_capable);
    }
    if (is_object) {
        py::object array = objs.numpyModule.attr("asarray")(series);
        const auto n = array.attr("size").cast<std::uint64_t>();
        checkElementCount(static_cast<std::int64_t>(n));
        if (hint.type == kva::DT_SYMBOL) return fillVectorFromArray(array, hint, info);
        return createAsVector(array, hint, n, kind, info);
    }
    is_arrow = false;
    is_extension = false;
    const TypeHint source = numpyDtypeToTypeHint(dtype, is_arrow, is_extension, arrow_capable);
    checkElementCount(static_cast<std::int64_t>(py::len(series)));
    if (is_extension) return extensionSeriesToVector(series, dtype, hint, source, info);
    if (hint.type == HT_OBJECT) throw BindDataException("Unsupported to be specificed as OBJECT type.");
    if (hint.isArray()) {
        if (kind != CreationKind::ARRAY_VECTOR) {
            throw BindDataException("Vector types cannot be specified as arrays (e.g., BOOL[], INT[]).");
        }
        if (is_arrow) {
            // pandas hands out each row as an array, with the list offsets of a slice already
            // applied; a null row becomes an empty row.
            py::object values = series.attr("to_numpy")(py::arg("dtype") = "object", py::arg("na_value") = py::none());
            py::list rows;
            for (py::handle row : values) {
                if (row.is_none()) rows.append(py::list());
                else rows.append(row);
            }
            return createAndIndicateAsArrayVector(rows, hint, py::len(rows), info);
        }
        return numpySeriesToVector(series, dtype, hint, info);
    }
    if (is_arrow) {
        // pyarrow-backed: pandas hands out a numpy buffer with the engine nulls in place.
        if (isIntegral(hint.type) || hint.type == kva::DT_FLOAT || hint.type == kva::DT_DOUBLE) {
            // pyarrow will not write an integer sentinel into booleans; pandas' own
            // boolean array does.
            if (source.type == kva::DT_BOOL) {
                py::object column = series.attr("astype")("boolean");
                return extensionSeriesToVector(column, dtype, hint, source, info);
            }
            return extensionSeriesToVector(series, dtype, hint, source, info);
        }
        py::object values = series.attr("to_numpy")(py::arg("dtype") = "object", py::arg("na_value") = py::none());
        const auto n = static_cast<std::uint64_t>(py::len(values));
        return createAndIndicateAsVector(values, hint, n, info);
    }
    return numpySeriesToVector(series, dtype, hint, info);
}

}  // namespace converter
