// Row scans of a table straight from its pages: the table definition's column entries, the
// usage map, each data page's row offsets, null mask and variable-column offsets. The walk
// is libmdb 1.0's, step for step, so that a damaged file yields the very rows it did when
// libmdb scanned it: the same pages visited in the same order, the same rows taken or
// skipped, the same bytes handed out. Every offset is checked against the buffers.
#pragma once

#include "jet/reader/bytes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jet {

class RowScanner {
public:
    // Reads page `page` whole into `into` (page size bytes, the tail past the end of the
    // file zero, decoded); false when the page starts beyond the end of the file.
    using PageReader = std::function<bool(uint32_t page, uint8_t* into)>;
    // A column name as stored (the file's text encoding) to UTF-8.
    using NameDecoder = std::function<std::string(ByteView stored)>;
    // The asked-for columns' values of one row, in the order asked for; a column the table
    // lacks, a null and an empty value are all empty. Valid until the callback returns.
    using RowHandler = std::function<void(const std::vector<ByteView>&)>;

    RowScanner(bool jet3, PageReader readPage, NameDecoder decodeName);

    // Scans the table whose definition starts at tdefPage. False when its definition, usage
    // map or column entries cannot be read. The scanner keeps the page it read last between
    // scans, as libmdb's handle does.
    bool Scan(uint32_t tdefPage, const std::vector<std::string>& columns, const RowHandler& onRow);

private:
    struct Column {
        int type = 0;
        int number = 0;
        bool fixed = false;
        int fixedOffset = 0;
        unsigned varNumber = 0;
        int size = 0;
        std::string name;
    };
    struct Field {
        bool null = true;
        int start = 0;
        int size = 0;
    };

    bool ReadPage(uint64_t page);
    bool ReadAltPage(uint64_t page);
    // The row `row` of the alternate page `pgRow >> 8`; false when it cannot be found.
    bool FindAltRow(int32_t pgRow, std::size_t& start, std::size_t& length);
    // Copies len bytes of the definition from cursor on, following the page chain; into
    // may be null to only move the cursor. False as libmdb's read_pg_if_n is.
    bool ReadDefinition(uint8_t* into, int& cursor, std::size_t length);
    bool ReadColumns(uint32_t numRealIndexes, unsigned numColumns);
    // The next page of the usage map after `after`: 0 at the end, negative when the map
    // cannot be followed.
    int32_t NextMapPage(uint32_t after);
    // Moves to the table's next data page; false at the end.
    bool NextDataPage(uint32_t tdefPage);
    // Splits the row into fields_; false when its layout is impossible.
    bool CrackRow(std::size_t rowStart, std::size_t rowSize);

    uint16_t U16(std::size_t at) const {
        return static_cast<uint16_t>(buffer_[at] | buffer_[at + 1] << 8);
    }
    uint32_t U32(std::size_t at) const {
        return static_cast<uint32_t>(buffer_[at]) | static_cast<uint32_t>(buffer_[at + 1]) << 8 |
               static_cast<uint32_t>(buffer_[at + 2]) << 16 |
               static_cast<uint32_t>(buffer_[at + 3]) << 24;
    }

    static constexpr std::size_t kBufferSize = 4096;
    const bool jet3_;
    const std::size_t pageSize_;
    const std::size_t rowCountOffset_;
    PageReader readPage_;
    NameDecoder decodeName_;
    // libmdb's page buffer followed by its alternate buffer: an over-long null mask reads on
    // into the alternate one.
    std::array<uint8_t, 2 * kBufferSize> buffer_{};
    uint32_t currentPage_ = 0;
    // The table being scanned.
    Bytes usageMap_;
    uint32_t physicalPage_ = 0;
    unsigned numVarColumns_ = 0;
    std::vector<Column> columns_;
    std::vector<Field> fields_;
    std::vector<unsigned> offsets_;
};

} // namespace jet
