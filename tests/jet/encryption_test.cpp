// Office-encrypted ACE files of the corpus opened with their passwords, and encryption
// headers that are damaged or hostile failing with a message.
#include "jet/host/open_database.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <stdlib.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One row of expectations: the table must appear in the listing, and its fields must match in both
// name and order.
struct EncryptedFile {
    const char* file;
    const char* password;
    const char* table;
    std::vector<std::string> fields;
};

// The passwords are those of the files' public test suites.
const EncryptedFile kFiles[] = {
    {"mdb-reader/password/V2010_with-password.accdb", "password", "Table1", {"ID", "Data"}},
    {"mdb-reader/encryption/office-agile-4.2.accdb", "password", "Table1", {"ID", "Data"}},
    {"jackcessencrypt/db2007-enc.accdb", "Test123", "Table1", {"ID", "Field1"}},
    {"jackcessencrypt/db2013-enc.accdb", "1234", "Customers", {"ID", "Field1"}},
    {"jackcessencrypt/db2007-oldenc.accdb", "Test123", "Table1", {"ID", "Field1"}},
    {"jackcessencrypt/db-nonstandard.accdb", "password", "Table_One", {"ID", "Field1"}},
};

// Binary mode keeps each byte as stored. A file that cannot be opened comes back as an empty
// string.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<std::string> FieldNames(const jet::TableDef& table) {
    std::vector<std::string> names;
    for (const auto& field : table.fields)
        names.push_back(field.name);
    return names;
}

// How many anonymous memory files of decrypted pages this process holds.
int DecryptedImagesOpen() {
    int count = 0;
    // Each entry here is a link to what the descriptor refers to. The error_code overload lets a
    // link that cannot be read be passed over instead of throwing, and the name is searched for as
    // a substring because the kernel puts more text around it.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        auto target = fs::read_symlink(entry.path(), error);
        if (!error && target.string().find("memfd:castorel-decrypted") != std::string::npos)
            ++count;
    }
    return count;
}

// Skipping in SetUp keeps the test body from running, so the tests themselves need no check for
// the corpus.
class Encryption : public testing::Test {
protected:
    void SetUp() override {
        if (!jettest::HaveCorpus())
            GTEST_SKIP() << "corpus not present";
    }
    static std::string Path(const char* file) { return (jettest::CorpusDir() / file).string(); }
    // No value means that no password was given, which is a different attempt from an empty one.
    // Setting isolated sends the open through the engine host.
    static jet::OpenOptions With(std::optional<std::string> password, bool isolated = false) {
        jet::OpenOptions options;
        options.password = std::move(password);
        options.isolated = isolated;
        return options;
    }
};

TEST_F(Encryption, EachFileOpensWithItsPassword) {
    for (const EncryptedFile& f : kFiles) {
        SCOPED_TRACE(f.file);
        std::string before = Read(Path(f.file));
        {
            // The inner scope decides when the database is destroyed: at least one decrypted image
            // must exist inside it and none after it. The zero count holds only if no other
            // database of this process keeps an image open.
            auto db = jet::OpenDatabase(Path(f.file), With(f.password));
            EXPECT_EQ(db->CollatingOrder(), 1033);
            auto listing = db->ListTables();
            EXPECT_TRUE(std::any_of(listing.begin(), listing.end(),
                                    [&](const auto& row) { return row.name == f.table; }));
            EXPECT_EQ(FieldNames(db->TableDefs(f.table)), f.fields);
            EXPECT_GT(DecryptedImagesOpen(), 0);
        }
        // The decrypted copy goes with the database; the file itself is as it was.
        EXPECT_EQ(DecryptedImagesOpen(), 0);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binary files.
        EXPECT_TRUE(Read(Path(f.file)) == before);
    }
}

TEST_F(Encryption, WrongOrMissingPasswordIsNotValid) {
    for (const EncryptedFile& f : kFiles) {
        SCOPED_TRACE(f.file);
        // Besides a missing, a wrong and an empty password, the right one with a space added must
        // fail, which shows that input is not trimmed.
        for (const std::optional<std::string>& attempt :
             {std::optional<std::string>(), std::optional<std::string>("wrong"),
              std::optional<std::string>(std::string(f.password) + " "),
              std::optional<std::string>("")}) {
            try {
                jet::OpenDatabase(Path(f.file), With(attempt));
                FAIL() << "opened with " << attempt.value_or("(none)");
            } catch (const jet::PasswordError& error) {
                EXPECT_STREQ(error.what(), "Not a valid password.");
            }
        }
    }
}

TEST_F(Encryption, ThroughTheEngineHost) {
    const EncryptedFile& f = kFiles[3];
    // The refusal has to reach the caller as the same exception type although the file is opened
    // in another process.
    EXPECT_THROW(jet::OpenDatabase(Path(f.file), With("wrong", true)), jet::PasswordError);
    auto db = jet::OpenDatabase(Path(f.file), With(f.password, true));
    EXPECT_EQ(FieldNames(db->TableDefs(f.table)), f.fields);
}

