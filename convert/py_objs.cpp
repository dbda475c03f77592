// The cache of Python modules, classes and dtypes: construction order, release and null tests.
#include "convert/py_objs.h"

#include <cfloat>
#include <cmath>
#include <memory>

namespace py = pybind11;

namespace converter {

// A plain pointer on purpose: a static owner would drop Python references at process exit,
// after the interpreter is gone.
PyObjs* pyObjs = nullptr;

namespace {

// Returns the Python type of a value as an owned reference, so the cached type stays alive after
// the sample instance it was taken from is gone.
py::object typeOf(const py::handle& value) { return py::reinterpret_borrow<py::object>(py::type::handle_of(value)); }

}  // namespace

// Each step raises on failure, and the entries already filled are released by the destructor,
// since the record is a complete member-initialized object.
PyObjs::PyObjs() {
    // ORDER py-objs construction: numpy, pandas, the pyarrow probe, the standard library,
    // numpy classes and dtypes, pandas classes and dtypes, then pyarrow.
    numpyModule = py::module_::import("numpy");
    // These flags are computed once here, so later code branches on plain booleans instead of
    // comparing version strings per conversion.
    numpyAtLeast_1_20 = isVersionAtLeast(numpyModule, "1.20");
    pandasModule = py::module_::import("pandas");
    pandasAtLeast_2_0 = isVersionAtLeast(pandasModule, "2.0");
    pandasAtLeast_1_2 = isVersionAtLeast(pandasModule, "1.2");

    // find_spec only locates pyarrow without importing it; pyarrowImported stays false until every
    // pyarrow lookup below has succeeded.
    py::object spec = py::module_::import("importlib.util").attr("find_spec")("pyarrow");
    pyarrowFound = !spec.is_none();
    pyarrowImported = false;

    socketModule = py::module_::import("socket");
    decimalModule = py::module_::import("decimal");
    datetimeModule = py::module_::import("datetime");

    // Builtin types are taken from sample instances, so the cache holds the exact type objects the
    // interpreter uses.
    noneType = typeOf(py::none());
    boolType = typeOf(py::bool_(false));
    intType = typeOf(py::int_(0));
    floatType = typeOf(py::float_(0.0));
    strType = typeOf(py::str(""));
    bytesType = typeOf(py::bytes(""));
    setType = typeOf(py::set());
    tupleType = typeOf(py::tuple());
    listType = typeOf(py::list());
    dictType = typeOf(py::dict());

    decimalType = decimalModule.attr("Decimal");
    datetimeType = datetimeModule.attr("datetime");
    dateType = datetimeModule.attr("date");
    timeType = datetimeModule.attr("time");
    timedeltaType = datetimeModule.attr("timedelta");

    py::object dtype = numpyModule.attr("dtype");
    // The ndarray type is read off an empty float64 array rather than looked up by name.
    ndarrayType = typeOf(numpyModule.attr("empty")(0, py::arg("dtype") = dtype("float64")));
    matrixType = numpyModule.attr("matrix");
    npObjectDtype = dtype("object");
    npBoolDtype = dtype("bool");
    npInt8Dtype = dtype("int8");
    npInt16Dtype = dtype("int16");
    npInt32Dtype = dtype("int32");
    npInt64Dtype = dtype("int64");
    npFloat32Dtype = dtype("float32");
    npFloat64Dtype = dtype("float64");
    npStrType = numpyModule.attr("str_");
    npBytesType = numpyModule.attr("bytes_");
    npDatetime64Type = numpyModule.attr("datetime64");
    npFloat32Type = numpyModule.attr("float32");
    // The unitless datetime64 dtype and each unit-specific one are distinct objects; comparing a
    // column's dtype against them tells which unit it carries.
    npDatetime64Dtype = dtype("datetime64");
    npDatetime64MonthDtype = dtype("datetime64[M]");
    npDatetime64DayDtype = dtype("datetime64[D]");
    npDatetime64MinuteDtype = dtype("datetime64[m]");
    npDatetime64SecondDtype = dtype("datetime64[s]");
    npDatetime64HourDtype = dtype("datetime64[h]");
    npDatetime64MilliDtype = dtype("datetime64[ms]");
    npDatetime64MicroDtype = dtype("datetime64[us]");
    npDatetime64NanoDtype = dtype("datetime64[ns]");

    // NA and NaT are singletons, so their types are cached for isinstance tests in isNullValue.
    naType = typeOf(pandasModule.attr("NA"));
    natType = typeOf(pandasModule.attr("NaT"));
    dataFrameType = pandasModule.attr("DataFrame");
    seriesType = pandasModule.attr("Series");
    indexType = pandasModule.attr("Index");
    timestampType = pandasModule.attr("Timestamp");
    extensionDtypeType = pandasModule.attr("core").attr("dtypes").attr("dtypes").attr("ExtensionDtype");
    // These are dtype instances for equality tests, while pdStringDtypeType is the class itself,
    // since string dtypes vary by storage.
    pdBooleanDtype = pandasModule.attr("BooleanDtype")();
    // Before pandas 1.2 the float extension dtypes are not looked up and stay empty objects.
    if (pandasAtLeast_1_2) {
        pdFloat32Dtype = pandasModule.attr("Float32Dtype")();
        pdFloat64Dtype = pandasModule.attr("Float64Dtype")();
    }
    pdInt8Dtype = pandasModule.attr("Int8Dtype")();
    pdInt16Dtype = pandasModule.attr("Int16Dtype")();
    pdInt32Dtype = pandasModule.attr("Int32Dtype")();
    pdInt64Dtype = pandasModule.attr("Int64Dtype")();
    pdStringDtypeType = pandasModule.attr("StringDtype");

    if (pyarrowFound) {
        py::object pa = py::module_::import("pyarrow");
        paBool = pa.attr("bool_")();
        paInt8 = pa.attr("int8")();
        paInt16 = pa.attr("int16")();
        paInt32 = pa.attr("int32")();
        paInt64 = pa.attr("int64")();
        paFloat32 = pa.attr("float32")();
        paFloat64 = pa.attr("float64")();
        paDate32 = pa.attr("date32")();
        paTime32Second = pa.attr("time32")("s");
        paTime32Milli = pa.attr("time32")("ms");
        paTime64Nano = pa.attr("time64")("ns");
        paTimestampSecond = pa.attr("timestamp")("s");
        paTimestampMilli = pa.attr("timestamp")("ms");
        paTimestampNano = pa.attr("timestamp")("ns");
        paUtf8 = pa.attr("utf8")();
        paLargeUtf8 = pa.attr("large_utf8")();
        paDictionaryType = pa.attr("DictionaryType");
        paBinary16 = pa.attr("binary")(16);
        paLargeBinary = pa.attr("large_binary")();
        paDecimal128Type = pa.attr("Decimal128Type");
        paListType = pa.attr("ListType");
        paChunkedArrayType = pa.attr("ChunkedArray");
        paTableType = pa.attr("Table");
        // ArrowDtype is read only on pandas 2.0 or later; on older pandas it stays empty even when
        // pyarrow is imported.
        if (pandasAtLeast_2_0) pdArrowDtypeType = pandasModule.attr("ArrowDtype");
        pyarrowModule = std::move(pa);
        // Set last, so a failure inside the pyarrow block never leaves the flag true with entries
        // missing.
        pyarrowImported = true;
    }
}

PyObjs::~PyObjs() {
    // ORDER py-objs, reversed.
    py::object* entries[] = {
        &numpyModule, &pandasModule, &pyarrowModule, &socketModule, &decimalModule, &datetimeModule,
        &noneType, &boolType, &intType, &floatType, &strType, &bytesType, &setType, &tupleType, &listType,
        &dictType, &decimalType, &datetimeType, &dateType, &timeType, &timedeltaType, &ndarrayType, &matrixType,
        &npObjectDtype, &npBoolDtype, &npInt8Dtype, &npInt16Dtype, &npInt32Dtype, &npInt64Dtype, &npFloat32Dtype,
        &npFloat64Dtype, &npStrType, &npBytesType, &npDatetime64Type, &npFloat32Type, &npDatetime64Dtype,
        &npDatetime64MonthDtype, &npDatetime64DayDtype, &npDatetime64MinuteDtype, &npDatetime64SecondDtype,
        &npDatetime64HourDtype, &npDatetime64MilliDtype, &npDatetime64MicroDtype, &npDatetime64NanoDtype,
        &natType, &naType, &dataFrameType, &seriesType, &indexType, &timestampType, &extensionDtypeType,
        &pdBooleanDtype, &pdFloat32Dtype, &pdFloat64Dtype, &pdInt8Dtype, &pdInt16Dtype, &pdInt32Dtype,
        &pdInt64Dtype, &pdStringDtypeType, &paBool, &paInt8, &paInt16, &paInt32, &paInt64, &paFloat32, &paFloat64,
        &paDate32, &paTime32Second, &paTime32Milli, &paTime64Nano, &paTimestampSecond, &paTimestampMilli,
        &paTimestampNano, &paUtf8, &paLargeUtf8, &paDictionaryType, &paBinary16, &paLargeBinary,
        &paDecimal128Type, &paListType, &paChunkedArrayType, &paTableType, &pdArrowDtypeType,
    };
    // Assigning an empty object drops each reference, walking the list from its end so the last
    // entry goes first; entries never filled are already empty and assigning leaves them so.
    for (auto it = std::rbegin(entries); it != std::rend(entries); ++it) **it = py::object();
}

PyObjs* getPyObjs() { return pyObjs; }

PyObjs& ensurePyObjs() {
    // A conversion reaching the cache before it is built, or after it was released, builds it here
    // instead of dereferencing null.
    if (pyObjs == nullptr) initPyObjs();
    return *pyObjs;
}

void initPyObjs() {
    // A second call while the cache exists does nothing, so repeated initialization keeps the
    // first record.
    if (pyObjs != nullptr) return;
    // Published only once fully built, so a failed import leaves the cache absent.
    auto built = std::make_unique<PyObjs>();
    // Reached only when the constructor returned; if it threw, the unique_ptr freed the partial
    // record and pyObjs is still null.
    pyObjs = built.release();
}

void releasePyObjs() {
    PyObjs* old = pyObjs;
    // The global is cleared before deletion, so Python code run while references drop finds the
    // cache absent rather than half released.
    pyObjs = nullptr;
    delete old;
}

bool isVersionAtLeast(py::handle module, const char* text) {
    // packaging.version is imported on each call; under its ordering a pre-release such as
    // 2.0.0rc1 compares below 2.0, so the result is false for it.
    py::object version = py::module_::import("packaging.version").attr("Version");
    py::object left = version(module.attr("__version__"));
    py::object right = version(text);
    return left.attr("__ge__")(right).cast<bool>();
}

bool isNanOrInf(py::handle object) {
    PyObjs& objs = ensurePyObjs();
    // numpy.float32 is tested first because it is not a Python float, while numpy.float64 is a
    // float subclass and is caught by PyFloat_Check below.
    if (py::isinstance(object, objs.npFloat32Type)) {
        const float value = object.cast<float>();
        // Only infinities exceed FLT_MAX in magnitude, so for example 3e38 gives false and inf
        // gives true; DBL_MAX plays the same role for doubles.
        return std::isnan(value) || std::fabs(value) > FLT_MAX;
    }
    if (PyFloat_Check(object.ptr())) {
        const double value = PyFloat_AS_DOUBLE(object.ptr());
        return std::isnan(value) || std::fabs(value) > DBL_MAX;
    }
    // Integers, Decimals and every other non-float object are never counted as NaN or infinite.
    return false;
}

bool isNullValue(py::handle object) {
    // None is tested before the cache is touched, so the commonest null needs no lookup.
    if (object.is_none()) return true;
    PyObjs& objs = ensurePyObjs();
    if (py::isinstance(object, objs.naType) || py::isinstance(object, objs.natType)) return true;
    return isNanOrInf(object);
}

}  // namespace converter
