/*
 * Builds small Jet pages in memory and checks what the long value reader returns for them. A field
 * made by one helper carries a length, a storage flag and a pointer; the reader follows that
 * pointer through a page callback backed by a map, into rows laid out by another helper. Good
 * values must come back byte for byte, and malformed ones must give an empty result.
 */
#include "jet/reader/long_value.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using jettest::PutU16;
using jettest::PutU32;

// A Jet 4 data page holding the given rows (row 0 at the end of the page).
jet::Bytes DataPage(const std::vector<jet::Bytes>& rows) {
    // Rows are packed downwards from offset 4096, while their start offsets grow upwards from byte
    // 14, two bytes each, low byte first. No row end is stored: a row stops where the previous one
    // starts.
    jet::Bytes page(4096, 0);
    page[0] = 1;
    page[12] = static_cast<uint8_t>(rows.size());
    std::size_t end = page.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::size_t start = end - rows[i].size();
        std::copy(rows[i].begin(), rows[i].end(), page.begin() + start);
        page[14 + 2 * i] = start & 0xFF;
        page[15 + 2 * i] = static_cast<uint8_t>(start >> 8);
        end = start;
    }
    return page;
}

// The length must fit in 24 bits, because the storage flag shares its 32-bit word as the top byte.
// A pointer is the page number shifted left by 8, plus the row number.
jet::Bytes Field(uint32_t length, uint8_t storage, uint32_t pointer) {
    jet::Bytes field;
    PutU32(field, length | uint32_t(storage) << 24);
    PutU32(field, pointer);
    PutU32(field, 0);
    return field;
}

struct Pages {
    std::map<uint32_t, jet::Bytes> pages;
    // The callback captures this object by pointer, so the object must outlive it.
    jet::PageReader reader() {
        return [this](uint32_t n) -> std::optional<jet::Bytes> {
            auto it = pages.find(n);
            if (it == pages.end())
                return std::nullopt;
            return it->second;
        };
    }
};

TEST(LongValue, InlineSinglePageAndChain) {
    Pages pages;
    auto chained = [](uint32_t next, const std::string& data) {
        jet::Bytes row;
        PutU32(row, next);
        row.insert(row.end(), data.begin(), data.end());
        return row;
    };
    // The chain runs from page 5 row 1 to page 6 row 0 and back to page 5 row 2, where a next
    // pointer of 0 ends it. The pieces hold 7 + 6 + 5 = 18 bytes, the length given in the field
    // below.
    pages.pages[5] =
        DataPage({jet::Bytes{'a', 'b', 'c'}, chained(6 << 8, "Hello, "), chained(0, "world")});
    pages.pages[6] = DataPage({chained(5 << 8 | 2, "there ")});

    auto inlineField = Field(2, 0x80, 0);
    inlineField.push_back('o');
    inlineField.push_back('k');
    EXPECT_EQ(jet::ReadLongValue(jet::ByteView(inlineField), pages.reader(), false, 1 << 20),
              (jet::Bytes{'o', 'k'}));
    auto single = Field(3, 0x40, 5 << 8 | 0);
    EXPECT_EQ(jet::ReadLongValue(jet::ByteView(single), pages.reader(), false, 1 << 20),
              (jet::Bytes{'a', 'b', 'c'}));
    auto chain = Field(18, 0x00, 5 << 8 | 1);
    auto value = jet::ReadLongValue(jet::ByteView(chain), pages.reader(), false, 1 << 20);
    ASSERT_TRUE(value);
    EXPECT_EQ(std::string(value->begin(), value->end()), "Hello, there world");
}

TEST(LongValue, BadPointersLoopsAndOversizeAreRejected) {
    Pages pages;
    jet::Bytes loop;
    PutU32(loop, 7 << 8); // points at itself
    loop.push_back('x');
    pages.pages[7] = DataPage({loop});
    const struct {
        const char* what;
        jet::Bytes field;
    } cases[] = {
        {"chain that loops", Field(100, 0x00, 7 << 8)},
        {"missing page", Field(3, 0x40, 99 << 8)},
        {"row beyond the page's rows", Field(3, 0x40, 7 << 8 | 4)},
        {"longer than the limit", Field(0xFFFFFF, 0x40, 7 << 8)},
        {"field cut short", jet::Bytes{1, 2, 3}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(jet::ReadLongValue(jet::ByteView(c.field), pages.reader(), false, 1 << 20))
            << c.what;
}

TEST(LongValue, RowBoundsAreChecked) {
    auto page = DataPage({jet::Bytes(10, 1), jet::Bytes(5, 2)});
    using Bounds = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(jet::DataRowBounds(jet::ByteView(page), 0, false), Bounds(4086, 4096));
    EXPECT_EQ(jet::DataRowBounds(jet::ByteView(page), 1, false), Bounds(4081, 4086));
    EXPECT_FALSE(jet::DataRowBounds(jet::ByteView(page), 2, false));
    // The entry now reads 0x0FFF, so row 1 would run from 4095 back to 4086.
    page[16] = 0xFF; // row 1 starts after row 0's start
    page[17] = 0x0F;
    EXPECT_FALSE(jet::DataRowBounds(jet::ByteView(page), 1, false));
}

} // namespace
