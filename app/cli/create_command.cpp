/*
 * Writes a new Jet 4 database holding the definitions of the selected objects. RunCreate first
 * checks the target and the password file, then opens the session, so a wrong command line ends
 * before the source is opened. ReadSelection gathers the definitions and collects a line for each
 * part it cannot read; DescribeCopy turns them into a description, from which the database is
 * built in memory and then written to the target. The collected failures and notes are printed
 * last and decide the exit code.
 */
#include "create_command.h"

#include "exit_codes.h"
#include "failure_report.h"
#include "session.h"

#include "copy_description.h"
#include "database_writer.h"
#include "support/output_file.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <ostream>
#include <sstream>

namespace cli {
namespace {

// True when both paths name one file (the same device and inode, links followed).
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    // When either stat fails the answer is false, so a target that does not exist yet passes.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The selected objects of the session, read through its database; an object that cannot
// be read is noted and left out.
jetwrite::SourceSchema ReadSelection(browser::Browser& session,
                                     std::vector<std::string>& failures) {
    jet::Database& db = *session.Database();
    jetwrite::SourceSchema source;
    source.collatingOrder = db.CollatingOrder();
    // Properties and relationships each have their own try block, so failing to read one still
    // leaves the other and all the tables in the copy.
    try {
        source.properties = db.Properties();
    } catch (const jet::EngineError& error) {
        failures.push_back("The database's properties are left out: " + std::string(error.what()));
    }
    try {
        source.relationships = db.Relationships();
    } catch (const jet::EngineError& error) {
        failures.push_back("The relationships are left out: " + std::string(error.what()));
    }
    // Tables and queries are pushed below with their listing attributes, which are looked up by
    // name here. A name missing from the listing would get 0.
    std::map<std::string, int32_t> attributes;
    for (const jet::TableListingRow& row : db.ListTables())
        attributes[row.name] = row.attributes;

    const browser::TableList& tables = session.Tables();
    const browser::Selection& choices = session.Choices();
    // The whole selection is announced to the database before the first definition is read, in the
    // order in which the loop below asks for it.
    std::vector<jet::ObjectRef> plan;
    for (int t = 0; t < tables.Count(); ++t)
        if (tables.Selected(t))
            plan.push_back({tables.Text(t), tables.ItemData(t) == browser::kItemQuery});
    db.WillRead(std::move(plan));
    for (int t = 0; t < tables.Count(); ++t) {
        if (!tables.Selected(t))
            continue;
        const std::string name = tables.Text(t);
        const bool query = tables.ItemData(t) == browser::kItemQuery;
        try {
            if (query) {
                source.queries.push_back({db.QueryDefs(name), attributes[name]});
                continue;
            }
            jet::TableDef table = db.TableDefs(name);
            // Copying the full definition and then emptying two lists keeps everything else the
            // table carries.
            jet::TableDef selected = table;
            selected.fields.clear();
            selected.indexes.clear();
            // The choices are keyed by position in the full table, so f and i must count over
            // table and not over selected. With three fields and the second one deselected,
            // selected gets fields 0 and 2, and the key of field 1 goes to excludedFields.
            for (std::size_t f = 0; f < table.fields.size(); ++f) {
                if (choices.IsFieldSelected(t, static_cast<int>(f)))
                    selected.fields.push_back(table.fields[f]);
                else
                    source.excludedFields.insert(jetwrite::FieldKey(name, table.fields[f].name));
            }
            for (std::size_t i = 0; i < table.indexes.size(); ++i)
                if (choices.IsIndexSelected(t, static_cast<int>(i)))
                    selected.indexes.push_back(table.indexes[i]);
            // Added only once the definition is complete, so a table whose reading throws leaves
            // no partial entry in source.tables.
            source.tables.push_back({std::move(selected), attributes[name]});
        } catch (const jet::EngineError& error) {
            failures.push_back((query ? "Query '" : "Table '") + name +
                               "' is left out: " + error.what());
        }
    }
    return source;
}

// The copy's creation date as an OLE date: SOURCE_DATE_EPOCH when it is set, so that the
// same source gives the same bytes, else now.
double CreationDate() {
    double seconds = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
    // An empty value counts as unset. The number must reach the end of the string: "86400x" is
    // ignored and the current time stays.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        char* end = nullptr;
        long long value = std::strtoll(epoch, &end, 10);
        if (end && *end == '\0')
            seconds = static_cast<double>(value);
    }
    constexpr double kUnixEpochAsOleDate = 25569.0; // 1970-01-01
    // OLE dates count days, with the time of day as the fraction: 43200 seconds give 25569.5, and
    // 86400 give 25570.0.
    return kUnixEpochAsOleDate + seconds / 86400.0;
}

} // namespace

