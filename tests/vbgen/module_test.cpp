// The generated module as a whole: the worked shop example byte for byte, and the
// behaviour of settings, selections, names and failures.
#include "module_reader.h"
#include "schema_check.h"
#include "shop_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

namespace vbgen::testing {
namespace {

// The expected files are taken to hold bare line feeds, and each one becomes CR LF here because
// the module uses CR LF. "A\nB" gives "A\r\nB", while a file checked out with CR LF would come
// back with a doubled CR and fail the comparison. A file that can't be opened gives an empty
// string, so the caller's comparison fails instead of an exception being thrown.
std::string ExpectedModule(const std::string& fileName) {
    std::ifstream in(std::string(CASTOREL_SOURCE_DIR) + "/tests/vbgen/expected/" + fileName,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string crlf;
    for (char c : text.str()) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// The module with its notice line (the third) replaced by the marker the expected files
// hold there.
std::string WithNoticeMarker(std::string bytes) {
    // The inner find gives the end of line one and the outer find the end of line two, so start is
    // the first byte of line three. In "A\r\nB\r\n' N\r\n" the breaks are at 1 and 4, start is 6
    // and end is 9, and the three bytes "' N" are replaced while their CR LF stays.
    const std::size_t start = bytes.find("\r\n", bytes.find("\r\n") + 2) + 2;
    const std::size_t end = bytes.find("\r\n", start);
    // The notice text is thrown away on the next line, so this checks first that a comment line
    // stands there. Without it, a module whose third line was something else would have that line
    // hidden behind the marker.
    EXPECT_EQ(bytes.substr(start, 2), "' ");
    return bytes.replace(start, end - start, "{NoticeLine}");
}

// Compares whole lines, so indentation counts, and the run must be unbroken: an extra line between
// two expected ones makes it fail. An empty run is found in any module that has lines, so a case
// with no run tests nothing but its absent texts.
bool HasRun(const std::vector<std::string>& lines, const std::vector<std::string>& run) {
    return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

// Used as the failure message of a case, to show the module that was searched.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The two settings have separate expected files, and a fresh Shop in each pass keeps the first
// setting from leaking into the second. The notice line is masked before comparing; all other
// bytes, line ends included, must match.
TEST(ModuleTest, ShopExampleIsWrittenExactly) {
    for (bool useDbcreateBas : {true, false}) {
        Shop shop;
        shop.settings.useDbcreateBas = useDbcreateBas;
        const GeneratedModule module = shop.Generate();
        EXPECT_FALSE(module.failure);
        EXPECT_EQ(WithNoticeMarker(module.bytes),
                  ExpectedModule(useDbcreateBas ? "shop_with_dbcreate.bas" : "shop_all_in_one.bas"))
            << "useDbcreateBas " << useDbcreateBas;
    }
}

// One row of the table below. The setup changes a default Shop in place before generation, so a
// row states just what differs from the shop example. The two lists are matched differently: run
// needs equal whole lines next to each other, absent looks for a substring anywhere in a line.
struct ModuleCase {
    const char* name;
    std::function<void(Shop&)> setup;
    std::vector<std::string> run;         // consecutive lines the module holds
    std::vector<std::string> absent = {}; // texts no line holds
};

// GoogleTest finds this by argument-dependent lookup and prints the case name; without it a
// failing case would be shown as raw bytes.
void PrintTo(const ModuleCase& c, std::ostream* os) {
    *os << c.name;
}

class ModuleCases : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(ModuleCases, ModuleHoldsTheLines) {
    const ModuleCase& c = GetParam();
    Shop shop;
    c.setup(shop);
    const GeneratedModule module = shop.Generate();
    // The streamed part is evaluated only when the check fails, which is when failure holds a
    // value, so the dereference never meets an empty optional.
    EXPECT_FALSE(module.failure) << *module.failure;
    const std::vector<std::string> lines = ModuleLines(module.bytes);
    EXPECT_TRUE(HasRun(lines, c.run)) << Joined(lines);
    for (const std::string& text : c.absent) {
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        })) << text;
    }
}

// Keeps the list and the database in step: the generator goes through the list and reads the
// definition by name. The name has to be copied into the list before the table is moved away.
void AddTable(Shop& shop, jet::TableDef table) {
    shop.tables.items.push_back({table.name, browser::kItemTable});
    shop.database.AddTable(std::move(table));
}

// Inside a run, a comma starts a new module line, while adjacent literals without a comma join
// into one. Dropping a comma between two expected lines therefore silently turns them into one
// line that is never found.
const ModuleCase kModuleCases[] = {
    {"PublicFunctions",
     [](Shop& s) {
         s.settings.privateFunctions = false;
         s.settings.useDbcreateBas = false;
     },
     {"Function CTable_Customers (db as Database) As Integer"},
     {"Private"}},
    {"PrivateAuxiliaryProcedures",
     [](Shop& s) { s.settings.useDbcreateBas = false; },
     {"' Appends a QueryDef 'QueryName' to a database",
      "Private Sub AddQueryDef (db As Database, ByVal QueryName As String, ByVal SQL As String)"},
     {"DBCREATE"}},
    {"DbcreateBasHasNoConstants",
     [](Shop&) {},
     {"Option Explicit", "' This function creates the whole database in the file"},
     {"Const ", "Sub Add"}},
    {"NothingSelected",
     [](Shop& s) {
         // The items stay in the list and just lose their mark, so the chain has no branch between
         // its opening "Exit Function" and "Else", and the function still ends in success.
         for (ListItem& item : s.tables.items)
             item.selected = false;
     },
     {"    Exit Function", "Else", "    Create_Database = True"},
     {"' Creates", "ElseIf"}},
    {"OnlyQuerySelected",
     [](Shop& s) { s.tables.items[0].selected = false; },
     {"    Exit Function", "ElseIf CQuery_TopCustomers(db) = False Then", "    ' Error", "Else"},
     {"CTable_"}},
    {"FunctionNamedAfterFile",
     [](Shop& s) {
         // The name comes from the path: folder and extension go, and so does the hyphen, which an
         // identifier can't hold. "C:\DATA\MY-DB.MDB" becomes MYDB, placed between "Create_" and
         // "_Database".
         s.Reopen("C:\\DATA\\MY-DB.MDB", 1033);
         s.settings.createFnameDatabase = true;
     },
     {"' Usage: Call function Create_MYDB_Database(\"filename.mdb\") from your application"}},
    {"FunctionNamedAfterLinuxPath",
     [](Shop& s) {
         // The folder has a dot of its own, so cutting at the first dot of the path would give the
         // wrong name. The forward slashes must separate folders just as backslashes do.
         s.Reopen("/home/ann/sales.2/MY-DB.mdb", 1033);
         s.settings.createFnameDatabase = true;
     },
     {"Function Create_MYDB_Database (ByVal DatabaseName as String) As Integer"}},
    {"DatabaseTextWithoutPlaceholder",
     [](Shop& s) { s.settings.databaseErrorText = "No database today"; },
     {"    MsgBox Error, 48, \"No database today\""}},
    {"DatabaseTextWithTwoPlaceholders",
     [](Shop& s) { s.settings.databaseErrorText = "%n: cannot create %n"; },
     {"    MsgBox Error, 48, \"\" & DatabaseName & \": cannot create \" & DatabaseName & \"\""}},
    {"TableTextWithoutPlaceholder",
     [](Shop& s) { s.settings.tableErrorText = "Table failed"; },
     {"CTable_Customers_Error:", "MsgBox Error, 48, \"Table failed\""}},
    {"QueryTextWithTwoPlaceholders",
     [](Shop& s) { s.settings.queryErrorText = "%n (%n)"; },
     {"MsgBox Error, 48, \"Top Customers (Top Customers)\""}},
    {"DefaultValueWithQuotes",
     [](Shop& s) {
         // Quotes inside a Visual Basic literal are doubled. The rule <> "" holds two quotes,
         // which become four, and the closing quote makes five in a row at the end of the
         // argument.
         AddTable(s,
                  {"Towns", {TextField("Country", 20, "=\"NL\"", "<> \"\"", "Say \"where\"")}, {}});
     },
     {"AddField td, \"Country\", dbText, 20, False, False, \"=\"\"NL\"\"\", \"<> \"\"\"\"\", "
      "\"Say \"\"where\"\"\""}},
    {"BinaryFieldType",
     [](Shop& s) {
         AddTable(s, {"Blobs", {MakeField("Raw", jet::kBinary, 16)}, {}});
     },
     {"AddField td, \"Raw\", dbBinary, 16, False, False, , , \"\""}},
    {"CalculatedFieldCommentedAboveItsAddField",
     [](Shop& s) {
         // The expression can't be passed through AddField, so it is kept as a comment directly
         // above a plain field of the same type and size.
         jet::Field total = MakeField("Total", jet::kDouble, 8);
         total.expression = "[Price]*[Qty]";
         AddTable(s, {"Lines", {MakeField("Price", jet::kDouble, 8), total}, {}});
     },
     {"AddField td, \"Price\", dbDouble, 8, False, False, , , \"\"",
      "' Total is calculated: [Price]*[Qty]",
      "AddField td, \"Total\", dbDouble, 8, False, False, , , \"\""}},
    {"CommentEndingInAContinuationDoesNotSwallowTheNextLine",
     [](Shop& s) {
         // A space and underscore at the end of a line continue it in Visual Basic, even in a
         // comment, and the AddField line below would become part of that comment. The expected
         // full stop after the underscore prevents this.
         jet::Field calc = MakeField("Calc", jet::kText, 255);
         calc.expression = "[Title] & 1 _";
         AddTable(s, {"Books", {calc}, {}});
     },
     {"' Calc is calculated: [Title] & 1 _.",
      "AddField td, \"Calc\", dbText, 255, False, False, , , \"\""}},
    {"LongNameCutInIdentifiersOnly",
     [](Shop& s) {
         // Without its spaces the name is cut to 33 letters, which with "CTable_" makes a function
         // name of 40 characters. "_Error" is added after the cut, so the label is longer. The
         // comment and td.Name keep the full name, since the created table must not be renamed.
         AddTable(s, {"Quarterly Sales Figures By Region And Product Line", {}, {}});
     },
     {"' Creates a table called 'Quarterly Sales Figures By Region And Product Line'",
      "Private Function CTable_QuarterlySalesFiguresByRegionAndP (db as Database) As Integer", "",
      "On Error Goto CTable_QuarterlySalesFiguresByRegionAndP_Error", "Dim td as New TableDef",
      "td.Name = \"Quarterly Sales Figures By Region And Product Line\""}},
    {"LongNameWholeInMessage",
     [](Shop& s) {
         AddTable(s, {"Quarterly Sales Figures By Region And Product Line", {}, {}});
     },
     {"CTable_QuarterlySalesFiguresByRegionAndP_Error:",
      "MsgBox Error, 48, \"Could not create table 'Quarterly Sales Figures By Region And "
      "Product Line'\""}},
    {"PunctuationDroppedFromIdentifier",
     [](Shop& s) {
         AddTable(s, {"Order Details", {}, {}});
     },
     {"' Creates a table called 'Order Details'",
      "Private Function CTable_OrderDetails (db as Database) As Integer"}},
    {"NoSelectedFieldOrIndex",
     [](Shop& s) {
         // The assignment comes first because it replaces the whole selection; a Remember made
         // earlier would be lost. Item 0 is Customers, and its two fields and its index are then
         // switched off by position. The table is still created and appended, with blank lines
         // where the fields and indexes would be.
         s.selection = s.tables.AllSelected();
         s.selection->fields.Remember(0, 0, false);
         s.selection->fields.Remember(0, 1, false);
         s.selection->indexes.Remember(0, 0, false);
     },
     {"Dim td as New TableDef", "td.Name = \"Customers\"", "", "", "", "db.TableDefs.Append td"}},
    {"DeselectedFieldLeftOut",
     [](Shop& s) {
         s.selection = s.tables.AllSelected();
         s.selection->fields.Remember(0, 0, false);
     },
     {"td.Name = \"Customers\"", "", "AddField td, \"Name\", dbText, 40, True, False, , , \"\"",
      ""}},
    {"DeselectedIndexOnlyLeavesTheIndexOut",
     [](Shop& s) {
         s.selection = s.tables.AllSelected();
         s.selection->indexes.Remember(0, 0, false);
     },
     {"AddField td, \"CustID\", dbCounter, 4, False, False, , , \"\"",
      "AddField td, \"Name\", dbText, 40, True, False, , , \"\""},
     {"AddIndex td, \"PrimaryKey\""}},
    {"DeselectedFieldKeepsTheIndex",
     [](Shop& s) {
         // Field 1 is Name, which the primary key on CustID doesn't use, so the index must survive
         // the loss of the field.
         s.selection = s.tables.AllSelected();
         s.selection->fields.Remember(0, 1, false);
     },
     {"AddIndex td, \"PrimaryKey\", \"+CustID\", idxPrimary, idxUnique"},
     {"\"Name\""}},
    {"ForeignKeyAsComment",
     [](Shop& s) {
         // The last argument marks the index as belonging to a relationship. Such an index is
         // reported in a comment and gets no AddIndex call, and the absent text checks the second
         // half of that.
         AddTable(s, {"Orders",
                      {MakeField("CustID", jet::kLong, 4)},
                      {MakeIndex("CustomersOrders", "+CustID", false, false, true)}});
     },
     {"", "' Foreign key CustomersOrders [+CustID] not generated", ""},
     {"AddIndex td, \"CustomersOrders\""}},
    {"IndexFlags",
     [](Shop& s) {
         // The two indexes differ in the last flag alone, which shows that it drives idxUnique and
         // not idxPrimary. The field list goes through unchanged, with its signs and semicolon.
         AddTable(s, {"People",
                      {},
                      {MakeIndex("ByName", "+Last;-First", false, false),
                       MakeIndex("ByMail", "+Mail", false, true)}});
     },
     {"AddIndex td, \"ByName\", \"+Last;-First\", idxNonPrimary, idxNonUnique",
      "AddIndex td, \"ByMail\", \"+Mail\", idxNonPrimary, idxUnique"}},
};

// GoogleTest accepts letters, digits and underscores in these suffixes and needs them to be
// unique, so a new case name must follow both rules.
INSTANTIATE_TEST_SUITE_P(Cases, ModuleCases, ::testing::ValuesIn(kModuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// In two places the attributes choose the name as well as the type: kLong gives dbLong with 1 but
// dbCounter with 17, and kText gives dbText with 2 but dbFixedText with 1. The last three rows
// have no name and must still get an AddField line, with the marker in place of a constant.
TEST(ModuleTest, FieldTypeNames) {
    struct TypeCase {
        int16_t type;
        int32_t attributes;
        const char* text;
    };
    const TypeCase cases[] = {
        {jet::kBoolean, 1, "dbBoolean"},
        {jet::kByte, 1, "dbByte"},
        {jet::kInteger, 1, "dbInteger"},
        {jet::kLong, 1, "dbLong"},
        {jet::kLong, 17, "dbCounter"},
        {jet::kCurrency, 1, "dbCurrency"},
        {jet::kSingle, 1, "dbSingle"},
        {jet::kDouble, 1, "dbDouble"},
        {jet::kDate, 1, "dbDate"},
        {jet::kBinary, 2, "dbBinary"},
        {jet::kText, 2, "dbText"},
        {jet::kText, 1, "dbFixedText"},
        {jet::kLongBinary, 2, "dbLongBinary"},
        {jet::kMemo, 2, "dbMemo"},
        {jet::kGuid, 1, "dbGUID"},
        {jet::kBigInt, 1, "dbBigInt"},
        {jet::kVarBinary, 2, "dbVarBinary"},
        {jet::kChar, 1, "dbChar"},
        {jet::kNumeric, 1, "dbNumeric"},
        {jet::kDecimal, 1, "dbDecimal"},
        {jet::kFloat, 1, "dbFloat"},
        {jet::kTime, 1, "dbTime"},
        {jet::kTimeStamp, 1, "dbTimeStamp"},
        {jet::kAttachment, 1, "dbAttachment"},
        {jet::kComplexByte, 1, "dbComplexByte"},
        {jet::kComplexInteger, 1, "dbComplexInteger"},
        {jet::kComplexLong, 1, "dbComplexLong"},
        {jet::kComplexSingle, 1, "dbComplexSingle"},
        {jet::kComplexDouble, 1, "dbComplexDouble"},
        {jet::kComplexGuid, 1, "dbComplexGUID"},
        {jet::kComplexDecimal, 1, "dbComplexDecimal"},
        {jet::kComplexText, 1, "dbComplexText"},
        {jet::kDateTimeExtended, 1, "<Unknown Field Type>"},
        {13, 1, "<Unknown Field Type>"},
        {110, 1, "<Unknown Field Type>"},
    };
    Shop shop;
    jet::TableDef table{"AllTypes", {}, {}};
    // The fields share one name, so results are matched to cases by position. That works because
    // the table is added last, which makes it objects.back(), and because the size is asserted
    // before indexing.
    for (const TypeCase& c : cases)
        table.fields.push_back(MakeField("F", c.type, 0, c.attributes));
    AddTable(shop, table);
    const ReadModule module = ReadModuleBytes(shop.Generate().bytes);
    const ReadObject& read = module.objects.back();
    ASSERT_EQ(read.fields.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(read.fields[i].type, cases[i].text) << "type " << cases[i].type;
}

TEST(ModuleTest, LanguageConstantFollowsCollatingOrder) {
    // The last entry is 0x413 + 1 = 1044, next to Dutch at 1043: a neighbouring number must fall
    // back to the general constant, so the match is on exact values and not on a range.
    const std::pair<int32_t, std::string> cases[] = {
        {1033, "dbLangGeneral"},      {1034, "dbLangGeneral"}, {1043, "dbLangDutch"},
        {1053, "dbLangSwedFin"},      {1030, "dbLangNorwdan"}, {1039, "dbLangIcelandic"},
        {0x413 + 1, "dbLangGeneral"},
    };
    for (const auto& [order, constant] : cases) {
        Shop shop;
        shop.Reopen("C:\\DATA\\SHOP.MDB", order);
        const std::vector<std::string> lines = ModuleLines(shop.Generate().bytes);
        EXPECT_TRUE(
            HasRun(lines, {"Set db = WorkSpaces(0).CreateDatabase(DatabaseName, " + constant + ")",
                           "' You could replace the above " + constant + " with:"}))
            << order;
    }
}

// Two orders are at work. The functions are written in list order, here the query first, while the
// chain of calls puts tables before queries whatever the list says.
TEST(ModuleTest, ListOrderForFunctionsTablesFirstInChain) {
    Shop shop;
    shop.tables.items = {{"Top Customers", browser::kItemQuery},
                         {"Customers", browser::kItemTable}};
    const ReadModule module = ReadModuleBytes(shop.Generate().bytes);
    EXPECT_EQ(module.chain, (std::vector<std::string>{"CTable_Customers", "CQuery_TopCustomers"}));
    ASSERT_EQ(module.objects.size(), 2u);
    EXPECT_EQ(module.objects[0].function, "CQuery_TopCustomers");
    EXPECT_EQ(module.objects[1].function, "CTable_Customers");
}

TEST(ModuleTest, ItemDataIsReadAsSixteenBits) {
    Shop shop;
    // Read at full width this is 65536, not zero, and Customers would be taken for a query, giving
    // a CQuery_ name in the chain.
    shop.tables.items[0].itemData = 0x10000; // 0 in 16 bits: a table
    shop.tables.items[1].itemData = 1;       // anything else: a stored query
    const ReadModule module = ReadModuleBytes(shop.Generate().bytes);
    EXPECT_EQ(module.chain, (std::vector<std::string>{"CTable_Customers", "CQuery_TopCustomers"}));
}

// A failing read doesn't stop the generation: the function is cut where the read happened and the
// next object follows. When two objects fail, the later message is the one reported, "second" in
// the last case.
TEST(ModuleTest, FailureCutsOnlyThatObjectsFunction) {
    struct FailureCase {
        std::vector<std::pair<std::string, std::string>> failures; // object, message
        std::string reported;
    };
    const FailureCase cases[] = {
        {{{"Customers", "Table 'Customers' is damaged."}}, "Table 'Customers' is damaged."},
        {{{"Top Customers", "Query unreadable."}}, "Query unreadable."},
        {{{"Customers", "first"}, {"Top Customers", "second"}}, "second"},
    };
    for (const FailureCase& c : cases) {
        Shop shop;
        // Placed after both objects that can fail, so there is always a following function to show
        // that writing went on, and a following comment for the check on trap[1].
        shop.tables.items.push_back({"Later", browser::kItemTable});
        shop.database.AddTable({"Later", {MakeField("X", jet::kByte, 1)}, {}});
        for (const auto& [object, message] : c.failures)
            shop.database.FailOn(object, message);
        const GeneratedModule module = shop.Generate();
        // Asserted, not expected, because the next line dereferences it.
        ASSERT_TRUE(module.failure);
        EXPECT_EQ(*module.failure, c.reported);
        const std::vector<std::string> lines = ModuleLines(module.bytes);
        for (const auto& [object, message] : c.failures) {
            const std::string function =
                object == "Customers" ? "CTable_Customers" : "CQuery_TopCustomers";
            // Cut right after the error trap: the next object's comment follows.
            const auto trap =
                std::find(lines.begin(), lines.end(), "On Error Goto " + function + "_Error");
            ASSERT_NE(trap, lines.end()) << object;
            ASSERT_NE(trap + 1, lines.end());
            EXPECT_TRUE(trap[1].starts_with("' Creates a ")) << trap[1];
            // The cut function never sets its result to True, so calling it would report failure
            // to the chain.
            EXPECT_FALSE(HasRun(lines, {function + " = True"})) << object;
        }
        // The chain is whole, and the object after the failure is written in full.
        EXPECT_TRUE(HasRun(lines, {"ElseIf CTable_Later(db) = False Then"}));
        EXPECT_TRUE(HasRun(lines, {"AddField td, \"X\", dbByte, 1, False, False, , , \"\"", "", "",
                                   "db.TableDefs.Append td"}));
        // The end of the module must be intact too, with the last function closed and an empty
        // entry after it.
        EXPECT_EQ(lines.back(), "");
        EXPECT_EQ(lines[lines.size() - 2], "End Function");
    }
}

// The database hears of every object the module reads, in the order of reading (list order),
// before the first read; unselected objects are neither named nor read.
TEST(ModuleTest, DatabaseIsToldWhatWillBeReadAndInWhichOrder) {
    // Records the announced plan and the actual reads separately, so that the two can be compared
    // with the same expected list. The overrides call the base class by qualified name, which
    // still supplies the data and avoids calling themselves.
    struct RecordingDatabase : jet::MemoryDatabase {
        using jet::MemoryDatabase::MemoryDatabase;
        void WillRead(std::vector<jet::ObjectRef> objects) override {
            plans.push_back(std::move(objects));
        }
        jet::TableDef TableDefs(const std::string& name) override {
            Read({name, false});
            return jet::MemoryDatabase::TableDefs(name);
        }
        jet::QueryDef OpenQueryDef(const std::string& name) override {
            Read({name, true});
            return jet::MemoryDatabase::OpenQueryDef(name);
        }
        jet::QueryDef QueryText(const std::string& name) override {
            Read({name, true, "", true});
            // Goes to the base OpenQueryDef and not to the override above, which would record a
            // second read of the same query, this time with its rows.
            return jet::MemoryDatabase::OpenQueryDef(name);
        }
        void Read(jet::ObjectRef object) {
            // The count is 0 if a read comes before the plan and 2 if a second plan has been
            // announced by then, and both fail.
            EXPECT_EQ(plans.size(), 1u) << "read before the plan: " << object.name;
            reads.push_back(std::move(object));
        }
        std::vector<std::vector<jet::ObjectRef>> plans;
        std::vector<jet::ObjectRef> reads;
    };
    RecordingDatabase database("C:\\DATA\\SHOP.MDB", 1033);
    database.AddTable(CustomersTable());
    database.AddQuery(TopCustomersQuery());
    database.AddTable({"Later", {MakeField("X", jet::kByte, 1)}, {}});
    database.AddTable({"Skipped", {MakeField("Y", jet::kByte, 1)}, {}});
    // The query stands first here although the tables were added to the database around it and the
    // chain would call it last. The expected order can therefore come from the list alone. The
    // third value, false, leaves Skipped out even though AllSelected is used below.
    const VectorTableList tables({{"Top Customers", browser::kItemQuery},
                                  {"Skipped", browser::kItemTable, false},
                                  {"Customers", browser::kItemTable},
                                  {"Later", browser::kItemTable}});
    const browser::Selection selection = tables.AllSelected();
    const GeneratedModule module =
        GenerateModule({database, tables, selection, settings::GenerationSettings{}, "3/15/96"});
    EXPECT_FALSE(module.failure);
    // A query's function needs only its text, so the query is asked for without its rows.
    const std::vector<jet::ObjectRef> expected = {
        {"Top Customers", true, "", true}, {"Customers", false}, {"Later", false}};
    ASSERT_EQ(database.plans.size(), 1u);
    EXPECT_EQ(database.plans[0], expected);
    EXPECT_EQ(database.reads, expected);
}

TEST(ModuleTest, ModuleDescribesTheSchema) {
    for (bool useDbcreateBas : {true, false}) {
        Shop shop;
        shop.settings.useDbcreateBas = useDbcreateBas;
        // Reads the module back and compares it with the database and the list, so it checks the
        // meaning without the expected files.
        ExpectModuleDescribes(shop.Generate().bytes, shop.database, shop.tables);
    }
}

} // namespace
} // namespace vbgen::testing
