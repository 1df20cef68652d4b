/*
 * Checks how stored table definitions are turned into DAO terms. Single column and link values go
 * through the mapping functions and are compared with tables of expected numbers. The later tests
 * pass the definition from SampleTable to BuildTableDef and look at the fields and indexes that
 * come out, or at the DamageError thrown when a reference inside it points nowhere. SampleTable
 * returns a fresh value on each call, so a test can damage its own copy freely.
 */
#include "jet/reader/dao_mapping.h"
#include "jet/reader/format.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

namespace fmt = jet::format;

// The first four members are the stored column, the last three what it must translate to. The
// length is in the file's own unit, so text needs jet3 to tell characters from bytes.
struct ColumnCase {
    uint8_t type;
    uint8_t flags;
    uint16_t length;
    bool jet3;
    int16_t daoType;
    int32_t size;
    int32_t attributes;
};

TEST(DaoMapping, TypeSizeAndAttributesOfStoredColumns) {
    // The expected attributes add up from flag bits: 0x01 gives 1 and its absence 2, 0x04 adds 16,
    // and 0x80 adds 32768 on a memo. So 0x07 becomes 1 + 16 = 17, and 0x82 on a memo becomes 2 +
    // 32768 = 32770.
    const ColumnCase cases[] = {
        {fmt::kColBoolean, 0x03, 1, false, 1, 1, 1},
        {fmt::kColByte, 0x03, 1, false, 2, 1, 1},
        {fmt::kColInteger, 0x03, 2, false, 3, 2, 1},
        {fmt::kColLong, 0x07, 4, false, 4, 4, 17}, // counter
        {fmt::kColLong, 0x06, 4, false, 4, 4, 18}, // a variable counter stays a counter
        {fmt::kColLong, 0x04, 4, true, 4, 4, 18},
        {fmt::kColCurrency, 0x03, 8, false, 5, 8, 1},
        {fmt::kColSingle, 0x03, 4, false, 6, 4, 1},
        {fmt::kColDouble, 0x03, 8, false, 7, 8, 1},
        {fmt::kColDate, 0x03, 8, false, 8, 8, 1},
        {fmt::kColBinary, 0x02, 255, false, 9, 255, 2},
        {fmt::kColText, 0x02, 100, false, 10, 50, 2}, // Jet 4 stores bytes of UCS-2
        {fmt::kColText, 0x02, 50, true, 10, 50, 2},   // Jet 3 stores characters
        {fmt::kColText, 0x03, 4, false, 10, 2, 1},    // fixed-length text
        {fmt::kColOle, 0x02, 0, false, 11, 0, 2},
        {fmt::kColMemo, 0x02, 0, false, 12, 0, 2},
        {fmt::kColMemo, 0x82, 0, false, 12, 0, 32770}, // hyperlink
        {fmt::kColText, 0x82, 20, false, 10, 10, 2},   // the hyperlink bit means nothing on text
        {fmt::kColGuid, 0x03, 16, false, 15, 16, 1},
        {fmt::kColDecimal, 0x03, 17, false, 20, 17, 1},
        {fmt::kColBigInt, 0x03, 8, false, 16, 8, 1},
    };
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " flags " << int(c.flags));
        EXPECT_EQ(jet::DaoFieldType(c.type), c.daoType);
        EXPECT_EQ(jet::DaoFieldSize(c.type, c.length, c.jet3), c.size);
        EXPECT_EQ(jet::DaoFieldAttributes(c.type, c.flags), c.attributes);
    }
}

jet::RawTableDef SampleTable() {
    jet::RawTableDef raw;
    raw.columns = {{fmt::kColLong, 3, 0x07, 4, "ID"},
                   {fmt::kColText, 0, 0x02, 100, "Name"},
                   {fmt::kColLong, 1, 0x03, 4, "Parent"}};
    // Keys name a column by its stored number, not its position: 3 is ID, 0 is Name and 1 is
    // Parent, so the second entry reads +Name;-Parent.
    raw.physicalIndexes = {
        {{{3, true}}, 0x89}, {{{0, true}, {1, false}}, 0x82}, {{{1, true}}, 0x80}};
    // The second value selects the physical entry. Entry 2 is shared by .rB and OtherThis, so one
    // set of keys can serve several logical indexes.
    raw.logicalIndexes = {{4, 2, fmt::kRelSidePrimary, fmt::kIndexTypeForeign, ".rB"},
                          {0, 1, 0, fmt::kIndexTypeNormal, "NameParent"},
                          {5, 2, fmt::kRelSideForeign, fmt::kIndexTypeForeign, "OtherThis"},
                          {1, 0, 0, fmt::kIndexTypePrimary, "PrimaryKey"}};
    return raw;
}

