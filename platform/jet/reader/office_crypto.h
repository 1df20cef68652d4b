// Office document encryption as Access 2007 and later apply it to the pages of an ACE
// file: the encryption header kept in page 0, the password check, and the key of each page
// (agile encryption, standard AES encryption, RC4 CryptoAPI encryption).
#pragma once

#include "jet/reader/bytes.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace jet {

// Why an encrypted file cannot be opened; what() describes the header's fault.
class CryptoError : public std::runtime_error {
public:
    enum class Kind { WrongPassword, Unsupported, Damaged };
    CryptoError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class PageDecryptor {
public:
    virtual ~PageDecryptor() = default;
    // Decrypts one page (number 1 and up) in place; size is the page size, a multiple of 16.
    virtual void Decrypt(uint32_t page, uint8_t* data, std::size_t size) const = 0;
};

// Where page 0 keeps the encryption header: a u16 length, then the header.
inline constexpr std::size_t kEncryptionHeaderOffset = 0x299;

// Reads the encryption header of page 0 (the raw bytes of the first page) and checks the
// password (UTF-8) against it. databaseKey is the header's database key, which every
// page's key mixes in. Throws CryptoError.
std::unique_ptr<PageDecryptor> OpenOfficeEncryption(ByteView page0, uint32_t databaseKey,
                                                    std::string_view password);

} // namespace jet
