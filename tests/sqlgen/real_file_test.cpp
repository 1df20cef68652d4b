// The generator over files written by jetwrite and read back through the engine.
#include "sqlgen/sql_definition.h"

#include "database_writer.h"
#include "generator.h"
#include "jet/host/open_database.h"
#include "orders_example.h"
#include "testing/temp_dir.h"
#include "vector_table_list.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace sqlgen {
namespace {

// The table with only the members the example sets (the reader adds what the file stores).
jet::TableDef DaoMembers(jet::TableDef table) {
    // The table is a by-value copy, so clearing these members leaves the database's own definition
    // alone. Cleared, they match the values OrdersTable leaves unset, and the remaining members
    // can be compared for equality.
    for (jet::Field& f : table.fields) {
        f.collatingOrder = 0;
        f.unicodeCompression = false;
        f.properties.clear();
    }
    table.properties.clear();
    return table;
}

TEST(SqlRealFile, OrdersExampleInBothDialects) {
    const std::filesystem::path file = std::filesystem::path(SQLGEN_FIXTURE_DIR) / "orders.mdb";
    std::unique_ptr<jet::Database> database = jet::OpenDatabase(file.string());
    // Stops the test if the file was read differently from the example, so that a later mismatch
    // points to the text generation and not to the reader.
    ASSERT_EQ(DaoMembers(database->TableDefs("Orders")), test::OrdersTable());

    const test::VectorTableList list({{"Orders"}});
    browser::Selection selection;
    // The list holds one table, at position 0. Its columns and its indexes are selected by
    // separate calls, and both are needed for the full text.
    selection.fields.SetAllSelected(0);
    selection.indexes.SetAllSelected(0);
    const SqlDefinition access =
        BuildSqlDefinition(*database, list, selection, SqlDialect::MsAccess);
    EXPECT_EQ(access.text, test::kOrdersAccessText);
    // No notes means that nothing was left out of the text.
    EXPECT_TRUE(access.notes.empty());
    EXPECT_EQ(BuildSqlDefinition(*database, list, selection, SqlDialect::SqlServer).text,
              test::kOrdersSqlServerText);
}

// Every type DAO names that a file can hold, in both dialects: Decimal with the precision and
// scale read from the file; an attachment column, and the index over it, left out with notes.
TEST(SqlRealFile, EveryDaoTypeHasATypeInBothDialects) {
    const std::filesystem::path file = std::filesystem::path(SQLGEN_FIXTURE_DIR) / "dao_types.mdb";
    std::unique_ptr<jet::Database> database = jet::OpenDatabase(file.string());
    const test::VectorTableList list({{"NewerTypes"}});
    browser::Selection selection;
    selection.fields.SetAllSelected(0);
    selection.indexes.SetAllSelected(0);
    const SqlDefinition access =
        BuildSqlDefinition(*database, list, selection, SqlDialect::MsAccess);
    // DisplayText appends the notes to the statements, each on its own line after two dashes. The
    // index ByFiles goes because it depends on the column Files, so one unsupported column gives
    // two notes here.
    EXPECT_EQ(access.DisplayText(),
              "CREATE TABLE [NewerTypes] (\r\n"
              "  [ID] Counter, \r\n"
              "  [Large] BigInt, \r\n"
              "  [Amount] Decimal(18,6), \r\n"
              "  [Whole] Decimal(28,0), \r\n"
              "  [Token] GUID, \r\n"
              "  [Raw] Binary(50), \r\n"
              "  [Fixed] Text(10)\r\n"
              ");\r\n"
              "CREATE UNIQUE INDEX [PrimaryKey] ON [NewerTypes] ([ID] Asc) WITH PRIMARY;\r\n"
              "CREATE INDEX [ByAmount] ON [NewerTypes] ([Amount] Desc,[Large] Asc) WITH IGNORE "
              "NULL;\r\n"
              "\r\n"
              "-- Column [NewerTypes].[Files] was left out: MS Access text cannot define a "
              "multi-valued or attachment field (type 101).\r\n"
              "-- Index [NewerTypes].[ByFiles] was left out: its column [Files] was left out.\r\n");
    const SqlDefinition sqlServer =
        BuildSqlDefinition(*database, list, selection, SqlDialect::SqlServer);
    // Only the statements are compared here, without the notes. The two Decimal columns keep their
    // stored precision and scale, 18,6 and 28,0, as in the Access text.
    EXPECT_EQ(sqlServer.text,
              "CREATE TABLE \"NewerTypes\" (\r\n"
              "  \"ID\" Integer Identity(1,1) NOT NULL, \r\n"
              "  \"Large\" Bigint NULL, \r\n"
              "  \"Amount\" Decimal(18,6) NULL, \r\n"
              "  \"Whole\" Decimal(28,0) NULL, \r\n"
              "  \"Token\" Uniqueidentifier NULL, \r\n"
              "  \"Raw\" Varbinary(50) NULL, \r\n"
              "  \"Fixed\" Character Varying(10) NULL\r\n"
              ",\r\n"
              "  CONSTRAINT \"PrimaryKey\" PRIMARY KEY CLUSTERED  (\"ID\" Asc) \r\n"
              ");\r\n"
              "CREATE INDEX \"ByAmount\" ON \"NewerTypes\" (\"Amount\" Desc,\"Large\" "
              "Asc) ;\r\n"
              "\r\n");
    // One note for the column Files and one for the index ByFiles.
    EXPECT_EQ(sqlServer.notes.size(), 2u);
}

// Defaults that are not one expression are left out with their reason; Access's own defaults
// are translated for SQL Server.
TEST(SqlRealFile, DefaultsThatAreNotOneExpressionAreLeftOut) {
    const std::filesystem::path file =
        std::filesystem::path(SQLGEN_FIXTURE_DIR) / "hostile_defaults.mdb";
    std::unique_ptr<jet::Database> database = jet::OpenDatabase(file.string());
    const test::VectorTableList list({{"HostileDefaults"}});
    browser::Selection selection;
    selection.fields.SetAllSelected(0);
    selection.indexes.SetAllSelected(0);
    // In the order of the table's columns, since the notes are compared by position. Each entry is
    // the end of a note; the shared beginning is added in the loop.
    const std::vector<std::string> reasons = {
        "[Open] was left out: its parentheses do not balance.",
        "[Comma] was left out: it holds a \",\" outside parentheses.",
        "[Key] was left out: it goes on with a column clause (PRIMARY).",
        "[NotNull] was left out: it goes on with a column clause (NOT NULL).",
        "[Refs] was left out: it goes on with a column clause (CONSTRAINT).",
    };
    const SqlDefinition access =
        BuildSqlDefinition(*database, list, selection, SqlDialect::MsAccess);
    // Only the default is dropped: the five columns stay with their types, and the two acceptable
    // defaults keep their leading equals sign.
    EXPECT_EQ(access.text, "CREATE TABLE [HostileDefaults] (\r\n"
                           "  [Open] Long, \r\n"
                           "  [Comma] Long, \r\n"
                           "  [Key] Long, \r\n"
                           "  [NotNull] Text(5), \r\n"
                           "  [Refs] Long, \r\n"
                           "  [Fine] Bit DEFAULT =No, \r\n"
                           "  [Stamp] Date DEFAULT =Date()\r\n"
                           ");\r\n"
                           "\r\n");
    // Must stop the test on a mismatch, because the loop below indexes the notes by the number of
    // reasons.
    ASSERT_EQ(access.notes.size(), reasons.size());
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        EXPECT_EQ(access.notes[i], "The default of column [HostileDefaults]." + reasons[i]);
    }
    const SqlDefinition sqlServer =
        BuildSqlDefinition(*database, list, selection, SqlDialect::SqlServer);
    // The equals sign goes and the values are translated: No becomes 0, and Date() becomes the
    // current time cast to a date.
    EXPECT_NE(sqlServer.text.find("  \"Fine\" Bit NULL DEFAULT 0, \r\n"
                                  "  \"Stamp\" Datetime NULL DEFAULT CAST(GETDATE() AS date)\r\n"),
              std::string::npos);
    // This table gives no index statements, so either word could only come from a default that
    // should have been left out.
    EXPECT_EQ(sqlServer.text.find("PRIMARY"), std::string::npos);
    EXPECT_EQ(sqlServer.text.find("CONSTRAINT"), std::string::npos);
    EXPECT_EQ(sqlServer.notes.size(), reasons.size());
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
    // The semicolon in "a;b" is inside quoted text, so that default stays, while the one outside
    // quotes costs Id its default. Double quotes need no change in a bracketed name.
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
    // Names are delimited by double quotes here, so each one inside a name is doubled: Say "hi"
    // ends in three quotes, two for the inner one and one to close. The default changes to single
    // quotes, and the unique index becomes a constraint in the table.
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

// The engine host writes each table's text where it reads it: the text and notes read through
// one forked host, several forked ones and the host program are those this process writes.
TEST(SqlRealFile, TheHostWritesTheTextThisProcessWrites) {
    // Done before any database is opened, so the renderers are registered by the time a host is
    // forked from this process.
    RegisterTableRenderers();
    testing_support::TempDir folder("castorel-sql-hosted");
    const std::filesystem::path many = folder.path() / "many.mdb";
    jetwrite::GeneratorOptions generated; // long enough for several hosts at once
    generated.tables = 240;
    generated.fields = 4;
    generated.indexes = 2;
    generated.queries = 0;
    jetwrite::WriteDatabaseFile(jetwrite::GenerateDescription(generated), many);
    std::vector<std::filesystem::path> files{many};
    // The fixtures add the special cases of the tests above to the generated file. The password
    // file is skipped because the opens below supply no password. Directory order does not matter,
    // as each file is compared only with its own expected result.
    for (const auto& entry : std::filesystem::directory_iterator(SQLGEN_FIXTURE_DIR))
        if (entry.path().extension() == ".mdb" && entry.path().filename() != "password.mdb")
            files.push_back(entry.path());
    std::size_t notes = 0;
    for (const std::filesystem::path& file : files) {
        std::unique_ptr<jet::Database> local = jet::OpenDatabase(file.string());
        test::VectorTableList list;
        for (const jet::TableListingRow& row : local->ListTables())
            if (row.tableType == jet::kTableTypeTable && row.name.rfind("MSys", 0) != 0)
                list.items.push_back({row.name});
        // Taken after the list is filled, so that it covers each table just added.
        const browser::Selection selection = list.AllSelected();
        // The reference result, built from a database opened without isolation. The hosted runs
        // get the same list and selection, so a difference can come only from where the text was
        // written.
        const SqlDefinition expected =
            BuildSqlDefinition(*local, list, selection, SqlDialect::MsAccess);
        notes += expected.notes.size();
        // The first pass uses forked hosts, the second the separate host program.
        for (const bool forked : {true, false}) {
            jet::OpenOptions options;
            options.isolated = true;
            options.forkHost = forked;
            options.readers = 2;
            std::unique_ptr<jet::Database> hosted = jet::OpenDatabase(file.string(), options);
            const SqlDefinition got =
                BuildSqlDefinition(*hosted, list, selection, SqlDialect::MsAccess);
            // A mismatch does not end the loop, so the other files are still checked; the message
            // tells which file and kind of host failed.
            EXPECT_EQ(got.text, expected.text) << file << (forked ? " (forked)" : "");
            EXPECT_EQ(got.notes, expected.notes) << file << (forked ? " (forked)" : "");
        }
    }
    // Guards against comparing empty note lists throughout. The fixtures used above alone give 9
    // for Access: 2 from dao_types, 5 from hostile_defaults and 2 from crafted.
    EXPECT_GT(notes, 0u);
}

} // namespace
} // namespace sqlgen
