// The engine over the real files of the shared corpus: pinned values established outside
// this code, and every file read without a crash.
#include "jet/host/open_database.h"
#include "jet/model/schema_json.h"
#include "jet/model/system_object.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

// Fixture for tests that need the shared corpus. A skip raised in SetUp keeps the test body from
// running, so a checkout without the files reports skipped tests instead of failures. The helpers
// are static and hold no state: each test opens its own database.
class Corpus : public testing::Test {
protected:
    void SetUp() override {
        if (!jettest::HaveCorpus())
            GTEST_SKIP() << "corpus not present";
    }
    static std::unique_ptr<jet::Database> Open(const std::string& relative) {
        return jet::OpenDatabase((jettest::CorpusDir() / relative).string());
    }
    // Returns a reference into t.fields, so the TableDef must outlive it. Tests keep the table in
    // a local variable, or copy the field within the same statement. The name must match exactly,
    // case included.
    static const jet::Field& FieldOf(const jet::TableDef& t, const std::string& name) {
        auto it = std::find_if(t.fields.begin(), t.fields.end(),
                               [&](const jet::Field& f) { return f.name == name; });
        // There is no field to refer to here, so a missing name throws; GoogleTest reports the
        // exception as a failure of the running test, and the later checks never touch an end
        // iterator.
        if (it == t.fields.end())
            throw std::runtime_error("no field " + name);
        return *it;
    }
    // Keeps the order of t.fields without sorting, which the column order test relies on.
    static std::vector<std::string> FieldNames(const jet::TableDef& t) {
        std::vector<std::string> names;
        for (const auto& f : t.fields)
            names.push_back(f.name);
        return names;
    }
};

TEST_F(Corpus, NorthwindProducts) {
    auto db = Open("mdbtestdata/nwind.mdb");
    EXPECT_EQ(db->CollatingOrder(), 1033);
    auto products = db->TableDefs("Products");
    const auto& id = FieldOf(products, "ProductID");
    EXPECT_EQ(id.type, jet::kLong);
    EXPECT_EQ(id.attributes, 17);
    const auto& name = FieldOf(products, "ProductName");
    EXPECT_EQ(name.type, jet::kText);
    EXPECT_EQ(name.size, 40);
    EXPECT_TRUE(name.required);
    const auto& price = FieldOf(products, "UnitPrice");
    EXPECT_EQ(price.type, jet::kCurrency);
    EXPECT_EQ(price.defaultValue, "0");
    EXPECT_EQ(price.validationRule, ">=0");
    EXPECT_EQ(price.validationText, "You must enter a positive number.");
    const auto& discontinued = FieldOf(products, "Discontinued");
    EXPECT_EQ(discontinued.type, jet::kBoolean);
    EXPECT_EQ(discontinued.size, 1);
    // Default values are compared as expression text, not as results: this one keeps its leading
    // equals sign, while UnitPrice's "0" has none.
    EXPECT_EQ(discontinued.defaultValue, "=No");

    std::vector<std::string> indexes;
    for (const auto& index : products.indexes)
        indexes.push_back(index.name);
    // The list is in name order, and the checks below index into it: position 0 is the
    // relationship's index CategoriesProducts and position 2 is PrimaryKey. A change in sorting
    // would break those checks as well as this one.
    EXPECT_EQ(indexes,
              (std::vector<std::string>{"CategoriesProducts", "CategoryID", "PrimaryKey",
                                        "ProductName", "SupplierID", "SuppliersProducts"}));
    EXPECT_EQ(jet::IndexFieldsText(products.indexes[0].columns), "+CategoryID");
    EXPECT_TRUE(products.indexes[0].foreign);
    EXPECT_EQ(jet::IndexFieldsText(products.indexes[2].columns), "+ProductID");
    EXPECT_TRUE(products.indexes[2].primary && products.indexes[2].unique &&
                products.indexes[2].required);

    auto suppliers = db->TableDefs("Suppliers");
    EXPECT_EQ(FieldOf(suppliers, "HomePage").attributes, 2 + 32768);
}

// Jet 4 text takes two bytes per character in a column's stored length, so a 50-character column
// is recorded as 100 bytes and has to be halved before it is reported.
TEST_F(Corpus, TextSizesAreCharacters) {
    auto db = Open("jackcess/V2000/testV2000.mdb");
    auto table = db->TableDefs("Table1");
    EXPECT_EQ(FieldOf(table, "A").type, jet::kText);
    EXPECT_EQ(FieldOf(table, "A").size, 50);
}

