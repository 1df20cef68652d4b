/*
 * Saves and loads the generation settings through an INI file and compares both the values and the
 * exact file text. Calls without a file name work on ORVEX.INI in the fixture's configuration
 * directory, and calls with one work on that file alone. The tests go from the defaults, through
 * full rewrites and edits of an existing file, to saves that fail or are killed half-way. Most of
 * them compare whole GenerationSettings values, so a field that is lost on the way shows up.
 */
#include "settings/generation_settings_store.h"

#include "tests/support/temp_config_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using settings::GenerationSettings;
using settings::LoadGenerationSettings;
using settings::ReadPrivateFunctionsSetting;
using settings::SaveGenerationSettings;

class GenerationSettingsStore : public testing_support::TempConfigDir {};

// Each field differs from its default, so one that a save or load skips cannot pass unnoticed. The
// empty database text checks that a stored empty value is kept and not replaced by the default
// message.
GenerationSettings Changed() {
    GenerationSettings s;
    s.privateFunctions = false;
    s.useDbcreateBas = true;
    s.createFnameDatabase = true;
    s.tableErrorText = "Table %n: no";
    s.queryErrorText = "no %n placeholder";
    s.databaseErrorText = "";
    return s;
}

TEST_F(GenerationSettingsStore, FirstStartGivesTheDefaults) {
    const GenerationSettings loaded = LoadGenerationSettings();
    // The literal checks that follow are needed as well: this comparison alone would still pass if
    // a default changed, since both sides would change together.
    EXPECT_EQ(loaded, GenerationSettings{});
    EXPECT_TRUE(loaded.privateFunctions);
    EXPECT_FALSE(loaded.useDbcreateBas);
    EXPECT_FALSE(loaded.createFnameDatabase);
    EXPECT_EQ(loaded.tableErrorText, "Could not create table '%n'");
    EXPECT_EQ(loaded.queryErrorText, "Could not create query '%n'");
    EXPECT_EQ(loaded.databaseErrorText, "Could not create a new database '%n'");
    EXPECT_TRUE(ReadPrivateFunctionsSetting());
}

TEST_F(GenerationSettingsStore, SaveWritesTheSixKeysInOrderWithTheirTexts) {
    // The keys do not share one spelling for yes and no: the first and third are stored as -1 or
    // 0, the second as True or False. An empty text still gets its line, "Database=", which is
    // what lets it load as empty.
    const struct {
        GenerationSettings settings;
        std::string file;
    } cases[] = {
        {GenerationSettings{}, "[Code]\n"
                               "Private functions=-1\n"
                               "Use DBCREATE.BAS=False\n"
                               "Create_FNAME_Database=0\n"
                               "\n"
                               "[Error message]\n"
                               "Table=Could not create table '%n'\n"
                               "QueryDef=Could not create query '%n'\n"
                               "Database=Could not create a new database '%n'\n"},
        {Changed(), "[Code]\n"
                    "Private functions=0\n"
                    "Use DBCREATE.BAS=True\n"
                    "Create_FNAME_Database=-1\n"
                    "\n"
                    "[Error message]\n"
                    "Table=Table %n: no\n"
                    "QueryDef=no %n placeholder\n"
                    "Database=\n"},
    };
    for (const auto& c : cases) {
        // A save keeps the lines it finds, so each case starts without a file to get the plain
        // layout. Removing a file that does not exist is no error, which covers the first case.
        std::filesystem::remove(File("ORVEX.INI"));
        ASSERT_TRUE(SaveGenerationSettings(c.settings));
        EXPECT_EQ(ReadFile(File("ORVEX.INI")), c.file);
        EXPECT_EQ(LoadGenerationSettings(), c.settings);
        EXPECT_EQ(ReadPrivateFunctionsSetting(), c.settings.privateFunctions);
    }
}

// Names match whatever their case: "[CODE]" and "private functions" are found and keep their
// spelling and the blanks around "=", and only 0 becomes -1. The missing keys go to the end of
// that section, the missing section to the end of the file, and new lines take the CR LF of the
// old ones.
TEST_F(GenerationSettingsStore, SaveOverAnEditedFileKeepsEverythingElse) {
    WriteFile(File("ORVEX.INI"), "; my notes\r\n"
                                 "[tutorial]\r\n"
                                 "Show=False\r\n"
                                 "[CODE]\r\n"
                                 "private functions = 0\r\n");
    SaveGenerationSettings(GenerationSettings{});
    EXPECT_EQ(ReadFile(File("ORVEX.INI")), "; my notes\r\n"
                                           "[tutorial]\r\n"
                                           "Show=False\r\n"
                                           "[CODE]\r\n"
                                           "private functions = -1\r\n"
                                           "Use DBCREATE.BAS=False\r\n"
                                           "Create_FNAME_Database=0\r\n"
                                           "\r\n"
                                           "[Error message]\r\n"
                                           "Table=Could not create table '%n'\r\n"
                                           "QueryDef=Could not create query '%n'\r\n"
                                           "Database=Could not create a new database '%n'\r\n");
}

