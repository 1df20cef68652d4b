/*
 * Checks how single values are turned into INI text and back. The default passed to a read decides
 * how the stored text is understood, as a Boolean, an Integer or a Text, and is itself the result
 * when the key is absent. ReadSetting and WriteSetting work on ORVEX.INI in the fixture's
 * configuration directory, while ReadProfileValue and WriteProfileValue take the file name from
 * the caller. Some tests write the raw file text themselves to cover spellings that WriteSetting
 * does not produce.
 */
#include "settings/profile_settings.h"

#include "tests/support/temp_config_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using settings::kBooleanFalse;
using settings::kBooleanTrue;
using settings::ProfileValue;
using settings::ReadProfileValue;
using settings::ReadSetting;
using settings::WriteProfileValue;
using settings::WriteSetting;

// The kind follows from the C++ type of the argument. The string literals matter here: a pointer
// converts to bool by itself, so a literal could end up as a Boolean if the constructors did not
// take care of it. Text keeps its blanks at this stage, as " padded " shows.
TEST(ProfileValue, StoredText) {
    const struct {
        ProfileValue value;
        ProfileValue::Kind kind;
        std::string text;
    } cases[] = {
        {true, ProfileValue::Kind::Boolean, "True"},
        {false, ProfileValue::Kind::Boolean, "False"},
        {std::int16_t{-1}, ProfileValue::Kind::Integer, "-1"},
        {std::int16_t{0}, ProfileValue::Kind::Integer, "0"},
        {std::int16_t{32767}, ProfileValue::Kind::Integer, "32767"},
        {std::int16_t{-32768}, ProfileValue::Kind::Integer, "-32768"},
        {"Could not create table '%n'", ProfileValue::Kind::Text, "Could not create table '%n'"},
        {std::string(" padded "), ProfileValue::Kind::Text, " padded "},
        {"", ProfileValue::Kind::Text, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.kind(), c.kind) << c.text;
        EXPECT_EQ(c.value.ToText(), c.text);
    }
}

class ProfileSettings : public testing_support::TempConfigDir {
protected:
    // Puts the text in the file as it stands, without going through WriteSetting, so a test can
    // use blanks, odd spellings and overlong values.
    void Store(const std::string& text) {
        WriteFile(File("ORVEX.INI"), "[Code]\nKey=" + text + "\n");
    }
};

TEST_F(ProfileSettings, AbsentKeysGiveTheDefaults) {
    EXPECT_EQ(ReadSetting("Code", "Private functions", kBooleanTrue), ProfileValue(true));
    EXPECT_EQ(ReadSetting("Code", "Private functions", kBooleanFalse), ProfileValue(false));
    EXPECT_EQ(ReadSetting("Error message", "Table", "Could not create table '%n'"),
              ProfileValue("Could not create table '%n'"));
    EXPECT_EQ(ReadSetting("Code", "Other", std::int16_t{7}), ProfileValue(std::int16_t{7}));
    // Reading must leave no trace: asking for absent keys does not create the file.
    EXPECT_FALSE(std::filesystem::exists(File("ORVEX.INI")));
}

