#include "sqlgen/sql_definition.h"

#include "jet/model/memory_database.h"
#include "orders_example.h"
#include "vector_table_list.h"

#include <gtest/gtest.h>

namespace sqlgen {
namespace {

using test::ListItem;
using test::VectorTableList;

jet::TableDef OneFieldTable(std::string name) {
    jet::TableDef table;
    table.name = std::move(name);
    jet::Field field;
    field.name = "X";
    field.type = jet::kByte;
    field.size = 1;
    jet::Field extra = field;
    extra.name = "Y";
    table.fields = {field, extra};
    return table;
}

browser::Selection AllSelected(const browser::TableList& list) {
    browser::Selection selection;
    for (int t = 0; t < list.Count(); ++t) {
        selection.fields.SetAllSelected(t);
        selection.indexes.SetAllSelected(t);
    }
    return selection;
}

TEST(BuildSqlDefinition, GivesTheOrdersExampleInBothDialects) {
    jet::MemoryDatabase database;
    database.AddTable(test::OrdersTable());
    const VectorTableList list({{"Orders"}});
    const browser::Selection selection = AllSelected(list);

    const SqlDefinition access =
        BuildSqlDefinition(database, list, selection, SqlDialect::MsAccess);
    EXPECT_EQ(access.text, test::kOrdersAccessText);
    EXPECT_TRUE(access.notes.empty());
    EXPECT_EQ(access.DisplayText(), test::kOrdersAccessText);
    EXPECT_EQ(BuildSqlDefinition(database, list, selection, SqlDialect::SqlServer).text,
              test::kOrdersSqlServerText);
}

TEST(BuildSqlDefinition, WritesSelectedTablesInListOrderThenViewsInSqlServerTextOnly) {
    jet::MemoryDatabase database;
    for (const char* name : {"A", "B", "C"}) {
        database.AddTable(OneFieldTable(name));
    }
    database.AddQuery({"Q1", 1, "SELECT *\r\nFROM A;\r\n"});
    database.AddQuery({"Q2", 1, "SELECT X FROM C"});
    database.AddQuery({"Q3", 1, "SELECT 3"});
    const VectorTableList list({{"C"},
                                {"Q2", browser::kItemQuery},
                                {"B", browser::kItemTable, false},
                                {"Q3", browser::kItemQuery, false},
                                {"A"},
                                {"Q1", browser::kItemQuery}});
    browser::Selection selection = AllSelected(list);
    selection.fields.Remember(4, 0, false); // field X of A, the list's fifth item

    const std::string tables = "CREATE TABLE \"C\" (\r\n  \"X\" Tinyint NULL, \r\n"
                               "  \"Y\" Tinyint NULL\r\n\r\n);\r\n\r\n"
                               "CREATE TABLE \"A\" (\r\n  \"Y\" Tinyint NULL\r\n\r\n);\r\n\r\n";
    EXPECT_EQ(BuildSqlDefinition(database, list, selection, SqlDialect::SqlServer).text,
              tables + "CREATE VIEW \"Q2\" AS SELECT X FROM C\r\n\r\n" +
                  "CREATE VIEW \"Q1\" AS SELECT *\r\nFROM A;\r\n\r\n\r\n");
    EXPECT_EQ(BuildSqlDefinition(database, list, selection, SqlDialect::MsAccess).text,
              "CREATE TABLE [C] (\r\n  [X] Byte, \r\n  [Y] Byte\r\n);\r\n\r\n"
              "CREATE TABLE [A] (\r\n  [Y] Byte\r\n);\r\n\r\n");
}

TEST(BuildSqlDefinition, GivesAnEmptyTextWhenNoTableIsSelected) {
    jet::MemoryDatabase database;
    database.AddTable(OneFieldTable("A"));
    database.AddQuery({"Q", 1, "SELECT 1;"});
    const VectorTableList list({{"A", browser::kItemTable, false}, {"Q", browser::kItemQuery}});
    const browser::Selection selection = AllSelected(list);
    const VectorTableList empty;

    EXPECT_EQ(BuildSqlDefinition(database, list, selection, SqlDialect::MsAccess).DisplayText(),
              "");
    EXPECT_EQ(BuildSqlDefinition(database, empty, selection, SqlDialect::SqlServer).DisplayText(),
              "");
}

TEST(BuildSqlDefinition, NotesWhatItLeftOutAfterTheText) {
    jet::MemoryDatabase database;
    jet::TableDef table = OneFieldTable("Line\r\nBreak");
    table.fields[1].defaultValue = "1\r\nDROP TABLE A";
    database.AddTable(table);
    database.AddTable(OneFieldTable("Damaged"));
    database.FailOn("Damaged", "Unrecognized database format 'x.mdb'.");
    database.AddQuery({"Lost", 1, ""});
    database.FailOn("Lost", "Disk I/O error.");
    const VectorTableList list({{"Damaged"}, {"Line\r\nBreak"}, {"Lost", browser::kItemQuery}});
    const browser::Selection selection = AllSelected(list);

    const SqlDefinition sql = BuildSqlDefinition(database, list, selection, SqlDialect::SqlServer);
    const std::string tableText = "CREATE TABLE \"Line\r\nBreak\" (\r\n  \"X\" Tinyint NULL, \r\n"
                                  "  \"Y\" Tinyint NULL\r\n\r\n);\r\n\r\n";
    EXPECT_EQ(sql.text, tableText);
    EXPECT_EQ(sql.notes,
              (std::vector<std::string>{
                  "Table \"Damaged\" was left out: Unrecognized database format 'x.mdb'.",
                  "The default of column \"Line\r\nBreak\".\"Y\" was left out: it holds a line "
                  "break outside quoted text.",
                  "View \"Lost\" was left out: Disk I/O error."}));
    EXPECT_EQ(sql.DisplayText(),
              tableText +
                  "-- Table \"Damaged\" was left out: Unrecognized database format 'x.mdb'.\r\n"
                  "-- The default of column \"Line  Break\".\"Y\" was left out: it holds a line "
                  "break outside quoted text.\r\n"
                  "-- View \"Lost\" was left out: Disk I/O error.\r\n");
}

} // namespace
} // namespace sqlgen