// Copies of an agile and a standard file with their encryption header changed.
class HostileHeader : public Encryption {
protected:
    void SetUp() override {
        Encryption::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked again
        // before a directory is made.
        if (IsSkipped())
            return;
        std::string pattern = (fs::temp_directory_path() / "castorel-crypt-XXXXXX").string();
        // mkdtemp replaces the X characters in place, hence the writable string. dir_ is set only
        // once this has succeeded, so TearDown, which also runs after a skip, has nothing to
        // remove otherwise.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (!dir_.empty())
            fs::remove_all(dir_);
    }
    // The file with `change` applied to its bytes; returns the copy's path.
    template <typename Change> std::string Changed(const char* file, Change change) {
        std::string bytes = Read(Path(file));
        change(bytes);
        fs::path path = dir_ / fs::path(file).filename();
        // The copy keeps the corpus file's name, so a later case on the same file overwrites the
        // earlier copy. The temporary stream is closed at the end of this statement, before the
        // path is used.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path.string();
    }
    static std::string Message(const std::string& path, const char* password) {
        try {
            jet::OpenDatabase(path, With(password));
        } catch (const jet::EngineError& error) {
            return error.what();
        }
        // An open that succeeds yields a text no case expects, so it shows up as a mismatch.
        return "(opened)";
    }
    static void Replace(std::string& bytes, const std::string& from, const std::string& to) {
        // Only the first match at or after the header's length field is changed, and it must lie
        // in the first page. A longer replacement, such as a spin count with four more digits,
        // shifts the bytes behind it while the stored length stays as it was.
        std::size_t at = bytes.find(from, 0x299);
        ASSERT_NE(at, std::string::npos) << from;
        ASSERT_LT(at, 4096u);
        bytes.replace(at, from.size(), to);
    }
    fs::path dir_;
};

// Offset of the header's two-byte length; the header itself starts two bytes later. Setting both
// bytes to 0xFF makes the length 65535, far beyond a 4096-byte page.
constexpr std::size_t kInfoLength = 0x299;

TEST_F(HostileHeader, FailsWithAMessageNamingTheFile) {
    const char* agile = "jackcessencrypt/db2013-enc.accdb";
    const char* standard = "jackcessencrypt/db-nonstandard.accdb";
    struct Case {
        const char* what;
        const char* file;
        std::function<void(std::string&)> change;
        std::string message; // after "The database '<path>' "
    };
    const Case cases[] = {
        {"length beyond the page", agile,
         [](std::string& b) { b[kInfoLength] = '\xFF', b[kInfoLength + 1] = '\xFF'; },
         "is damaged: its encryption header is cut short."},
        {"no length", agile, [](std::string& b) { b[kInfoLength] = 0, b[kInfoLength + 1] = 0; },
         "is damaged: its encryption header is cut short."},
        {"extensible provider", agile,
         [](std::string& b) { b[kInfoLength + 2] = 3, b[kInfoLength + 4] = 3; },
         "is encrypted in a way that cannot be read: it uses an extensible encryption provider."},
        {"a spin count of four billion", agile,
         [](std::string& b) { Replace(b, "spinCount=\"100000\"", "spinCount=\"4000000000\""); },
         "is damaged: its encryption descriptor has a bad spinCount."},
        {"a cipher without blocks", agile,
         [](std::string& b) { Replace(b, "cipherAlgorithm=\"AES\"", "cipherAlgorithm=\"RC2\""); },
         "is encrypted in a way that cannot be read: its cipher 'RC2' is not supported."},
        {"a salt that is no base64", agile,
         [](std::string& b) { Replace(b, "saltValue=\"", "saltValue=\"!"); },
         "is damaged: its encryption descriptor has a bad saltValue."},
        {"an odd key size", agile,
         [](std::string& b) { Replace(b, "keyBits=\"256\"", "keyBits=\"255\""); },
         "is damaged: its key size is not one AES has."},
        {"a header longer than its room", standard,
         [](std::string& b) { b[kInfoLength + 2 + 8] = '\x7F', b[kInfoLength + 2 + 11] = 0x7F; },
         "is damaged: its encryption header is cut short."},
    };
    for (const Case& c : cases) {
        std::string path = Changed(c.file, c.change);
        // Comparing pointers is enough here, because each case holds the very pointer declared
        // above.
        EXPECT_EQ(Message(path, c.file == agile ? "1234" : "password"),
                  "The database '" + path + "' " + c.message)
            << c.what;
    }
}

TEST_F(HostileHeader, DamagedPagesFailAsDamage) {
    // Garbage in the catalogue's encrypted page decrypts to garbage, which is damage.
    const EncryptedFile& f = kFiles[2];
    std::string path = Changed(f.file, [](std::string& b) {
        // Overwrites bytes 8208 to 12287, the third page except its first 16 bytes. The header
        // stays intact, so the correct password is still accepted and the failure comes from the
        // page contents.
        for (std::size_t i = 2 * 4096 + 16; i < 3 * 4096; ++i)
            b[i] = static_cast<char>(i * 7);
    });
    std::string message = Message(path, f.password);
    // Searching backwards from position 0 can match only at the start. The rest of the message is
    // left open, since it depends on what the garbage decrypts to.
    EXPECT_EQ(message.rfind("The database '" + path + "' is damaged: ", 0), 0u) << message;
}

} // namespace
