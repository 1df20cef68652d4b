#include "sqlgen/sql_table.h"

#include "sqlgen/sql_field.h"
#include "sqlgen/sql_index.h"

#include <algorithm>
#include <cctype>

namespace sqlgen {

namespace {

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Whether the index stands in the text: none of its columns is of a type the dialect cannot
// define (such a column is left out). A note for one left out.
bool IndexWritten(const jet::Index& index, const jet::TableDef& table, SqlDialect dialect,
                  std::vector<std::string>& notes) {
    for (const jet::IndexColumn& column : index.columns) {
        const bool leftOut =
            std::any_of(table.fields.begin(), table.fields.end(), [&](const jet::Field& field) {
                return SameName(field.name, column.name) && !ColumnExpressible(field, dialect);
            });
        if (leftOut) {
            notes.push_back("Index " + SqlQuoteName(table.name, dialect) + "." +
                            SqlQuoteName(index.name, dialect) + " was left out: its column " +
                            SqlQuoteName(column.name, dialect) + " was left out.");
            return false;
        }
    }
    return true;
}

// SQL Server refuses a primary key over a column that allows Null.
bool InPrimaryKey(const jet::TableDef& table, const jet::Field& field) {
    return std::any_of(table.indexes.begin(), table.indexes.end(), [&](const jet::Index& index) {
        return index.primary && !index.foreign &&
               std::any_of(index.columns.begin(), index.columns.end(),
                           [&](const jet::IndexColumn& c) { return SameName(c.name, field.name); });
    });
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
        lines.push_back(
            "  " + SqlQuoteName(field.name, dialect) + " " +
            SqlFieldDefinition(field, dialect,
                               dialect == SqlDialect::SqlServer && InPrimaryKey(table, field)));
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

std::string SqlConstraintName(const jet::Index& index, std::string_view tableName,
                              const std::set<std::string>& repeatedNames) {
    std::string folded = index.name;
    for (char& c : folded) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return repeatedNames.contains(folded) ? std::string(tableName) + "_" + index.name : index.name;
}

std::set<std::string> RepeatedConstraintNames(const std::vector<jet::TableDef>& tables) {
    std::map<std::string, int> uses;
    for (const jet::TableDef& table : tables) {
        for (const jet::Index& index : table.indexes) {
            if (index.unique && !index.foreign) {
                std::string folded = index.name;
                for (char& c : folded) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                ++uses[folded];
            }
        }
    }
    std::set<std::string> repeated;
    for (const auto& [name, count] : uses) {
        if (count > 1) {
            repeated.insert(name);
        }
    }
    return repeated;
}

std::string SqlCreateTable(const jet::TableDef& table, int position,
                           const browser::Selection& selection, SqlDialect dialect,
                           std::vector<std::string>& notes,
                           const std::set<std::string>& repeatedConstraintNames) {
    const std::string crlf(kCrLf);
    std::string text = "CREATE TABLE " + SqlQuoteName(table.name, dialect) + " (" + crlf;
    text += ColumnLines(table, position, selection, dialect, notes);
    if (dialect == SqlDialect::SqlServer) {
        for (const jet::Index& index : table.indexes) {
            if (index.unique && !index.foreign && IndexWritten(index, table, dialect, notes)) {
                jet::Index named = index;
                named.name = SqlConstraintName(index, table.name, repeatedConstraintNames);
                text += "," + crlf + "  " + SqlTableConstraint(named, dialect);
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
