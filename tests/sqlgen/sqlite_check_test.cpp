// Runs the MS Access text of real files in SQLite and compares the tables, columns and
// indexes it creates with the schema the engine reads from the same file. SQLite accepts the
// bracketed names and the type names; the check takes out what it does not know: the WITH
// and DEFAULT clauses, index names repeated across tables (SQLite's are database-wide), and
// the placeholder type name of fields without an SQL type.
#include "sqlgen/sql_definition.h"

#include "jet/host/open_database.h"
#include "jet/model/schema_json.h"
#include "jet/model/system_object.h"
#include "vector_table_list.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace sqlgen {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The defaulted comparison also supplies equality, which comparing whole maps of these keys in a
// test needs.
struct IndexKey {
    std::string table;
    std::string name;
    auto operator<=>(const IndexKey&) const = default;
};

// The SQL to run, along with the way back from the made-up index names to the real ones;
// FromSqlite needs both to belong to the same text.
struct PreparedText {
    std::string sql;
    std::map<std::string, IndexKey> indexes; // SQLite name -> table and Access name
};

// Quoted text and bracketed names are copied whole; " DEFAULT <value>" is dropped up to the
// line break that ends its column line (keeping the comma that separates the lines).
std::string WithoutDefaults(const std::string& text) {
    static const std::string kDefault = " DEFAULT ";
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Copying quoted parts in one go keeps a name such as [B DEFAULT x] from being taken for a
        // clause. A doubled quote needs no special case: "a""b" is copied as two quoted pieces
        // side by side.
        if (c == '[' || c == '"' || c == '\'') {
            const char close = c == '[' ? ']' : c;
            const size_t end = text.find(close, i + 1);
            // An opening quote without its partner takes the rest of the text, so the loop still
            // ends.
            const size_t stop = end == std::string::npos ? text.size() : end + 1;
            out.append(text, i, stop - i);
            i = stop;
            continue;
        }
        if (text.compare(i, kDefault.size(), kDefault) == 0) {
            size_t j = i + kDefault.size();
            char quote = '\0';
            // A line break ends the value only outside quotes, so a default such as "a, \r\nb" is
            // dropped whole instead of leaving its second half behind as SQL.
            while (j < text.size() && (quote != '\0' || text.compare(j, 2, "\r\n") != 0)) {
                if (quote != '\0') {
                    quote = text[j] == quote ? '\0' : quote;
                } else if (text[j] == '"' || text[j] == '\'' || text[j] == '[') {
                    quote = text[j] == '[' ? ']' : text[j];
                }
                ++j;
            }
            if (text.compare(i, j - i, ", ", 0, 2) != 0 && j >= 2 &&
                text.compare(j - 2, 2, ", ") == 0) {
                // The scan also ran over the comma and blank that part this column from the next,
                // so they are put back: " DEFAULT 0, " becomes ", ". The last column has none and
                // gets none.
                out += ", ";
            }
            // Stops at the line break itself, which the next rounds then copy like any other text.
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// Removes the outer brackets and halves each doubled "]", so [B]]x] gives B]x. Searching on from
// at + 1 skips the bracket just kept; otherwise "]]]]" would shrink to one bracket instead of two.
std::string Unbracket(const std::string& quoted) {
    std::string name = quoted.substr(1, quoted.size() - 2);
    for (size_t at = name.find("]]"); at != std::string::npos; at = name.find("]]", at + 1)) {
        name.erase(at, 1);
    }
    return name;
}

// Defaults go first, on the whole text, because a quoted default may hold a line break and would
// otherwise be split in the loop below. Then each line is treated alone: index statements get a
// new name and lose their WITH clause, and the placeholder type is replaced.
PreparedText PrepareForSqlite(const std::string& text) {
    // Groups: 1 is "UNIQUE " with its blank, or empty; 2 is the index name; 3 is the table; 4 is
    // the column list with its brackets. The name patterns accept "]]" as part of a name. Being
    // static, the expression is compiled once.
    static const std::regex kIndex(
        R"(^CREATE (UNIQUE )?INDEX (\[(?:[^\]]|\]\])*\]) ON (\[(?:[^\]]|\]\])*\]) (\(.*\)) WITH (PRIMARY|DISALLOW NULL|IGNORE NULL);$)");
    PreparedText prepared;
    std::istringstream lines(WithoutDefaults(text));
    std::string line;
    while (std::getline(lines, line)) {
        // getline cuts at the line feed and leaves the carriage return, which would keep kIndex
        // from matching up to its final semicolon.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::smatch match;
        if (std::regex_match(line, match, kIndex)) {
            // The number is the count of indexes so far, giving ix0, ix1 and so on, unique across
            // all tables of the text.
            const std::string name = "ix" + std::to_string(prepared.indexes.size());
            prepared.indexes[name] = {Unbracket(match[3]), Unbracket(match[2])};
            // The match points into line, so everything needed from it is read before the
            // assignment replaces the string.
            line = "CREATE " + match[1].str() + "INDEX [" + name + "] ON " + match[3].str() + " " +
                   match[4].str() + ";";
        }
        for (size_t at = line.find("<Unknown Field Type>"); at != std::string::npos;
             at = line.find("<Unknown Field Type>")) {
            // 20 is the length of the placeholder. The new word does not contain it, so the search
            // from the start comes to an end; TypeName returns the same word for types it does not
            // know.
            line.replace(at, 20, "Unknown");
        }
        prepared.sql += line + "\n";
    }
    return prepared;
}

// Covers the traps of the text scan: DEFAULT inside a column name, a default with a comma and line
// break in quotes, a last column without a comma, and an index name with a doubled bracket that
// must come back as B]x.
TEST(PrepareForSqlite, TakesOutWhatSqliteDoesNotKnow) {
    const std::string text =
        "CREATE TABLE [T] (\r\n"
        "  [A] Long DEFAULT 0, \r\n"
        "  [B DEFAULT x] Text(5) DEFAULT \"a, \r\nb\", \r\n"
        "  [C] <Unknown Field Type> DEFAULT 1\r\n"
        ");\r\n"
        "CREATE UNIQUE INDEX [PrimaryKey] ON [T] ([A] Asc) WITH PRIMARY;\r\n"
        "CREATE INDEX [B]]x] ON [T] ([B DEFAULT x] Desc) WITH IGNORE NULL;\r\n";
    const PreparedText prepared = PrepareForSqlite(text);
    EXPECT_EQ(prepared.sql, "CREATE TABLE [T] (\n"
                            "  [A] Long, \n"
                            "  [B DEFAULT x] Text(5), \n"
                            "  [C] Unknown\n"
                            ");\n"
                            "CREATE UNIQUE INDEX [ix0] ON [T] ([A] Asc);\n"
                            "CREATE INDEX [ix1] ON [T] ([B DEFAULT x] Desc);\n");
    EXPECT_EQ(prepared.indexes, (std::map<std::string, IndexKey>{{"ix0", {"T", "PrimaryKey"}},
                                                                 {"ix1", {"T", "B]x"}}}));
}

// Output of a command, or an empty string; the exit status goes to `status`.
std::string RunCommand(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    // This is the raw wait status, not the plain exit code; the callers only compare it with 0,
    // which means a normal exit with success.
    status = pclose(pipe);
    return output;
}

// The shell command puts the query in double quotes, so a query must use single quotes for its own
// literals and contain no double ones. sqlite3 prints nothing when there are no rows, hence the
// empty array. A failed command is reported and also yields an empty array, so the caller can go
// on.
json SqliteQuery(const fs::path& db, const std::string& query) {
    int status = 0;
    const std::string out =
        RunCommand("sqlite3 -json '" + db.string() + "' \"" + query + "\" 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    return out.empty() || status != 0 ? json::array() : json::parse(out);
}

// What the check compares, one entry per table ("table T" -> "A Long, B Text(5)") and per
// index ("index T.I" -> "unique: A Asc,B Desc").
using Structure = std::map<std::string, std::string>;

// SQLite reports some declared types in capitals ("TEXT"), so types compare without case.
void AddColumn(Structure& structure, const std::string& table, const std::string& name,
               std::string type) {
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::string& columns = structure["table " + table];
    columns += (columns.empty() ? "" : ", ") + name + " " + type;
}

std::string IndexEntry(const IndexKey& key) {
    return "index " + key.table + "." + key.name;
}

// Spells the type as the Access text is expected to declare it, independently of the generator.
// The counter flag counts only for kLong. Sizes are added when above zero: Text of size 10 gives
// "Text(10)", size 0 just "Text"; a Decimal of precision 18 and scale 2 gives "Decimal(18,2)".
std::string TypeName(const json& field) {
    const int type = field["type"];
    const bool counter = (field["attributes"].get<int>() & jet::kAutoIncrField) != 0;
    static const std::map<int, std::string> kNames = {
        {jet::kBoolean, "Bit"},   {jet::kByte, "Byte"},
        {jet::kInteger, "Short"}, {jet::kCurrency, "Currency"},
        {jet::kSingle, "Single"}, {jet::kDouble, "Double"},
        {jet::kDate, "Date"},     {jet::kLongBinary, "LongBinary"},
        {jet::kMemo, "Memo"},     {jet::kGuid, "GUID"},
        {jet::kBigInt, "BigInt"}};
    if (type == jet::kLong) {
        return counter ? "Counter" : "Long";
    }
    if (type == jet::kText || type == jet::kBinary) {
        const std::string name = type == jet::kText ? "Text" : "Binary";
        const int size = field["size"];
        return size > 0 ? name + "(" + std::to_string(size) + ")" : name;
    }
    if (type == jet::kDecimal) {
        const int precision = field["precision"];
        return precision > 0 ? "Decimal(" + std::to_string(precision) + "," +
                                   std::to_string(field["scale"].get<int>()) + ")"
                             : "Decimal";
    }
    const auto known = kNames.find(type);
    return known != kNames.end() ? known->second : "Unknown";
}

// Builds the expected side from the engine's schema alone. Tables that carry an error are skipped,
// as are foreign-key indexes, for which the generator writes no statement.
Structure FromSchema(const json& schema) {
    Structure expected;
    for (const json& table : schema["tables"]) {
        if (table.contains("error")) {
            continue;
        }
        // The bare lookup creates the entry, so a table is expected even if none of its columns is
        // added below.
        expected["table " + table["name"].get<std::string>()];
        std::set<std::string> leftOut; // multi-valued and attachment columns
        for (const json& field : table["fields"]) {
            const int type = field["type"];
            // Relies on the codes from kAttachment to kComplexText forming one unbroken range.
            if (type >= jet::kAttachment && type <= jet::kComplexText) {
                leftOut.insert(field["name"]);
                continue;
            }
            AddColumn(expected, table["name"], field["name"], TypeName(field));
        }
        for (const json& index : table["indexes"]) {
            if (index["foreign"]) {
                continue;
            }
            std::string list;
            bool complete = true;
            std::istringstream tokens(index["fields"].get<std::string>());
            for (std::string token; std::getline(tokens, token, ';');) {
                const bool desc = token.starts_with("-");
                // The sign has to go before the lookup in leftOut, which holds plain names.
                // "+A;-B" ends up as "A Asc,B Desc", and a token without a sign counts as
                // ascending.
                if (token.starts_with("+") || desc) {
                    token.erase(0, 1);
                }
                complete = complete && !leftOut.contains(token);
                list += (list.empty() ? "" : ",") + token + (desc ? " Desc" : " Asc");
            }
            // An index that uses a left-out column is not expected at all, not even with its
            // remaining columns.
            if (!complete) {
                continue;
            }
            expected[IndexEntry({table["name"], index["name"]})] =
                std::string(index["unique"] ? "unique: " : ": ") + list;
        }
    }
    return expected;
}

Structure FromSqlite(const fs::path& db, const PreparedText& prepared) {
    Structure found;
    for (const json& row :
         SqliteQuery(db, "SELECT m.name AS t, p.name AS c, p.type AS y FROM sqlite_schema m, "
                         "pragma_table_info(m.name) p WHERE m.type = 'table' ORDER BY m.name, "
                         "p.cid")) {
        AddColumn(found, row["t"], row["c"], row["y"]);
    }
    // Both maps are keyed by SQLite's own index names, such as ix0, until the loop at the end
    // turns them into table and Access name.
    std::map<std::string, std::string> lists;
    std::map<std::string, bool> unique;
    for (const json& row : SqliteQuery(
             db, "SELECT l.name AS i, l.[unique] AS u, x.name AS c, x.desc AS d FROM sqlite_schema "
                 "m, pragma_index_list(m.name) l, pragma_index_xinfo(l.name) x WHERE m.type = "
                 "'table' AND x.key = 1 ORDER BY l.name, x.seqno")) {
        std::string& list = lists[row["i"]];
        list += (list.empty() ? "" : ",") + row["c"].get<std::string>() +
                (row["d"].get<int>() != 0 ? " Desc" : " Asc");
        unique[row["i"]] = row["u"].get<int>() != 0;
    }
    for (const auto& [name, list] : lists) {
        const auto key = prepared.indexes.find(name);
        EXPECT_NE(key, prepared.indexes.end()) << name;
        // An index that PrepareForSqlite did not name has already failed the check above; the test
        // only keeps the end iterator from being read.
        if (key != prepared.indexes.end()) {
            found[IndexEntry(key->second)] = std::string(unique[name] ? "unique: " : ": ") + list;
        }
    }
    return found;
}

// Generates the MS Access text of every table of the file, runs it in a fresh SQLite
// database and compares. False when the engine cannot open the file.
bool CheckInSqlite(const fs::path& file, const fs::path& work) {
    std::unique_ptr<jet::Database> database;
    // Only a failure to open means "not checked". An EngineError thrown by a later step is not
    // caught here.
    try {
        database = jet::OpenDatabase(file.string());
    } catch (const jet::EngineError&) {
        return false;
    }
    const json schema = jet::DumpSchema(*database, false).json;
    std::vector<test::ListItem> items;
    for (const jet::TableListingRow& row : database->ListTables()) {
        if (!jet::IsSystemObject(row)) {
            items.push_back({row.name, row.tableType == jet::kTableTypeQuery
                                           ? browser::kItemQuery
                                           : browser::kItemTable});
        }
    }
    const test::VectorTableList list(items);
    browser::Selection selection;
    // Positions in the list serve as rows of the selection. Everything must be selected, because
    // the schema on the other side lists every field and index.
    for (int t = 0; t < list.Count(); ++t) {
        selection.fields.SetAllSelected(t);
        selection.indexes.SetAllSelected(t);
    }
    const SqlDefinition definition =
        BuildSqlDefinition(*database, list, selection, SqlDialect::MsAccess);
    const PreparedText prepared = PrepareForSqlite(definition.text);

    const fs::path sqlFile = work / "definition.sql";
    const fs::path db = work / "check.sqlite";
    // The files of one test share the work folder, so tables left by the previous file would clash
    // with the new ones.
    fs::remove(db);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before sqlite3 reads it. Journal and syncing can be off because the database is rebuilt for
    // each file.
    std::ofstream(sqlFile, std::ios::binary)
        << "PRAGMA journal_mode = OFF;\nPRAGMA synchronous = OFF;\n"
        << prepared.sql;
    int status = 0;
    const std::string errors = RunCommand(
        "sqlite3 -bail -batch '" + db.string() + "' < '" + sqlFile.string() + "' 2>&1", status);
    EXPECT_EQ(status, 0) << errors << prepared.sql;
    EXPECT_EQ(FromSqlite(db, prepared), FromSchema(schema));
    // True means the file was opened and compared, even if the comparison failed; failures are
    // recorded by the expectations.
    return true;
}

// Checks every Access file under the folder; the number of files the engine could open.
// Each test has a work folder of its own, since CTest runs them side by side.
int CheckFolder(const fs::path& folder) {
    const fs::path work = fs::path(CASTOREL_BINARY_DIR) / "sqlgen-sqlite-check" /
                          testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(work);
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".mdb" || extension == ".accdb")) {
            // Adds the file's path to any failure reported in this round of the loop.
            SCOPED_TRACE(entry.path().string());
            checked += CheckInSqlite(entry.path(), work) ? 1 : 0;
        }
    }
    return checked;
}

// When the program is missing, the shell itself returns a non-zero status, so this gives false
// without a special case.
bool HaveSqlite() {
    int status = 0;
    RunCommand("sqlite3 -version", status);
    return status == 0;
}

TEST(SqliteCheck, AccessTextOfEveryFixtureBuildsTheSameTablesAndIndexes) {
    if (!HaveSqlite()) {
        GTEST_SKIP() << "sqlite3 is not installed";
    }
    // At least four fixtures must open; otherwise an engine that opens nothing would pass with no
    // comparison made.
    EXPECT_GT(CheckFolder(SQLGEN_FIXTURE_DIR), 3);
}

TEST(SqliteCheck, AccessTextOfEveryCorpusFileBuildsTheSameTablesAndIndexes) {
    const fs::path corpus = CASTOREL_CORPUS_DIR;
    if (!fs::is_directory(corpus)) {
        GTEST_SKIP() << "no corpus at " << corpus;
    }
    if (!HaveSqlite()) {
        GTEST_SKIP() << "sqlite3 is not installed";
    }
    // The corpus may hold files the engine cannot open, so one checked file is enough here.
    EXPECT_GT(CheckFolder(corpus), 0);
}

} // namespace
} // namespace sqlgen
