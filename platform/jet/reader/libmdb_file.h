// An Access file opened read-only through libmdb. Every libmdb call of the program is in
// this module; nothing of libmdb's types leaves it.
#pragma once

#include "jet/model/file_identity.h"
#include "jet/reader/bytes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jet {

// One column value of a scanned row, as stored: fixed values in their bytes, text in the
// file's encoding, long values as their 12-byte field plus inline data. Empty when null.
struct RawValue {
    Bytes bytes;
};

class MdbFile {
public:
    // nullptr when libmdb cannot open the file.
    static std::unique_ptr<MdbFile> Open(const std::string& path);
    ~MdbFile();
    MdbFile(const MdbFile&) = delete;
    MdbFile& operator=(const MdbFile&) = delete;

    bool jet3() const;
    std::size_t pageSize() const;
    uint64_t pageCount() const;
    // The file libmdb reads, as the file system describes it.
    std::optional<FileStat> Stat() const;

    // One page, decoded; nullopt beyond the end of the file.
    std::optional<Bytes> ReadPage(uint32_t page);
    // The same page without a copy: the view stays valid until the next PageView or
    // ReadPage call.
    std::optional<ByteView> PageView(uint32_t page);
    // Stored name or text bytes (code page or UCS-2, compressed or not) as UTF-8.
    std::string DecodeText(ByteView bytes);

    // Scans the rows of the table whose definition starts at tdefPage, handing the named
    // columns' values to onRow in the order asked for (a column the table lacks, and a null
    // value, is empty). The views stay valid until onRow returns. Returns false when the
    // table definition cannot be read.
    bool ScanRows(uint32_t tdefPage, const std::string& tableName,
                  const std::vector<std::string>& columns,
                  const std::function<void(const std::vector<ByteView>&)>& onRow);
    // The same with each value copied.
    bool ScanRows(uint32_t tdefPage, const std::string& tableName,
                  const std::vector<std::string>& columns,
                  const std::function<void(std::vector<RawValue>&)>& onRow);

private:
    struct Handle;
    explicit MdbFile(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

} // namespace jet
