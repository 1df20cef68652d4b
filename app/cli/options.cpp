/*
 * Parses a generating command's arguments into CommandOptions, builds its help text and works out
 * the settings of a run. Parsing and help are driven by one table whose rows carry the function
 * that stores their value, so ParseOptions only maps getopt's code back to a row and calls it. The
 * mask of accepted sets decides which rows getopt is told of, which the help prints and which
 * names an error message can suggest. Setting overrides stay optional until EffectiveSettings lays
 * them over the loaded profile.
 */
#include "options.h"

#include "settings/generation_settings_store.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace cli {
namespace {

// The member is a template argument, so each instance has the plain function type that
// OptionEntry::apply needs. It serves string and optional string members alike; in an optional
// one, an empty value still counts as given.
template <auto Member> OptionProblem Store(CommandOptions& options, const std::string& value) {
    options.*Member = value;
    return std::nullopt;
}

// A repeated option adds to the list here, where Store keeps only the last value.
template <auto Member> OptionProblem Append(CommandOptions& options, const std::string& value) {
    (options.*Member).push_back(value);
    return std::nullopt;
}

// The value argument is ignored, as a flag has none. Pairs such as --private and --no-private set
// the same member to opposite values, so the later one on the command line wins.
template <auto Member, bool Value> OptionProblem Set(CommandOptions& options, const std::string&) {
    options.*Member = Value;
    return std::nullopt;
}

// A time in seconds, more than 0 and at most a day. The message starts "must be": the parser
// puts the option's name before it.
template <auto Member> OptionProblem Seconds(CommandOptions& options, const std::string& value) {
    double seconds = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // The whole text must be used up, so "5s" is refused although from_chars reads the 5. Writing
    // the test as !(seconds > 0) also refuses NaN, for which every comparison is false. The upper
    // limit keeps the conversion below in range: 86400 becomes 86400000 ms, while 0.0004 is
    // rounded up to 1 ms.
    if (error != std::errc() || end != value.data() + value.size() || !(seconds > 0) ||
        seconds > 86400)
        return "must be a number of seconds, not '" + value + "'";
    // Whole milliseconds, rounded up: a bound too small to count is still a bound.
    options.*Member = std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
    return std::nullopt;
}

OptionProblem Output(CommandOptions& options, const std::string& value) {
    // CommandOptions marks standard output by an empty name, so a later "-o -" undoes an earlier
    // "-o FILE".
    options.output = value == "-" ? "" : value; // "-": standard output
    return std::nullopt;
}

OptionProblem Dialect(CommandOptions& options, const std::string& value) {
    // The answer is stored for every value, so a later --dialect replaces an earlier target
    // dialect. The two names below are matched by hand, and any other value is refused only if
    // this call found nothing for it. Choosing a target dialect leaves options.dialect as it was.
    options.targetDialect = sqlgen::ParseTargetDialect(value);
    if (value == "access")
        options.dialect = sqlgen::SqlDialect::MsAccess;
    else if (value == "sqlserver")
        options.dialect = sqlgen::SqlDialect::SqlServer;
    else if (!options.targetDialect)
        return "unknown dialect '" + value + "' (access, sqlserver, postgresql, mysql or sqlite)";
    return std::nullopt;
}

// An option of the PostgreSQL, MySQL/MariaDB and SQLite text.
template <bool sqlgen::TargetOptions::*Member, bool Value>
OptionProblem Target(CommandOptions& options, const std::string&) {
    // The dialect is not looked at here, so these options may stand before or after --dialect. The
    // separate flag records that one of them was given, whatever value it stored.
    options.targetOptions.*Member = Value;
    options.targetOptionGiven = true;
    return std::nullopt;
}

using O = CommandOptions;
// A row's index is part of its getopt code, and the order of the rows is the order of the help.
// The names must stay string literals: getopt gets name.data() and needs the terminating zero,
// which a string_view does not promise by itself. An empty value name makes the option a flag.
constexpr OptionEntry kOptions[] = {
    {"all", 0, "", kAll, "include the system objects", Set<&O::all, true>},
    {"output", 'o', "FILE", kOutput,
     "write to FILE instead of standard output (-: standard output)", Output},
    {"dialect", 0, "access|sqlserver|postgresql|mysql|sqlite", kDialect,
     "the SQL dialect (access); mysql is for MySQL and MariaDB", Dialect},
    {"drop-table", 0, "", kDialect,
     "postgresql, mysql, sqlite: DROP TABLE IF EXISTS before the tables",
     Target<&sqlgen::TargetOptions::dropTables, true>},
    {"no-relationships", 0, "", kDialect, "postgresql, mysql, sqlite: leave out the foreign keys",
     Target<&sqlgen::TargetOptions::relationships, false>},
    {"lowercase-names", 0, "", kDialect, "postgresql, mysql, sqlite: names in lower case",
     Target<&sqlgen::TargetOptions::lowercaseNames, true>},
    {"exclude", 0, "NAME", kSelection, "leave out a table or stored query", Append<&O::exclude>},
    {"only", 0, "NAME", kSelection, "generate just the objects named (repeatable)",
     Append<&O::only>},
    {"exclude-field", 0, "T.FIELD", kSelection, "leave out one field of table T",
     Append<&O::excludeField>},
    {"exclude-index", 0, "T.INDEX", kSelection, "leave out one index of table T",
     Append<&O::excludeIndex>},
    {"settings", 0, "FILE", kSettings, "read the settings from FILE instead of ORVEX.INI",
     Store<&O::settingsFile>},
    {"private", 0, "", kSettings, "private procedures where possible",
     Set<&O::privateFunctions, true>},
    {"no-private", 0, "", kSettings, "public procedures", Set<&O::privateFunctions, false>},
    {"dbcreate-bas", 0, "", kSettings, "expect the procedures of DBCREATE.BAS",
     Set<&O::useDbcreateBas, true>},
    {"all-in-one", 0, "", kSettings, "write the procedures of DBCREATE.BAS into the module",
     Set<&O::useDbcreateBas, false>},
    {"fname-function", 0, "", kSettings, "name the function after the file",
     Set<&O::createFnameDatabase, true>},
    {"no-fname-function", 0, "", kSettings, "do not name the function after the file",
     Set<&O::createFnameDatabase, false>},
    {"table-error", 0, "TEXT", kSettings, "the message of a table that fails (%n: its name)",
     Store<&O::tableError>},
    {"query-error", 0, "TEXT", kSettings, "the message of a query that fails (%n: its name)",
     Store<&O::queryError>},
    {"database-error", 0, "TEXT", kSettings, "the message when the database cannot be created",
     Store<&O::databaseError>},
    {"new-password-file", 0, "FILE", kCreate,
     "give the new database the password on the first line of FILE", Store<&O::newPasswordFile>},
    {"password-file", 0, "FILE", kEngine, "read the database password from the first line of FILE",
     Store<&O::passwordFile>},
    {"timeout", 0, "SECONDS", kEngine, "give up on an object the reader takes longer for (10)",
     Seconds<&O::timeout>},
    {"timeout-total", 0, "SECONDS", kEngine,
     "give up on every object still unread after this long (60); the output is written with "
     "what was read",
     Seconds<&O::totalTimeout>},
    {"in-process", 0, "", kEngine,
     "read the file without the separate engine host (for measurements; a damaged file can "
     "then crash the command)",
     Set<&O::inProcess, true>},
};

// The same character as the short option, so -h and --help arrive as one code.
constexpr int kHelpCode = 'h';
// Starting at 256 keeps the long options clear of the character codes and of getopt's own 1, ':'
// and '?'. With output in the second row, --output arrives as 257 but -o as 'o'.
constexpr int kFirstOptionCode = 256; // getopt's code of kOptions[i]: 256 + i

// The long names of the accepted options that start with prefix.
std::vector<std::string> LongNamesStartingWith(std::string_view prefix, unsigned accepted) {
    std::vector<std::string> names;
    // Help has no row in kOptions, so it is tested by hand, and for every command, just as
    // ParseOptions registers it for every command.
    if (std::string_view("help").starts_with(prefix))
        names.push_back("--help");
    for (const OptionEntry& item : kOptions)
        if ((item.set & accepted) && item.name.starts_with(prefix))
            names.push_back("--" + std::string(item.name));
    return names;
}

// The message of an argument getopt refused: an unknown, ambiguous or wrongly valued option.
std::string Refused(const std::string& arg, int shortOption, unsigned accepted) {
    // For a short option getopt leaves the refused character in optopt, which the caller passes
    // in.
    if (!arg.starts_with("--"))
        return "unknown option '-" + std::string(1, static_cast<char>(shortOption)) + "'";
    const std::string name = arg.substr(0, arg.find('='));
    const std::vector<std::string> candidates = LongNamesStartingWith(name.substr(2), accepted);
    // An exact name is looked for first because it can also begin a longer one: --all=1 matches
    // --all and, where both are accepted, --all-in-one, yet it is not ambiguous. Since getopt
    // knows the name, the value must be what it refused.
    if (std::find(candidates.begin(), candidates.end(), name) != candidates.end())
        return "option '" + name + "' takes no value";
    // For example --time fits both --timeout and --timeout-total, and the message lists the two.
    if (candidates.size() > 1) {
        std::string list;
        for (const std::string& candidate : candidates)
            list += (list.empty() ? "" : ", ") + candidate;
        return "option '" + name + "' is ambiguous (" + list + ")";
    }
    // getopt takes an abbreviation that fits one option, so a refusal with "=" means a flag was
    // given a value. Where --in=1 can only mean --in-process, the message shows that full name.
    if (candidates.size() == 1 && arg.find('=') != std::string::npos)
        return "option '" + candidates.front() + "' takes no value";
    return "unknown option '" + name + "'";
}

// Meant for codes getopt returned for a registered short option; the caller uses the result
// without a null test. A code of 0 would match the first row without a short name, but getopt_long
// returns 0 only for entries with a flag pointer, and ParseOptions sets none.
const OptionEntry* ByShortName(int code) {
    for (const OptionEntry& item : kOptions)
        if (item.shortName == code)
            return &item;
    return nullptr;
}

// The arguments that are not options: FILE, then NEW (create) or names (queries).
OptionProblem Argument(const std::string& arg, unsigned accepted, CommandOptions& options) {
    // The first free place takes the argument. With kCreate, the arguments A B C fill file with A
    // and target with B, and C is refused unless kNames is accepted too.
    if (options.file.empty())
        options.file = arg;
    else if ((accepted & kCreate) && options.target.empty())
        options.target = arg;
    else if (accepted & kNames)
        options.names.push_back(arg);
    else
        return (accepted & kCreate) ? "only SOURCE and NEW may be given"
                                    : "only one FILE may be given";
    return std::nullopt;
}

} // namespace

