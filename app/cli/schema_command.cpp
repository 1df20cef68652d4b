#include "schema_command.h"

#include "open_database.h"
#include "options.h"

#include "jet/model/database.h"
#include "jet/model/schema_json.h"

#include <ostream>

namespace cli {

int SchemaCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* usage =
        "Usage: castorel schema FILE [--all] [--password-file FILE] [--timeout SECONDS]\n"
        "Prints the tables, fields, indexes and stored queries of FILE as JSON.\n"
        "  --all  include the system objects\n";
    std::vector<std::string> rest;
    bool all = false;
    for (const std::string& arg : args) {
        if (arg == "--all")
            all = true;
        else
            rest.push_back(arg);
    }
    CommandOptions options;
    if (auto problem = ParseOptions(rest, 0, options)) {
        err << "castorel schema: " << *problem << '\n' << usage;
        return kExitUsage;
    }
    if (options.help) {
        out << usage;
        return kExitOk;
    }
    int code = kExitOk;
    std::unique_ptr<jet::Database> database = OpenForCommand(options, err, code);
    if (!database)
        return code;
    jet::SchemaDump dump = jet::DumpSchema(*database, all);
    database->Close();
    out << dump.json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    return dump.complete ? kExitOk : kExitIncomplete;
}

} // namespace cli
