// The options every generating command shares: the file, the selection, the settings, the
// output and how the engine is run.
#pragma once

#include "settings/generation_settings.h"
#include "sqlgen/sql_dialect.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct CommandOptions {
    std::string file;
    std::string output; // empty: standard output
    sqlgen::SqlDialect dialect = sqlgen::SqlDialect::MsAccess;
    std::vector<std::string> exclude;
    std::vector<std::string> only;
    std::vector<std::string> excludeField; // TABLE.FIELD
    std::vector<std::string> excludeIndex; // TABLE.INDEX
    std::string settingsFile;              // empty: the user's ORVEX.INI
    std::optional<bool> privateFunctions;
    std::optional<bool> useDbcreateBas;
    std::optional<bool> createFnameDatabase;
    std::optional<std::string> tableError;
    std::optional<std::string> queryError;
    std::optional<std::string> databaseError;
    std::string passwordFile;
    std::chrono::milliseconds timeout{10000};
    bool inProcess = false; // read the file in this process (for measurements)
    bool help = false;
};

// Which options a command accepts.
enum OptionSet : unsigned {
    kOutput = 1,
    kDialect = 2,
    kSelection = 4,
    kSettings = 8,
};

// Parses the arguments after the command's name. On a usage error returns the message.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, unsigned accepted,
                                        CommandOptions& options);

// The settings of one run: the profile file's values with the overrides applied.
settings::GenerationSettings EffectiveSettings(const CommandOptions& options);

} // namespace cli
