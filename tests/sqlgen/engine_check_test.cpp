// Loads the PostgreSQL, MySQL/MariaDB and SQLite text of every fixture and corpus file into
// the real database and compares what the database's own catalogue then reports (tables,
// columns in order with their types, NOT NULL, primary keys, unique indexes, foreign keys
// with their columns and actions) with the schema the engine reads from the source file.
//
// Each server is started once per test, in a temporary folder, on a Unix socket only, and
// stopped by its process id at the end. The types expected of each database are written out
// here from the mapping rules, not taken from the generator.
#include "sqlgen/target_sql.h"

#include "jet/host/open_database.h"
#include "jet/model/schema_json.h"
#include "jet/model/system_object.h"
#include "vector_table_list.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sqlgen {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// ---------------------------------------------------------------------------------------
// What is compared: one line per column, primary key, unique index and foreign key.

using Catalogue = std::set<std::string>;

// The separator is written before a part once there is text, so no comma is left at the end: {"a",
// "b"} gives "a, b", and an empty list gives an empty string.
std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

// Expectation and database readings both go through these line builders, so the comparison is one
// of exact text. A not null first column ID reads "column T #1 ID: integer NOT NULL".
std::string ColumnLine(const std::string& table, int ordinal, const std::string& name,
                       const std::string& type, bool notNull) {
    return "column " + table + " #" + std::to_string(ordinal) + " " + name + ": " + type +
           (notNull ? " NOT NULL" : "");
}

std::string PrimaryLine(const std::string& table, const std::vector<std::string>& columns) {
    return "primary key " + table + " (" + Join(columns) + ")";
}

// The index name is left out because databases and generators choose their own. Two unique indexes
// over the same columns in the same order therefore become one line in the set.
std::string UniqueLine(const std::string& table, const std::vector<std::string>& columns) {
    return "unique " + table + " (" + Join(columns) + ")";
}

// The pairs sorted, since a key's pairs may be listed in another order; actions are
// "cascade" or "none".
std::string ForeignLine(const std::string& table, const std::string& referenced,
                        std::vector<std::pair<std::string, std::string>> pairs, bool updates,
                        bool deletes) {
    // Sorts the function's own copy, by the referencing column first. POrder -> OrderNo and PLine
    // -> LineNo always come out with PLine in front, whichever order a catalogue lists them in.
    std::sort(pairs.begin(), pairs.end());
    std::vector<std::string> text;
    for (const auto& [from, to] : pairs)
        text.push_back(from + " -> " + to);
    return "foreign key " + table + " to " + referenced + " (" + Join(text) + ") update " +
           (updates ? "cascade" : "none") + " delete " + (deletes ? "cascade" : "none");
}

// ---------------------------------------------------------------------------------------
// The expectation, from `castorel schema`'s JSON and the mapping rules.

// The type each database reports for a DAO type (PostgreSQL as format_type() writes it,
// MySQL as information_schema's COLUMN_TYPE without integer display widths, SQLite as the
// declared type in capitals). Empty: the field has no column.
std::string ExpectedType(const json& field, TargetDialect dialect) {
    const int type = field["type"];
    const int size = field["size"];
    const std::string n = std::to_string(size);
    struct Names {
        std::string postgres, mysql, sqlite;
    };
    // Any dialect other than PostgreSQL and MySQL falls through to the SQLite spelling.
    auto pick = [&](const Names& names) {
        return dialect == TargetDialect::PostgreSql ? names.postgres
               : dialect == TargetDialect::MySql    ? names.mysql
                                                    : names.sqlite;
    };
    switch (type) {
    case 1: // Boolean
        return pick({"boolean", "tinyint(1)", "BOOLEAN"});
    case 2: // Byte: 0..255
        // PostgreSQL has no integer of one byte, so the narrowest type there that reaches 255 is
        // smallint.
        return pick({"smallint", "tinyint unsigned", "TINYINT"});
    case 3: // Integer
        return pick({"smallint", "smallint", "SMALLINT"});
    case 4: // Long and Counter
        return pick({"integer", "int", "INTEGER"});
    case 5: // Currency: 15 digits and 4 decimals, exact
        return pick({"numeric(19,4)", "decimal(19,4)", "DECIMAL(19,4)"});
    case 6: // Single
        return pick({"real", "float", "REAL"});
    case 7: // Double
        return pick({"double precision", "double", "DOUBLE"});
    case 8: // Date
        return pick({"timestamp without time zone", "datetime", "DATETIME"});
    case 9: // Binary(n)
        // Only the MySQL spelling carries the size; bytea and BLOB take no length.
        return pick({"bytea", "varbinary(" + n + ")", "BLOB"});
    case 10: // Text(n); a Text field without a size (a calculated one) holds any length
        if (size == 0)
            return pick({"text", "longtext", "TEXT"});
        return pick({"character varying(" + n + ")", "varchar(" + n + ")", "VARCHAR(" + n + ")"});
    case 11: // OLE object
        return pick({"bytea", "longblob", "BLOB"});
    case 12: // Memo
        return pick({"text", "longtext", "TEXT"});
    case 15: // GUID, "{...}" in text form
        // The text form takes 36 characters for digits and hyphens plus two for the braces, hence
        // 38.
        return pick({"uuid", "char(38)", "CHAR(38)"});
    case 16: // BigInt
        return pick({"bigint", "bigint", "BIGINT"});
    case 20: { // Decimal(p,s); without a precision, a type that holds any Access decimal
        // A missing precision counts as 0, and a missing scale does too: precision 10 with scale 2
        // gives (10,2), precision 18 alone gives (18,0). Without a precision, MySQL needs an
        // explicit (65,30), because its bare DECIMAL means (10,0) and would lose the decimals.
        const int precision = field.value("precision", 0);
        if (precision == 0)
            return pick({"numeric", "decimal(65,30)", "DECIMAL"});
        const std::string digits =
            "(" + std::to_string(precision) + "," + std::to_string(field.value("scale", 0)) + ")";
        return pick({"numeric" + digits, "decimal" + digits, "DECIMAL" + digits});
    }
    case 26: // Date/Time extended
        return pick({"timestamp(6) without time zone", "datetime(6)", "DATETIME"});
    default:
        // Any other type gives an empty string, and FromSchema then skips the field without using
        // up a column number.
        return {};
    }
}

