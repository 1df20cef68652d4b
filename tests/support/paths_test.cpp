/*
 * Runs tables of DOS-style and slash-separated paths through the path functions and compares whole
 * results, so one wrong field fails a row. The parsing and name tests work from strings alone,
 * while the fixture at the end builds a small real tree for the functions whose answers are
 * checked against the disk. PrintTo has to stay in the namespace of PathParts, because gtest finds
 * it by argument-dependent lookup.
 */
#include "support/paths.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace support {
// Shows the fields when a comparison fails.
void PrintTo(const PathParts& p, std::ostream* out) {
    *out << "{drive '" << p.drive << "', directory '" << p.directory << "', fileName '"
         << p.fileName << "', baseName '" << p.baseName << "', extension '" << p.extension
         << "', valid " << p.valid << "}";
}
} // namespace support

namespace {

using support::DirectoryPrefix;
using support::FileExists;
using support::ParsePath;
using support::PathBaseName;
using support::PathFileName;
using support::PathParts;

// A row whose parts are {} expects a failed parse with every field at its default.
struct ParseCase {
    std::string path;
    PathParts parts;
};

// The arguments follow the field order of PathParts and are all strings, so two swapped ones would
// still compile. The final true marks the parse as successful.
PathParts Valid(std::string drive, std::string directory, std::string fileName,
                std::string baseName, std::string extension) {
    return {std::move(drive),    std::move(directory), std::move(fileName),
            std::move(baseName), std::move(extension), true};
}

// The directory includes the drive and loses its trailing separator except at a root:
// C:\DATA\SHOP.MDB gives C:\DATA, but C:\SHOP.MDB gives C:\. A last component of ".." belongs to
// the directory, not the file name. Blanks around the base name are dropped from fileName but kept
// in baseName, as " SHOP .MDB" shows.
TEST(ParsePath, SplitsDosPaths) {
    const std::vector<ParseCase> cases = {
        {R"(C:\DATA\SHOP.MDB)", Valid("C:", R"(C:\DATA)", "SHOP.MDB", "SHOP", "MDB")},
        {R"(C:\SHOP.MDB)", Valid("C:", R"(C:\)", "SHOP.MDB", "SHOP", "MDB")},
        {R"(\SHOP.MDB)", Valid("", R"(\)", "SHOP.MDB", "SHOP", "MDB")},
        {R"(\\SERVER\SHARE\DB.MDB)", Valid("", R"(\\SERVER\SHARE)", "DB.MDB", "DB", "MDB")},
        {"SHOP.MDB", Valid("", "", "SHOP.MDB", "SHOP", "MDB")},
        {"C:SHOP", Valid("C:", "", "SHOP", "SHOP", "")},
        {"A.B.C", Valid("", "", "A.B.C", "A.B", "C")},
        {"NAME.", Valid("", "", "NAME", "NAME", "")},
        {" SHOP .MDB", Valid("", "", "SHOP.MDB", " SHOP ", "MDB")},
        {R"(C:\DATA\)", Valid("C:", R"(C:\DATA)", "", "", "")},
        {R"(C:\)", Valid("C:", R"(C:\)", "", "", "")},
        {R"(C:\DATA\..)", Valid("C:", R"(C:\DATA\..)", "", "", "")},
        {"LPT1:", Valid("LPT1:", "", "", "", "")},
        {"PRN:", Valid("PRN:", "", "", "", "")},
        {"LPT1:X", {}},
        {"AB:X", {}},
        {"ABCDEF:", {}},
        {R"(C:\DATA\.EXT)", {}},
    };
    for (const ParseCase& c : cases) {
        PathParts parts;
        // Filled beforehand to prove that a parse clears old results, also when it fails: "LPT1:X"
        // must still compare equal to an empty PathParts.
        parts.fileName = "left over from an earlier call";
        EXPECT_EQ(ParsePath(c.path, parts), c.parts.valid) << c.path;
        EXPECT_EQ(parts, c.parts) << c.path;
    }
}

// Uses the overload that returns the parts, so validity is checked through the comparison alone.
// "/srv/LPT1:" ends in a file name, whereas a bare "LPT1:" in the DOS table is a drive.
TEST(ParsePath, SplitsPathsOfThisPlatform) {
    const std::vector<ParseCase> cases = {
        {"/home/user/shop.mdb", Valid("", "/home/user", "shop.mdb", "shop", "mdb")},
        {"/shop.mdb", Valid("", "/", "shop.mdb", "shop", "mdb")},
        {"/srv/data/", Valid("", "/srv/data", "", "", "")},
        {"data/archive.tar.gz", Valid("", "data", "archive.tar.gz", "archive.tar", "gz")},
        {"../shop.mdb", Valid("", "..", "shop.mdb", "shop", "mdb")},
        {"/srv/data/..", Valid("", "/srv/data/..", "", "", "")},
        // A colon in a path of this platform is an ordinary character.
        {"/srv/backup 12:30/shop.mdb", Valid("", "/srv/backup 12:30", "shop.mdb", "shop", "mdb")},
        {"/srv/LPT1:", Valid("", "/srv", "LPT1:", "LPT1:", "")},
        // A drive keeps its meaning with either separator.
        {"C:/DATA/SHOP.MDB", Valid("C:", "C:/DATA", "SHOP.MDB", "SHOP", "MDB")},
        {"/srv/.mdb", {}},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(ParsePath(c.path), c.parts) << c.path;
    }
}

TEST(PathNames, BaseNameAlwaysFileNameOnlyWhenValid) {
    const struct {
        std::string path, baseName, fileName;
    } cases[] = {
        {R"(C:\DATA\SALES.MDB)", "SALES", "SALES.MDB"},
        {"/home/user/my shop.mdb", "my shop", "my shop.mdb"},
        {R"(C:\DATA\..)", "", ""},
        {"LPT1:X", "", ""},
        {" .EXT", " ", ""}, // invalid: the blank base name survives, the file name does not
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathBaseName(c.path), c.baseName) << c.path;
        EXPECT_EQ(PathFileName(c.path), c.fileName) << c.path;
    }
}

