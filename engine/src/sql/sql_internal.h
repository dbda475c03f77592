// Shared pieces of the SQL executor: table views, bound evaluation, grouping and ordering.
//
// Rows: a query works on a TableView, the table seen through a list of row positions;
// columns are gathered on first use, so an expression reads whole columns (never rows).
// Grouping hashes the key columns once to group ids; everything per group then works on
// the rows arranged group after group (Groups::order), through sub-vectors.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kva/core/constant.h"
#include "kva/core/exceptions.h"
#include "kva/core/memory.h"
#include "kva/script/ast.h"
#include "kva/script/eval.h"

namespace kva::builtins {

/// msum or mavg (by name) over each run [offset[g], offset[g + 1]) of x separately, as the
/// built-in gives it for that run alone; an empty handle when the kernel does not take the
/// function, the type or the window (the caller then runs the built-in group by group).
/// Defined with the window functions.
ConstantSP movingByGroups(const std::string& name, const ConstantSP& x, INDEX window, INDEX min_periods,
                          const std::vector<INDEX>& offset);

}  // namespace kva::builtins

namespace kva::sql {

using Positions = std::vector<INDEX>;

/// An INT vector holding positions.
ConstantSP positionVector(const Positions& positions);
/// The elements of value at positions (an INT vector); value itself when positions is empty.
ConstantSP gather(const ConstantSP& value, const ConstantSP& positions);
/// A vector of n copies of a scalar.
ConstantSP repeat(const ConstantSP& scalar, INDEX n);
/// "INT", "STRING", ... for messages.
std::string typeName(const Constant& value);

/// A table seen through row positions (all rows when rows is empty).
class TableView {
public:
    TableView() = default;
    TableView(TableSP table, ConstantSP rows);

    INDEX size() const { return size_; }
    const TableSP& table() const { return table_; }
    /// Table positions of the view's rows (empty handle: every row, in order).
    const ConstantSP& rows() const { return rows_; }
    const std::vector<std::string>& names() const { return names_; }
    /// Column i at the view's rows.
    ConstantSP column(std::size_t i);
    /// The view of the rows at positions (an INT vector of positions in this view).
    TableView narrow(const ConstantSP& positions) const;

private:
    TableSP table_;
    ConstantSP rows_;
    INDEX size_ = 0;
    std::vector<std::string> names_;
    std::vector<ConstantSP> cache_;
};

/// Evaluates expressions with names bound to values that shadow variables.
class Evaluator {
public:
    Evaluator(Heap* heap, const EvalScope* outer) : heap_(heap), outer_(outer) {}

    Heap* heap() const { return heap_; }
    const EvalScope* outer() const { return outer_; }
    /// The value of expression, no names bound.
    ConstantSP plain(const CodeNodeSP& expression) const;
    /// The value of expression with names[i] reading value(i), asked only for names it reads.
    ConstantSP bound(const CodeNodeSP& expression, const std::vector<std::string>& names,
                     const std::function<ConstantSP(std::size_t)>& value) const;
    /// The value of expression with the view's columns bound.
    ConstantSP over(const CodeNodeSP& expression, TableView& view) const;

private:
    Heap* heap_;
    const EvalScope* outer_;
};

/// An uninitialised array of n elements from the engine's buffer allocator (huge pages and
/// a per-thread cache for large ones), so big temporaries cost few page faults.
template <class T>
class Scratch {
public:
    Scratch() = default;
    explicit Scratch(std::size_t n) : size_(n) {
        data_ = static_cast<T*>(memory::allocate(n * sizeof(T), bytes_));
        if (!data_) throw MemoryException();
    }
    Scratch(Scratch&& o) noexcept : data_(o.data_), size_(o.size_), bytes_(o.bytes_) { o.data_ = nullptr; }
    Scratch& operator=(Scratch&& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(bytes_, o.bytes_);
        return *this;
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        if (data_) memory::release(data_, bytes_);
    }
    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t bytes_ = 0;
};

/// Rows grouped by key: every row's group id, and on demand the rows arranged group by group.
struct Groups {
    int count = 0;
    Scratch<int> id;            // group of each row; groups are numbered in key order
    Positions first;            // the first row of each group
    ConstantSP order_vector;    // INT vector of the arranged rows (after arrange())
    const INDEX* order = nullptr;  // its elements: group 0's rows, then group 1's, ...
    std::vector<INDEX> offset;  // count + 1 starts into order
    bool sorted = false;        // rows were reordered within groups

