/*
 * Walks a table's data pages and hands the wanted column values of each readable row to a
 * callback. Scan loads the definition page, copies the usage map, lets ReadColumns build the
 * column list and binds the wanted names to it. It then asks NextDataPage for page after page, and
 * CrackRow turns each row into fields_, from which the values are cut. The methods share buffer_:
 * its first half holds the definition or data page, its second half the page of a map, so a map
 * lookup does not disturb the page being worked on.
 */
#include "jet/reader/row_scan.h"

#include <algorithm>
#include <cstring>

namespace jet {

namespace {

// The low 13 bits of a row's entry are its offset in the page. An entry of 0x4F80 is a deleted row
// at 0x0F80, byte 3968.
constexpr uint16_t kOffsetMask = 0x1FFF;
constexpr uint16_t kDeletedRow = 0x4000;
constexpr uint8_t kPageData = 0x01;
constexpr uint8_t kPageTableDefinition = 0x02;
constexpr int kBooleanType = 0x01;
constexpr unsigned kMaxRowNumber = 1000;

// Offsets of the table definition and its column entries, by format.
struct Layout {
    std::size_t numVarCols, numCols, numRealIndexes, usageMap, freeMap, columnsStart;
    std::size_t realIndexEntry, columnEntry;
    std::size_t colNumber, colVarNumber, colFlags, colFixedOffset, colSize;
};
// The values are matched to Layout's members by position. A column entry, 18 or 25 bytes here,
// must fit the 32-byte array in ReadColumns.
constexpr Layout kJet3{23, 25, 31, 35, 39, 43, 8, 18, 1, 3, 13, 14, 16};
constexpr Layout kJet4{43, 45, 51, 55, 59, 63, 12, 25, 5, 7, 15, 21, 23};

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// ASCII letters without regard to case, up to the first NUL of either side (names are
// compared as C strings).
bool SameName(const std::string& stored, const std::string& wanted) {
    // Without a NUL, find gives npos, which is larger than any size, so the minimum is the whole
    // length.
    std::size_t end = std::min(stored.find('\0'), stored.size());
    if (end != wanted.size())
        return false;
    for (std::size_t i = 0; i < end; ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (fold(stored[i]) != fold(wanted[i]))
            return false;
    }
    return true;
}

} // namespace

RowScanner::RowScanner(bool jet3, PageReader readPage, NameDecoder decodeName)
    : jet3_(jet3), pageSize_(jet3 ? 2048 : 4096), rowCountOffset_(jet3 ? 8 : 12),
      readPage_(std::move(readPage)), decodeName_(std::move(decodeName)) {}

bool RowScanner::ReadPage(uint64_t page) {
    // Page 0 is always read again; any other page stays until another is read, even when
    // reading it failed.
    if (page != 0 && currentPage_ == page)
        return true;
    bool read = page <= UINT32_MAX && readPage_(static_cast<uint32_t>(page), buffer_.data());
    currentPage_ = static_cast<uint32_t>(page);
    return read;
}

// Leaves currentPage_ alone, since that describes the first half only, and reads anew on each
// call.
bool RowScanner::ReadAltPage(uint64_t page) {
    return page <= UINT32_MAX &&
           readPage_(static_cast<uint32_t>(page), buffer_.data() + kBufferSize);
}

// The low 8 bits of pgRow are the row and the rest is the page: 0x0503 is row 3 of page 5. Rows
// are packed downwards from the page end, so a row ends where the one before it starts, and row 0
// ends at the page end. A row of length 0 is accepted here and left to the caller.
bool RowScanner::FindAltRow(int32_t pgRow, std::size_t& start, std::size_t& length) {
    const uint32_t page = static_cast<uint32_t>(pgRow >> 8);
    const unsigned row = static_cast<uint32_t>(pgRow) & 0xFF;
    if (!ReadAltPage(page))
        return false;
    const uint8_t* alt = buffer_.data() + kBufferSize;
    const std::size_t begin = Get16(alt + rowCountOffset_ + 2 + row * 2) & kOffsetMask;
    const std::size_t next =
        row == 0 ? pageSize_ : Get16(alt + rowCountOffset_ + row * 2) & kOffsetMask;
    if (begin >= pageSize_ || begin > next || next > pageSize_)
        return false;
    start = begin;
    length = next - begin;
    return true;
}

// The cursor counts from the start of the page now in the first half, not from the start of the
// definition.
bool RowScanner::ReadDefinition(uint8_t* into, int& cursor, std::size_t length) {
    if (cursor < 0)
        return false;
    const int pageSize = static_cast<int>(pageSize_);
    // Bytes 4 to 7 give the next page of the chain, whose own data starts at byte 8. With
    // 4096-byte pages, cursor 4100 becomes 4100 - 4088 = 12 on the next page.
    while (cursor >= pageSize) {
        if (!ReadPage(U32(4)))
            return false;
        cursor -= pageSize - 8;
    }
    // A read that ends exactly at the page end comes through here too: cursor 4090 and length 6
    // copy 6 bytes, load the next page at once and leave the cursor at 8.
    while (static_cast<std::size_t>(cursor) + length >= pageSize_) {
        std::size_t piece = pageSize_ - static_cast<std::size_t>(cursor);
        if (into) {
            std::memcpy(into, buffer_.data() + cursor, piece);
            into += piece;
        }
        length -= piece;
        if (!ReadPage(U32(4)))
            return false;
        cursor = 8;
    }
    if (length && into)
        std::memcpy(into, buffer_.data() + cursor, length);
    cursor += static_cast<int>(length);
    // A null target gives false even though the cursor has moved; ReadColumns uses this for names
    // of size 0.
    return into != nullptr;
}

bool RowScanner::ReadColumns(uint32_t numRealIndexes, unsigned numColumns) {
    const Layout& layout = jet3_ ? kJet3 : kJet4;
    columns_.clear();
    columns_.reserve(numColumns);
    // Two real indexes in Jet 4 put the first column entry at 63 + 2 * 12 = 87. The sum is
    // unsigned and wraps for a huge count; if it comes out negative, ReadDefinition refuses it.
    int cursor = static_cast<int>(static_cast<uint32_t>(layout.columnsStart) +
                                  numRealIndexes * static_cast<uint32_t>(layout.realIndexEntry));
    std::array<uint8_t, 32> entry{};
    for (unsigned i = 0; i < numColumns; ++i) {
        if (!ReadDefinition(entry.data(), cursor, layout.columnEntry))
            return false;
        Column& column = columns_.emplace_back();
        column.type = entry[0];
        column.number = entry[layout.colNumber];
        column.varNumber = Get16(entry.data() + layout.colVarNumber);
        column.fixed = entry[layout.colFlags] & 0x01;
        column.fixedOffset = Get16(entry.data() + layout.colFixedOffset);
        column.size = column.type == kBooleanType ? 0 : Get16(entry.data() + layout.colSize);
    }
    Bytes name;
    // The names follow the last entry, in the order of the entries, so they must be read before
    // the sort. A column whose name cannot be read stays in the list with an empty name, because
    // CrackRow still has to count it.
    for (Column& column : columns_) {
        uint8_t sizeBytes[2] = {0, 0};
        ReadDefinition(sizeBytes, cursor, jet3_ ? 1 : 2);
        const std::size_t size = jet3_ ? sizeBytes[0] : Get16(sizeBytes);
        name.resize(size);
        if (ReadDefinition(size ? name.data() : nullptr, cursor, size))
            column.name = decodeName_(ByteView(name.data(), size));
    }
    // CrackRow counts fixed columns in this order. Columns with the same number keep their stored
    // order.
    std::stable_sort(columns_.begin(), columns_.end(),
                     [](const Column& a, const Column& b) { return a.number < b.number; });
    return true;
}

int32_t RowScanner::NextMapPage(uint32_t after) {
    const uint8_t* map = usageMap_.data();
    const std::size_t size = usageMap_.size();
    // Type 0 is a single bitmap after a 4-byte first page number. With first 100 and after 102 the
    // search starts at bit 3, page 103. When both are 0 it starts at bit 1, since a result of 0
    // means the end.
    if (map[0] == 0) {
        if (size < 5)
            return 0;
        const uint32_t first = static_cast<uint32_t>(map[1]) | static_cast<uint32_t>(map[2]) << 8 |
                               static_cast<uint32_t>(map[3]) << 16 |
                               static_cast<uint32_t>(map[4]) << 24;
        const uint64_t bits = static_cast<uint64_t>(size - 5) * 8;
        uint32_t i = after >= first ? after - first + 1 : 0;
        for (; i < bits; ++i)
            if (map[5 + i / 8] & (1 << (i % 8)))
                return static_cast<int32_t>(first + i);
        return 0;
    }
    // Type 1 lists the pages that hold the bitmaps, each with 4 bytes before its bits. A 4096-byte
    // page covers 4092 * 8 = 32736 pages, so after 40000 the search starts at index 1, bit 40001 -
    // 32736 = 7265.
    if (map[0] == 1) {
        const uint32_t bits = static_cast<uint32_t>((pageSize_ - 4) * 8);
        const uint32_t mapPages = static_cast<uint32_t>((size - 1) / 4);
        uint32_t index = (after + 1) / bits;
        uint32_t offset = (after + 1) % bits;
        for (; index < mapPages; ++index) {
            const uint8_t* entry = map + index * 4 + 1;
            const uint32_t mapPage =
                static_cast<uint32_t>(entry[0]) | static_cast<uint32_t>(entry[1]) << 8 |
                static_cast<uint32_t>(entry[2]) << 16 | static_cast<uint32_t>(entry[3]) << 24;
            // An empty entry keeps the offset for the next one, as libmdb's loop does.
            if (mapPage == 0)
                continue;
            if (!ReadAltPage(mapPage))
                return -1;
            const uint8_t* bitmap = buffer_.data() + kBufferSize + 4;
            for (uint32_t i = offset; i < bits; ++i)
                if (bitmap[i / 8] & (1 << (i % 8)))
                    return static_cast<int32_t>(index * bits + i);
            offset = 0;
        }
        return 0;
    }
    return -1;
}

// physicalPage_ carries the position from call to call. Following the map, it is the page read
// last; in the page-by-page loop it is one past that page. Pages of another kind or another table
// are passed over.
bool RowScanner::NextDataPage(uint32_t tdefPage) {
    auto ours = [&] { return buffer_[0] == kPageData && U32(4) == tdefPage; };
    for (;;) {
        int32_t next = NextMapPage(physicalPage_);
        if (next < 0)
            break; // an unknown map: every page is looked at instead
        if (next == 0)
            return false;
        // Each page the map gives lies past the one before, unless its page numbers wrap
        // round: then it gives the same page for ever (libmdb goes round and round), and
        // the scan ends there.
        if (static_cast<uint32_t>(next) <= physicalPage_)
            return false;
        if (!ReadPage(static_cast<uint32_t>(next)))
            return false;
        physicalPage_ = static_cast<uint32_t>(next);
        if (ours())
            return true;
    }
    // This ends at the first page that cannot be read, or when the page counter wraps round to 0.
    do {
        if (!ReadPage(physicalPage_++))
            return false;
    } while (!ours());
    return physicalPage_ != 0;
}

// A row starts with its column count and ends with the null mask. In front of the mask lie the
// variable-column count and then, running backwards, the offsets. rowEnd is the row's last byte,
// not one past it: with 10 columns and rowEnd 4095 the mask takes 2 bytes, 4094 and 4095.
bool RowScanner::CrackRow(std::size_t rowStart, std::size_t rowSize) {
    const unsigned rowEnd = static_cast<unsigned>(rowStart + rowSize - 1);
    const unsigned rowCols = jet3_ ? buffer_[rowStart] : U16(rowStart);
    const unsigned countSize = jet3_ ? 1 : 2;
    const unsigned maskSize = (rowCols + 7) / 8;
    // Keeps the unsigned subtractions below from going under zero.
    if (maskSize + (jet3_ ? 0 : 1) >= rowEnd)
        return false;
    const std::size_t nullMask = rowEnd - maskSize + 1;

    unsigned rowVarCols = 0;
    std::vector<unsigned>& offsets = offsets_;
    if (numVarColumns_ > 0) {
        rowVarCols = jet3_ ? buffer_[rowEnd - maskSize] : U16(rowEnd - maskSize - 1);
        // One offset more than there are columns, because the last column ends where the extra one
        // points.
        offsets.resize(rowVarCols + 1);
        if (jet3_) {
            const unsigned rowLength = rowEnd - static_cast<unsigned>(rowStart) + 1;
            // Jet 3 offsets are single bytes, so a longer row also stores jumps: the column
            // indexes from which another 256 is added. A row of 600 bytes has 599 / 256 = 2 of
            // them. If the first jump is 3, a stored 20 for column 3 means 276.
            unsigned jumps = (rowLength - 1) / 256;
            const unsigned columnPointer = rowEnd - maskSize - jumps - 1;
            // The last jump is a dummy when the offsets fit below it.
            if ((columnPointer - static_cast<unsigned>(rowStart) - rowVarCols) / 256 < jumps)
                --jumps;
            if (maskSize + jumps + 1 > rowEnd)
                return false;
            unsigned used = 0;
            for (unsigned i = 0; i <= rowVarCols; ++i) {
                while (used < jumps && i == buffer_[rowEnd - maskSize - used - 1])
                    ++used;
                // libmdb reads outside its buffer here; such a row is taken as unreadable.
                if (i > columnPointer || columnPointer - i >= buffer_.size())
                    return false;
                offsets[i] = buffer_[columnPointer - i] + used * 256;
            }
        } else {
            // The last offset is the lowest one read, so checking its place covers the whole loop.
            if (maskSize + 3 + rowVarCols * 2 + 2 > rowEnd)
                return false;
            for (unsigned i = 0; i <= rowVarCols; ++i)
                offsets[i] = U16(rowEnd - maskSize - 3 - i * 2);
        }
    }

    unsigned fixedFound = 0;
    const unsigned rowFixedCols = rowCols - rowVarCols;
    fields_.resize(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& column = columns_[i];
        Field& field = fields_[i];
        const unsigned byte = static_cast<unsigned>(column.number) / 8;
        const unsigned bit = static_cast<unsigned>(column.number) % 8;
        // A set bit means the column has a value. Column 10 is bit 2 of mask byte 1.
        field.null = !(buffer_[nullMask + byte] & (1 << bit));
        if (column.fixed && fixedFound < rowFixedCols) {
            // Fixed offsets count from behind the leading column count: offset 4 in a Jet 4 row at
            // 3000 is byte 3006. Variable offsets count from the row start itself.
            field.start = static_cast<int>(rowStart + column.fixedOffset + countSize);
            field.size = column.size;
            ++fixedFound;
        } else if (!column.fixed && column.varNumber < rowVarCols) {
            const unsigned start = offsets[column.varNumber];
            field.start = static_cast<int>(rowStart + start);
            // Offsets that run backwards give a negative size, which Scan's take turns into an
            // empty value.
            field.size = static_cast<int>(offsets[column.varNumber + 1] - start);
        } else {
            field.start = 0;
            field.size = 0;
            field.null = true;
        }
        // One field ending past the row drops the whole row. A negative end becomes a huge
        // unsigned number and is refused by the same test.
        const int32_t end = static_cast<int32_t>(static_cast<uint32_t>(field.start) +
                                                 static_cast<uint32_t>(field.size));
        if (static_cast<std::size_t>(static_cast<int64_t>(end)) > rowStart + rowSize)
            return false;
    }
    return true;
}

bool RowScanner::Scan(uint32_t tdefPage, const std::vector<std::string>& wanted,
                      const RowHandler& onRow) {
    const Layout& layout = jet3_ ? kJet3 : kJet4;
    if (!ReadPage(tdefPage) || buffer_[0] != kPageTableDefinition)
        return false;
    // All header values are taken now, because ReadColumns may replace this page with the next of
    // the chain.
    numVarColumns_ = U16(layout.numVarCols);
    const unsigned numColumns = U16(layout.numCols);
    const uint32_t numRealIndexes = U32(layout.numRealIndexes);
    const int32_t usageRow = static_cast<int32_t>(U32(layout.usageMap));
    const int32_t freeRow = static_cast<int32_t>(U32(layout.freeMap));

    std::size_t start = 0, length = 0;
    if (!FindAltRow(usageRow, start, length))
        return false;
    // libmdb cannot go on without the map's type byte.
    if (length == 0)
        return false;
    const uint8_t* alt = buffer_.data() + kBufferSize;
    // The map is copied because the next FindAltRow, and later NextMapPage, overwrite the half of
    // the buffer it lies in.
    usageMap_.assign(alt + start, alt + start + length);
    // The free map's row only has to be found; its contents are not used.
    if (!FindAltRow(freeRow, start, length))
        return false;
    if (!ReadColumns(numRealIndexes, numColumns))
        return false;

    // Each wanted name binds the first column of that name in column order; a Yes/No
    // column is never bound.
    std::vector<int> bound(wanted.size(), -1);
    for (std::size_t w = 0; w < wanted.size(); ++w)
        for (std::size_t c = 0; c < columns_.size(); ++c)
            if (columns_[c].type != kBooleanType && SameName(columns_[c].name, wanted[w])) {
                bound[w] = static_cast<int>(c);
                break;
            }

    std::vector<ByteView> values(wanted.size());
    auto take = [&](std::size_t rowStart, std::size_t rowSize) {
        if (!CrackRow(rowStart, rowSize))
            return;
        for (std::size_t w = 0; w < wanted.size(); ++w) {
            // The vector is reused from row to row, so the value of the row before must be cleared
            // first.
            values[w] = ByteView();
            if (bound[w] < 0)
                continue;
            const Field& field = fields_[static_cast<std::size_t>(bound[w])];
            if (field.null || field.size <= 0 || field.start < 0)
                continue;
            const std::size_t at = static_cast<std::size_t>(field.start);
            const std::size_t size = static_cast<std::size_t>(field.size);
            if (at > pageSize_ || size > pageSize_ - at)
                continue;
            values[w] = ByteView(buffer_.data() + at, size);
        }
        onRow(values);
    };

    physicalPage_ = 0;
    // A table without data pages is a success with no rows.
    if (!NextDataPage(tdefPage))
        return true;
    unsigned row = 0;
    for (;;) {
        if (row >= U16(rowCountOffset_)) {
            row = 0;
            if (!NextDataPage(tdefPage))
                return true;
        }
        const unsigned current = row++;
        // The limit also keeps the row table inside the page: the entry of row 1000 ends at byte
        // 2011 of a 2048-byte Jet 3 page.
        if (columns_.empty() || current > kMaxRowNumber)
            continue;
        const uint16_t stored = U16(rowCountOffset_ + 2 + current * 2);
        const std::size_t begin = stored & kOffsetMask;
        // The mask drops the flags, so a deleted row still marks where the row after it ends.
        const std::size_t next =
            current == 0 ? pageSize_ : U16(rowCountOffset_ + current * 2) & kOffsetMask;
        if (begin >= pageSize_ || begin > next || next > pageSize_ || next == begin)
            continue;
        if (stored & kDeletedRow)
            continue;
        take(begin, next - begin);
    }
}

} // namespace jet
