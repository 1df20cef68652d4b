#include "generate_commands.h"

#include "open_database.h"
#include "options.h"
#include "schema_command.h"

#include "browser/selection.h"
#include "browser/vector_table_list.h"
#include "jet/model/database.h"
#include "sqlgen/sql_definition.h"
#include "vbgen/create_module_command.h"
#include "vbgen/module_writer.h"

#include <QSaveFile>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <strings.h>

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSelectionHelp =
    "  --exclude NAME             leave out a table or stored query\n"
    "  --only NAME                generate just the objects named (repeatable)\n"
    "  --exclude-field T.FIELD    leave out one field of table T\n"
    "  --exclude-index T.INDEX    leave out one index of table T\n";
constexpr const char* kEngineHelp =
    "  --password-file FILE       read the database password from the first line of FILE\n"
    "  --timeout SECONDS          give up on an object the reader takes longer for (10)\n"
    "  --in-process               read the file without the separate engine host (for\n"
    "                             measurements; a damaged file can then crash the command)\n";

struct UsageError {
    std::string message;
};

// An open database with the window's list and selection after an open, narrowed by the
// selection options.
struct Session {
    std::unique_ptr<jet::Database> database;
    std::unique_ptr<browser::VectorTableList> list;
    browser::Selection selection;
};

int FindIn(const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (strcasecmp(names[i].c_str(), name.c_str()) == 0)
            return static_cast<int>(i);
    return -1;
}

// Deselects one field or index given as TABLE.NAME.
void ExcludeMember(Session& session, const std::string& spec, bool field) {
    const char* kind = field ? "field" : "index";
    std::size_t dot = spec.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == spec.size())
        throw UsageError{std::string("--exclude-") + kind + " takes TABLE." +
                         (field ? "FIELD" : "INDEX") + ", not '" + spec + "'"};
    std::string tableName = spec.substr(0, dot), member = spec.substr(dot + 1);
    int t = session.list->Find(tableName);
    if (t < 0 || session.list->ItemData(t) != browser::kItemTable)
        throw UsageError{"unknown table '" + tableName + "'"};
    jet::TableDef table;
    try {
        table = session.database->TableDefs(session.list->Text(t));
    } catch (const jet::EngineError& error) {
        throw UsageError{"the table '" + tableName + "' cannot be read: " + error.what()};
    }
    std::vector<std::string> names;
    if (field)
        for (const jet::Field& f : table.fields)
            names.push_back(f.name);
    else
        for (const jet::Index& i : table.indexes)
            names.push_back(i.name);
    int i = FindIn(names, member);
    if (i < 0)
        throw UsageError{std::string("unknown ") + kind + " '" + member + "' in table '" +
                         tableName + "'"};
    (field ? session.selection.fields : session.selection.indexes).Remember(t, i, false);
}

// Opens the file and builds the list and selection; exit code 3 when the file cannot be
// opened, 2 for a name that is not there.
int OpenSession(const CommandOptions& options, Session& session, std::ostream& err) {
    int code = kExitOk;
    session.database = OpenForCommand(options, err, code);
    if (!session.database)
        return code;
    try {
        session.list = std::make_unique<browser::VectorTableList>(
            browser::VectorTableList::FromListing(session.database->ListTables()));
    } catch (const jet::EngineError& error) {
        err << error.what() << '\n';
        return kExitCannotOpen;
    }
    session.selection = session.list->AllSelected();
    try {
        auto find = [&](const std::string& name) {
            int t = session.list->Find(name);
            if (t < 0)
                throw UsageError{"unknown table or query '" + name + "'"};
            return t;
        };
        if (!options.only.empty()) {
            for (int t = 0; t < session.list->Count(); ++t)
                session.list->items[t].selected = false;
            for (const std::string& name : options.only)
                session.list->items[find(name)].selected = true;
        }
        for (const std::string& name : options.exclude)
            session.list->items[find(name)].selected = false;
        for (const std::string& spec : options.excludeField)
            ExcludeMember(session, spec, true);
        for (const std::string& spec : options.excludeIndex)
            ExcludeMember(session, spec, false);
        if (!options.settingsFile.empty() && !fs::is_regular_file(options.settingsFile))
            throw UsageError{"cannot read the settings file '" + options.settingsFile + "'"};
    } catch (const UsageError& usage) {
        err << "castorel: " << usage.message << '\n';
        return kExitUsage;
    }
    return kExitOk;
}

