// Matrix: a column-major matrix over one vector of cells.
#include "kva/vector/matrix.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kva/core/util.h"
#include "vector_internal.h"

namespace kva {

namespace {
// Longer matrices print their first rows and then "...".
constexpr INDEX PRINT_ROW_LIMIT = 1024;

// Presents a flat vector of cells, stored column by column, as a matrix of columns_ by rows_,
// where cell (column, row) sits at column * rows_ + row. Calls that name columns, rows or cells
// become positions in that flat vector and go to ForwardingVector, source_ or inner(). When
// isMatrixForm() is false, the index-based get and set fall through to ForwardingVector unchanged.
// Row and column labels are optional and must match the shape, and getString lays the cells out as
// a padded text grid.
ConstantSP positionsVector(const std::vector<INDEX>& positions) {
    INDEX n = static_cast<INDEX>(positions.size());
    ConstantSP result(Util::createVector(DT_INT, 0, n));
    static_cast<Vector*>(result.get())->appendInt(positions.data(), n);
    return result;
}
}  // namespace

Matrix::Matrix(const VectorSP& cells, INDEX columns, INDEX rows)
    : ForwardingVector(DF_MATRIX, cells, 0, 0, true, true), columns_(columns), rows_(rows) {
    // The product is taken in long long so a large shape can't overflow before it is checked
    // against the cell count.
    if (columns < 0 || rows < 0 || static_cast<long long>(columns) * rows != cells->size())
        throw RuntimeException("A matrix of " + std::to_string(columns) + " columns and " + std::to_string(rows) +
                               " rows needs exactly columns x rows cells.");
}

ConstantSP Matrix::gatherCells(const std::vector<INDEX>& positions) const {
    return inner()->get(positionsVector(positions));
}

ConstantSP Matrix::get(INDEX index) const {
    if (isMatrixForm()) return getColumn(index);
    return ForwardingVector::get(index);
}

// Flat position example: with 2 rows, cell (column 2, row 1) is cell 5.
ConstantSP Matrix::get(INDEX column, INDEX row) const {
    if (column < 0 || column >= columns_ || row < 0 || row >= rows_)
        vecimpl::throwOutOfRange("matrix cell", static_cast<long long>(column) * rows_ + row, 1, size());
    return ForwardingVector::get(column * rows_ + row);
}

ConstantSP Matrix::get(const ConstantSP& index) const {
    if (!isMatrixForm()) return ForwardingVector::get(index);
    if (!index) vecimpl::throwBadIndex();
    if (index->isScalar()) return getColumn(index->getIndex());
    // Each selected column expands into its rows_ consecutive cells. With 2 rows, columns {2,0}
    // gather cells {4,5,0,1} and give a 2-column matrix in that order.
    std::vector<INDEX> columns = vecimpl::selectPositions(*index, columns_);
    std::vector<INDEX> cells;
    cells.reserve(columns.size() * static_cast<std::size_t>(rows_));
    for (INDEX column : columns) {
        if (column < 0 || column >= columns_) vecimpl::throwOutOfRange("matrix column", column, 1, columns_);
        for (INDEX row = 0; row < rows_; ++row) cells.push_back(column * rows_ + row);
    }
    ConstantSP selected = gatherCells(cells);
    // The gathered cells are handed to the new matrix as its backing vector, and it keeps the
    // original row count.
    return ConstantSP(new Matrix(VectorSP(static_cast<Vector*>(selected.get())), static_cast<INDEX>(columns.size()), rows_));
}

ConstantSP Matrix::getColumn(INDEX index) const {
    if (index < 0 || index >= columns_) vecimpl::throwOutOfRange("matrix column", index, 1, columns_);
    // A column is a contiguous run in column-major storage, so a sub-vector is enough.
    return source_->getSubVector(index * rows_, rows_);
}

// A row is strided by rows_. With 3 columns and 2 rows, row 1 gathers cells {1,3,5}.
ConstantSP Matrix::getRow(INDEX index) const {
    if (index < 0 || index >= rows_) vecimpl::throwOutOfRange("matrix row", index, 1, rows_);
    std::vector<INDEX> cells(static_cast<std::size_t>(columns_));
    for (INDEX column = 0; column < columns_; ++column) cells[static_cast<std::size_t>(column)] = column * rows_ + index;
    return gatherCells(cells);
}

bool Matrix::set(INDEX index, const ConstantSP& value) {
    if (!isMatrixForm()) return ForwardingVector::set(index, value);
    if (!value || index < 0 || index >= columns_) return false;
    if (!value->isScalar() && value->size() != rows_) return false;
    // Any RuntimeException from fill, such as a type the cells refuse, becomes a false return.
    try {
        source_->fill(index * rows_, rows_, value, 0);
    } catch (const RuntimeException&) {
        return false;
    }
    return true;
}

bool Matrix::set(INDEX column, INDEX row, const ConstantSP& value) {
    if (!value || column < 0 || column >= columns_ || row < 0 || row >= rows_) return false;
    // A value of k elements fills k consecutive cells from this one, running on into later columns
    // in column-major order. With 2 rows, (0,1) and 3 values write cells 1 to 3. The run must end
    // inside the matrix.
    const long long first = static_cast<long long>(column) * rows_ + row;
    const long long count = value->isScalar() ? 1 : value->size();
    if (first + count > size()) return false;
    try {
        source_->fill(static_cast<INDEX>(first), static_cast<INDEX>(count), value, 0);
    } catch (const RuntimeException&) {
        return false;
    }
    return true;
}

bool Matrix::append(const ConstantSP& value, INDEX start, INDEX length) {
    // Only whole columns can be added: with 2 rows, length 4 appends 2 columns, and length 3 is
    // refused.
    if (!value || rows_ <= 0 || length < 0 || length % rows_ != 0) return false;
    if (!source_->append(value, start, length)) return false;
    columns_ += length / rows_;
    // The column count changed, so the old column label no longer fits and is dropped. The row
    // label still fits and is kept.
    if (column_label_) column_label_ = ConstantSP();
    return true;
}

void Matrix::setRowLabel(const ConstantSP& label) {
    if (label && label->size() != rows_)
        throw RuntimeException("A row label needs " + std::to_string(rows_) + " elements.");
    row_label_ = label;
}

void Matrix::setColumnLabel(const ConstantSP& label) {
    if (label && label->size() != columns_)
        throw RuntimeException("A column label needs " + std::to_string(columns_) + " elements.");
    column_label_ = label;
}

std::string Matrix::getString() const {
    if (!isMatrixForm()) return printForm();
    const INDEX shown_rows = std::min(rows_, PRINT_ROW_LIMIT);
    // Grid columns: the row labels (when set), then one per matrix column.
    std::vector<std::vector<std::string>> grid;
    // The row-label column gets a blank header cell so its rows line up with the data rows.
    if (row_label_) {
        std::vector<std::string> cells{""};
        for (INDEX row = 0; row < shown_rows; ++row) cells.push_back(row_label_->getString(row));
        grid.push_back(std::move(cells));
    }
    for (INDEX column = 0; column < columns_; ++column) {
        std::vector<std::string> cells;
        // Without a column label, headers read #0, #1 and so on.
        cells.push_back(column_label_ ? column_label_->getString(column) : "#" + std::to_string(column));
        for (INDEX row = 0; row < shown_rows; ++row) cells.push_back(inner()->getString(column * rows_ + row));
        grid.push_back(std::move(cells));
    }
    std::vector<std::size_t> widths;
    for (const auto& cells : grid) {
        std::size_t width = 0;
        for (const auto& cell : cells) width = std::max(width, cell.size());
        widths.push_back(width);
    }
    // Pads each cell to its grid column's widest cell, separates columns by one space, and trims
    // trailing spaces from every line.
    auto emitLine = [&](std::string& out, auto cellText) {
        std::string line;
        for (std::size_t c = 0; c < grid.size(); ++c) {
            if (c > 0) line += ' ';
            std::string cell = cellText(c);
            line += cell;
            line.append(widths[c] - cell.size(), ' ');
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out += line;
        out += '\n';
    };
    std::string text;
    emitLine(text, [&](std::size_t c) { return grid[c][0]; });
    // The rule line under the header is blank for the row-label column and dashes the full width
    // elsewhere.
    emitLine(text, [&](std::size_t c) {
        bool label_column = row_label_ && c == 0;
        return label_column ? std::string() : std::string(widths[c], '-');
    });
    for (INDEX row = 0; row < shown_rows; ++row)
        emitLine(text, [&](std::size_t c) { return grid[c][static_cast<std::size_t>(row) + 1]; });
    if (shown_rows < rows_) text += "...\n";
    return text;
}

bool Matrix::equal(const ConstantSP& value) const {
    auto* other = dynamic_cast<const Matrix*>(value.get());
    // Shape must match too, so 2x3 and 3x2 matrices over the same cells differ; then cells are
    // compared through ForwardingVector.
    if (!other || other->columns_ != columns_ || other->rows_ != rows_) return false;
    return ForwardingVector::equal(value);
}

std::uint64_t Matrix::hash() const {
    // Mixing in rows and columns separates shapes that share the same cells.
    std::uint64_t h = vecimpl::hashMix(ForwardingVector::hash(), static_cast<std::uint64_t>(rows_));
    return vecimpl::hashMix(h, static_cast<std::uint64_t>(columns_));
}

ConstantSP Matrix::getValue() const {
    ConstantSP cells = source_->getValue();
    auto* copy = new Matrix(VectorSP(static_cast<Vector*>(cells.get())), columns_, rows_);
    ConstantSP hold(copy);
    // Labels are copied with getValue so the copy shares no label storage with this matrix.
    copy->row_label_ = row_label_ ? row_label_->getValue() : ConstantSP();
    copy->column_label_ = column_label_ ? column_label_->getValue() : ConstantSP();
    return hold;
}

ConstantSP Matrix::getInstance() const {
    Vector* fresh = Util::createMatrix(getType(), columns_, rows_, columns_, getTypeScale());
    // When createMatrix gives nothing for this type, a copy of this matrix is returned instead.
    if (!fresh) return getValue();
    return ConstantSP(fresh);
}

}  // namespace kva
