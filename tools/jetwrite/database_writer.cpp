#include "database_writer.h"

#include "index_pages.h"
#include "property_blob.h"
#include "rc4.h"
#include "table_definition.h"
#include "text.h"

#include "jet/format.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace jetwrite {

namespace fmt = jet::format;

namespace {

// Fixed places of Jet's layout for a new database.
constexpr uint32_t kGlobalMapPage = 1;
constexpr uint32_t kObjectsPage = fmt::kCatalogPage;
constexpr uint32_t kAcesPage = 3;
constexpr uint32_t kQueriesPage = 4;
constexpr uint32_t kRelationshipsPage = 5;
constexpr uint32_t kSystemMapPage = 6;
constexpr uint32_t kObjectsParentIdNameRoot = 7;
constexpr uint32_t kObjectsIdRoot = 8;
constexpr uint32_t kAcesRoot = 9;
constexpr uint32_t kQueriesRoot = 10;
constexpr uint32_t kRelationshipsRoots[3] = {11, 12, 13};
constexpr uint32_t kFirstFreePage = 14;

// MSysObjects Ids and parents.
constexpr int32_t kRootId = 0x0F000000;
constexpr int32_t kTablesId = 0x0F000001;
constexpr int32_t kDatabasesId = 0x0F000002;
constexpr int32_t kRelationshipsId = 0x0F000003;
constexpr int32_t kDatabaseObjectId = 0x10000000;
constexpr uint32_t kFirstSyntheticId = 0x80000000u;
constexpr uint32_t kJetSystemFlags = fmt::kObjectFlagsJetSystem;

// Owner and access-control SIDs, as Jet writes them in a new file.
const Bytes kSidSystem{0x06, 0xEA};
const Bytes kSidDatabase{0x07, 0xE8};
const Bytes kAceSids[3] = {{0x06, 0xED}, {0x07, 0xE8}, {0x06, 0xE8}};
constexpr uint32_t kNewObjectAcm = 1048575;

// MSysRelationships.grbit bits.
constexpr uint32_t kRelationCascadeUpdates = 0x100;
constexpr uint32_t kRelationCascadeDeletes = 0x1000;

// Property type codes.
constexpr uint8_t kPropText = fmt::kColText;
constexpr uint8_t kPropMemo = fmt::kColMemo;

// Header constants Jet writes and no reader interprets.
constexpr uint8_t kHeaderStart[] = {0x00, 0x01, 0x00, 0x00};
constexpr uint8_t kHeaderMaskedStart[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                          0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                          0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
constexpr std::size_t kHeaderUnknownOffset = 0x6A;
constexpr uint8_t kHeaderUnknown[] = {0xA6, 0x11, 0x00, 0x00};
constexpr std::size_t kHeaderSortVersionOffset = 0x71;
constexpr std::size_t kHeaderVersionTextOffset = 0x98;
constexpr uint8_t kHeaderVersionText[] = {0x54, 0x06, 0x00, 0x00, 0x34, 0x2E, 0x30, 0x00};
constexpr std::size_t kHeaderTableOffset = 0xE00;

// ---- values of row columns ----

Bytes LongValue(int64_t v) {
    ByteBuffer b;
    b.U32(static_cast<uint32_t>(v));
    return b.take();
}
Bytes IntegerValue(int16_t v) {
    ByteBuffer b;
    b.U16(static_cast<uint16_t>(v));
    return b.take();
}
Bytes DoubleValue(double v) {
    ByteBuffer b;
    b.F64(v);
    return b.take();
}
Bytes BigEndian32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// ---- the system tables ----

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
    uint32_t page;
    uint16_t ownedRow;
    std::vector<SystemColumn> columns; // entry order (alphabetical)
    std::vector<SystemIndex> indexes;
    std::vector<SystemLogical> logical;                       // stored order
    std::vector<std::pair<uint16_t, uint16_t>> longValueRows; // column, first map row
};

const SystemTable kObjects{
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

const SystemTable kAces{kAcesPage,
                        18,
                        {{"ACM", fmt::kColLong, 2, 4, false},
                         {"FInheritable", fmt::kColBoolean, 3, 1, false},
                         {"ObjectId", fmt::kColLong, 0, 4, false},
                         {"SID", fmt::kColBinary, 1, 510, true}},
                        {{{0}, 20, kAcesRoot, 0x88}},
                        {{"ObjectId", 0, fmt::kIndexTypeNormal}},
                        {}};

const SystemTable kQueries{kQueriesPage,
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

const SystemTable kRelationships{kRelationshipsPage,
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
    return RowPointer{kSystemMapPage, static_cast<uint8_t>(row)}.Packed();
}

std::vector<ColumnDef> SystemColumns(const SystemTable& t) {
    std::vector<ColumnDef> columns;
    for (const SystemColumn& c : t.columns) {
        ColumnDef def;
        def.name = c.name;
        def.type = c.type;
        def.number = c.number;
        def.length = c.length;
        bool fixed = c.type != fmt::kColText && c.type != fmt::kColBinary &&
                     c.type != fmt::kColMemo && c.type != fmt::kColOle;
        def.flags =
            static_cast<uint8_t>(fmt::kColFlagSystem | fmt::kColFlagUpdatable |
                                 (fixed ? fmt::kColFlagFixed : 0) | (c.opaqueBinary ? 0x20 : 0));
        def.misc = 0x0409;
        columns.push_back(def);
    }
    LayOutColumns(columns);
    return columns;
}

// The rows and index keys of one system table, gathered as the file is built.
struct SystemRows {
    const SystemTable& table;
    std::vector<ColumnDef> columns;
    DataPages pages;
    uint32_t count = 0;
    std::vector<std::vector<Bytes>> keys; // per physical index: key without row pointer
    std::vector<std::vector<Bytes>> entries;

    SystemRows(PageStore& store, const SystemTable& t)
        : table(t), columns(SystemColumns(t)), pages(store, t.page), keys(t.indexes.size()),
          entries(t.indexes.size()) {}

    RowPointer Add(const std::vector<std::optional<Bytes>>& values,
                   const std::vector<Bytes>& indexKeys) {
        RowPointer at = pages.Add(BuildRow(columns, values));
        ++count;
        for (std::size_t i = 0; i < indexKeys.size(); ++i) {
            keys[i].push_back(indexKeys[i]);
            entries[i].push_back(IndexEntry(indexKeys[i], at));
        }
        return at;
    }
};

std::optional<Bytes> TextValue(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    return Ucs2Bytes(*text);
}

// ---- user tables ----

uint8_t StoredType(int16_t daoType) {
    return daoType == jet::kGuid ? fmt::kColGuid : static_cast<uint8_t>(daoType);
}

ColumnDef UserColumn(const jet::Field& f, uint16_t number, const Description& d) {
    ColumnDef c;
    c.name = f.name;
    c.type = StoredType(f.type);
    c.number = number;
    c.number2 = number;
    bool fixed = f.attributes & jet::kFixedField;
    c.flags = static_cast<uint8_t>(fmt::kColFlagUpdatable | (fixed ? fmt::kColFlagFixed : 0));
    if (f.attributes & jet::kAutoIncrField)
        c.flags |= fmt::kColFlagAutoLong;
    if (f.attributes & jet::kHyperlinkField)
        c.flags |= fmt::kColFlagHyperlink;
    if (f.type == jet::kText || f.type == jet::kMemo) {
        c.extraFlags = 0x01; // compressed Unicode, Access's default
        c.misc = static_cast<uint32_t>(d.collatingOrder & 0xFFFF) |
                 (static_cast<uint32_t>(d.sortOrder) << 24);
    }
    c.length = static_cast<uint16_t>(f.type == jet::kText ? 2 * f.size : f.size);
    return c;
}

struct LogicalPlan {
    std::string name;
    uint8_t type = fmt::kIndexTypeNormal;
    uint32_t number = 0;
    uint32_t physical = 0;
    uint8_t relatedSide = 0;
    std::size_t relatedTable = 0;
    std::size_t relatedEntry = 0; // position in the related table's logical list
    uint8_t cascadeUpdates = 4;
    uint8_t cascadeDeletes = 4;
};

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

uint8_t PhysicalFlags(const jet::Index& index) {
    return static_cast<uint8_t>(fmt::kIdxFlagJet4 | (index.unique ? fmt::kIdxFlagUnique : 0) |
                                (index.ignoreNulls ? fmt::kIdxFlagIgnoreNulls : 0) |
                                (index.required ? fmt::kIdxFlagRequired : 0));
}

std::vector<std::pair<uint16_t, bool>> Slots(const std::vector<IndexColumn>& columns) {
    std::vector<std::pair<uint16_t, bool>> slots;
    for (const IndexColumn& c : columns)
        slots.emplace_back(static_cast<uint16_t>(c.field), c.ascending);
    return slots;
}

std::size_t FindTable(const Description& d, const std::string& name) {
    std::string folded = FoldCase(name);
    for (std::size_t i = 0; i < d.tables.size(); ++i)
        if (FoldCase(d.tables[i].name) == folded)
            return i;
    throw DescriptionError("Unknown table '" + name + "'.");
}

std::size_t FindField(const TableSpec& t, const std::string& name) {
    std::string folded = FoldCase(name);
    for (std::size_t i = 0; i < t.fields.size(); ++i)
        if (FoldCase(t.fields[i].name) == folded)
            return i;
    throw DescriptionError("Unknown field '" + t.name + "." + name + "'.");
}

std::string HiddenIndexName(std::size_t n) {
    // .rB, .rC, ... .rZ, then .rBA, .rBB, ...
    std::string suffix;
    std::size_t v = n;
    do {
        suffix.insert(suffix.begin(), static_cast<char>('B' + v % 25));
        v /= 25;
    } while (v > 0 && suffix.size() < 4);
    return ".r" + suffix;
}

// Numbers the logical and physical indexes of every table and ties each relationship's
// two entries together (see the numbering rules of the readers in BuildDatabase).
std::vector<TablePlan> PlanIndexes(const Description& d) {
    std::vector<TablePlan> plans(d.tables.size());
    // Logical entries described, per table, and the hidden primary-side entries.
    std::vector<std::vector<LogicalPlan>> hidden(d.tables.size());
    struct ForeignLink {
        std::size_t table, index, primaryTable, hiddenPosition;
    };
    std::vector<ForeignLink> links;
    for (std::size_t ti = 0; ti < d.tables.size(); ++ti) {
        const TableSpec& t = d.tables[ti];
        for (std::size_t ii = 0; ii < t.indexes.size(); ++ii) {
            const IndexSpec& spec = t.indexes[ii];
            if (!spec.references)
                continue;
            const Reference& ref = *spec.references;
            std::size_t pi = FindTable(d, ref.table);
            const TableSpec& p = d.tables[pi];
            std::vector<std::size_t> wanted;
            for (const std::string& f : ref.fields)
                wanted.push_back(FindField(p, f));
            // The primary side is the unique index on exactly the referenced columns.
            std::optional<std::size_t> match;
            for (std::size_t pj = 0; pj < p.indexes.size() && !match; ++pj) {
                const IndexSpec& candidate = p.indexes[pj];
                if (candidate.index.foreign || !candidate.index.unique ||
                    candidate.columns.size() != wanted.size())
                    continue;
                bool same = true;
                for (std::size_t k = 0; k < wanted.size(); ++k)
                    same = same && candidate.columns[k].field == wanted[k];
                if (same)
                    match = pj;
            }
            if (!match) {
                std::string list;
                for (const std::string& f : ref.fields)
                    list += (list.empty() ? "" : ", ") + f;
                throw DescriptionError("Index '" + t.name + "." + spec.index.name + "': table '" +
                                       p.name + "' has no unique index on (" + list +
                                       "), which a relationship needs.");
            }
            LogicalPlan entry;
            entry.name = HiddenIndexName(hidden[pi].size());
            entry.type = fmt::kIndexTypeForeign;
            entry.relatedSide = fmt::kRelSidePrimary;
            entry.relatedTable = ti;
            entry.cascadeUpdates = ref.cascadeUpdates ? 1 : 0;
            entry.cascadeDeletes = ref.cascadeDeletes ? 1 : 0;
            entry.physical = static_cast<uint32_t>(*match); // described position for now
            hidden[pi].push_back(entry);
            links.push_back({ti, ii, pi, hidden[pi].size() - 1});
        }
    }

    for (std::size_t ti = 0; ti < d.tables.size(); ++ti) {
        const TableSpec& t = d.tables[ti];
        TablePlan& plan = plans[ti];
        std::size_t total = hidden[ti].size() + t.indexes.size();
        if (total > kMaxIndexes)
            throw DescriptionError("Table '" + t.name + "' has " + std::to_string(total) +
                                   " indexes with those of its relationships; Jet allows at "
                                   "most 32.");
        // Normal and primary indexes: logical number = physical number = 0..K-1.
        std::vector<uint32_t> numberOfDescribed(t.indexes.size(), 0);
        uint32_t next = 0;
        for (std::size_t ii = 0; ii < t.indexes.size(); ++ii) {
            const IndexSpec& spec = t.indexes[ii];
            if (spec.index.foreign)
                continue;
            numberOfDescribed[ii] = next++;
            plan.physical.push_back({Slots(spec.columns), 0, 0, PhysicalFlags(spec.index), 0});
        }
        plan.hiddenCount = hidden[ti].size();
        for (LogicalPlan entry : hidden[ti]) {
            entry.physical = numberOfDescribed[entry.physical];
            entry.number = next++;
            plan.logical.push_back(entry);
        }
        for (std::size_t ii = 0; ii < t.indexes.size(); ++ii) {
            const IndexSpec& spec = t.indexes[ii];
            LogicalPlan entry;
            entry.name = spec.index.name;
            if (!spec.index.foreign) {
                entry.number = numberOfDescribed[ii];
                entry.physical = entry.number;
                entry.type = spec.index.primary ? fmt::kIndexTypePrimary : fmt::kIndexTypeNormal;
            } else {
                entry.number = next++;
                entry.type = fmt::kIndexTypeForeign;
                entry.relatedSide = fmt::kRelSideForeign;
                entry.cascadeUpdates = spec.references->cascadeUpdates ? 1 : 0;
                entry.cascadeDeletes = spec.references->cascadeDeletes ? 1 : 0;
                // Share a physical index with the same columns and flags, else add one.
                PhysicalIndexDef wanted{Slots(spec.columns), 0, 0, PhysicalFlags(spec.index), 0};
                std::optional<uint32_t> shared;
                for (std::size_t pi = 0; pi < plan.physical.size() && !shared; ++pi)
                    if (plan.physical[pi].columns == wanted.columns &&
                        plan.physical[pi].flags == wanted.flags)
                        shared = static_cast<uint32_t>(pi);
                if (!shared) {
                    shared = static_cast<uint32_t>(plan.physical.size());
                    plan.physical.push_back(wanted);
                }
                entry.physical = *shared;
            }
            plan.logical.push_back(entry);
        }
    }
    // Tie each relationship's foreign-side entry and hidden primary-side entry together.
    for (const ForeignLink& link : links) {
        std::size_t foreignEntry = plans[link.table].hiddenCount + link.index;
        LogicalPlan& f = plans[link.table].logical[foreignEntry];
        f.relatedTable = link.primaryTable;
        f.relatedEntry = link.hiddenPosition;
        LogicalPlan& h = plans[link.primaryTable].logical[link.hiddenPosition];
        h.relatedEntry = foreignEntry;
    }
    return plans;
}

TableDefinition UserDefinition(const TablePlan& plan, const std::vector<TablePlan>& plans) {
    TableDefinition def;
    def.columns = plan.columns;
    def.physical = plan.physical;
    def.ownedMap = plan.ownedMap;
    def.freeMap = plan.freeMap;
    def.longValueMaps = plan.longValueMaps;
    for (const LogicalPlan& l : plan.logical) {
        LogicalIndexDef e;
        e.name = l.name;
        e.number = l.number;
        e.physical = l.physical;
        e.type = l.type;
        e.relatedSide = l.relatedSide;
        e.cascadeUpdates = l.cascadeUpdates;
        e.cascadeDeletes = l.cascadeDeletes;
        if (l.type == fmt::kIndexTypeForeign) {
            const TablePlan& other = plans[l.relatedTable];
            e.relatedIndex = other.logical[l.relatedEntry].number;
            e.relatedTablePage = other.pages.empty() ? 0 : other.pages.front();
        }
        def.logical.push_back(e);
    }
    return def;
}

std::vector<PropertyChunk> FieldProperties(const TableSpec& t) {
    std::vector<PropertyChunk> chunks;
    for (const jet::Field& f : t.fields) {
        PropertyChunk chunk{f.name, {}};
        if (!f.defaultValue.empty())
            chunk.properties.push_back(TextProperty("DefaultValue", kPropMemo, f.defaultValue));
        if (!f.validationRule.empty())
            chunk.properties.push_back(TextProperty("ValidationRule", kPropMemo, f.validationRule));
        if (!f.validationText.empty())
            chunk.properties.push_back(TextProperty("ValidationText", kPropText, f.validationText));
        if (f.required)
            chunk.properties.push_back(BooleanProperty("Required", true));
        if (f.allowZeroLength)
            chunk.properties.push_back(BooleanProperty("AllowZeroLength", true));
        if (!chunk.properties.empty())
            chunks.push_back(std::move(chunk));
    }
    return chunks;
}

uint32_t QueryTypeFlags(const QuerySpec& q) {
    for (const QueryRowSpec& row : q.rows) {
        if (row.attribute != fmt::kQueryAttrType || !row.flag)
            continue;
        switch (*row.flag) {
        case 2:
            return 80; // make-table
        case 3:
            return 64; // append
        case 4:
            return 48; // update
        case 5:
            return 32; // delete
        case 6:
            return 16; // crosstab
        case 7:
            return 96; // data definition
        case 8:
            return 112; // pass-through
        case 9:
            return 128; // union
        default:
            return 0;
        }
    }
    return 0;
}

// ---- the header ----

void WriteHeader(PageStore& store, const Description& d) {
    ByteBuffer h(kPageSize);
    h.PutRaw(0, kHeaderStart);
    h.PutRaw(fmt::kHeaderSignatureOffset,
             std::span(reinterpret_cast<const uint8_t*>(fmt::kJetSignature.data()),
                       fmt::kJetSignature.size()));
    h.PutU8(fmt::kHeaderVersionOffset, fmt::kVersionJet4);
    h.PutRaw(fmt::kHeaderEncryptedOffset, kHeaderMaskedStart);
    h.PutU16(fmt::kCodePageOffset, d.codePage);
    h.PutU32(fmt::kDatabaseKeyOffset, 0);
    // The password as UCS-2, masked with the whole part of the creation date.
    Bytes password = Ucs2Bytes(d.password);
    password.resize(fmt::kJet4PasswordLength, 0);
    uint32_t mask = static_cast<uint32_t>(static_cast<int32_t>(d.creationDate));
    for (std::size_t i = 0; i < password.size(); ++i)
        password[i] ^= static_cast<uint8_t>(mask >> (8 * (i % 4)));
    h.PutRaw(fmt::kPasswordOffset, password);
    h.PutRaw(kHeaderUnknownOffset, kHeaderUnknown);
    h.PutU16(fmt::kJet4SortOrderOffset, static_cast<uint16_t>(d.collatingOrder));
    h.PutU8(kHeaderSortVersionOffset, d.sortOrder);
    h.PutF64(fmt::kJet4CreationDateOffset, d.creationDate);
    Bytes bytes = h.take();
    Rc4Apply(fmt::kHeaderKey, std::span(bytes).subspan(fmt::kHeaderEncryptedOffset,
                                                       fmt::kJet4HeaderEncryptedLength));
    std::copy(std::begin(kHeaderVersionText), std::end(kHeaderVersionText),
              bytes.begin() + kHeaderVersionTextOffset);
    bytes[kHeaderTableOffset] = 0x01;
    bytes[kHeaderTableOffset + 1] = 0x01;
    for (std::size_t i = kHeaderTableOffset + 2; i < kHeaderTableOffset + 512; i += 2)
        bytes[i + 1] = 0x01;
    auto page = store.At(0);
    std::copy(bytes.begin(), bytes.end(), page.begin());
}

void WriteGlobalMap(PageStore& store) {
    // Rows grow with the file: 5 bytes plus a bit per page, rounded up to 4 bytes.
    constexpr std::size_t kMaxInlineRow = 2000;
    std::size_t pages = store.count();
    std::size_t rowLength = std::max<std::size_t>(69, (5 + (pages + 7) / 8 + 3) / 4 * 4);
    Bytes row0;
    Bytes row1;
    if (rowLength <= kMaxInlineRow) {
        row0 = GlobalUsageMapRow(pages, rowLength - 5);
        row1 = Bytes(rowLength, 0);
    } else {
        // Too many pages for one inline row: a reference map without bitmap pages.
        row0 = Bytes(69, 0);
        row0[0] = 1;
        row1 = Bytes(69, 0);
    }
    DataPages global(store, 1, kGlobalMapPage);
    global.Add(row0);
    global.Add(row1);
}

} // namespace

PageStore BuildDatabase(const Description& d) {
    PageStore store;
    while (store.count() < kFirstFreePage)
        store.Allocate();

    // Indexes first: numbering depends on every relationship.
    std::vector<TablePlan> plans = PlanIndexes(d);

    // User tables: definition pages, empty index roots, usage maps.
    DataPages userMaps(store, 0);
    Bytes emptyMap = UsageMapRow(store, {});
    for (std::size_t ti = 0; ti < d.tables.size(); ++ti) {
        const TableSpec& t = d.tables[ti];
        TablePlan& plan = plans[ti];
        for (std::size_t fi = 0; fi < t.fields.size(); ++fi)
            plan.columns.push_back(UserColumn(t.fields[fi], static_cast<uint16_t>(fi), d));
        LayOutColumns(plan.columns);
        for (const ColumnDef& c : plan.columns)
            if (c.longValue())
                plan.longValueMaps.push_back({c.number, 0, 0});
        std::size_t length = BuildTableDefinition(UserDefinition(plan, plans)).size();
        for (std::size_t i = 0; i < TableDefinitionPages(length); ++i)
            plan.pages.push_back(store.Allocate());
        plan.ownedMap = userMaps.Add(emptyMap).Packed();
        plan.freeMap = userMaps.Add(emptyMap).Packed();
        for (PhysicalIndexDef& p : plan.physical) {
            p.rootPage = store.Allocate();
            WriteIndex(store, p.rootPage, plan.pages.front(), {});
            p.usageMap = userMaps.Add(UsageMapRow(store, {p.rootPage})).Packed();
        }
        for (LongValueMaps& m : plan.longValueMaps) {
            m.owned = userMaps.Add(emptyMap).Packed();
            m.free = userMaps.Add(emptyMap).Packed();
        }
    }
    for (const TablePlan& plan : plans)
        WriteTableDefinition(store, plan.pages, BuildTableDefinition(UserDefinition(plan, plans)));

    // MSysObjects, with the property blobs as long values.
    LongValues properties(store);
    SystemRows objects(store, kObjects);
    auto addObject = [&](int32_t id, int32_t parent, const std::string& name, int16_t type,
                         uint32_t flags, const Bytes& owner, const Bytes& blob) {
        std::vector<std::optional<Bytes>> v(17);
        v[0] = LongValue(id);
        v[1] = LongValue(parent);
        v[2] = Ucs2Bytes(name);
        v[3] = IntegerValue(type);
        v[4] = DoubleValue(d.creationDate);
        v[5] = DoubleValue(d.creationDate);
        v[6] = owner;
        v[7] = LongValue(flags);
        if (!blob.empty())
            v[14] = properties.Field(blob);
        Bytes parentName;
        AppendLongKey(parentName, parent);
        AppendTextKey(parentName, name);
        Bytes idKey;
        AppendLongKey(idKey, id);
        objects.Add(v, {parentName, idKey});
    };
    auto synthetic = [](uint32_t n) { return static_cast<int32_t>(kFirstSyntheticId + n); };
    addObject(kTablesId, kRootId, "Tables", fmt::kObjectTypeContainer, kJetSystemFlags, kSidSystem,
              {});
    addObject(kDatabasesId, kRootId, "Databases", fmt::kObjectTypeContainer, kJetSystemFlags,
              kSidSystem, {});
    addObject(kRelationshipsId, kRootId, "Relationships", fmt::kObjectTypeContainer,
              kJetSystemFlags, kSidSystem, {});
    Bytes databaseBlob =
        BuildPropertyBlob({{"",
                            {TextProperty("AccessVersion", kPropText, "08.50", false),
                             LongProperty("Build", 6620, false)}}});
    addObject(kDatabaseObjectId, kDatabasesId, "MSysDb", fmt::kObjectTypeDatabase, kJetSystemFlags,
              kSidDatabase, databaseBlob);
    for (const SystemTable* t : {&kObjects, &kAces, &kQueries, &kRelationships}) {
        static const char* const kNames[] = {"MSysObjects", "MSysACEs", "MSysQueries",
                                             "MSysRelationships"};
        addObject(static_cast<int32_t>(t->page), kTablesId, kNames[t->page - kObjectsPage],
                  fmt::kObjectTypeTable, kJetSystemFlags, kSidSystem, {});
    }
    std::vector<int32_t> aclObjects;
    for (std::size_t ti = 0; ti < d.tables.size(); ++ti) {
        const TableSpec& t = d.tables[ti];
        int32_t id = static_cast<int32_t>(plans[ti].pages.front());
        addObject(id, kTablesId, t.name, fmt::kObjectTypeTable, t.flags, kSidDatabase,
                  BuildPropertyBlob(FieldProperties(t)));
        aclObjects.push_back(id);
    }
    uint32_t nextSynthetic = 0;
    std::vector<int32_t> queryIds;
    for (const QuerySpec& q : d.queries) {
        int32_t id = synthetic(nextSynthetic++);
        addObject(id, kTablesId, q.name, fmt::kObjectTypeQuery, q.flags | QueryTypeFlags(q),
                  kSidDatabase, {});
        queryIds.push_back(id);
        aclObjects.push_back(id);
    }
    for (const TableSpec& t : d.tables)
        for (const IndexSpec& index : t.indexes)
            if (index.references) {
                int32_t id = synthetic(nextSynthetic++);
                addObject(id, kRelationshipsId, index.index.name, fmt::kObjectTypeRelationship, 0,
                          kSidDatabase, {});
                aclObjects.push_back(id);
            }

    // MSysACEs: Jet's own entries, then full rights for every new object.
    SystemRows aces(store, kAces);
    auto addAce = [&](int32_t object, const Bytes& sid, uint32_t acm, bool inheritable) {
        std::vector<std::optional<Bytes>> v(4);
        v[0] = LongValue(object);
        v[1] = sid;
        v[2] = LongValue(acm);
        v[3] = Bytes{static_cast<uint8_t>(inheritable ? 1 : 0)};
        Bytes key;
        AppendLongKey(key, object);
        aces.Add(v, {key});
    };
    const Bytes& s1 = kAceSids[0];
    const Bytes& s2 = kAceSids[1];
    const Bytes& s3 = kAceSids[2];
    addAce(2, s2, 393216, false);
    addAce(3, s2, 393216, false);
    addAce(4, s2, 393216, false);
    addAce(5, s2, 917504, false);
    addAce(kTablesId, s1, 983294, true);
    addAce(kTablesId, s2, 393217, false);
    addAce(kRelationshipsId, s1, 983294, true);
    addAce(kRelationshipsId, s2, 393217, false);
    addAce(kDatabasesId, s2, 393216, false);
    addAce(kDatabaseObjectId, s2, 393230, false);
    addAce(kDatabaseObjectId, s3, 14, false);
    addAce(4, s3, 20, false);
    addAce(5, s3, 20, false);
    addAce(2, s3, 20, false);
    addAce(kTablesId, s3, 1048319, true);
    addAce(kRelationshipsId, s3, 1048575, true);
    for (int32_t id : aclObjects)
        for (const Bytes& sid : kAceSids)
            addAce(id, sid, kNewObjectAcm, false);

    // MSysQueries: the rows exactly as described.
    LongValues expressions(store);
    SystemRows queries(store, kQueries);
    for (std::size_t qi = 0; qi < d.queries.size(); ++qi) {
        for (const QueryRowSpec& row : d.queries[qi].rows) {
            std::vector<std::optional<Bytes>> v(8);
            v[0] = LongValue(queryIds[qi]);
            v[1] = Bytes{row.attribute};
            std::optional<Bytes> order;
            if (row.order)
                order = BigEndian32(*row.order);
            v[2] = order;
            v[3] = TextValue(row.name1);
            v[4] = TextValue(row.name2);
            if (row.expression)
                v[5] = expressions.Field(MemoTextBytes(*row.expression));
            if (row.flag)
                v[6] = IntegerValue(*row.flag);
            Bytes key;
            AppendLongKey(key, queryIds[qi]);
            AppendByteKey(key, row.attribute);
            AppendBinaryKey(key, order);
            queries.Add(v, {key});
        }
    }

    // MSysRelationships: one row per column pair of every relationship.
    SystemRows relationships(store, kRelationships);
    for (const TableSpec& t : d.tables) {
        for (const IndexSpec& index : t.indexes) {
            if (!index.references)
                continue;
            const Reference& ref = *index.references;
            const TableSpec& primary = d.tables[FindTable(d, ref.table)];
            uint32_t grbit = (ref.cascadeUpdates ? kRelationCascadeUpdates : 0) |
                             (ref.cascadeDeletes ? kRelationCascadeDeletes : 0);
            for (std::size_t k = 0; k < index.columns.size(); ++k) {
                std::vector<std::optional<Bytes>> v(8);
                v[0] = Ucs2Bytes(index.index.name);
                v[1] = LongValue(grbit);
                v[2] = LongValue(static_cast<int64_t>(index.columns.size()));
                v[3] = LongValue(static_cast<int64_t>(k));
                v[4] = Ucs2Bytes(t.name);
                v[5] = Ucs2Bytes(t.fields[index.columns[k].field].name);
                v[6] = Ucs2Bytes(primary.name);
                v[7] = Ucs2Bytes(primary.fields[FindField(primary, ref.fields[k])].name);
                std::vector<Bytes> keys(3);
                AppendTextKey(keys[0], index.index.name);
                AppendTextKey(keys[1], t.name);
                AppendTextKey(keys[2], primary.name);
                relationships.Add(v, keys);
            }
        }
    }

    // System indexes, definitions and usage maps.
    std::vector<Bytes> systemMaps(31);
    auto mapOf = [&](const std::vector<uint32_t>& pages) { return UsageMapRow(store, pages); };
    for (SystemRows* rows : {&objects, &aces, &queries, &relationships}) {
        const SystemTable& t = rows->table;
        TableDefinition def;
        def.system = true;
        def.rowCount = rows->count;
        def.columns = rows->columns;
        def.ownedMap = SystemMapPointer(t.ownedRow);
        def.freeMap = SystemMapPointer(t.ownedRow + 1);
        for (std::size_t i = 0; i < t.indexes.size(); ++i) {
            const SystemIndex& si = t.indexes[i];
            std::vector<uint32_t> pages = WriteIndex(store, si.root, t.page, rows->entries[i]);
            systemMaps[si.mapRow] = mapOf(pages);
            PhysicalIndexDef p;
            for (uint16_t c : si.columns)
                p.columns.emplace_back(c, true);
            p.usageMap = SystemMapPointer(si.mapRow);
            p.rootPage = si.root;
            p.flags = si.flags;
            p.keyCount = static_cast<uint32_t>(
                std::set<Bytes>(rows->keys[i].begin(), rows->keys[i].end()).size());
            def.physical.push_back(p);
        }
        for (const SystemLogical& l : t.logical) {
            LogicalIndexDef e;
            e.name = l.name;
            e.number = l.number;
            e.physical = l.number;
            e.type = l.type;
            def.logical.push_back(e);
        }
        for (auto [column, row] : t.longValueRows)
            def.longValueMaps.push_back({column, SystemMapPointer(row), SystemMapPointer(row + 1)});
        systemMaps[t.ownedRow] = mapOf(rows->pages.pages());
        systemMaps[t.ownedRow + 1] = mapOf(rows->pages.pages());
        WriteTableDefinition(store, {t.page}, BuildTableDefinition(def));
    }
    systemMaps[10] = mapOf(properties.pages());
    systemMaps[11] = mapOf(properties.pages());
    systemMaps[23] = mapOf(expressions.pages());
    systemMaps[24] = mapOf(expressions.pages());
    DataPages systemMapPage(store, 0, kSystemMapPage);
    for (Bytes& row : systemMaps) {
        if (row.empty())
            row = emptyMap;
        systemMapPage.Add(row);
    }

    WriteGlobalMap(store);
    WriteHeader(store, d);
    return store;
}

void WriteDatabaseFile(const Description& description, const std::filesystem::path& path) {
    PageStore store = BuildDatabase(description);
    std::string temp = path.string() + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw std::runtime_error("Cannot write '" + path.string() + "': " + std::strerror(errno) +
                                 ".");
    ::fchmod(fd, 0644);
    ::close(fd);
    try {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        store.WriteTo(out);
        out.close();
        if (!out)
            throw std::runtime_error("Cannot write '" + path.string() + "'.");
        std::filesystem::rename(temp, path);
    } catch (const std::filesystem::filesystem_error& e) {
        std::filesystem::remove(temp);
        throw std::runtime_error("Cannot write '" + path.string() + "': " + e.code().message() +
                                 ".");
    } catch (...) {
        std::filesystem::remove(temp);
        throw;
    }
}

void WriteDatabaseFile(const nlohmann::json& description, const std::filesystem::path& path) {
    WriteDatabaseFile(ParseDescription(description), path);
}

void WriteDatabaseFileFromDescription(const std::filesystem::path& descriptionFile,
                                      const std::filesystem::path& path) {
    std::ifstream in(descriptionFile);
    if (!in)
        throw DescriptionError("Cannot read description '" + descriptionFile.string() + "'.");
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(in);
    } catch (const nlohmann::json::parse_error& e) {
        throw DescriptionError("Description '" + descriptionFile.string() +
                               "' is not valid JSON: " + e.what());
    }
    try {
        WriteDatabaseFile(json, path);
    } catch (const DescriptionError& e) {
        throw DescriptionError(descriptionFile.string() + ": " + e.what());
    }
}

} // namespace jetwrite