TEST_F(Corpus, FieldsInTheDefinitionsOrder) {
    auto db = Open("mdb-reader/V2016/withinsertedcol.accdb");
    // Neither sorted by name nor numbered in sequence: sorting the fields would give col1, col2,
    // col3 and fail here.
    EXPECT_EQ(FieldNames(db->TableDefs("Table1")),
              (std::vector<std::string>{"col1", "col3", "col2"}));
}

TEST_F(Corpus, IndexesThroughTheirPhysicalEntry) {
    auto db = Open("jackcess/V2000/testIndexPropertiesV2000.mdb");
    auto table = db->TableDefs("TableIgnoreNulls2");
    // Fatal on purpose, because the subscripts below would read past the end of a shorter list.
    ASSERT_EQ(table.indexes.size(), 2u);
    // The initialisers are positional and the five trailing flags are all bools, so swapping
    // members of jet::Index would still compile while changing what these rows claim. DataIndex
    // sets only the fourth flag; PrimaryKey sets the first three.
    EXPECT_EQ(
        table.indexes[0],
        (jet::Index{
            "DataIndex", {{"data1", false}, {"data2", false}}, false, false, false, true, false}));
    EXPECT_EQ(table.indexes[1],
              (jet::Index{"PrimaryKey", {{"row", false}}, true, true, true, false, false}));
}

TEST_F(Corpus, RelationshipIndexes) {
    auto db = Open("npm-mdb/fruit.mdb");
    auto salad = db->TableDefs("Fruit Salad");
    ASSERT_EQ(salad.indexes.size(), 3u);
    // The relationship's index belongs to the referencing table, Fruit Salad, where it is marked
    // foreign. The Fruit side must not show a counterpart, which the name list further down
    // checks.
    EXPECT_EQ(salad.indexes[0].name, "FruitFruit Salad");
    EXPECT_EQ(jet::IndexFieldsText(salad.indexes[0].columns), "+Fruit");
    EXPECT_TRUE(salad.indexes[0].foreign);
    auto fruit = db->TableDefs("Fruit");
    std::vector<std::string> names;
    for (const auto& index : fruit.indexes)
        names.push_back(index.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Fruit", "PrimaryKey"})); // no ".rC".."rF"
    // ListTables returns queries next to tables, including hidden ones such as "~sq_fFruit". It
    // does not filter them, so callers have to ask IsSystemObject which rows to leave out.
    auto listing = db->ListTables();
    auto query = std::find_if(listing.begin(), listing.end(),
                              [](const auto& r) { return r.name == "In Fruit Salad"; });
    ASSERT_NE(query, listing.end());
    EXPECT_EQ(query->tableType, jet::kTableTypeQuery);
    EXPECT_FALSE(jet::IsSystemObject(*query));
    auto hidden = std::find_if(listing.begin(), listing.end(),
                               [](const auto& r) { return r.name == "~sq_fFruit"; });
    ASSERT_NE(hidden, listing.end());
    EXPECT_TRUE(jet::IsSystemObject(*hidden));
}

// Northwind's seven relationships as MSysRelationships holds them, ordered by name.
TEST_F(Corpus, NorthwindRelationships) {
    auto db = Open("statdata-northwind/Northwind.mdb");
    const std::vector<jet::Relationship> relationships = db->Relationships();
    std::vector<std::string> names;
    for (const jet::Relationship& r : relationships)
        names.push_back(r.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"CategoriesProducts", "CustomersOrders", "EmployeesOrders",
                                        "OrdersOrder Details", "ProductsOrder Details",
                                        "ShippersOrders", "SuppliersProducts"}));
    ASSERT_EQ(relationships.size(), 7u);
    // The referencing table comes first, then the referenced one, and the two column lists follow
    // the same order. ShippersOrders below shows it best, since its columns differ: Orders.ShipVia
    // points to Shippers.ShipperID.
    EXPECT_EQ(relationships[1], (jet::Relationship{"CustomersOrders",
                                                   "Orders",
                                                   "Customers",
                                                   {"CustomerID"},
                                                   {"CustomerID"},
                                                   jet::kRelationUpdateCascade}));
    EXPECT_EQ(relationships[3], (jet::Relationship{"OrdersOrder Details",
                                                   "Order Details",
                                                   "Orders",
                                                   {"OrderID"},
                                                   {"OrderID"},
                                                   jet::kRelationDeleteCascade}));
    EXPECT_EQ(
        relationships[5],
        (jet::Relationship{"ShippersOrders", "Orders", "Shippers", {"ShipVia"}, {"ShipperID"}, 0}));
    // Attributes of 0 mean no cascades, yet the relationship still counts as enforced.
    EXPECT_TRUE(relationships[5].enforced());
}

