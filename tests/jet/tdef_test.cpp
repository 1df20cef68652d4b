/*
 * Builds a small table definition in memory byte by byte and checks that the parser reads back
 * what was put in and turns down damaged copies. Both tests start from the same sample, which
 * takes its offsets from the Jet 4 layout table, as the parser does. The sample is appended
 * strictly in stored order: header, index counts, column entries, column names, physical index,
 * logical index, index name. Each part begins where the last one ended, so a part added or resized
 * shifts all that follow.
 */
#include "jet/reader/format.h"
#include "jet/reader/tdef.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using jettest::PutU16;
using jettest::PutU32;
namespace fmt = jet::format;

// A Jet 4 definition of two columns and one index, laid out entry by entry.
jet::Bytes SampleDefinition() {
    const auto& l = fmt::kJet4Tdef;
    jet::Bytes b(l.firstEntry, 0);
    b[0] = fmt::kPageTableDefinition;
    b[l.tableType] = fmt::kTableTypeUser;
    b[l.numCols] = 2;
    b[l.numIndexes] = 1;
    b[l.numRealIndexes] = 1;
    b.resize(b.size() + l.realIndexCountEntry, 0);
    // Number and length are written as a single low byte and the rest of the entry stays zero, so
    // both must stay below 256.
    auto column = [&](uint8_t type, uint16_t number, uint8_t flags, uint16_t length) {
        jet::Bytes e(l.columnEntry, 0);
        e[l.colType] = type;
        e[l.colNumber] = static_cast<uint8_t>(number);
        e[l.colFlags] = flags;
        e[l.colLength] = static_cast<uint8_t>(length);
        b.insert(b.end(), e.begin(), e.end());
    };
    // The column stored first has number 1 and the second has number 0, so a parser that sorted by
    // number or took the position for the number would be caught.
    column(fmt::kColLong, 1, 0x07, 4);
    column(fmt::kColText, 0, 0x02, 100);
    // The names come after all the column entries, in the same order, each behind its length in
    // bytes: 4 for "ID", 8 for "Name".
    for (const char* name : {"ID", "Name"}) {
        auto bytes = jettest::Ucs2(name);
        PutU16(b, static_cast<uint16_t>(bytes.size()));
        b.insert(b.end(), bytes.begin(), bytes.end());
    }
    jet::Bytes physical(l.physicalIndexEntry, 0);
    // A slot whose column number is 0xFFFF is unused. Left at zero, the remaining slots would name
    // column 0.
    for (std::size_t slot = 0; slot < fmt::kIndexSlots; ++slot) {
        std::size_t at = l.physIdxSlots + slot * fmt::kIndexSlotSize;
        physical[at] = physical[at + 1] = 0xFF;
    }
    physical[l.physIdxSlots] = 1; // column 1 (ID), descending
    physical[l.physIdxSlots + 1] = 0;
    physical[l.physIdxSlots + 2] = 0;
    physical[l.physIdxFlags] = 0x89;
    b.insert(b.end(), physical.begin(), physical.end());
    jet::Bytes logical(l.logicalIndexEntry, 0);
    logical[l.logIdxType] = fmt::kIndexTypePrimary;
    b.insert(b.end(), logical.begin(), logical.end());
    auto name = jettest::Ucs2("PrimaryKey");
    PutU16(b, static_cast<uint16_t>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    PutU16(b, 0xFFFF);
    return b;
}

TEST(TableDefinition, ParsesEntriesInStoredOrder) {
    // The definition is a temporary that lives until the end of this statement, so the view of it
    // is good only during the call.
    auto raw = jet::ParseTableDef(jet::ByteView(SampleDefinition()), fmt::kJet4Tdef,
                                  jettest::DecodeAsciiUcs2);
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->columns.size(), 2u);
    EXPECT_EQ(raw->columns[0].name, "ID");
    EXPECT_EQ(raw->columns[0].number, 1);
    EXPECT_EQ(raw->columns[0].flags, 0x07);
    EXPECT_EQ(raw->columns[1].name, "Name");
    EXPECT_EQ(raw->columns[1].length, 100);
    ASSERT_EQ(raw->physicalIndexes.size(), 1u);
    // One column comes back although the entry has room for more, so the unused slots were
    // dropped.
    ASSERT_EQ(raw->physicalIndexes[0].columns.size(), 1u);
    EXPECT_EQ(raw->physicalIndexes[0].columns[0].columnNumber, 1);
    EXPECT_FALSE(raw->physicalIndexes[0].columns[0].ascending);
    EXPECT_EQ(raw->physicalIndexes[0].flags, 0x89);
    ASSERT_EQ(raw->logicalIndexes.size(), 1u);
    EXPECT_EQ(raw->logicalIndexes[0].name, "PrimaryKey");
}

TEST(TableDefinition, TruncatedOrOvercountedDefinitionsAreRejected) {
    const jet::Bytes good = SampleDefinition();
    // The longest cut tried lacks three bytes. Leaving off just the closing 0xFFFF is not among
    // the cuts that must be refused.
    for (std::size_t n = 0; n + 2 < good.size(); ++n)
        EXPECT_FALSE(jet::ParseTableDef(jet::ByteView(good.data(), n), fmt::kJet4Tdef,
                                        jettest::DecodeAsciiUcs2))
            << "cut at " << n;
    auto overcounted = good;
    // The count is little-endian, so this sets its highest byte and 1 becomes 0x7F000001.
    overcounted[fmt::kJet4Tdef.numIndexes + 3] = 0x7F; // two billion indexes
    EXPECT_FALSE(
        jet::ParseTableDef(jet::ByteView(overcounted), fmt::kJet4Tdef, jettest::DecodeAsciiUcs2));
}

} // namespace
