#include "sqlgen/sql_index.h"

namespace sqlgen {

std::string SqlIndexFieldList(const std::vector<jet::IndexColumn>& columns, SqlDialect dialect) {
    std::string list;
    for (const jet::IndexColumn& column : columns) {
        list += (list.empty() ? "" : ",") + SqlQuoteName(column.name, dialect) +
                (column.descending ? " Desc" : " Asc");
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
           SqlIndexFieldList(index.columns, dialect) + ") ";
}

std::string SqlCreateIndex(const jet::Index& index, std::string_view tableName,
                           SqlDialect dialect) {
    const std::string unique = index.unique ? "UNIQUE " : "";
    const std::string clustered =
        dialect == SqlDialect::SqlServer && index.primary ? "CLUSTERED " : "";
    std::string text =
        "CREATE " + unique + clustered + "INDEX " + SqlQuoteName(index.name, dialect) + " ON " +
        SqlQuoteName(tableName, dialect) + " (" + SqlIndexFieldList(index.columns, dialect) + ") ";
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
