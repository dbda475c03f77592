// The cache of Python modules, classes and dtypes that every conversion tests against.
//
// Lifecycle: absent at load; initPyObjs (the module function pyobjs_init) builds it once,
// releasePyObjs (vl_uninit) drops it. Conversions reach it through ensurePyObjs, which
// builds it when it is absent, so a conversion before pyobjs_init or after vl_uninit works
// instead of reading a missing cache. The record is published only once fully built; a
// failed build leaves it absent and raises the Python error of the failing step.
//
// Contents: numpy, pandas and the standard-library entries are always filled; the pyarrow
// entries are filled exactly when pyarrowImported is set, and pdArrowDtypeType only when,
// in addition, pandas is 2.0 or later. Entries are read-only once built.
//
// Every function here needs the interpreter lock. The cache is never destroyed by static
// destructors, which would run after the interpreter has gone.
#pragma once

#include <pybind11/pybind11.h>

namespace converter {

struct PyObjs {
    /// Import and look everything up in a fixed order; raises the Python error of a failing step.
    PyObjs();
    PyObjs(const PyObjs&) = delete;
    PyObjs& operator=(const PyObjs&) = delete;
    /// Release the references, last entry first.
    ~PyObjs();

    bool numpyAtLeast_1_20 = false;
    bool pandasAtLeast_2_0 = false;
    bool pandasAtLeast_1_2 = false;
    bool pyarrowImported = false;
    bool pyarrowFound = false;

    // ORDER py-objs: the constructor fills and the destructor releases in this order.
    pybind11::object numpyModule;
    pybind11::object pandasModule;
    pybind11::object pyarrowModule;
    pybind11::object socketModule;
    pybind11::object decimalModule;
    pybind11::object datetimeModule;

    pybind11::object noneType;
    pybind11::object boolType;
    pybind11::object intType;
    pybind11::object floatType;
    pybind11::object strType;
    pybind11::object bytesType;
    pybind11::object setType;
    pybind11::object tupleType;
    pybind11::object listType;
    pybind11::object dictType;
    pybind11::object decimalType;
    pybind11::object datetimeType;
    pybind11::object dateType;
    pybind11::object timeType;
    pybind11::object timedeltaType;

    pybind11::object ndarrayType;
    pybind11::object matrixType;
    pybind11::object npObjectDtype;
    pybind11::object npBoolDtype;
    pybind11::object npInt8Dtype;
    pybind11::object npInt16Dtype;
    pybind11::object npInt32Dtype;
    pybind11::object npInt64Dtype;
    pybind11::object npFloat32Dtype;
    pybind11::object npFloat64Dtype;
    pybind11::object npStrType;
    pybind11::object npBytesType;
    pybind11::object npDatetime64Type;
    pybind11::object npFloat32Type;
    pybind11::object npDatetime64Dtype;
    pybind11::object npDatetime64MonthDtype;
    pybind11::object npDatetime64DayDtype;
    pybind11::object npDatetime64MinuteDtype;
    pybind11::object npDatetime64SecondDtype;
    pybind11::object npDatetime64HourDtype;
    pybind11::object npDatetime64MilliDtype;
    pybind11::object npDatetime64MicroDtype;
    pybind11::object npDatetime64NanoDtype;

    pybind11::object natType;
    pybind11::object naType;
    pybind11::object dataFrameType;
    pybind11::object seriesType;
    pybind11::object indexType;
    pybind11::object timestampType;
    pybind11::object extensionDtypeType;
    pybind11::object pdBooleanDtype;
    pybind11::object pdFloat32Dtype;
    pybind11::object pdFloat64Dtype;
    pybind11::object pdInt8Dtype;
    pybind11::object pdInt16Dtype;
    pybind11::object pdInt32Dtype;
    pybind11::object pdInt64Dtype;
    pybind11::object pdStringDtypeType;

    pybind11::object paBool;
    pybind11::object paInt8;
    pybind11::object paInt16;
    pybind11::object paInt32;
    pybind11::object paInt64;
    pybind11::object paFloat32;
    pybind11::object paFloat64;
    pybind11::object paDate32;
    pybind11::object paTime32Second;
    pybind11::object paTime32Milli;
    pybind11::object paTime64Nano;
    pybind11::object paTimestampSecond;
    pybind11::object paTimestampMilli;
    pybind11::object paTimestampNano;
    pybind11::object paUtf8;
    pybind11::object paLargeUtf8;
    pybind11::object paDictionaryType;
    pybind11::object paBinary16;
    pybind11::object paLargeBinary;
    pybind11::object paDecimal128Type;
    pybind11::object paListType;
    pybind11::object paChunkedArrayType;
    pybind11::object paTableType;
    pybind11::object pdArrowDtypeType;
};

/// The one cache, or null while it is absent.
extern PyObjs* pyObjs;

/// Return the cache, or null when it is absent.
PyObjs* getPyObjs();
/// Return the cache, building it first when it is absent (every conversion entry uses this).
PyObjs& ensurePyObjs();
/// Build the cache if it is absent (pyobjs_init).
void initPyObjs();
/// Drop the cache's references and mark it absent (vl_uninit); a later call builds anew.
void releasePyObjs();

/// Return module.__version__ >= text under PEP 440 ordering (packaging.version).
bool isVersionAtLeast(pybind11::handle module, const char* text);
/// Return true for a float or numpy.float32 that is NaN or infinite.
bool isNanOrInf(pybind11::handle object);
/// Return true for None, pandas.NA, pandas.NaT and NaN or infinite floats.
bool isNullValue(pybind11::handle object);

}  // namespace converter
