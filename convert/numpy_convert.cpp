// Interim bodies of the bulk numpy and pandas conversions: 1-D arrays and numpy-backed
// Series go element by element; everything else raises NotSupportedError until the bulk
// paths replace this file.
#include "convert/numpy_convert.h"

#include "convert/converter.h"
#include "convert/dtype_hint.h"
#include "convert/py_objs.h"
#include "kva/core/constant.h"
#include "module/exceptions.h"

namespace py = pybind11;

namespace converter {

namespace {

// Every stub below ends here, so callers always get BindNotSupportedException with "<what> is not
// available yet." and never a result.
[[noreturn]] void notYet(const std::string& what) {
    throw pybind_kelvadb::BindNotSupportedException(what + " is not available yet.");
}

}  // namespace

kva::ConstantSP ndarrayToVectorOrMatrix(py::handle array, const TypeHint& hint, CreationKind kind, ShapeRequest shape) {
    const int dimensions = array.attr("ndim").cast<int>();
    // The second clause sends a 2-D array asked for as a vector into the same refusal; the message
    // then depends on the requested shape, not on the actual dimension count.
    if (dimensions > 2 || (dimensions == 2 && shape == ShapeRequest::VECTOR)) {
        if (shape == ShapeRequest::VECTOR) {
            throw pybind_kelvadb::BindDataException("Cannot create a Vector from numpy.ndarray with dimension greater than 1.");
        }
        throw pybind_kelvadb::BindDataException(
            "Cannot create a Matrix from the given numpy.ndarray with dimension greater than 2.");
    }
    if (dimensions == 0) {
        if (shape != ShapeRequest::ANY_SHAPE) {
            throw pybind_kelvadb::BindDataException("Cannot convert a 0-dimensional numpy.ndarray to a Vector or Matrix.");
        }
        // Indexing a 0-d array with an empty tuple yields its single element, which converts as a
        // scalar. Only ANY_SHAPE gets here.
        return Converter::toScalar(array[py::tuple()], hint, false);
    }
    // Every 2-D input, and every 1-D input requested as a matrix, stops here.
    if (dimensions == 2 || shape == ShapeRequest::MATRIX) notYet("Converting a numpy.ndarray to a Matrix");
    bool is_arrow = false;
    bool is_extension = false;
    const TypeHint natural = numpyDtypeToTypeHint(array.attr("dtype"), is_arrow, is_extension, false);
    const auto size = array.attr("size").cast<std::uint64_t>();
    // Object dtypes and array hints go element by element through createAsVector, the only path
    // here that receives the creation kind.
    if (natural.type == HT_OBJECT || hint.isArray()) return createAsVector(array, hint, size, kind, VectorInfo::standalone());
    // An inferred hint takes the dtype's own type; an explicit hint always wins.
    const TypeHint target = hint.isInferred() ? natural : hint;
    if (target.type == kva::DT_ANY) return iterableToAnyVector(array, size, VectorInfo::standalone());
    return createAndIndicateAsVector(array, target, size, VectorInfo::standalone());
}

kva::ConstantSP seriesToVector(py::handle series, const TypeHint& hint, CreationKind kind, const VectorInfo& info) {
    PyObjs& objs = ensurePyObjs();
    py::object dtype = series.attr("dtype");
    // Only Series whose dtype is a plain numpy dtype get through; extension dtypes are refused
    // before any conversion.
    if (!py::isinstance(dtype, objs.numpyModule.attr("dtype"))) {
        notYet("Converting a pandas column of dtype " + py::str(dtype).cast<std::string>());
    }
    (void)info;
    // The Series becomes an ndarray and reuses the array path with the VECTOR shape, so a 0-d or
    // 2-D result raises DataError.
    return ndarrayToVectorOrMatrix(series.attr("to_numpy")(), hint, kind, ShapeRequest::VECTOR);
}

kva::ConstantSP dataFrameToTable(py::handle) { notYet("Converting a pandas DataFrame"); }

kva::ConstantSP createAsArrayVector(py::handle, std::uint64_t, const VectorInfo&) {
    notYet("Converting nested sequences to an ArrayVector");
}

kva::ConstantSP createAndIndicateAsArrayVector(py::handle, const TypeHint&, std::uint64_t, const VectorInfo&) {
    notYet("Converting nested sequences to an ArrayVector");
}

kva::ConstantSP createAsMatrix(py::handle, const TypeHint&) { notYet("Converting nested sequences to a Matrix"); }

py::object Converter::toNumpy_Vector(const kva::ConstantSP&, const ToPythonOption&, bool) {
    notYet("Converting a Vector to numpy");
}

py::object Converter::toNumpy_Matrix(const kva::ConstantSP&, const ToPythonOption&) {
    notYet("Converting a Matrix to numpy");
}

py::object Converter::toPandas_Series(const kva::ConstantSP&, const ToPythonOption&) {
    notYet("Converting a Vector to pandas");
}

py::object Converter::toPandas_DataFrame(const kva::ConstantSP&, const ToPythonOption&) {
    notYet("Converting a Table to pandas");
}

}  // namespace converter
