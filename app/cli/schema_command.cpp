/*
 * Opens the database, writes its schema as JSON to the standard output descriptor and turns the
 * outcome into an exit code. The JSON goes through a stream of its own and not through out, which
 * is why out is flushed first. The database is closed before the output is committed.
 */
#include "schema_command.h"

#include "exit_codes.h"
#include "failure_report.h"
#include "session.h"

#include "jet/model/database.h"
#include "jet/model/schema_json.h"
#include "support/output_stream.h"

#include <ostream>
#include <unistd.h>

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
    // The text goes to standard output as each object is read; nothing written before it may
    // wait behind.
    out.flush();
    std::unique_ptr<support::OutputStream> output =
        support::OutputStream::ToDescriptor(STDOUT_FILENO);
    const jet::SchemaWritten written = jet::WriteSchema(*database, options.all, *output);
    database->Close();
    const std::optional<std::string> problem = output->Commit();
    std::vector<FailedObject> failures;
    for (const auto& failure : written.failures)
        failures.push_back({failure.object, failure.message});
    ReportFailures(failures, err);
    // Tested after the failed objects are reported, so a write error does not hide them. Both
    // cases end in the same exit code.
    if (problem) {
        Report(err, "cannot write to standard output: " + *problem);
        return kExitIncomplete;
    }
    return written.complete ? kExitOk : kExitIncomplete;
}

} // namespace cli
