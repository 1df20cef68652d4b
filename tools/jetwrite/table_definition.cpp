/*
 * Encodes table definitions and rows. LayOutColumns must run first, because BuildTableDefinition
 * and BuildRow both rely on the positions it assigns and have to agree on them.
 * BuildTableDefinition yields one continuous buffer; its length goes to TableDefinitionPages to
 * learn how many pages to provide, and WriteTableDefinition then splits the buffer over them.
 * BuildRow returns the bytes of a single row and leaves storing them to the caller.
 */
#include "table_definition.h"

#include "text.h"

#include <algorithm>
#include <stdexcept>

namespace jetwrite {

namespace fmt = jet::format;

namespace {

constexpr std::size_t kPageHeader = 8; // type, 01, free space, next page
constexpr uint8_t kBooleanType = fmt::kColBoolean;

// Sorts pointers and so leaves the columns in entry order; the pointers hold only while the vector
// is unchanged.
std::vector<const ColumnDef*> ByNumber(const std::vector<ColumnDef>& columns) {
    std::vector<const ColumnDef*> sorted;
    for (const ColumnDef& c : columns)
        sorted.push_back(&c);
    std::sort(sorted.begin(), sorted.end(),
              [](const ColumnDef* a, const ColumnDef* b) { return a->number < b->number; });
    return sorted;
}

void AppendName(ByteBuffer& out, const std::string& name) {
    Bytes ucs2 = Ucs2Bytes(name);
    out.U16(static_cast<uint16_t>(ucs2.size()));
    out.Raw(ucs2);
}

} // namespace

// Positions follow the column number, not the order in the vector. A fixed column gets as varIndex
// the number of variable columns before it. For Long, Text, Boolean, Long numbered 0 to 3,
// varIndex becomes 0, 0, 1, 1 and the two Longs get offsets 0 and 4. A boolean takes no room, as
// its value sits in the row's null mask.
void LayOutColumns(std::vector<ColumnDef>& columns) {
    std::vector<ColumnDef*> sorted;
    for (ColumnDef& c : columns)
        sorted.push_back(&c);
    std::sort(sorted.begin(), sorted.end(),
              [](const ColumnDef* a, const ColumnDef* b) { return a->number < b->number; });
    uint16_t variables = 0;
    uint16_t offset = 0;
    for (ColumnDef* c : sorted) {
        c->varIndex = variables;
        c->fixedOffset = 0;
        if (!c->fixed()) {
            ++variables;
        } else if (c->type != kBooleanType) {
            c->fixedOffset = offset;
            offset = static_cast<uint16_t>(offset + c->length);
        }
    }
}

Bytes BuildTableDefinition(const TableDefinition& t) {
    const fmt::TdefLayout& L = fmt::kJet4Tdef;
    ByteBuffer out;
    out.U8(fmt::kPageTableDefinition);
    out.U8(0x01);
    out.U16(0); // free space: set per page
    out.U32(0); // next page: set per page
    out.U32(0); // length: set below
    out.U32(fmt::kTdefMagic);
    out.PutU32(L.numRows, t.rowCount);
    out.PutU32(20, 0); // last autonumber value
    out.PutU8(24, 0x01);
    out.PutU8(L.tableType, t.system ? fmt::kTableTypeSystem : fmt::kTableTypeUser);
    uint16_t maxColumn = 0;
    uint16_t variables = 0;
    for (const ColumnDef& c : t.columns) {
        // This is the highest number plus one, which exceeds the column count when numbers have
        // gaps: 0, 1 and 4 give 5 for three columns.
        maxColumn = std::max<uint16_t>(maxColumn, static_cast<uint16_t>(c.number + 1));
        variables = static_cast<uint16_t>(variables + (c.fixed() ? 0 : 1));
    }
    out.PutU16(41, maxColumn);
    out.PutU16(L.numVarCols, variables);
    out.PutU16(L.numCols, static_cast<uint16_t>(t.columns.size()));
    out.PutU32(L.numIndexes, static_cast<uint32_t>(t.logical.size()));
    out.PutU32(L.numRealIndexes, static_cast<uint32_t>(t.physical.size()));
    out.PutU32(55, t.ownedMap);
    // The last field at a fixed offset; it ends at byte 62, and the blocks appended below follow
    // directly.
    out.PutU32(59, t.freeMap);

    // The blocks from here on carry no offsets, so a reader finds them by walking through them
    // with the counts stored above. Their order must not change, and each count must match the
    // entries written.
    for (const PhysicalIndexDef& p : t.physical) {
        out.U32(0);
        out.U32(p.keyCount);
        out.U32(0);
    }
    for (const ColumnDef& c : t.columns) {
        out.U8(c.type);
        out.U32(fmt::kTdefMagic);
        out.U16(c.number);
        out.U16(c.varIndex);
        out.U16(c.number2);
        out.U32(c.misc);
        out.U8(c.flags);
        out.U8(c.extraFlags);
        out.U32(0);
        out.U16(c.fixed() ? c.fixedOffset : 0);
        out.U16(c.length);
    }
    // Names are matched to the column entries by order alone, so both loops must run over the same
    // sequence.
    for (const ColumnDef& c : t.columns)
        AppendName(out, c.name);
    for (const PhysicalIndexDef& p : t.physical) {
        out.U32(fmt::kPhysicalIndexMagic);
        // All slots are written, used or not, which keeps the entries of physical indexes at one
        // size.
        for (std::size_t slot = 0; slot < fmt::kIndexSlots; ++slot) {
            if (slot < p.columns.size()) {
                out.U16(p.columns[slot].first);
                out.U8(p.columns[slot].second ? fmt::kSlotAscending : 0);
            } else {
                out.U16(fmt::kUnusedSlot);
                out.U8(0);
            }
        }
        out.U32(p.usageMap);
        out.U32(p.rootPage);
        out.U32(0);
        out.U8(p.flags);
        out.Zeros(5);
    }
    for (const LogicalIndexDef& l : t.logical) {
        out.U32(fmt::kTdefMagic);
        out.U32(l.number);
        out.U32(l.physical);
        out.U8(l.relatedSide);
        out.U32(l.relatedIndex);
        out.U32(l.relatedTablePage);
        out.U8(l.cascadeUpdates);
        out.U8(l.cascadeDeletes);
        out.U8(l.type);
        out.U32(0);
    }
    for (const LogicalIndexDef& l : t.logical)
        AppendName(out, l.name);
    for (const LongValueMaps& m : t.longValueMaps) {
        out.U16(m.column);
        out.U32(m.owned);
        out.U32(m.free);
    }
    // Ends the list of long-value maps, for which no count is stored.
    out.U16(0xFFFF);
    // Filled in last, when the size is known; it includes the 8-byte head of the first page.
    out.PutU32(8, static_cast<uint32_t>(out.size()));
    return out.take();
}

// The first page takes 4096 bytes of the buffer, which already contains its head; later pages need
// a head of their own and take 4088. A length of 4096 gives 1 page, 4097 gives 2, and 10000 gives
// 3.
std::size_t TableDefinitionPages(std::size_t length) {
    if (length <= kPageSize)
        return 1;
    const std::size_t rest = length - kPageSize;
    const std::size_t perPage = kPageSize - kPageHeader;
    return 1 + (rest + perPage - 1) / perPage;
}

void WriteTableDefinition(PageStore& store, const std::vector<uint32_t>& pages,
                          const Bytes& buffer) {
    // The caller allocates the pages, so the count is checked before anything is written.
    if (pages.size() != TableDefinitionPages(buffer.size()))
        throw std::logic_error("table definition page count");
    std::size_t pos = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto page = store.At(pages[i]);
        std::size_t chunk;
        if (i == 0) {
            chunk = std::min(buffer.size(), kPageSize);
            std::copy_n(buffer.begin(), chunk, page.begin());
        } else {
            chunk = std::min(buffer.size() - pos, kPageSize - kPageHeader);
            page[0] = fmt::kPageTableDefinition;
            page[1] = 0x01;
            std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(pos), chunk,
                        page.begin() + kPageHeader);
        }
        pos += chunk;
        bool last = i + 1 == pages.size();
        std::size_t used = i == 0 ? chunk : kPageHeader + chunk;
        uint16_t free = last ? static_cast<uint16_t>(kPageSize - used - kPageHeader) : 0;
        page[2] = static_cast<uint8_t>(free);
        page[3] = static_cast<uint8_t>(free >> 8);
        // The pages form a chain in the order of the vector and need not be neighbours; 0 ends the
        // chain.
        uint32_t next = last ? 0 : pages[i + 1];
        for (int b = 0; b < 4; ++b)
            page[fmt::kTdefNextPageOffset + b] = static_cast<uint8_t>(next >> (8 * b));
    }
}

