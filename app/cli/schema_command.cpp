#include "schema_command.h"

#include "jet/database.h"
#include "jet/schema_json.h"

#include <ostream>

namespace cli {

int SchemaCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string file;
    bool all = false;
    for (const std::string& arg : args) {
        if (arg == "--all") {
            all = true;
        } else if (arg == "--help") {
            out << "Usage: castorel schema FILE [--all]\n"
                   "Prints the tables, fields, indexes and stored queries of FILE as JSON.\n"
                   "  --all  include the system objects\n";
            return kExitOk;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            err << "castorel schema: unknown option '" << arg << "'\n";
            return kExitUsage;
        } else if (file.empty()) {
            file = arg;
        } else {
            err << "castorel schema: only one FILE may be given\n";
            return kExitUsage;
        }
    }
    if (file.empty()) {
        err << "Usage: castorel schema FILE [--all]\n";
        return kExitUsage;
    }

    std::unique_ptr<jet::Database> database;
    try {
        jet::OpenOptions options;
        options.isolated = true;
        database = jet::OpenDatabase(file, options);
    } catch (const jet::EngineError& error) {
        err << error.what() << '\n';
        return kExitCannotOpen;
    }
    jet::SchemaDump dump = jet::DumpSchema(*database, all);
    database->Close();
    out << dump.json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    return dump.complete ? kExitOk : kExitIncomplete;
}

} // namespace cli
