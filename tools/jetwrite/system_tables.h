// The four system tables of a new database as Jet defines them, and the rows and index
// entries written to them.
#pragma once

#include "page_store.h"
#include "table_definition.h"

#include "jet/reader/format.h"

#include <optional>
#include <vector>

namespace jetwrite {

// Fixed places of Jet's layout for a new database.
inline constexpr uint32_t kGlobalMapPage = 1;
inline constexpr uint32_t kObjectsPage = jet::format::kCatalogPage;
inline constexpr uint32_t kAcesPage = 3;
inline constexpr uint32_t kQueriesPage = 4;
inline constexpr uint32_t kRelationshipsPage = 5;
inline constexpr uint32_t kSystemMapPage = 6; // usage maps of the system tables
inline constexpr std::size_t kSystemMapRows = 31;
inline constexpr uint32_t kObjectsParentIdNameRoot = 7;
inline constexpr uint32_t kObjectsIdRoot = 8;
inline constexpr uint32_t kAcesRoot = 9;
inline constexpr uint32_t kQueriesRoot = 10;
inline constexpr uint32_t kRelationshipsRoots[3] = {11, 12, 13};
inline constexpr uint32_t kFirstFreePage = 14;
// Rows of the system map page that list long-value pages.
inline constexpr uint16_t kObjectsLvPropMapRow = 10;
inline constexpr uint16_t kQueriesExpressionMapRow = 23;

struct SystemColumn {
    const char* name;
    uint8_t type;
    uint16_t number;
    uint16_t length;
    bool opaqueBinary; // Owner and SID carry flag 0x20 as well
};

struct SystemIndex {
    std::vector<uint16_t> columns;
    uint16_t mapRow;
    uint32_t root;
    uint8_t flags;
};

struct SystemLogical {
    const char* name;
    uint32_t number;
    uint8_t type;
};

struct SystemTable {
    const char* name;
    uint32_t page;
    uint16_t ownedRow;
    std::vector<SystemColumn> columns; // entry order (alphabetical)
    std::vector<SystemIndex> indexes;
    std::vector<SystemLogical> logical;                       // stored order
    std::vector<std::pair<uint16_t, uint16_t>> longValueRows; // column, first map row
};

extern const SystemTable kObjects;
extern const SystemTable kAces;
extern const SystemTable kQueries;
extern const SystemTable kRelationships;

// pg_row of a row of the system map page.
uint32_t SystemMapPointer(uint16_t row);

// The rows and index keys of one system table, gathered as the file is built.
struct SystemRows {
    const SystemTable& table;
    std::vector<ColumnDef> columns;
    DataPages pages;
    uint32_t count = 0;
    std::vector<std::vector<Bytes>> keys; // per physical index: key without row pointer
    std::vector<std::vector<Bytes>> entries;

    SystemRows(PageStore& store, const SystemTable& t);

    // Adds a row (values by column number) with its key for each index.
    RowPointer Add(const std::vector<std::optional<Bytes>>& values,
                   const std::vector<Bytes>& indexKeys);
    // Writes the indexes and the definition, and puts the usage maps of the table's data
    // and index pages into the rows of the system map page.
    void Finish(PageStore& store, std::vector<Bytes>& systemMaps);
};

} // namespace jetwrite
