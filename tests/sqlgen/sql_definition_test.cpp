/*
 * Checks the SQL text and the notes that selected tables and stored queries are turned into, as
 * one result through BuildSqlDefinition and piece by piece through WriteSqlDefinition. A test
 * fills a jet::MemoryDatabase, names the same objects in a VectorTableList and selects by position
 * in that list, so the list and not the order of insertion decides what is written first. Expected
 * texts are mostly exact strings with CRLF line ends, where one changed space or separator fails.
 * The streaming tests let a database and a sink append to one shared Log, which makes the
 * interleaving of reads and writes a list that can be compared.
 */
#include "sqlgen/sql_definition.h"

#include "sqlgen/sql_table.h"

#include "jet/model/memory_database.h"
#include "orders_example.h"
#include "vector_table_list.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sqlgen {
namespace {

using test::ListItem;
using test::VectorTableList;

// Gives two byte columns, X and Y, and no indexes. The second column lets a test deselect or alter
// one and still have another to write.
jet::TableDef OneFieldTable(std::string name) {
    jet::TableDef table;
    table.name = std::move(name);
    jet::Field field;
    field.name = "X";
    field.type = jet::kByte;
    field.size = 1;
    // Copied before the rename, so Y differs from X in its name alone.
    jet::Field extra = field;
    extra.name = "Y";
    table.fields = {field, extra};
    return table;
}

// Marks fields and indexes at every position of the list, queries included. It does not override
// the flag of a ListItem: an item listed with false stays out of the text even though its fields
// are marked here.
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
    // Without notes the display text adds nothing to the SQL text.
    EXPECT_EQ(access.DisplayText(), test::kOrdersAccessText);
    EXPECT_EQ(BuildSqlDefinition(database, list, selection, SqlDialect::SqlServer).text,
              test::kOrdersSqlServerText);
}

// The list mixes tables and queries on purpose. C and A come out in list order, then Q2 and Q1 in
// list order, although Q2 stands before A in the list; B and Q3 are listed with false and appear
// nowhere.
TEST(BuildSqlDefinition, WritesSelectedTablesInListOrderThenViewsInSqlServerTextOnly) {
    jet::MemoryDatabase database;
    for (const char* name : {"A", "B", "C"}) {
        database.AddTable(OneFieldTable(name));
    }
    // Q1 ends in a semicolon and a line break and Q2 in neither, to show that a query's SQL is
    // copied unchanged and followed by two line breaks: Q1 therefore ends in three.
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

    // The comma stands between columns only, so A, left with Y alone, has none. A table without
    // constraints has a blank line before its closing parenthesis in SQL Server text and none in
    // Access text.
    const std::string tables = "CREATE TABLE \"C\" (\r\n  \"X\" Tinyint NULL, \r\n"
                               "  \"Y\" Tinyint NULL\r\n\r\n);\r\n\r\n"
                               "CREATE TABLE \"A\" (\r\n  \"Y\" Tinyint NULL\r\n\r\n);\r\n\r\n";
    EXPECT_EQ(BuildSqlDefinition(database, list, selection, SqlDialect::SqlServer).text,
              tables + "GO\r\nCREATE VIEW \"Q2\" AS SELECT X FROM C\r\n\r\n" +
                  "GO\r\nCREATE VIEW \"Q1\" AS SELECT *\r\nFROM A;\r\n\r\n\r\n");
    EXPECT_EQ(BuildSqlDefinition(database, list, selection, SqlDialect::MsAccess).text,
              "CREATE TABLE [C] (\r\n  [X] Byte, \r\n  [Y] Byte\r\n);\r\n\r\n"
              "CREATE TABLE [A] (\r\n  [Y] Byte\r\n);\r\n\r\n");
}

