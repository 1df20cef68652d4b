// The two SQL dialects of the definition text, and the quoting of object names in them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sqlgen {

// The values are the indexes of the two "Generate SQL definition" menu items.
enum class SqlDialect : int16_t {
    MsAccess = 1,
    SqlServer = 2,
};

// The name in brackets (MS Access) or double quotes (SQL Server). The closing delimiter
// inside the name is doubled, so that no name can end its quoting early; blanks stay.
std::string SqlQuoteName(std::string_view name, SqlDialect dialect);
// SqlQuoteName's text appended to out.
void AppendQuotedName(std::string& out, std::string_view name, SqlDialect dialect);

// "MS Access" or "SQL Server", for notes.
std::string_view DialectName(SqlDialect dialect);

// "\r\n": every line of the definition text ends with it.
inline constexpr std::string_view kCrLf = "\r\n";

} // namespace sqlgen
