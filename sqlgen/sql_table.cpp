/*
 * Writes a table's CREATE TABLE statement and its index statements, and settles constraint names
 * that repeat across tables. Facts about the table are gathered first, then column lines, SQL
 * Server constraints and separate indexes are appended in that order, with notes for what is
 * dropped. Repeated names can be handled in two ways: count them first and pass the set in, or
 * write the text with the name offsets recorded and insert the prefixes afterwards. Both ways
 * compare names in ASCII lower case, so a set of repeated names must hold folded names.
 */
#include "sqlgen/sql_table.h"

#include "sqlgen/sql_field.h"
#include "sqlgen/sql_index.h"

#include <algorithm>

namespace sqlgen {

namespace {

// Only A to Z change, whatever the locale; bytes of non-ASCII characters stay as they are, so
// names that differ in the case of such letters count as different.
char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

void FoldInto(std::string& folded, std::string_view name) {
    folded.assign(name);
    for (char& c : folded) {
        c = FoldAscii(c);
    }
}

bool SameName(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal takes only the start of b and would read
    // past its end if b were shorter.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

bool AnySameName(const std::vector<std::string_view>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view other) { return SameName(other, name); });
}

// What the text of one table looks up, gathered once: each field's column type, the fields
// the dialect cannot define (usually none) and the columns of the primary key.
struct TableFacts {
    // Parallel to table.fields: types[f] belongs to fields[f], so every field gets an entry, even
    // one that is not selected or cannot be defined.
    std::vector<ColumnType> types;
    // These views, like those in keyColumns, point into the table's own strings, so the table must
    // outlive the facts and stay unchanged meanwhile.
    std::vector<std::string_view> leftOutFields;
    std::vector<std::string_view> keyColumns;

    TableFacts(const jet::TableDef& table, SqlDialect dialect) {
        types.reserve(table.fields.size());
        for (const jet::Field& field : table.fields) {
            types.push_back(ColumnTypeOf(field, dialect));
            if (!types.back().expressible) {
                leftOutFields.push_back(field.name);
            }
        }
        for (const jet::Index& index : table.indexes) {
            if (index.primary && !index.foreign) {
                for (const jet::IndexColumn& column : index.columns) {
                    keyColumns.push_back(column.name);
                }
            }
        }
    }
};

std::string ColumnName(const jet::TableDef& table, const jet::Field& field, SqlDialect dialect) {
    std::string column;
    AppendQuotedName(column, table.name, dialect);
    column += '.';
    AppendQuotedName(column, field.name, dialect);
    return column;
}

// Whether the index stands in the text: none of its columns is of a type the dialect cannot
// define (such a column is left out). A note for one left out.
bool IndexWritten(const jet::Index& index, const jet::TableDef& table, const TableFacts& facts,
                  SqlDialect dialect, std::vector<std::string>& notes) {
    // With no field left out, no index can lose a column, so the name comparisons are skipped.
    if (facts.leftOutFields.empty()) {
        return true;
    }
    for (const jet::IndexColumn& column : index.columns) {
        if (AnySameName(facts.leftOutFields, column.name)) {
            notes.push_back("Index " + SqlQuoteName(table.name, dialect) + "." +
                            SqlQuoteName(index.name, dialect) + " was left out: its column " +
                            SqlQuoteName(column.name, dialect) + " was left out.");
            // Stopping at the first such column gives one note per index, even when several of its
            // columns were left out.
            return false;
        }
    }
    return true;
}

void AppendColumnLines(std::string& out, const jet::TableDef& table, const TableFacts& facts,
                       int position, const browser::Selection& selection, SqlDialect dialect,
                       std::vector<std::string>& notes) {
    // Set once a line has been written. The separator goes in front of each later line, so skipped
    // fields leave no stray comma: with the second of three fields unselected, the text is the
    // first, ", ", then the third.
    bool any = false;
    for (size_t f = 0; f < table.fields.size(); ++f) {
        if (!selection.IsFieldSelected(position, static_cast<int>(f))) {
            continue;
        }
        const jet::Field& field = table.fields[f];
        const ColumnType& type = facts.types[f];
        const bool expressible = type.expressible;
        // A problem does not always drop the column. When the type is expressible the note only
        // reports the problem and the line is still written below.
        if (const auto problem = ColumnTypeProblem(field, type, dialect)) {
            notes.push_back("Column " + ColumnName(table, field, dialect) +
                            (expressible ? ": " : " was left out: ") + *problem + ".");
        }
        if (!expressible) {
            continue;
        }
        if (any) {
            out.append(", ").append(kCrLf);
        }
        any = true;
        out.append("  ");
        AppendQuotedName(out, field.name, dialect);
        out += ' ';
        // SQL Server refuses a primary key over a column that allows Null.
        const bool keyColumn =
            dialect == SqlDialect::SqlServer && AnySameName(facts.keyColumns, field.name);
        // The call in this condition also writes the type, nullability and default to out, so it
        // has to run for each written column, not only when a note is wanted.
        if (const std::string reason = AppendFieldDefinition(out, field, type, dialect, keyColumn);
            !reason.empty()) {
            notes.push_back("The default of column " + ColumnName(table, field, dialect) +
                            " was left out: " + reason + ".");
        }
    }
    // The separator precedes a line, so the last column line still needs its own break here.
    if (any) {
        out.append(kCrLf);
    }
}

} // namespace

