/*
 * Quotes object names for either dialect and gives the dialects' names; SqlQuoteName is
 * AppendQuotedName run on a fresh string.
 */
#include "sqlgen/sql_dialect.h"

#include <cstring>

namespace sqlgen {

void AppendQuotedName(std::string& out, std::string_view name, SqlDialect dialect) {
    const char open = dialect == SqlDialect::MsAccess ? '[' : '"';
    const char close = dialect == SqlDialect::MsAccess ? ']' : '"';
    out += open;
    // Copies the name in runs between closing delimiters, each of which is doubled.
    while (!name.empty()) {
        const void* found = std::memchr(name.data(), close, name.size());
        if (found == nullptr) {
            out.append(name);
            break;
        }
        // The run includes the delimiter, and the extra one follows it: a]b in MS Access gives a],
        // then ], then b, so the result is [a]]b].
        const std::size_t run =
            static_cast<std::size_t>(static_cast<const char*>(found) - name.data()) + 1;
        out.append(name.substr(0, run));
        out += close;
        name.remove_prefix(run);
    }
    out += close;
}

std::string SqlQuoteName(std::string_view name, SqlDialect dialect) {
    std::string quoted;
    quoted.reserve(name.size() + 2);
    AppendQuotedName(quoted, name, dialect);
    return quoted;
}

std::string_view DialectName(SqlDialect dialect) {
    return dialect == SqlDialect::MsAccess ? "MS Access" : "SQL Server";
}

} // namespace sqlgen
