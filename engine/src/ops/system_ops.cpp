// System operations: version, setDynamicConfig and share.
#include <string>
#include <vector>

#include "kva/container/basic_table.h"
#include "kva/container/table.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/ops/operator_imp.h"
#include "kva/runtime/config.h"
#include "kva/runtime/shared_tables.h"
#include "kva/runtime/version.h"
#include "ops_internal.h"

namespace kva {

using kernel::detail::valueTypeName;

// Returns the engine version text as a STRING and ignores both arguments.
ConstantSP OperatorImp::version(Heap*, const ConstantSP&, const ConstantSP&) { return new String(ENGINE_VERSION_TEXT); }

// Requires exactly two arguments: a non-empty STRING scalar name and a non-null value. It stores
// them through DynamicConfig::set and returns a Void.
ConstantSP OperatorImp::setDynamicConfig(Heap*, std::vector<ConstantSP>& args) {
    if (args.size() != 2) throw IllegalArgumentException("setDynamicConfig", "setDynamicConfig takes a name and a value");
    const ConstantSP& name = args[0];
    if (!name || !name->isScalar() || name->getType() != DT_STRING)
        throw IllegalArgumentException("setDynamicConfig", "The name of a setting must be a STRING scalar");
    if (name->getString().empty())
        throw IllegalArgumentException("setDynamicConfig", "The name of a setting must not be empty");
    if (!args[1]) throw IllegalArgumentException("setDynamicConfig", "The value of a setting must not be empty");
    DynamicConfig::set(name->getString(), args[1]);
    return new Void();
}

ConstantSP OperatorImp::share(Heap*, std::vector<ConstantSP>& args) {
    if (args.size() < 2) throw IllegalArgumentException("share", "share takes a table and a name");
    const ConstantSP& value = args[0];
    if (!value || !value->isTable())
        throw IllegalArgumentException("share", "The first argument of share must be a table, not " +
                                                    (value ? valueTypeName(*value) : std::string("nothing")));
    const ConstantSP& name_value = args[1];
    if (!name_value || !name_value->isScalar() || name_value->getType() != DT_STRING)
        throw IllegalArgumentException("share", "The name of a shared table must be a STRING scalar");
    const std::string name = name_value->getString();
    // Util::isVariableCandidate decides which names are allowed.
    if (!Util::isVariableCandidate(name))
        throw IllegalArgumentException("share", "'" + name + "' is not a valid name for a shared table");
    // The last argument, when it is a BOOL, asks for a read-only share; the others are reserved.
    bool readonly = false;
    // Only the last argument is looked at, and only when there are more than two. A null or
    // non-BOOL last argument leaves the share writable.
    if (args.size() > 2) {
        const ConstantSP& last = args.back();
        if (last && last->isScalar() && last->getType() == DT_BOOL && !last->isNull()) readonly = last->getBool() != 0;
    }
    TableSP table(static_cast<Table*>(value.get()));
    // The name is claimed in SharedTables before the table is renamed or marked, so a name clash
    // leaves the table unchanged.
    if (!SharedTables::add(name, table, readonly))
        throw RuntimeException("A table is already shared under the name '" + name + "'");
    table->setName(name);
    table->setShared(true);
    // Read-only protection is set only on BasicTable instances; other table kinds are registered
    // as read-only without that flag.
    if (readonly) {
        if (auto* basic = dynamic_cast<BasicTable*>(table.get())) basic->setReadOnly(true);
    }
    return value;
}

}  // namespace kva
