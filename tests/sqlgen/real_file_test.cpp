// The generator over files written by jetwrite and read back through the engine.
#include "sqlgen/sql_definition.h"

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

} // namespace
} // namespace sqlgen