std::vector<std::string> IndexFields(const json& index) {
    std::vector<std::string> fields;
    std::istringstream tokens(index["fields"].get<std::string>());
    // The list is separated by semicolons and a name may carry a leading sign, which is not part
    // of it: "+OrderNo;-LineNo" gives OrderNo and LineNo. Empty pieces, such as one between two
    // semicolons, are dropped.
    for (std::string token; std::getline(tokens, token, ';');) {
        if (token.starts_with("+") || token.starts_with("-"))
            token.erase(0, 1);
        if (!token.empty())
            fields.push_back(token);
    }
    return fields;
}

// Used for lookups only, since the schema may spell a name differently in a field, an index and a
// relationship. Lines are written with the unfolded name. The cast to unsigned char is needed
// because tolower is undefined for negative values.
std::string Fold(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// PostgreSQL keeps the first 63 bytes of a longer name, cut at a character boundary.
std::string KeptName(const std::string& name, TargetDialect dialect) {
    if (dialect != TargetDialect::PostgreSql || name.size() <= 63)
        return name;
    // name[end] is the first byte to be dropped. While it is a continuation byte of UTF-8
    // (10xxxxxx), the cut would split a character, so it moves back. After 62 ASCII characters, a
    // two-byte letter occupies bytes 62 and 63, so the name is cut at 62.
    size_t end = 63;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

// The Description property of a table or field; empty when it has none.
std::string DescriptionOf(const json& object) {
    // An object without a property list is treated as having an empty one, and a description that
    // is not a string is passed over.
    for (const json& property : object.value("properties", json::array()))
        if (Fold(property["name"]) == "description" && property["value"].is_string())
            return property["value"];
    return {};
}

// The object is either a table's name or "Table.Column", so both kinds of comment share one form.
std::string CommentLine(const std::string& object, const std::string& text) {
    return "comment " + object + ": " + text;
}

// What the relationships need to know about a table once its own lines are written. The map is
// keyed by the full folded name but holds the possibly shortened one; the unique keys are sets of
// shortened names, so column order does not matter when they are matched.
struct ExpectedTable {
    std::map<std::string, std::string> columns; // folded name -> name
    std::vector<std::set<std::string>> uniqueKeys;
};

// Works in two passes. All tables come first, because a relationship can name a table listed later
// and can only be judged once that table's columns and unique keys are known.
Catalogue FromSchema(const json& schema, TargetDialect dialect) {
    Catalogue expected;
    std::map<std::string, ExpectedTable> tables; // folded name
    std::map<std::string, std::string> tableNames;
    for (const json& table : schema["tables"]) {
        // A table that could not be read is never entered in the maps, so relationships that touch
        // it drop out below as well.
        if (table.contains("error"))
            continue;
        const std::string name = KeptName(table["name"], dialect);
        ExpectedTable planned;
        // Collected before the fields are visited, because each column line has to say at once
        // whether the column is NOT NULL, and membership of the primary key decides that.
        std::set<std::string> primary;
        for (const json& index : table["indexes"])
            if (index["primary"])
                for (const std::string& field : IndexFields(index))
                    primary.insert(Fold(field));
        // Counts created columns, not source fields: if the second of three fields has no column,
        // the third becomes #2.
        int ordinal = 0;
        for (const json& field : table["fields"]) {
            const std::string type = ExpectedType(field, dialect);
            if (type.empty())
                continue;
            // A Long field with attribute bit 16 set is a counter and is expected to be NOT NULL
            // even when the source does not mark it as required.
            const bool counter = field["type"] == 4 && (field["attributes"].get<int>() & 16) != 0;
            const bool notNull =
                field["required"] || counter || primary.contains(Fold(field["name"]));
            const std::string column = KeptName(field["name"], dialect);
            expected.insert(ColumnLine(name, ++ordinal, column, type, notNull));
            // Keyed by the full name, because indexes and relationships in the schema refer to
            // fields by it and not by the shortened form.
            planned.columns[Fold(field["name"])] = column;
            // SQLite keeps descriptions as comment lines of the statement only.
            if (const std::string text = DescriptionOf(field);
                !text.empty() && dialect != TargetDialect::Sqlite)
                expected.insert(CommentLine(name + "." + column, text));
        }
        // A table left without columns is not expected at all: no comment, no keys and no part in
        // any relationship.
        if (ordinal == 0)
            continue;
        if (const std::string text = DescriptionOf(table);
            !text.empty() && dialect != TargetDialect::Sqlite)
            expected.insert(CommentLine(name, text));
        for (const json& index : table["indexes"]) {
            // Indexes that belong to a relationship are not expected as keys of their own; the
            // foreign key line stands for them.
            if (index["foreign"] || !index["unique"])
                continue;
            std::vector<std::string> columns;
            bool complete = true;
            for (const std::string& field : IndexFields(index)) {
                auto column = planned.columns.find(Fold(field));
                // One missing column drops the whole key. Uniqueness over the columns that remain
                // would be a stricter rule than the source has and could reject valid rows.
                complete = complete && column != planned.columns.end();
                if (column != planned.columns.end())
                    columns.push_back(column->second);
            }
            if (!complete || columns.empty())
                continue;
            expected.insert(index["primary"] ? PrimaryLine(name, columns)
                                             : UniqueLine(name, columns));
            // Primary keys are recorded along with unique indexes, since a foreign key may refer
            // to either.
            planned.uniqueKeys.emplace_back(columns.begin(), columns.end());
        }
        tableNames[Fold(table["name"])] = name;
        tables[Fold(table["name"])] = std::move(planned);
    }
    for (const json& relationship : schema["relationships"]) {
        const auto from = tables.find(Fold(relationship["table"]));
        const auto to = tables.find(Fold(relationship["referencedTable"]));
        // A relationship that is not enforced puts no constraint in the database, and one with a
        // missing end has nothing to attach to.
        if (!relationship["enforced"] || from == tables.end() || to == tables.end())
            continue;
        std::vector<std::pair<std::string, std::string>> pairs;
        std::set<std::string> referenced;
        bool complete = true;
        for (size_t k = 0; k < relationship["fields"].size(); ++k) {
            auto a = from->second.columns.find(Fold(relationship["fields"][k]));
            auto b = to->second.columns.find(Fold(relationship["referencedFields"][k]));
            complete = complete && a != from->second.columns.end() && b != to->second.columns.end();
            // Once a pair fails, complete stays false and nothing more is collected; the check
            // after the loop then discards the whole relationship and not just the pair.
            if (complete) {
                pairs.emplace_back(a->second, b->second);
                referenced.insert(b->second);
            }
        }
        // The referenced columns must be exactly the columns of one unique key, in any order. For
        // Parcels to Shipments, {LineNo, OrderNo} has to be a key of Shipments; a key over OrderNo
        // alone would not do.
        const auto& keys = to->second.uniqueKeys;
        if (!complete || std::find(keys.begin(), keys.end(), referenced) == keys.end())
            continue;
        expected.insert(ForeignLine(tableNames[from->first], tableNames[to->first], pairs,
                                    relationship["cascadeUpdates"],
                                    relationship["cascadeDeletes"]));
    }
    return expected;
}

// ---------------------------------------------------------------------------------------
// Processes.

struct CommandResult {
    int status = -1;
    std::string output; // standard output and standard error together
};

// Runs the command through the shell, so arguments have to be quoted with ShellQuote beforehand.
// The status is what pclose returns, a wait status and not a plain exit code, so callers compare
// it with 0 only; it stays -1 when the command could not be started.
CommandResult Run(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[65536];
    // Reads to the end before pclose, which waits for the command; a command with much output
    // would otherwise block on a full pipe.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.output.append(buffer, n);
    result.status = pclose(pipe);
    return result;
}

// Within single quotes the shell interprets nothing, but a single quote cannot be escaped there.
// It is written by closing the text, adding an escaped quote and opening again: it's becomes
// 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool Executable(const fs::path& path) {
    return access(path.c_str(), X_OK) == 0;
}

// Starts a server in the background, its output to the log; the pid, or -1. The server
// is sent SIGTERM should the test itself die first.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& log) {
    // The pointers refer to the strings in argv, which stay in place until the exec, and the list
    // ends with a null as execv requires. The first entry must be a full path, since execv does
    // not search PATH.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may die between fork and prctl, and then the death signal would never come. A
    // changed parent id reveals that, and the child gives up before starting a server that nobody
    // would stop.
    if (getppid() != parent)
        _exit(127);
    // Input comes from /dev/null so the server cannot wait on the terminal. Both output streams
    // append to the one log, so messages from a failed start can be read back there.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(out, STDERR_FILENO) < 0)
        _exit(127);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit is used because exit would run the test program's exit
    // handlers and flush its buffered output a second time from the child.
    _exit(127);
}

