// Nested Python sequences to array vectors and matrices.
//
// Rows of an array vector and columns of a matrix are converted as whole vectors by the
// vector conversion; inferred element types are merged over the rows (columns) that hold a
// value, so empty and all-null rows neither decide nor break the type.
#include <string>
#include <vector>

#include "convert/appends.h"
#include "convert/container_factory.h"
#include "convert/converter.h"
#include "convert/infer.h"
#include "convert/numpy_convert.h"
#include "convert/numpy_internal.h"
#include "convert/py_objs.h"
#include "kva/core/constant.h"
#include "kva/core/util.h"
#include "module/exceptions.h"

namespace py = pybind11;

namespace converter {

namespace {

using pybind_kelvadb::BindDataException;

// Text of an item for value-type error messages.
std::string textOf(py::handle object) { return py::str(object).cast<std::string>(); }

// Owned references to every item, so the sequence is iterated once and items can be looked up by
// index when an error is reported.
std::vector<py::object> itemsOf(py::handle sequence) {
    std::vector<py::object> items;
    for (py::handle item : sequence) items.push_back(py::reinterpret_borrow<py::object>(item));
    return items;
}

bool isDenary(const TypeHint& hint) {
    return hint.type == kva::DT_DECIMAL32 || hint.type == kva::DT_DECIMAL64 || hint.type == kva::DT_DECIMAL128;
}

// The wrapped vector or pair an item stands for; empty when it is none.
kva::ConstantSP wrappedVector(py::handle item) {
    // Returns any wrapped constant whatever its form; callers check the form themselves.
    kva::ConstantSP value;
    if (!getWrappedConstant(item, value)) return kva::ConstantSP();
    return value;
}

// One row of an array vector under element hint (unknown: inferred) as a vector.
kva::ConstantSP rowVector(py::handle row, const TypeHint& element, std::uint64_t position, const TypeHint& array_hint,
                          const VectorInfo& info) {
    // A wrapped row must be a vector or pair; it is cast to the element hint, not converted again.
    kva::ConstantSP wrapped = wrappedVector(row);
    if (wrapped) {
        if (wrapped->getForm() != kva::DF_VECTOR && wrapped->getForm() != kva::DF_PAIR) {
            throwValueTypeError(static_cast<std::int64_t>(position), textOf(row), getHelperTypeString(array_hint), info);
        }
        return castToHint(wrapped, element);
    }
    // A scalar row is a value-type error at its own position.
    if (!isArrayLike(row)) {
        throwValueTypeError(static_cast<std::int64_t>(position), textOf(row), getHelperTypeString(array_hint), info);
    }
    return Converter::toNestedVector(row, element, CreationKind::VECTOR, VectorInfo::nested(position, false));
}

kva::ConstantSP buildArrayVector(const std::vector<kva::ConstantSP>& rows, const TypeHint& element,
                                 const std::vector<py::object>& items, const VectorInfo& info) {
    // The array type is the element type shifted by HT_ARRAY_OFFSET, keeping the element's extra
    // parameter.
    const TypeHint array_hint = element.withType(element.type + HT_ARRAY_OFFSET);
    kva::VectorSP result = createArrayVector(array_hint, static_cast<std::int64_t>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        kva::ConstantSP row = castToHint(rows[i], element);
        // A non-empty row that did not cast to the element type is an error; VOID rows are let
        // through to be replaced below.
        if (row->size() > 0 && row->getType() != element.type && row->getType() != kva::DT_VOID) {
            throwValueTypeError(static_cast<std::int64_t>(i), textOf(items[i]), getHelperTypeString(array_hint), info);
        }
        // An all-VOID row becomes that many nulls of the element type, e.g. [None, None] gives two
        // nulls, while a row that was empty before casting stays an empty vector.
        if (row->getType() == kva::DT_VOID || row->size() == 0) {
            row = createNullVector(element, row->size());
            if (rows[i]->size() == 0) row = createVector(element, 0, 0);
        }
        if (!appendAsElement(result, row)) {
            throwValueTypeError(static_cast<std::int64_t>(i), textOf(items[i]), getHelperTypeString(array_hint), info);
        }
    }
    return result;
}

// True for an empty or VOID row, or when each element is null; reads every element otherwise.
bool allNull(const kva::ConstantSP& row) {
    if (row->size() == 0 || row->getType() == kva::DT_VOID) return true;
    for (kva::INDEX i = 0; i < row->size(); ++i) {
        if (!row->get(i)->isNull()) return false;
    }
    return true;
}

}  // namespace

// Rows are converted with inferred types and merged; an all-null row only records its type as the
// null hint, the last such typed row winning, and is used when no row holds a value.
kva::ConstantSP createAsArrayVector(py::handle sequence, std::uint64_t size, const VectorInfo& info) {
    std::vector<py::object> items = itemsOf(sequence);
    (void)size;
    std::vector<kva::ConstantSP> rows;
    rows.reserve(items.size());
    TypeHint running = TypeHint::unknown();
    TypeHint null_hint = TypeHint::unknown();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The array hint here is used only in error text.
        kva::ConstantSP row = rowVector(items[i], TypeHint::unknown(), i, TypeHint(HT_UNKNOWN + HT_ARRAY_OFFSET), info);
        rows.push_back(row);
        const TypeHint row_hint(row->getType(), row->getExtraParamForType());
        if (allNull(row)) {
            if (row->getType() != kva::DT_VOID) null_hint = row_hint;
            continue;
        }
        TypeHint merged;
        if (running.isUnknown()) {
            running = row_hint;
        } else if (!mergeTypeHints(running, row_hint, merged) || merged.type == kva::DT_ANY) {
            // Two valued rows whose types merge to ANY, or do not merge at all, cannot share one
            // element type.
            throw BindDataException("Cannot create an ArrayVector with mixing incompatible types.");
        } else {
            running = merged;
        }
    }
    if (running.isUnknown()) running = null_hint;
    // Rows that are all VOID or empty leave no element type to build with.
    if (running.isUnknown() || running.type == kva::DT_VOID) {
        throw BindDataException("Cannot create an ArrayVector with VOID type.");
    }
    if (running.type == kva::DT_ANY) throw BindDataException("Cannot create an ArrayVector with mixing incompatible types.");
    return buildArrayVector(rows, running, items, info);
}

