/*
 * Serves tables, queries and relationships from containers filled beforehand by the Add methods.
 * Reads of the listing, a table, a query or the relationships first pass ThrowIfFailing, which
 * turns a closed database or a failure planted with FailOn into an EngineError, and then return
 * copies, so callers cannot alter the stored data.
 */
#include "jet/model/memory_database.h"

namespace jet {

MemoryDatabase::MemoryDatabase(std::string name, int32_t collatingOrder)
    : name_(std::move(name)), collatingOrder_(collatingOrder) {}

void MemoryDatabase::AddTable(TableDef table, int32_t attributes) {
    // Adding a name twice lists it twice, while the map keeps the later definition.
    listing_.push_back({table.name, kTableTypeTable, attributes});
    std::string key = table.name;
    tables_[key] = std::move(table);
}

void MemoryDatabase::AddQuery(QueryDef query, int32_t attributes) {
    listing_.push_back({query.name, kTableTypeQuery, attributes});
    std::string key = query.name;
    queries_[key] = std::move(query);
}

void MemoryDatabase::AddRelationship(Relationship relationship) {
    relationships_.push_back(std::move(relationship));
}

void MemoryDatabase::FailOn(const std::string& objectName, const std::string& message) {
    failures_[objectName] = message;
}

// Closing wins over a planted failure: once closed, the message set for the name is no longer
// reported.
void MemoryDatabase::ThrowIfFailing(const std::string& name) const {
    if (closed_)
        throw EngineError("Object invalid or no longer set.");
    if (auto it = failures_.find(name); it != failures_.end())
        throw EngineError(it->second);
}

std::vector<TableListingRow> MemoryDatabase::ListTables() {
    ThrowIfFailing("");
    return listing_;
}

TableDef MemoryDatabase::TableDefs(const std::string& name) {
    ThrowIfFailing(name);
    auto it = tables_.find(name);
    if (it == tables_.end())
        throw EngineError("Item not found in this collection.");
    return it->second;
}

QueryDef MemoryDatabase::OpenQueryDef(const std::string& name) {
    ThrowIfFailing(name);
    auto it = queries_.find(name);
    if (it == queries_.end())
        throw EngineError("Item not found in this collection.");
    return it->second;
}

std::vector<Relationship> MemoryDatabase::Relationships() {
    // A failure planted under this name is what makes the read fail.
    ThrowIfFailing("MSysRelationships");
    return relationships_;
}

} // namespace jet
