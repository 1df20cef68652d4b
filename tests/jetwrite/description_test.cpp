// Descriptions the writer refuses, with a message naming the object; the command then
// exits non-zero and leaves nothing at its output path.
#include "database_writer.h"
#include "description.h"
#include "fixture_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace jetwrite {
namespace {

using nlohmann::json;

// Each inner pair starts with a string, which makes the library build an object from the braces
// rather than an array of arrays.
json Table(const std::string& name, json fields, json indexes = json::array()) {
    return {{"name", name}, {"fields", std::move(fields)}, {"indexes", std::move(indexes)}};
}

// The fields are named F0 to F(n-1) and all have type 4, the type that needs no further members.
json Fields(std::size_t n) {
    json fields = json::array();
    for (std::size_t i = 0; i < n; ++i)
        fields.push_back({{"name", "F" + std::to_string(i)}, {"type", 4}});
    return fields;
}

// Index i covers field Fi alone, so the table needs at least n fields. Otherwise the description
// would be refused for an unknown field instead of for its number of indexes.
json Indexes(std::size_t n) {
    json indexes = json::array();
    for (std::size_t i = 0; i < n; ++i)
        indexes.push_back(
            {{"name", "I" + std::to_string(i)}, {"fields", "+F" + std::to_string(i)}});
    return indexes;
}

const json kId = {{"name", "ID"}, {"type", 4}};

// The index's own field is given as text with its sort order, "+ID", while the referenced field is
// a bare name in a list.
json Foreign(const std::string& name, const std::string& field, const std::string& table,
             const std::string& referenced) {
    return {{"name", name},
            {"fields", "+" + field},
            {"foreign", true},
            {"references", {{"table", table}, {"fields", {referenced}}}}};
}

TEST(JetwriteDescriptionTest, BadDescriptionsAreRefusedNamingTheObject) {
    // The message is the part that has to occur in the error, not always all of it. A description
    // should have just the one fault its case is about, since another found earlier would give a
    // different message.
    struct Case {
        const char* what;
        json description;
        std::string message;
    } cases[] = {
        {"unknown type",
         {{"tables", {Table("T", {{{"name", "F"}, {"type", 13}}})}}},
         "Field 'T.F': unknown type 13"},
        {"misspelt member",
         {{"tables", {Table("T", {{{"name", "F"}, {"type", 4}, {"requierd", true}}})}}},
         "Field 'T.F': unknown member \"requierd\"."},
        {"no type", {{"tables", {Table("T", {{{"name", "F"}}})}}}, "Field 'T.F' has no type."},
        {"duplicate table, other case",
         {{"tables", {Table("Orders", {kId}), Table("ORDERS", {kId})}}},
         "Duplicate table or query name 'ORDERS'."},
        {"query named like a table",
         {{"tables", {Table("Orders", {kId})}}, {"queries", {{{"name", "orders"}}}}},
         "Duplicate table or query name 'orders'."},
        {"system table name",
         {{"tables", {Table("MSysObjects", {kId})}}},
         "Duplicate table or query name 'MSysObjects'"},
        {"duplicate field",
         {{"tables", {Table("T", {kId, {{"name", "id"}, {"type", 10}}})}}},
         "Duplicate field name 'id' in table 'T'."},
        {"too many columns",
         {{"tables", {Table("Wide", Fields(256))}}},
         "Table 'Wide' has 256 fields; Jet allows at most 255."},
        {"too many indexes",
         {{"tables", {Table("T", Fields(40), Indexes(33))}}},
         "Table 'T' has 33 indexes; Jet allows at most 32."},
        {"relationships past the index limit",
         {{"tables",
           {Table("P", Fields(32),
                  [] {
                      json i = Indexes(32);
                      // The relationship needs a unique index on F0; without one the description
                      // would be refused for that instead. With it, the 32 indexes declared here
                      // and the one the relationship adds to this table make 33.
                      i[0]["unique"] = true;
                      return i;
                  }()),
            Table("C", {kId}, {Foreign("PC", "ID", "P", "F0")})}}},
         "Table 'P' has 33 indexes with those of its relationships; Jet allows at most 32."},
        {"index on unknown field",
         {{"tables", {Table("T", {kId}, {{{"name", "X"}, {"fields", "+Nope"}}})}}},
         "Index 'T.X' names unknown field 'Nope'."},
        {"duplicate index",
         {{"tables",
           {Table("T", {kId},
                  {{{"name", "X"}, {"fields", "+ID"}}, {{"name", "x"}, {"fields", "-ID"}}})}}},
         "Duplicate index name 'x' in table 'T'."},
        {"two primary keys",
         {{"tables",
           {Table("T", {kId},
                  {{{"name", "A"}, {"fields", "+ID"}, {"primary", true}},
                   {{"name", "B"}, {"fields", "-ID"}, {"primary", true}}})}}},
         "Table 'T' has more than one primary key."},
        {"foreign index without its table",
         {{"tables", {Table("T", {kId}, {{{"name", "R"}, {"fields", "+ID"}, {"foreign", true}}})}}},
         "Index 'T.R': a foreign index needs \"references\""},
        {"reference to a missing table",
         {{"tables", {Table("T", {kId}, {Foreign("R", "ID", "Nowhere", "ID")})}}},
         "Index 'T.R' references unknown table 'Nowhere'."},
        {"reference without a unique index",
         {{"tables", {Table("P", {kId}), Table("C", {kId}, {Foreign("PC", "ID", "P", "ID")})}}},
         "Index 'C.PC': table 'P' has no unique index on (ID), which a relationship needs."},
        {"text too long",
         {{"tables", {Table("T", {{{"name", "F"}, {"type", 10}, {"size", 300}}})}}},
         "Field 'T.F': \"size\" is 300, outside 1..255."},
        {"auto-increment text",
         {{"tables", {Table("T", {{{"name", "F"}, {"type", 10}, {"attributes", 18}}})}}},
         "Field 'T.F': only a Long field (type 4) can be auto-increment."},
        {"variable number",
         {{"tables", {Table("T", {{{"name", "F"}, {"type", 4}, {"attributes", 2}}})}}},
         "Field 'T.F': a field of this type is always fixed (attribute 1)."},
        {"forbidden character",
         {{"tables", {Table("A.B", {kId})}}},
         "Table 1 'A.B': the name contains a character Jet does not allow"},
        {"name too long",
         {{"tables", {Table(std::string(65, 'x'), {kId})}}},
         "the name is longer than 64 characters."},
        {"long password",
         {{"password", std::string(21, 'p')}},
         "The database password is longer than 20 characters."},
        {"query row without attribute",
         {{"queries", {{{"name", "Q"}, {"rows", {{{"flag", 0}}}}}}}},
         "Query 'Q', row 1 has no attribute."},
    };
    for (const Case& c : cases) {
        try {
            // Faults in the description itself are thrown here. If it parses, it is parsed again
            // to be built, and the next line after that is reached only when both steps accepted
            // it.
            ParseDescription(c.description);
            // Some faults show only when the file is laid out.
            BuildDatabase(ParseDescription(c.description));
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const DescriptionError& e) {
            // Searching for the expected part leaves the rest of the message free to change. An
            // exception of another type is not caught here and fails the test.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

TEST(JetwriteDescriptionTest, DerivedMembersAreFilledIn) {
    // Size and attributes are left out wherever a default should fill them in, and the index names
    // its fields in lower case, the first without a sign.
    Description d =
        ParseDescription({{"tables",
                           {Table("T",
                                  {{{"name", "N"}, {"type", 4}},
                                   {{"name", "S"}, {"type", 10}},
                                   {{"name", "M"}, {"type", 12}},
                                   {{"name", "C"}, {"type", 10}, {"size", 5}, {"attributes", 1}}},
                                  {{{"name", "PK"}, {"fields", "n;-s"}, {"primary", true}}})}}});
    const auto& f = d.tables[0].fields;
    // Size and attributes are compared as a pair, so a failure shows both. A type 4 field gets
    // size 4 and is fixed, text without a size gets 50 and is variable, and type 12 gets 0 and is
    // variable. The last field shows that given values are kept: size 5, and attribute 1 makes the
    // text fixed.
    EXPECT_EQ(std::make_pair(f[0].size, f[0].attributes), std::make_pair(4, jet::kFixedField));
    EXPECT_EQ(std::make_pair(f[1].size, f[1].attributes), std::make_pair(50, jet::kVariableField));
    EXPECT_EQ(std::make_pair(f[2].size, f[2].attributes), std::make_pair(0, jet::kVariableField));
    EXPECT_EQ(std::make_pair(f[3].size, f[3].attributes), std::make_pair(5, jet::kFixedField));
    const jet::Index& pk = d.tables[0].indexes[0].index;
    EXPECT_EQ(jet::IndexFieldsText(pk.columns),
              "+N;-S"); // the fields' own spelling, with explicit order
    // The description says only that the index is primary; unique and required follow from that.
    EXPECT_TRUE(pk.unique && pk.required);
}

// Binary mode keeps line ends as they are, so the comparison is of exact bytes. A file that cannot
// be opened reads as an empty string.
std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(JetwriteDescriptionTest, CommandFailsAndLeavesNothingAtTheOutput) {
    testing::ScratchDir dir;
    auto description = dir.path() / "bad.json";
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the command starts.
    std::ofstream(description)
        << R"({"tables": [{"name": "Orders", "fields": [{"name": "Qty", "type": 99}]}]})";
    auto out = dir.path() / "out.mdb";
    testing::CommandResult r =
        testing::Run({JETWRITE_EXECUTABLE, description.string(), out.string()});
    EXPECT_EQ(r.exitCode, 1);
    // The message names the field at fault and, checked next, the description file it came from.
    EXPECT_NE(r.err.find("Field 'Orders.Qty': unknown type 99"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bad.json"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));

    // An earlier file at the output stays as it was, and no temporary file is left.
    std::ofstream(out) << "previous";
    // Opening the file again truncates it, so the earlier description is replaced, not added to.
    std::ofstream(description) << "{ not json";
    r = testing::Run({JETWRITE_EXECUTABLE, description.string(), out.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("is not valid JSON"), std::string::npos) << r.err;
    EXPECT_EQ(Read(out), "previous");
    // The two entries are bad.json and out.mdb. A temporary file left behind by either failed run
    // would make it three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);

    // An output folder that does not exist.
    std::ofstream(description) << R"({"tables": []})";
    r = testing::Run(
        {JETWRITE_EXECUTABLE, description.string(), (dir.path() / "no/such.mdb").string()});
    EXPECT_EQ(r.exitCode, 1);
    // The description is valid this time, so the failure comes from the output path alone.
    EXPECT_NE(r.err.find("Cannot write '"), std::string::npos) << r.err;

    // The same description now goes to a folder that exists, over the file from before, and a
    // successful run replaces it.
    r = testing::Run({JETWRITE_EXECUTABLE, description.string(), out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A database is made of whole pages of 4096 bytes. The earlier file, 8 bytes long, would leave
    // a remainder of 8, so this also shows that it was replaced.
    EXPECT_EQ(std::filesystem::file_size(out) % 4096, 0u);
}

} // namespace
} // namespace jetwrite
