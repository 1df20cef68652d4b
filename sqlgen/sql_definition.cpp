#include "sqlgen/sql_definition.h"

#include "sqlgen/portable_view.h"
#include "sqlgen/sql_table.h"

#include <algorithm>
#include <set>
#include <utility>

namespace sqlgen {

namespace {

std::string LeftOutNote(std::string_view kind, std::string_view name, SqlDialect dialect,
                        const jet::EngineError& error) {
    return std::string(kind) + " " + SqlQuoteName(name, dialect) + " was left out: " + error.what();
}

// A note as one comment line: its own line breaks would end the comment.
std::string CommentLine(std::string note) {
    std::replace_if(
        note.begin(), note.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return "-- " + note + std::string(kCrLf);
}

// sqlcmd and Management Studio end a batch at any line that reads GO (with an optional
// count), even inside a quoted name or text: such a line from the file would let the rest of
// the statement run as a batch of its own.
bool HoldsBatchSeparator(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        std::string_view line = text.substr(start, end - start);
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        while (!line.empty() && blank(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && blank(line.back()))
            line.remove_suffix(1);
        if (line.size() >= 2 && (line[0] == 'G' || line[0] == 'g') &&
            (line[1] == 'O' || line[1] == 'o')) {
            std::string_view rest = line.substr(2);
            while (!rest.empty() && blank(rest.front()))
                rest.remove_prefix(1);
            if (std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return true;
        }
        start = end + 1;
    }
    return false;
}

constexpr const char* kBatchSeparatorProblem =
    "it holds a line that reads GO, which would end the batch there";

} // namespace

std::string SqlDefinition::DisplayText() const {
    std::string display = text;
    for (const std::string& note : notes) {
        display += CommentLine(note);
    }
    return display;
}

std::string SqlCreateView(std::string_view name, const jet::QueryDef& query, SqlDialect dialect) {
    return "CREATE VIEW " + SqlQuoteName(name, dialect) + " AS " + query.sql + std::string(kCrLf);
}

SqlDefinition BuildSqlDefinition(jet::Database& database, const browser::TableList& tables,
                                 const browser::Selection& selection, SqlDialect dialect) {
    SqlDefinition result;
    const std::string crlf(kCrLf);
    // Every selected table first: SQL Server text needs the constraint names of all of them.
    std::vector<std::pair<int, jet::TableDef>> read;
    for (int i = 0; i < tables.Count(); ++i) {
        if (!tables.Selected(i) || tables.ItemData(i) != browser::kItemTable) {
            continue;
        }
        try {
            read.emplace_back(i, database.TableDefs(tables.Text(i)));
        } catch (const jet::EngineError& error) {
            result.notes.push_back(LeftOutNote("Table", tables.Text(i), dialect, error));
        }
    }
    std::set<std::string> repeated;
    if (dialect == SqlDialect::SqlServer) {
        std::vector<jet::TableDef> all;
        for (const auto& [position, table] : read) {
            all.push_back(table);
        }
        repeated = RepeatedConstraintNames(all);
    }
    for (const auto& [position, table] : read) {
        const std::string statement =
            SqlCreateTable(table, position, selection, dialect, result.notes, repeated);
        if (dialect == SqlDialect::SqlServer && HoldsBatchSeparator(statement)) {
            result.notes.push_back("Table " + SqlQuoteName(table.name, dialect) +
                                   " was left out: its text " + kBatchSeparatorProblem + ".");
            continue;
        }
        result.text += statement + crlf;
    }
    if (dialect != SqlDialect::SqlServer) {
        return result;
    }
    std::vector<std::string> leftOut;
    for (int i = 0; i < tables.Count(); ++i) {
        if (!tables.Selected(i) || tables.ItemData(i) != browser::kItemQuery) {
            continue;
        }
        try {
            const jet::QueryDef query = database.QueryDefs(tables.Text(i));
            if (const auto problem = SqlServerViewProblem(query)) {
                leftOut.push_back(SqlQuoteName(tables.Text(i), dialect) + " (" + *problem + ")");
                continue;
            }
            if (HoldsBatchSeparator(SqlCreateView(tables.Text(i), query, dialect))) {
                leftOut.push_back(SqlQuoteName(tables.Text(i), dialect) + " (" +
                                  kBatchSeparatorProblem + ")");
                continue;
            }
            // CREATE VIEW must begin its batch.
            result.text += "GO" + crlf + SqlCreateView(tables.Text(i), query, dialect) + crlf;
        } catch (const jet::EngineError& error) {
            result.notes.push_back(LeftOutNote("View", tables.Text(i), dialect, error));
        }
    }
    if (!leftOut.empty()) {
        std::string note =
            "Stored queries left out, as SQL Server cannot run their SQL as a view: ";
        for (std::size_t k = 0; k < leftOut.size(); ++k) {
            note += (k == 0 ? "" : ", ") + leftOut[k];
        }
        result.notes.push_back(note + ".");
    }
    return result;
}

} // namespace sqlgen
