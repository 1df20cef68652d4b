// The options every generating command shares: the file, the selection, the settings, the
// output and how the engine is run.
#pragma once

#include "settings/generation_settings.h"
#include "sqlgen/sql_dialect.h"
#include "sqlgen/target_sql.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
    bool inProcess = false;         // read the file in this process (for measurements)
    bool all = false;               // the schema with the system objects
    std::vector<std::string> names; // queries: the stored queries asked for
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
    kNames = 128,   // further arguments after FILE: names of objects
};

// What an option's value did: nothing (accepted) or the usage message.
using OptionProblem = std::optional<std::string>;

// One option of the command line. The parser, the help texts and the shell completion
// (which reads the help) all come from the table of these, so a new option is one entry.
struct OptionEntry {
    std::string_view name;  // the long name, without "--"
    char shortName;         // a one-letter name, or 0
    std::string_view value; // the value's name in the help, "A|B" for a choice; empty: a flag
    unsigned set;           // the OptionSet of the commands that take it
    std::string_view help;  // what it does; wrapped to the terminal width of 80
    OptionProblem (*apply)(CommandOptions& options, const std::string& value);
};

std::span<const OptionEntry> Options();

// The option lines of a command's help: -h/--help, then every option of the accepted sets.
std::string OptionsHelp(unsigned accepted);

// A command's --help text: "Usage: castorel " and its usage line, the description (whole
// lines), then the options it accepts.
std::string HelpText(std::string_view usage, std::string_view description, unsigned accepted);

// Parses the arguments after the command's name (GNU style: options and arguments in any
// order, --name=value or --name value, -o VALUE or -oVALUE, "--" ends the options). On a
// usage error returns the message.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, unsigned accepted,
                                        CommandOptions& options);

// The settings of one run: the profile file's values with the overrides applied.
settings::GenerationSettings EffectiveSettings(const CommandOptions& options);

} // namespace cli
