// Rebuilds a stored query's SQL text from its MSysQueries rows, the way the engine reports
// QueryDef.SQL.
#pragma once

#include "jet/model/query_row.h"

#include <string>
#include <vector>

namespace jet {

// The SQL text of the query whose rows these are (any order; they are sorted stably by
// attribute and order). Throws EngineError naming the query when the rows make no sense.
std::string BuildQuerySql(const std::string& queryName, std::vector<QueryRow> rows);

// The query type code of the rows: 1 select, 2 make-table, 3 append, 4 update, 5 delete,
// 6 crosstab, 7 data definition, 8 pass-through, 9 union. Rows without a type row are a
// select. The code is returned as stored; BuildQuerySql rejects one outside 1..9 with an
// error naming the query.
int QueryTypeCode(const std::vector<QueryRow>& rows);

} // namespace jet
