// The database header (page 0): checked and decoded before the file reaches libmdb.
#pragma once

#include "jet/reader/bytes.h"

#include <cstdint>
#include <string>

namespace jet {

struct HeaderInfo {
    uint8_t version = 0; // 0 Jet 3, 1 Jet 4, 2.. ACE
    std::size_t pageSize = 0;
    uint16_t sortOrder = 0;
    uint16_t codePage = 0;
    uint32_t databaseKey = 0;
    std::string password; // UTF-8; empty when the database has none

    bool jet3() const { return version == 0; }
};

enum class HeaderProblem { None, TooShort, NotJet };

// RC4 keystream applied in place (its own inverse).
void Rc4(const uint8_t* key, std::size_t keyLength, uint8_t* data, std::size_t length);

// Checks the first pages of a file: its size, page type, signature, version byte and that
// page 2 holds a table definition. `file` holds at least the first three pages when the
// file is long enough.
HeaderProblem CheckHeader(ByteView file, uint64_t fileSize);

// Decodes page 0 (at least one page of bytes, CheckHeader passed).
HeaderInfo DecodeHeader(ByteView page0);

// Makes a Jet 4 password area for the fixture writer: the UCS-2 text XOR-masked with the
// creation date's whole part (before the header's RC4).
Bytes MaskJet4Password(const std::u16string& password, double creationDate);

} // namespace jet
