// Table building with caller-chosen column names, and the factory of table-joiner code.
#pragma once

#include <string>
#include <vector>

#include "kva/core/api.h"
#include "kva/fwd.h"
#include "kva/script/ast.h"

namespace kva {

/// Build what table(args...) builds, naming the column made from args[i] names[i].
///
/// names is empty (every column takes its default name) or has one entry per argument; an
/// empty entry also means the default. A table or dictionary argument brings its own
/// column names and ignores its entry. Throws IllegalArgumentException for "table".
KVA_API ConstantSP makeTable(const std::vector<ConstantSP>& args, const std::vector<std::string>& names);

/// Builds the code of a join call, for meta code that joins tables inside a query.
class KVA_API TableJoinerFactory {
public:
    virtual ~TableJoinerFactory();
    /// Return the code `name(args...)` for the joiner name (lj, ej, fj, aj).
    ///
    /// \param function what the session's function lookup answered for name; an empty
    ///        handle or a function of another name is refused.
    /// Arguments that are code are used as they are; other values become literals. Throws
    /// RuntimeException for an unknown joiner or a wrong argument count.
    virtual CodeNodeSP create(const std::string& name, const ConstantSP& function,
                              const std::vector<ConstantSP>& args) const = 0;
};

/// The engine's joiner factory: stateless, so one instance may serve every session and may
/// be made during static initialisation.
class KVA_API TableJoinerFactoryImp : public TableJoinerFactory {
public:
    TableJoinerFactoryImp();
    ~TableJoinerFactoryImp() override;
    CodeNodeSP create(const std::string& name, const ConstantSP& function,
                      const std::vector<ConstantSP>& args) const override;
};

}  // namespace kva
