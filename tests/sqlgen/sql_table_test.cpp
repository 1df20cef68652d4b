/*
 * Checks the whole CREATE TABLE text, with the index statements that follow it, against what is
 * selected for the table's row. Sample tables go through SqlCreateTable together with a
 * browser::Selection that each case fills in by its own function, and the result is compared line
 * by line as one string. Further tests cover defaults that are left out with a note, and the two
 * ways of prefixing repeated constraint names, which must agree. Selection calls depend on their
 * order, since marking everything selected overrides earlier single choices.
 */
#include "sqlgen/sql_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace sqlgen {
namespace {

// Every line gets a CR LF, the last one included, so results can be joined with + to form longer
// expected texts.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

jet::Field MakeField(std::string name, int16_t type, int32_t size, bool required) {
    jet::Field field;
    field.name = std::move(name);
    field.type = type;
    field.size = size;
    field.required = required;
    return field;
}

// Required follows primary here, which is why the unique index UB is expected with WITH IGNORE
// NULL and not DISALLOW NULL.
jet::Index MakeIndex(std::string name, std::string fields, bool primary, bool unique,
                     bool foreign) {
    jet::Index index;
    index.name = std::move(name);
    index.columns = jet::ParseIndexFieldsText(fields);
    index.primary = primary;
    index.unique = unique;
    index.required = primary;
    index.foreign = foreign;
    return index;
}

// Fields A, B, C; a primary key, a unique index, an ordinary one, and two foreign-key
// indexes (one of them unique).
jet::TableDef SampleTable() {
    jet::TableDef table;
    table.name = "T";
    table.fields = {MakeField("A", jet::kLong, 4, true), MakeField("B", jet::kText, 10, false),
                    MakeField("C", jet::kDate, 8, false)};
    // The cases deselect indexes by their position in this list: 0 is PK, 1 is UB, 2 is IC, and 3
    // and 4 are the foreign-key ones. Reordering it changes what those cases mean.
    table.indexes = {
        MakeIndex("PK", "+A", true, true, false), MakeIndex("UB", "+B", false, true, false),
        MakeIndex("IC", "-C", false, false, false), MakeIndex("FK", "+B", false, false, true),
        MakeIndex("FKU", "+A", false, true, true)};
    return table;
}

jet::TableDef PlainTable() {
    jet::TableDef table;
    table.name = "P";
    table.fields = {MakeField("A", jet::kLong, 4, false)};
    table.indexes = {MakeIndex("IA", "+A", false, false, false)};
    return table;
}

constexpr int kRow = 3; // the table's position in the Tables list

using Choose = std::function<void(browser::Selection&)>;

// Must run before any Remember(..., false) that is meant to last, because it selects the whole row
// again; the case "marker set again after a deselect" relies on exactly that.
void AllSelected(browser::Selection& s) {
    s.fields.SetAllSelected(kRow);
    s.indexes.SetAllSelected(kRow);
}

TEST(SqlCreateTable, FollowsTheFieldAndIndexSelection) {
    struct Case {
        const char* what;
        jet::TableDef table;
        SqlDialect dialect;
        Choose choose;
        std::string expected;
    };
    // FK and FKU are missing although AllSelected covers them: foreign-key indexes are not written
    // as index statements, unique or not.
    const std::string accessIndexes =
        Lines({"CREATE UNIQUE INDEX [PK] ON [T] ([A] Asc) WITH PRIMARY;",
               "CREATE UNIQUE INDEX [UB] ON [T] ([B] Asc) WITH IGNORE NULL;",
               "CREATE INDEX [IC] ON [T] ([C] Desc) WITH IGNORE NULL;"});
    // In SQL Server text the primary key and the unique index become constraints inside the table,
    // so IC is the one index left for a CREATE INDEX afterwards. A line with a lone comma parts
    // the columns from the constraints.
    const std::string sqlServerTable =
        Lines({"CREATE TABLE \"T\" (", "  \"A\" Integer NOT NULL, ",
               "  \"B\" Character Varying(10) NULL, ", "  \"C\" Datetime NULL", ",",
               "  CONSTRAINT \"PK\" PRIMARY KEY CLUSTERED  (\"A\" Asc) ,",
               "  CONSTRAINT \"UB\" UNIQUE  (\"B\" Asc) ", ");"});
    const Case cases[] = {
        {"everything selected, MS Access", SampleTable(), SqlDialect::MsAccess, AllSelected,
         Lines({"CREATE TABLE [T] (", "  [A] Long, ", "  [B] Text(10), ", "  [C] Date", ");"}) +
             accessIndexes},
        {"no field selected", SampleTable(), SqlDialect::MsAccess,
         [](browser::Selection& s) {
             AllSelected(s);
             for (int f = 0; f < 3; ++f) {
                 s.fields.Remember(kRow, f, false);
             }
         },
         Lines({"CREATE TABLE [T] (", ");"}) + accessIndexes},
        {"last field deselected", SampleTable(), SqlDialect::MsAccess,
         [](browser::Selection& s) {
             AllSelected(s);
             // With C gone, B is the last column written and loses its ", ". The separator depends
             // on the selected fields, not on the position in the table.
             s.fields.Remember(kRow, 2, false);
         },
         Lines({"CREATE TABLE [T] (", "  [A] Long, ", "  [B] Text(10)", ");"}) + accessIndexes},
        {"middle field and two indexes deselected", SampleTable(), SqlDialect::MsAccess,
         [](browser::Selection& s) {
             AllSelected(s);
             s.fields.Remember(kRow, 1, false);
             s.indexes.Remember(kRow, 0, false);
             s.indexes.Remember(kRow, 2, false);
         },
         Lines({"CREATE TABLE [T] (", "  [A] Long, ", "  [C] Date", ");",
                "CREATE UNIQUE INDEX [UB] ON [T] ([B] Asc) WITH IGNORE NULL;"})},
        {"marker set again after a deselect", SampleTable(), SqlDialect::MsAccess,
         [](browser::Selection& s) {
             s.fields.Remember(kRow, 1, false);
             s.indexes.Remember(kRow, 1, false);
             AllSelected(s);
         },
         Lines({"CREATE TABLE [T] (", "  [A] Long, ", "  [B] Text(10), ", "  [C] Date", ");"}) +
             accessIndexes},
        {"everything selected, SQL Server", SampleTable(), SqlDialect::SqlServer, AllSelected,
         sqlServerTable + Lines({"CREATE INDEX \"IC\" ON \"T\" (\"C\" Desc) ;"})},
        {"deselected unique indexes stay constraints", SampleTable(), SqlDialect::SqlServer,
         [](browser::Selection& s) {
             AllSelected(s);
             // Covers all five indexes, so IC's CREATE INDEX disappears while both constraints
             // remain: the index selection governs the separate statements, not the constraints.
             for (int k = 0; k < 5; ++k) {
                 s.indexes.Remember(kRow, k, false);
             }
         },
         sqlServerTable},
        {"no unique index, SQL Server", PlainTable(), SqlDialect::SqlServer, AllSelected,
         Lines({"CREATE TABLE \"P\" (", "  \"A\" Integer NULL", "", ");",
                "CREATE INDEX \"IA\" ON \"P\" (\"A\" Asc) ;"})},
        {"no field selected, SQL Server", PlainTable(), SqlDialect::SqlServer,
         [](browser::Selection& s) {
             AllSelected(s);
             // An empty line stays between the opening line and ");" in SQL Server text even when
             // no column is written.
             s.fields.Remember(kRow, 0, false);
         },
         Lines({"CREATE TABLE \"P\" (", "", ");", "CREATE INDEX \"IA\" ON \"P\" (\"A\" Asc) ;"})},
        {"row of another table", SampleTable(), SqlDialect::MsAccess,
         [](browser::Selection& s) {
             // The neighbouring rows are marked, fields on one side and indexes on the other, so a
             // lookup that is off by one in either direction would bring text into the result.
             s.fields.SetAllSelected(kRow - 1);
             s.indexes.SetAllSelected(kRow + 1);
         },
         Lines({"CREATE TABLE [T] (", ");"})},
    };
    for (const Case& c : cases) {
        // A fresh selection and a fresh list of notes for each case keep earlier choices from
        // leaking into later ones.
        browser::Selection selection;
        c.choose(selection);
        std::vector<std::string> notes;
        EXPECT_EQ(SqlCreateTable(c.table, kRow, selection, c.dialect, notes), c.expected) << c.what;
        EXPECT_TRUE(notes.empty()) << c.what;
    }
}

// A semicolon inside quoted text is harmless, so "a;b" is kept. The one in Evil's default stands
// outside quotes, so the column is written without its default and a note names it. Unselected has
// such a default too, but it is deselected below and therefore adds no note.
TEST(SqlCreateTable, LeavesOutADefaultThatWouldEndTheStatementAndNotesIt) {
    jet::TableDef table;
    table.name = "Bad]Table";
    table.fields = {MakeField("Safe", jet::kText, 5, false),
                    MakeField("Evil", jet::kLong, 4, false),
                    MakeField("Unselected", jet::kLong, 4, false)};
    table.fields[0].defaultValue = "\"a;b\"";
    table.fields[1].defaultValue = "0; DROP TABLE [Orders]";
    table.fields[2].defaultValue = "0;";
    browser::Selection selection;
    AllSelected(selection);
    selection.fields.Remember(kRow, 2, false);

    std::vector<std::string> notes;
    EXPECT_EQ(SqlCreateTable(table, kRow, selection, SqlDialect::MsAccess, notes),
              Lines({"CREATE TABLE [Bad]]Table] (", "  [Safe] Text(5) DEFAULT \"a;b\", ",
                     "  [Evil] Long", ");"}));
    EXPECT_EQ(notes, std::vector<std::string>{"The default of column [Bad]]Table].[Evil] was left "
                                              "out: it holds a \";\" outside quoted text."});
}

// The text written before the repeated constraint names are known, with the table's name put
// in afterwards, is the text written knowing them: for names that repeat or not, and a table
// name holding the quote that SQL Server text doubles.
TEST(WithRepeatedNamesPrefixed, GivesTheTextOfTheRepeatedNames) {
    jet::TableDef quoted = SampleTable();
    quoted.name = "Say \"Hi\"";
    // The names are in lower case while the table's are PK and UB. The sets cover no repeat, each
    // name alone, both together, and a name that the table does not have.
    const std::set<std::string> repeatedSets[] = {{}, {"pk"}, {"ub"}, {"pk", "ub"}, {"other"}};
    for (const jet::TableDef& table : {SampleTable(), quoted}) {
        for (const std::set<std::string>& repeated : repeatedSets) {
            browser::Selection selection;
            AllSelected(selection);
            std::vector<std::string> notes;
            std::vector<ConstraintNameSite> sites;
            std::string text;
            AppendCreateTableWithSites(text, table, kRow, selection, SqlDialect::SqlServer, notes,
                                       sites);
            // One site each for PK and UB; IC is not unique, and the foreign-key indexes get no
            // constraint.
            EXPECT_EQ(sites.size(), 2u);
            EXPECT_EQ(
                WithRepeatedNamesPrefixed(text, sites, table.name, SqlDialect::SqlServer, repeated),
                SqlCreateTable(table, kRow, selection, SqlDialect::SqlServer, notes, repeated))
                << table.name << " " << repeated.size();
        }
    }
}

} // namespace
} // namespace sqlgen
