/*
 * Checks how opening a database fails, on files written by the tests and on corpus files. Tests
 * that damage a file work on a copy in the fixture's temporary directory, while the password test
 * opens corpus files in place. Failures must arrive as the engine's own exception type, mostly
 * with an exact message that names the file. Tests that need the corpus skip themselves when it is
 * absent.
 */
#include "jet/host/open_database.h"

#include "test_support.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

// Gives each test its own directory and turns the outcome of an open into a string, so that
// success and failure can be checked with one comparison.
class OpenErrors : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        fs::path path = dir_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a caller can open the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::string OpenMessage(const std::string& path) {
        // Only the engine's exception becomes a message; another exception type escapes and fails
        // the test.
        try {
            jet::OpenDatabase(path);
        } catch (const jet::EngineError& error) {
            return error.what();
        }
        // A marker that matches none of the expected messages, so an unexpected success fails the
        // comparison.
        return "(opened)";
    }

    testing_support::TempDir dir_{"castorel-open"};
};

TEST_F(OpenErrors, FilesThatAreNoDatabase) {
    const std::string missing = (dir_ / "missing.mdb").string();
    EXPECT_EQ(OpenMessage(missing), "Couldn't find file '" + missing + "'.");
    const std::string folder = (dir_ / "folder.mdb").string();
    fs::create_directory(folder);
    EXPECT_EQ(OpenMessage(folder), "Couldn't open file '" + folder + "'.");
    const std::string empty = Write("empty.mdb", "");
    EXPECT_EQ(OpenMessage(empty), "Unrecognized database format '" + empty + "'.");
    // The format name appears in this file, but only at offset 5001, behind the filler, so finding
    // the text somewhere must not be enough to accept it.
    const std::string text = Write("notes.mdb", std::string(5000, 'x') + "\nStandard Jet DB\n");
    EXPECT_EQ(OpenMessage(text), "Unrecognized database format '" + text + "'.");
}

// A copy of a corpus file, so that damage never touches the original.
std::string CopyFromCorpus(const fs::path& dir, const std::string& relative) {
    fs::path target = dir / fs::path(relative).filename();
    fs::copy_file(jettest::CorpusDir() / relative, target, fs::copy_options::overwrite_existing);
    return target.string();
}

TEST_F(OpenErrors, TruncatedDatabases) {
    if (!jettest::HaveCorpus())
        GTEST_SKIP() << "corpus not present";
    const char* sources[] = {"jackcess/V2003/queryTestV2003.mdb", "mdbtestdata/nwind.mdb",
                             "npm-mdb/fruit.mdb"};
    for (const char* source : sources) {
        std::string path = CopyFromCorpus(dir_.path(), source);
        // Taken once from the intact copy, since every cut is derived from the full size. The last
        // cut drops 4096 bytes, and the subtraction is unsigned, so a source must be at least that
        // large.
        uintmax_t size = fs::file_size(path);
        for (uintmax_t cut : {uintmax_t(6000), uintmax_t(9000), size / 3, size / 2, size - 4096}) {
            fs::resize_file(path, cut);
            SCOPED_TRACE(std::string(source) + " cut to " + std::to_string(cut));
            // Opening a cut file may succeed or fail, and both are accepted. A failure to open or
            // to list the tables must name the path.
            try {
                auto db = jet::OpenDatabase(path);
                for (const auto& row : db->ListTables()) {
                    // Caught for each table, so one unreadable entry doesn't stop the others from
                    // being tried. Here the message only has to be non-empty.
                    try {
                        if (row.tableType == jet::kTableTypeQuery)
                            db->OpenQueryDef(row.name);
                        else
                            db->TableDefs(row.name);
                    } catch (const jet::EngineError& error) {
                        EXPECT_NE(std::string(error.what()), "");
                    }
                }
            } catch (const jet::EngineError& error) {
                EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
            }
            // Undoes the cut, so that the next one starts from the full file again; db has already
            // gone out of scope.
            fs::copy_file(jettest::CorpusDir() / source, path,
                          fs::copy_options::overwrite_existing);
        }
    }
}

TEST_F(OpenErrors, PropertyBlobWithZeroChunkLength) {
    if (!jettest::HaveCorpus())
        GTEST_SKIP() << "corpus not present";
    std::string path = CopyFromCorpus(dir_.path(), "npm-mdb/fruit.mdb");
    // Zero the first chunk length of every stored property blob.
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    int patched = 0;
    // The explicit length 4 keeps the trailing zero byte in the search string, which would
    // otherwise end at "MR2".
    for (std::size_t at = bytes.find(std::string("MR2\0", 4)); at != std::string::npos;
         at = bytes.find(std::string("MR2\0", 4), at + 4)) {
        // A signature in the last few bytes has no complete length after it and is left alone. For
        // a match at 100, bytes 104 to 107 are cleared and the search resumes at 104.
        if (at + 8 <= bytes.size()) {
            std::fill_n(bytes.begin() + at + 4, 4, '\0');
            ++patched;
        }
    }
    // Without a patched blob the checks below would prove nothing, so the test stops here.
    ASSERT_GT(patched, 0);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    auto db = jet::OpenDatabase(path);
    int damaged = 0;
    // Opening and listing must still work; the damage may only show when a single table's
    // definition is asked for. System tables, recognised by their name prefix, are left out.
    for (const auto& row : db->ListTables()) {
        if (row.tableType != jet::kTableTypeTable || row.name.rfind("MSys", 0) == 0)
            continue;
        try {
            db->TableDefs(row.name);
        } catch (const jet::EngineError& error) {
            EXPECT_EQ(std::string(error.what()), "The database '" + path +
                                                     "' is damaged: the properties of table '" +
                                                     row.name + "' cannot be read.");
            ++damaged;
        }
    }
    // A table that loads without an error is accepted, so this makes sure that at least one did
    // report the damage.
    EXPECT_GT(damaged, 0);
}

TEST_F(OpenErrors, DatabasePasswordIsRefused) {
    if (!jettest::HaveCorpus())
        GTEST_SKIP() << "corpus not present";
    for (const char* file :
         {"mdb-reader/password/V2000_with-password.mdb", "ucanaccess/password.mdb"})
        EXPECT_EQ(OpenMessage((jettest::CorpusDir() / file).string()), "Not a valid password.");
    EXPECT_NO_THROW(jet::OpenDatabase(
        (jettest::CorpusDir() / "mdb-reader/password/V2000_no-password.mdb").string()));
    // An Office-encrypted file asks for its password like any other.
    EXPECT_EQ(OpenMessage((jettest::CorpusDir() / "jackcessencrypt/db2007-enc.accdb").string()),
              "Not a valid password.");
    // Jet's own page encoding is undone while reading.
    EXPECT_NO_THROW(
        jet::OpenDatabase((jettest::CorpusDir() / "jackcessencrypt/db97-enc.mdb").string()));
}

} // namespace
