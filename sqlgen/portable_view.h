// Whether a stored query can become a SQL Server view as its text stands.
#pragma once

#include "jet/model/database.h"

#include <optional>
#include <string>

namespace sqlgen {

// Why the query cannot be the body of a SQL Server view; empty when it can. Only a select
// (or union) query whose text is one SELECT statement without Access-only syntax qualifies:
// DISTINCTROW, PARAMETERS, TRANSFORM and PIVOT, OWNERACCESS, #date# literals, text in double
// quotes, "&" and "!", LIKE patterns with "*" or "?", the Access functions SQL Server lacks
// (IIf, Nz, Format, CStr, DLookup, ...), and joins nested in parentheses after FROM, as
// Access writes them. The reason reads after "left out: ".
std::optional<std::string> SqlServerViewProblem(const jet::QueryDef& query);

} // namespace sqlgen
