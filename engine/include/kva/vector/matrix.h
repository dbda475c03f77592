// Matrix: a column-major matrix (form MATRIX) over one vector of rows x columns cells.
//
// Cell (column c, row r) is element c * rows + r of the cell vector. The element operations
// (runs, positions, pointers, setters) address the cells in that order. A caller may rewrite
// the form bits to VECTOR for a while: the matrix then answers get(i) and getString() as the
// flat vector of its cells; size() is rows x columns in both forms.
#pragma once

#include "kva/core/api.h"
#include "kva/vector/forwarding_vector.h"

namespace kva {

class KVA_API Matrix : public ForwardingVector {
public:
    /// A matrix over cells (columns x rows elements, kept, not copied).
    Matrix(const VectorSP& cells, INDEX columns, INDEX rows);

    using ForwardingVector::get;
    using ForwardingVector::getString;
    using ForwardingVector::set;

    INDEX rows() const override { return rows_; }
    INDEX columns() const override { return columns_; }

    /// Column index as a vector (form MATRIX) or cell index as a scalar (form VECTOR).
    ConstantSP get(INDEX index) const override;
    ConstantSP get(INDEX column, INDEX row) const override;
    /// Form MATRIX: a column for a scalar, a matrix of the named columns for a vector or pair.
    ConstantSP get(const ConstantSP& index) const override;
    /// A copy of column index; throws when there is no such column.
    ConstantSP getColumn(INDEX index) const override;
    /// A vector of the cells of row index; throws when there is no such row.
    ConstantSP getRow(INDEX index) const override;
    /// Form MATRIX: fill column index with value (a scalar, or a vector of rows() elements).
    bool set(INDEX index, const ConstantSP& value) override;
    /// Write value (a scalar, or a vector) into the cells from (column, row) on, column after
    /// column; false, with nothing written, when it does not fit or its type is refused.
    bool set(INDEX column, INDEX row, const ConstantSP& value) override;
    /// Add the cells of value (a multiple of rows() elements) as new columns.
    bool append(const ConstantSP& value, INDEX start, INDEX length) override;

    ConstantSP getRowLabel() const override { return row_label_; }
    ConstantSP getColumnLabel() const override { return column_label_; }
    /// Set the labels (a vector of rows() or columns() elements), or drop them with an empty
    /// pointer; throws RuntimeException for a wrong size.
    void setRowLabel(const ConstantSP& label);
    void setColumnLabel(const ConstantSP& label);

    /// Form MATRIX: a text grid, a header line of column labels ("#0", "#1", ... without
    /// labels), a line of dashes, then one line per row. Form VECTOR: the flat vector text.
    std::string getString() const override;
    bool equal(const ConstantSP& value) const override;
    std::uint64_t hash() const override;
    ConstantSP getValue() const override;
    ConstantSP getInstance() const override;

private:
    bool isMatrixForm() const { return getForm() == DF_MATRIX; }
    /// A vector of the given cell positions gathered from the cells.
    ConstantSP gatherCells(const std::vector<INDEX>& positions) const;

    INDEX columns_;
    INDEX rows_;
    ConstantSP row_label_;
    ConstantSP column_label_;
};

}  // namespace kva
