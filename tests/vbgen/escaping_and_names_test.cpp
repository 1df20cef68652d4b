// Modules that must stay loadable and exact whatever the names and texts hold: quotes,
// control characters and characters beyond Windows-1252; empty lines and long lines in
// stored queries; names that reduce to the same identifier.
#include "module_reader.h"
#include "schema_check.h"
#include "shop_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vbgen::testing {
namespace {

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Adds the given objects to the fixture's own Customers table and Top Customers query. Each goes
// into both the item list and the database, and its name is copied into the list before the
// definition is moved away; in the other order the name could be read from an emptied object.
Shop ShopWith(std::vector<jet::TableDef> tablesToAdd, std::vector<jet::QueryDef> queries = {}) {
    Shop shop;
    for (jet::TableDef& table : tablesToAdd) {
        shop.tables.items.push_back({table.name, browser::kItemTable});
        shop.database.AddTable(std::move(table));
    }
    for (jet::QueryDef& query : queries) {
        shop.tables.items.push_back({query.name, browser::kItemQuery});
        shop.database.AddQuery(std::move(query));
    }
    return shop;
}

TEST(EscapingTest, HostileTextsStayDataAndKeepTheirValue) {
    // A table name that would end its literal and put statements into the module.
    const std::string hostile = "X\"\r\nKill \"C:\\*.*\"\r\n'";
    Shop shop = ShopWith({{hostile,
                           {TextField("Say \"Hi\"", 10, "", "", "Tab\there\nand\rthere")},
                           {MakeIndex("Idx\"1", "+Say \"Hi\"", false, true),
                            MakeIndex("Fk\r\n\"x", "+A\nB", false, false, true)}},
                          {"Łódź €uro \xF0\x9F\x98\x80", {MakeField("Zürich", jet::kLong, 4)}, {}}},
                         {{"Quote\"Query", 1, "SELECT \"a\"\tFROM T"}});
    shop.settings.tableErrorText = "Cannot make \"%n\"";
    shop.settings.databaseErrorText = "Can't create \"%n\"\t!";
    shop.settings.useDbcreateBas = false;
    const GeneratedModule module = shop.Generate();
    ASSERT_FALSE(module.failure);
    ExpectModuleDescribes(module.bytes, shop.database, shop.tables);

    const ReadModule read = ReadModuleBytes(module.bytes);
    EXPECT_FALSE(HasLine(read.lines, "Kill \"C:\\*.*\""));
    // In a comment each control character turns into one blank, so CR LF leaves two; quotes stay
    // single there, since a comment has no literal to end.
    EXPECT_TRUE(HasLine(read.lines, "' Creates a table called 'X\"  Kill \"C:\\*.*\"  ''"));
    EXPECT_TRUE(HasLine(read.lines, "' Foreign key Fk  \"x [+A B] not generated"));
    EXPECT_TRUE(HasLine(read.lines, "' Creates a table called '?ód? €uro ?'"));
    // In code the same characters survive as splices between literals: Ł is 321 and ź is 378,
    // while the emoji U+1F600 needs its surrogate pair, 0xD83D (55357) and 0xDE00 (56832).
    EXPECT_TRUE(HasLine(
        read.lines,
        "td.Name = \"\" & ChrW$(321) & \"ód\" & ChrW$(378) & \" €uro \" & ChrW$(55357) & \"\" & "
        "ChrW$(56832) & \"\""));
    // The added table is the third object, after the fixture's two. Its %n has already been
    // replaced by the name, so the message must hold the hostile text unchanged.
    EXPECT_EQ(read.objects[2].message, "Cannot make \"" + hostile + "\"");
    // The database's name is spliced in at run time through DatabaseName, which the reader turns
    // back into %n, so the result must equal the setting itself.
    EXPECT_EQ(read.databaseMessage, shop.settings.databaseErrorText);
    EXPECT_TRUE(HasLine(read.lines,
                        "    MsgBox Error, 48, \"Can't create \"\"\" & DatabaseName & \"\"\"\" & "
                        "Chr$(9) & \"!\""));
}

TEST(EscapingTest, PlainNamesAreWrittenAsTheyAre) {
    // Characters of Windows-1252 above 127 need no splice: the module holds the byte.
    Shop shop = ShopWith({{"Straße", {MakeField("Größe", jet::kText, 5)}, {}}});
    const GeneratedModule module = shop.Generate();
    // The literal is cut after \xDF because a hex escape takes every hex digit that follows, and
    // the e of Straße would be read as part of it.
    EXPECT_NE(module.bytes.find("td.Name = \"Stra\xDF"
                                "e\""),
              std::string::npos);
    EXPECT_NE(module.bytes.find("AddField td, \"Gr\xF6\xDF"
                                "e\""),
              std::string::npos);
    EXPECT_EQ(module.bytes.find("Chr"), std::string::npos);
}

// Each SQL line becomes one assignment with a blank in place of its break, and a final break adds
// no further one: "SELECT *\r\nFROM T\r\n" gives two assignments, not three. Only CR LF parts
// lines; a lone LF or CR stays in the text as Chr$(10) or Chr$(13).
TEST(QueryTextTest, EveryLineIsCarriedOver) {
    struct QueryCase {
        const char* name;
        std::string sql;
        std::vector<std::string> assignments;
    };
    // Built by length, since a std::string made from the literal "\0" would stop at the null and
    // be empty.
    const std::string nul(1, '\0');
    // A line holding just a null is dropped at the end of the text but kept as Chr$(0) between
    // other lines.
    const QueryCase cases[] = {
        {"TwoLines", "SELECT *\r\nFROM T\r\n", {"SQL = \"SELECT * \"", "SQL = SQL & \"FROM T \""}},
        {"NoFinalBreak", "SELECT 1", {"SQL = \"SELECT 1 \""}},
        {"Empty", "", {"SQL = \" \""}},
        {"EmptyLineInside",
         "SELECT *\r\nFROM T\r\n\r\nWHERE A = 1\r\n",
         {"SQL = \"SELECT * \"", "SQL = SQL & \"FROM T \"", "SQL = SQL & \" \"",
          "SQL = SQL & \"WHERE A = 1 \""}},
        {"FinalNulLine", "SELECT 1\r\n" + nul, {"SQL = \"SELECT 1 \""}},
        {"NulLineInside",
         "SELECT 1\r\n" + nul + "\r\nFROM T",
         {"SQL = \"SELECT 1 \"", "SQL = SQL & \"\" & Chr$(0) & \" \"", "SQL = SQL & \"FROM T \""}},
        {"QuotedConstant",
         "SELECT * FROM T WHERE A = \"x\";",
         {"SQL = \"SELECT * FROM T WHERE A = \"\"x\"\"; \""}},
        {"LoneBreaksStayInTheLine",
         "A\nB\rC",
         {"SQL = \"A\" & Chr$(10) & \"B\" & Chr$(13) & \"C \""}},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        Shop shop = ShopWith({}, {{"Q", 1, c.sql}});
        shop.tables.items.erase(shop.tables.items.begin(), shop.tables.items.begin() + 2);
        const GeneratedModule module = shop.Generate();
        std::vector<std::string> expected = {"Dim SQL As String", ""};
        expected.insert(expected.end(), c.assignments.begin(), c.assignments.end());
        expected.insert(expected.end(), {"", "AddQueryDef db, \"Q\", SQL", ""});
        const std::vector<std::string> lines = ModuleLines(module.bytes);
        // The search needs the expected lines to follow one another without a gap, so a surplus or
        // missing assignment fails even if the joined SQL were right.
        EXPECT_NE(std::search(lines.begin(), lines.end(), expected.begin(), expected.end()),
                  lines.end());
        ExpectModuleDescribes(module.bytes, shop.database, shop.tables);
    }
}

TEST(QueryTextTest, LongLinesAreSplitWithoutChangingTheText) {
    // The longest first line that fits: SQL = " (7), the text, the blank and the quote.
    const std::string fits(1023 - 9, 'a');
    struct LongCase {
        const char* name;
        std::string sql;
        // Zero means that no exact count is set; the test then asks just for more than 20.
        std::size_t assignments;
    };
    std::string mixed;
    for (int i = 0; i < 400; ++i)
        mixed += "WHERE \"x\"\t= 'Ł' OR ";
    // On a second line the opening SQL = SQL & " takes 13 columns, the blank and the closing quote
    // two more, so 1008 characters fill the 1023 and 1009 need a third assignment.
    const LongCase cases[] = {
        {"ExactlyAtTheLimit", fits, 1},
        {"OneBeyond", fits + "b", 2},
        {"BlankGoesOnTheLastPiece", fits + "\r\nB", 2},
        {"SecondLineAtTheLimit", "A\r\n" + std::string(1023 - 15, 'c'), 2},
        {"SecondLineOneBeyond", "A\r\n" + std::string(1023 - 14, 'c'), 3},
        {"QuotesAndSplices", mixed + "\r\n" + mixed, 0},
        // A doubled quote takes the last two columns; the plain run after it starts the next
        // line and fills lines of 1,009 characters after "SQL = SQL & \"", the last with the
        // line's blank.
        {"EscapeAtTheEdgeThenPlain", std::string(1023 - 10, 'a') + "\"" + std::string(2017, 'b'),
         3},
        {"PlainRunOneBeyond", std::string(1023 - 10, 'a') + "\"" + std::string(2018, 'b'), 4},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.name);
        Shop shop = ShopWith({}, {{"Long", 1, c.sql}});
        const GeneratedModule module = shop.Generate();
        ExpectModuleDescribes(module.bytes, shop.database, shop.tables);
        const ReadModule read = ReadModuleBytes(module.bytes);
        const auto count =
            std::count_if(read.lines.begin(), read.lines.end(),
                          [](const std::string& l) { return l.starts_with("SQL = "); });
        if (c.assignments != 0)
            EXPECT_EQ(count, static_cast<long>(c.assignments) + 2); // with Top Customers'
        else
            EXPECT_GT(count, 20);
    }
}

