#include "sqlgen/sql_dialect.h"

namespace sqlgen {

std::string SqlQuoteName(std::string_view name, SqlDialect dialect) {
    const char open = dialect == SqlDialect::MsAccess ? '[' : '"';
    const char close = dialect == SqlDialect::MsAccess ? ']' : '"';
    std::string quoted(1, open);
    for (const char c : name) {
        quoted += c;
        if (c == close) {
            quoted += c;
        }
    }
    quoted += close;
    return quoted;
}

std::string_view DialectName(SqlDialect dialect) {
    return dialect == SqlDialect::MsAccess ? "MS Access" : "SQL Server";
}

} // namespace sqlgen
