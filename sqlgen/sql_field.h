// The column definition of one field: type name, size, nullability and default.
#pragma once

#include "jet/model/database.h"
#include "sqlgen/default_expression.h"
#include "sqlgen/sql_dialect.h"

#include <optional>
#include <string>
#include <string_view>

namespace sqlgen {

// A field's column type in one dialect: what the column line and its notes are built from.
struct ColumnType {
    std::string_view name;
    int32_t size = 0;     // 0: no size in parentheses
    bool decimal = false; // "(precision,scale)" from the field, when it has a precision
    bool expressible = true;
};

// The dialect's type of the field, looked up once for all that a column line needs of it.
ColumnType ColumnTypeOf(const jet::Field& field, SqlDialect dialect);

// The text that follows the quoted column name and one blank in a CREATE TABLE column line:
// the dialect's type name, the size in parentheses where the type has one, " NOT NULL" or
// " NULL" (SQL Server only) and " DEFAULT <value>" when ColumnDefault gives a value.
// keyColumn: the field is a column of the primary key, so SQL Server text makes it NOT NULL,
// as it does an identity column.
std::string SqlFieldDefinition(const jet::Field& field, SqlDialect dialect, bool keyColumn = false);
// SqlFieldDefinition's text appended to out. Gives why the default was left out (as
// ColumnDefault's reason), empty when it stands or there is none.
std::string AppendFieldDefinition(std::string& out, const jet::Field& field, SqlDialect dialect,
                                  bool keyColumn = false);
// The same with the field's ColumnTypeOf already looked up.
std::string AppendFieldDefinition(std::string& out, const jet::Field& field, const ColumnType& type,
                                  SqlDialect dialect, bool keyColumn);

// The type text of a code that DAO's list does not name.
inline constexpr std::string_view kUnknownFieldType = "<Unknown Field Type>";

// Why the field's column line is not what the source holds: a type the dialect cannot define
// (the column is then left out; see ColumnExpressible), or a type code DAO does not name.
std::optional<std::string> ColumnTypeProblem(const jet::Field& field, SqlDialect dialect);
std::optional<std::string> ColumnTypeProblem(const jet::Field& field, const ColumnType& type,
                                             SqlDialect dialect);

// False for a field whose type the dialect cannot define (multi-valued and attachment fields).
bool ColumnExpressible(const jet::Field& field, SqlDialect dialect);

// The value after DEFAULT: in MS Access text the stored value exactly as it stands, when it
// is one expression; in SQL Server text its translation. Left out, with the reason, otherwise.
DefaultTranslation ColumnDefault(const jet::Field& field, SqlDialect dialect);

} // namespace sqlgen