std::string CreateUsage() {
    return HelpText(
        "create SOURCE NEW.mdb [options]",
        "Writes NEW.mdb, an empty Jet 4 (Access 2000) database with the selected tables\n"
        "(fields, indexes, properties), the stored queries and the collating order of\n"
        "SOURCE. What a Jet 4 file cannot hold is left out with a note (exit 1).\n",
        kEngine | kSelection | kCreate);
}

int RunCreate(const CommandOptions& options, std::ostream&, std::ostream& err) {
    // Compares the files and not the spelling of the paths, so a link to the source is caught too.
    if (SameFile(options.file, options.target)) {
        err << "castorel: '" << options.target << "' is the source database '" << options.file
            << "'; the copy must be another file.\n";
        return kExitUsage;
    }
    if (const auto refusal = support::OutputRefusal(options.target, options.file)) {
        err << "castorel: cannot write '" << options.target << "': " << *refusal << '\n';
        return kExitUsage;
    }
    // Stays unset without a password file, in which case DescribeCopy gets an empty string.
    std::optional<std::string> newPassword;
    if (!options.newPasswordFile.empty() &&
        !ReadPasswordFile(options.newPasswordFile, newPassword)) {
        err << "castorel: cannot read the password file '" << options.newPasswordFile << "'\n";
        return kExitUsage;
    }
    int code = kExitOk;
    // On failure OpenSession returns no session, and the exit code is the one left in code.
    auto session = OpenSession(options, err, code);
    if (!session)
        return code;

    std::vector<std::string> failures;
    // Declared outside the try block because its notes and remarks are still needed after the file
    // is written.
    jetwrite::CopyDescription copy;
    try {
        copy = jetwrite::DescribeCopy(ReadSelection(*session, failures), newPassword.value_or(""));
        copy.description.creationDate = CreationDate();
        // Written as every output is: a regular file replaced at once (its links and
        // permissions kept, no temporary left), a device or FIFO in place.
        std::ostringstream bytes;
        // The complete database goes into memory first, so an exception while describing or
        // building it comes before the target is touched.
        jetwrite::BuildDatabase(copy.description).WriteTo(bytes);
        if (const auto problem =
                support::WriteWholeFile(options.target, bytes.str(), options.file)) {
            err << "castorel: cannot write '" << options.target << "': " << *problem << '\n';
            return kExitIncomplete;
        }
    } catch (const jetwrite::DescriptionError& error) {
        err << "castorel: cannot write '" << options.target << "': " << error.what() << '\n';
        return kExitIncomplete;
    } catch (const std::runtime_error& error) {
        err << "castorel: " << error.what() << '\n';
        return kExitIncomplete;
    }
    for (const auto* lines : {&failures, &copy.notes, &copy.remarks})
        for (const std::string& line : *lines)
            Report(err, line);
    // Remarks are printed but do not count: a copy with one remark alone exits with 0, one with a
    // single note or failure with 1.
    return failures.empty() && copy.notes.empty() ? kExitOk : kExitIncomplete;
}

} // namespace cli
