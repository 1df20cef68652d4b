// The generator over files written by jetwrite and read back through the engine.
#include "sqlgen/sql_definition.h"

#include "jet/host/open_database.h"
#include "orders_example.h"
#include "vector_table_list.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace sqlgen {
namespace {

TEST(SqlRealFile, OrdersExampleInBothDialects) {
    const std::filesystem::path file = std::filesystem::path(SQLGEN_FIXTURE_DIR) / "orders.mdb";
    std::unique_ptr<jet::Database> database = jet::OpenDatabase(file.string());
    ASSERT_EQ(database->TableDefs("Orders"), test::OrdersTable());

    const test::VectorTableList list({{"Orders"}});
    browser::Selection selection;
    selection.fields.SetAllSelected(0);
    selection.indexes.SetAllSelected(0);
    const SqlDefinition access =
        BuildSqlDefinition(*database, list, selection, SqlDialect::MsAccess);
    EXPECT_EQ(access.text, test::kOrdersAccessText);
    EXPECT_TRUE(access.notes.empty());
    EXPECT_EQ(BuildSqlDefinition(*database, list, selection, SqlDialect::SqlServer).text,
              test::kOrdersSqlServerText);
}

// A file whose defaults would end their statements, and whose names hold double quotes.
TEST(SqlRealFile, CraftedDefaultsAreLeftOutAndQuotesInNamesDoubled) {
    const std::filesystem::path file = std::filesystem::path(SQLGEN_FIXTURE_DIR) / "crafted.mdb";
    std::unique_ptr<jet::Database> database = jet::OpenDatabase(file.string());
    const test::VectorTableList list({{"Crafted"}});
    browser::Selection selection;
    selection.fields.SetAllSelected(0);
    selection.indexes.SetAllSelected(0);

    const SqlDefinition access =
        BuildSqlDefinition(*database, list, selection, SqlDialect::MsAccess);
    EXPECT_EQ(access.DisplayText(),
              "CREATE TABLE [Crafted] (\r\n"
              "  [Id] Long, \r\n"
              "  [Say \"hi\"] Text(20) DEFAULT \"a;b\", \r\n"
              "  [Count] Short\r\n"
              ");\r\n"
              "CREATE UNIQUE INDEX [Quoted \"key\"] ON [Crafted] ([Say \"hi\"] Asc) WITH IGNORE "
              "NULL;\r\n"
              "\r\n"
              "-- The default of column [Crafted].[Id] was left out: it holds a \";\" outside "
              "quoted text.\r\n"
              "-- The default of column [Crafted].[Count] was left out: it holds a line break "
              "outside quoted text.\r\n");
    const SqlDefinition sqlServer =
        BuildSqlDefinition(*database, list, selection, SqlDialect::SqlServer);
    EXPECT_EQ(sqlServer.text,
              "CREATE TABLE \"Crafted\" (\r\n"
              "  \"Id\" Integer NULL, \r\n"
              "  \"Say \"\"hi\"\"\" Character Varying(20) NULL DEFAULT 'a;b', \r\n"
              "  \"Count\" Smallint NULL\r\n"
              ",\r\n"
              "  CONSTRAINT \"Quoted \"\"key\"\"\" UNIQUE  (\"Say \"\"hi\"\"\" Asc) \r\n"
              ");\r\n"
              "\r\n");
    EXPECT_EQ(sqlServer.notes.size(), 2u);
}

} // namespace
} // namespace sqlgen
