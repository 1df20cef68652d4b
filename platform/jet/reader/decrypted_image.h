// A decrypted copy of an encrypted database, held in an anonymous memory file that only
// this process can reach: the source file is never written and no decrypted page reaches
// a file system. libmdb opens the copy by its /proc path.
#pragma once

#include "jet/reader/office_crypto.h"

#include <cstdint>
#include <string>

namespace jet {

class DecryptedImage {
public:
    // Reads every page of the file at sourcePath, decrypts pages 1 and up, and keeps page 0
    // with its database key cleared so that libmdb applies no page encoding of its own.
    // Throws EngineError naming the file.
    DecryptedImage(const std::string& sourcePath, const PageDecryptor& decryptor,
                   std::size_t pageSize, uint32_t databaseKey);
    ~DecryptedImage();
    DecryptedImage(const DecryptedImage&) = delete;
    DecryptedImage& operator=(const DecryptedImage&) = delete;

    // The path under which this process opens the copy.
    std::string path() const;

private:
    int fd_ = -1;
};

// The largest file decrypted into memory: Access's own limit on a database's size.
inline constexpr uint64_t kMaxDecryptedSize = uint64_t(2) << 30;

} // namespace jet
