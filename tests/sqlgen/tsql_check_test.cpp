// The SQL Server text of every fixture and readable corpus file, checked two ways: parsed by
// an independent T-SQL grammar (ANTLR's TSqlParser, run by node from the packages the build
// installs), and against SQL Server's documented rules that a grammar does not see.
#include "sqlgen/sql_definition.h"

#include "jet/host/open_database.h"
#include "jet/model/system_object.h"
#include "vector_table_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace sqlgen {
namespace {

namespace fs = std::filesystem;

struct Run {
    int status = -1;
    std::string errors;
};

// node check.js FILES..., with its messages.
Run CheckWithGrammar(const std::vector<fs::path>& files, const fs::path& work) {
    std::string command = "'" + std::string(CASTOREL_NODE) + "' '" +
                          (fs::path(TSQL_CHECK_DIR) / "check.js").string() + "'";
    for (const fs::path& file : files)
        command += " '" + file.string() + "'";
    const fs::path log = work / "grammar.log";
    command += " 2>'" + log.string() + "'";
    Run run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(log);
    run.errors.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

bool GrammarInstalled() {
    return std::string(CASTOREL_NODE).size() > 0 &&
           fs::exists(fs::path(TSQL_CHECK_DIR) / "node_modules/antlr4ts-sql");
}

fs::path WorkFolder(const std::string& name) {
    const fs::path work =
        fs::temp_directory_path() / ("castorel-tsql-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    return work;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The rules SQL Server documents that the text must keep, checked on the text alone.
void ExpectSqlServerRules(const std::string& text, const std::string& what) {
    SCOPED_TRACE(what);
    std::istringstream lines(text);
    std::set<std::string> constraints;
    std::map<std::string, bool> nullable; // column of the current table -> NULL
    std::string previous;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // An identity column cannot allow Null (error 8147).
        EXPECT_EQ(line.find("Identity(1,1) NULL"), std::string::npos) << line;
        // CREATE VIEW must begin its batch (error 111).
        if (line.starts_with("CREATE VIEW ")) {
            EXPECT_EQ(previous, "GO") << line;
        }
        if (line.starts_with("CREATE TABLE "))
            nullable.clear();
        static const std::regex column(
            R"re(^  "((?:[^"]|"")*)" .*? (NOT NULL|NULL)( DEFAULT .*)?(, )?$)re");
        static const std::regex constraint(
            R"re(^  CONSTRAINT "((?:[^"]|"")*)" (PRIMARY KEY CLUSTERED|UNIQUE) ? \((.*)\) $)re");
        std::smatch match;
        if (std::regex_match(line, match, column))
            nullable[Lower(match[1])] = match[2] == "NULL";
        if (std::regex_match(line, match, constraint)) {
            // Constraint names are unique per schema (error 2714).
            EXPECT_TRUE(constraints.insert(Lower(match[1])).second) << line;
            // A primary key column cannot allow Null (error 8111).
            if (match[2] == "PRIMARY KEY CLUSTERED") {
                static const std::regex key(R"re("((?:[^"]|"")*)" (Asc|Desc))re");
                const std::string columns = match[3];
                for (auto it = std::sregex_iterator(columns.begin(), columns.end(), key);
                     it != std::sregex_iterator(); ++it)
                    EXPECT_FALSE(nullable[Lower((*it)[1])]) << line;
            }
        }
        if (!line.empty())
            previous = line;
    }
}

// The SQL Server text of every table and query of each file in the folder, written into work.
std::vector<fs::path> WriteTexts(const fs::path& folder, const fs::path& work) {
    std::vector<fs::path> written;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".mdb" && extension != ".accdb"))
            continue;
        std::unique_ptr<jet::Database> database;
        try {
            database = jet::OpenDatabase(entry.path().string());
        } catch (const jet::EngineError&) {
            continue; // unreadable or protected: nothing to check
        }
        std::vector<test::ListItem> items;
        for (const jet::TableListingRow& row : database->ListTables()) {
            if (!jet::IsSystemObject(row))
                items.push_back({row.name, row.tableType == jet::kTableTypeQuery
                                               ? browser::kItemQuery
                                               : browser::kItemTable});
        }
        const test::VectorTableList list(items);
        const SqlDefinition sql =
            BuildSqlDefinition(*database, list, list.AllSelected(), SqlDialect::SqlServer);
        ExpectSqlServerRules(sql.text, entry.path().string());
        // A type code DAO does not name stays in the text, reported in a note; such a text
        // cannot run, which the note says.
        if (sql.text.empty() || sql.text.find("<Unknown Field Type>") != std::string::npos)
            continue;
        const fs::path out = work / (std::to_string(written.size()) + ".sql");
        std::ofstream(out, std::ios::binary) << sql.text;
        written.push_back(out);
    }
    return written;
}

TEST(TsqlGrammar, RejectsBrokenTextAndAcceptsTheOrdersExample) {
    if (!GrammarInstalled())
        GTEST_SKIP() << "node or the T-SQL grammar packages are missing (" << TSQL_CHECK_DIR << ")";
    const fs::path work = WorkFolder("self");
    const std::pair<std::string, bool> cases[] = {
        {"CREATE TABLE \"T\" (\r\n  \"A\" Integer NULL, \r\n  \"B\" Character Varying(5) "
         "NULL\r\n\r\n);\r\n",
         true},
        {"CREATE TABLE \"T\" (\r\n  \"A\" Integer NULL,, \r\n);\r\n", false},
        {"CREATE TABLE \"T\" (\r\n  \"A\" Integer NULL DEFAULT =No\r\n);\r\n", false},
        {"CREATE VIEW \"V\" AS SELECT X FROM A WHERE X = [Forms]![F];\r\n", false},
        {"CREATE VIEW \"V\" AS TRANSFORM Count(X) SELECT Y FROM A GROUP BY Y PIVOT Z;\r\n", false},
        {"CREATE TABLE \"T\" (\r\n  \"A\" Integer NULL\r\n);\r\nGO\r\nCREATE VIEW \"V\" AS "
         "SELECT [T].[A] FROM T;\r\n",
         true},
        {"CREATE TABLE \"T\" (\r\n  \"A\" Integer NULL\r\n;\r\n", false},
        {"CREATE INDEX \"I\" ON \"T\" (\"A\" Asc) WITH IGNORE NULL;\r\n", false},
    };
    for (const auto& [text, valid] : cases) {
        const fs::path file = work / "case.sql";
        std::ofstream(file, std::ios::binary) << text;
        EXPECT_EQ(CheckWithGrammar({file}, work).status, valid ? 0 : 1) << text;
    }
    fs::remove_all(work);
}

void CheckFolder(const fs::path& folder, const std::string& name) {
    const fs::path work = WorkFolder(name);
    const std::vector<fs::path> texts = WriteTexts(folder, work);
    EXPECT_GT(texts.size(), 0u);
    if (GrammarInstalled()) {
        const Run run = CheckWithGrammar(texts, work);
        EXPECT_EQ(run.status, 0) << run.errors;
    }
    fs::remove_all(work);
    if (!GrammarInstalled())
        GTEST_SKIP() << "checked SQL Server's rules only: node or the T-SQL grammar packages "
                        "are missing ("
                     << TSQL_CHECK_DIR << ")";
}

TEST(TsqlGrammar, SqlServerTextOfEveryFixtureParsesAndKeepsTheRules) {
    CheckFolder(SQLGEN_FIXTURE_DIR, "fixtures");
}

TEST(TsqlGrammar, SqlServerTextOfEveryCorpusFileParsesAndKeepsTheRules) {
    if (!fs::is_directory(CASTOREL_CORPUS_DIR))
        GTEST_SKIP() << "no corpus at " << CASTOREL_CORPUS_DIR;
    CheckFolder(CASTOREL_CORPUS_DIR, "corpus");
}

} // namespace
} // namespace sqlgen