// Ends the server by its pid and waits for it, killing it when it does not stop in time.
void Stop(pid_t pid, int signal) {
    // A failed or missing start leaves -1, and kill with -1 would signal every process the user
    // may signal, while 0 would signal the test's own process group.
    if (pid <= 0)
        return;
    kill(pid, signal);
    // Up to 300 waits of 100 ms, about 30 seconds, for an orderly shutdown. waitpid also collects
    // the ended child, so no zombie is left.
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    // Blocking is fine here, since SIGKILL cannot be caught or ignored by the server.
    waitpid(pid, nullptr, 0);
}

// Polls until the server answers. It gives up at once when the process has ended, so a server that
// fails on startup does not cost the full wait of at least 30 seconds.
bool WaitFor(const std::function<bool()>& ready, pid_t pid) {
    for (int i = 0; i < 300; ++i) {
        if (ready())
            return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, so a missing log does not get in the way
    // of the message it would have been added to.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path MakeTempFolder(const std::string& prefix) {
    // mkdtemp writes the chosen name over the six X characters, so it needs a string it can
    // modify. The folder is open to its owner only, and an empty path tells the caller that it
    // could not be made.
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

// ---------------------------------------------------------------------------------------
// The databases.

class Engine {
public:
    virtual ~Engine() = default;
    // Empty when the engine runs; else why it cannot, for the skip message.
    virtual std::string Start() = 0;
    // Loads the text into a fresh database or schema named `space`; the error output when
    // the engine refuses it.
    virtual std::optional<std::string> Load(const std::string& space, const fs::path& sql) = 0;
    // Lists what the database holds in the space that Load filled, as lines of the same form
    // FromSchema writes. Start must have succeeded before either is called.
    virtual Catalogue Read(const std::string& space) = 0;
};

// A failed command is reported as a test failure, and the caller still gets an empty list to loop
// over. Lost rows then also show up as missing lines in the comparison.
json ParseJsonOutput(const CommandResult& result) {
    EXPECT_EQ(result.status, 0) << result.output;
    if (result.status != 0)
        return json::array();
    // Error output is mixed into the text, so a warning may stand before the JSON; parsing starts
    // at the first bracket or brace. No bracket at all means no rows, as sqlite3 prints nothing
    // for an empty result.
    const size_t start = result.output.find_first_of("[{");
    if (start == std::string::npos)
        return json::array();
    // Parses without exceptions: text that is not valid JSON comes back as discarded and is
    // treated like an empty result.
    json parsed = json::parse(result.output.substr(start), nullptr, false);
    return parsed.is_discarded() || parsed.is_null() ? json::array() : parsed;
}

// Needs no server: each space is a database file of its own in the work folder, and every load or
// query is a separate run of the sqlite3 program.
class Sqlite : public Engine {
public:
    explicit Sqlite(fs::path folder) : folder_(std::move(folder)) {}

    std::string Start() override {
        return Run("sqlite3 -version").status == 0 ? "" : "sqlite3 is not installed";
    }

    std::optional<std::string> Load(const std::string& space, const fs::path& sql) override {
        const fs::path db = folder_ / (space + ".sqlite");
        // sqlite3 would open a file that is already there and add to its tables, so it has to go
        // first.
        fs::remove(db);
        const CommandResult result = Run("sqlite3 -bail -batch " + ShellQuote(db.string()) + " < " +
                                         ShellQuote(sql.string()));
        // Statements that only define tables print nothing, so any output at all counts as a
        // refusal, even when the exit status is 0.
        if (result.status != 0 || !result.output.empty())
            return result.output;
        return std::nullopt;
    }

    Catalogue Read(const std::string& space) override {
        const fs::path db = folder_ / (space + ".sqlite");
        Catalogue found;
        auto query = [&](const std::string& sql) {
            return ParseJsonOutput(
                Run("sqlite3 -json " + ShellQuote(db.string()) + " " + ShellQuote(sql)));
        };
        // Maps each table to its key columns by their place in the key. That place can differ from
        // the order of the columns in the table, and the inner map sorts by it.
        std::map<std::string, std::map<int, std::string>> primary;
        for (const json& row : query("SELECT m.name AS t, p.cid AS o, p.name AS c, p.type AS y, "
                                     "p.[notnull] AS n, p.pk AS k FROM sqlite_schema m, "
                                     "pragma_table_info(m.name) p WHERE m.type = 'table' AND "
                                     "m.name NOT LIKE 'sqlite_%'")) {
            // SQLite reports the type as it was declared, so capitals make it comparable with the
            // expected spelling.
            std::string type = row["y"];
            std::transform(type.begin(), type.end(), type.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            // SQLite numbers columns from 0, while the expected lines count from 1.
            found.insert(ColumnLine(row["t"], row["o"].get<int>() + 1, row["c"], type,
                                    row["n"].get<int>() != 0));
            // 0 marks a column outside the primary key; within it, positions start at 1.
            if (row["k"].get<int>() > 0)
                primary[row["t"]][row["k"]] = row["c"];
        }
        for (const auto& [table, columns] : primary) {
            std::vector<std::string> list;
            for (const auto& [position, name] : columns)
                list.push_back(name);
            found.insert(PrimaryLine(table, list));
        }
        // Grouped by table and index name, so that two unique indexes on one table stay apart.
        // Primary key indexes are filtered out because those are read above, and x.key = 1 leaves
        // out the extra columns SQLite keeps in an index to find the row. The query sorts by
        // position, so push_back keeps the key order.
        std::map<std::pair<std::string, std::string>, std::vector<std::string>> unique;
        for (const json& row :
             query("SELECT m.name AS t, l.name AS i, x.name AS c FROM sqlite_schema m, "
                   "pragma_index_list(m.name) l, pragma_index_xinfo(l.name) x WHERE m.type = "
                   "'table' AND l.[unique] = 1 AND l.origin <> 'pk' AND x.key = 1 ORDER BY m.name, "
                   "l.name, x.seqno"))
            unique[{row["t"], row["i"]}].push_back(row["c"]);
        for (const auto& [key, columns] : unique)
            found.insert(UniqueLine(key.first, columns));
        // The id is numbered within each table, so it identifies a foreign key only together with
        // the table name. There is one row per column pair; table and actions are the same in all
        // rows of a key, so it does not matter that the last one is kept.
        std::map<std::pair<std::string, int>, json> keys;
        std::map<std::pair<std::string, int>, std::vector<std::pair<std::string, std::string>>>
            pairs;
        for (const json& row : query("SELECT m.name AS t, f.id AS i, f.[table] AS r, f.[from] AS "
                                     "a, f.[to] AS b, f.on_update AS u, f.on_delete AS d FROM "
                                     "sqlite_schema m, pragma_foreign_key_list(m.name) f WHERE "
                                     "m.type = 'table'")) {
            keys[{row["t"], row["i"]}] = row;
            pairs[{row["t"], row["i"]}].emplace_back(row["a"], row["b"]);
        }
        for (const auto& [key, row] : keys)
            found.insert(ForeignLine(key.first, row["r"], pairs[key], row["u"] == "CASCADE",
                                     row["d"] == "CASCADE"));
        return found;
    }

private:
    fs::path folder_;
};

// Runs a command as the unprivileged user when the test runs as root (PostgreSQL refuses
// to run as root).
std::vector<std::string> AsServerUser(std::vector<std::string> argv) {
    // Any other user can run the server directly, so the command passes through unchanged.
    if (geteuid() != 0)
        return argv;
    const passwd* nobody = getpwnam("nobody");
    const std::string uid = nobody != nullptr ? std::to_string(nobody->pw_uid) : "nobody";
    const std::string gid = nobody != nullptr ? std::to_string(nobody->pw_gid) : "nogroup";
    // Changes user and group and drops root's additional groups. setpriv then replaces itself with
    // the command, so the pid that Spawn returns is the server's own and Stop signals the right
    // process.
    std::vector<std::string> wrapped{"/usr/bin/setpriv", "--reuid=" + uid, "--regid=" + gid,
                                     "--clear-groups"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

// Turns an argument list into text for Run, which goes through a shell. Spawn takes the list
// itself and needs no quoting.
std::string CommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& arg : argv)
        line += (line.empty() ? "" : " ") + ShellQuote(arg);
    return line;
}

// One server serves the whole test, and each checked file gets a schema of its own in the database
// postgres. The server's data, socket and log all lie in the work folder.
class PostgreSql : public Engine {
public:
    explicit PostgreSql(fs::path folder) : folder_(std::move(folder)) {}
    ~PostgreSql() override { Stop(pid_, SIGINT); } // fast shutdown

    std::string Start() override {
        fs::path bin;
        for (const fs::path candidate : {"/usr/lib/postgresql/15/bin"})
            if (Executable(candidate / "postgres") && Executable(candidate / "initdb"))
                bin = candidate;
        if (bin.empty())
            return "PostgreSQL 15 is not installed (postgresql-15)";
        if (Run("psql --version").status != 0)
            return "psql is not installed (postgresql-client-15)";
        if (geteuid() == 0) {
            if (!Executable("/usr/bin/setpriv"))
                return "running as root without setpriv or the user nobody";
            const passwd* nobody = getpwnam("nobody");
            // The folder was made by root and is closed to others, so the server's user has to own
            // it before initdb can create the data folder and the server its socket there.
            if (nobody == nullptr || chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 ||
                chmod(folder_.c_str(), 0700) != 0)
                return "cannot hand the work folder to the user nobody";
        }
        const fs::path data = folder_ / "data";
        // Trust authentication lets psql connect without a password. The encoding and locale are
        // fixed so that names and sorting do not depend on the machine's settings, and syncing is
        // skipped because the data is thrown away.
        const CommandResult init = Run(CommandLine(
            AsServerUser({(bin / "initdb").string(), "-D", data.string(), "-U", "postgres",
                          "--auth=trust", "--no-sync", "-E", "UTF8", "--locale=C.UTF-8"})));
        if (init.status != 0)
            return "initdb failed: " + init.output;
        // An empty listen_addresses turns TCP off, and -k puts the socket in the work folder,
        // where Psql() looks for it. The pid is stored before waiting, so the destructor stops the
        // server even if it never becomes ready.
        pid_ = Spawn(AsServerUser({(bin / "postgres").string(), "-D", data.string(), "-k",
                                   folder_.string(), "-c", "listen_addresses=", "-c", "fsync=off",
                                   "-c", "full_page_writes=off"}),
                     folder_ / "server.log");
        // A query that succeeds is the test of readiness, as the socket can exist while the server
        // still turns connections away.
        const bool up = WaitFor([&] { return Run(Psql() + " -c 'SELECT 1'").status == 0; }, pid_);
        if (!up)
            return "the server did not start: " + ReadFile(folder_ / "server.log");
        return {};
    }

    std::optional<std::string> Load(const std::string& space, const fs::path& sql) override {
        // The name goes into the statement without quotes, so it has to be a plain lower case
        // identifier such as the "f1" that CheckEverything makes.
        const CommandResult create = Run(Psql() + " -c " + ShellQuote("CREATE SCHEMA " + space));
        if (create.status != 0)
            return create.output;
        // The generated text does not name a schema, so the search path sends its tables to the
        // new one. ON_ERROR_STOP makes psql end with a failure at the first error; without it, the
        // rest would run and the exit status would be 0.
        const CommandResult result =
            Run("PGOPTIONS=" + ShellQuote("-c search_path=" + space) + " " + Psql() +
                " -v ON_ERROR_STOP=1 -q -f " + ShellQuote(sql.string()));
        // Notices are allowed here, unlike in the other engines, so the output is searched for an
        // error and not merely checked for being empty.
        if (result.status != 0 || result.output.find("ERROR") != std::string::npos)
            return result.output;
        return std::nullopt;
    }

    Catalogue Read(const std::string& space) override {
        Catalogue found;
        // Wraps any query so that its rows come back as one JSON array. json_agg gives null when
        // there are no rows, which coalesce turns into an empty array.
        auto query = [&](const std::string& select) {
            return ParseJsonOutput(
                Run(Psql() + " -c " +
                    ShellQuote("SELECT coalesce(json_agg(q), '[]') FROM (" + select + ") q")));
        };
        // Limits a query to the one schema. It joins on the alias c, so each query that uses it
        // has to call its pg_class table c.
        const std::string inSchema = " JOIN pg_namespace n ON n.oid = c.relnamespace AND "
                                     "n.nspname = '" +
                                     space + "' ";
        // System columns have numbers below 1. The attribute number can serve as the ordinal
        // because the tables are newly created; after a dropped column the numbers would have a
        // gap.
        for (const json& row :
             query("SELECT c.relname AS t, a.attnum AS o, a.attname AS c, format_type(a.atttypid, "
                   "a.atttypmod) AS y, a.attnotnull AS n FROM pg_attribute a JOIN pg_class c ON "
                   "c.oid = a.attrelid" +
                   inSchema + "WHERE c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped"))
            found.insert(ColumnLine(row["t"], row["o"], row["c"], row["y"], row["n"]));
        // Primary keys and unique constraints both rest on unique indexes, so pg_index covers them
        // in one query. WITH ORDINALITY numbers the entries of indkey, which keeps the columns in
        // key order and not in table order.
        for (const json& row :
             query("SELECT c.relname AS t, i.indisprimary AS p, array(SELECT a.attname FROM "
                   "unnest(i.indkey::int2[]) WITH ORDINALITY k(n, o) JOIN pg_attribute a ON "
                   "a.attrelid = c.oid AND a.attnum = k.n ORDER BY k.o) AS k FROM pg_index i JOIN "
                   "pg_class c ON c.oid = i.indrelid" +
                   inSchema + "WHERE i.indisunique")) {
            const std::vector<std::string> columns = row["k"];
            found.insert(row["p"] ? PrimaryLine(row["t"], columns) : UniqueLine(row["t"], columns));
        }
        // conkey and confkey run in parallel: entry k of one refers to entry k of the other. Both
        // arrays are read out by position, so the names can be paired by index below.
        for (const json& row :
             query("SELECT c.relname AS t, r.relname AS r, f.confupdtype AS u, f.confdeltype AS d, "
                   "array(SELECT a.attname FROM unnest(f.conkey) WITH ORDINALITY k(n, o) JOIN "
                   "pg_attribute a ON a.attrelid = f.conrelid AND a.attnum = k.n ORDER BY k.o) AS "
                   "a, array(SELECT a.attname FROM unnest(f.confkey) WITH ORDINALITY k(n, o) JOIN "
                   "pg_attribute a ON a.attrelid = f.confrelid AND a.attnum = k.n ORDER BY k.o) AS "
                   "b FROM pg_constraint f JOIN pg_class c ON c.oid = f.conrelid JOIN pg_class r "
                   "ON r.oid = f.confrelid" +
                   inSchema + "WHERE f.contype = 'f'")) {
            std::vector<std::pair<std::string, std::string>> pairs;
            for (size_t k = 0; k < row["a"].size(); ++k)
                pairs.emplace_back(row["a"][k], row["b"][k]);
            // The catalogue writes each action as one letter, with c for cascade; any other action
            // is counted as "none".
            found.insert(ForeignLine(row["t"], row["r"], pairs, row["u"] == "c", row["d"] == "c"));
        }
        // objsubid is 0 for a comment on the table itself and the column number otherwise. The
        // left join keeps the table's comment with a null column name, which decides the form of
        // the line. The test on classoid is needed because object ids are unique only within one
        // catalogue.
        for (const json& row :
             query("SELECT c.relname AS t, a.attname AS c, d.description AS d FROM pg_description "
                   "d JOIN pg_class c ON c.oid = d.objoid AND d.classoid = 'pg_class'::regclass" +
                   inSchema +
                   "LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = d.objsubid AND "
                   "d.objsubid > 0"))
            found.insert(CommentLine(row["c"].is_null() ? row["t"].get<std::string>()
                                                        : row["t"].get<std::string>() + "." +
                                                              row["c"].get<std::string>(),
                                     row["d"]));
        return found;
    }

private:
    std::string Psql() const {
        // -X ignores the user's psqlrc and -At prints bare values without headings or padding, so
        // the output is just the JSON. A host given as a folder makes psql use the socket in it.
        return "psql -X -At -h " + ShellQuote(folder_.string()) + " -U postgres -d postgres";
    }

    fs::path folder_;
    pid_t pid_ = -1;
};

// One server serves the whole test and each checked file gets its own database. All access goes
// through the socket in the work folder.
class MariaDb : public Engine {
public:
    explicit MariaDb(fs::path folder) : folder_(std::move(folder)) {}
    ~MariaDb() override { Stop(pid_, SIGTERM); }

    std::string Start() override {
        if (!Executable("/usr/sbin/mariadbd") || !Executable("/usr/bin/mariadb-install-db"))
            return "MariaDB is not installed (mariadb-server)";
        if (Run("mariadb --version").status != 0)
            return "the mariadb client is not installed (mariadb-client)";
        const fs::path data = folder_ / "data";
        // The server refuses to run as root unless told to explicitly, and the install step has to
        // use the same user so that the files it makes belong to the server.
        std::vector<std::string> user;
        if (geteuid() == 0)
            user = {"--user=root"};
        // --no-defaults keeps the machine's own configuration out and has to be the first option.
        // The normal authentication method gives root an empty password, which Client() relies on
        // when it connects.
        std::vector<std::string> install{
            "/usr/bin/mariadb-install-db", "--no-defaults", "--datadir=" + data.string(),
            "--auth-root-authentication-method=normal", "--skip-test-db"};
        install.insert(install.end(), user.begin(), user.end());
        const CommandResult init = Run(CommandLine(install));
        if (init.status != 0)
            return "mariadb-install-db failed: " + init.output;
        std::vector<std::string> server{
            "/usr/sbin/mariadbd", "--no-defaults", "--datadir=" + data.string(),
            "--socket=" + Socket().string(), "--skip-networking",
            // Temporary tables of its own: servers of suites
            // run side by side would collide in /tmp.
            "--tmpdir=" + folder_.string(), "--pid-file=" + (folder_ / "mariadbd.pid").string(),
            "--log-error=" + (folder_ / "server.log").string(), "--innodb-buffer-pool-size=32M",
            "--innodb-flush-log-at-trx-commit=0", "--skip-log-bin"};
        server.insert(server.end(), user.begin(), user.end());
        // The error log has its own file, named in the options; this one takes whatever the server
        // prints before that log is open.
        pid_ = Spawn(server, folder_ / "server.out");
        const bool up = WaitFor([&] { return Run(Client() + " -e 'SELECT 1'").status == 0; }, pid_);
        if (!up)
            return "the server did not start: " + ReadFile(folder_ / "server.log");
        return {};
    }

    std::optional<std::string> Load(const std::string& space, const fs::path& sql) override {
        const CommandResult create =
            Run(Client() + " -e " + ShellQuote("CREATE DATABASE " + space));
        if (create.status != 0)
            return create.output;
        // Without --force the client stops at the first error. The database is chosen on the
        // command line because the generated text does not name one.
        const CommandResult result = Run(Client() + " " + space + " < " + ShellQuote(sql.string()));
        if (result.status != 0 || !result.output.empty())
            return result.output;
        return std::nullopt;
    }

    Catalogue Read(const std::string& space) override {
        Catalogue found;
        // MariaDB cuts JSON_ARRAYAGG at group_concat_max_len, and a cut array would not parse and
        // would read as no rows, so the limit is raised for the session. -N drops the heading, and
        // --raw keeps the client from escaping backslashes a second time, which would spoil the
        // JSON.
        auto query = [&](const std::string& select) {
            return ParseJsonOutput(
                Run(Client() + " -N -B --raw -e " +
                    ShellQuote("SET SESSION group_concat_max_len = 1073741824; SELECT "
                               "coalesce(JSON_ARRAYAGG(q.j), '[]') FROM (" +
                               select + ") q")));
        };
        const std::string schema = "'" + space + "'";
        for (const json& row :
             query("SELECT JSON_OBJECT('t', TABLE_NAME, 'o', ORDINAL_POSITION, 'c', COLUMN_NAME, "
                   "'y', COLUMN_TYPE, 'n', IS_NULLABLE, 'm', COLUMN_COMMENT) AS j FROM "
                   "information_schema.COLUMNS "
                   "WHERE TABLE_SCHEMA = " +
                   schema)) {
            found.insert(ColumnLine(row["t"], row["o"], row["c"], WithoutDisplayWidth(row["y"]),
                                    row["n"] == "NO"));
            // A column without a comment reports an empty string, not null.
            if (row["m"] != "")
                found.insert(CommentLine(
                    row["t"].get<std::string>() + "." + row["c"].get<std::string>(), row["m"]));
        }
        for (const json& row :
             query("SELECT JSON_OBJECT('t', TABLE_NAME, 'm', TABLE_COMMENT) AS j FROM "
                   "information_schema.TABLES WHERE TABLE_COMMENT <> '' AND TABLE_SCHEMA = " +
                   schema))
            found.insert(CommentLine(row["t"], row["m"]));
        // The inner map is keyed by the place in the index, so the columns come out in key order
        // whatever order the rows arrive in.
        std::map<std::pair<std::string, std::string>, std::map<int, std::string>> indexes;
        for (const json& row :
             query("SELECT JSON_OBJECT('t', TABLE_NAME, 'i', INDEX_NAME, 's', SEQ_IN_INDEX, 'c', "
                   "COLUMN_NAME) AS j FROM information_schema.STATISTICS WHERE NON_UNIQUE = 0 AND "
                   "TABLE_SCHEMA = " +
                   schema))
            indexes[{row["t"], row["i"]}][row["s"]] = row["c"];
        for (const auto& [key, columns] : indexes) {
            std::vector<std::string> list;
            for (const auto& [position, name] : columns)
                list.push_back(name);
            // The index of a primary key is always called PRIMARY, so its name is enough to tell
            // it from a unique index.
            found.insert(key.second == "PRIMARY" ? PrimaryLine(key.first, list)
                                                 : UniqueLine(key.first, list));
        }
        std::map<std::pair<std::string, std::string>, json> keys;
        std::map<std::pair<std::string, std::string>,
                 std::vector<std::pair<std::string, std::string>>>
            pairs;
        // KEY_COLUMN_USAGE also lists the columns of primary and unique keys. The join keeps only
        // constraints that have a referential rule, which leaves the foreign keys. Rows need no
        // ordering, since ForeignLine sorts the pairs.
        for (const json& row :
             query("SELECT JSON_OBJECT('t', k.TABLE_NAME, 'i', k.CONSTRAINT_NAME, 'r', "
                   "k.REFERENCED_TABLE_NAME, 'a', k.COLUMN_NAME, 'b', k.REFERENCED_COLUMN_NAME, "
                   "'u', r.UPDATE_RULE, 'd', r.DELETE_RULE) AS j FROM "
                   "information_schema.KEY_COLUMN_USAGE k JOIN "
                   "information_schema.REFERENTIAL_CONSTRAINTS r ON r.CONSTRAINT_SCHEMA = "
                   "k.CONSTRAINT_SCHEMA AND r.CONSTRAINT_NAME = k.CONSTRAINT_NAME AND r.TABLE_NAME "
                   "= k.TABLE_NAME WHERE k.TABLE_SCHEMA = " +
                   schema)) {
            keys[{row["t"], row["i"]}] = row;
            pairs[{row["t"], row["i"]}].emplace_back(row["a"], row["b"]);
        }
        // Only CASCADE is told apart; RESTRICT, NO ACTION and the others are reported as "none",
        // just as the expectation writes them.
        for (const auto& [key, row] : keys)
            found.insert(ForeignLine(key.first, row["r"], pairs[key], row["u"] == "CASCADE",
                                     row["d"] == "CASCADE"));
        return found;
    }

private:
    fs::path Socket() const { return folder_ / "mariadbd.sock"; }
    std::string Client() const {
        // --no-defaults keeps a user's settings from changing the output or the server reached.
        return "mariadb --no-defaults -S " + ShellQuote(Socket().string()) + " -u root";
    }
    // "int(11)" -> "int", "tinyint(3) unsigned" -> "tinyint unsigned"; "tinyint(1)" stays,
    // since it is how MySQL writes BOOLEAN.
    static std::string WithoutDisplayWidth(std::string type) {
        // The opening parenthesis is part of the comparison, so a name matches only a type with a
        // width, and "int(" does not match "tinyint(3)".
        for (const std::string integer : {"tinyint", "smallint", "mediumint", "int", "bigint"}) {
            if (!type.starts_with(integer + "(") || type.starts_with("tinyint(1)"))
                continue;
            const size_t close = type.find(')');
            // Erases from the end of the type's name through the closing parenthesis. In
            // "tinyint(3) unsigned" the name takes 7 characters and the parenthesis closes at
            // index 9, so 3 characters go and " unsigned" stays.
            if (close != std::string::npos)
                type.erase(integer.size(), close + 1 - integer.size());
        }
        return type;
    }

    fs::path folder_;
    pid_t pid_ = -1;
};

// ---------------------------------------------------------------------------------------
// The check.

std::vector<fs::path> AccessFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    // A missing folder gives an empty list and not an exception, since the corpus may be absent.
    if (!fs::is_directory(folder))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".mdb" || extension == ".accdb"))
            files.push_back(entry.path());
    }
    // The order of a directory walk is unspecified. Sorting gives each file the same number, and
    // so the same space name, from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// The text of every table of the file, loaded into its own database or schema and compared;
