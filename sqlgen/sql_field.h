// The column definition of one field: type name, size, nullability and default.
#pragma once

#include "jet/model/database.h"
#include "sqlgen/sql_dialect.h"

#include <optional>
#include <string>
#include <string_view>

namespace sqlgen {

// The text that follows the quoted column name and one blank in a CREATE TABLE column line:
// the dialect's type name, the size in parentheses where the type has one, " NOT NULL" or
// " NULL" (SQL Server only) and " DEFAULT <value>" with the value exactly as stored.
// A default for which DefaultBreaksStatement gives a reason is left out.
std::string SqlFieldDefinition(const jet::Field& field, SqlDialect dialect);

// Why a stored default value, copied into a statement as it stands, would end or unbalance
// that statement: a ";", a line break or a comment opener outside quoted text, a ")" that
// closes more than the value opened, or quoted text left open (which would take in the text
// after it). Quoted text is "...", '...' or [...]. Empty when the value is safe to copy.
std::optional<std::string> DefaultBreaksStatement(std::string_view defaultValue);

} // namespace sqlgen
