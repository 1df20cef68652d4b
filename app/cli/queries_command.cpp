#include "queries_command.h"

#include "exit_codes.h"
#include "failure_report.h"
#include "session.h"

#include "jet/model/database.h"
#include "jet/model/system_object.h"

#include <ostream>
#include <string>
#include <strings.h>

namespace cli {
namespace {

// A name on one line: a line break in a name from a damaged or hostile file would end the
// header comment and start a line of SQL.
std::string OneLine(std::string name) {
    for (char& c : name)
        if (c == '\r' || c == '\n')
            c = ' ';
    return name;
}

// The names of the queries to print: every stored query that is not the engine's own, in
// the listing's order, or those asked for (any query, names compared as Access does,
// without case), in the order asked. Empty with unknown set to a name that is not there.
std::vector<std::string> Wanted(const std::vector<jet::TableListingRow>& listing,
                                const std::vector<std::string>& names, std::string& unknown) {
    std::vector<std::string> wanted;
    if (names.empty()) {
        for (const jet::TableListingRow& row : listing)
            if (row.tableType == jet::kTableTypeQuery && !jet::IsSystemObject(row))
                wanted.push_back(row.name);
        return wanted;
    }
    for (const std::string& name : names) {
        const jet::TableListingRow* found = nullptr;
        for (const jet::TableListingRow& row : listing)
            if (row.tableType == jet::kTableTypeQuery &&
                strcasecmp(row.name.c_str(), name.c_str()) == 0)
                found = &row;
        if (!found) {
            unknown = name;
            return {};
        }
        wanted.push_back(found->name);
    }
    return wanted;
}

} // namespace

std::string QueriesUsage() {
    return HelpText(
        "queries FILE [NAME...] [options]",
        "Prints the SQL text of the stored queries of FILE as the engine reports it,\n"
        "each after a line \"-- NAME\"; with names, only those queries, in that order.\n"
        "Lines end in CR LF, as in the file.\n",
        kEngine | kNames);
}

int RunQueries(const CommandOptions& options, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    std::unique_ptr<jet::Database> database = OpenForCommand(options, err, code);
    if (!database)
        return code;
    std::vector<jet::TableListingRow> listing;
    try {
        listing = database->ListTables();
    } catch (const jet::EngineError& error) {
        Report(err, error.what());
        return kExitCannotOpen;
    }
    std::string unknown;
    const std::vector<std::string> wanted = Wanted(listing, options.names, unknown);
    if (!unknown.empty()) {
        Report(err, "unknown stored query '" + unknown + "' in '" + options.file + "'");
        return kExitUsage;
    }
    std::vector<FailedObject> failures;
    bool first = true;
    std::vector<jet::ObjectRef> plan;
    for (const std::string& name : wanted)
        plan.push_back({name, true, "", true}); // the text alone
    database->WillRead(std::move(plan));
    for (const std::string& name : wanted) {
        try {
            const jet::QueryDef query = database->QueryText(name);
            out << (first ? "" : "\r\n") << "-- " << OneLine(name) << "\r\n" << query.sql;
            if (!query.sql.ends_with('\n'))
                out << "\r\n";
            first = false;
        } catch (const jet::EngineError& error) {
            failures.push_back({"query '" + name + "'", error.what()});
        }
    }
    database->Close();
    ReportFailures(failures, err);
    return failures.empty() ? kExitOk : kExitIncomplete;
}

} // namespace cli