// what the database reports. Nullopt when the engine cannot open the file.
std::optional<Catalogue> CheckFile(Engine& engine, TargetDialect dialect, const fs::path& file,
                                   const fs::path& work, const std::string& space) {
    std::unique_ptr<jet::Database> database;
    try {
        // Only the engine's own errors mean that the file is passed over; any other exception
        // fails the test. Files passed over leave no message and show only in the counts that
        // CheckEngine looks at.
        database = jet::OpenDatabase(file.string());
    } catch (const jet::EngineError&) {
        return std::nullopt;
    }
    // The expectation and the generated text both start from this one open database, but the
    // schema dump goes to FromSchema and not through the generator, so a mistake in the generator
    // shows up as a difference.
    const json schema = jet::DumpSchema(*database, false).json;
    std::vector<test::ListItem> items;
    // System objects stay out of the list. Queries stay in but are marked as such, so the
    // generator sees the kind of each entry.
    for (const jet::TableListingRow& row : database->ListTables())
        if (!jet::IsSystemObject(row))
            items.push_back({row.name, row.tableType == jet::kTableTypeQuery
                                           ? browser::kItemQuery
                                           : browser::kItemTable});
    const test::VectorTableList list(items);
    browser::Selection selection;
    // The definition covers only what is selected, so every field and index of each entry is
    // marked; anything left out would appear as missing below.
    for (int t = 0; t < list.Count(); ++t) {
        selection.fields.SetAllSelected(t);
        selection.indexes.SetAllSelected(t);
    }
    const SqlDefinition definition =
        BuildTargetSql(*database, list, selection, dialect, {.dropTables = true});
    const fs::path sql = work / (space + ".sql");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before the engine's program reads it.
    std::ofstream(sql, std::ios::binary) << definition.DisplayText();
    // The failure is recorded here and the comparison skipped, since it would only list every line
    // as missing. An empty catalogue, unlike nullopt, still counts the file as opened.
    if (const auto errors = engine.Load(space, sql)) {
        ADD_FAILURE() << "the text does not load: " << *errors << "\n" << definition.DisplayText();
        return Catalogue{};
    }
    const Catalogue found = engine.Read(space);
    const Catalogue expected = FromSchema(schema, dialect);
    std::vector<std::string> missing;
    std::vector<std::string> extra;
    // Both catalogues are sorted sets, as set_difference requires. Taking the difference both ways
    // separates what the database lacks from what it has in excess; a column with the wrong type
    // appears once in each list.
    std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                        std::back_inserter(missing));
    std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    EXPECT_TRUE(missing.empty() && extra.empty())
        << "expected but not in the database:\n  " << Join(missing)
        << "\nin the database but not expected:\n  " << Join(extra) << "\n"
        << definition.DisplayText();
    return found;
}

