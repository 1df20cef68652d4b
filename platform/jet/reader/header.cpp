#include "jet/reader/header.h"

#include "jet/reader/format.h"
#include "jet/reader/unicode_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string_view>

namespace jet {

namespace fmt = format;

void Rc4(const uint8_t* key, std::size_t keyLength, uint8_t* data, std::size_t length) {
    uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<uint8_t>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLength]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (std::size_t n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

HeaderProblem CheckHeader(ByteView file, uint64_t fileSize) {
    if (fileSize < fmt::kJet3PageSize || !file.has(0, fmt::kJet3PageSize))
        return HeaderProblem::TooShort;
    auto signature = file.sub(fmt::kHeaderSignatureOffset, fmt::kJetSignature.size());
    if (file.u8(fmt::kHeaderPageTypeOffset) != 0 ||
        (signature->chars() != fmt::kJetSignature && signature->chars() != fmt::kAceSignature))
        return HeaderProblem::NotJet;
    uint8_t version = *file.u8(fmt::kHeaderVersionOffset);
    if (version > fmt::kVersionLastAce)
        return HeaderProblem::NotJet;
    std::size_t pageSize = version == fmt::kVersionJet3 ? fmt::kJet3PageSize : fmt::kJet4PageSize;
    if (fileSize < 3 * pageSize || !file.has(0, 3 * pageSize))
        return HeaderProblem::TooShort;
    // Page 2 is the catalogue's table definition. Pages of an encoded file are
    // unreadable here, so only plain files are held to this.
    Bytes page0(file.data(), file.data() + pageSize);
    HeaderInfo info = DecodeHeader(ByteView(page0));
    if (info.databaseKey == 0 && file.u8(2 * pageSize) != fmt::kPageTableDefinition)
        return HeaderProblem::NotJet;
    return HeaderProblem::None;
}

namespace {

// Single- or double-byte text in a Windows code page as UTF-8; an unknown code page is
// read as 1252, and a byte sequence the code page lacks becomes '?'.
std::string CodePageToUtf8(std::string_view text, uint16_t codePage) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }))
        return std::string(text);
    iconv_t convert = iconv_open("UTF-8", ("CP" + std::to_string(codePage)).c_str());
    if (convert == reinterpret_cast<iconv_t>(-1))
        convert = iconv_open("UTF-8", "CP1252");
    if (convert == reinterpret_cast<iconv_t>(-1))
        return std::string(text);
    std::string out;
    std::string input(text);
    char* in = input.data();
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        char buffer[64];
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t result = iconv(convert, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += '?';
            ++in;
            --inLeft;
        }
    }
    iconv_close(convert);
    return out;
}

std::array<uint8_t, 4> PasswordMask(double creationDate) {
    // The whole part of the date as a 32-bit integer; out-of-range dates give 0.
    int32_t whole = 0;
    if (creationDate > -2147483648.0 && creationDate < 2147483648.0)
        whole = static_cast<int32_t>(creationDate);
    uint32_t u = static_cast<uint32_t>(whole);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

} // namespace

HeaderInfo DecodeHeader(ByteView page0In) {
    HeaderInfo info;
    info.version = page0In.u8(fmt::kHeaderVersionOffset).value_or(0);
    info.pageSize = info.jet3() ? fmt::kJet3PageSize : fmt::kJet4PageSize;
    std::size_t encryptedLength =
        info.jet3() ? fmt::kJet3HeaderEncryptedLength : fmt::kJet4HeaderEncryptedLength;
    if (!page0In.has(fmt::kHeaderEncryptedOffset, encryptedLength))
        return info;
    Bytes page0(page0In.data(), page0In.data() + fmt::kHeaderEncryptedOffset + encryptedLength);
    Rc4(fmt::kHeaderKey, sizeof fmt::kHeaderKey, page0.data() + fmt::kHeaderEncryptedOffset,
        encryptedLength);
    ByteView view(page0);
    info.codePage = *view.u16(fmt::kCodePageOffset);
    info.databaseKey = *view.u32(fmt::kDatabaseKeyOffset);
    if (info.jet3()) {
        info.sortOrder = *view.u16(fmt::kJet3SortOrderOffset);
        auto area = view.sub(fmt::kPasswordOffset, fmt::kJet3PasswordLength)->chars();
        // 8-bit text in the file's code page.
        info.password = CodePageToUtf8(area.substr(0, area.find('\0')), info.codePage);
    } else {
        info.sortOrder = *view.u16(fmt::kJet4SortOrderOffset);
        double date = 0;
        std::memcpy(&date, page0.data() + fmt::kJet4CreationDateOffset, sizeof date);
        auto mask = PasswordMask(date);
        std::u16string password;
        for (std::size_t i = 0; i + 1 < fmt::kJet4PasswordLength; i += 2) {
            uint8_t lo = page0[fmt::kPasswordOffset + i] ^ mask[i % 4];
            uint8_t hi = page0[fmt::kPasswordOffset + i + 1] ^ mask[(i + 1) % 4];
            char16_t c = static_cast<char16_t>(lo | hi << 8);
            if (c == 0)
                break;
            password += c;
        }
        info.password = Utf16ToUtf8(password);
    }
    return info;
}

Bytes MaskJet4Password(const std::u16string& password, double creationDate) {
    Bytes area(fmt::kJet4PasswordLength, 0);
    for (std::size_t i = 0; i < password.size() && 2 * i + 1 < area.size(); ++i) {
        area[2 * i] = static_cast<uint8_t>(password[i]);
        area[2 * i + 1] = static_cast<uint8_t>(password[i] >> 8);
    }
    auto mask = PasswordMask(creationDate);
    for (std::size_t i = 0; i < area.size(); ++i)
        area[i] ^= mask[i % 4];
    return area;
}

} // namespace jet
