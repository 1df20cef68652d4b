// On-disk layout of Jet 3 / Jet 4 / ACE files: the one place both the reader and the
// fixture writer take their offsets and codes from. Multi-byte values are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jet::format {

// Page 0: the database header.
inline constexpr std::size_t kJet3PageSize = 2048;
inline constexpr std::size_t kJet4PageSize = 4096;
inline constexpr std::size_t kHeaderPageTypeOffset = 0x00;
inline constexpr std::size_t kHeaderSignatureOffset = 0x04;
inline constexpr std::string_view kJetSignature{"Standard Jet DB\0", 16};
inline constexpr std::string_view kAceSignature{"Standard ACE DB\0", 16};
inline constexpr std::size_t kHeaderVersionOffset = 0x14;
inline constexpr uint8_t kVersionJet3 = 0;
inline constexpr uint8_t kVersionJet4 = 1;
inline constexpr uint8_t kVersionLastAce = 6;
// From here the header is RC4-encrypted with kHeaderKey.
inline constexpr std::size_t kHeaderEncryptedOffset = 0x18;
inline constexpr std::size_t kJet3HeaderEncryptedLength = 126;
inline constexpr std::size_t kJet4HeaderEncryptedLength = 128;
inline constexpr uint8_t kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
inline constexpr std::size_t kJet3SortOrderOffset = 0x3A;
inline constexpr std::size_t kCodePageOffset = 0x3C;
inline constexpr std::size_t kDatabaseKeyOffset = 0x3E;
inline constexpr std::size_t kPasswordOffset = 0x42;
inline constexpr std::size_t kJet3PasswordLength = 20;
inline constexpr std::size_t kJet4PasswordLength = 40;
inline constexpr std::size_t kJet4SortOrderOffset = 0x6E;
// Jet 4: the creation date (a double) whose whole part masks the password.
inline constexpr std::size_t kJet4CreationDateOffset = 0x72;

// Page types.
inline constexpr uint8_t kPageData = 0x01;
inline constexpr uint8_t kPageTableDefinition = 0x02;

// The catalogue table's definition is always on page 2.
inline constexpr uint32_t kCatalogPage = 2;

// Table definition (TDEF) buffer, assembled from its page chain (continuations append
// their bytes from kTdefContinuationData on).
inline constexpr std::size_t kTdefNextPageOffset = 4;
inline constexpr std::size_t kTdefContinuationData = 8;

struct TdefLayout {
    std::size_t numRows;
    std::size_t tableType;
    std::size_t numVarCols;
    std::size_t numCols;
    std::size_t numIndexes;     // logical
    std::size_t numRealIndexes; // physical
    std::size_t firstEntry;     // end of the header: per-physical-index row counts follow
    std::size_t realIndexCountEntry;
    std::size_t columnEntry;
    // Offsets inside one column entry.
    std::size_t colType;
    std::size_t colNumber;
    std::size_t colVarIndex;
    std::size_t colFlags;
    std::size_t colFixedOffset;
    std::size_t colLength;
    std::size_t colPrecision; // numeric columns: precision and scale, one byte each
    std::size_t colScale;
    bool wideNames; // u16 length + UCS-2 (Jet 4) or u8 length + code-page bytes (Jet 3)
    std::size_t physicalIndexEntry;
    std::size_t physIdxSlots;
    std::size_t physIdxFlags;
    std::size_t logicalIndexEntry;
    std::size_t logIdxNumber;
    std::size_t logIdxPhysical;
    std::size_t logIdxRelSide;
    std::size_t logIdxType;
};

inline constexpr TdefLayout kJet3Tdef{12, 20, 23, 25, 27,    31, 43, 8,  18, 0, 1, 3, 13,
                                      14, 16, 9,  10, false, 39, 0,  38, 20, 0, 4, 8, 19};
inline constexpr TdefLayout kJet4Tdef{16, 40, 43, 45, 47,   51, 63, 12, 25, 0, 5, 7,  15,
                                      21, 23, 11, 12, true, 52, 4,  46, 28, 4, 8, 12, 23};

// Jet 4 column entry: sort order or Decimal precision/scale, and the extra flags.
inline constexpr std::size_t kJet4ColMisc = 11;
inline constexpr std::size_t kJet4ColExtraFlags = 16;
inline constexpr uint8_t kColExtraCompressedUnicode = 0x01;

inline constexpr uint8_t kTableTypeUser = 0x4E;
inline constexpr uint8_t kTableTypeSystem = 0x53;
inline constexpr std::size_t kIndexSlots = 10;
inline constexpr std::size_t kIndexSlotSize = 3;
inline constexpr uint16_t kUnusedSlot = 0xFFFF;
inline constexpr uint8_t kSlotAscending = 1;
// Jet 4 writes this constant in front of column and logical index entries.
inline constexpr uint32_t kTdefMagic = 1625;
inline constexpr uint32_t kPhysicalIndexMagic = 1923;

