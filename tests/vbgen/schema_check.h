// Checks that a generated module describes its source: every selected table with all its
// fields and indexes, every selected stored query with its SQL text, in list order. The
// source is taken as `castorel schema` prints it.
#pragma once

#include "vector_table_list.h"

#include "jet/model/database.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vbgen::testing {

// The text that the SQL assignments of a stored query build: each line break a blank, a
// blank after the last line, a final line of only a NUL left out.
std::string RebuiltSql(std::string sql);

// The Tables list of a schema dump: every object that is not a system object, in listing
// order; an object that could not be read is not selected.
VectorTableList ListFromSchema(const nlohmann::ordered_json& schema);

// Reads the module back and compares it with the schema, assuming every field and index of
// the selected items is selected. Reports through GoogleTest.
void ExpectModuleDescribes(const std::string& moduleBytes, const nlohmann::ordered_json& schema,
                           const browser::TableList& tables);
void ExpectModuleDescribes(const std::string& moduleBytes, jet::Database& database,
                           const browser::TableList& tables);

} // namespace vbgen::testing