// The span refers to the constant table, so it stays valid for the whole run.
std::span<const OptionEntry> Options() {
    return kOptions;
}

std::string OptionsHelp(unsigned accepted) {
    constexpr std::size_t kColumn = 34, kWidth = 80;
    std::string text;
    auto line = [&](std::string head, std::string_view help) {
        head = "  " + head;
        // At least two blanks must part the name from its text, so a head of more than 32
        // characters gets a line of its own. The one of --dialect with its choices has 56.
        if (head.size() + 2 > kColumn) {
            text += head + "\n";
            head.clear();
        }
        // Pads a short head up to the column; after a long one this gives 34 blanks, so the text
        // starts on the next line.
        head.resize(kColumn, ' ');
        // The help text, wrapped at blanks into the column.
        std::string current = head;
        std::size_t start = 0;
        while (start < help.size()) {
            std::size_t end = help.find(' ', start);
            if (end == std::string_view::npos)
                end = help.size();
            const std::string_view word = help.substr(start, end - start);
            // The first test is true once the line holds a word, so a word too wide for the column
            // is still placed and no empty line is made. A line may be exactly 80 wide: at 74
            // characters a word of 5 fits, while one of 6 wraps.
            if (current.size() > kColumn && current.size() + 1 + word.size() > kWidth) {
                text += current + "\n";
                current = std::string(kColumn, ' ');
            }
            if (current.size() > kColumn)
                current += ' ';
            current += word;
            // Steps over the blank. After the last word, start lies past the end of the text and
            // the loop stops.
            start = end + 1;
        }
        text += current + "\n";
    };
    line("-h, --help", "show this text");
    for (const OptionEntry& item : kOptions) {
        if (!(item.set & accepted))
            continue;
        // The four blanks take the place of "-o, ", so the long names line up.
        std::string head = item.shortName ? std::string("-") + item.shortName + ", " : "    ";
        head += "--" + std::string(item.name);
        if (!item.value.empty())
            head += "=" + std::string(item.value);
        line(head, item.help);
    }
    return text;
}

