// Small schemas in memory for the window tests.
#pragma once

#include "jet/model/memory_database.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

inline jet::TableDef Table(const std::string& name, const std::vector<std::string>& fields,
                           const std::vector<std::string>& indexes = {}) {
    jet::TableDef table;
    table.name = name;
    for (const std::string& f : fields) {
        jet::Field field;
        field.name = f;
        // Only the name is set; the other properties of the field keep their default values.
        table.fields.push_back(field);
    }
    for (const std::string& i : indexes) {
        jet::Index index;
        index.name = i;
        // Each index covers one column, the table's first field, whatever the index is called:
        // "City" in Customers is on CustomerID. A table without fields uses the index name as the
        // column, so that fields.front() is not called on an empty list.
        index.columns = {{fields.empty() ? i : fields.front(), false}};
        table.indexes.push_back(index);
    }
    return table;
}

inline jet::QueryDef Query(const std::string& name, const std::string& sql) {
    jet::QueryDef query;
    query.name = name;
    query.sql = sql;
    return query;
}

// Customers, the query "Big orders", Orders, Products (no indexes).
inline std::unique_ptr<jet::MemoryDatabase> Shop(const std::string& name = "shop.mdb") {
    // `name` only labels the database: each call builds a new one with the same contents, owned by
    // the caller.
    auto db = std::make_unique<jet::MemoryDatabase>(name);
    db->AddTable(Table("Customers", {"CustomerID", "CompanyName", "ContactName", "City", "Phone"},
                       {"PrimaryKey", "City"}));
    db->AddQuery(Query("Big orders", "SELECT * FROM Orders WHERE Amount > 1000;"));
    db->AddTable(Table("Orders", {"OrderID", "CustomerID", "OrderDate", "Amount"},
                       {"PrimaryKey", "CustomerID"}));
    db->AddTable(Table("Products", {"ProductID", "Name"}));
    return db;
}

} // namespace testing_support
