// Loading and saving the generation settings in ORVEX.INI ("Code" and "Error message"
// sections), as the Settings dialog does when it is created and when OK is confirmed.
#pragma once

#include "settings/generation_settings.h"

#include <filesystem>

namespace settings {

// The six settings from ORVEX.INI in the configuration directory; an absent key (or file)
// gives the field's default.
GenerationSettings LoadGenerationSettings();
// The same from the given profile file (a settings file named on the command line).
GenerationSettings LoadGenerationSettings(const std::filesystem::path& file);

// Writes the six keys in the order "Private functions", "Use DBCREATE.BAS",
// "Create_FNAME_Database", "Table", "QueryDef", "Database". The two check boxes are stored as
// "-1" / "0", the option pair as "True" / "False". Failures are silent for callers that ignore
// the result; it tells whether every key was stored.
bool SaveGenerationSettings(const GenerationSettings& settings);
bool SaveGenerationSettings(const GenerationSettings& settings, const std::filesystem::path& file);

// "Code" / "Private functions", read afresh from the file (true when absent).
bool ReadPrivateFunctionsSetting();
bool ReadPrivateFunctionsSetting(const std::filesystem::path& file);

} // namespace settings