// Booleans are accepted in spellings that a save does not write, such as "false", "1" and "TRUE",
// and blanks around a text are dropped, so "  T  " gives "T". QueryDef and Database are absent and
// keep their defaults.
TEST_F(GenerationSettingsStore, HandEditedTextsAreRead) {
    WriteFile(File("ORVEX.INI"), "[Code]\nPrivate functions=false\nUse DBCREATE.BAS=1\n"
                                 "Create_FNAME_Database=TRUE\n[Error message]\nTable=  T  \n");
    GenerationSettings expected;
    expected.privateFunctions = false;
    expected.useDbcreateBas = true;
    expected.createFnameDatabase = true;
    expected.tableErrorText = "T";
    EXPECT_EQ(LoadGenerationSettings(), expected);
    EXPECT_FALSE(ReadPrivateFunctionsSetting());
}

TEST_F(GenerationSettingsStore, FailedSaveIsReportedAndLeavesTheDefaults) {
    // A directory in the file's place can be neither written as a file nor replaced by one,
    // whatever rights the test runs with.
    std::filesystem::create_directory(File("ORVEX.INI"));
    EXPECT_FALSE(SaveGenerationSettings(Changed()));
    EXPECT_EQ(LoadGenerationSettings(), GenerationSettings{});
}

TEST_F(GenerationSettingsStore, NamedFileIsUsedInsteadOfTheConfigDirectory) {
    const std::filesystem::path file = dir_ / "sub" / "custom.ini";
    std::filesystem::create_directory(file.parent_path());
    ASSERT_TRUE(SaveGenerationSettings(Changed(), file));
    EXPECT_EQ(LoadGenerationSettings(file), Changed());
    EXPECT_FALSE(ReadPrivateFunctionsSetting(file));
    // The save to the named file must not leak into the configuration directory: loading from
    // there still gives the defaults, and no file has appeared.
    EXPECT_EQ(LoadGenerationSettings(), GenerationSettings{});
    EXPECT_FALSE(std::filesystem::exists(File("ORVEX.INI")));
}

TEST_F(GenerationSettingsStore, BareNamedFileIsInTheCurrentDirectory) {
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path work = dir_ / "work";
    std::filesystem::create_directory(work);
    std::filesystem::current_path(work);
    const bool saved = SaveGenerationSettings(Changed(), "ORVEX.INI");
    // The current directory belongs to the whole process. It is restored before the first
    // assertion, because a failed ASSERT_TRUE returns at once and would leave the later tests in
    // this folder.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(std::filesystem::exists(work / "ORVEX.INI"));
    EXPECT_FALSE(std::filesystem::exists(File("ORVEX.INI")));
}

// The six keys are saved in one rewrite: a save stopped half-way (here by the file-size
// limit's signal, as the file grows) leaves all the old values, never some of each.
TEST_F(GenerationSettingsStore, AnInterruptedSaveLeavesAllTheOldValues) {
    const std::filesystem::path file = File("stopped.ini");
    ASSERT_TRUE(SaveGenerationSettings(GenerationSettings{}, file));
    GenerationSettings longer = Changed();
    longer.tableErrorText = std::string(200, 't');
    longer.queryErrorText = std::string(200, 'q');
    // The old file has 209 bytes, so the limit is 217. The two texts of 200 characters push the
    // new file past it, while a little can still be written before the signal comes.
    const auto limit = static_cast<rlim_t>(std::filesystem::file_size(file) + 8);
    // The limits and the signal setting are made in a child process, so the saves that the parent
    // does afterwards are not restricted.
    pid_t saver = fork();
    if (saver == 0) {
        struct rlimit size {
            limit, limit
        };
        struct rlimit core {
            0, 0
        };
        // The default action of SIGXFSZ dumps core; a size of 0 keeps that file from being
        // written.
        setrlimit(RLIMIT_CORE, &core);
        setrlimit(RLIMIT_FSIZE, &size);
        // If the signal were inherited as ignored, the write would fail with an error instead of
        // ending the process, and the save would not be cut off.
        signal(SIGXFSZ, SIG_DFL);
        SaveGenerationSettings(longer, file);
        // Reached only when the save was not stopped. The parent then sees a normal exit and fails
        // its check. _exit skips the exit handlers that the child shares with the test program.
        _exit(0);
    }
    int status = 0;
    waitpid(saver, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not stopped";
    EXPECT_EQ(LoadGenerationSettings(file), GenerationSettings{});
    // The same values are then saved without the limit: what the stopped save left behind does not
    // block the next one.
    ASSERT_TRUE(SaveGenerationSettings(longer, file));
    EXPECT_EQ(LoadGenerationSettings(file), longer);
}

} // namespace
