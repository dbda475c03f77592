// numpy dtypes, pandas extension dtypes and pyarrow types to type hints.
#include "convert/dtype_hint.h"

#include "convert/py_objs.h"
#include "module/exceptions.h"

namespace py = pybind11;

namespace converter {

namespace {

// An unset or None cache entry never matches, so a dtype the process could not load is simply
// skipped; otherwise this is Python equality.
bool equals(py::handle a, const py::object& b) { return !b.is_none() && b.ptr() != nullptr && a.equal(b); }

// The Python str() of the object, used only to build refusal texts.
std::string textOf(py::handle object) { return py::str(object).cast<std::string>(); }

// Sets is_arrow so the caller learns the pyarrow route was taken, then converts the dtype's
// pyarrow_dtype attribute.
TypeHint arrowPath(py::handle dtype, bool& is_arrow) {
    is_arrow = true;
    return arrowTypeToTypeHint(dtype.attr("pyarrow_dtype"));
}

}  // namespace

TypeHint numpyDtypeToTypeHint(py::handle dtype, bool& is_arrow, bool& is_extension, bool arrow_allowed) {
    PyObjs& objs = ensurePyObjs();
    // A true is_arrow on entry skips every numpy test and treats dtype as an ArrowDtype directly.
    if (is_arrow) return arrowPath(dtype, is_arrow);
    // The ArrowDtype test runs only when the caller allows arrow and the pandas class was found.
    if (arrow_allowed && objs.pdArrowDtypeType && py::isinstance(dtype, objs.pdArrowDtypeType)) {
        return arrowPath(dtype, is_arrow);
    }
    if (equals(dtype, objs.npBoolDtype)) return TypeHint(kva::DT_BOOL);
    if (equals(dtype, objs.npInt8Dtype)) return TypeHint(kva::DT_CHAR);
    if (equals(dtype, objs.npInt16Dtype)) return TypeHint(kva::DT_SHORT);
    if (equals(dtype, objs.npInt32Dtype)) return TypeHint(kva::DT_INT);
    if (equals(dtype, objs.npInt64Dtype)) return TypeHint(kva::DT_LONG);
    if (equals(dtype, objs.npFloat32Dtype)) return TypeHint(kva::DT_FLOAT);
    if (equals(dtype, objs.npFloat64Dtype)) return TypeHint(kva::DT_DOUBLE);
    // String and bytes dtypes carry a width, so no single cached dtype equals them all; the scalar
    // type is compared instead, and any width matches.
    const bool is_numpy = py::isinstance(dtype, objs.numpyModule.attr("dtype"));
    if (is_numpy) {
        py::object scalar_type = dtype.attr("type");
        if (scalar_type.is(objs.npStrType)) return TypeHint(kva::DT_STRING);
        if (scalar_type.is(objs.npBytesType)) return TypeHint(kva::DT_BLOB);
    }
    if (equals(dtype, objs.npDatetime64DayDtype)) return TypeHint(kva::DT_DATE);
    if (equals(dtype, objs.npDatetime64MonthDtype)) return TypeHint(kva::DT_MONTH);
    // Minute and second resolutions both become DATETIME.
    if (equals(dtype, objs.npDatetime64MinuteDtype) || equals(dtype, objs.npDatetime64SecondDtype)) {
        return TypeHint(kva::DT_DATETIME);
    }
    if (equals(dtype, objs.npDatetime64HourDtype)) return TypeHint(kva::DT_DATEHOUR);
    if (equals(dtype, objs.npDatetime64MilliDtype)) return TypeHint(kva::DT_TIMESTAMP);
    // Micro, nano and unit-less datetime64 all become NANOTIMESTAMP.
    if (equals(dtype, objs.npDatetime64MicroDtype) || equals(dtype, objs.npDatetime64NanoDtype) ||
        equals(dtype, objs.npDatetime64Dtype)) {
        return TypeHint(kva::DT_NANOTIMESTAMP);
    }
    // OBJECT is no engine type; it tells later steps to infer the element type from the items.
    if (equals(dtype, objs.npObjectDtype)) return TypeHint(HT_OBJECT);
    // A true is_extension on entry skips the isinstance test, so anything unmatched goes to the
    // pandas table.
    if (!is_extension && !py::isinstance(dtype, objs.extensionDtypeType)) {
        throw pybind_kelvadb::BindDataException("Cannot convert from numpy dtype " + textOf(dtype) + ".");
    }
    is_extension = true;
    return extensionDtypeToTypeHint(dtype);
}

TypeHint extensionDtypeToTypeHint(py::handle dtype) {
    PyObjs& objs = ensurePyObjs();
    // Like the numpy table, this is a chain of equality tests; the first match wins.
    if (equals(dtype, objs.pdBooleanDtype)) return TypeHint(kva::DT_BOOL);
    if (equals(dtype, objs.pdInt8Dtype)) return TypeHint(kva::DT_CHAR);
    if (equals(dtype, objs.pdInt16Dtype)) return TypeHint(kva::DT_SHORT);
    if (equals(dtype, objs.pdInt32Dtype)) return TypeHint(kva::DT_INT);
    if (equals(dtype, objs.pdInt64Dtype)) return TypeHint(kva::DT_LONG);
    // The nullable float dtypes are tested only when the cached pandas flag is set; otherwise they
    // reach the refusal.
    if (objs.pandasAtLeast_1_2) {
        if (equals(dtype, objs.pdFloat32Dtype)) return TypeHint(kva::DT_FLOAT);
        if (equals(dtype, objs.pdFloat64Dtype)) return TypeHint(kva::DT_DOUBLE);
    }
    // Compares the exact type of the dtype, so any StringDtype instance matches whatever its
    // parameters, while a subclass does not.
    if (py::type::handle_of(dtype).is(objs.pdStringDtypeType)) return TypeHint(kva::DT_STRING);
    throw pybind_kelvadb::BindDataException("Cannot convert from pandas extension dtype " + textOf(dtype) + ".");
}

TypeHint arrowTypeToTypeHint(py::handle arrow_type) {
    PyObjs& objs = ensurePyObjs();
    auto refuse = [&]() -> TypeHint {
        throw pybind_kelvadb::BindDataException("Cannot convert from pandas pyarrow dtype " + textOf(arrow_type) + ".");
    };
    // Without pyarrow every cached entry is unset, so the type is refused at once.
    if (!objs.pyarrowImported) return refuse();
    if (py::isinstance(arrow_type, objs.paListType)) {
        // List types recurse on their element type; list<int32>, for example, gives DT_INT plus
        // HT_ARRAY_OFFSET, and withType keeps a decimal element's scale.
        TypeHint element = arrowTypeToTypeHint(arrow_type.attr("value_type"));
        // Lists of lists are no engine type.
        if (element.isArray()) return refuse();
        return element.withType(element.type + HT_ARRAY_OFFSET);
    }
    const std::pair<const py::object*, int> table[] = {
        {&objs.paBool, kva::DT_BOOL},           {&objs.paInt8, kva::DT_CHAR},
        {&objs.paInt16, kva::DT_SHORT},         {&objs.paInt32, kva::DT_INT},
        {&objs.paInt64, kva::DT_LONG},          {&objs.paFloat32, kva::DT_FLOAT},
        {&objs.paFloat64, kva::DT_DOUBLE},      {&objs.paDate32, kva::DT_DATE},
        {&objs.paTime32Second, kva::DT_SECOND}, {&objs.paTime32Milli, kva::DT_TIME},
        {&objs.paTime64Nano, kva::DT_NANOTIME}, {&objs.paTimestampSecond, kva::DT_DATETIME},
        {&objs.paTimestampMilli, kva::DT_TIMESTAMP}, {&objs.paTimestampNano, kva::DT_NANOTIMESTAMP},
    };
    // Each entry is tested in order by equality; the first match gives the code.
    for (const auto& [type, code] : table) {
        if (equals(arrow_type, *type)) return TypeHint(code);
    }
    // Only dictionaries with int32 indices over utf8 or large_utf8 values become SYMBOL; any other
    // dictionary is refused rather than tested further.
    if (py::isinstance(arrow_type, objs.paDictionaryType)) {
        if (equals(arrow_type.attr("index_type"), objs.paInt32)) {
            py::object value_type = arrow_type.attr("value_type");
            if (equals(value_type, objs.paUtf8) || equals(value_type, objs.paLargeUtf8)) return TypeHint(kva::DT_SYMBOL);
        }
        return refuse();
    }
    if (equals(arrow_type, objs.paUtf8)) return TypeHint(kva::DT_STRING);
    if (equals(arrow_type, objs.paBinary16)) return TypeHint(kva::DT_INT128);
    if (equals(arrow_type, objs.paLargeBinary)) return TypeHint(kva::DT_BLOB);
    // decimal128 keeps the arrow type's scale, the only hint made in this file that has one.
    if (py::isinstance(arrow_type, objs.paDecimal128Type)) {
        return TypeHint(kva::DT_DECIMAL128, arrow_type.attr("scale").cast<int>());
    }
    return refuse();
}

py::object getDtype(py::handle object) {
    // An empty object, not None, means there is no dtype attribute.
    if (!py::hasattr(object, "dtype")) return py::object();
    py::object dtype = object.attr("dtype");
    PyObjs& objs = ensurePyObjs();
    // A dtype attribute that is not a numpy dtype, a pandas extension dtype for instance, raises
    // TypeError here rather than DataError.
    if (!py::isinstance(dtype, objs.numpyModule.attr("dtype"))) {
        throw py::type_error("Object of type '" + py::str(py::type::handle_of(dtype).attr("__name__")).cast<std::string>() +
                             "' is not an instance of 'dtype'");
    }
    return dtype;
}

}  // namespace converter