// Column type codes as stored.
inline constexpr uint8_t kColBoolean = 0x01;
inline constexpr uint8_t kColByte = 0x02;
inline constexpr uint8_t kColInteger = 0x03;
inline constexpr uint8_t kColLong = 0x04;
inline constexpr uint8_t kColCurrency = 0x05;
inline constexpr uint8_t kColSingle = 0x06;
inline constexpr uint8_t kColDouble = 0x07;
inline constexpr uint8_t kColDate = 0x08;
inline constexpr uint8_t kColBinary = 0x09;
inline constexpr uint8_t kColText = 0x0A;
inline constexpr uint8_t kColOle = 0x0B;
inline constexpr uint8_t kColMemo = 0x0C;
inline constexpr uint8_t kColGuid = 0x0F;
inline constexpr uint8_t kColDecimal = 0x10;
inline constexpr uint8_t kColComplex = 0x12;
inline constexpr uint8_t kColBigInt = 0x13;
inline constexpr uint8_t kColDateTimeExtended = 0x14;

// Column flag bits.
inline constexpr uint8_t kColFlagFixed = 0x01;
inline constexpr uint8_t kColFlagUpdatable = 0x02;
inline constexpr uint8_t kColFlagAutoLong = 0x04;
inline constexpr uint8_t kColFlagSystem = 0x10;
inline constexpr uint8_t kColFlagAutoGuid = 0x40;
inline constexpr uint8_t kColFlagHyperlink = 0x80;
// Extended column flags (Jet 4 and later): both bits of 0xC0 mark a calculated column (ACE).
inline constexpr uint8_t kColExtCalculated = 0xC0;
// A fixed-size calculated column stores its value behind a 23-byte header in this length.
inline constexpr uint16_t kCalculatedFixedLength = 39;

// Physical index flag bits.
inline constexpr uint8_t kIdxFlagUnique = 0x01;
inline constexpr uint8_t kIdxFlagIgnoreNulls = 0x02;
inline constexpr uint8_t kIdxFlagRequired = 0x08;
inline constexpr uint8_t kIdxFlagJet4 = 0x80;

// Logical index types and relationship sides.
inline constexpr uint8_t kIndexTypeNormal = 0;
inline constexpr uint8_t kIndexTypePrimary = 1;
inline constexpr uint8_t kIndexTypeForeign = 2;
inline constexpr uint8_t kRelSidePrimary = 1;
inline constexpr uint8_t kRelSideForeign = 2;

// Property blob (MSysObjects.LvProp).
inline constexpr std::string_view kPropMagicJet3{"KKD\0", 4};
inline constexpr std::string_view kPropMagicJet4{"MR2\0", 4};
inline constexpr uint16_t kPropChunkNames = 0x80;
inline constexpr uint16_t kPropChunkTable = 0x00;
inline constexpr uint16_t kPropChunkColumn = 0x01;
inline constexpr uint16_t kPropChunkColumnAlt = 0x02;
inline constexpr std::size_t kPropChunkHeader = 6; // u32 length + u16 type
inline constexpr std::size_t kPropEntryHeader = 8; // u16 len, u8 ddl, u8 type, u16 name, u16 size

// MSysObjects.
inline constexpr int32_t kObjectTypeTable = 1;
inline constexpr int32_t kObjectTypeDatabase = 2;
inline constexpr int32_t kObjectTypeContainer = 3;
inline constexpr int32_t kObjectTypeOdbcLink = 4;
inline constexpr int32_t kObjectTypeQuery = 5;
inline constexpr int32_t kObjectTypeLinkedTable = 6;
inline constexpr int32_t kObjectTypeRelationship = 8;
inline constexpr uint32_t kObjectIdPageMask = 0x00FFFFFF;
inline constexpr std::string_view kTablesContainer = "Tables";
inline constexpr uint32_t kObjectFlagsJetSystem = 0x80000000u;
inline constexpr uint32_t kObjectFlagsAccessSystem = 0x00000002u;

// MSysQueries attribute codes.
inline constexpr int kQueryAttrStart = 0;
inline constexpr int kQueryAttrType = 1;
inline constexpr int kQueryAttrParameter = 2;
inline constexpr int kQueryAttrFlags = 3;
inline constexpr int kQueryAttrRemoteDb = 4;
inline constexpr int kQueryAttrTable = 5;
inline constexpr int kQueryAttrColumn = 6;
inline constexpr int kQueryAttrJoin = 7;
inline constexpr int kQueryAttrWhere = 8;
inline constexpr int kQueryAttrGroupBy = 9;
inline constexpr int kQueryAttrHaving = 10;
inline constexpr int kQueryAttrOrderBy = 11;
inline constexpr int kQueryAttrEnd = 255;

} // namespace jet::format