// After blanks and tabs around it are dropped, "false" in any case or "0" is false. An empty or
// blank text gives the default, as an absent key does. Any other text is true, even "no" and "00".
TEST_F(ProfileSettings, StoredTextsReadAsBooleans) {
    // nullopt: the key is absent.
    const struct {
        std::optional<std::string> stored;
        bool withTrueDefault, withFalseDefault;
    } cases[] = {
        {"False", false, false},     {"FALSE", false, false},     {"0", false, false},
        {"  false  ", false, false}, {"\tfalse", false, false},   {"True", true, true},
        {"-1", true, true},          {"1", true, true},           {"true", true, true},
        {"no", true, true},          {"00", true, true},          {"", true, false},
        {"   ", true, false},        {std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        if (c.stored) {
            Store(*c.stored);
        } else {
            // The section exists and holds another key, so this covers the missing key and not a
            // missing file or section.
            WriteFile(File("ORVEX.INI"), "[Code]\nOther=0\n");
        }
        const std::string label = c.stored.value_or("(absent)");
        EXPECT_EQ(ReadSetting("Code", "Key", kBooleanTrue), ProfileValue(c.withTrueDefault))
            << label;
        EXPECT_EQ(ReadSetting("Code", "Key", kBooleanFalse), ProfileValue(c.withFalseDefault))
            << label;
        // A Boolean default reads the same way as its marker.
        EXPECT_EQ(ReadSetting("Code", "Key", true), ProfileValue(c.withTrueDefault)) << label;
        EXPECT_EQ(ReadSetting("Code", "Key", false), ProfileValue(c.withFalseDefault)) << label;
    }
}

// The file holds only text, so the kind that was written does not matter: the Integer -1 and the
// Boolean true both read as true, and the text "False" reads as false. Both defaults are tried to
// show that a stored value overrides them.
TEST_F(ProfileSettings, WrittenValuesReadBackAsBooleans) {
    const struct {
        ProfileValue written;
        bool read;
    } cases[] = {{true, true},
                 {false, false},
                 {std::int16_t{-1}, true},
                 {std::int16_t{0}, false},
                 {"False", false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteSetting("Code", "Key", c.written));
        EXPECT_EQ(ReadSetting("Code", "Key", kBooleanTrue), ProfileValue(c.read))
            << c.written.ToText();
        EXPECT_EQ(ReadSetting("Code", "Key", kBooleanFalse), ProfileValue(c.read))
            << c.written.ToText();
    }
}

// The limit counts characters, not bytes: 255 accented letters take 510 bytes and are kept whole.
// A cut falls between characters, so the result stays valid UTF-8.
TEST_F(ProfileSettings, TextsAreCutTo255Characters) {
    const std::string accented = "\xC3\xA9";     // two bytes in UTF-8
    const std::string clef = "\xF0\x9D\x84\x9E"; // four bytes
    auto times = [](const std::string& text, int count) {
        std::string result;
        for (int i = 0; i < count; ++i)
            result += text;
        return result;
    };
    // The fourth case has 256 characters in 257 bytes. Only the final "e" goes, and the accented
    // letter before it stays although it reaches beyond byte 255. A clef counts as one character:
    // 256 of them are cut from 1024 bytes to 1020.
    const struct {
        std::string stored, read;
    } cases[] = {
        {std::string(255, 'a'), std::string(255, 'a')},
        {std::string(300, 'b'), std::string(255, 'b')},
        {std::string(253, 'c') + accented, std::string(253, 'c') + accented},
        {std::string(254, 'd') + accented + "e", std::string(254, 'd') + accented},
        {times(accented, 255), times(accented, 255)},
        {times(accented, 300), times(accented, 255)},
        {times(clef, 256), times(clef, 255)},
    };
    for (const auto& c : cases) {
        Store(c.stored);
        // The label is the stored length in bytes, since the texts themselves are too long to
        // print.
        EXPECT_EQ(ReadSetting("Code", "Key", "default").AsText(), c.read) << c.stored.size();
    }
}

// The whole text must be a number that fits 16 bits, apart from blanks around it. "32768" is one
// too large and gives the default 5 instead of wrapping to -32768. "1x" is not read as 1, and
// "True" is not taken for a number.
TEST_F(ProfileSettings, IntegerDefaultsReadNumbers) {
    const struct {
        std::string stored;
        std::int16_t read;
    } cases[] = {{"12", 12}, {" -32768 ", -32768}, {"32768", 5}, {"1x", 5}, {"True", 5}, {"", 5}};
    for (const auto& c : cases) {
        Store(c.stored);
        EXPECT_EQ(ReadSetting("Code", "Key", std::int16_t{5}), ProfileValue(c.read)) << c.stored;
    }
}

// The file starts out absent, so the expected text shows how it grows: keys and sections stand in
// the order of their first write, with a blank line between sections and none at the end.
TEST_F(ProfileSettings, RoundTripOfTheWholeLayout) {
    WriteSetting("Code", "Private functions", std::int16_t{-1});
    WriteSetting("Code", "Use DBCREATE.BAS", true);
    WriteSetting("Code", "Create_FNAME_Database", std::int16_t{0});
    WriteSetting("Error message", "Table", "Table '%n' failed");
    WriteSetting("Error message", "QueryDef", "Query '%n' failed");
    WriteSetting("Error message", "Database", "No database");
    WriteSetting("Tutorial", "Show", false);

    EXPECT_EQ(ReadFile(File("ORVEX.INI")), "[Code]\n"
                                           "Private functions=-1\n"
                                           "Use DBCREATE.BAS=True\n"
                                           "Create_FNAME_Database=0\n"
                                           "\n"
                                           "[Error message]\n"
                                           "Table=Table '%n' failed\n"
                                           "QueryDef=Query '%n' failed\n"
                                           "Database=No database\n"
                                           "\n"
                                           "[Tutorial]\n"
                                           "Show=False\n");

    // Each of these keys is stored, so both markers must give the same answers, whether the value
    // was written as a number or as True or False.
    for (const ProfileValue& marker : {ProfileValue(kBooleanTrue), ProfileValue(kBooleanFalse)}) {
        EXPECT_EQ(ReadSetting("Code", "Private functions", marker), ProfileValue(true));
        EXPECT_EQ(ReadSetting("Code", "Use DBCREATE.BAS", marker), ProfileValue(true));
        EXPECT_EQ(ReadSetting("Code", "Create_FNAME_Database", marker), ProfileValue(false));
        EXPECT_EQ(ReadSetting("Tutorial", "Show", marker), ProfileValue(false));
    }
    // The same stored "-1" read with other kinds of default: a Text default returns the
    // characters, an Integer default the number. Above, the Boolean markers made it true.
    EXPECT_EQ(ReadSetting("Code", "Private functions", "text"), ProfileValue("-1"));
    EXPECT_EQ(ReadSetting("Code", "Private functions", std::int16_t{3}),
              ProfileValue(std::int16_t{-1}));
    EXPECT_EQ(ReadSetting("Error message", "Table", "x"), ProfileValue("Table '%n' failed"));
    EXPECT_EQ(ReadSetting("Error message", "QueryDef", "x"), ProfileValue("Query '%n' failed"));
    // Section and key names are found whatever their case.
    EXPECT_EQ(ReadSetting("error MESSAGE", "database", "x"), ProfileValue("No database"));

    // Rewriting every key changes values in place and nothing else.
    WriteSetting("Tutorial", "Show", true);
    WriteSetting("Code", "Create_FNAME_Database", std::int16_t{-1});
    const std::string after = ReadFile(File("ORVEX.INI"));
    // The searched text runs on into the next section, so it also shows that the longer value "-1"
    // took the place of "0" without disturbing the blank line and the header after it.
    EXPECT_NE(after.find("Create_FNAME_Database=-1\n\n[Error message]"), std::string::npos);
    EXPECT_TRUE(after.ends_with("[Tutorial]\nShow=True\n"));
}

TEST_F(ProfileSettings, ExplicitFileNamesAreUsedAsGiven) {
    const std::string fileName = File("other.ini").string();
    WriteProfileValue("Tutorial", "Show", true, fileName);
    EXPECT_EQ(ReadProfileValue("Tutorial", "Show", kBooleanFalse, fileName), ProfileValue(true));
    // The value went to other.ini alone, so the same key in ORVEX.INI is still absent and gives
    // its default.
    EXPECT_EQ(ReadSetting("Tutorial", "Show", kBooleanFalse), ProfileValue(false));
}

} // namespace
