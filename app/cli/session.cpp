/*
 * Opens the file a command names, either as a bare database or as a browser session with the
 * command's selection applied. Both ways read the password file first and open through the same
 * kind of opener. The selection is made by toggling, so each step compares the present state
 * before it changes anything. Mistakes in the selection travel as UsageError up to OpenSession,
 * which turns them into a message and an exit code.
 */
#include "session.h"

#include "exit_codes.h"
#include "failure_report.h"

#include "jet/host/open_database.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <strings.h>

namespace cli {
namespace {

namespace fs = std::filesystem;

// Thrown by the selection helpers and caught in OpenSession, so it does not leave this code.
struct UsageError {
    std::string message;
};

// Opens as the options say; the password from the file is used from the first attempt.
browser::DatabaseOpener Opener(const CommandOptions& options,
                               const std::optional<std::string>& filePassword) {
    jet::OpenOptions open;
    open.isolated = !options.inProcess;
    open.forkHost = true;
    open.requestTimeout = options.timeout;
    open.totalTimeout = options.totalTimeout;
    // The captures are copies, so the opener stays usable after the arguments it was built from
    // are gone.
    return
        [open, filePassword](const std::string& path, const std::optional<std::string>& password) {
            // Each attempt gets fresh options, so a password from one call does not carry over to
            // the next. A password passed in comes before the one from the file.
            jet::OpenOptions attempt = open;
            attempt.password = password ? password : filePassword;
            return jet::OpenDatabase(path, attempt);
        };
}

// Reads the password file of the options; false after writing the message.
bool PasswordOf(const CommandOptions& options, std::optional<std::string>& password,
                std::ostream& err) {
    // Without a password file this succeeds and leaves password unset, which differs from an empty
    // password.
    if (options.passwordFile.empty() || ReadPasswordFile(options.passwordFile, password))
        return true;
    err << "castorel: cannot read the password file '" << options.passwordFile << "'\n";
    return false;
}

// The position of the first match without regard to case, or -1. It counts in the vector given, as
// ToggleField and ToggleIndex expect.
int FindIn(const std::vector<browser::CurrentItem::Member>& members, const std::string& name) {
    for (std::size_t i = 0; i < members.size(); ++i)
        if (strcasecmp(members[i].name.c_str(), name.c_str()) == 0)
            return static_cast<int>(i);
    return -1;
}

// The result is never negative, so callers can use it as an index without a test.
int FindObject(const browser::Browser& session, const std::string& name) {
    const int t = session.Find(name);
    if (t < 0)
        throw UsageError{"unknown table or query '" + name + "'"};
    return t;
}

// Deselects one field or index given as TABLE.NAME, as a click on it would.
void ExcludeMember(browser::Browser& session, const std::string& item, bool field) {
    const char* kind = field ? "field" : "index";
    // The first dot divides the two names: "Orders.Ship.Date" means the member "Ship.Date" of
    // "Orders". Both parts must be there, so ".ID" and "Orders." are refused.
    const std::size_t dot = item.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == item.size())
        throw UsageError{std::string("--exclude-") + kind + " takes TABLE." +
                         (field ? "FIELD" : "INDEX") + ", not '" + item + "'"};
    const std::string tableName = item.substr(0, dot), member = item.substr(dot + 1);
    const int t = session.Find(tableName);
    // Find also knows queries, so the kind is checked as well; a query's name is reported as an
    // unknown table.
    if (t < 0 || session.Tables().ItemData(t) != browser::kItemTable)
        throw UsageError{"unknown table '" + tableName + "'"};
    // The toggles below take only a member's position and act on the item shown, so the table has
    // to be shown first.
    session.ShowItem(t);
    const browser::CurrentItem& shown = session.Shown();
    if (shown.failure)
        throw UsageError{"the table '" + tableName + "' cannot be read: " + *shown.failure};
    const int i = FindIn(field ? shown.fields : shown.indexes, member);
    if (i < 0)
        throw UsageError{std::string("unknown ") + kind + " '" + member + "' in table '" +
                         tableName + "'"};
    // A table left out shows every member unselected: nothing of it is generated.
    if ((field ? shown.fields : shown.indexes)[i].selected)
        field ? session.ToggleField(i) : session.ToggleIndex(i);
}

// --only, --exclude, --exclude-field and --exclude-index, in that order.
void ApplySelection(const CommandOptions& options, browser::Browser& session) {
    const browser::TableList& tables = session.Tables();
    if (!options.only.empty()) {
        // The wanted items are marked before anything is toggled, so a name given twice does no
        // harm. If A, B and C are selected, --only B marks just B, and A and C are toggled off.
        std::vector<bool> wanted(tables.Count(), false);
        for (const std::string& name : options.only)
            wanted[FindObject(session, name)] = true;
        for (int t = 0; t < tables.Count(); ++t)
            if (tables.Selected(t) != wanted[t])
                session.ToggleTable(t);
    }
    for (const std::string& name : options.exclude) {
        const int t = FindObject(session, name);
        // Without this test, a second mention of the name would select the item again. A name in
        // both --only and --exclude ends up left out.
        if (tables.Selected(t))
            session.ToggleTable(t);
    }
    for (const std::string& item : options.excludeField)
        ExcludeMember(session, item, true);
    for (const std::string& item : options.excludeIndex)
        ExcludeMember(session, item, false);
}

} // namespace

bool ReadPasswordFile(const std::string& path, std::optional<std::string>& password) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // An empty file fails here, but an empty first line is read and gives an empty password.
    if (!in || !std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // Reached only on success, so a failed read leaves the caller's value alone.
    password = std::move(line);
    return true;
}

std::unique_ptr<jet::Database> OpenForCommand(const CommandOptions& options, std::ostream& err,
                                              int& code) {
    std::optional<std::string> password;
    if (!PasswordOf(options, password, err)) {
        code = kExitUsage;
        return nullptr;
    }
    try {
        // With no password passed in, the opener falls back to the one from the file.
        auto database = Opener(options, password)(options.file, std::nullopt);
        code = kExitOk;
        return database;
    } catch (const jet::EngineError& error) {
        Report(err, error.what());
        code = kExitCannotOpen;
        return nullptr;
    }
}

std::unique_ptr<browser::Browser> OpenSession(const CommandOptions& options, std::ostream& err,
                                              int& code) {
    std::optional<std::string> password;
    if (!PasswordOf(options, password, err)) {
        code = kExitUsage;
        return nullptr;
    }
    auto session = std::make_unique<browser::Browser>(Opener(options, password));
    // A command asks nobody: the opener has tried the password file's answer already.
    const browser::OpenOutcome outcome =
        session->Open(options.file, [](const std::string&) -> std::optional<std::string> {
            throw jet::PasswordError();
        });
    // A file that opens but cannot list its objects is treated like one that does not open, since
    // there is nothing to select from.
    const std::optional<std::string> failure =
        outcome.opened() ? outcome.listingFailure : outcome.message;
    if (failure) {
        Report(err, *failure);
        code = kExitCannotOpen;
        return nullptr;
    }
    try {
        ApplySelection(options, *session);
        // Only tests that the file is there, so that a wrong path is a usage error now;
        // EffectiveSettings does the reading.
        if (!options.settingsFile.empty() && !fs::is_regular_file(options.settingsFile))
            throw UsageError{"cannot read the settings file '" + options.settingsFile + "'"};
    } catch (const UsageError& usage) {
        err << "castorel: " << usage.message << '\n';
        code = kExitUsage;
        return nullptr;
    }
    code = kExitOk;
    return session;
}

} // namespace cli