// Gives the bare name, without quoting. With "id" in the set, index "ID" of table "Orders" becomes
// "Orders_ID"; otherwise it keeps its own spelling, since folding serves the lookup alone.
std::string SqlConstraintName(const jet::Index& index, std::string_view tableName,
                              const std::set<std::string>& repeatedNames) {
    std::string folded;
    FoldInto(folded, index.name);
    return repeatedNames.contains(folded) ? std::string(tableName) + "_" + index.name : index.name;
}

void ConstraintNameCount::Add(const jet::TableDef& table) {
    for (const jet::Index& index : table.indexes) {
        // The same test as for the constraints in AppendTable; the two must stay in step, or names
        // would be counted that never become constraints, or the reverse. Selection plays no part
        // in either.
        if (index.unique && !index.foreign) {
            // folded_ is a member only so that its buffer is reused from one name to the next; its
            // content means nothing between calls.
            FoldInto(folded_, index.name);
            ++uses_[folded_];
        }
    }
}

// Reflects the tables added so far, so the result is complete only after the last Add. Names "ID"
// and "Id" from two tables both count under "id", giving 2 and one entry in the set.
std::set<std::string> ConstraintNameCount::Repeated() const {
    std::set<std::string> repeated;
    for (const auto& [name, count] : uses_) {
        if (count > 1) {
            repeated.insert(name);
        }
    }
    return repeated;
}

std::set<std::string> RepeatedConstraintNames(const std::vector<jet::TableDef>& tables) {
    ConstraintNameCount count;
    for (const jet::TableDef& table : tables) {
        count.Add(table);
    }
    return count.Repeated();
}