// SQL Server text: a view only for a select query whose text is one portable SELECT statement;
// the others are named in one note. CREATE VIEW begins its batch.
TEST(BuildSqlDefinition, WritesViewsOnlyForPortableSingleSelects) {
    jet::MemoryDatabase database;
    // One row serves both sides of the test: name, type and sql go into the database, and reason
    // decides whether the row adds to the expected text or to the expected note.
    struct Case {
        std::string name;
        int type;
        std::string sql;
        std::string reason; // empty: a view
    };
    // Several rows are near misses of each other. In Quoted the semicolons stand inside a string
    // and a bracketed name, and the last one merely ends the statement, so it passes; in Drop a
    // second statement follows. Batch shows that GO counts in lower case, indented and with a
    // number after it, while Gone shows that a word beginning with those letters does not. Cross
    // is refused for its type and not for its TRANSFORM. Each refused row gets a single reason,
    // even where its text might give more.
    const Case cases[] = {
        {"Plain", 1, "SELECT [A].[X], Count(*) AS N\r\nFROM A\r\nGROUP BY [A].[X];\r\n", ""},
        {"Union", 9, "SELECT X FROM A\r\nUNION SELECT X FROM B;\r\n", ""},
        {"Quoted", 1, "SELECT 'it''s; ok' AS T FROM A WHERE [X;Y] > 1;", ""},
        {"Drop", 1, "SELECT 1; DROP TABLE NameTable; --", "its SQL holds more than one statement"},
        {"Ddl", 7, "CREATE TABLE T (X Long);", "it is not a select query"},
        {"Action", 2, "DELETE FROM A;", "it is not a select query"},
        {"NotSelect", 1, "DROP TABLE A", "its SQL is not a SELECT statement"},
        {"Open", 1, "SELECT 'x FROM A", "its SQL leaves a quote or bracket open"},
        {"Row", 1, "SELECT DISTINCTROW X FROM A;", "its SQL uses Access-only syntax (DISTINCTROW)"},
        {"Params", 1, "PARAMETERS [P] Long;\r\nSELECT X FROM A WHERE X = [P];",
         "its SQL uses Access-only syntax (PARAMETERS)"},
        {"Cross", 6, "TRANSFORM Count(X) SELECT Y FROM A GROUP BY Y PIVOT Z;",
         "it is not a select query"},
        {"Dated", 1, "SELECT X FROM A WHERE D > #1/1/2000#;",
         "its SQL uses Access-only syntax (a #date# literal)"},
        {"Iif", 1, "SELECT IIf(X > 1, 1, 0) FROM A;", "its SQL uses Access-only syntax (IIF())"},
        {"Nz", 1, "SELECT Nz(X) FROM A;", "its SQL uses Access-only syntax (NZ())"},
        {"Amp", 1, "SELECT X & 'a' FROM A;", "its SQL uses Access-only syntax (\"&\")"},
        {"Wild", 1, "SELECT X FROM A WHERE X LIKE 'a*';",
         "its SQL uses Access-only syntax (a LIKE pattern with * or ?)"},
        {"Dq", 1, "SELECT X FROM A WHERE X = \"a\";",
         "its SQL uses Access-only syntax (text in double quotes)"},
        {"Form", 1, "SELECT X FROM A WHERE X = [Forms]![F]![C];",
         "its SQL uses Access-only syntax (\"!\")"},
        {"Left", 1, "SELECT Left$(X, 2) FROM A;", "its SQL uses Access-only syntax (LEFT$)"},
        {"Yes", 1, "SELECT X FROM A WHERE F = True;", "its SQL uses Access-only syntax (TRUE)"},
        {"Nested", 1, "SELECT A.X FROM (A INNER JOIN B ON A.X = B.X) INNER JOIN C ON B.X = C.X;",
         "its SQL uses Access-only syntax (joins nested in parentheses)"},
        {"Batch", 1, "SELECT X FROM A\r\nWHERE 1=1\r\n  go 2\r\nDROP TABLE B",
         "it holds a line that reads GO, which would end the batch there"},
        {"Gone", 1, "SELECT X AS Gone FROM A\r\nWHERE X > 1;", ""},
    };
    // Filled in the order of cases, because the expected text and note below are put together in
    // that same order.
    std::vector<test::ListItem> items;
    for (const Case& c : cases) {
        database.AddQuery({c.name, c.type, c.sql});
        items.push_back({c.name, browser::kItemQuery});
    }
    const VectorTableList list(items);
    const SqlDefinition sql =
        BuildSqlDefinition(database, list, AllSelected(list), SqlDialect::SqlServer);
    std::string text;
    // All refused queries share this one note, which grows by a quoted name and a bracketed reason
    // for each, as in "Drop" (its SQL holds more than one statement), "Ddl" (it is not a select
    // query).
    std::string note = "Stored queries left out, as SQL Server cannot run their SQL as a view: ";
    // Keeps the comma away from the first refused name. It cannot be the loop's first turn, since
    // the first three cases are views.
    bool first = true;
    for (const Case& c : cases) {
        if (c.reason.empty()) {
            text += "GO\r\nCREATE VIEW \"" + c.name + "\" AS " + c.sql + "\r\n\r\n";
        } else {
            note += (first ? "\"" : ", \"") + c.name + "\" (" + c.reason + ")";
            first = false;
        }
    }
    EXPECT_EQ(sql.text, text);
    // The full stop is added only here, after the last name, and the comparison with a vector of
    // one element also proves that there is no second note.
    EXPECT_EQ(sql.notes, std::vector<std::string>{note + "."});
}

