#include "sqlgen/sql_table.h"

#include "sqlgen/sql_field.h"
#include "sqlgen/sql_index.h"

namespace sqlgen {

namespace {

// The first column of the index whose field the dialect cannot define; empty when none.
std::string LeftOutColumn(const jet::Index& index, const jet::TableDef& table, SqlDialect dialect) {
    for (const jet::IndexColumn& column : index.columns) {
        for (const jet::Field& field : table.fields) {
            if (field.name == column.name && !ColumnExpressible(field, dialect)) {
                return column.name;
            }
        }
    }
    return {};
}

// Whether the index stands in the text; a note for one left out with its column.
bool IndexWritten(const jet::Index& index, const jet::TableDef& table, SqlDialect dialect,
                  std::vector<std::string>& notes) {
    const std::string column = LeftOutColumn(index, table, dialect);
    if (column.empty()) {
        return true;
    }
    notes.push_back("Index " + SqlQuoteName(table.name, dialect) + "." +
                    SqlQuoteName(index.name, dialect) + " was left out: its column " +
                    SqlQuoteName(column, dialect) + " was left out.");
    return false;
}

std::string ColumnLines(const jet::TableDef& table, int position,
                        const browser::Selection& selection, SqlDialect dialect,
                        std::vector<std::string>& notes) {
    std::vector<std::string> lines;
    for (size_t f = 0; f < table.fields.size(); ++f) {
        if (!selection.IsFieldSelected(position, static_cast<int>(f))) {
            continue;
        }
        const jet::Field& field = table.fields[f];
        const std::string column =
            SqlQuoteName(table.name, dialect) + "." + SqlQuoteName(field.name, dialect);
        const bool expressible = ColumnExpressible(field, dialect);
        if (const auto problem = ColumnTypeProblem(field, dialect)) {
            notes.push_back("Column " + column + (expressible ? ": " : " was left out: ") +
                            *problem + ".");
        }
        if (!expressible) {
            continue;
        }
        lines.push_back("  " + SqlQuoteName(field.name, dialect) + " " +
                        SqlFieldDefinition(field, dialect));
        if (const DefaultTranslation value = ColumnDefault(field, dialect);
            !value.text && !value.reason.empty()) {
            notes.push_back("The default of column " + column + " was left out: " + value.reason +
                            ".");
        }
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i] + (i + 1 < lines.size() ? ", " : "") + std::string(kCrLf);
    }
    return text;
}

} // namespace

std::string SqlCreateTable(const jet::TableDef& table, int position,
                           const browser::Selection& selection, SqlDialect dialect,
                           std::vector<std::string>& notes) {
    const std::string crlf(kCrLf);
    std::string text = "CREATE TABLE " + SqlQuoteName(table.name, dialect) + " (" + crlf;
    text += ColumnLines(table, position, selection, dialect, notes);
    if (dialect == SqlDialect::SqlServer) {
        for (const jet::Index& index : table.indexes) {
            if (index.unique && !index.foreign && IndexWritten(index, table, dialect, notes)) {
                text += "," + crlf + "  " + SqlTableConstraint(index, dialect);
            }
        }
        text += crlf;
    }
    text += ");" + crlf;
    for (size_t k = 0; k < table.indexes.size(); ++k) {
        const jet::Index& index = table.indexes[k];
        if (selection.IsIndexSelected(position, static_cast<int>(k)) && !index.foreign &&
            (dialect == SqlDialect::MsAccess || !index.unique) &&
            IndexWritten(index, table, dialect, notes)) {
            text += SqlCreateIndex(index, table.name, dialect) + crlf;
        }
    }
    return text;
}

} // namespace sqlgen
