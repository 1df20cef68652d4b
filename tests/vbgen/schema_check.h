// Checks that a generated module describes its source: every selected table with all its
// fields and indexes, every selected stored query with its SQL text, in list order.
#pragma once

#include "browser/table_list.h"
#include "jet/database.h"

#include <string>

namespace vbgen::testing {

// The text that the SQL assignments of a stored query build: each line break a blank, a
// blank after the last line, a final line of only a NUL left out.
std::string RebuiltSql(std::string sql);

// Reads the module back and compares it with the database, assuming every field and index
// of the selected items is selected. Reports through GoogleTest.
void ExpectModuleDescribes(const std::string& moduleBytes, jet::Database& database,
                           const browser::TableList& tables);

} // namespace vbgen::testing
