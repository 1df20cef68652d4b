// The table-definition buffer parsed into its raw entries, with every offset checked.
#pragma once

#include "jet/reader/bytes.h"
#include "jet/reader/format.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace jet {

// Turns stored name or text bytes into UTF-8.
using TextDecoder = std::function<std::string(ByteView)>;

struct RawColumn {
    uint8_t type = 0;
    uint16_t number = 0;
    uint8_t flags = 0;
    uint16_t length = 0;
    std::string name;
    uint8_t precision = 0; // numeric columns only
    uint8_t scale = 0;
    // Jet 4 and later only: the sort order (u16 LCID, u8 0, u8 version; a Decimal's
    // precision and scale instead), and the extra flags (0x01 compressed Unicode).
    uint32_t misc = 0; // a complex column: its id in MSysComplexColumns
    uint8_t extraFlags = 0;

    bool calculated() const {
        return (extraFlags & format::kColExtCalculated) == format::kColExtCalculated;
    }
};

struct RawIndexColumn {
    uint16_t columnNumber = 0;
    bool ascending = true;
};

struct RawPhysicalIndex {
    std::vector<RawIndexColumn> columns;
    uint8_t flags = 0;
};

struct RawLogicalIndex {
    uint32_t number = 0;
    uint32_t physical = 0;
    uint8_t relSide = 0;
    uint8_t type = 0;
    std::string name;
};

struct RawTableDef {
    uint8_t tableType = 0;
    std::vector<RawColumn> columns; // in stored (display) order
    std::vector<RawPhysicalIndex> physicalIndexes;
    std::vector<RawLogicalIndex> logicalIndexes; // in stored order
};

// Parses an assembled definition buffer; nullopt when an entry lies outside it or a count
// is impossible.
std::optional<RawTableDef> ParseTableDef(ByteView buffer, const format::TdefLayout& layout,
                                         const TextDecoder& decode);

} // namespace jet
