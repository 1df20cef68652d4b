/*
 * Turns the program's arguments into an exit code by way of one table of commands. Main registers
 * the table renderers, hands the arguments to Dispatch and flushes the output once the command is
 * done. Dispatch answers the program-wide options itself, looks up a command by its exact name and
 * passes the arguments after that name to Start. Start parses them against the options the entry
 * accepts, then calls the entry's run function. The usage text is built from the same table.
 */
#include "command_table.h"

#include "create_command.h"
#include "descriptor_stream.h"
#include "exit_codes.h"
#include "failure_report.h"
#include "generate_commands.h"
#include "queries_command.h"
#include "schema_command.h"
#include "sqlgen/sql_definition.h"
#include "vbgen/module_writer.h"

#include "castorel_version.h"

#include <algorithm>
#include <ostream>

namespace cli {
namespace {

// The order here is the order of the usage text. Find returns pointers into this array, which stay
// valid because it has static storage.
constexpr Command kCommands[] = {
    {"schema", "FILE [--all]", "print the schema of an Access database as JSON", kEngine | kAll,
     SchemaUsage, RunSchema},
    {"tables", "FILE", "list the tables and stored queries as the window does", kEngine,
     TablesUsage, RunTables},
    {"queries", "FILE [NAME...]", "print the SQL text of the stored queries", kEngine | kNames,
     QueriesUsage, RunQueries},
    {"vb", "FILE [-o OUT.bas]", "write the Visual Basic module of the selection",
     kEngine | kOutput | kSelection | kSettings, VbUsage, RunVb},
    {"sql", "FILE [-o OUT.sql]", "write the CREATE TABLE and INDEX text of the selection",
     kEngine | kOutput | kSelection | kDialect, SqlUsage, RunSql},
    {"create", "SOURCE NEW.mdb", "write the empty copy of the selection (Jet 4 file)",
     kEngine | kSelection | kCreate, CreateUsage, RunCreate},
};

const Command* Find(std::string_view name) {
    for (const Command& command : kCommands)
        if (command.name == name)
            return &command;
    return nullptr;
}

// Parses the command's options and answers --help; else runs it.
int Start(const Command& command, const std::vector<std::string>& args, std::ostream& out,
          std::ostream& err) {
    CommandOptions options;
    // A problem is reported before help is looked at, so --help beside an option that fails to
    // parse still ends in kExitUsage.
    if (auto problem = ParseOptions(args, command.options, options)) {
        Report(err, *problem);
        Report(err, "try 'castorel " + std::string(command.name) + " --help' for its options");
        return kExitUsage;
    }
    if (options.help) {
        out << command.usage();
        return kExitOk;
    }
    return command.run(options, out, err);
}

} // namespace

std::span<const Command> Commands() {
    return kCommands;
}

std::string Usage() {
    // The widest name and synopsis set the column. Here that is "queries FILE [NAME...]" with 7 +
    // 1 + 14 = 22 characters, so the 11 of "tables FILE" get 11 spaces.
    std::size_t width = 0;
    for (const Command& command : kCommands)
        width = std::max(width, command.name.size() + 1 + command.synopsis.size());
    std::string text = "Usage: castorel COMMAND [ARGS]\nCommands:\n";
    for (const Command& command : kCommands) {
        std::string head = std::string(command.name) + " " + std::string(command.synopsis);
        head.resize(width, ' ');
        text += "  " + head + "  " + std::string(command.summary) + "\n";
    }
    text += "Options:\n"
            "  -h, --help     show this text (castorel COMMAND --help: a command's options)\n"
            "  --version      show the version\n";
    return text;
}

namespace {

int Dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << Usage();
        return kExitUsage;
    }
    const std::string& name = args.front();
    if (name == "--help" || name == "-h" || (name == "help" && args.size() == 1)) {
        out << Usage();
        return kExitOk;
    }
    if (name == "--version") {
        out << "castorel " << kVersion << '\n';
        return kExitOk;
    }
    // A lone "help" was answered above, so args[1] exists from here on.
    if (name == "help") { // help COMMAND: that command's --help
        if (const Command* command = Find(args[1])) {
            out << command->usage();
            return kExitOk;
        }
    }
    // For "help nosuch" the message names nosuch, not help. Find has already failed on that name,
    // so Start is reached only when name itself is the command.
    const std::string& asked = name == "help" ? args[1] : name;
    if (const Command* command = Find(asked))
        return Start(*command, {args.begin() + 1, args.end()}, out, err);
    if (asked.starts_with("-"))
        Report(err, "unknown option '" + asked + "'");
    else
        Report(err, "unknown command '" + asked + "'");
    Report(err, "try 'castorel --help' for the commands");
    return kExitUsage;
}

} // namespace

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Before any host starts: a forked host renders with what is registered here.
    sqlgen::RegisterTableRenderers();
    vbgen::RegisterTableRenderers();
    int code = Dispatch(args, out, err);
    // Whatever the command, output that did not reach its file is a failure.
    if (!out.flush()) {
        // Only kExitOk is replaced below: a failed flush turns 0 into 1, while a command's own 2
        // or 3 is kept.
        Report(err, "cannot write to standard output" + WriteFailureReason(out));
        if (code == kExitOk)
            code = kExitIncomplete;
    }
    return code;
}

} // namespace cli
