// Column specifications and tables from DataFrames, dicts and wrapped tables.
#include "convert/table_checker.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "convert/container_factory.h"
#include "convert/converter.h"
#include "convert/frame_import.h"
#include "convert/infer.h"
#include "convert/numpy_convert.h"
#include "convert/py_objs.h"
#include "kva/container/table.h"
#include "kva/core/constant.h"
#include "module/exceptions.h"

namespace py = pybind11;

namespace converter {

namespace {

using pybind_kelvadb::BindDataException;

// A column name from str, bytes or bytearray; false for anything else.
bool nameOf(py::handle key, std::string& out) {
    // bytes and bytearray count as names as well as str; a cast that still fails answers false.
    if (PyUnicode_Check(key.ptr()) || PyBytes_Check(key.ptr()) || PyByteArray_Check(key.ptr())) {
        try {
            out = key.cast<std::string>();
            return true;
        } catch (py::cast_error&) {
            return false;
        }
    }
    return false;
}

bool sameType(const kva::Table& table, int column, const TypeHint& hint) {
    // Type codes must match, and a scale must match too when the hint has one.
    if (table.getColumnType(column) != hint.type) return false;
    // Without a scale only the code matters; scales tell decimals apart.
    return !hint.hasScale() || table.getColumnExtraParam(column) == hint.scale;
}

}  // namespace

// Each entry becomes a parsed hint under its key cast to a string; parse or cast errors propagate.
TableChecker::TableChecker(const py::dict& types) {
    for (auto [key, value] : types) {
        const TypeHint hint = parseTypeHint(value);
        insert(key.cast<std::string>(), hint);
    }
}

TypeHint TableChecker::hintOf(const std::string& name) const {
    // A column missing from the specification gets an unknown hint, which leaves its type to
    // inference.
    return count(name) != 0 ? at(name) : TypeHint::unknown();
}

std::string TableChecker::describe() const {
    // Builds "name TYPE" pairs joined by ", " in iteration order, for error messages.
    std::string text;
    for (const auto& [name, hint] : *this) {
        if (!text.empty()) text += ", ";
        text += name + " " + getHelperTypeString(hint);
    }
    return text;
}

kva::ConstantSP TableChecker::createTable(int size, int capacity) const {
    std::vector<std::string> names;
    std::vector<kva::ConstantSP> columns;
    names.reserve(this->size());
    columns.reserve(this->size());
    // Each column gets room for the larger of size and capacity, so a capacity below size still
    // fits the initial rows.
    const int room = std::max(size, capacity);
    for (const auto& [name, hint] : *this) {
        names.push_back(name);
        if (hint.isArray()) {
            // Array columns can only start empty.
            if (size != 0) throw BindDataException("When a table contains an ArrayVector column, the initial size must be 0.");
            columns.push_back(createArrayVector(hint, room));
        } else {
            kva::VectorSP column = createVector(hint, size, room);
            // Each plain column is flagged as holding nulls before it is added.
            column->setNullFlag(true);
            column->hasNull();
            columns.push_back(column);
        }
    }
    return createTableFromColumns(names, columns);
}

kva::ConstantSP dataFrameToTable(py::handle frame, const TableChecker& checker) {
    PyObjs& objs = ensurePyObjs();
    std::vector<std::string> names;
    // Any Python error while iterating or casting the labels is reported as the same
    // non-string-names error.
    try {
        for (py::handle label : frame.attr("columns")) {
            std::string name;
            if (!nameOf(label, name)) throw BindDataException("DataFrame column names must be strings.");
            names.push_back(std::move(name));
        }
    } catch (py::error_already_set&) {
        throw BindDataException("DataFrame column names must be strings.");
    }
    std::unordered_set<std::string> present;
    for (const auto& name : names) {
        // Empty names are refused; duplicate names are not rejected here.
        if (name.empty()) throw BindDataException("Cannot convert Table with empty column name.");
        present.insert(name);
    }
    // Every column in the specification must exist in the frame.
    for (const auto& entry : checker) {
        if (present.count(entry.first) == 0) throw BindDataException("Cannot convert Table with unknown key: " + entry.first);
    }
    // Columns that can be read without running Python code are filled together on worker
    // threads first; the rest follow one by one, in order, as before.
    std::vector<py::object> sources;
    // One plan per column, in frame order, so a result's index matches names and sources.
    std::vector<std::unique_ptr<ColumnFill>> fills;
    sources.reserve(names.size());
    fills.reserve(names.size());
    for (const auto& name : names) {
        // sources keeps each column object alive for as long as its planned fill may read it.
        sources.push_back(frame[py::str(name)]);
        fills.push_back(planColumnFill(sources.back(), checker.hintOf(name)));
    }
    // Answers one entry per column, empty where the column was left to the loop below.
    std::vector<kva::ConstantSP> filled = fillColumns(fills);
    // The plans are released before the remaining columns are converted.
    fills.clear();
    std::vector<kva::ConstantSP> columns;
    columns.reserve(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        if (filled[k]) {
            columns.push_back(filled[k]);
            continue;
        }
        py::object column = std::move(sources[k]);
        // A remaining column must be array-like to be converted at all.
        if (!isArrayLike(column)) {
            throw BindDataException("Table columns must be vectors (numpy.ndarray, pandas.Series, tuple, or list).");
        }
        const TypeHint hint = checker.hintOf(name);
        const VectorInfo info = VectorInfo::column(name);
        // Series and Index go through seriesToVector, and other array-likes through
        // toNestedVector. ARRAY_VECTOR lets a column of array-like elements become an array
        // vector.
        if (py::isinstance(column, objs.seriesType) || py::isinstance(column, objs.indexType)) {
            columns.push_back(seriesToVector(column, hint, CreationKind::ARRAY_VECTOR, info));
        } else {
            columns.push_back(Converter::toNestedVector(column, hint, CreationKind::ARRAY_VECTOR, info));
        }
    }
    return createTableFromColumns(names, columns);
}

kva::ConstantSP dataFrameToTable(py::handle frame) { return dataFrameToTable(frame, TableChecker()); }

kva::ConstantSP dictToTable(py::handle dict, const TableChecker& checker) {
    py::dict items = py::reinterpret_borrow<py::dict>(dict);
    for (const auto& entry : checker) {
        // Specification names become str keys for this check, so a dict keyed by b"a" with a
        // specification naming "a" fails as an unknown key.
        PyObject* key = PyUnicode_DecodeUTF8(entry.first.data(), static_cast<Py_ssize_t>(entry.first.size()), nullptr);
        if (key == nullptr) throw py::error_already_set();
        if (!items.contains(py::reinterpret_steal<py::object>(key))) {
            throw BindDataException("Cannot convert Table with unknown key: " + entry.first);
        }
    }
    std::vector<std::string> names;
    std::vector<kva::ConstantSP> columns;
    names.reserve(items.size());
    columns.reserve(items.size());
    // Columns follow the dict's iteration order.
    for (auto [key, value] : items) {
        std::string name;
        if (!nameOf(key, name)) throw BindDataException("The dict keys must be strings indicating columns names.");
        if (name.empty()) throw BindDataException("Cannot convert Table with empty column name.");
        columns.push_back(Converter::toNestedVector(value, checker.hintOf(name), CreationKind::ARRAY_VECTOR,
                                                    VectorInfo::column(name)));
        names.push_back(std::move(name));
    }
    return createTableFromColumns(names, columns);
}

kva::ConstantSP toTable(py::handle object, const TableChecker& checker, bool accept_wrapped) {
    PyObjs& objs = ensurePyObjs();
    kva::ConstantSP wrapped;
    // An engine constant wrapped in the Python object is used directly when accepted.
    if (accept_wrapped && getWrappedConstant(object, wrapped)) {
        // The wrapped constant must be a table.
        checkDataForm(wrapped, kva::DF_TABLE);
        const auto* table = wrapped.cast<kva::Table>();
        std::unordered_map<std::string, int> positions;
        // Maps each name to its column index; with duplicate names, emplace keeps the first.
        for (int j = 0; j < wrapped->columns(); ++j) positions.emplace(table->getColumnName(j), j);
        for (const auto& entry : checker) {
            if (positions.count(entry.first) == 0) {
                throw BindDataException("Cannot convert Table with unknown keys: " + entry.first);
            }
        }
        bool agrees = true;
        // An unknown hint imposes nothing, and one disagreeing column is enough to force a
        // rebuild.
        for (const auto& [name, hint] : checker) {
            if (!hint.isUnknown() && !sameType(*table, positions.at(name), hint)) agrees = false;
        }
        // Returned as it is, without a copy.
        if (agrees) return wrapped;
        // Only a table of type 0 is rebuilt column by column; any other type with a disagreeing
        // hint is an error listing the whole specification.
        if (table->getTableType() != 0) throw BindDataException("Cannot convert Table with types: " + checker.describe());
        std::vector<std::string> names;
        std::vector<kva::ConstantSP> columns;
        for (int j = 0; j < wrapped->columns(); ++j) {
            const std::string& name = table->getColumnName(j);
            names.push_back(name);
            // Each column is cast to its hint; columns missing from the specification get an
            // unknown hint.
            columns.push_back(castToHint(wrapped->getColumn(j), checker.hintOf(name)));
        }
        return createTableFromColumns(names, columns);
    }
    if (py::isinstance(object, objs.dataFrameType)) return dataFrameToTable(object, checker);
    if (py::isinstance(object, objs.dictType)) return dictToTable(object, checker);
    // The message names the Python type of the rejected object.
    throw BindDataException("Cannot convert " + py::str(py::type::handle_of(object)).cast<std::string>() +
                            " to Table as it is an unsupported python type.");
}

}  // namespace converter
