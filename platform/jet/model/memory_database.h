// A jet::Database held in memory, for tests of everything above the engine.
#pragma once

#include "jet/model/database.h"

#include <map>

namespace jet {

class MemoryDatabase : public Database {
public:
    explicit MemoryDatabase(std::string name = "memory.mdb", int32_t collatingOrder = 1033);

    // Adds a table or query; the listing keeps the order of adding.
    void AddTable(TableDef table, int32_t attributes = 0);
    void AddQuery(QueryDef query, int32_t attributes = 0);
    // Relationships are listed in the order of adding.
    void AddRelationship(Relationship relationship);
    // Makes every later read of that object fail with the message.
    void FailOn(const std::string& objectName, const std::string& message);
    bool closed() const { return closed_; }

    std::string Name() const override { return name_; }
    int32_t CollatingOrder() const override { return collatingOrder_; }
    void SetProperties(std::vector<Property> properties) { properties_ = std::move(properties); }
    std::vector<Property> Properties() override { return properties_; }
    std::vector<TableListingRow> ListTables() override;
    TableDef TableDefs(const std::string& name) override;
    QueryDef OpenQueryDef(const std::string& name) override;
    std::vector<Relationship> Relationships() override;
    void Close() override { closed_ = true; }

private:
    void ThrowIfFailing(const std::string& name) const;

    std::string name_;
    int32_t collatingOrder_;
    std::vector<Property> properties_;
    std::vector<TableListingRow> listing_;
    std::map<std::string, TableDef> tables_;
    std::map<std::string, QueryDef> queries_;
    std::vector<Relationship> relationships_;
    std::map<std::string, std::string> failures_;
    bool closed_ = false;
};

} // namespace jet
