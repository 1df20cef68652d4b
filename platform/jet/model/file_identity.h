// Which file a database was opened from: what the file system says of it, and a digest of
// its header page (which holds the password). A later open that finds another identity at
// the same path is reading another file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace jet {

struct FileStat {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;

    bool operator==(const FileStat&) const = default;

    // Of the file at that path (links followed), or of an open descriptor; nullopt when it
    // cannot be read (a removed file, for one).
    static std::optional<FileStat> OfPath(const std::string& path);
    static std::optional<FileStat> OfDescriptor(int fd);
};

struct FileIdentity {
    FileStat stat;
    std::string headerDigest; // SHA-256 of page 0, in hex

    bool operator==(const FileIdentity&) const = default;
};

} // namespace jet
