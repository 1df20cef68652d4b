// File > Create Visual Basic Module...: the save dialog, the settings it takes and the box
// that reports the outcome.
#include "shell/create_module_command.h"
#include "shop_fixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace vbgen::testing;
using shell::CreateModuleCommand;

// Binary mode keeps the CR LF line ends that the checks on the module look for. A missing file
// reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sorted, because a directory iterator gives its entries in no set order.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a new fixture object, so the folder starts empty and a failure set on the shop's
// database does not reach the next test. The folder is deleted with the fixture.
class ModuleCommandTest : public ::testing::Test {
public:
    std::string Path(const std::string& name) const {
        return folder.path().toStdString() + "/" + name;
    }
    QTemporaryDir folder;
    Shop shop;
};

// Answers each prompt at once and records what was asked and shown, so the command runs without a
// user. While answer is empty, SaveFile returns an empty name, which stands for a cancelled
// dialog.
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

TEST_F(ModuleCommandTest, CommandAsksForTheFileAndReports) {
    RecordingPrompts prompts;
    prompts.answer = Path("chosen.bas");
    settings::GenerationSettings dialog;
    dialog.privateFunctions = true; // the profile's value below wins
    dialog.useDbcreateBas = true;
    // The last argument supplies the private-functions setting. It returns false against the true
    // in dialog, and the module without "Private" below shows which of the two was used. The
    // DBCREATE.BAS choice, in contrast, is taken from dialog.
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
    // Means something only together with the two checks before it: an empty or missing module
    // would pass this one alone.
    EXPECT_EQ(module.find("Private"), std::string::npos);
}

TEST_F(ModuleCommandTest, CommandCancelledTouchesNothing) {
    RecordingPrompts prompts;
    bool settingRead = false;
    // The callback notes that it was called. The setting must not be read before a file has been
    // chosen, and answer is left empty here, so the command has to stop first.
    CreateModuleCommand(prompts, shop.database, shop.tables, shop.tables.AllSelected(), {},
                        [&] { return settingRead = true; });
    EXPECT_EQ(prompts.requests.size(), 1u);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_FALSE(settingRead);
    EXPECT_TRUE(Entries(folder.path().toStdString()).empty());
}

TEST_F(ModuleCommandTest, CommandReportsTheLastFailure) {
    RecordingPrompts prompts;
    prompts.answer = Path("chosen.bas");
    // Makes the database fail on this one query with the given text, while the rest of the shop
    // stays readable.
    shop.database.FailOn("Top Customers", "Query unreadable.");
    CreateModuleCommand(prompts, shop.database, shop.tables, shop.tables.AllSelected(), {},
                        [] { return true; });
    // One box only: the failure's own text takes the place of the success message and is not shown
    // in addition to it.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Query unreadable.");
    EXPECT_EQ(prompts.messages[0].style, 48);
}

} // namespace
