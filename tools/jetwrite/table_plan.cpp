/*
 * Turns a description of tables into plans, and plans into table definitions and property chunks.
 * PlanTables first has PlanIndexes number the indexes and link the two sides of each enforced
 * relationship, then adds the columns, numbered by the field positions that the index slots
 * already hold. Links between tables are kept as positions in the vector of plans and in a plan's
 * logical list, so neither may be reordered afterwards. UserDefinition resolves those positions
 * into index and page numbers, which is why pages have to be assigned before its result is final.
 * TableProperties works from the description alone.
 */
#include "table_plan.h"

#include "text.h"

#include "jet/reader/format.h"

#include <map>
#include <optional>

namespace jetwrite {

namespace fmt = jet::format;

namespace {

constexpr uint8_t kPropText = fmt::kColText;
constexpr uint8_t kPropMemo = fmt::kColMemo;

// The types listed here have a stored code of their own; the rest pass through unchanged, cut to
// the low eight bits.
uint8_t StoredType(int16_t daoType) {
    switch (daoType) {
    case jet::kGuid:
        return fmt::kColGuid;
    case jet::kBigInt:
        return fmt::kColBigInt;
    case jet::kDecimal:
        return fmt::kColDecimal;
    case jet::kDateTimeExtended:
        return fmt::kColDateTimeExtended;
    case jet::kAttachment:
        return fmt::kColComplex;
    default:
        return static_cast<uint8_t>(daoType);
    }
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
    const bool text = f.type == jet::kText || f.type == jet::kMemo;
    if (text && f.unicodeCompression)
        c.extraFlags = fmt::kColExtraCompressedUnicode;
    // The sort order: the column's own when it has one (Access writes it on every column),
    // else the database's on text columns; a Decimal keeps its precision and scale there.
    const uint32_t version = text ? static_cast<uint32_t>(d.sortOrder) << 24 : 0;
    // Decimal is tested first, so a collating order on such a field is not read. Precision 18 with
    // scale 4 gives 0x0412; a text column with order 1033 under sort order 1 gives 0x01000409. A
    // non-text column's own order goes in with a zero top byte, and without one misc stays 0.
    if (f.type == jet::kDecimal)
        c.misc = static_cast<uint32_t>(f.precision) | (static_cast<uint32_t>(f.scale) << 8);
    else if (f.collatingOrder != 0)
        c.misc = static_cast<uint32_t>(f.collatingOrder & 0xFFFF) | version;
    else if (text)
        c.misc = static_cast<uint32_t>(d.collatingOrder & 0xFFFF) | version;
    // A Text size counts characters of two bytes: size 50 gives 100, or 101 when the column is
    // calculated.
    c.length = static_cast<uint16_t>(f.type == jet::kText ? 2 * f.size : f.size);
    // This has to come after the steps above, because it replaces both the length and the extra
    // flags: a calculated text column does not keep the compression flag.
    if (!f.expression.empty()) {
        // As Access stores them: every fixed-size result in 39 bytes (a 23-byte header and
        // room for 16), a Text result in one byte more than its characters take.
        c.extraFlags = fmt::kColExtCalculated;
        c.length = f.type == jet::kText ? static_cast<uint16_t>(2 * f.size + 1)
                                        : fmt::kCalculatedFixedLength;
    }
    return c;
}

// PlanIndexes also compares these flags to decide whether a foreign index can share a physical
// one, so a bit added here can split indexes that were shared.
uint8_t PhysicalFlags(const jet::Index& index) {
    return static_cast<uint8_t>(fmt::kIdxFlagJet4 | (index.unique ? fmt::kIdxFlagUnique : 0) |
                                (index.ignoreNulls ? fmt::kIdxFlagIgnoreNulls : 0) |
                                (index.required ? fmt::kIdxFlagRequired : 0));
}

// A slot takes the field's position as its column number, which holds only while PlanTables
// numbers columns by that same position.
std::vector<std::pair<uint16_t, bool>> Slots(const std::vector<IndexColumn>& columns) {
    std::vector<std::pair<uint16_t, bool>> slots;
    for (const IndexColumn& c : columns)
        slots.emplace_back(static_cast<uint16_t>(c.field), c.ascending);
    return slots;
}

} // namespace

// The first table whose folded name matches wins. A missing name throws, so callers can use the
// result as an index without a test.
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

namespace {

// Writes n in base 25 with B as the zero digit: 0 gives .rB, 24 gives .rZ and 25 gives .rCB. The
// loop body runs before its test, so 0 still gets a letter, and it stops at four letters.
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
// two entries together. libmdb pairs physical index i with the non-relationship logical
// entry numbered i, so normal and primary entries get 0..K-1 with the same physical
// number, and relationship entries the numbers from K on.
std::vector<TablePlan> PlanIndexes(const Description& d) {
    std::vector<TablePlan> plans(d.tables.size());
    // Logical entries described, per table, and the hidden primary-side entries.
    std::vector<std::vector<LogicalPlan>> hidden(d.tables.size());
    // Both ends are held as positions rather than pointers, since the lists they lead into are
    // still growing or not yet built.
    struct ForeignLink {
        std::size_t table, index, primaryTable, hiddenPosition;
    };
    std::vector<ForeignLink> links;
    // Per table: the logical entry of each described index.
    std::vector<std::map<std::size_t, std::size_t>> logicalOfDescribed(d.tables.size());
    // This pass must cover all tables before the next one starts. A table's hidden entries come
    // from relationships described in other tables, possibly later ones, and they are stored and
    // numbered ahead of its own foreign entries.
    for (std::size_t ti = 0; ti < d.tables.size(); ++ti) {
        const TableSpec& t = d.tables[ti];
        for (std::size_t ii = 0; ii < t.indexes.size(); ++ii) {
            const IndexDescription& item = t.indexes[ii];
            // A relationship that does not enforce referential integrity has no index entries.
            if (!item.references || !item.references->enforced)
                continue;
            const Reference& ref = *item.references;
            std::size_t pi = FindTable(d, ref.table);
            const TableSpec& p = d.tables[pi];
            std::vector<std::size_t> wanted;
            for (const std::string& f : ref.fields)
                wanted.push_back(FindField(p, f));
            // The primary side is the unique index on exactly the referenced columns.
            std::optional<std::size_t> match;
            // Columns are compared place by place in the order the reference names them, so a
            // reference to (a, b) is not met by a unique index on (b, a). Ascending or descending
            // plays no part, and the first match is taken.
            for (std::size_t pj = 0; pj < p.indexes.size() && !match; ++pj) {
                const IndexDescription& candidate = p.indexes[pj];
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
                throw DescriptionError("Index '" + t.name + "." + item.index.name + "': table '" +
                                       p.name + "' has no unique index on (" + list +
                                       "), which a relationship needs.");
            }
            LogicalPlan entry;
            // The size before the push is the entry's own position, so the names start again at
            // .rB for each primary table.
            entry.name = HiddenIndexName(hidden[pi].size());
            entry.type = fmt::kIndexTypeForeign;
            entry.relatedSide = fmt::kRelSidePrimary;
            // Only the table is known at this point; relatedEntry waits until the logical lists
            // are complete.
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
        // Say a table describes foreign, primary, foreign and unique indexes, both relationships
        // enforced, and has one hidden entry. The primary index gets 0 and the unique one 1, the
        // hidden entry 2, and the foreign ones 3 and 4. The stored order of those numbers is 2, 3,
        // 0, 4, 1, so an entry's number is not its position.
        for (std::size_t ii = 0; ii < t.indexes.size(); ++ii) {
            const IndexDescription& item = t.indexes[ii];
            if (item.index.foreign)
                continue;
            numberOfDescribed[ii] = next++;
            plan.physical.push_back({Slots(item.columns), 0, 0, PhysicalFlags(item.index), 0});
        }
        plan.hiddenCount = hidden[ti].size();
        for (LogicalPlan entry : hidden[ti]) {
            // Turns the described position into a physical number. The match is never a foreign
            // index, so this does not read one of the zeros left for those.
            entry.physical = numberOfDescribed[entry.physical];
            entry.number = next++;
            plan.logical.push_back(entry);
        }
        for (std::size_t ii = 0; ii < t.indexes.size(); ++ii) {
            const IndexDescription& item = t.indexes[ii];
            if (item.references && !item.references->enforced)
                continue;
            // Taken before the push, so it is the position the entry is about to get.
            logicalOfDescribed[ti][ii] = plan.logical.size();
            LogicalPlan entry;
            entry.name = item.index.name;
            if (!item.index.foreign) {
                entry.number = numberOfDescribed[ii];
                entry.physical = entry.number;
                entry.type = item.index.primary ? fmt::kIndexTypePrimary : fmt::kIndexTypeNormal;
            } else {
                entry.number = next++;
                entry.type = fmt::kIndexTypeForeign;
                entry.relatedSide = fmt::kRelSideForeign;
                entry.cascadeUpdates = item.references->cascadeUpdates ? 1 : 0;
                entry.cascadeDeletes = item.references->cascadeDeletes ? 1 : 0;
                // Share a physical index with the same columns and flags, else add one.
                PhysicalIndexDef wanted{Slots(item.columns), 0, 0, PhysicalFlags(item.index), 0};
                std::optional<uint32_t> shared;
                // Physical indexes added for earlier foreign entries are searched too, so two
                // relationships over the same columns can share one. A new one goes at the end,
                // from K on, which leaves the pairing of 0..K-1 intact.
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
        // The entry is there for every link, because both passes leave out the unenforced
        // relationships by the same test.
        std::size_t foreignEntry = logicalOfDescribed[link.table][link.index];
        LogicalPlan& f = plans[link.table].logical[foreignEntry];
        f.relatedTable = link.primaryTable;
        f.relatedEntry = link.hiddenPosition;
        // The position within the hidden list is also the position in the logical list, because
        // hidden entries were pushed first and in the same order. A table that refers to itself
        // works as well: both references lead into one list that no longer grows.
        LogicalPlan& h = plans[link.primaryTable].logical[link.hiddenPosition];
        h.relatedEntry = foreignEntry;
    }
    return plans;
}

} // namespace

std::vector<TablePlan> PlanTables(const Description& d) {
    std::vector<TablePlan> plans = PlanIndexes(d);
    for (std::size_t ti = 0; ti < d.tables.size(); ++ti) {
        const TableSpec& t = d.tables[ti];
        TablePlan& plan = plans[ti];
        // The field's position becomes the column number, matching what Slots stored.
        for (std::size_t fi = 0; fi < t.fields.size(); ++fi)
            plan.columns.push_back(UserColumn(t.fields[fi], static_cast<uint16_t>(fi), d));
        LayOutColumns(plan.columns);
        // The map is keyed by column number; its two page references stay zero until they are
        // assigned.
        for (const ColumnDef& c : plan.columns)
            if (c.longValue())
                plan.longValueMaps.push_back({c.number, 0, 0});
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
        // Other kinds of entry keep the defaults of LogicalIndexDef: related index 0xFFFFFFFF and
        // page 0.
        if (l.type == fmt::kIndexTypeForeign) {
            const TablePlan& other = plans[l.relatedTable];
            // The stored link is the other entry's number, not its position in the list, and the
            // two usually differ.
            e.relatedIndex = other.logical[l.relatedEntry].number;
            // A related table without pages yields 0, so a definition built before placement does
            // not yet carry the link.
            e.relatedTablePage = other.pages.empty() ? 0 : other.pages.front();
        }
        def.logical.push_back(e);
    }
    return def;
}

std::vector<PropertyChunk> TableProperties(const TableSpec& t) {
    std::vector<PropertyChunk> chunks;
    // The table's own chunk has an empty name and comes before those of the fields.
    if (!t.properties.empty())
        chunks.push_back({"", StoredProperties(t.properties)});
    for (const jet::Field& f : t.fields) {
        PropertyChunk chunk{f.name, {}};
        // An explicit property list replaces the derived ones entirely: the field's default value,
        // rules, expression and flags are then not read here.
        if (!f.properties.empty()) {
            chunk.properties = StoredProperties(f.properties);
            chunks.push_back(std::move(chunk));
            continue;
        }
        if (!f.defaultValue.empty())
            chunk.properties.push_back(TextProperty("DefaultValue", kPropMemo, f.defaultValue));
        if (!f.validationRule.empty())
            chunk.properties.push_back(TextProperty("ValidationRule", kPropMemo, f.validationRule));
        if (!f.validationText.empty())
            chunk.properties.push_back(TextProperty("ValidationText", kPropText, f.validationText));
        if (!f.expression.empty())
            chunk.properties.push_back(TextProperty("Expression", kPropMemo, f.expression));
        // The two flags are written only when true, and a field that ends up with no property gets
        // no chunk.
        if (f.required)
            chunk.properties.push_back(BooleanProperty("Required", true));
        if (f.allowZeroLength)
            chunk.properties.push_back(BooleanProperty("AllowZeroLength", true));
        if (!chunk.properties.empty())
            chunks.push_back(std::move(chunk));
    }
    return chunks;
}

} // namespace jetwrite