std::string HelpText(std::string_view usage, std::string_view description, unsigned accepted) {
    // Nothing is put between the description and "Options:", so the description must end in a line
    // break.
    return "Usage: castorel " + std::string(usage) + "\n" + std::string(description) +
           "Options:\n" + OptionsHelp(accepted);
}

// Values are stored as they are met and the first problem ends the parse, so after an error
// options may be partly filled. When a single-valued option is repeated, the last value stays.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, unsigned accepted,
                                        CommandOptions& options) {
    std::vector<option> longOptions{{"help", no_argument, nullptr, kHelpCode}};
    // "-": arguments come back in their place (code 1), whatever POSIXLY_CORRECT says;
    // ":": a missing value is told apart from an unknown option.
    std::string shortOptions = "-:h";
    for (std::size_t i = 0; i < std::size(kOptions); ++i) {
        const OptionEntry& item = kOptions[i];
        if (!(item.set & accepted))
            continue;
        const int takes = item.value.empty() ? no_argument : required_argument;
        // The code uses the index in the full table, not the position among the accepted rows, so
        // rows skipped above do not shift it. With -o accepted, the short options become "-:ho:".
        longOptions.push_back(
            {item.name.data(), takes, nullptr, kFirstOptionCode + static_cast<int>(i)});
        if (item.shortName)
            shortOptions += std::string(1, item.shortName) + (item.value.empty() ? "" : ":");
    }
    // getopt_long finds the end of the array by this zero entry.
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // The first element stands for the program name, which getopt skips. The arguments are copied
    // because getopt wants writable char pointers.
    std::vector<std::string> storage{"castorel"};
    storage.insert(storage.end(), args.begin(), args.end());
    // These pointers lead into storage, which must not grow or move from here on.
    std::vector<char*> argv;
    for (std::string& arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    // getopt keeps its position in globals: 0 starts a new scan. Not for several threads.
    optind = 0;
    // Keeps getopt from printing messages of its own; the caller gets them as the return value.
    opterr = 0;
    for (;;) {
        const int code =
            getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (code == -1)
            break;
        // optind is already past an argument getopt has finished with. While the first one is
        // still being read, as in -hh, it is 1, and the floor keeps the program name from being
        // picked.
        const std::string current = storage[std::max(optind - 1, 1)];
        OptionProblem problem;
        if (code == 1) {
            problem = Argument(optarg, accepted, options);
        } else if (code == kHelpCode) {
            options.help = true;
        } else if (code == ':') {
            // For a long option optopt holds its table code, not a character, so the name is cut
            // from the argument as typed.
            const std::string name = current.starts_with("--")
                                         ? current.substr(0, current.find('='))
                                         : "-" + std::string(1, optopt);
            problem = "option '" + name + "' needs a value";
        } else if (code == '?') {
            problem = Refused(current, optopt, accepted);
        } else {
            const OptionEntry& item =
                code >= kFirstOptionCode ? kOptions[code - kFirstOptionCode] : *ByShortName(code);
            // optarg is null for a flag, and a std::string must not be built from a null pointer.
            problem = item.apply(options, optarg ? optarg : "");
            // A value check that does not know the option's name leaves it to be put first.
            if (problem && problem->starts_with("must be"))
                problem = "--" + std::string(item.name) + " " + *problem;
        }
        if (problem)
            return problem;
    }
    // After "--": arguments only.
    for (int i = optind; i < argc; ++i)
        if (auto problem = Argument(storage[i], accepted, options))
            return problem;

    // Tested after the scan, so -h lifts the need for a FILE wherever it stands. It does not end
    // the scan: a bad option beside it is still reported.
    if (options.file.empty() && !options.help)
        return "no FILE given";
    if ((accepted & kCreate) && options.target.empty() && !options.help)
        return "no NEW file given";
    return std::nullopt;
}

settings::GenerationSettings EffectiveSettings(const CommandOptions& options) {
    // The loaded settings include the private-functions setting: one read of the file.
    settings::GenerationSettings s = options.settingsFile.empty()
                                         ? settings::LoadGenerationSettings()
                                         : settings::LoadGenerationSettings(options.settingsFile);
    // The test asks whether the option was given, not what it holds, so --no-private can turn off
    // what the profile turns on.
    if (options.privateFunctions)
        s.privateFunctions = *options.privateFunctions;
    if (options.useDbcreateBas)
        s.useDbcreateBas = *options.useDbcreateBas;
    if (options.createFnameDatabase)
        s.createFnameDatabase = *options.createFnameDatabase;
    // An empty text given on the command line also replaces the profile's.
    if (options.tableError)
        s.tableErrorText = *options.tableError;
    if (options.queryError)
        s.queryErrorText = *options.queryError;
    if (options.databaseError)
        s.databaseErrorText = *options.databaseError;
    return s;
}

} // namespace cli
