// The pages of the file being written, and the structures spread over them: data pages
// with their rows, usage maps, and long values.
#pragma once

#include "byte_buffer.h"

#include "jet/reader/format.h"

#include <array>
#include <deque>
#include <ostream>
#include <span>

namespace jetwrite {

inline constexpr std::size_t kPageSize = jet::format::kJet4PageSize;
using Page = std::array<uint8_t, kPageSize>;

// Where a row lives: its page and its number on that page.
struct RowPointer {
    uint32_t page = 0;
    uint8_t row = 0;

    uint32_t Packed() const { return (page << 8) | row; }
};

class PageStore {
public:
    uint32_t Allocate();
    std::span<uint8_t, kPageSize> At(uint32_t page) { return pages_.at(page); }
    std::size_t count() const { return pages_.size(); }
    void WriteTo(std::ostream& out) const;

private:
    std::deque<Page> pages_;
};

// Largest row a data page takes.
inline constexpr std::size_t kMaxRowSize = 4060;
// Owner field of long-value pages: "LVAL".
inline constexpr uint32_t kLongValueOwner = 0x4C41564C;

// Rows of one owner, packed onto data pages allocated as they fill.
class DataPages {
public:
    DataPages(PageStore& store, uint32_t owner) : store_(store), owner_(owner) {}
    // Starts with a page allocated earlier (a fixed place in the layout).
    DataPages(PageStore& store, uint32_t owner, uint32_t firstPage);

    RowPointer Add(std::span<const uint8_t> row);
    const std::vector<uint32_t>& pages() const { return pages_; }

private:
    void StartPage(uint32_t page);

    PageStore& store_;
    uint32_t owner_;
    std::vector<uint32_t> pages_;
};

// A usage-map row listing the pages: inline when they span fewer than 512 pages, else a
// reference map whose bitmap pages are allocated in the store.
Bytes UsageMapRow(PageStore& store, const std::vector<uint32_t>& pages);
// An inline map starting at page 0 with room for bitmapBytes; pages beyond the given
// count are marked (1 = free, as the global map wants).
Bytes GlobalUsageMapRow(std::size_t pageCount, std::size_t bitmapBytes);

// Long values (Memo, OLE) of one column: the field stored in the row, with the data
// inline or on long-value pages of this writer.
class LongValues {
public:
    explicit LongValues(PageStore& store) : pages_(store, kLongValueOwner) {}
    Bytes Field(std::span<const uint8_t> data);
    const std::vector<uint32_t>& pages() const { return pages_.pages(); }

private:
    DataPages pages_;
};

} // namespace jetwrite