TEST(DaoMapping, ListingAttributesOfLinkedTables) {
    struct Case {
        int32_t type;
        uint32_t flags;
        bool savesPassword;
        uint32_t attributes;
    };
    // A link's result starts from its type; the low bit 8 is carried over from the flags, and the
    // saved-password bit follows savesPassword.
    const Case cases[] = {
        {fmt::kObjectTypeLinkedTable, 0x00200000, false, jet::kAttachedTable},
        {fmt::kObjectTypeLinkedTable, 0x00200008, false, jet::kAttachedTable | 8},
        {fmt::kObjectTypeOdbcLink, 0x20100000, true, jet::kAttachedOdbc | jet::kAttachSavePassword},
        {fmt::kObjectTypeOdbcLink, 0x00100000, false, jet::kAttachedOdbc},
        // Local tables and queries keep the catalogue's flags, system bits included.
        {fmt::kObjectTypeTable, 0x80000000, false, 0x80000000},
        {fmt::kObjectTypeTable, 0x0000000A, false, 0x0000000A},
        {fmt::kObjectTypeQuery, 0x00000030, false, 0x00000030},
    };
    // Compared as unsigned because 0x80000000 is beyond the positive range of a signed 32-bit
    // integer.
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(jet::ListingAttributes(c.type, c.flags, c.savesPassword)),
                  c.attributes)
            << c.type << " " << std::hex << c.flags;
}

TEST(DaoMapping, IndexesTakeKeysAndFlagsFromTheirPhysicalEntry) {
    auto table =
        jet::BuildTableDef("T", SampleTable(), jet::PropertySet{}, false, jettest::DecodeAsciiUcs2);
    ASSERT_EQ(table.fields.size(), 3u);
    EXPECT_EQ(table.fields[0].name, "ID");
    EXPECT_EQ(table.fields[2].name, "Parent"); // stored order, not column-number order
    ASSERT_EQ(table.indexes.size(), 3u);       // ".rB" is the engine's own
    // NameParent points at physical entry 1, whose 0x82 turns on just the fourth of the five
    // flags; the plain 0x80 behind OtherThis turns on none of the first four.
    EXPECT_EQ(table.indexes[0],
              (jet::Index{"NameParent", jet::ParseIndexFieldsText("+Name;-Parent"), false, false,
                          false, true, false}));
    EXPECT_EQ(table.indexes[1], (jet::Index{"OtherThis", jet::ParseIndexFieldsText("+Parent"),
                                            false, false, false, false, true}));
    EXPECT_EQ(table.indexes[2], (jet::Index{"PrimaryKey", jet::ParseIndexFieldsText("+ID"), true,
                                            true, true, false, false}));
}

TEST(DaoMapping, DamagedIndexReferencesAreReportedNotFollowed) {
    auto raw = SampleTable();
    raw.logicalIndexes[1].physical = 7;
    EXPECT_THROW(jet::BuildTableDef("T", raw, jet::PropertySet{}, false, jettest::DecodeAsciiUcs2),
                 jet::DamageError);
    raw = SampleTable();
    // No column has the number 99. The broken key sits in physical entry 0, which PrimaryKey uses,
    // so building the table has to resolve it.
    raw.physicalIndexes[0].columns[0].columnNumber = 99;
    EXPECT_THROW(jet::BuildTableDef("T", raw, jet::PropertySet{}, false, jettest::DecodeAsciiUcs2),
                 jet::DamageError);
}

TEST(DaoMapping, ColumnPropertiesComeFromTheirBlock) {
    jet::PropertyBlocks props;
    // Builds a text property stored as a memo; ValidationText below uses the text type instead,
    // and both must decode to plain strings.
    auto text = [](const std::string& s) {
        return jet::PropertyValue{fmt::kColMemo, jettest::Ucs2(s)};
    };
    props["name"]["DefaultValue"] = text("\"x\""); // matched without regard to case
    props["name"]["Required"] = {fmt::kColBoolean, {1}};
    props["ID"]["ValidationRule"] = text(">=0");
    props["ID"]["ValidationText"] = {fmt::kColText, jettest::Ucs2("Positive")};
    props["ID"]["AllowZeroLength"] = {fmt::kColBoolean, {0}};
    auto table = jet::BuildTableDef("T", SampleTable(), props, false, jettest::DecodeAsciiUcs2);
    EXPECT_EQ(table.fields[1].defaultValue, "\"x\"");
    EXPECT_TRUE(table.fields[1].required);
    EXPECT_EQ(table.fields[0].validationRule, ">=0");
    EXPECT_EQ(table.fields[0].validationText, "Positive");
    EXPECT_FALSE(table.fields[0].allowZeroLength);
    EXPECT_FALSE(table.fields[2].required);
}

} // namespace
