// The CREATE TABLE statement of one table and the CREATE INDEX statements after it.
#pragma once

#include "browser/selection.h"
#include "jet/model/database.h"
#include "sqlgen/sql_dialect.h"

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sqlgen {

// The text for the table at `position` of the Tables list: one column line per selected
// field, in SQL Server text one CONSTRAINT line per unique index that is not a foreign key
// (selected or not), then ");" and one CREATE INDEX statement per selected index that is
// not a foreign key (in SQL Server text only the non-unique ones). Every line ends in CR LF.
// For each default left out of a column line, a note naming the column and the reason is
// appended to `notes`.
// In SQL Server text a constraint name whose lower-case form is in repeatedConstraintNames
// gets the table's name and "_" in front of it (constraint names are unique per schema there);
// a column of the primary key, and an identity column, is NOT NULL. An index over a column
// of a type the dialect cannot define is left out with a note, as that column is.
std::string SqlCreateTable(const jet::TableDef& table, int position,
                           const browser::Selection& selection, SqlDialect dialect,
                           std::vector<std::string>& notes,
                           const std::set<std::string>& repeatedConstraintNames = {});

// SqlCreateTable's text appended to out.
void AppendCreateTable(std::string& out, const jet::TableDef& table, int position,
                       const browser::Selection& selection, SqlDialect dialect,
                       std::vector<std::string>& notes,
                       const std::set<std::string>& repeatedConstraintNames = {});

// Where a constraint's name begins in a table's SQL Server text (past its opening quote), and
// its lower-case form: "<table>_" goes there when the name turns out to repeat.
struct ConstraintNameSite {
    std::size_t offset = 0;
    std::string folded;
};

// AppendCreateTable's text for SQL Server before the repeated constraint names are known:
// every constraint carries its own name, and where each name begins is added to sites.
void AppendCreateTableWithSites(std::string& out, const jet::TableDef& table, int position,
                                const browser::Selection& selection, SqlDialect dialect,
                                std::vector<std::string>& notes,
                                std::vector<ConstraintNameSite>& sites);

// That text as AppendCreateTable gives it with repeatedConstraintNames: "<table>_" (quoted
// as the name is) put before each name of the sites that repeats.
std::string WithRepeatedNamesPrefixed(std::string_view text,
                                      const std::vector<ConstraintNameSite>& sites,
                                      std::string_view tableName, SqlDialect dialect,
                                      const std::set<std::string>& repeatedConstraintNames);

// Counts the names of the unique, non-foreign indexes of tables one at a time, so that the
// tables need not be held together.
class ConstraintNameCount {
public:
    void Add(const jet::TableDef& table);
    // The lower-case names that more than one of the indexes added carries.
    std::set<std::string> Repeated() const;

private:
    std::unordered_map<std::string, int> uses_;
    std::string folded_;
};

// The lower-case names that more than one unique, non-foreign index of the tables carries.
std::set<std::string> RepeatedConstraintNames(const std::vector<jet::TableDef>& tables);

// The index's name as a constraint of the table: "<table>_<name>" when the name repeats.
std::string SqlConstraintName(const jet::Index& index, std::string_view tableName,
                              const std::set<std::string>& repeatedNames);

} // namespace sqlgen
