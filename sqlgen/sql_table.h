// The CREATE TABLE statement of one table and the CREATE INDEX statements after it.
#pragma once

#include "browser/selection.h"
#include "jet/model/database.h"
#include "sqlgen/sql_dialect.h"

#include <string>
#include <vector>

namespace sqlgen {

// The text for the table at `position` of the Tables list: one column line per selected
// field, in SQL Server text one CONSTRAINT line per unique index that is not a foreign key
// (selected or not), then ");" and one CREATE INDEX statement per selected index that is
// not a foreign key (in SQL Server text only the non-unique ones). Every line ends in CR LF.
// For each default left out of a column line, a note naming the column and the reason is
// appended to `notes`.
std::string SqlCreateTable(const jet::TableDef& table, int position,
                           const browser::Selection& selection, SqlDialect dialect,
                           std::vector<std::string>& notes);

} // namespace sqlgen
