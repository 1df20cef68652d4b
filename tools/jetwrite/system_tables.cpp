/*
 * Describes the four system tables as constants and collects their rows and index entries until
 * the file is complete. A SystemRows object is made for one table; each Add stores a row at once
 * but only remembers its index entries. Finish, called once after the last Add, writes the indexes
 * from them, then the usage maps and the table definition. The tables share one page of usage
 * maps, so the map rows named in the constants must not overlap.
 */
#include "system_tables.h"

#include "index_pages.h"

#include <set>

namespace jetwrite {

namespace fmt = jet::format;

// Index columns and long-value entries refer to a column by its number, not its place in this
// list: {1, 2} is ParentId and Name. The table uses map rows 0 to 17: 0 and 1 for its data pages,
// 2 to 15 in pairs for the seven long-value columns, 16 and 17 for the indexes. A logical index
// names its physical one by position, so "Id" with number 1 is the second index.
const SystemTable kObjects{
    "MSysObjects",
    kObjectsPage,
    0,
    {{"Connect", fmt::kColMemo, 9, 0, false},
     {"Database", fmt::kColMemo, 8, 0, false},
     {"DateCreate", fmt::kColDate, 4, 8, false},
     {"DateUpdate", fmt::kColDate, 5, 8, false},
     {"Flags", fmt::kColLong, 7, 4, false},
     {"ForeignName", fmt::kColText, 10, 510, false},
     {"Id", fmt::kColLong, 0, 4, false},
     {"Lv", fmt::kColOle, 13, 0, false},
     {"LvExtra", fmt::kColOle, 16, 0, false},
     {"LvModule", fmt::kColOle, 15, 0, false},
     {"LvProp", fmt::kColOle, 14, 0, false},
     {"Name", fmt::kColText, 2, 510, false},
     {"Owner", fmt::kColBinary, 6, 510, true},
     {"ParentId", fmt::kColLong, 1, 4, false},
     {"RmtInfoLong", fmt::kColOle, 12, 0, false},
     {"RmtInfoShort", fmt::kColBinary, 11, 510, false},
     {"Type", fmt::kColInteger, 3, 2, false}},
    {{{1, 2}, 16, kObjectsParentIdNameRoot, 0x81}, {{0}, 17, kObjectsIdRoot, 0x81}},
    {{"Id", 1, fmt::kIndexTypePrimary}, {"ParentIdName", 0, fmt::kIndexTypeNormal}},
    {{9, 4}, {8, 2}, {13, 8}, {16, 14}, {15, 12}, {14, 10}, {12, 6}}};

// Takes map rows 18 and 19 for data pages and 20 for the index.
const SystemTable kAces{"MSysACEs",
                        kAcesPage,
                        18,
                        {{"ACM", fmt::kColLong, 2, 4, false},
                         {"FInheritable", fmt::kColBoolean, 3, 1, false},
                         {"ObjectId", fmt::kColLong, 0, 4, false},
                         {"SID", fmt::kColBinary, 1, 510, true}},
                        {{{0}, 20, kAcesRoot, 0x88}},
                        {{"ObjectId", 0, fmt::kIndexTypeNormal}},
                        {}};

// The index covers ObjectId, Attribute and Order. Map rows 21 and 22 serve the data pages, 23 and
// 24 the long values of Expression (column 5), and 25 the index; row 23 must agree with
// kQueriesExpressionMapRow.
const SystemTable kQueries{"MSysQueries",
                           kQueriesPage,
                           21,
                           {{"Attribute", fmt::kColByte, 1, 1, false},
                            {"Expression", fmt::kColMemo, 5, 0, false},
                            {"Flag", fmt::kColInteger, 6, 2, false},
                            {"LvExtra", fmt::kColLong, 7, 4, false},
                            {"Name1", fmt::kColText, 3, 510, false},
                            {"Name2", fmt::kColText, 4, 510, false},
                            {"ObjectId", fmt::kColLong, 0, 4, false},
                            {"Order", fmt::kColBinary, 2, 510, false}},
                           {{{0, 1, 2}, 25, kQueriesRoot, 0x81}},
                           {{"ObjectIdAttribute", 0, fmt::kIndexTypePrimary}},
                           {{5, 23}}};

// The logical indexes stand in another order than the physical ones and are tied to them by
// number: szObject is number 1, the index on column 4. Map rows 26 to 30 are the last of the
// kSystemMapRows rows.
const SystemTable kRelationships{"MSysRelationships",
                                 kRelationshipsPage,
                                 26,
                                 {{"ccolumn", fmt::kColLong, 2, 4, false},
                                  {"grbit", fmt::kColLong, 1, 4, false},
                                  {"icolumn", fmt::kColLong, 3, 4, false},
                                  {"szColumn", fmt::kColText, 5, 510, false},
                                  {"szObject", fmt::kColText, 4, 510, false},
                                  {"szReferencedColumn", fmt::kColText, 7, 510, false},
                                  {"szReferencedObject", fmt::kColText, 6, 510, false},
                                  {"szRelationship", fmt::kColText, 0, 510, false}},
                                 {{{0}, 28, kRelationshipsRoots[0], 0x82},
                                  {{4}, 29, kRelationshipsRoots[1], 0x82},
                                  {{6}, 30, kRelationshipsRoots[2], 0x82}},
                                 {{"szObject", 1, fmt::kIndexTypeNormal},
                                  {"szReferencedObject", 2, fmt::kIndexTypeNormal},
                                  {"szRelationship", 0, fmt::kIndexTypeNormal}},
                                 {}};

uint32_t SystemMapPointer(uint16_t row) {
    // Row 10 on page 6 gives 6 * 256 + 10 = 1546.
    return RowPointer{kSystemMapPage, static_cast<uint8_t>(row)}.Packed();
}

namespace {

std::vector<ColumnDef> SystemColumns(const SystemTable& t) {
    std::vector<ColumnDef> columns;
    for (const SystemColumn& c : t.columns) {
        ColumnDef def;
        def.name = c.name;
        def.type = c.type;
        def.number = c.number;
        def.length = c.length;
        // Whatever is not text, binary, memo or OLE counts as fixed, including the boolean
        // FInheritable.
        bool fixed = c.type != fmt::kColText && c.type != fmt::kColBinary &&
                     c.type != fmt::kColMemo && c.type != fmt::kColOle;
        def.flags =
            static_cast<uint8_t>(fmt::kColFlagSystem | fmt::kColFlagUpdatable |
                                 (fixed ? fmt::kColFlagFixed : 0) | (c.opaqueBinary ? 0x20 : 0));
        def.misc = 0x0409;
        columns.push_back(def);
    }
    // Has to wait until number, type, length and flags are set for all columns, because positions
    // depend on the columns before.
    LayOutColumns(columns);
    return columns;
}

} // namespace

// Keeps a reference to the table, which must outlive this object. No data page is allocated before
// the first Add.
SystemRows::SystemRows(PageStore& store, const SystemTable& t)
    : table(t), columns(SystemColumns(t)), pages(store, t.page), keys(t.indexes.size()),
      entries(t.indexes.size()) {}

// indexKeys follows the order of table.indexes and must not be longer than it. The row is stored
// first because the index entries contain its address.
RowPointer SystemRows::Add(const std::vector<std::optional<Bytes>>& values,
                           const std::vector<Bytes>& indexKeys) {
    RowPointer at = pages.Add(BuildRow(columns, values));
    ++count;
    for (std::size_t i = 0; i < indexKeys.size(); ++i) {
        // The bare key is kept beside the entry because entries end in the row pointer and so
        // differ even where the keys are equal; they could not serve to count distinct keys.
        keys[i].push_back(indexKeys[i]);
        entries[i].push_back(IndexEntry(indexKeys[i], at));
    }
    return at;
}

// systemMaps must already have a slot for each map row of this table, as they are assigned by
// position.
void SystemRows::Finish(PageStore& store, std::vector<Bytes>& systemMaps) {
    TableDefinition def;
    def.system = true;
    def.rowCount = count;
    def.columns = columns;
    def.ownedMap = SystemMapPointer(table.ownedRow);
    def.freeMap = SystemMapPointer(table.ownedRow + 1);
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        const SystemIndex& si = table.indexes[i];
        // WriteIndex has to run first, since it returns the pages that the map lists, including
        // any it allocated beyond the fixed root.
        systemMaps[si.mapRow] =
            UsageMapRow(store, WriteIndex(store, si.root, table.page, entries[i]));
        PhysicalIndexDef p;
        for (uint16_t c : si.columns)
            p.columns.emplace_back(c, true);
        p.usageMap = SystemMapPointer(si.mapRow);
        p.rootPage = si.root;
        p.flags = si.flags;
        // Jet counts the distinct keys.
        p.keyCount = static_cast<uint32_t>(std::set<Bytes>(keys[i].begin(), keys[i].end()).size());
        def.physical.push_back(p);
    }
    for (const SystemLogical& l : table.logical) {
        LogicalIndexDef e;
        e.name = l.name;
        e.number = l.number;
        e.physical = l.number;
        e.type = l.type;
        def.logical.push_back(e);
    }
    // Only pointers are recorded here, to a pair of neighbouring rows per column; this function
    // does not fill those rows.
    for (auto [column, row] : table.longValueRows)
        def.longValueMaps.push_back({column, SystemMapPointer(row), SystemMapPointer(row + 1)});
    systemMaps[table.ownedRow] = UsageMapRow(store, pages.pages());
    // The free-space map lists the same pages as the owned map, so each data page is offered as
    // having room. Separate calls give each map its own bitmap pages if the pages span too far for
    // an inline map.
    systemMaps[table.ownedRow + 1] = UsageMapRow(store, pages.pages());
    // The definition must fit on this one page; otherwise WriteTableDefinition throws.
    WriteTableDefinition(store, {table.page}, BuildTableDefinition(def));
}

} // namespace jetwrite