// Constraint names are unique per schema in SQL Server: one that repeats in the text gets its
// table's name in front; identity and primary-key columns are NOT NULL.
TEST(BuildSqlDefinition, SqlServerConstraintNamesAreUniqueAndKeyColumnsNotNull) {
    jet::MemoryDatabase database;
    // Both tables get an index called PrimaryKey, which repeats, and one called CodeA or CodeB,
    // which does not.
    for (const char* name : {"A", "B"}) {
        jet::TableDef table{name, {}, {}};
        jet::Field id;
        id.name = "ID";
        id.type = jet::kLong;
        // The auto-increment bit is what yields Identity(1,1). The field is not marked as
        // required, so its NOT NULL has to come from being an identity and key column.
        id.attributes = jet::kFixedField | jet::kAutoIncrField;
        jet::Field code;
        code.name = "Code";
        code.type = jet::kText;
        code.size = 5;
        table.fields = {id, code};
        table.indexes.push_back({"PrimaryKey", {{"ID", false}}, true, true, true, false, false});
        // A unique index that is not the primary key: it becomes a UNIQUE constraint, and its
        // column Code stays NULL.
        table.indexes.push_back(
            {std::string("Code") + name, {{"Code", false}}, false, true, false, false, false});
        database.AddTable(table);
    }
    const VectorTableList list({{"A"}, {"B"}});
    const SqlDefinition sql =
        BuildSqlDefinition(database, list, AllSelected(list), SqlDialect::SqlServer);
    // PrimaryKey becomes A_PrimaryKey already in the first table, not just from its second use on,
    // so the names of all tables must be known before the first one is written. CodeA and CodeB
    // keep their names.
    EXPECT_EQ(sql.text, "CREATE TABLE \"A\" (\r\n"
                        "  \"ID\" Integer Identity(1,1) NOT NULL, \r\n"
                        "  \"Code\" Character Varying(5) NULL\r\n"
                        ",\r\n"
                        "  CONSTRAINT \"A_PrimaryKey\" PRIMARY KEY CLUSTERED  (\"ID\" Asc) ,\r\n"
                        "  CONSTRAINT \"CodeA\" UNIQUE  (\"Code\" Asc) \r\n"
                        ");\r\n"
                        "\r\n"
                        "CREATE TABLE \"B\" (\r\n"
                        "  \"ID\" Integer Identity(1,1) NOT NULL, \r\n"
                        "  \"Code\" Character Varying(5) NULL\r\n"
                        ",\r\n"
                        "  CONSTRAINT \"B_PrimaryKey\" PRIMARY KEY CLUSTERED  (\"ID\" Asc) ,\r\n"
                        "  CONSTRAINT \"CodeB\" UNIQUE  (\"Code\" Asc) \r\n"
                        ");\r\n"
                        "\r\n");
    EXPECT_TRUE(sql.notes.empty());
}

