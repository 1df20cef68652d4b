// The column definition of one field: type name, size, nullability and default.
#pragma once

#include "jet/model/database.h"
#include "sqlgen/default_expression.h"
#include "sqlgen/sql_dialect.h"

#include <optional>
#include <string>
#include <string_view>

namespace sqlgen {

// The text that follows the quoted column name and one blank in a CREATE TABLE column line:
// the dialect's type name, the size in parentheses where the type has one, " NOT NULL" or
// " NULL" (SQL Server only) and " DEFAULT <value>" when ColumnDefault gives a value.
std::string SqlFieldDefinition(const jet::Field& field, SqlDialect dialect);

// The value after DEFAULT: in MS Access text the stored value exactly as it stands, when it
// is one expression; in SQL Server text its translation. Left out, with the reason, otherwise.
DefaultTranslation ColumnDefault(const jet::Field& field, SqlDialect dialect);

} // namespace sqlgen
