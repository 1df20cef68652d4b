// The whole SQL definition text of the selected tables (and, in SQL Server text, views).
//
// Entry point for the main window's "Generate SQL definition" items and for the command
// line:
//
//     const sqlgen::SqlDefinition sql =
//         sqlgen::BuildSqlDefinition(database, tables, selection, sqlgen::SqlDialect::MsAccess);
//     sqlgen::ShowSqlDefinition(mainWindow, sql.DisplayText());   // sqlgen/memo_form.h
//
// The command line streams the text instead of holding it:
//
//     const std::vector<std::string> notes =
//         sqlgen::WriteSqlDefinition(database, tables, selection, dialect, sink);
//     sink.Write(sqlgen::NoteComments(notes));
#pragma once

#include "browser/selection.h"
#include "browser/table_list.h"
#include "jet/model/database.h"
#include "sqlgen/sql_dialect.h"
#include "support/text_sink.h"

#include <string>
#include <string_view>
#include <vector>

namespace sqlgen {

struct SqlDefinition {
    // The statements; every line ends in CR LF.
    std::string text;
    // One sentence per thing left out of the text: a default that would have ended its
    // statement, or a table or view the engine could not read (with the engine's message).
    std::vector<std::string> notes;

    // The text followed by one "-- <note>" comment line per note, as the window shows it.
    std::string DisplayText() const;
};

// One "-- <note>" comment line per note (its own line breaks made blanks).
std::string NoteComments(const std::vector<std::string>& notes);

// "CREATE VIEW <name> AS <stored SQL>" + CR LF, the stored SQL exactly as the engine gives it.
std::string SqlCreateView(std::string_view name, const jet::QueryDef& query, SqlDialect dialect);

// Walks the Tables list in order: every selected table gives its CREATE TABLE group followed
// by an empty line; then, in SQL Server text only, every selected stored query gives its
// CREATE VIEW statement followed by an empty line. Reads the database afresh and changes
// nothing. Engine failures do not stop the run: the object is left out and noted.
// Each table's and view's text goes to the sink as soon as it is done; gives the notes.
// The database is told what will be read (WillRead) first. SQL Server text reads the tables
// twice when they are many: once for the constraint names they share, once for their text.
std::vector<std::string> WriteSqlDefinition(jet::Database& database,
                                            const browser::TableList& tables,
                                            const browser::Selection& selection, SqlDialect dialect,
                                            support::TextSink& sink);
// Registers the renderer that writes an MS Access table's text where the table is read (the
// engine host), so that only the text is sent (jet/model/table_renderer.h). Each program
// that reads databases calls it at its start, the host program too. Without it the text is
// written here from the table.
void RegisterTableRenderers();

// The same, with the whole text in one string.
SqlDefinition BuildSqlDefinition(jet::Database& database, const browser::TableList& tables,
                                 const browser::Selection& selection, SqlDialect dialect);

} // namespace sqlgen
