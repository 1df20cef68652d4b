// Writing the module to its file, and the window's command around it.
#include "shop_fixture.h"
#include "vbgen/create_module_command.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vbgen::testing {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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
    EXPECT_NE(ReadFile(path).find("CQuery_TopCustomers = True"), std::string::npos);
}

TEST_F(ModuleFileTest, UnwritableTargetIsReportedAndLeftAlone) {
    struct TargetCase {
        const char* name;
        std::function<std::string(ModuleFileTest&)> prepare; // gives the target path
        const char* reason;
    };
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
        std::filesystem::remove_all(Path("old.bas"));
        const std::string target = c.prepare(self);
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

class RecordingPrompts : public shell::Prompts {
public:
    void Message(const std::string& text, int style, const std::string& title) override {
        messages.push_back({text, style, title});
    }
    std::string OpenFile(const shell::FileDialogRequest&) override { return {}; }
    std::string SaveFile(const shell::FileDialogRequest& request) override {
        requests.push_back(request);
        return answer;
    }

    struct Shown {
        std::string text;
        int style;
        std::string title;
    };
    std::string answer;
    std::vector<shell::FileDialogRequest> requests;
    std::vector<Shown> messages;
};

TEST_F(ModuleFileTest, CommandAsksForTheFileAndReports) {
    RecordingPrompts prompts;
    prompts.answer = Path("chosen.bas");
    settings::GenerationSettings dialog;
    dialog.privateFunctions = true; // the profile's value below wins
    dialog.useDbcreateBas = true;
    CreateModuleCommand(prompts, shop.database, shop.tables, shop.tables.AllSelected(), dialog,
                        [] { return false; });
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].fileName, "");
    EXPECT_EQ(prompts.requests[0].flags, 0x806);
    EXPECT_EQ(prompts.requests[0].filter, "Basic module (*.bas)|*.bas|All files|*.*");
    EXPECT_EQ(prompts.requests[0].defaultExtension, "bas");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "The VB module has been created successfully");
    EXPECT_EQ(prompts.messages[0].style, 64);
    EXPECT_EQ(prompts.messages[0].title, "");
    const std::string module = ReadFile(Path("chosen.bas"));
    EXPECT_NE(module.find("' Needs DBCREATE.BAS to work\r\n"), std::string::npos);
    EXPECT_NE(module.find("\r\nFunction CTable_Customers (db as Database)"), std::string::npos);
    EXPECT_EQ(module.find("Private"), std::string::npos);
}

TEST_F(ModuleFileTest, CommandCancelledTouchesNothing) {
    RecordingPrompts prompts;
    bool settingRead = false;
    CreateModuleCommand(prompts, shop.database, shop.tables, shop.tables.AllSelected(), {},
                        [&] { return settingRead = true; });
    EXPECT_EQ(prompts.requests.size(), 1u);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_FALSE(settingRead);
    EXPECT_TRUE(Entries(folder.path().toStdString()).empty());
}

TEST_F(ModuleFileTest, CommandReportsTheLastFailure) {
    RecordingPrompts prompts;
    prompts.answer = Path("chosen.bas");
    shop.database.FailOn("Top Customers", "Query unreadable.");
    CreateModuleCommand(prompts, shop.database, shop.tables, shop.tables.AllSelected(), {},
                        [] { return true; });
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Query unreadable.");
    EXPECT_EQ(prompts.messages[0].style, 48);
}

} // namespace
} // namespace vbgen::testing
