// The byte-level pieces of the writer, checked against values taken from Jet-written
// files: the header mask, the password mask, index keys, and the system tables'
// definitions of a fresh database.
#include "database_writer.h"
#include "index_pages.h"
#include "jet/reader/header.h"

#include "jet/reader/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace jetwrite {
namespace {

namespace fmt = jet::format;

// Reads two digits per byte and steps over single blanks between the pairs, so "7F 6D" gives
// {0x7F, 0x6D}. A lone digit at the end is dropped by the loop condition.
Bytes Hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

Bytes Repeat(const std::string& hex, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += hex;
    return Hex(all);
}

// The left side is taken by value, so the bytes of a temporary Hex result are extended and handed
// on.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Encrypting zeros yields the keystream itself, because RC4 XORs it onto the data.
TEST(JetwriteFormatTest, HeaderKeystreamIsJets) {
    Bytes data(32, 0);
    jet::Rc4(fmt::kHeaderKey, sizeof fmt::kHeaderKey, data.data(), data.size());
    EXPECT_EQ(data, Hex("b56f03626108c255eba96772433f009c7a9f90ff809a31c579baed30bcdfcc9d"));
}

// Builds the database in memory and works on a copy of page 0. RC4 is its own inverse, so applying
// the key again removes the mask; the bytes before the encrypted offset are plain and stay
// untouched.
Bytes UnmaskedHeader(const Description& d) {
    PageStore store = BuildDatabase(d);
    auto page = store.At(0);
    Bytes header(page.begin(), page.end());
    jet::Rc4(fmt::kHeaderKey, sizeof fmt::kHeaderKey, header.data() + fmt::kHeaderEncryptedOffset,
             fmt::kJet4HeaderEncryptedLength);
    return header;
}

// Stored password areas of real files (after the header mask is removed).
TEST(JetwriteFormatTest, PasswordIsMaskedWithTheCreationDate) {
    // The password is UTF-16LE, padded with zeros to 40 bytes and XORed with the whole days of the
    // date as a repeated four-byte little-endian number. 44568 is 0xAE18, giving the mask 18 AE 00
    // 00: 'p' (70 00) becomes 68 AE, while 'a' (61 00) meets the zero half and stays 61 00. An
    // empty password therefore shows the bare mask ten times.
    struct Case {
        std::string password;
        double date;
        Bytes stored;
    } cases[] = {
        {"password", 44568.67692172454,
         Hex("68ae6100 6bae7300 6fae6f00 6aae6400") + Repeat("18ae0000", 6)},
        {"ucanaccess", 41171.71799961806,
         Hex("a6a06300 b2a06e00 b2a06300 b0a06500 a0a07300") + Repeat("d3a00000", 5)},
        {"", 44568.68087989583, Repeat("18ae0000", 10)},
    };
    for (const Case& c : cases) {
        Description d;
        d.password = c.password;
        d.creationDate = c.date;
        Bytes header = UnmaskedHeader(d);
        Bytes area(header.begin() + fmt::kPasswordOffset,
                   header.begin() + fmt::kPasswordOffset + fmt::kJet4PasswordLength);
        EXPECT_EQ(area, c.stored) << c.password;
    }
}

TEST(JetwriteFormatTest, HeaderCarriesVersionSortOrderAndCodePage) {
    Description d;
    d.collatingOrder = 1053;
    d.codePage = 1252;
    Bytes header = UnmaskedHeader(d);
    EXPECT_EQ(header[fmt::kHeaderPageTypeOffset], 0);
    EXPECT_EQ(header[fmt::kHeaderVersionOffset], fmt::kVersionJet4);
    // Two-byte values are little-endian: 1053 is 0x041D, stored as 1D 04.
    EXPECT_EQ(header[fmt::kJet4SortOrderOffset] | header[fmt::kJet4SortOrderOffset + 1] << 8, 1053);
    EXPECT_EQ(header[fmt::kCodePageOffset] | header[fmt::kCodePageOffset + 1] << 8, 1252);
    EXPECT_EQ(std::string(header.begin() + 4, header.begin() + 20), fmt::kJetSignature);
}

// Keys as they appear in the system indexes of Jet-written files.
TEST(JetwriteFormatTest, IndexKeys) {
    auto text = [](const char* s) {
        Bytes k;
        AppendTextKey(k, std::string(s));
        return k;
    };
    auto number = [](int32_t v) {
        Bytes k;
        AppendLongKey(k, v);
        return k;
    };
    Bytes order;
    AppendBinaryKey(order, Bytes{0, 0, 0, 1});
    Bytes null;
    AppendTextKey(null, std::nullopt);
    // Keys are compared as plain bytes, so the encoding has to carry the order. A long is written
    // big-endian with its sign bit flipped: 2 becomes 80 00 00 02 and INT32_MIN becomes 00 00 00
    // 00, the smallest. The null key is a single 00, which sorts before the 7F that starts the
    // other keys.
    struct Case {
        Bytes key;
        Bytes expected;
    } cases[] = {
        {text("Tables"), Hex("7F 6D 4A 4C 5E 51 6B 01 00")},
        {text("T"), Hex("7F 6D 01 00")},
        {text("t  "), Hex("7F 6D 01 00")}, // case and trailing blanks do not count
        {text("MSysDb"), Hex("7F 60 6B 76 6B 4F 4C 01 00")},
        {text("Umsätze"), Hex("7f 6f 60 6b 4a 6d 78 51 01 02 02 02 13 00")},
        {text("Größe"), Hex("7f 55 69 64 6b 6b 51 01 02 02 13 00")},
        {text("O'Brien"), Hex("7f 64 4c 69 59 51 62 01 01 01 01 80 0b 06 80 00")},
        {text("Semi-final"), Hex("7f 6b 51 60 59 53 59 62 4a 5e 01 01 01 01 80 17 06 82 00")},
        {text("Café-Bar's"),
         Hex("7f 4d 4a 53 51 4c 4a 69 6b 01 02 02 02 0e 01 01 01 80 17 06 82 80 23 06 80 00")},
        {number(2), Hex("7F 80 00 00 02")},
        {number(0x0F000000), Hex("7F 8F 00 00 00")},
        {number(INT32_MIN), Hex("7F 00 00 00 00")},
        {order, Hex("7F 00 00 00 01 00 00 00 00 04")},
        {null, Hex("00")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key, c.expected);
    // The row's address follows the key: page 17 as three big-endian bytes, 00 00 11, then row 8
    // as one byte.
    EXPECT_EQ(IndexEntry(text("T"), {17, 8}), Hex("7F 6D 01 00 00 00 11 08"));
}

// The entries of an index page, split where its bitmap marks their ends.
std::vector<Bytes> PageEntries(std::span<const uint8_t> page) {
    // Bit n of the bitmap at offset 27 says that an entry ends n bytes after offset 480, where the
    // entries begin. Two entries of nine bytes set bits 9 and 18, giving the ranges 0 to 9 and 9
    // to 18. Bit 0 is skipped, since it could end nothing but an empty entry.
    std::vector<Bytes> entries;
    std::size_t start = 0;
    for (std::size_t bit = 1; bit < (480 - 27) * 8; ++bit) {
        if (page[27 + bit / 8] & (1u << (bit % 8))) {
            entries.emplace_back(page.begin() + 480 + start, page.begin() + 480 + bit);
            start = bit;
        }
    }
    return entries;
}

// Little-endian, unlike the child pages in node entries. The top byte is made unsigned before the
// shift so that it cannot run into the sign bit of an int.
uint32_t U32At(std::span<const uint8_t> page, std::size_t at) {
    return page[at] | page[at + 1] << 8 | page[at + 2] << 16 | uint32_t(page[at + 3]) << 24;
}

// Collects the leaf entries below a page in key order: a node lists every child but the
// last with the child's last entry and its page (big-endian), and names the last as tail.
void Walk(PageStore& store, uint32_t page, std::vector<Bytes>& out, std::vector<uint32_t>& leaves) {
    // Page type 0x04 is a leaf and ends the recursion; 0x03 is a node. The function returns void
    // because the ASSERT macros need that, and a failed one leaves just the current call.
    auto p = store.At(page);
    if (p[0] == 0x04) {
        std::vector<Bytes> entries = PageEntries(p);
        out.insert(out.end(), entries.begin(), entries.end());
        leaves.push_back(page);
        return;
    }
    ASSERT_EQ(p[0], 0x03) << "page " << page;
    for (const Bytes& e : PageEntries(p)) {
        // Guards the out.back() below: a child that added no entries fails here instead of being
        // compared with an entry of an earlier child, or with none.
        std::size_t before = out.size();
        uint32_t child = uint32_t(e[e.size() - 4]) << 24 | e[e.size() - 3] << 16 |
                         e[e.size() - 2] << 8 | e[e.size() - 1];
        Walk(store, child, out, leaves);
        ASSERT_GT(out.size(), before);
        // The node's copy of the key must equal the last entry collected from the child, once its
        // four-byte page number is cut off.
        EXPECT_EQ(out.back(), Bytes(e.begin(), e.end() - 4)) << "node entry of page " << child;
    }
    // The tail is visited after the listed children because it holds the highest keys.
    uint32_t tail = U32At(p, 20);
    ASSERT_NE(tail, 0u);
    Walk(store, tail, out, leaves);
}

TEST(JetwriteFormatTest, LargeIndexesSpreadOverLeavesAndNodes) {
    // The sizes force the depth: 100 entries of 9 bytes take 900 bytes and fit one page, 2000 of
    // 20 bytes take 40000 and need several leaves, and 3000 of 200 bytes need more leaves than one
    // node can list.
    struct Case {
        std::size_t entries;
        std::size_t size;
        std::size_t levels;
    } cases[] = {{100, 9, 1}, {2000, 20, 2}, {3000, 200, 3}};
    for (const Case& c : cases) {
        PageStore store;
        uint32_t root = store.Allocate();
        std::vector<Bytes> entries;
        // Keys arrive unsorted and repeat after 251 entries, since i counts modulo 251. The row
        // address tells such duplicates apart: entries 0 and 251 share a key but point to page 0
        // row 0 and page 2 row 51. The address takes four bytes, hence the key of c.size - 4.
        for (std::size_t i = 0; i < c.entries; ++i) {
            Bytes key(c.size - 4, 0);
            for (std::size_t b = 0; b < key.size(); ++b)
                key[b] = static_cast<uint8_t>((i * 7919 + b * 31) % 251);
            entries.push_back(IndexEntry(key, {static_cast<uint32_t>(i / 100), uint8_t(i % 100)}));
        }
        std::vector<uint32_t> pages = WriteIndex(store, root, 5, entries);
        std::vector<Bytes> walked;
        std::vector<uint32_t> leaves;
        Walk(store, root, walked, leaves);
        // Sorted after the write, so the comparison also proves that WriteIndex orders its input.
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(walked, entries) << c.entries;
        // Leaves are chained left to right; every page is reported for the usage map.
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            auto leaf = store.At(leaves[i]);
            // Offset 12 holds the previous leaf and offset 16 the next, with 0 at both ends of the
            // chain; offset 4 repeats the owner passed to WriteIndex.
            EXPECT_EQ(U32At(leaf, 12), i ? leaves[i - 1] : 0u);
            EXPECT_EQ(U32At(leaf, 16), i + 1 < leaves.size() ? leaves[i + 1] : 0u);
            EXPECT_EQ(U32At(leaf, 4), 5u);
        }
        EXPECT_EQ(pages.size(), store.count());
        // Depth is measured down the right edge, following the tail of each node until a leaf is
        // reached.
        std::size_t depth = 1;
        for (uint32_t p = root; store.At(p)[0] == 0x03; p = U32At(store.At(p), 20))
            ++depth;
        EXPECT_EQ(depth, c.levels) << c.entries;
    }
}

// Bytes Jet leaves uninitialised in a table definition: the fixed offset of variable
// columns, the order byte of unused index slots, and four bytes of each physical entry.
std::vector<bool> UninitialisedBytes(const Bytes& page) {
    // Walks the definition in its stored order: a header, a count entry per physical index, the
    // column entries, the column names and then the physical index entries. The positions depend
    // on one another, so no part can be left out.
    const fmt::TdefLayout& L = fmt::kJet4Tdef;
    std::vector<bool> skip(page.size(), false);
    auto u16 = [&](std::size_t at) { return page[at] | page[at + 1] << 8; };
    std::size_t columns = u16(L.numCols);
    std::size_t physical = page[L.numRealIndexes];
    std::size_t pos = L.firstEntry + L.realIndexCountEntry * physical;
    for (std::size_t c = 0; c < columns; ++c, pos += L.columnEntry) {
        if (!(page[pos + L.colFlags] & fmt::kColFlagFixed))
            skip[pos + L.colFixedOffset] = skip[pos + L.colFixedOffset + 1] = true;
    }
    // Names vary in length, each with a two-byte length in front, so they must be stepped through
    // to find the index entries.
    for (std::size_t c = 0; c < columns; ++c)
        pos += 2 + u16(pos);
    for (std::size_t p = 0; p < physical; ++p, pos += L.physicalIndexEntry) {
        for (std::size_t s = 0; s < fmt::kIndexSlots; ++s) {
            // A slot is a two-byte column number followed by its order byte; the order has no
            // meaning when the slot is unused.
            std::size_t slot = pos + L.physIdxSlots + s * fmt::kIndexSlotSize;
            if (u16(slot) == fmt::kUnusedSlot)
                skip[slot + 2] = true;
        }
        for (std::size_t b = 42; b < 46; ++b)
            skip[pos + b] = true;
    }
    return skip;
}

TEST(JetwriteFormatTest, SystemTablesAreDefinedAsJetDefinesThem) {
    std::filesystem::path jetFile =
        std::filesystem::path(CASTOREL_CORPUS_DIR) / "jackcess/adox_jet4.mdb";
    if (!std::filesystem::exists(jetFile))
        GTEST_SKIP() << "corpus not present";
    std::ifstream in(jetFile, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    Bytes jet((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PageStore store = BuildDatabase(Description{});
    for (uint32_t page : {2u, 3u, 4u, 5u}) {
        Bytes expected(jet.begin() + page * kPageSize, jet.begin() + (page + 1) * kPageSize);
        auto written = store.At(page);
        // The mask comes from Jet's page, not from the written one, so a wrong flag or count in
        // our page cannot hide its own bytes from the comparison.
        std::vector<bool> skip = UninitialisedBytes(expected);
        for (std::size_t i = 0; i < kPageSize; ++i) {
            if (!skip[i]) {
                ASSERT_EQ(written[i], expected[i]) << "page " << page << " offset " << i;
            }
        }
    }
}

} // namespace
} // namespace jetwrite
