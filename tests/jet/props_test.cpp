/*
 * Builds property blobs byte by byte and checks what the parser makes of them, good or damaged. A
 * blob is a four-byte magic followed by chunks: a name table first, then blocks of values whose
 * entries refer to names by their index in that table. The small builders nest, entry within block
 * within chunk, and the tests work out byte offsets from the same builders, so a change to the
 * layout has to be made in both. The last test also compares the two parsed forms, the ordered set
 * and the maps, with one expected listing.
 */
#include "jet/reader/dao_mapping.h"
#include "jet/reader/format.h"
#include "jet/reader/props.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using jettest::PutU16;
using jettest::PutU32;
namespace fmt = jet::format;

// The length counts its own four bytes and the two of the type, hence the 6: a body of 44 bytes is
// stored with length 50.
void PutChunk(jet::Bytes& blob, uint16_t type, const jet::Bytes& body) {
    PutU32(blob, static_cast<uint32_t>(body.size() + 6));
    PutU16(blob, type);
    blob.insert(blob.end(), body.begin(), body.end());
}

// A name's position in the list is the index that value entries use. The length in front of it is
// in bytes of the encoded text, not in characters.
jet::Bytes NameTable(const std::vector<std::string>& names) {
    jet::Bytes body;
    for (const auto& name : names) {
        auto bytes = jettest::Ucs2(name);
        PutU16(body, static_cast<uint16_t>(bytes.size()));
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    return body;
}

// Body of a chunk with a single entry. The block header's length covers itself, the name's length
// field and the name (6 + name), and the entry starts right after it. The entry's length likewise
// counts its own eight fixed bytes: a two-byte value gives 10.
jet::Bytes ValueBlock(const std::string& blockName, uint16_t nameIndex, uint8_t type,
                      const jet::Bytes& value) {
    jet::Bytes body;
    auto name = jettest::Ucs2(blockName);
    PutU32(body, static_cast<uint32_t>(6 + name.size()));
    PutU16(body, static_cast<uint16_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    PutU16(body, static_cast<uint16_t>(8 + value.size()));
    body.push_back(1);
    body.push_back(type);
    PutU16(body, nameIndex);
    PutU16(body, static_cast<uint16_t>(value.size()));
    body.insert(body.end(), value.begin(), value.end());
    return body;
}

// Lays out as magic 0 to 3, names chunk from 4, the "Price" chunk from 54 and the "Name" chunk
// from 86. DamagedBlobsAreRejected relies on this order and on these names.
jet::Bytes SampleBlob() {
    jet::Bytes blob{'M', 'R', '2', 0};
    PutChunk(blob, fmt::kPropChunkNames, NameTable({"DefaultValue", "Required"}));
    PutChunk(blob, fmt::kPropChunkColumn,
             ValueBlock("Price", 0, fmt::kColMemo, jettest::Ucs2("0")));
    PutChunk(blob, fmt::kPropChunkColumn, ValueBlock("Name", 1, fmt::kColBoolean, {1}));
    return blob;
}

TEST(Properties, ReadsNamedBlocks) {
    // The blob is a temporary that is gone after this statement, so the checks below read the
    // result without it.
    auto blocks = jet::ParseProperties(jet::ByteView(SampleBlob()), jettest::DecodeAsciiUcs2);
    ASSERT_TRUE(blocks);
    EXPECT_EQ(jettest::DecodeAsciiUcs2(jet::ByteView((*blocks)["Price"]["DefaultValue"].bytes)),
              "0");
    EXPECT_EQ((*blocks)["Name"]["Required"].bytes, jet::Bytes{1});
    // Empty input is not damage: it gives a result that is present and holds no blocks.
    EXPECT_TRUE(jet::ParseProperties(jet::ByteView(), jettest::DecodeAsciiUcs2)->empty());
}

TEST(Properties, DamagedBlobsAreRejected) {
    const jet::Bytes good = SampleBlob();
    // One overwrite of the good blob in place. The blob keeps its size, so a case spoils just the
    // field at its offset.
    struct Damage {
        const char* what;
        std::size_t offset;
        std::vector<uint8_t> bytes;
    };
    const std::size_t firstChunk = 4;
    // Magic 4, chunk header 6 and a name table of 26 + 18 bytes put the first value chunk at 54.
    const std::size_t valueChunk = firstChunk + 6 + NameTable({"DefaultValue", "Required"}).size();
    // From valueChunk, 6 skips the chunk header, the next 6 the block header's two lengths and 10
    // the text "Price", which leads to the entry. Inside the entry, the name index is at 4 and the
    // value length at 6, after the entry length, one byte and the type.
    const Damage damages[] = {
        {"zero chunk length", firstChunk, {0, 0, 0, 0}},
        {"chunk longer than the blob", firstChunk, {0xFF, 0xFF, 0, 0}},
        {"chunk shorter than its header", firstChunk, {3, 0, 0, 0}},
        {"bad magic", 0, {'X'}},
        {"block header past its chunk", valueChunk + 6, {0xFF, 0, 0, 0}},
        {"zero entry length", valueChunk + 6 + 6 + 10, {0, 0}},
        {"name index out of range", valueChunk + 6 + 6 + 10 + 4, {9, 0}},
        {"value longer than its entry", valueChunk + 6 + 6 + 10 + 6, {0x40, 0}},
    };
    for (const Damage& d : damages) {
        jet::Bytes blob = good;
        std::copy(d.bytes.begin(), d.bytes.end(), blob.begin() + d.offset);
        EXPECT_FALSE(jet::ParseProperties(jet::ByteView(blob), jettest::DecodeAsciiUcs2)) << d.what;
    }
    // A prefix that ends inside a chunk is rejected; one that ends between chunks holds
    // exactly the blocks of the whole chunks before it, as the whole blob gives them.
    const auto whole = jet::ParseProperties(jet::ByteView(good), jettest::DecodeAsciiUcs2);
    ASSERT_TRUE(whole);
    const std::size_t nameChunkEnd = valueChunk;
    const std::size_t priceChunkEnd =
        valueChunk + 6 + ValueBlock("Price", 0, fmt::kColMemo, jettest::Ucs2("0")).size();
    // Starts at 5, the first length that reaches into a chunk; the four bytes of magic alone are
    // not tried. The two ends between chunks are 54 and 86.
    for (std::size_t n = 5; n < good.size(); ++n) {
        const auto prefix =
            jet::ParseProperties(jet::ByteView(good.data(), n), jettest::DecodeAsciiUcs2);
        if (n != nameChunkEnd && n != priceChunkEnd) {
            EXPECT_FALSE(prefix) << "prefix of " << n << " bytes";
            continue;
        }
        ASSERT_TRUE(prefix) << "prefix of " << n << " bytes";
        // Stays empty for the prefix that ends after the name table: names without values make no
        // block.
        jet::PropertyBlocks expected;
        if (n == priceChunkEnd)
            expected["Price"] = whole->at("Price");
        EXPECT_EQ(prefix->size(), expected.size()) << "prefix of " << n << " bytes";
        for (const auto& [block, properties] : expected) {
            ASSERT_TRUE(prefix->contains(block));
            EXPECT_EQ(prefix->at(block).size(), properties.size());
            for (const auto& [name, value] : properties)
                EXPECT_EQ(prefix->at(block).at(name).bytes, value.bytes) << block << "." << name;
        }
    }
}

// A block whose entries are one-byte Long values: (name index, value).
jet::Bytes EntriesBlock(const std::string& blockName,
                        const std::vector<std::pair<uint16_t, uint8_t>>& entries) {
    // Same header as in ValueBlock, but with as many entries as are given, one after another, so
    // that a name can occur twice in one block.
    jet::Bytes body;
    auto name = jettest::Ucs2(blockName);
    PutU32(body, static_cast<uint32_t>(6 + name.size()));
    PutU16(body, static_cast<uint16_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    for (const auto& [nameIndex, value] : entries) {
        // Entry length: 2 for itself, 1, 1 for the type, 2 for the name index, 2 for the value
        // length and 1 value byte make 9.
        PutU16(body, 9);
        body.push_back(0);
        body.push_back(fmt::kColLong);
        PutU16(body, nameIndex);
        PutU16(body, 1);
        body.push_back(value);
    }
    return body;
}

TEST(Properties, NamesStoredAgainInABlock) {
    using Entries = std::vector<std::pair<uint16_t, uint8_t>>;
    // A case passes when the listing has these names and values in this order; a name stored twice
    // is listed once.
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<Entries> chunks;                         // each a chunk of block "T"
        std::vector<std::pair<std::string, uint8_t>> listed; // T's properties as listed
    };
    // A name's place is the number of names the block holds when it is stored. In the second case
    // A goes in at 0, B at 1 and A again at 2, so B is listed before A.
    const Case cases[] = {
        {"chunks of one block are merged", {"A", "B"}, {{{0, 1}}, {{1, 2}}}, {{"A", 1}, {"B", 2}}},
        // The later value wins and takes the place it was stored at.
        {"a name stored again moves to its later place",
         {"A", "B"},
         {{{0, 1}, {1, 2}, {0, 3}}},
         {{"B", 2}, {"A", 3}}},
        {"two name entries of one text are one name",
         {"A", "B", "A"},
         {{{0, 1}, {2, 5}}},
         {{"A", 5}}},
        {"again across chunks", {"A", "B"}, {{{0, 1}, {1, 2}}, {{0, 4}}}, {{"B", 2}, {"A", 4}}},
        // The second A is stored when the block holds one name, as B is: name order decides.
        {"places that tie", {"B", "A"}, {{{1, 1}, {1, 2}, {0, 3}}}, {{"A", 2}, {"B", 3}}},
    };
    for (const Case& c : cases) {
        jet::Bytes blob{'M', 'R', '2', 0};
        PutChunk(blob, fmt::kPropChunkNames, NameTable(c.names));
        for (const Entries& chunk : c.chunks)
            PutChunk(blob, fmt::kPropChunkColumn, EntriesBlock("T", chunk));
        auto set = jet::ParsePropertySet(jet::ByteView(blob), jettest::DecodeAsciiUcs2);
        ASSERT_TRUE(set) << c.what;
        const jet::StoredBlock* block = set->Find("T");
        ASSERT_TRUE(block) << c.what;
        std::vector<std::pair<std::string, uint8_t>> listed;
        for (const jet::Property& p : jet::StoredProperties(*set, *block, jettest::DecodeAsciiUcs2))
            listed.emplace_back(p.name, static_cast<uint8_t>(p.value.at(0)));
        EXPECT_EQ(listed, c.listed) << c.what;
        // The maps hold the same values, and list the same way once mapped back.
        auto maps = jet::ParseProperties(jet::ByteView(blob), jettest::DecodeAsciiUcs2);
        ASSERT_TRUE(maps) << c.what;
        EXPECT_EQ(maps->at("T").size(), c.listed.size()) << c.what;
        for (const auto& [name, value] : c.listed)
            EXPECT_EQ(maps->at("T").at(name).bytes, jet::Bytes{value}) << c.what << " " << name;
        // The way back from the maps has to keep the order too, so the places must survive in
        // them: sorting by name alone would fail the second case, where B comes first.
        jet::PropertySet mapped = jet::ToPropertySet(*maps);
        listed.clear();
        for (const jet::Property& p :
             jet::StoredProperties(mapped, *mapped.Find("T"), jettest::DecodeAsciiUcs2))
            listed.emplace_back(p.name, static_cast<uint8_t>(p.value.at(0)));
        EXPECT_EQ(listed, c.listed) << c.what << " (mapped back)";
    }
}

} // namespace
