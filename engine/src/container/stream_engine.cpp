// AbstractStreamEngine: the table face every streaming engine shares.
#include "kva/container/stream_engine.h"

#include "kva/container/basic_table.h"
#include "kva/core/util.h"
#include "kva/vector/vector.h"

namespace kva {

namespace {

AbstractTable::NameListSP schemaNames(const TableSP& schema) {
    // A null schema throws before the base AbstractTable is constructed, since this runs in the
    // member initialiser list.
    if (schema.isNull()) throw RuntimeException("A stream engine needs a schema table.");
    // An AbstractTable schema hands over its own name list; any other table gets a fresh list
    // built column by column.
    if (auto* named = dynamic_cast<AbstractTable*>(schema.get())) return named->getColumnNameList();
    AbstractTable::NameListSP names(new AbstractTable::NameList());
    for (INDEX c = 0; c < schema->columns(); ++c) names->push_back(schema->getColumnName(c));
    return names;
}

}  // namespace

AbstractStreamEngine::AbstractStreamEngine(const std::string& engine_type, const std::string& engine_name,
                                           const std::string& creator, const TableSP& schema)
    : AbstractTable(schemaNames(schema), engine_name), engine_type_(engine_type), creator_(creator), schema_(schema) {}

AbstractStreamEngine::~AbstractStreamEngine() = default;

ConstantSP AbstractStreamEngine::get(INDEX, INDEX) const { throw RuntimeException("get() not supported"); }

ConstantSP AbstractStreamEngine::getValue() const {
    // This returns a handle to this engine object itself rather than a new table.
    return ConstantSP(const_cast<AbstractStreamEngine*>(this));
}

// The result is an empty table shaped like the schema, not like the engine's state.
ConstantSP AbstractStreamEngine::getInstance() const { return schema_->getInstance(); }

bool AbstractStreamEngine::update(const std::vector<ConstantSP>&, const ConstantSP&, std::vector<std::string>&,
                                  std::string& error_message) {
    // Unsupported operations report through error_message and return false, while the others in
    // this class throw.
    error_message = "StreamEngine doesn't support data update.";
    return false;
}

bool AbstractStreamEngine::remove(const ConstantSP&, std::string& error_message) {
    error_message = "StreamEngine doesn't support data deletion.";
    return false;
}

bool AbstractStreamEngine::warmupStreamEngine(const ConstantSP&, std::string& error_message) {
    error_message =
        "warmupStreamEngine currently only supports the reactive state engine and time series engine. RefId:S03018";
    return false;
}

void AbstractStreamEngine::serialize(Heap*, const SmartPointer<DataOutputStream>&) const {
    throw RuntimeException("AbstractStreamEngine::serialize not implemented yet.");
}

TableSP AbstractStreamEngine::generateEngineStatTable() const {
    // The result is a one-row table with three string columns: engine name, engine type and
    // creator.
    std::vector<std::string> names{"name", "engineType", "user"};
    std::vector<std::string> texts{getEngineName(), engine_type_, creator_};
    std::vector<ConstantSP> columns;
    for (const std::string& text : texts) {
        VectorSP column(Util::createVector(DT_STRING, 0, 1));
        // A failed column allocation or append is reported as a memory error.
        if (column.isNull() || !column->appendString(&text, 1)) throw MemoryException();
        columns.push_back(column);
    }
    return TableSP(new BasicTable(names, columns));
}

bool AbstractStreamEngine::appendMsg(const ConstantSP& body, long long) {
    if (body.isNull()) throw RuntimeException("A stream engine message can't be empty.");
    std::vector<ConstantSP> values;
    // A non-table ANY vector is unpacked so that each element becomes its own value for append;
    // any other body is passed as a single value.
    if (!body->isTable() && body->getForm() == DF_VECTOR && body->getType() == DT_ANY) {
        for (INDEX i = 0; i < body->size(); ++i) values.push_back(body->get(i));
    } else {
        values.push_back(body);
    }
    INDEX inserted = 0;
    std::string error;
    // An append failure throws with the engine's own message. The time argument is not used here.
    if (!append(values, inserted, error)) throw RuntimeException(error);
    return true;
}

void AbstractStreamEngine::restoreEngineState(Heap*, const SmartPointer<DataInputStream>&) {
    throw RuntimeException("AbstractStreamEngine::restoreEngineState not implemented yet.");
}

ConstantSP AbstractStreamEngine::getKeyColumn() const { throw RuntimeException("getKeyColumn not supported"); }

ConstantSP AbstractStreamEngine::get(Heap*, const ConstantSP&) const { throw RuntimeException("get not supported"); }

ConstantSP AbstractStreamEngine::getSnapshotTable(Heap*, const ConstantSP&) const {
    throw RuntimeException("getSnapshotTable not supported");
}

}  // namespace kva