// Blanks, hyphens and underscores drop out of the names, and names that then differ only in case
// still clash, hence ORDERDETAILS_3. The long names agree up to the cut, at 40 characters with the
// prefix, and the number is added after it. The query Order_Details needs no number, as its prefix
// sets it apart from the table's function.
TEST(FunctionNamesTest, SameIdentifierGetsNumberedFunctions) {
    const std::string longA = "Customer Address History For The Northern Region A";
    const std::string longB = "Customer Address History For The Northern Region B";
    Shop shop =
        ShopWith({{"Order Details", {}, {}},
                  {"Order-Details", {}, {}},
                  {"ORDER DETAILS!", {}, {}},
                  {longA, {}, {}},
                  {longB, {}, {}}},
                 {{"Order Details Query", 1, "SELECT 1"}, {"Order_Details", 1, "SELECT 2"}});
    const GeneratedModule module = shop.Generate();
    const ReadModule read = ReadModuleBytes(module.bytes);
    const std::vector<std::string> expected = {
        "CTable_Customers",
        "CTable_OrderDetails",
        "CTable_OrderDetails_2",
        "CTable_ORDERDETAILS_3",
        "CTable_CustomerAddressHistoryForTheNorth",
        "CTable_CustomerAddressHistoryForTheNorth_2",
        "CQuery_TopCustomers",
        "CQuery_OrderDetailsQuery",
        "CQuery_OrderDetails",
    };
    // The calls run through the tables first and then the queries, although ShopWith puts the new
    // tables after the fixture's query in the list.
    EXPECT_EQ(read.chain, expected);
    // The name has to agree in all four places: the error jump needs its label, and without the
    // True assignment the function would return zero, which the caller's test against False takes
    // as failure.
    for (const std::string& function : expected) {
        SCOPED_TRACE(function);
        EXPECT_TRUE(
            HasLine(read.lines, "Private Function " + function + " (db as Database) As Integer"));
        EXPECT_TRUE(HasLine(read.lines, "On Error Goto " + function + "_Error"));
        EXPECT_TRUE(HasLine(read.lines, function + "_Error:"));
        EXPECT_TRUE(HasLine(read.lines, function + " = True"));
    }
    ExpectModuleDescribes(module.bytes, shop.database, shop.tables);
}

} // namespace
} // namespace vbgen::testing
