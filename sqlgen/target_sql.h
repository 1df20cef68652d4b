// The SQL text of the selected tables for PostgreSQL, MySQL/MariaDB or SQLite: tables with
// their keys and indexes, then the enforced relationships as foreign keys.
//
//     const sqlgen::SqlDefinition sql = sqlgen::BuildTargetSql(
//         database, tables, selection, sqlgen::TargetDialect::PostgreSql, {});
//
// Everything that does not carry over with certainty (a default, a validation rule, an
// unenforced relationship, the stored queries) is left out and named in `notes`.
#pragma once

#include "browser/selection.h"
#include "browser/table_list.h"
#include "jet/model/database.h"
#include "sqlgen/sql_definition.h"
#include "sqlgen/target_dialect.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace sqlgen {

struct TargetOptions {
    // DROP TABLE IF EXISTS for every table first, those that refer to others before them.
    bool dropTables = false;
    bool relationships = true;
    // Table, column, index and constraint names in lower case (ASCII letters).
    bool lowercaseNames = false;
};

// Two names that become one in lower case; what() names both.
class NameCollisionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TargetDefinition : SqlDefinition {
    // False when the engine could not read a selected table or the relationships; the
    // other notes say what the text leaves out by design.
    bool complete = true;
};

// What WriteTargetSql gives besides the text.
struct TargetOutcome {
    std::vector<std::string> notes;
    bool complete = true;
};

// Writes the text to the sink, one table at a time (nothing before the names have been
// checked, so a NameCollisionError leaves the sink untouched).
TargetOutcome WriteTargetSql(jet::Database& database, const browser::TableList& tables,
                             const browser::Selection& selection, TargetDialect dialect,
                             const TargetOptions& options, support::TextSink& sink);

// Reads the selected tables afresh (a table the engine cannot read is left out and noted)
// and the relationships. Throws NameCollisionError with lowercaseNames only.
TargetDefinition BuildTargetSql(jet::Database& database, const browser::TableList& tables,
                                const browser::Selection& selection, TargetDialect dialect,
                                const TargetOptions& options);

} // namespace sqlgen
