// Per-group evaluation shared by select and update.
#pragma once

#include <string>
#include <vector>

#include "sql_internal.h"

namespace kva::sql {

/// Gather scalars (one per group) into a vector of the first non-VOID one's type.
ConstantSP collectValues(std::vector<ConstantSP>& values, const std::string& what);

/// Evaluates expressions per group of a view: over sub-vectors of the columns arranged group
/// by group, with the group keys (one value per group) bound by name.
class GroupRunner {
public:
    GroupRunner(const Evaluator& evaluator, TableView& view, Groups& groups, std::vector<std::string> key_names,
                std::vector<ConstantSP> key_values);

    /// One value per group (group by): aggregates run once over all rows by group id where a
    /// one-pass kernel exists, else group by group; the rest sees keys and aggregates.
    ConstantSP aggregate(const CodeNodeSP& expression);
    /// One value per group, evaluating the whole expression group by group.
    ConstantSP perGroup(const CodeNodeSP& expression);
    /// One value per row (context by), rows in group order (Groups::order): row-wise
    /// expressions run over all rows at once, others group by group (a scalar fills its group).
    ConstantSP perRow(const CodeNodeSP& expression);

private:
    std::vector<ConstantSP> eachGroup(const CodeNodeSP& expression);
    ConstantSP emptyResult(const CodeNodeSP& expression);
    /// msum/mavg of a row-wise argument with a literal window, over every group in one pass;
    /// an empty handle when the expression is not of that form.
    ConstantSP movingPerRow(const CodeNodeSP& expression);
    ConstantSP permuted(std::size_t column);
    /// The rows arranged group by group, as an INT vector.
    const ConstantSP& order();

    const Evaluator& evaluator_;
    TableView& view_;
    Groups& groups_;
    std::vector<std::string> key_names_;
    std::vector<ConstantSP> key_values_;
    std::vector<ConstantSP> permuted_;
};

}  // namespace kva::sql
