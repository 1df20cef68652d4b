// What the definition text says about one index: its column list, the CONSTRAINT clause
// of SQL Server text and the CREATE INDEX statement.
#pragma once

#include "jet/model/database.h"
#include "sqlgen/sql_dialect.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sqlgen {

// The index's columns as the list in the parentheses of an index: "[A] Asc,[B] Desc".
std::string SqlIndexFieldList(const std::vector<jet::IndexColumn>& columns, SqlDialect dialect);
void AppendIndexFieldList(std::string& out, const std::vector<jet::IndexColumn>& columns,
                          SqlDialect dialect);

// "CONSTRAINT <name> PRIMARY KEY CLUSTERED  (<columns>) " for a primary index,
// "CONSTRAINT <name> UNIQUE  (<columns>) " for another unique one. No line break.
std::string SqlTableConstraint(const jet::Index& index, SqlDialect dialect);
// SqlTableConstraint's text appended to out, the constraint named prefix + the index's name.
// Gives the position in out where the name begins (past its opening delimiter).
std::size_t AppendTableConstraint(std::string& out, const jet::Index& index,
                                  std::string_view prefix, SqlDialect dialect);

// "CREATE [UNIQUE ][CLUSTERED ]INDEX <name> ON <table> (<columns>) <WITH clause>;", the WITH
// clause in MS Access text only, CLUSTERED for a SQL Server primary index only. No line break.
std::string SqlCreateIndex(const jet::Index& index, std::string_view tableName, SqlDialect dialect);
void AppendCreateIndex(std::string& out, const jet::Index& index, std::string_view tableName,
                       SqlDialect dialect);

} // namespace sqlgen
