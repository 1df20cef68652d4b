#include "options.h"

#include "settings/generation_settings_store.h"

#include <charconv>
#include <map>

namespace cli {

std::optional<std::string> ParseOptions(const std::vector<std::string>& args, unsigned accepted,
                                        CommandOptions& options) {
    using Flag = std::optional<bool> CommandOptions::*;
    const std::map<std::string, std::pair<Flag, bool>> flags{
        {"--private", {&CommandOptions::privateFunctions, true}},
        {"--no-private", {&CommandOptions::privateFunctions, false}},
        {"--dbcreate-bas", {&CommandOptions::useDbcreateBas, true}},
        {"--all-in-one", {&CommandOptions::useDbcreateBas, false}},
        {"--fname-function", {&CommandOptions::createFnameDatabase, true}},
        {"--no-fname-function", {&CommandOptions::createFnameDatabase, false}},
    };
    using Text = std::optional<std::string> CommandOptions::*;
    const std::map<std::string, Text> texts{{"--table-error", &CommandOptions::tableError},
                                            {"--query-error", &CommandOptions::queryError},
                                            {"--database-error", &CommandOptions::databaseError}};
    using List = std::vector<std::string> CommandOptions::*;
    const std::map<std::string, List> lists{{"--exclude", &CommandOptions::exclude},
                                            {"--only", &CommandOptions::only},
                                            {"--exclude-field", &CommandOptions::excludeField},
                                            {"--exclude-index", &CommandOptions::excludeIndex}};

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        auto missing = [&] { return "option '" + arg + "' needs a value"; };
        if (arg == "--help") {
            options.help = true;
        } else if (arg == "-o" && (accepted & kOutput)) {
            auto v = value();
            if (!v)
                return missing();
            options.output = *v;
        } else if (arg == "--dialect" && (accepted & kDialect)) {
            auto v = value();
            if (!v)
                return missing();
            options.targetDialect = sqlgen::ParseTargetDialect(*v);
            if (*v == "access")
                options.dialect = sqlgen::SqlDialect::MsAccess;
            else if (*v == "sqlserver")
                options.dialect = sqlgen::SqlDialect::SqlServer;
            else if (!options.targetDialect)
                return "unknown dialect '" + *v +
                       "' (access, sqlserver, postgresql, mysql or sqlite)";
        } else if ((arg == "--drop-table" || arg == "--no-relationships" ||
                    arg == "--lowercase-names") &&
                   (accepted & kDialect)) {
            options.targetOptionGiven = true;
            if (arg == "--drop-table")
                options.targetOptions.dropTables = true;
            else if (arg == "--no-relationships")
                options.targetOptions.relationships = false;
            else
                options.targetOptions.lowercaseNames = true;
        } else if (lists.count(arg) && (accepted & kSelection)) {
            auto v = value();
            if (!v)
                return missing();
            (options.*lists.at(arg)).push_back(*v);
        } else if (flags.count(arg) && (accepted & kSettings)) {
            options.*flags.at(arg).first = flags.at(arg).second;
        } else if (texts.count(arg) && (accepted & kSettings)) {
            auto v = value();
            if (!v)
                return missing();
            options.*texts.at(arg) = *v;
        } else if (arg == "--settings" && (accepted & kSettings)) {
            auto v = value();
            if (!v)
                return missing();
            options.settingsFile = *v;
        } else if (arg == "--all" && (accepted & kAll)) {
            options.all = true;
        } else if (arg == "--in-process" && (accepted & kEngine)) {
            options.inProcess = true;
        } else if (arg == "--password-file" && (accepted & kEngine)) {
            auto v = value();
            if (!v)
                return missing();
            options.passwordFile = *v;
        } else if ((arg == "--timeout" || arg == "--timeout-total") && (accepted & kEngine)) {
            auto v = value();
            if (!v)
                return missing();
            double seconds = 0;
            auto [end, error] = std::from_chars(v->data(), v->data() + v->size(), seconds);
            if (error != std::errc() || end != v->data() + v->size() || !(seconds > 0) ||
                seconds > 86400)
                return "the " + std::string(arg == "--timeout" ? "timeout" : "total timeout") +
                       " must be a number of seconds, not '" + *v + "'";
            (arg == "--timeout" ? options.timeout : options.totalTimeout) =
                std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
        } else if (arg == "--new-password-file" && (accepted & kCreate)) {
            auto v = value();
            if (!v)
                return missing();
            options.newPasswordFile = *v;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + arg + "'";
        } else if (options.file.empty()) {
            options.file = arg;
        } else if ((accepted & kCreate) && options.target.empty()) {
            options.target = arg;
        } else {
            return (accepted & kCreate) ? "only SOURCE and NEW may be given"
                                        : "only one FILE may be given";
        }
    }
    if (options.file.empty() && !options.help)
        return "no FILE given";
    if ((accepted & kCreate) && options.target.empty() && !options.help)
        return "no NEW file given";
    return std::nullopt;
}

settings::GenerationSettings EffectiveSettings(const CommandOptions& options) {
    settings::GenerationSettings s;
    if (options.settingsFile.empty()) {
        s = settings::LoadGenerationSettings();
        s.privateFunctions = settings::ReadPrivateFunctionsSetting();
    } else {
        s = settings::LoadGenerationSettings(options.settingsFile);
        s.privateFunctions = settings::ReadPrivateFunctionsSetting(options.settingsFile);
    }
    if (options.privateFunctions)
        s.privateFunctions = *options.privateFunctions;
    if (options.useDbcreateBas)
        s.useDbcreateBas = *options.useDbcreateBas;
    if (options.createFnameDatabase)
        s.createFnameDatabase = *options.createFnameDatabase;
    if (options.tableError)
        s.tableErrorText = *options.tableError;
    if (options.queryError)
        s.queryErrorText = *options.queryError;
    if (options.databaseError)
        s.databaseErrorText = *options.databaseError;
    return s;
}

} // namespace cli