// A line reading GO ends a batch of sqlcmd or Management Studio wherever it stands, even in a
// quoted name or text: a table whose text would hold one is left out with a note.
TEST(BuildSqlDefinition, NoLineOfTheTableTextEndsTheBatch) {
    jet::MemoryDatabase database;
    database.AddTable(OneFieldTable("Good"));
    // Quoting the name would not help here: its line breaks are kept inside the quotes, which
    // leaves GO alone on a line.
    jet::TableDef named = OneFieldTable("T\r\nGO\r\nDROP TABLE Good --");
    database.AddTable(named);
    jet::TableDef defaulted = OneFieldTable("D");
    defaulted.fields[0].type = jet::kText;
    defaulted.fields[0].size = 50;
    // This default is one complete quoted text, so its line breaks alone are no reason to drop it.
    // The GO line within it costs the whole table, not just the default.
    defaulted.fields[0].defaultValue = "\"a\r\nGO\r\nDROP TABLE Good\"";
    database.AddTable(defaulted);
    // Taken from the table itself, so that the list entry matches the stored name down to its line
    // breaks.
    const VectorTableList list({{"Good"}, {named.name}, {"D"}});
    const SqlDefinition sql =
        BuildSqlDefinition(database, list, AllSelected(list), SqlDialect::SqlServer);
    EXPECT_NE(sql.text.find("CREATE TABLE \"Good\""), std::string::npos) << sql.text;
    // Both refused tables carry the word DROP, one in its name and one in its default, so a single
    // search covers the two.
    EXPECT_EQ(sql.text.find("DROP"), std::string::npos) << sql.text;
    // Stops the test on a wrong count, as the loop below would pass without checking anything if
    // there were no notes.
    ASSERT_EQ(sql.notes.size(), 2u);
    for (const std::string& note : sql.notes)
        EXPECT_NE(note.find("it holds a line that reads GO"), std::string::npos) << note;
}

// Covers two ways to get nothing: a list whose one table is switched off, with a query that Access
// text does not write as a view, and a list without items. Comparing DisplayText shows that there
// are no notes either.
TEST(BuildSqlDefinition, GivesAnEmptyTextWhenNoTableIsSelected) {
    jet::MemoryDatabase database;
    database.AddTable(OneFieldTable("A"));
    database.AddQuery({"Q", 1, "SELECT 1;"});
    const VectorTableList list({{"A", browser::kItemTable, false}, {"Q", browser::kItemQuery}});
    const browser::Selection selection = AllSelected(list);
    // The selection used with this list still marks positions 0 and 1, which do not exist here;
    // the list decides what is visited.
    const VectorTableList empty;

    EXPECT_EQ(BuildSqlDefinition(database, list, selection, SqlDialect::MsAccess).DisplayText(),
              "");
    EXPECT_EQ(BuildSqlDefinition(database, empty, selection, SqlDialect::SqlServer).DisplayText(),
              "");
}

TEST(BuildSqlDefinition, NotesWhatItLeftOutAfterTheText) {
    jet::MemoryDatabase database;
    jet::TableDef table = OneFieldTable("Line\r\nBreak");
    // The line break stands outside quoted text, so only this default is dropped and column Y is
    // still written. The break in the table's name is harmless by comparison, as none of the
    // resulting lines reads GO.
    table.fields[1].defaultValue = "1\r\nDROP TABLE A";
    database.AddTable(table);
    database.AddTable(OneFieldTable("Damaged"));
    // Reading this object now fails with the given message, which must turn up in the note while
    // the other objects are still written.
    database.FailOn("Damaged", "Unrecognized database format 'x.mdb'.");
    database.AddQuery({"Lost", 1, ""});
    database.FailOn("Lost", "Disk I/O error.");
    const VectorTableList list({{"Damaged"}, {"Line\r\nBreak"}, {"Lost", browser::kItemQuery}});
    const browser::Selection selection = AllSelected(list);

    const SqlDefinition sql = BuildSqlDefinition(database, list, selection, SqlDialect::SqlServer);
    const std::string tableText = "CREATE TABLE \"Line\r\nBreak\" (\r\n  \"X\" Tinyint NULL, \r\n"
                                  "  \"Y\" Tinyint NULL\r\n\r\n);\r\n\r\n";
    EXPECT_EQ(sql.text, tableText);
    // Notes follow the order of the work: tables as listed, with the notes on their columns, then
    // views. Here the name keeps its line break.
    EXPECT_EQ(sql.notes,
              (std::vector<std::string>{
                  "Table \"Damaged\" was left out: Unrecognized database format 'x.mdb'.",
                  "The default of column \"Line\r\nBreak\".\"Y\" was left out: it holds a line "
                  "break outside quoted text.",
                  "View \"Lost\" was left out: Disk I/O error."}));
    // Each note becomes one SQL comment line. CR and LF are each replaced by a space, hence the
    // two spaces in "Line  Break"; a break left in would end the comment and make the rest of the
    // note part of the SQL.
    EXPECT_EQ(sql.DisplayText(),
              tableText +
                  "-- Table \"Damaged\" was left out: Unrecognized database format 'x.mdb'.\r\n"
                  "-- The default of column \"Line  Break\".\"Y\" was left out: it holds a line "
                  "break outside quoted text.\r\n"
                  "-- View \"Lost\" was left out: Disk I/O error.\r\n");
}

