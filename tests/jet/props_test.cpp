#include "jet/reader/format.h"
#include "jet/reader/props.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using jettest::PutU16;
using jettest::PutU32;
namespace fmt = jet::format;

void PutChunk(jet::Bytes& blob, uint16_t type, const jet::Bytes& body) {
    PutU32(blob, static_cast<uint32_t>(body.size() + 6));
    PutU16(blob, type);
    blob.insert(blob.end(), body.begin(), body.end());
}

jet::Bytes NameTable(const std::vector<std::string>& names) {
    jet::Bytes body;
    for (const auto& name : names) {
        auto bytes = jettest::Ucs2(name);
        PutU16(body, static_cast<uint16_t>(bytes.size()));
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    return body;
}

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

jet::Bytes SampleBlob() {
    jet::Bytes blob{'M', 'R', '2', 0};
    PutChunk(blob, fmt::kPropChunkNames, NameTable({"DefaultValue", "Required"}));
    PutChunk(blob, fmt::kPropChunkColumn,
             ValueBlock("Price", 0, fmt::kColMemo, jettest::Ucs2("0")));
    PutChunk(blob, fmt::kPropChunkColumn, ValueBlock("Name", 1, fmt::kColBoolean, {1}));
    return blob;
}

TEST(Properties, ReadsNamedBlocks) {
    auto blocks = jet::ParseProperties(jet::ByteView(SampleBlob()), jettest::DecodeAsciiUcs2);
    ASSERT_TRUE(blocks);
    EXPECT_EQ(jettest::DecodeAsciiUcs2(jet::ByteView((*blocks)["Price"]["DefaultValue"].bytes)),
              "0");
    EXPECT_EQ((*blocks)["Name"]["Required"].bytes, jet::Bytes{1});
    EXPECT_TRUE(jet::ParseProperties(jet::ByteView(), jettest::DecodeAsciiUcs2)->empty());
}

TEST(Properties, DamagedBlobsAreRejected) {
    const jet::Bytes good = SampleBlob();
    struct Damage {
        const char* what;
        std::size_t offset;
        std::vector<uint8_t> bytes;
    };
    const std::size_t firstChunk = 4;
    const std::size_t valueChunk = firstChunk + 6 + NameTable({"DefaultValue", "Required"}).size();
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
    for (std::size_t n = 5; n < good.size(); ++n) {
        const auto prefix =
            jet::ParseProperties(jet::ByteView(good.data(), n), jettest::DecodeAsciiUcs2);
        if (n != nameChunkEnd && n != priceChunkEnd) {
            EXPECT_FALSE(prefix) << "prefix of " << n << " bytes";
            continue;
        }
        ASSERT_TRUE(prefix) << "prefix of " << n << " bytes";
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

} // namespace
