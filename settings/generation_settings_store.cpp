#include "generation_settings_store.h"

#include "profile_settings.h"

#include "platform/profile/profile_file.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace settings {

namespace {

constexpr std::string_view kCode = "Code";
constexpr std::string_view kPrivateFunctions = "Private functions";
constexpr std::string_view kUseDbcreateBas = "Use DBCREATE.BAS";
constexpr std::string_view kCreateFnameDatabase = "Create_FNAME_Database";
constexpr std::string_view kErrorMessage = "Error message";
constexpr std::string_view kTable = "Table";
constexpr std::string_view kQueryDef = "QueryDef";
constexpr std::string_view kDatabase = "Database";

// A check box's state as the dialog hands it over: the negated state as an integer.
ProfileValue CheckState(bool checked) {
    return static_cast<std::int16_t>(checked ? -1 : 0);
}

GenerationSettings Load(std::string_view fileName) {
    const GenerationSettings defaults;
    // One read of the file for all six, which a save writes together.
    const platform::ProfileSnapshot file(fileName);
    const auto boolean = [&](std::string_view key, std::string_view marker) {
        return ReadProfileValue(kCode, key, marker, file).AsBoolean();
    };
    const auto text = [&](std::string_view key, const std::string& shown) {
        return ReadProfileValue(kErrorMessage, key, shown, file).AsText();
    };
    GenerationSettings loaded;
    loaded.privateFunctions = boolean(kPrivateFunctions, kBooleanTrue);
    loaded.useDbcreateBas = boolean(kUseDbcreateBas, kBooleanFalse);
    loaded.createFnameDatabase = boolean(kCreateFnameDatabase, kBooleanFalse);
    loaded.tableErrorText = text(kTable, defaults.tableErrorText);
    loaded.queryErrorText = text(kQueryDef, defaults.queryErrorText);
    loaded.databaseErrorText = text(kDatabase, defaults.databaseErrorText);
    return loaded;
}

bool Save(const GenerationSettings& settings, std::string_view fileName) {
    const struct {
        std::string_view section, key;
        ProfileValue value;
    } entries[] = {
        {kCode, kPrivateFunctions, CheckState(settings.privateFunctions)},
        {kCode, kUseDbcreateBas, settings.useDbcreateBas},
        {kCode, kCreateFnameDatabase, CheckState(settings.createFnameDatabase)},
        {kErrorMessage, kTable, settings.tableErrorText},
        {kErrorMessage, kQueryDef, settings.queryErrorText},
        {kErrorMessage, kDatabase, settings.databaseErrorText},
    };
    // One rewrite of the file for all six, so that an interrupted save leaves all the old
    // values or all the new ones.
    std::vector<std::string> texts;
    for (const auto& entry : entries) {
        texts.push_back(entry.value.ToText());
    }
    std::vector<platform::ProfileEntry> values;
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        values.push_back({entries[i].section, entries[i].key, texts[i]});
    }
    return platform::WriteProfileStrings(values, fileName);
}

// The file's name for the profile functions, which would put a bare name in the
// configuration directory: a file named without a directory is in the current one.
std::string ExplicitFileName(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.string() : (std::filesystem::path(".") / file).string();
}

} // namespace

GenerationSettings LoadGenerationSettings() {
    return Load(kSettingsFileName);
}

GenerationSettings LoadGenerationSettings(const std::filesystem::path& file) {
    return Load(ExplicitFileName(file));
}

bool SaveGenerationSettings(const GenerationSettings& settings) {
    return Save(settings, kSettingsFileName);
}

bool SaveGenerationSettings(const GenerationSettings& settings, const std::filesystem::path& file) {
    return Save(settings, ExplicitFileName(file));
}

bool ReadPrivateFunctionsSetting() {
    return ReadProfileValue(kCode, kPrivateFunctions, kBooleanTrue, kSettingsFileName).AsBoolean();
}

bool ReadPrivateFunctionsSetting(const std::filesystem::path& file) {
    return ReadProfileValue(kCode, kPrivateFunctions, kBooleanTrue, ExplicitFileName(file))
        .AsBoolean();
}

} // namespace settings