namespace streaming {

// What the generator asked of the database and handed to the sink, in order.
struct Log {
    // Entries read "plan A B query Q", "read A", "read query Q", "write A" or "write other"; the
    // tests compare and count these exact strings.
    std::vector<std::string> events;
};

// Records each request and then lets MemoryDatabase answer it. The log is held by reference and
// must outlive the database.
class LoggedDatabase : public jet::MemoryDatabase {
public:
    explicit LoggedDatabase(Log& log) : log_(log) {}
    void WillRead(std::vector<jet::ObjectRef> objects) override {
        // Keeps the order of the objects and puts "query" before the name of each query, so tables
        // A and B with query Q give "plan A B query Q".
        std::string plan = "plan";
        for (const jet::ObjectRef& object : objects)
            plan += (object.query ? " query " : " ") + object.name;
        log_.events.push_back(plan);
    }
    jet::TableDef TableDefs(const std::string& name) override {
        // Logged before the read, so that a read that fails is counted too.
        log_.events.push_back("read " + name);
        return MemoryDatabase::TableDefs(name);
    }
    jet::QueryDef OpenQueryDef(const std::string& name) override {
        log_.events.push_back("read query " + name);
        return MemoryDatabase::OpenQueryDef(name);
    }

private:
    Log& log_;
};

// Logs each piece by the name of the first object it creates.
class LoggedSink : public support::TextSink {
public:
    explicit LoggedSink(Log& log) : log_(log) {}
    // Adds one log entry per call, named after the first table in the piece or, failing that, the
    // first view. A piece holding two tables would show only the first, and would so fail a test
    // that expects one write for each.
    void Write(std::string_view bytes) override {
        text += bytes;
        for (const std::string_view create : {"CREATE TABLE ", "CREATE VIEW "}) {
            const std::size_t at = bytes.find(create);
            if (at != std::string_view::npos) {
                // The extra 1 skips the opening quote or bracket. In CREATE TABLE "A" the keyword
                // part is 13 long, so the name starts at 14 and ends at the quote at 15. A name
                // that itself holds a closing delimiter would be cut short.
                const std::size_t name = at + create.size() + 1;
                const std::size_t end = bytes.find_first_of("]\"", name);
                log_.events.push_back("write " + std::string(bytes.substr(name, end - name)));
                return;
            }
        }
        // Pieces that create nothing are logged as well, so an unexpected extra write breaks the
        // comparison.
        log_.events.push_back("write other");
    }
    std::string text;

private:
    Log& log_;
};

// Builds Long columns F0, F1 and so on with a primary key on F0, so fields must be at least 1. The
// index name is the same for every table, which makes it repeat in any SQL Server text with two or
// more of them.
jet::TableDef KeyedTable(const std::string& name, int fields) {
    jet::TableDef table;
    table.name = name;
    for (int f = 0; f < fields; ++f) {
        jet::Field field;
        field.name = "F" + std::to_string(f);
        field.type = jet::kLong;
        table.fields.push_back(field);
    }
    table.indexes.push_back({"PrimaryKey", {{"F0", false}}, true, true, true, false, false});
    return table;
}

// Each table's text reaches the sink before the next table is read, so that the whole text
// is never held; the database hears beforehand what will be read, in that order.
TEST(WriteSqlDefinition, HandsEachObjectToTheSinkAsSoonAsItIsDone) {
    struct Case {
        SqlDialect dialect;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {SqlDialect::MsAccess, {"plan A B", "read A", "write A", "read B", "write B"}},
        // The constraint names of all tables come first; the tables read then are few enough
        // to be kept, so the plan goes on with the view.
        {SqlDialect::SqlServer,
         {"plan A B query Q", "read A", "read B", "write A", "write B", "read query Q", "write Q"}},
    };
    for (const Case& c : cases) {
        // A new log and database for each dialect, so that the events start empty.
        Log log;
        LoggedDatabase database(log);
        database.AddTable(KeyedTable("A", 2));
        database.AddTable(KeyedTable("B", 2));
        database.AddQuery({"Q", 1, "SELECT F0 FROM A"});
        const VectorTableList list({{"A"}, {"B"}, {"Q", browser::kItemQuery}});
        LoggedSink sink(log);
        const std::vector<std::string> notes =
            WriteSqlDefinition(database, list, AllSelected(list), c.dialect, sink);
        // Has to come before the BuildSqlDefinition call below, which reads the same database and
        // adds its own events to this log.
        EXPECT_EQ(log.events, c.events) << DialectName(c.dialect);
        EXPECT_EQ(sink.text, BuildSqlDefinition(database, list, AllSelected(list), c.dialect).text);
        EXPECT_TRUE(notes.empty());
    }
}

// Beyond what is kept from the first pass, SQL Server text reads the rest of the tables
// again, and they still carry the constraint names that repeat anywhere in the text.
TEST(WriteSqlDefinition, SqlServerReadsWhatItDidNotKeepAgainWithTheSameNames) {
    Log log;
    LoggedDatabase database(log);
    std::vector<ListItem> items;
    // Tables of 60 fields until their text (before the repeated names are known) passes what
    // is kept, 4 MiB, and 40 more; those from firstAgain on are read again.
    const std::size_t kept = std::size_t(4) << 20;
    std::size_t written = 0;
    int tables = 0;
    // Stays at -1 until the limit is passed.
    int firstAgain = -1;
    // Marks position 0 only, which is the position handed to SqlCreateTable when measuring.
    const browser::Selection everything = AllSelected(VectorTableList({{"T"}}));
    // The size is checked before the next table is added, so the table that crosses the limit
    // still counts as kept. If that is T99, firstAgain becomes 100 and the loop ends at 140
    // tables, T100 to T139 being read again.
    while (firstAgain < 0 || tables < firstAgain + 40) {
        if (firstAgain < 0 && written > kept)
            firstAgain = tables;
        const std::string name = "T" + std::to_string(tables++);
        database.AddTable(KeyedTable(name, 60));
        std::vector<std::string> unused;
        // Measured on a separately built table and not through the database, so the log is still
        // empty when the generator starts.
        written +=
            SqlCreateTable(KeyedTable(name, 60), 0, everything, SqlDialect::SqlServer, unused)
                .size();
        items.push_back({name});
    }
    database.AddTable(KeyedTable("Lost", 60));
    database.FailOn("Lost", "Disk I/O error.");
    // Puts the failing table second, between T0 and T1, so that the first pass has to go on after
    // an error.
    items.insert(items.begin() + 1, {"Lost"});
    const VectorTableList list(items);
    LoggedSink sink(log);
    const std::vector<std::string> notes =
        WriteSqlDefinition(database, list, AllSelected(list), SqlDialect::SqlServer, sink);

    // The first pass reads every table once; the second plan names the tables not kept.
    const auto plan = std::find_if(log.events.begin() + 1, log.events.end(),
                                   [](const std::string& e) { return e.starts_with("plan"); });
    ASSERT_NE(plan, log.events.end());
    // One opening plan, one read for each of the T tables and one for Lost come before the second
    // plan.
    EXPECT_EQ(plan - log.events.begin(), 1 + tables + 1);
    std::string again = "plan";
    for (int t = firstAgain; t < tables; ++t)
        again += " T" + std::to_string(t);
    // Lost is absent from this plan: a table that failed in the first pass is not tried again.
    EXPECT_EQ(*plan, again);
    const std::string last = "T" + std::to_string(tables - 1);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "read Lost"), 1);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "read " + last), 2);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "read T0"), 1);

    std::vector<std::string> expectedNotes;
    std::string expected;
    for (int t = 0; t < tables; ++t) {
        // The repeated name is passed in lower case and still matches PrimaryKey. Position 0
        // serves for every table, because the selection marks all positions alike. The added line
        // break is the blank line between tables.
        expected += SqlCreateTable(KeyedTable("T" + std::to_string(t), 60), 0, AllSelected(list),
                                   SqlDialect::SqlServer, expectedNotes, {"primarykey"}) +
                    "\r\n";
    }
    EXPECT_EQ(sink.text, expected);
    EXPECT_NE(sink.text.find("CONSTRAINT \"T0_PrimaryKey\""), std::string::npos);
    EXPECT_NE(sink.text.find("CONSTRAINT \"" + last + "_PrimaryKey\""), std::string::npos);
    // Two passes must not report the failed table twice.
    EXPECT_EQ(notes, std::vector<std::string>{"Table \"Lost\" was left out: Disk I/O error."});
}

} // namespace streaming

} // namespace
} // namespace sqlgen
