/*
 * Turns an assembled table-definition buffer into raw columns and indexes. After the fixed header
 * the sections follow one another without stored offsets, so ParseTableDef walks them with one
 * Cursor, and each must be consumed in full, and in this order, for the next to be found. Column
 * entries come before the column names, then physical indexes, logical indexes and the logical
 * index names. The first read that fails ends the parse with nullopt, and no partial table is
 * returned.
 */
#include "jet/reader/tdef.h"

namespace jet {

namespace {

class Cursor {
public:
    Cursor(ByteView buffer, std::size_t position) : buffer_(buffer), position_(position) {}

    // The position moves only when the whole length was available.
    std::optional<ByteView> take(std::size_t length) {
        auto view = buffer_.sub(position_, length);
        if (view)
            position_ += length;
        return view;
    }
    // A name: u16 byte length + UCS-2 (wide) or u8 length + code-page bytes.
    std::optional<std::string> name(bool wide, const TextDecoder& decode) {
        // The length counts bytes, not characters: a wide name of 5 characters has length 10.
        std::optional<std::size_t> length;
        if (wide) {
            if (auto l = buffer_.u16(position_))
                length = *l, position_ += 2;
        } else if (auto l = buffer_.u8(position_)) {
            length = *l, position_ += 1;
        }
        if (!length)
            return std::nullopt;
        auto bytes = take(*length);
        if (!bytes)
            return std::nullopt;
        return decode(*bytes);
    }

private:
    ByteView buffer_;
    std::size_t position_;
};

} // namespace

std::optional<RawTableDef> ParseTableDef(ByteView buffer, const format::TdefLayout& layout,
                                         const TextDecoder& decode) {
    auto tableType = buffer.u8(layout.tableType);
    auto numCols = buffer.u16(layout.numCols);
    auto numIndexes = buffer.u32(layout.numIndexes);
    auto numReal = buffer.u32(layout.numRealIndexes);
    if (!tableType || !numCols || !numIndexes || !numReal)
        return std::nullopt;
    // Every entry takes at least one byte, so a count larger than the buffer is damage.
    if (*numIndexes > buffer.size() || *numReal > buffer.size())
        return std::nullopt;

    RawTableDef table;
    table.tableType = *tableType;
    Cursor cursor(buffer, layout.firstEntry);
    // The per-index count entries are not needed, only stepped over. The widening to size_t comes
    // before the multiplication.
    if (!cursor.take(std::size_t(*numReal) * layout.realIndexCountEntry))
        return std::nullopt;

    table.columns.resize(*numCols);
    for (RawColumn& column : table.columns) {
        auto entry = cursor.take(layout.columnEntry);
        if (!entry)
            return std::nullopt;
        // The reads inside an entry are dereferenced unchecked, so each layout offset plus its
        // field's width must lie within the entry length just taken.
        column.type = *entry->u8(layout.colType);
        column.number = *entry->u16(layout.colNumber);
        column.flags = *entry->u8(layout.colFlags);
        column.length = *entry->u16(layout.colLength);
        column.precision = *entry->u8(layout.colPrecision);
        column.scale = *entry->u8(layout.colScale);
        if (layout.wideNames) {
            column.misc = *entry->u32(format::kJet4ColMisc);
            column.extraFlags = *entry->u8(format::kJet4ColExtraFlags);
        }
    }
    // The names form a list of their own in the order of the entries, hence a second pass over the
    // same columns.
    for (RawColumn& column : table.columns) {
        auto name = cursor.name(layout.wideNames, decode);
        if (!name)
            return std::nullopt;
        column.name = std::move(*name);
    }

    table.physicalIndexes.resize(*numReal);
    for (RawPhysicalIndex& index : table.physicalIndexes) {
        auto entry = cursor.take(layout.physicalIndexEntry);
        if (!entry)
            return std::nullopt;
        for (std::size_t slot = 0; slot < format::kIndexSlots; ++slot) {
            std::size_t at = layout.physIdxSlots + slot * format::kIndexSlotSize;
            uint16_t number = *entry->u16(at);
            // An unused slot is skipped, not taken as the end, so a used slot behind it still
            // counts and columns holds only the used ones.
            if (number == format::kUnusedSlot)
                continue;
            index.columns.push_back({number, *entry->u8(at + 2) == format::kSlotAscending});
        }
        index.flags = *entry->u8(layout.physIdxFlags);
    }

    table.logicalIndexes.resize(*numIndexes);
    for (RawLogicalIndex& index : table.logicalIndexes) {
        auto entry = cursor.take(layout.logicalIndexEntry);
        if (!entry)
            return std::nullopt;
        index.number = *entry->u32(layout.logIdxNumber);
        index.physical = *entry->u32(layout.logIdxPhysical);
        index.relSide = *entry->u8(layout.logIdxRelSide);
        index.type = *entry->u8(layout.logIdxType);
    }
    // As with the columns, the names start only after the last logical index entry.
    for (RawLogicalIndex& index : table.logicalIndexes) {
        auto name = cursor.name(layout.wideNames, decode);
        if (!name)
            return std::nullopt;
        index.name = std::move(*name);
    }
    return table;
}

} // namespace jet