namespace {

// AppendCreateTable, and with sites given, AppendCreateTableWithSites.
void AppendTable(std::string& out, const jet::TableDef& table, int position,
                 const browser::Selection& selection, SqlDialect dialect,
                 std::vector<std::string>& notes,
                 const std::set<std::string>& repeatedConstraintNames,
                 std::vector<ConstraintNameSite>* sites) {
    // Built before any text is written because both the column lines and the index checks depend
    // on it.
    const TableFacts facts(table, dialect);
    out.append("CREATE TABLE ");
    AppendQuotedName(out, table.name, dialect);
    out.append(" (").append(kCrLf);
    AppendColumnLines(out, table, facts, position, selection, dialect, notes);
    if (dialect == SqlDialect::SqlServer) {
        std::string folded;
        std::string prefix;
        for (const jet::Index& index : table.indexes) {
            // IndexWritten stands last because it may add a note, which should appear only for an
            // index that would otherwise be written. The same holds in the loop below.
            if (index.unique && !index.foreign &&
                IndexWritten(index, table, facts, dialect, notes)) {
                // Constraint names are unique per schema: a repeated one gets the table's name.
                prefix.clear();
                if (!repeatedConstraintNames.empty()) {
                    FoldInto(folded, index.name);
                    if (repeatedConstraintNames.contains(folded)) {
                        prefix.append(table.name).append("_");
                    }
                }
                // The comma leads the constraint line, after the break that ended the column
                // lines, so the column writer need not know whether constraints follow.
                out.append(",").append(kCrLf).append("  ");
                const std::size_t name = AppendTableConstraint(out, index, prefix, dialect);
                if (sites) {
                    // Folded again because the lookup above is skipped when the set of repeated
                    // names is empty, as it is when sites are collected.
                    FoldInto(folded, index.name);
                    sites->push_back({name, folded});
                }
            }
        }
        // Ends the last constraint's line, as each constraint is written without a break of its
        // own.
        out.append(kCrLf);
    }
    out.append(");").append(kCrLf);
    for (size_t k = 0; k < table.indexes.size(); ++k) {
        const jet::Index& index = table.indexes[k];
        // In SQL Server text a unique index already stands as a constraint above, so only the
        // others get a statement here. Each index therefore reaches IndexWritten in one loop at
        // most and cannot be noted twice.
        if (selection.IsIndexSelected(position, static_cast<int>(k)) && !index.foreign &&
            (dialect == SqlDialect::MsAccess || !index.unique) &&
            IndexWritten(index, table, facts, dialect, notes)) {
            AppendCreateIndex(out, index, table.name, dialect);
            out.append(kCrLf);
        }
    }
}

} // namespace

void AppendCreateTable(std::string& out, const jet::TableDef& table, int position,
                       const browser::Selection& selection, SqlDialect dialect,
                       std::vector<std::string>& notes,
                       const std::set<std::string>& repeatedConstraintNames) {
    AppendTable(out, table, position, selection, dialect, notes, repeatedConstraintNames, nullptr);
}

void AppendCreateTableWithSites(std::string& out, const jet::TableDef& table, int position,
                                const browser::Selection& selection, SqlDialect dialect,
                                std::vector<std::string>& notes,
                                std::vector<ConstraintNameSite>& sites) {
    // The empty set keeps each constraint's own name. Offsets count from the start of out,
    // including text that was there before, so the text later given to WithRepeatedNamesPrefixed
    // must start at the same place.
    AppendTable(out, table, position, selection, dialect, notes, {}, &sites);
}

std::string WithRepeatedNamesPrefixed(std::string_view text,
                                      const std::vector<ConstraintNameSite>& sites,
                                      std::string_view tableName, SqlDialect dialect,
                                      const std::set<std::string>& repeatedConstraintNames) {
    // Quoting doubles each closing delimiter on its own, so the quoted prefix and name are
    // the quoted prefix followed by the quoted name.
    std::string prefix = SqlQuoteName(std::string(tableName) + "_", dialect);
    // Drops the outer delimiters but keeps doubled inner ones: table "A]B" is quoted as "[A]]B_]",
    // which leaves "A]]B_" to insert inside the name's own delimiters.
    prefix = prefix.substr(1, prefix.size() - 2);
    std::string result;
    // The extra room is an estimate to save reallocations, not a limit on the number of prefixes.
    result.reserve(text.size() + (repeatedConstraintNames.empty() ? 0 : 4 * prefix.size()));
    std::size_t copied = 0;
    // Sites must be in ascending offset order, as AppendTable records them, because text is copied
    // forward only. For "CONSTRAINT [ID]" with offset 12 and table T, the first 12 characters are
    // copied, then "T_", then "ID]", giving "CONSTRAINT [T_ID]".
    for (const ConstraintNameSite& site : sites) {
        if (repeatedConstraintNames.contains(site.folded)) {
            result.append(text.substr(copied, site.offset - copied)).append(prefix);
            copied = site.offset;
        }
    }
    // Copies what follows the last insertion, or the whole text when no name repeats.
    result.append(text.substr(copied));
    return result;
}

std::string SqlCreateTable(const jet::TableDef& table, int position,
                           const browser::Selection& selection, SqlDialect dialect,
                           std::vector<std::string>& notes,
                           const std::set<std::string>& repeatedConstraintNames) {
    std::string text;
    AppendCreateTable(text, table, position, selection, dialect, notes, repeatedConstraintNames);
    return text;
}

} // namespace sqlgen
