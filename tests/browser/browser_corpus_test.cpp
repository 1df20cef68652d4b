// Every real file of the shared corpus that the engine opens fills the lists without a
// message box.
#include "../shell/qt_test_support.h"
#include "jet/host/open_database.h"
#include "jet/model/system_object.h"
#include "settings/profile_settings.h"
#include "shell/main_window.h"
#include "shell/scripted_prompts.h"

#include <QListWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Reads each corpus file twice and compares the results: the engine lists the objects directly and
// those outside the system mask are counted, then the window opens the same path and its Tables
// list must hold that number. One window serves the whole run, so each file is closed before the
// next one is opened. Files whose direct reading raises an engine error are passed over.
TEST(BrowserCorpus, EveryOpenableFileFillsTheLists) {
    const std::filesystem::path corpus = CASTOREL_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    testing_support::App();
    testing_support::ConfigDir config;
    settings::WriteSetting("Tutorial", "Show", false);
    shell::ScriptedPrompts prompts;
    shell::PlainLookPlatform plain;
    shell::MainWindow window(prompts, plain,
                             [](const std::string& p) { return jet::OpenDatabase(p); });
    window.Form_Load({});
    int opened = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".mdb" && ext != ".MDB" && ext != ".accdb"))
            continue;
        const std::string path = entry.path().string();
        std::size_t listed = 0;
        try {
            auto database = jet::OpenDatabase(path);
            for (const jet::TableListingRow& row : database->ListTables())
                listed += (static_cast<uint32_t>(row.attributes) & jet::kSystemObjectMask) == 0;
        } catch (const jet::EngineError&) {
            continue; // not a file the engine opens
        }
        // Messages gathered from an earlier file would otherwise be blamed on this one.
        prompts.messages.clear();
        window.OpenDatabaseFile(path);
        ++opened;
        EXPECT_TRUE(window.DatabaseOpen()) << path;
        EXPECT_TRUE(prompts.messages.empty())
            << path << ": " << (prompts.messages.empty() ? "" : prompts.messages[0].text);
        EXPECT_EQ(window.findChild<QListWidget*>("Tables")->count(), static_cast<int>(listed))
            << path;
        window.CloseDatabase();
    }
    // Without this, a corpus in which every file was passed over would succeed without testing
    // anything.
    EXPECT_GT(opened, 0);
}

} // namespace