// Calculated columns report the size of their result type (the stored length counts the
// value's header), and their expression; multi-valued columns the type of their values.
TEST_F(Corpus, CalculatedAndMultiValuedFields) {
    // One expected field per row. An empty expression stands for a column that is not calculated,
    // such as Salary, which sits in the same table as the calculated columns built on it.
    struct Case {
        const char* file;
        const char* table;
        const char* field;
        int16_t type;
        int32_t size;
        const char* expression;
    };
    // Yes/no results come back as kInteger with size 2, not kBoolean, as IsRich and BoolTest show.
    // For LastFirst, halving the 509 stored bytes and dropping the odd one gives the expected 254
    // characters.
    const Case cases[] = {
        {"jackcess/V2010/calcFieldTestV2010.accdb", "Table1", "LastFirstLen", jet::kLong, 4,
         "Len([LastFirst])"},
        {"jackcess/V2010/calcFieldTestV2010.accdb", "Table1", "MonthlySalary", jet::kDouble, 8,
         "[Salary]/12"},
        {"jackcess/V2010/calcFieldTestV2010.accdb", "Table1", "WeeklySalary", jet::kDouble, 8,
         "[Salary]/52"},
        {"jackcess/V2010/calcFieldTestV2010.accdb", "Table1", "SalaryTest", jet::kCurrency, 8,
         "[Salary]"},
        {"jackcess/V2010/calcFieldTestV2010.accdb", "Table1", "IsRich", jet::kInteger, 2,
         "[Salary]>100000"},
        {"jackcess/V2010/calcFieldTestV2010.accdb", "Table1", "BoolTest", jet::kInteger, 2, "True"},
        // Stored in 509 bytes; DAO counts characters.
        {"jackcess/V2010/calcFieldTestV2010.accdb", "Table1", "LastFirst", jet::kText, 254,
         "[LastName] & \", \" & [FirstName]"},
        {"jackcess/V2010/calcFieldTestV2010.accdb", "Table1", "Salary", jet::kCurrency, 8, ""},
        {"jackcess/V2019/extDateTestV2019.accdb", "Table1", "DateNormalCalc", jet::kDate, 8,
         "[DateNormal]"},
        {"ucanaccess/calculatedField.accdb", "products", "%markup", jet::kDouble, 8,
         "([retail]/[wholesale]-1)*100"},
        {"jackcess/V2007/complexDataTestV2007.accdb", "Table1", "multi-value-data",
         jet::kComplexText, 4, ""},
        {"jackcess/V2007/complexDataTestV2007.accdb", "Table1", "attach-data", jet::kAttachment, 4,
         ""},
        {"ucanaccess/complex.accdb", "t_complex", "multi-value-data", jet::kComplexText, 4, ""},
        {"jackcess/V2007/unsupportedFieldsTestV2007.accdb", "Test", "UnknownComplex",
         jet::kComplexText, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.table + "." + c.field);
        // The field is copied, not bound by reference: the database and the table definition are
        // temporaries that are gone once this statement ends. Each row therefore opens its file
        // afresh.
        const jet::Field field = FieldOf(Open(c.file)->TableDefs(c.table), c.field);
        EXPECT_EQ(field.type, c.type);
        EXPECT_EQ(field.size, c.size);
        EXPECT_EQ(field.expression, c.expression);
    }
}

// An ODBC link whose definition Access keeps in the file is read like a local table.
TEST_F(Corpus, OdbcLinkWithAStoredDefinition) {
    // The database is a temporary closed at the end of this statement, so everything checked below
    // has to live in the table definition itself.
    auto ordrar = Open("jackcess/V2007/odbcLinkerTestV2007.accdb")->TableDefs("Ordrar");
    EXPECT_EQ(ordrar.fields.size(), 20u);
    EXPECT_EQ(FieldNames(ordrar)[0], "ID");
    std::vector<std::string> indexes;
    for (const auto& index : ordrar.indexes)
        indexes.push_back(index.name);
    // The order ignores case: by plain byte values "aaaaaOrdrar_PK" would come last, after the
    // names in capitals. Here it comes first, which is why the primary key is looked for at
    // position 0.
    EXPECT_EQ(indexes, (std::vector<std::string>{"aaaaaOrdrar_PK", "KunderOrdrar", "OrdrarNamn",
                                                 "StatusOrdrar", "TeknikerOrdrar"}));
    EXPECT_TRUE(ordrar.indexes[0].primary);
    EXPECT_EQ(jet::IndexFieldsText(ordrar.indexes[0].columns), "+ID");
}

