#include "sqlgen/sql_index.h"

namespace sqlgen {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Cuts the text before the first ";" off rest (and the ";" with it); all of rest when it
// holds none.
std::string_view NextColumnToken(std::string_view& rest) {
    const size_t separator = rest.find(';');
    const std::string_view token = rest.substr(0, separator);
    rest = separator == std::string_view::npos ? std::string_view{} : rest.substr(separator + 1);
    return token;
}

} // namespace

std::string SqlIndexFieldList(std::string_view fields, SqlDialect dialect) {
    std::string list;
    std::string_view rest = fields;
    while (!TrimBlanks(rest).empty()) {
        std::string_view token = TrimBlanks(NextColumnToken(rest));
        if (token.empty()) {
            continue;
        }
        std::string_view order = "Asc";
        if (token.front() == '+') {
            token.remove_prefix(1);
        } else if (token.front() == '-') {
            token.remove_prefix(1);
            order = "Desc";
        }
        // The comma goes between columns only: a last token that is empty leaves none behind.
        list += (list.empty() ? "" : ",") + SqlQuoteName(token, dialect) + " " + std::string(order);
    }
    return list;
}

std::string SqlTableConstraint(const jet::Index& index, SqlDialect dialect) {
    std::string kind;
    std::string clustered;
    if (index.primary) {
        kind = "PRIMARY KEY ";
        clustered = "CLUSTERED ";
    } else if (index.unique) {
        kind = "UNIQUE ";
    }
    return "CONSTRAINT " + SqlQuoteName(index.name, dialect) + " " + kind + clustered + " (" +
           SqlIndexFieldList(index.fields, dialect) + ") ";
}

std::string SqlCreateIndex(const jet::Index& index, std::string_view tableName,
                           SqlDialect dialect) {
    const std::string unique = index.unique ? "UNIQUE " : "";
    const std::string clustered =
        dialect == SqlDialect::SqlServer && index.primary ? "CLUSTERED " : "";
    std::string text =
        "CREATE " + unique + clustered + "INDEX " + SqlQuoteName(index.name, dialect) + " ON " +
        SqlQuoteName(tableName, dialect) + " (" + SqlIndexFieldList(index.fields, dialect) + ") ";
    if (dialect == SqlDialect::MsAccess) {
        if (index.primary) {
            text += "WITH PRIMARY";
        } else if (index.required) {
            text += "WITH DISALLOW NULL";
        } else {
            text += "WITH IGNORE NULL";
        }
    }
    return text + ";";
}

} // namespace sqlgen
