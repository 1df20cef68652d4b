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
        result.text +=
            SqlCreateTable(table, position, selection, dialect, result.notes, repeated) + crlf;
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