// The lines come out in the sorted order of the set, so the result can be compared with a list
// written in that order.
std::vector<std::string> ForeignKeys(const Catalogue& catalogue) {
    std::vector<std::string> keys;
    for (const std::string& line : catalogue)
        if (line.starts_with("foreign key "))
            keys.push_back(line);
    return keys;
}

// Counts the files that the engine could open, not those found in the folders.
struct Counts {
    int fixtures = 0;
    int corpus = 0;
};

Counts CheckEverything(Engine& engine, TargetDialect dialect, const fs::path& work) {
    Counts counts;
    // Runs on through both folders and also counts files that cannot be opened, so no space name
    // is used twice on the same server.
    int n = 0;
    bool multiField = false;
    for (const fs::path& file : AccessFiles(SQLGEN_FIXTURE_DIR)) {
        SCOPED_TRACE(file.string());
        const auto found = CheckFile(engine, dialect, file, work, "f" + std::to_string(++n));
        counts.fixtures += found ? 1 : 0;
        // The comparison above holds only if the relationships were read at all.
        if (file.filename() == "relationships.mdb" && found) {
            multiField = true;
            // Covers a table that refers to itself and a key of two columns. PLine stands before
            // POrder because ForeignLine sorts the pairs.
            EXPECT_EQ(ForeignKeys(*found),
                      (std::vector<std::string>{
                          "foreign key Employees to Employees (ReportsTo -> EmployeeID) update "
                          "none delete none",
                          "foreign key Parcels to Shipments (PLine -> LineNo, POrder -> OrderNo) "
                          "update cascade delete cascade"}));
        }
    }
    // Fails when the file is absent or could not be opened, since the relationship check above
    // would then have been passed over in silence.
    EXPECT_TRUE(multiField) << "relationships.mdb was not checked";
    for (const fs::path& file : AccessFiles(CASTOREL_CORPUS_DIR)) {
        SCOPED_TRACE(file.string());
        const auto found = CheckFile(engine, dialect, file, work, "f" + std::to_string(++n));
        counts.corpus += found ? 1 : 0;
        // The same sample database is recognised by its folder or by its file name, and either
        // copy has to give 7 foreign keys.
        const bool northwind =
            file.parent_path().filename() == "statdata-northwind" || file.filename() == "nwind.mdb";
        if (northwind && found) {
            EXPECT_EQ(ForeignKeys(*found).size(), 7u) << Join(ForeignKeys(*found));
        }
    }
    return counts;
}