// A temporary folder with a file AUTOEXEC.BAT and a folder SYSTEM holding WIN.INI.
class PathsOnDisk : public testing::Test {
protected:
    // Each stream is a temporary that closes at the end of its statement, so the text is on file
    // before a test looks. SYSTEM must be created before WIN.INI, since an ofstream makes no
    // folders and would fail silently here.
    void SetUp() override {
        dir_ = temp_.path().string();
        std::ofstream(dir_ + "/AUTOEXEC.BAT") << "@echo off\n";
        std::filesystem::create_directory(dir_ + "/SYSTEM");
        std::ofstream(dir_ + "/SYSTEM/WIN.INI") << "[windows]\n";
    }
    testing_support::TempDir temp_{"paths"};
    // Kept as a string so that rows can append either separator by plain concatenation.
    std::string dir_;
};

// A folder does not count as a file, a wildcard is not expanded, and a separator after a regular
// file's name makes the answer false.
TEST_F(PathsOnDisk, FileExistsOnlyForRegularFilesSpelledAsNamed) {
    const struct {
        std::string path;
        bool exists;
    } cases[] = {
        {dir_ + "/AUTOEXEC.BAT", true},   {dir_ + "\\AUTOEXEC.BAT", true}, // "\" separates here too
        {dir_ + "/SYSTEM/WIN.INI", true}, {dir_ + "/SYSTEM", false},
        {dir_ + "/SYSTEM/..", false},     {dir_ + "/MISSING.BAT", false},
        {dir_ + "/*.BAT", false},         {dir_ + "/AUTOEXEC.BAT/", false},
        {R"(C:\AUTOEXEC.BAT)", false},    {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
    }
}

// The result can have a file name appended directly. An existing file yields its folder, while a
// folder or a name not found, such as "relative", gets a separator added, in the style the path
// already uses. "" and "C:" stay bare, because a separator would turn the current directory into
// the root.
TEST_F(PathsOnDisk, DirectoryPrefixLandsInTheDirectory) {
    const struct {
        std::string path, prefix;
    } cases[] = {
        {"", ""},
        {"C:", "C:"},
        {R"(C:\WINDOWS\)", R"(C:\WINDOWS\)"},
        {R"(C:\WINDOWS\SYSTEM)", R"(C:\WINDOWS\SYSTEM\)"},
        {"C:DATA", R"(C:DATA\)"},
        {dir_ + "/AUTOEXEC.BAT", dir_ + "/"},
        {dir_ + "/SYSTEM/WIN.INI", dir_ + "/SYSTEM/"},
        {dir_ + "/SYSTEM", dir_ + "/SYSTEM/"},
        {dir_ + "/", dir_ + "/"},
        {"relative", "relative/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirectoryPrefix(c.path), c.prefix) << c.path;
    }
}

} // namespace
