// DataFrame columns, and single Series, Index and 1-D arrays, filled on several threads.
//
// A column whose values can be read without running Python code (numpy-backed numeric and
// temporal columns copied as they are, object columns of plain str and None, numpy str
// arrays, pyarrow-backed utf8 columns) is planned under the interpreter lock and filled by
// worker threads while the calling thread keeps the lock. Everything else, and any column the fill meets an
// unexpected value in, is left to the element-wise conversion, so results and errors are
// those of that path.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "convert/type_hint.h"
#include "kva/fwd.h"

namespace converter {

/// A column's threaded fill, run in phases by fillColumns.
class ColumnFill {
public:
    virtual ~ColumnFill() = default;
    virtual std::int64_t rows() const = 0;
    virtual std::size_t firstPieces() const = 0;
    virtual void firstPiece(std::size_t piece) = 0;
    /// Work between the phases, on the calling thread.
    virtual void between() {}
    virtual std::size_t secondPieces() const { return 0; }
    virtual void secondPiece(std::size_t) {}
    /// The filled vector, or empty when the column must take the element-wise path.
    virtual kva::ConstantSP result() = 0;
};

/// A threaded fill of column (a pandas Series or Index) under hint, or null when it has none.
std::unique_ptr<ColumnFill> planColumnFill(pybind11::handle column, const TypeHint& hint);

/// A threaded fill of a 1-D numpy array under hint, or null when it has none.
std::unique_ptr<ColumnFill> planArrayFill(pybind11::handle array, const TypeHint& hint);

/// Plan and fill one column or array alone; empty when it must take the element-wise path.
kva::ConstantSP fillAlone(pybind11::handle values, const TypeHint& hint, bool is_array);

/// While set, nothing is planned: every column takes the element-wise path (the reference
/// the threaded fills are checked against).
void setSerialOnly(bool on);
bool serialOnly();

/// Run every fill; the results in the same order (empty for the ones to convert otherwise).
std::vector<kva::ConstantSP> fillColumns(const std::vector<std::unique_ptr<ColumnFill>>& fills);

}  // namespace converter
