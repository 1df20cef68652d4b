// The user tables laid out for writing: their columns, and their indexes numbered and
// tied to the other side of every relationship.
#pragma once

#include "description.h"
#include "property_blob.h"
#include "table_definition.h"

#include "jet/reader/format.h"

#include <vector>

namespace jetwrite {

// One logical index entry of a table.
struct LogicalPlan {
    std::string name;
    uint8_t type = jet::format::kIndexTypeNormal;
    uint32_t number = 0;
    uint32_t physical = 0;
    uint8_t relatedSide = 0;
    std::size_t relatedTable = 0;
    std::size_t relatedEntry = 0; // position in the related table's logical list
    uint8_t cascadeUpdates = 4;
    uint8_t cascadeDeletes = 4;
};

// A table as it will be written; pages and maps are set when it is placed in the file.
struct TablePlan {
    std::vector<ColumnDef> columns;
    std::vector<PhysicalIndexDef> physical;
    std::vector<LogicalPlan> logical; // stored order
    std::size_t hiddenCount = 0;      // the ".rX" entries, stored first
    std::vector<uint32_t> pages;      // definition pages; the first is the table's Id
    uint32_t ownedMap = 0;
    uint32_t freeMap = 0;
    std::vector<LongValueMaps> longValueMaps;
};

// The columns and indexes of every table of the description. Throws DescriptionError
// when a relationship has no unique index to refer to, or a table has too many indexes.
std::vector<TablePlan> PlanTables(const Description& d);
// The definition of a planned table (pointers to other tables through their plans).
TableDefinition UserDefinition(const TablePlan& plan, const std::vector<TablePlan>& plans);
// The table's own and its columns' properties, for its property blob.
std::vector<PropertyChunk> TableProperties(const TableSpec& t);

// Positions of a table and of a field, found without regard to case.
std::size_t FindTable(const Description& d, const std::string& name);
std::size_t FindField(const TableSpec& t, const std::string& name);

} // namespace jetwrite
