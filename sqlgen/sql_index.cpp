/*
 * Turns one index into SQL text by appending to a string the caller owns. The constraint form and
 * the CREATE INDEX form share one column list writer, and the functions that return a string wrap
 * the appending ones around an empty buffer. Flags of the index and the dialect choose the
 * keywords; nothing is kept between calls.
 */
#include "sqlgen/sql_index.h"

namespace sqlgen {

void AppendIndexFieldList(std::string& out, const std::vector<jet::IndexColumn>& columns,
                          SqlDialect dialect) {
    bool first = true;
    for (const jet::IndexColumn& column : columns) {
        if (!first) {
            out += ',';
        }
        first = false;
        AppendQuotedName(out, column.name, dialect);
        out.append(column.descending ? " Desc" : " Asc");
    }
}

std::string SqlIndexFieldList(const std::vector<jet::IndexColumn>& columns, SqlDialect dialect) {
    std::string list;
    AppendIndexFieldList(list, columns, dialect);
    return list;
}

std::size_t AppendTableConstraint(std::string& out, const jet::Index& index,
                                  std::string_view prefix, SqlDialect dialect) {
    out.append("CONSTRAINT ");
    // The 1 skips the opening delimiter that quoting writes next. With an empty out, "CONSTRAINT "
    // takes 11 characters, so in "CONSTRAINT [PK]" the offset is 12, where P stands.
    const std::size_t name = out.size() + 1;
    if (prefix.empty()) {
        AppendQuotedName(out, index.name, dialect);
    } else {
        // Prefix and name are joined before quoting so that they form one quoted name. This string
        // hides the offset of the same name only inside the block; the return gives the offset.
        std::string name;
        name.reserve(prefix.size() + index.name.size());
        name.append(prefix).append(index.name);
        AppendQuotedName(out, name, dialect);
    }
    out += ' ';
    if (index.primary) {
        out.append("PRIMARY KEY CLUSTERED ");
    } else if (index.unique) {
        out.append("UNIQUE ");
    }
    out.append(" (");
    AppendIndexFieldList(out, index.columns, dialect);
    out.append(") ");
    return name;
}

std::string SqlTableConstraint(const jet::Index& index, SqlDialect dialect) {
    std::string text;
    AppendTableConstraint(text, index, {}, dialect);
    return text;
}

void AppendCreateIndex(std::string& out, const jet::Index& index, std::string_view tableName,
                       SqlDialect dialect) {
    out.append("CREATE ");
    if (index.unique) {
        out.append("UNIQUE ");
    }
    if (dialect == SqlDialect::SqlServer && index.primary) {
        out.append("CLUSTERED ");
    }
    out.append("INDEX ");
    AppendQuotedName(out, index.name, dialect);
    out.append(" ON ");
    AppendQuotedName(out, tableName, dialect);
    out.append(" (");
    AppendIndexFieldList(out, index.columns, dialect);
    out.append(") ");
    if (dialect == SqlDialect::MsAccess) {
        // Primary is tested first, so a primary index that is also required gets WITH PRIMARY
        // alone.
        if (index.primary) {
            out.append("WITH PRIMARY");
        } else if (index.required) {
            out.append("WITH DISALLOW NULL");
        } else {
            out.append("WITH IGNORE NULL");
        }
    }
    out += ';';
}

std::string SqlCreateIndex(const jet::Index& index, std::string_view tableName,
                           SqlDialect dialect) {
    std::string text;
    AppendCreateIndex(text, index, tableName, dialect);
    return text;
}

} // namespace sqlgen
