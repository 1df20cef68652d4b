// Writing the module to its file.
#include "shop_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vbgen::testing {
namespace {

// Binary mode keeps each CR LF as two characters, so the comparison with the generated bytes is
// exact.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The unnamed stream closes at the end of the statement, so the bytes are in the file before the
// test goes on.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Sorted, because a directory iterator gives no fixed order; the tests compare the whole list to
// catch files left behind.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// GoogleTest builds a new fixture for each test, so folder and shop start fresh, and the folder is
// removed with the object. The members are public since the lambdas of the target cases reach them
// through a ModuleFileTest reference.
class ModuleFileTest : public ::testing::Test {
public:
    std::string Path(const std::string& name) const {
        return folder.path().toStdString() + "/" + name;
    }
    QTemporaryDir folder;
    Shop shop;
};

TEST_F(ModuleFileTest, ReplacesAnOlderModuleWithTheGeneratedBytes) {
    const std::string path = Path("shop.bas");
    // The old file is filled with 100,000 characters so that anything left of it after the write
    // shows up in the byte comparison.
    WriteFile(path, std::string(100000, 'x'));
    const ModuleOutcome outcome = WriteModule(path, shop.Source());
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.message(), "The VB module has been created successfully");
    EXPECT_EQ(outcome.style(), 64);
    EXPECT_EQ(ReadFile(path), shop.Generate().bytes);
    EXPECT_EQ(Entries(folder.path().toStdString()), std::vector<std::string>{"shop.bas"});
}

TEST_F(ModuleFileTest, SchemaFailureStillWritesTheModuleAndReportsIt) {
    shop.database.FailOn("Customers", "Table 'Customers' is damaged.");
    const std::string path = Path("shop.bas");
    const ModuleOutcome outcome = WriteModule(path, shop.Source());
    EXPECT_EQ(outcome.message(), "Table 'Customers' is damaged.");
    EXPECT_EQ(outcome.style(), 48);
    // The query's function is complete, so the damaged table does not stop the objects after it.
    EXPECT_NE(ReadFile(path).find("CQuery_TopCustomers = True"), std::string::npos);
}

// Save As onto the open database (however it is named) is refused, and the database keeps
// its bytes.
TEST_F(ModuleFileTest, TheDatabaseBeingReadIsNeverTheModule) {
    const std::string database = Path("shop.mdb");
    WriteFile(database, "the database");
    // The link is another name for the same file, so comparing path texts would not recognise the
    // database.
    std::filesystem::create_symlink(database, Path("link.bas"));
    shop.Reopen(database, 1033);
    for (const std::string& target : {database, Path("link.bas")}) {
        const ModuleOutcome outcome = WriteModule(target, shop.Source());
        EXPECT_EQ(outcome.message(), "Could not write the module file '" + target +
                                         "': it is the database being read.");
        EXPECT_EQ(outcome.style(), 48);
        EXPECT_EQ(ReadFile(database), "the database");
    }
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Entries(folder.path().toStdString()),
              (std::vector<std::string>{"link.bas", "shop.mdb"}));
}

TEST_F(ModuleFileTest, UnwritableTargetIsReportedAndLeftAlone) {
    struct TargetCase {
        const char* name;
        std::function<std::string(ModuleFileTest&)> prepare; // gives the target path
        const char* reason;
    };
    // The read-only case matters on POSIX systems because putting a new file in place by rename
    // asks for rights on the folder, not on the old file.
    const TargetCase cases[] = {
        {"Directory",
         [](ModuleFileTest& t) {
             const std::string dir = t.Path("old.bas");
             std::filesystem::create_directory(dir);
             WriteFile(dir + "/inside.txt", "kept");
             return dir;
         },
         "directory"},
        {"ReadOnlyFile",
         [](ModuleFileTest& t) {
             const std::string file = t.Path("old.bas");
             WriteFile(file, "old module");
             std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read);
             return file;
         },
         "read-only"},
        {"MissingFolder", [](ModuleFileTest& t) { return t.Path("no/such/folder/new.bas"); }, ""},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleFileTest& self = *this;
        // The first two cases use the same path, once as a folder and once as a file, so what the
        // earlier one made must go first.
        std::filesystem::remove_all(Path("old.bas"));
        const std::string target = c.prepare(self);
        // Taken after prepare, so the list includes the target itself; finding the same list
        // afterwards shows that no temporary file stayed and no missing folder was made.
        const auto before = Entries(folder.path().toStdString());
        const std::string content =
            std::filesystem::is_regular_file(target) ? ReadFile(target) : "";
        const ModuleOutcome outcome = WriteModule(target, shop.Source());
        ASSERT_FALSE(outcome.succeeded());
        EXPECT_EQ(outcome.style(), 48);
        EXPECT_NE(outcome.message().find("'" + target + "'"), std::string::npos)
            << outcome.message();
        EXPECT_NE(outcome.message().find(c.reason), std::string::npos) << outcome.message();
        EXPECT_EQ(Entries(folder.path().toStdString()), before);
        if (std::filesystem::is_regular_file(target)) {
            EXPECT_EQ(ReadFile(target), content);
        } else if (std::filesystem::is_directory(target)) {
            EXPECT_EQ(Entries(target), std::vector<std::string>{"inside.txt"});
        }
    }
}

} // namespace
} // namespace vbgen::testing
