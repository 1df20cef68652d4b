#include "sqlgen/sql_definition.h"

#include "sqlgen/sql_table.h"

#include <algorithm>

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
    for (int i = 0; i < tables.Count(); ++i) {
        if (!tables.Selected(i) || tables.ItemData(i) != browser::kItemTable) {
            continue;
        }
        try {
            const jet::TableDef table = database.TableDefs(tables.Text(i));
            result.text += SqlCreateTable(table, i, selection, dialect, result.notes) + crlf;
        } catch (const jet::EngineError& error) {
            result.notes.push_back(LeftOutNote("Table", tables.Text(i), dialect, error));
        }
    }
    if (dialect != SqlDialect::SqlServer) {
        return result;
    }
    for (int i = 0; i < tables.Count(); ++i) {
        if (!tables.Selected(i) || tables.ItemData(i) != browser::kItemQuery) {
            continue;
        }
        try {
            const jet::QueryDef query = database.QueryDefs(tables.Text(i));
            result.text += SqlCreateView(tables.Text(i), query, dialect) + crlf;
        } catch (const jet::EngineError& error) {
            result.notes.push_back(LeftOutNote("View", tables.Text(i), dialect, error));
        }
    }
    return result;
}

} // namespace sqlgen
