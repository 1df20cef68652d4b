// `castorel schema` of every written fixture reproduces its description.
#include "database_writer.h"
#include "description.h"
#include "fixture_support.h"
#include "generator.h"

#include <gtest/gtest.h>

#include <map>

namespace jetwrite {
namespace {

using nlohmann::json;

// Members left out of this object are not compared at all, because Only cuts the actual field down
// to the members found here. Precision and scale are therefore tested for decimals alone, and the
// expression when there is one.
json FieldJson(const jet::Field& f) {
    json field = {{"name", f.name},
                  {"type", f.type},
                  {"size", f.size},
                  {"attributes", f.attributes},
                  {"required", f.required},
                  {"allowZeroLength", f.allowZeroLength},
                  {"defaultValue", f.defaultValue},
                  {"validationRule", f.validationRule},
                  {"validationText", f.validationText}};
    if (f.type == jet::kDecimal) {
        field["precision"] = f.precision;
        field["scale"] = f.scale;
    }
    if (!f.expression.empty())
        field["expression"] = f.expression;
    return field;
}

// The columns are compared in the text form that jet::IndexFieldsText gives them, not as a list.
json IndexJson(const jet::Index& i) {
    return {{"name", i.name},         {"fields", jet::IndexFieldsText(i.columns)},
            {"primary", i.primary},   {"unique", i.unique},
            {"required", i.required}, {"ignoreNulls", i.ignoreNulls},
            {"foreign", i.foreign}};
}

// The members the schema model has, in the description's order.
json ExpectedTable(const TableSpec& t) {
    // Started as arrays, because a default json is null and a table without fields or indexes
    // would then not equal the empty list.
    json fields = json::array();
    for (const jet::Field& f : t.fields)
        fields.push_back(FieldJson(f));
    json indexes = json::array();
    // A relationship that does not enforce referential integrity has no index entries.
    for (const IndexDescription& i : t.indexes)
        if (!i.references || i.references->enforced)
            indexes.push_back(IndexJson(i.index));
    return {{"name", t.name}, {"fields", fields}, {"indexes", indexes}};
}

// The members of object that like has, in lists of objects too.
json Only(const json& object, const json& like) {
    // Lists are matched element by element when their lengths agree. Otherwise the actual list is
    // returned whole, so the comparison fails and shows all of it.
    if (like.is_array() && object.is_array() && object.size() == like.size()) {
        json out = json::array();
        for (std::size_t i = 0; i < like.size(); ++i)
            out.push_back(Only(object[i], like[i]));
        return out;
    }
    if (!like.is_object() || !object.is_object())
        return object;
    // With like = {"name": 0}, the object {"name": "T", "x": 1} becomes {"name": "T"}: the values
    // in like do not matter, just its shape. A member that object lacks becomes null instead of
    // being dropped, so its absence shows up as a difference.
    json out = json::object();
    for (auto it = like.begin(); it != like.end(); ++it)
        out[it.key()] = object.contains(it.key()) ? Only(object[it.key()], it.value()) : json();
    return out;
}

// The first row with attribute 1 and a flag decides, even if the flag is 0; a query without such a
// row has type 1.
int QueryType(const QuerySpec& q) {
    for (const QueryRowSpec& row : q.rows)
        if (row.attribute == 1 && row.flag)
            return *row.flag;
    return 1;
}

std::string Castorel() {
#ifdef CASTOREL_EXECUTABLE
    // The path comes from the build. Without the macro the result is empty, which the tests take
    // as the sign to skip.
    return CASTOREL_EXECUTABLE;
#else
    return "";
#endif
}

// Every foreign index with its reference is one relationship, named after the index.
std::map<std::string, json> ExpectedRelationships(const Description& d) {
    // Relationships that are not enforced are included here, although ExpectedTable leaves out
    // their index: they exist without an index entry.
    std::map<std::string, json> expected;
    for (const TableSpec& t : d.tables) {
        for (const IndexDescription& i : t.indexes) {
            if (!i.references)
                continue;
            // The description holds the columns as positions in the table's field list, while the
            // schema names them, so each is looked up.
            json fields = json::array();
            for (const IndexColumn& c : i.columns)
                fields.push_back(t.fields[c.field].name);
            expected[i.index.name] = {{"name", i.index.name},
                                      {"table", t.name},
                                      {"referencedTable", i.references->table},
                                      {"fields", fields},
                                      {"referencedFields", i.references->fields},
                                      {"enforced", i.references->enforced},
                                      {"cascadeUpdates", i.references->cascadeUpdates},
                                      {"cascadeDeletes", i.references->cascadeDeletes}};
        }
    }
    return expected;
}

std::map<std::string, json> Relationships(const json& schema) {
    std::map<std::string, json> found;
    // The zeros are placeholders that select the members to keep. Since 0 is neither an object nor
    // a list, Only returns the actual value unchanged, including the two lists of fields.
    for (const json& r : schema["relationships"])
        found[r["name"]] = Only(r, {{"name", 0},
                                    {"table", 0},
                                    {"referencedTable", 0},
                                    {"fields", 0},
                                    {"referencedFields", 0},
                                    {"enforced", 0},
                                    {"cascadeUpdates", 0},
                                    {"cascadeDeletes", 0}});
    return found;
}

// Writes the description to a file, has the castorel command print its schema as JSON and compares
// that with the description. A password or a link changes the expected exit code, so those cases
// are settled before the output is parsed.
void CheckRoundTrip(const json& description) {
    if (Castorel().empty())
        GTEST_SKIP() << "the castorel command is not part of this build";
    Description d = ParseDescription(description);
    testing::ScratchDir dir;
    std::string file = (dir.path() / "roundtrip.mdb").string();
    WriteDatabaseFile(d, file);
    testing::CommandResult r = testing::Run({Castorel(), "schema", file, "--all"});
    if (!d.password.empty()) {
        // The engine, like Jet, refuses a database whose password it was not given.
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_NE(r.err.find("Not a valid password."), std::string::npos) << r.err;
        return;
    }
    // A linked table's definition lies in a file the fixture does not have.
    ASSERT_EQ(r.exitCode, d.links.empty() ? 0 : 1) << r.err;
    if (d.links.empty()) {
        EXPECT_EQ(r.err, "");
    }
    json schema = json::parse(r.out);
    EXPECT_EQ(schema["collatingOrder"], d.collatingOrder);

    // The lists are turned into maps by name, so the order in which the command prints objects
    // does not matter.
    std::map<std::string, json> tables;
    for (const json& t : schema["tables"])
        tables[t["name"]] = t;
    std::map<std::string, json> queries;
    for (const json& q : schema["queries"])
        queries[q["name"]] = q;
    // The database's own MSys tables are left out, as the description does not mention them.
    std::map<std::string, json> listing;
    for (const json& row : schema["listing"])
        if (!std::string(row["name"]).starts_with("MSys"))
            listing[row["name"]] = row;

    // Filled by the three loops below and compared whole at the end, so an object that is listed
    // but not described fails as surely as a missing one.
    std::map<std::string, json> expectedListing;
    for (const TableSpec& t : d.tables) {
        SCOPED_TRACE(t.name);
        // The attributes are compared as signed 32-bit numbers: flags with the top bit set, such
        // as 0x80000000, are expected as -2147483648.
        expectedListing[t.name] = {
            {"name", t.name}, {"tableType", 1}, {"attributes", int32_t(t.flags)}};
        ASSERT_TRUE(tables.count(t.name));
        // Only what ExpectedTable names is compared; further members that the command prints for a
        // table are ignored.
        json expected = ExpectedTable(t);
        EXPECT_EQ(Only(tables[t.name], expected), expected);
    }
    for (const QuerySpec& q : d.queries) {
        SCOPED_TRACE(q.name);
        ASSERT_TRUE(queries.count(q.name));
        EXPECT_EQ(queries[q.name]["type"], QueryType(q));
        expectedListing[q.name] = {{"name", q.name}, {"tableType", 5}};
    }
    for (const LinkSpec& link : d.links) {
        SCOPED_TRACE(link.name);
        ASSERT_TRUE(tables.count(link.name));
        // The linked table is still listed among the tables, but with an error text in place of a
        // definition.
        EXPECT_NE(tables[link.name].value("error", "").find("is linked to"), std::string::npos);
        expectedListing[link.name] = {{"name", link.name}, {"tableType", 1}};
        listing[link.name].erase("attributes"); // DAO's, checked on their own below
    }
    // Has to run before the comparison, since the expected rows of queries have no attributes
    // member.
    for (auto& [name, row] : listing)
        if (row["tableType"] == 5)
            row.erase("attributes"); // a query's attributes carry its type bits
    EXPECT_EQ(listing, expectedListing);
    EXPECT_EQ(Relationships(schema), ExpectedRelationships(d));
}

class JetwriteRoundTripTest : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(JetwriteRoundTripTest, SchemaEqualsDescription) {
    CheckRoundTrip(testing::ReadJson(GetParam()));
}

// The folder is read when the test program starts, so a new fixture joins both this suite and the
// mdbtools one without a change to the code.
INSTANTIATE_TEST_SUITE_P(Fixtures, JetwriteRoundTripTest,
                         ::testing::ValuesIn(testing::FixtureFiles()),
                         [](const auto& info) { return info.param.stem().string(); });

// Linked tables list DAO's TableDef.Attributes, and an ODBC link without a stored
// definition names its data source but never the rest of its connect string.
TEST(JetwriteLinkedTables, ListDaosAttributesAndSayWhereTheyLive) {
    if (Castorel().empty())
        GTEST_SKIP() << "the castorel command is not part of this build";
    testing::ScratchDir dir;
    std::string file = (dir.path() / "links.mdb").string();
    WriteDatabaseFileFromDescription(
        std::filesystem::path(CASTOREL_SOURCE_DIR) / "tests/fixtures/links.json", file);
    testing::CommandResult r = testing::Run({Castorel(), "schema", file});
    json schema = json::parse(r.out);
    std::map<std::string, int64_t> attributes;
    for (const json& row : schema["listing"])
        attributes[row["name"]] = row["attributes"];
    std::map<std::string, std::string> errors;
    // A table without an error gives an empty text, which is what the row for Local expects.
    for (const json& t : schema["tables"])
        errors[t["name"]] = t.value("error", "");
    struct Case {
        const char* name;
        int64_t attributes; // dbAttachedTable &H40000000, dbAttachedODBC &H20000000,
                            // dbAttachSavePWD &H20000, hidden 8
        std::string error;
    };
    // The expected numbers are sums of the flags above: HiddenOrders is 0x40000000 + 8, and Remote
    // is 0x20000000 + 0x20000. RemoteAsked differs from Remote by the missing dbAttachSavePWD.
    const Case cases[] = {
        {"Customers", 0x40000000,
         "The table 'Customers' is linked to 'C:\\data\\shop.mdb', which cannot be found."},
        {"HiddenOrders", 0x40000008,
         "The table 'HiddenOrders' is linked to 'C:\\data\\shop.mdb', which cannot be found."},
        {"Remote", 0x20020000,
         "The table 'Remote' is linked to the ODBC data source 'Sales'; its definition cannot be "
         "read."},
        {"RemoteAsked", 0x20000000,
         "The table 'RemoteAsked' is linked to the ODBC data source 'Sales'; its definition "
         "cannot be read."},
        {"Local", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(attributes[c.name], c.attributes) << c.name;
        EXPECT_EQ(errors[c.name], c.error) << c.name;
    }
    // The table errors were compared in full above; this covers what the command writes to stderr,
    // where no password part of a connect string may appear.
    EXPECT_EQ(r.err.find("PWD"), std::string::npos) << r.err;
}

TEST(JetwriteRoundTripGeneratedTest, WidestTablesAndMostIndexes) {
    // Sends the field and index limits through the castorel command too, where each of the 255
    // fields and 32 indexes is compared member by member.
    CheckRoundTrip(GenerateDescription({.tables = 2, .fields = 255, .indexes = 32, .queries = 1}));
}

} // namespace
} // namespace jetwrite
