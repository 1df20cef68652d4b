// The options every generating command shares: the file, the selection, the settings, the
// output and how the engine is run.
#pragma once

#include "settings/generation_settings.h"
#include "sqlgen/sql_dialect.h"
#include "sqlgen/target_sql.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct CommandOptions {
    std::string file;
    std::string output; // empty: standard output
    sqlgen::SqlDialect dialect = sqlgen::SqlDialect::MsAccess;
    // --dialect postgresql|mysql|sqlite, with --drop-table, --no-relationships and
    // --lowercase-names; unset for the Access and SQL Server text.
    std::optional<sqlgen::TargetDialect> targetDialect;
    sqlgen::TargetOptions targetOptions;
    bool targetOptionGiven = false;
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
    std::string target;          // create: the new database
    std::string newPasswordFile; // create: the new database's password
    std::chrono::milliseconds timeout{10000};
    std::chrono::milliseconds totalTimeout{60000}; // the bound on the whole run
    bool inProcess = false; // read the file in this process (for measurements)
    bool all = false;       // the schema with the system objects
    bool help = false;
};

// Which options a command accepts.
enum OptionSet : unsigned {
    kOutput = 1,    // -o FILE
    kDialect = 2,   // --dialect
    kSelection = 4, // --exclude, --only, --exclude-field, --exclude-index
    kSettings = 8,  // --settings and the six setting overrides
    kEngine = 16,   // --password-file, --timeout, --timeout-total, --in-process
    kAll = 32,      // --all
    kCreate = 64,   // a second FILE (the new database) and --new-password-file
};

// The help lines of the option sets that several commands share.
inline constexpr const char* kSelectionHelp =
    "  --exclude NAME             leave out a table or stored query\n"
    "  --only NAME                generate just the objects named (repeatable)\n"
    "  --exclude-field T.FIELD    leave out one field of table T\n"
    "  --exclude-index T.INDEX    leave out one index of table T\n";
inline constexpr const char* kEngineHelp =
    "  --password-file FILE       read the database password from the first line of FILE\n"
    "  --timeout SECONDS          give up on an object the reader takes longer for (10)\n"
    "  --timeout-total SECONDS    give up on every object still unread after this long\n"
    "                             (60); the output is written with what was read\n"
    "  --in-process               read the file without the separate engine host (for\n"
    "                             measurements; a damaged file can then crash the command)\n";

// Parses the arguments after the command's name. On a usage error returns the message.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, unsigned accepted,
                                        CommandOptions& options);

// The settings of one run: the profile file's values with the overrides applied.
settings::GenerationSettings EffectiveSettings(const CommandOptions& options);

} // namespace cli
