/*
 * Holds the file in memory as zero-filled pages and packs rows, usage maps and long values into
 * them. A page's number is its position in the store and so in the file, and nothing reaches the
 * stream before WriteTo. Rows go through DataPages::Add, which takes a new page from the shared
 * PageStore when the current one is full; LongValues::Field stores larger values by the same path.
 * The usage-map functions return row bytes that the caller has to place on a page itself.
 */
#include "page_store.h"

#include <algorithm>
#include <stdexcept>

namespace jetwrite {

namespace {

constexpr std::size_t kDataHeader = 14;
// Row numbers must fit the uint8_t of RowPointer; 255 rows use 0 to 254.
constexpr std::size_t kMaxRowsPerPage = 255;
constexpr std::size_t kInlineMapBytes = 64;
constexpr std::size_t kInlineMapPages = kInlineMapBytes * 8;
constexpr uint8_t kMapInline = 0;
constexpr uint8_t kMapReference = 1;
constexpr std::size_t kReferenceSlots = 17;
constexpr uint8_t kPageUsageBitmap = 0x05;
// Four bytes of head leave 4092 bytes, so one bitmap page covers 32736 pages.
constexpr std::size_t kBitmapPageBits = (kPageSize - 4) * 8;
constexpr std::size_t kMaxInlineLongValue = 64;
// A chained row spends 4 bytes on the pointer to the next one, so a full chunk makes a row of
// exactly kMaxRowSize.
constexpr std::size_t kLongValueChunk = kMaxRowSize - 4;
// These flags occupy the top byte of the length word, which is why Field limits lengths to 24
// bits.
constexpr uint8_t kLongValueInline = 0x80;
constexpr uint8_t kLongValueSingle = 0x40;
constexpr uint8_t kLongValueChain = 0x00;

uint16_t U16At(std::span<const uint8_t> p, std::size_t at) {
    return static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
}
void SetU16(std::span<uint8_t> p, std::size_t at, uint16_t v) {
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
}
void SetU32(std::span<uint8_t> p, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

uint32_t PageStore::Allocate() {
    pages_.emplace_back();
    pages_.back().fill(0);
    return static_cast<uint32_t>(pages_.size() - 1);
}

void PageStore::WriteTo(std::ostream& out) const {
    for (const Page& page : pages_)
        out.write(reinterpret_cast<const char*>(page.data()), kPageSize);
}

DataPages::DataPages(PageStore& store, uint32_t owner, uint32_t firstPage)
    : store_(store), owner_(owner) {
    StartPage(firstPage);
}

// Relies on the page being zeroed: the row count at byte 12 is not written here and must read 0.
// Free space starts at 4096 - 14 = 4082 bytes.
void DataPages::StartPage(uint32_t page) {
    auto p = store_.At(page);
    p[0] = jet::format::kPageData;
    p[1] = 0x01;
    SetU16(p, 2, kPageSize - kDataHeader);
    SetU32(p, 4, owner_);
    pages_.push_back(page);
}

// Row data grows down from the page end while the table of row starts grows up from byte 14. A
// first row of 100 bytes starts at 3996 and leaves 4082 - 102 = 3980 bytes free; the second row
// then ends at 3996.
RowPointer DataPages::Add(std::span<const uint8_t> row) {
    if (row.empty() || row.size() > kMaxRowSize)
        throw std::logic_error("row size out of range");
    if (pages_.empty())
        StartPage(store_.Allocate());
    auto p = store_.At(pages_.back());
    uint16_t count = U16At(p, 12);
    // Each row costs 2 more bytes for its entry in the table of starts. Only the last page is
    // tried, so room left on earlier pages stays unused. A fresh page needs no second test, as the
    // largest row takes 4062 of its 4082 bytes.
    if (U16At(p, 2) < row.size() + 2 || count >= kMaxRowsPerPage) {
        StartPage(store_.Allocate());
        p = store_.At(pages_.back());
        count = 0;
    }
    // Rows lie back to back, so the start of the previous row is the end of this one.
    std::size_t end = count == 0 ? kPageSize : U16At(p, kDataHeader + 2 * (count - 1));
    std::size_t start = end - row.size();
    std::copy(row.begin(), row.end(), p.begin() + static_cast<std::ptrdiff_t>(start));
    SetU16(p, kDataHeader + 2 * count, static_cast<uint16_t>(start));
    SetU16(p, 12, static_cast<uint16_t>(count + 1));
    SetU16(p, 2, static_cast<uint16_t>(U16At(p, 2) - row.size() - 2));
    return {pages_.back(), static_cast<uint8_t>(count)};
}

Bytes UsageMapRow(PageStore& store, const std::vector<uint32_t>& pages) {
    ByteBuffer row;
    uint32_t low = pages.empty() ? 0 : *std::min_element(pages.begin(), pages.end());
    uint32_t high = pages.empty() ? 0 : *std::max_element(pages.begin(), pages.end());
    // An empty list gives low = high = 0 and thus an inline map with no bit set. Pages 600 to 700
    // start the map at 600, which puts page 603 in byte 0, bit 3. Inline and reference rows are
    // both 69 bytes long.
    if (high - low < kInlineMapPages) {
        // Jet starts the map at page 0 while that covers the pages.
        uint32_t start = high < kInlineMapPages ? 0 : low;
        Bytes bitmap(kInlineMapBytes, 0);
        for (uint32_t page : pages)
            bitmap[(page - start) / 8] |= static_cast<uint8_t>(1u << ((page - start) % 8));
        row.U8(kMapInline);
        row.U32(start);
        row.Raw(bitmap);
        return row.take();
    }
    row.U8(kMapReference);
    std::array<uint32_t, kReferenceSlots> mapPages{};
    for (uint32_t page : pages) {
        std::size_t slot = page / kBitmapPageBits;
        if (slot >= kReferenceSlots)
            throw std::length_error("database too large for a usage map");
        // Zero means that the slot has no bitmap page yet, so page 0 of the store must have been
        // allocated before. Slots without pages keep 0 in the row.
        if (mapPages[slot] == 0) {
            mapPages[slot] = store.Allocate();
            auto p = store.At(mapPages[slot]);
            p[0] = kPageUsageBitmap;
            p[1] = 0x01;
        }
        // Page 40000 falls in slot 1 with bit 7264, which is byte 4 + 908, bit 0.
        std::size_t bit = page % kBitmapPageBits;
        store.At(mapPages[slot])[4 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
    for (uint32_t mapPage : mapPages)
        row.U32(mapPage);
    return row.take();
}

Bytes GlobalUsageMapRow(std::size_t pageCount, std::size_t bitmapBytes) {
    ByteBuffer row;
    row.U8(kMapInline);
    row.U32(0);
    Bytes bitmap(bitmapBytes, 0);
    for (std::size_t page = pageCount; page < bitmapBytes * 8; ++page)
        bitmap[page / 8] |= static_cast<uint8_t>(1u << (page % 8));
    row.Raw(bitmap);
    return row.take();
}

// The field is a 12-byte head (length with flag, row pointer, zero), followed by the data itself
// only when that has at most 64 bytes. Up to 4060 bytes go into one row elsewhere, and longer
// values into a chain. Empty data takes the inline form with length 0.
Bytes LongValues::Field(std::span<const uint8_t> data) {
    ByteBuffer field;
    uint32_t length = static_cast<uint32_t>(data.size());
    if (length >= (1u << 24))
        throw std::length_error("long value too long");
    if (data.size() <= kMaxInlineLongValue) {
        field.U32(length | (uint32_t{kLongValueInline} << 24));
        field.U32(0);
        field.U32(0);
        field.Raw(data);
        return field.take();
    }
    if (data.size() <= kMaxRowSize) {
        RowPointer at = pages_.Add(data);
        field.U32(length | (uint32_t{kLongValueSingle} << 24));
        field.U32(at.Packed());
        field.U32(0);
        return field.take();
    }
    // A chain: each row holds the pointer to the next, then its chunk. Written from the
    // last chunk backwards so that every row knows its successor.
    std::size_t chunks = (data.size() + kLongValueChunk - 1) / kLongValueChunk;
    // Zero in the pointer marks the last row of the chain. For 10000 bytes there are 3 chunks,
    // added in the order 1888, 4056, 4056 bytes.
    uint32_t next = 0;
    for (std::size_t i = chunks; i-- > 0;) {
        std::size_t begin = i * kLongValueChunk;
        std::size_t end = std::min(data.size(), begin + kLongValueChunk);
        ByteBuffer row;
        row.U32(next);
        row.Raw(data.subspan(begin, end - begin));
        next = pages_.Add(row.bytes()).Packed();
    }
    // The length is that of the whole value, and the pointer left in next is that of the first
    // chunk, which was added last.
    field.U32(length | (uint32_t{kLongValueChain} << 24));
    field.U32(next);
    field.U32(0);
    return field.take();
}

} // namespace jetwrite