// Without a stored definition the link says where it lives, and never its password.
TEST_F(Corpus, OdbcLinkWithoutADefinitionSaysWhereItLives) {
    std::string pattern = (fs::temp_directory_path() / "castorel-odbc-XXXXXX").string();
    // mkdtemp replaces the X's inside the string's own buffer, so from here on pattern holds the
    // real directory name. The test works on a copy in there because the corpus files must stay
    // unchanged.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    fs::path copy = fs::path(pattern) / "odbc.accdb";
    fs::copy_file(jettest::CorpusDir() / "jackcess/V2007/odbcLinkerTestV2007.accdb", copy);
    {
        // Page 127 holds Ordrar's definition; make it an empty data page.
        std::fstream file(copy, std::ios::binary | std::ios::in | std::ios::out);
        // With 4096-byte pages, page 127 starts at byte 520192. Opening for both input and output
        // keeps the rest of the file, where output alone would empty it. The enclosing block
        // closes the stream, so the byte is on its way to the file before the engine opens it.
        file.seekp(127 * 4096);
        file.put('\x01');
    }
    try {
        jet::OpenDatabase(copy.string())->TableDefs("Ordrar");
        // Reached only if nothing was thrown. An exception of another type is not caught below and
        // fails the test as well.
        ADD_FAILURE() << "an ODBC link without a definition was read";
    } catch (const jet::EngineError& error) {
        // The whole message is compared, so any further part of the connect string leaking into it
        // would fail the test.
        EXPECT_STREQ(error.what(), "The table 'Ordrar' is linked to the ODBC data source "
                                   "'Magnapinna'; its definition cannot be read.");
    }
    // Runs after either outcome above, when the temporary database is already destroyed.
    fs::remove_all(pattern);
}

// Linked tables list DAO's TableDef.Attributes, not the catalogue's link bits.
TEST_F(Corpus, LinkedTablesListDaosAttributes) {
    struct Case {
        const char* file;
        const char* table;
        uint32_t attributes;
    };
    // Lokal is the contrast: a table from the same file as Ordrar whose expected value includes
    // none of the link constants.
    const Case cases[] = {
        {"ucanaccess/linked.mdb", "Table1", jet::kAttachedTable},
        {"ucanaccess/linked.mdb", "table2", jet::kAttachedTable},
        {"jackcess/V2007/linkerTestV2007.accdb", "Table2", jet::kAttachedTable},
        // Its connect string keeps the password (PWD=...).
        {"jackcess/V2007/odbcLinkerTestV2007.accdb", "Ordrar",
         jet::kAttachedOdbc | jet::kAttachSavePassword},
        {"jackcess/V2007/odbcLinkerTestV2007.accdb", "Lokal", 8},
    };
    for (const Case& c : cases) {
        auto listing = Open(c.file)->ListTables();
        auto row = std::find_if(listing.begin(), listing.end(),
                                [&](const auto& r) { return r.name == c.table; });
        ASSERT_NE(row, listing.end()) << c.table;
        // The cast makes both sides unsigned, matching the type of the expected value in Case.
        EXPECT_EQ(static_cast<uint32_t>(row->attributes), c.attributes) << c.file << " " << c.table;
        EXPECT_FALSE(jet::IsSystemObject(*row)) << c.table;
    }
}

// Every file either opens and reads, or fails with a message; none crashes, and none is
// changed by being read.
TEST_F(Corpus, EveryFileReadsWithoutChangingIt) {
    int opened = 0;
    for (const auto& entry : fs::recursive_directory_iterator(jettest::CorpusDir())) {
        // Markdown notes lie among the corpus files and are not databases. Anything else is tried,
        // whatever its extension.
        if (!entry.is_regular_file() || entry.path().extension() == ".md")
            continue;
        SCOPED_TRACE(entry.path().string());
        // Time and contents are both recorded before the engine touches the file. The time would
        // reveal a rewrite with identical bytes, and the contents a change that left the time as
        // it was.
        auto before = fs::last_write_time(entry.path());
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytesBefore((std::istreambuf_iterator<char>(in)), {});
        try {
            auto db = jet::OpenDatabase(entry.path().string());
            auto dump = jet::DumpSchema(*db, true);
            EXPECT_TRUE(dump.json["listing"].size() > 0);
            db->Close();
            // Counted only once the dump and the close have both succeeded, so a file that opens
            // but fails later is not included.
            ++opened;
        } catch (const jet::EngineError& error) {
            // Only EngineError is an accepted refusal, and it must carry some text; any other
            // exception escapes and fails the test.
            EXPECT_NE(std::string(error.what()), "");
        }
        EXPECT_EQ(fs::last_write_time(entry.path()), before);
        std::ifstream again(entry.path(), std::ios::binary);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole database files.
        EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(again)), {}) == bytesBefore);
    }
    // Refusals are accepted file by file, so without this floor an engine that rejected everything
    // would pass.
    EXPECT_GT(opened, 90);
}

} // namespace
