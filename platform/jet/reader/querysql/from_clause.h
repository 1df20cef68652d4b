// The FROM list of a query: its sources, with the joins nested the way the engine nests them.
#pragma once

#include "jet/model/query_row.h"

#include <string>
#include <vector>

namespace jet::querysql {

// The text after "FROM " for these source rows (attribute 5) and join rows (attribute 7),
// both in row order. Unjoined sources come first, then the join trees; a join inside
// another is parenthesised, and further conditions on an already joined pair are put in
// front of the earlier ones. Throws RowError for a join naming a source the query does not
// have, an unknown join type, or a source row without a name or text.
std::string BuildFromList(const std::vector<QueryRow>& sources, const std::vector<QueryRow>& joins);

} // namespace jet::querysql
