/*
 * Checks the decoding and validation of database headers. Two builders assemble Jet 4 and Jet 3
 * headers in memory, write the fields in clear and then mask them with RC4 under the header key.
 * DecodeHeader must get the sort order and password back, and CheckHeader must tell a usable file
 * from a short or damaged one. The last test reads passwords from real files when the corpus is
 * present.
 */
#include "jet/reader/format.h"
#include "jet/reader/header.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

namespace fmt = jet::format;

TEST(Header, Rc4KeystreamOfTheHeaderKey) {
    // The first bytes of the keystream that masks every header from offset 0x18.
    const uint8_t expected[] = {0xb5, 0x6f, 0x03, 0x62, 0x61, 0x08, 0xc2, 0x55,
                                0xeb, 0xa9, 0x67, 0x72, 0x43, 0x3f, 0x00, 0x9c};
    // RC4 combines its keystream with the data by XOR, so running it over zeros leaves the
    // keystream itself.
    uint8_t data[sizeof expected] = {};
    jet::Rc4(fmt::kHeaderKey, 4, data, sizeof data);
    EXPECT_EQ(0, std::memcmp(data, expected, sizeof data));
}

// A Jet 4 header with the given sort order and password, masked as the engine stores it.
jet::Bytes MakeJet4File(uint16_t sortOrder, const std::u16string& password) {
    // Three pages are needed because the catalogue's table definition, which CheckHeader looks
    // for, is on page 2, counting from 0.
    jet::Bytes file(3 * fmt::kJet4PageSize, 0);
    std::memcpy(&file[fmt::kHeaderSignatureOffset], fmt::kJetSignature.data(), 16);
    file[fmt::kHeaderVersionOffset] = fmt::kVersionJet4;
    // Stored low byte first: 1053 is 0x041D, so the bytes are 0x1D and 0x04.
    file[fmt::kJet4SortOrderOffset] = sortOrder & 0xFF;
    file[fmt::kJet4SortOrderOffset + 1] = sortOrder >> 8;
    double date = 45300.25;
    std::memcpy(&file[fmt::kJet4CreationDateOffset], &date, 8);
    // The password is masked with the creation date, so the date stored above must be the same
    // value or the password cannot be recovered.
    auto area = jet::MaskJet4Password(password, date);
    std::memcpy(&file[fmt::kPasswordOffset], area.data(), area.size());
    // This comes after the header fields are written; one set later inside the range would stay
    // unmasked and be garbled on decoding.
    jet::Rc4(fmt::kHeaderKey, 4, &file[fmt::kHeaderEncryptedOffset],
             fmt::kJet4HeaderEncryptedLength);
    file[2 * fmt::kJet4PageSize] = fmt::kPageTableDefinition;
    return file;
}

TEST(Header, DecodesSortOrderAndPassword) {
    auto plain = MakeJet4File(1053, u"");
    auto info = jet::DecodeHeader(jet::ByteView(plain));
    EXPECT_EQ(info.sortOrder, 1053);
    EXPECT_EQ(info.password, "");
    auto locked = MakeJet4File(1033, u"s3cret!");
    EXPECT_EQ(jet::DecodeHeader(jet::ByteView(locked)).password, "s3cret!");
}

TEST(Header, ChecksSizeSignatureVersionAndCatalogue) {
    auto good = MakeJet4File(1033, u"");
    EXPECT_EQ(jet::CheckHeader(jet::ByteView(good), good.size()), jet::HeaderProblem::None);

    EXPECT_EQ(jet::CheckHeader(jet::ByteView(), 0), jet::HeaderProblem::TooShort);
    auto shortFile = good;
    // Two pages leave out page 2, so the length alone rules the file out.
    shortFile.resize(2 * fmt::kJet4PageSize);
    EXPECT_EQ(jet::CheckHeader(jet::ByteView(shortFile), shortFile.size()),
              jet::HeaderProblem::TooShort);

    struct Damage {
        std::size_t offset;
        uint8_t value;
    };
    const Damage damages[] = {{0, 1},
                              {fmt::kHeaderSignatureOffset + 9, 'X'},
                              {fmt::kHeaderVersionOffset, 7},
                              {2 * fmt::kJet4PageSize, 0x01}};
    for (const Damage& d : damages) {
        // Each round starts from the good file, so a single changed byte is the sole reason for
        // the refusal.
        auto file = good;
        file[d.offset] = d.value;
        EXPECT_EQ(jet::CheckHeader(jet::ByteView(file), file.size()), jet::HeaderProblem::NotJet)
            << "offset " << d.offset;
    }
}

// A Jet 3 header in the given code page with a password of raw code-page bytes.
jet::Bytes MakeJet3Page(uint16_t codePage, const std::string& password) {
    // One page is enough, as these headers go only to DecodeHeader. Unlike in Jet 4, the password
    // gets no mask from the date, just the RC4 pass.
    jet::Bytes page(fmt::kJet3PageSize, 0);
    std::memcpy(&page[fmt::kHeaderSignatureOffset], fmt::kJetSignature.data(), 16);
    page[fmt::kHeaderVersionOffset] = fmt::kVersionJet3;
    page[fmt::kCodePageOffset] = codePage & 0xFF;
    page[fmt::kCodePageOffset + 1] = codePage >> 8;
    std::memcpy(&page[fmt::kPasswordOffset], password.data(), password.size());
    jet::Rc4(fmt::kHeaderKey, 4, &page[fmt::kHeaderEncryptedOffset],
             fmt::kJet3HeaderEncryptedLength);
    return page;
}

TEST(Header, Jet3PasswordsAreReadInTheFilesCodePage) {
    struct Case {
        uint16_t codePage;
        std::string stored;
        std::string password;
    };
    // The stored bytes are in the code page, while the expected password is UTF-8: 0x80 in 1252
    // becomes the three bytes of the euro sign, and 0xE1 in 1253 is alpha.
    const Case cases[] = {
        {1252, "\xD6l\x80", "Öl€"},
        {1251, "\xCF\xE0\xF0\xEE\xEB\xFC", "Пароль"},
        {1253, "\xE1\xE2\xE3", "αβγ"},
        {1252, "plain", "plain"},
        // An unknown code page is read as Windows-1252, as the engine reads its text.
        {0, "caf\xE9", "café"},
    };
    for (const Case& c : cases) {
        auto page = MakeJet3Page(c.codePage, c.stored);
        EXPECT_EQ(jet::DecodeHeader(jet::ByteView(page)).password, c.password) << c.codePage;
    }
}

TEST(Header, PasswordsOfRealFiles) {
    if (!jettest::HaveCorpus())
        GTEST_SKIP() << "corpus not present";
    struct Case {
        const char* file;
        const char* password;
    };
    const Case cases[] = {{"mdb-reader/password/V2000_with-password.mdb", "password"},
                          {"mdb-reader/password/V2003_with-password.mdb", "password"},
                          {"ucanaccess/password.mdb", "ucanaccess"},
                          {"mdb-reader/password/V2000_no-password.mdb", ""},
                          {"mdb-reader/password/V2010_no-password.accdb", ""},
                          {"jackcess/V1997/testV1997.mdb", ""}};
    for (const Case& c : cases) {
        std::ifstream in(jettest::CorpusDir() / c.file, std::ios::binary);
        // A Jet 4 page is larger than a Jet 3 page, so one buffer size covers the header of either
        // kind.
        jet::Bytes page(fmt::kJet4PageSize);
        in.read(reinterpret_cast<char*>(page.data()), page.size());
        EXPECT_EQ(jet::DecodeHeader(jet::ByteView(page)).password, c.password) << c.file;
    }
}

} // namespace
