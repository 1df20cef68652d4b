#include "schema_command.h"

#include "exit_codes.h"
#include "failure_report.h"
#include "session.h"

#include "jet/model/database.h"
#include "jet/model/schema_json.h"

#include <ostream>

namespace cli {

std::string SchemaUsage() {
    return HelpText("schema FILE [options]",
                    "Prints the tables, fields, indexes and stored queries of FILE as JSON\n"
                    "(docs/schema-json.md describes every member).\n",
                    kEngine | kAll);
}

int RunSchema(const CommandOptions& options, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    std::unique_ptr<jet::Database> database = OpenForCommand(options, err, code);
    if (!database)
        return code;
    jet::SchemaDump dump = jet::DumpSchema(*database, options.all);
    database->Close();
    out << dump.json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    std::vector<FailedObject> failures;
    for (const auto& failure : dump.failures)
        failures.push_back({failure.object, failure.message});
    ReportFailures(failures, err);
    return dump.complete ? kExitOk : kExitIncomplete;
}

} // namespace cli
