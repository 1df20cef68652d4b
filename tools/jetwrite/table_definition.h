// Table definitions (TDEF) as Jet 4 stores them, and rows laid out by them.
#pragma once

#include "page_store.h"

#include <optional>
#include <string>
#include <vector>

namespace jetwrite {

struct ColumnDef {
    std::string name;
    uint8_t type = 0;    // stored type code
    uint16_t number = 0; // column number: null-mask bit and index slots
    uint8_t flags = 0;   // stored flag byte
    uint8_t extraFlags = 0;
    uint32_t misc = 0;    // sort order of text columns
    uint16_t length = 0;  // bytes
    uint16_t number2 = 0; // the repeated column number Access writes
    // Filled in by LayOutColumns.
    uint16_t varIndex = 0;
    uint16_t fixedOffset = 0;

    bool fixed() const { return flags & 0x01; }
    bool longValue() const { return type == 0x0B || type == 0x0C; }
};

struct PhysicalIndexDef {
    std::vector<std::pair<uint16_t, bool>> columns; // column number, ascending
    uint32_t usageMap = 0;                          // pg_row
    uint32_t rootPage = 0;
    uint8_t flags = 0;
    uint32_t keyCount = 0;
};

struct LogicalIndexDef {
    std::string name;
    uint32_t number = 0;
    uint32_t physical = 0;
    uint8_t relatedSide = 0;
    uint32_t relatedIndex = 0xFFFFFFFF;
    uint32_t relatedTablePage = 0;
    uint8_t cascadeUpdates = 4;
    uint8_t cascadeDeletes = 4;
    uint8_t type = 0;
};

struct LongValueMaps {
    uint16_t column = 0;
    uint32_t owned = 0; // pg_row
    uint32_t free = 0;
};

struct TableDefinition {
    bool system = false;
    uint32_t rowCount = 0;
    uint32_t ownedMap = 0; // pg_row
    uint32_t freeMap = 0;
    std::vector<ColumnDef> columns; // entry order
    std::vector<PhysicalIndexDef> physical;
    std::vector<LogicalIndexDef> logical;
    std::vector<LongValueMaps> longValueMaps;
};

// Sets the variable index and fixed offset of every column from the column numbers.
void LayOutColumns(std::vector<ColumnDef>& columns);
// The logical definition buffer, page header and end marker included.
Bytes BuildTableDefinition(const TableDefinition& table);
// How many pages a definition buffer of that length occupies.
std::size_t TableDefinitionPages(std::size_t length);
// Writes the buffer over the pages (first page, then continuations).
void WriteTableDefinition(PageStore& store, const std::vector<uint32_t>& pages,
                          const Bytes& buffer);

// A row of a table with these columns; values by column number, nullopt for null.
// A Boolean's value is one byte, 0 or 1.
Bytes BuildRow(const std::vector<ColumnDef>& columns,
               const std::vector<std::optional<Bytes>>& values);

} // namespace jetwrite