// Lays out the column count, the fixed area, the variable data, the end of that data, the variable
// offsets, their count and the null mask. A Long and a Text of 4 bytes give 17 bytes: count 2, the
// Long at 2, the text at 6, end 10, offset 6, variable count 1, mask 0x03.
Bytes BuildRow(const std::vector<ColumnDef>& columns,
               const std::vector<std::optional<Bytes>>& values) {
    std::vector<const ColumnDef*> sorted = ByNumber(columns);
    // Taken from the highest number, so that the mask has a bit for each number even where there
    // are gaps.
    uint16_t columnCount = sorted.empty() ? 0 : static_cast<uint16_t>(sorted.back()->number + 1);
    std::size_t fixedArea = 0;
    std::vector<const ColumnDef*> variable;
    for (const ColumnDef* c : sorted) {
        if (!c->fixed())
            variable.push_back(c);
        else if (c->type != kBooleanType)
            fixedArea = std::max<std::size_t>(fixedArea, c->fixedOffset + c->length);
    }
    auto value = [&](const ColumnDef* c) -> const std::optional<Bytes>& {
        // Values are looked up by column number, not by place in columns; a vector too short for
        // the number makes at() throw.
        return values.at(c->number);
    };

    ByteBuffer row;
    row.U16(columnCount);
    row.Zeros(fixedArea);
    Bytes nullMask((columnCount + 7) / 8, 0);
    // A set bit means that a value is present. For a boolean the bit is the value itself, so null
    // and false look the same. A null fixed column keeps the zeros already in its area.
    for (const ColumnDef* c : sorted) {
        const std::optional<Bytes>& v = value(c);
        if (!v)
            continue;
        bool bit = true;
        if (c->type == kBooleanType) {
            bit = !v->empty() && (*v)[0] != 0;
        } else if (c->fixed()) {
            if (v->size() != c->length)
                throw std::logic_error("fixed value of wrong size for column " + c->name);
            row.PutRaw(2 + c->fixedOffset, *v);
        }
        if (bit)
            nullMask[c->number / 8] |= static_cast<uint8_t>(1u << (c->number % 8));
    }
    std::vector<uint16_t> offsets;
    for (const ColumnDef* c : variable) {
        // Recorded for null columns too, so that each variable column has an offset. Null and
        // empty values both have zero length, and only the mask tells them apart.
        offsets.push_back(static_cast<uint16_t>(row.size()));
        if (const std::optional<Bytes>& v = value(c))
            row.Raw(*v);
    }
    // Without variable columns the whole block is dropped, even its count. Offsets go in reverse,
    // last column first, directly after the end of the data.
    if (!variable.empty()) {
        uint16_t eod = static_cast<uint16_t>(row.size());
        row.U16(eod);
        for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
            row.U16(*it);
        row.U16(static_cast<uint16_t>(variable.size()));
    }
    row.Raw(nullMask);
    return row.take();
}

} // namespace jetwrite