    INDEX rows() const { return static_cast<INDEX>(id.size()); }
    INDEX size(int g) const { return offset[static_cast<std::size_t>(g) + 1] - offset[static_cast<std::size_t>(g)]; }
    /// Arrange the rows group by group, each group in row order (once).
    void arrange();
};

/// Group n rows by key values (vectors of n elements; scalars take every row into one group).
/// Equal keys (nulls equal to nulls) make one group; groups are numbered by ascending keys.
Groups makeGroups(const std::vector<ConstantSP>& keys, INDEX n);
/// Reorder each group's rows by sort keys (vectors over the rows), stably.
void sortWithinGroups(Groups& groups, const std::vector<ConstantSP>& keys, const std::vector<bool>& ascending);
/// The elements of value at positions (an INT vector), read straight from the storage of
/// plain numeric and temporal vectors.
ConstantSP gatherRows(const ConstantSP& value, const ConstantSP& positions);
/// The elements of value (a vector over the grouped rows) arranged group by group, as
/// Groups::order lists them; only for groups not reordered within (no csort).
ConstantSP arrangeRows(const ConstantSP& value, Groups& groups);
/// The same from n positions; an empty handle when value is not such a plain vector.
ConstantSP gatherRows(const ConstantSP& value, const INDEX* positions, INDEX n);
/// The stable order of n rows by keys (vectors or scalars); nulls come first ascending.
Positions sortOrder(const std::vector<ConstantSP>& keys, const std::vector<bool>& ascending, INDEX n);

/// Per-group values of a one-pass aggregate (sum, avg, count, min, max, first, last, std,
/// var, ...) over arg (a vector of the grouped rows); an empty handle when the kernel does
/// not take this function or type, so the caller evaluates it group by group instead.
ConstantSP groupAggregate(const std::string& name, const ConstantSP& arg, const Groups& groups);
/// Group sizes as a LONG vector (count(*)).
ConstantSP groupSizes(const Groups& groups);

/// Subtrees that stand for something the table gives rather than their own value: count(*)
/// (columns[i] is -1) and qualified columns q.c where q is no column but c is (columns[i] is
/// c's position), outside function bodies.
struct TableRefs {
    std::vector<const CodeNode*> nodes;
    std::vector<int> columns;
};
TableRefs findTableRefs(const CodeNodeSP& expression, const std::vector<std::string>& names);

/// Whether a call node is count(*).
bool isCountStar(const CodeNode& node);
/// The aggregate function a call node calls by name (sum, avg, ...), or empty.
std::string aggregateName(const CodeNode& node);
/// Whether the value of node for each row depends on that row only (columns, literals,
/// operators, element-wise built-ins): then it may be evaluated over all rows at once.
bool rowWise(const CodeNode& node);
/// The default column name of a select item: the alias, the column, f_arg for calls; empty
/// when the expression has none.
std::string columnName(const CodeNode& node);

/// Run a select or exec statement.
ConstantSP runSelect(Heap* heap, const SqlNode& query, const EvalScope* outer);
/// Run update, delete or insert.
ConstantSP runUpdate(Heap* heap, const SqlNode& query, const EvalScope* outer);
ConstantSP runDelete(Heap* heap, const SqlNode& query, const EvalScope* outer);
ConstantSP runInsert(Heap* heap, const SqlNode& query, const EvalScope* outer);

/// The table a query reads (from), or the table an update/delete/insert changes.
TableSP queryTable(const Evaluator& evaluator, const SqlNode& query, bool for_change);
/// Row positions of the view that satisfy all where conditions (each narrowing the next).
TableView applyWhere(const Evaluator& evaluator, TableView view, const std::vector<CodeNodeSP>& conditions);

}  // namespace kva::sql