// A temporary folder for one test, removed with everything in it at the end.
class WorkFolder {
public:
    WorkFolder() : path_(MakeTempFolder("castorel-engine-check-")) {}
    ~WorkFolder() {
        // The overload with an error code is used because an exception that leaves a destructor
        // would end the program. The path is empty when the folder could not be made, and then
        // there is nothing to remove.
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

template <typename EngineType> void CheckEngine(TargetDialect dialect) {
    WorkFolder work;
    ASSERT_FALSE(work.path().empty());
    Counts counts;
    {
        // The inner block ends the engine before the counts are checked. It is also declared after
        // the folder, so on every way out, a skip included, the server has stopped before its
        // files are removed.
        EngineType engine(work.path());
        const std::string problem = engine.Start();
        // Returns from this function with the test marked as skipped, so the minimum counts below
        // are not applied when the database is not installed.
        if (!problem.empty())
            GTEST_SKIP() << "skipped: " << problem;
        counts = CheckEverything(engine, dialect, work.path());
    }
    // CheckFile passes over files it cannot open, so without a minimum the test could succeed
    // having compared nothing. At least 6 fixtures are needed, and at least 11 corpus files where
    // the corpus exists.
    EXPECT_GT(counts.fixtures, 5);
    if (fs::is_directory(CASTOREL_CORPUS_DIR))
        EXPECT_GT(counts.corpus, 10);
    else
        std::cout << "no corpus at " << CASTOREL_CORPUS_DIR << ": fixtures only\n";
}

TEST(EngineCheck, SqliteLoadsEveryFileAsTheSchemaSays) {
    CheckEngine<Sqlite>(TargetDialect::Sqlite);
}

TEST(EngineCheck, PostgreSqlLoadsEveryFileAsTheSchemaSays) {
    CheckEngine<PostgreSql>(TargetDialect::PostgreSql);
}

// The MySQL dialect is checked on a MariaDB server, which is why the reader strips display widths
// to reach the spelling that ExpectedType gives for MySQL.
TEST(EngineCheck, MariaDbLoadsEveryFileAsTheSchemaSays) {
    CheckEngine<MariaDb>(TargetDialect::MySql);
}

} // namespace
} // namespace sqlgen