// The element type is the base of the given array hint; every row is converted to it and a row
// that fails is reported as a value-type error at its index.
kva::ConstantSP createAndIndicateAsArrayVector(py::handle sequence, const TypeHint& hint, std::uint64_t size,
                                               const VectorInfo& info) {
    (void)size;
    std::vector<py::object> items = itemsOf(sequence);
    TypeHint element = hint.withType(hint.baseType());
    std::vector<kva::ConstantSP> rows;
    rows.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        try {
            rows.push_back(rowVector(items[i], element, i, hint, info));
        } catch (BindDataException&) {
            throwValueTypeError(static_cast<std::int64_t>(i), textOf(items[i]), getHelperTypeString(hint), info);
        }
        // A decimal array type without a scale takes the scale of the first non-null row.
        if (isDenary(element) && !element.hasScale() && !allNull(rows.back())) {
            // A valued row that did not come out as a decimal cannot supply the scale.
            if (!isDenary(TypeHint(rows.back()->getType()))) {
                throw BindDataException("Cannot convert object with ANY type to an ArrayVector.");
            }
            // Rows converted earlier without the scale are cast again to this scaled element in
            // buildArrayVector.
            element = TypeHint(element.type, rows.back()->getExtraParamForType());
        }
    }
    return buildArrayVector(rows, element, items, info);
}