// Writes the output atomically, or to standard output.
bool Emit(const CommandOptions& options, const std::string& bytes, std::ostream& out,
          std::ostream& err) {
    if (options.output.empty()) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        return static_cast<bool>(out);
    }
    QSaveFile file(QString::fromStdString(options.output));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != qint64(bytes.size()) ||
        !file.commit()) {
        err << "castorel: cannot write '" << options.output
            << "': " << file.errorString().toStdString() << '\n';
        return false;
    }
    return true;
}

// The date of the module's header: SOURCE_DATE_EPOCH when it is set, so that the same
// database gives the same bytes, else today.
std::chrono::year_month_day ModuleDate() {
    auto now = std::chrono::system_clock::now();
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        char* end = nullptr;
        long long seconds = std::strtoll(epoch, &end, 10);
        if (end && *end == '\0')
            now = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    }
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(now));
}

template <typename Run>
int RunCommand(const std::vector<std::string>& args, unsigned accepted, const std::string& usage,
               std::ostream& out, std::ostream& err, Run run) {
    CommandOptions options;
    if (auto problem = ParseOptions(args, accepted, options)) {
        err << "castorel: " << *problem << '\n' << usage;
        return kExitUsage;
    }
    if (options.help) {
        out << usage;
        return kExitOk;
    }
    Session session;
    if (int code = OpenSession(options, session, err); code != kExitOk)
        return code;
    int code = run(options, session);
    session.database->Close();
    return code;
}

} // namespace

int TablesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::string usage = std::string("Usage: castorel tables FILE [options]\n"
                                          "Lists the tables and stored queries as the window does, "
                                          "one a line: name, a tab, table or query.\n") +
                              kEngineHelp;
    return RunCommand(args, 0, usage, out, err, [&](const CommandOptions&, Session& session) {
        for (int t = 0; t < session.list->Count(); ++t)
            out << session.list->Text(t) << '\t'
                << (session.list->ItemData(t) == browser::kItemTable ? "table" : "query") << '\n';
        return kExitOk;
    });
}

int VbCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::string usage =
        std::string("Usage: castorel vb FILE [-o OUT.bas] [options]\n"
                    "Writes the Visual Basic module that recreates the selected objects.\n"
                    "  -o OUT.bas                 write to OUT.bas instead of standard output\n") +
        kSelectionHelp +
        "  --settings FILE            read the settings from FILE instead of ORVEX.INI\n"
        "  --private, --no-private    private procedures where possible, or not\n"
        "  --dbcreate-bas, --all-in-one  expect DBCREATE.BAS, or write its procedures in\n"
        "  --fname-function, --no-fname-function  name the function after the file, or not\n"
        "  --table-error TEXT, --query-error TEXT, --database-error TEXT  error texts (%n: "
        "name)\n" +
        kEngineHelp;
    return RunCommand(args, kOutput | kSelection | kSettings, usage, out, err,
                      [&](const CommandOptions& options, Session& session) {
                          vbgen::ModuleSource source{*session.database, *session.list,
                                                     session.selection, EffectiveSettings(options),
                                                     vbgen::ShortDateText(ModuleDate())};
                          vbgen::GeneratedModule module = vbgen::GenerateModule(source);
                          if (!Emit(options, module.bytes, out, err))
                              return kExitIncomplete;
                          if (module.failure) {
                              err << *module.failure << '\n';
                              return kExitIncomplete;
                          }
                          return kExitOk;
                      });
}

int SqlCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::string usage =
        std::string("Usage: castorel sql FILE [--dialect access|sqlserver] [-o OUT.sql] [options]\n"
                    "Writes the CREATE TABLE and CREATE INDEX text of the selected tables.\n"
                    "  --dialect access|sqlserver the SQL dialect (access)\n"
                    "  -o OUT.sql                 write to OUT.sql instead of standard output\n") +
        kSelectionHelp + kEngineHelp;
    return RunCommand(args, kOutput | kSelection | kDialect, usage, out, err,
                      [&](const CommandOptions& options, Session& session) {
                          sqlgen::SqlDefinition sql = sqlgen::BuildSqlDefinition(
                              *session.database, *session.list, session.selection, options.dialect);
                          if (!Emit(options, sql.DisplayText(), out, err))
                              return kExitIncomplete;
                          for (const std::string& note : sql.notes)
                              err << note << '\n';
                          return sql.notes.empty() ? kExitOk : kExitIncomplete;
                      });
}

} // namespace cli