// Each item of sequence is one column; a flat sequence of scalars becomes a single-row or
// single-column matrix.
kva::ConstantSP createAsMatrix(py::handle sequence, const TypeHint& hint) {
    std::vector<py::object> items = itemsOf(sequence);
    const auto n = static_cast<std::int64_t>(items.size());
    if (n == 0) throw BindDataException("Cannot create a Matrix with 0 rows or 0 columns.");
    if (hint.isArray() || hint.type == kva::DT_ANY) {
        throw BindDataException("Cannot create a Matrix with " + getHelperTypeString(hint) + " type.");
    }
    // Only the first item decides whether the sequence is nested; later items are checked per
    // column.
    const bool nested = isArrayLike(items[0]);
    if (!nested) {
        kva::ConstantSP flat = Converter::toNestedVector(sequence, hint, CreationKind::VECTOR, VectorInfo::standalone());
        if (isAnyType(flat)) throw BindDataException("Cannot create a Matrix with mixing incompatible types.");
        // Without a type the items form one column, with a type one row.
        return hint.isInferred() ? createMatrixFromVector(flat, 1, n) : createMatrixFromVector(flat, n, 1);
    }
    // The row count is the length of the first item, e.g. [[1,2,3],[4,5,6]] gives 2 columns of 3
    // rows, and the total element count is checked before any column is converted.
    const auto rows = static_cast<std::int64_t>(py::len(items[0]));
    checkElementCount(rows * n);
    std::vector<kva::ConstantSP> columns;
    TypeHint running = TypeHint::unknown();
    for (std::int64_t j = 0; j < n; ++j) {
        kva::ConstantSP column;
        // With an inferred type each item must be a vector or pair wrapper or array-like; with a
        // given type the vector conversion alone decides.
        if (hint.isInferred()) {
            kva::ConstantSP wrapped = wrappedVector(items[j]);
            if ((wrapped && wrapped->getForm() != kva::DF_VECTOR && wrapped->getForm() != kva::DF_PAIR) ||
                (!wrapped && !isArrayLike(items[j]))) {
                throw BindDataException("Cannot create a Matrix with mixing incompatible types.");
            }
        }
        column = Converter::toNestedVector(items[j], hint.isInferred() ? TypeHint::unknown() : hint, CreationKind::VECTOR,
                                           VectorInfo::nested(static_cast<std::uint64_t>(j), false));
        if (column->size() != rows) throw BindDataException("Each column of the Matrix must have the same length.");
        // Only VOID-free columns holding a value take part in the merge, so an all-null column
        // cannot conflict with the others.
        if (hint.isInferred() && column->getType() != kva::DT_VOID && !allNull(column)) {
            TypeHint merged;
            const TypeHint column_hint(column->getType(), column->getExtraParamForType());
            if (running.isUnknown()) {
                running = column_hint;
            } else if (!mergeTypeHints(running, column_hint, merged) || merged.type == kva::DT_ANY) {
                throw BindDataException("Cannot create a Matrix with mixing incompatible types.");
            } else {
                running = merged;
            }
        }
        columns.push_back(column);
    }
    TypeHint target = hint;
    if (hint.isInferred()) {
        // When no column holds a value, the last non-VOID column's type is taken.
        if (running.isUnknown()) {
            for (const auto& column : columns) {
                if (column->getType() != kva::DT_VOID) running = TypeHint(column->getType(), column->getExtraParamForType());
            }
        }
        if (running.isUnknown() || running.type == kva::DT_VOID) {
            throw BindDataException("Cannot create a Matrix with VOID type.");
        }
        if (running.type == kva::DT_ANY) throw BindDataException("Cannot create a Matrix with mixing incompatible types.");
        target = running;
    }
    for (auto& column : columns) {
        // VOID columns become full-length null columns of the target type; the rest are cast to
        // it.
        if (column->getType() == kva::DT_VOID) column = createNullVector(target, rows);
        else column = castToHint(column, target);
    }
    return createMatrixFromColumns(columns, target, n, rows);
}

}  // namespace converter
