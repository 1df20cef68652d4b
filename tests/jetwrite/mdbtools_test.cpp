// Every written database is read back by mdbtools' programs and by libmdb itself, which
// must see the described tables, fields, types, properties and indexes, without a
// warning.
#include "database_writer.h"
#include "description.h"
#include "fixture_support.h"
#include "generator.h"
#include "jet/model/system_object.h"

#include <glib.h>

#include <mdbtools.h>

#include <gtest/gtest.h>

#include <map>

namespace jetwrite {
namespace {

using nlohmann::json;
using testing::CommandResult;
using testing::Lines;
using testing::Run;
using testing::ScratchDir;

// mdb-schema's names of the types in its Access back end.
std::string AccessTypeName(const jet::Field& f) {
    // The texts have to match mdb-schema's output to the letter, since they are searched for as
    // part of a line. The Text length is in characters, so a size of 50 gives "Text (50)", and a
    // decimal lists its precision before its scale. OLE and Memo carry a fixed 255 whatever the
    // field's size.
    switch (f.type) {
    case jet::kBoolean:
        return "Boolean";
    case jet::kByte:
        return "Byte";
    case jet::kInteger:
        return "Integer";
    case jet::kLong:
        return "Long Integer";
    case jet::kCurrency:
        return "Currency";
    case jet::kSingle:
        return "Single";
    case jet::kDouble:
        return "Double";
    case jet::kDate:
        return "DateTime";
    case jet::kBinary:
        return "Binary";
    case jet::kText:
        return "Text (" + std::to_string(f.size) + ")";
    case jet::kLongBinary:
        return "OLE (255)";
    case jet::kMemo:
        return "Memo/Hyperlink (255)";
    case jet::kGuid:
        return "Replication ID";
    case jet::kDecimal:
        return "Numeric (" + std::to_string(f.precision) + ", " + std::to_string(f.scale) + ")";
    case jet::kBigInt: // mdbtools 1.0 has no name for the newer stored types
        return "Unknown_0013";
    case jet::kDateTimeExtended:
        return "Unknown_0014";
    case jet::kAttachment:
        return "Unknown_0012";
    }
    // Reached by a type the switch does not list; the search for its schema line is then expected
    // to fail and point to the field.
    return "?";
}

bool IsSystem(uint32_t flags) {
    return flags & jet::kSystemObjectMask;
}

// Fails on any diagnostic; mdb-schema reports a file without relationships on stderr.
void ExpectQuiet(const CommandResult& r, const std::string& what) {
    // Empty error output gives no lines and passes.
    EXPECT_EQ(r.exitCode, 0) << what;
    for (const std::string& line : Lines(r.err))
        EXPECT_EQ(line, "No MSysRelationships") << what;
}

void CheckWithPrograms(const Description& d, const std::string& file) {
    ExpectQuiet(Run({"mdb-ver", file}), "mdb-ver");
    EXPECT_EQ(Run({"mdb-ver", file}).out, "JET4\n");

    // With -1 the program prints one name per line. The lists are compared whole, so the order of
    // the description counts as well as the names, and a system table that shows up would fail.
    CommandResult tables = Run({"mdb-tables", "-1", file});
    ExpectQuiet(tables, "mdb-tables");
    std::vector<std::string> expectedTables;
    for (const TableSpec& t : d.tables)
        if (!IsSystem(t.flags))
            expectedTables.push_back(t.name);
    EXPECT_EQ(Lines(tables.out), expectedTables);

    CommandResult schema = Run({"mdb-schema", file, "access"});
    ExpectQuiet(schema, "mdb-schema access");
    for (const TableSpec& t : d.tables) {
        if (IsSystem(t.flags))
            continue;
        EXPECT_NE(schema.out.find("CREATE TABLE [" + t.name + "]"), std::string::npos) << t.name;
        for (const jet::Field& f : t.fields) {
            // The layout of a column line in the Access schema: a tab, the bracketed name, three
            // tabs and the type.
            std::string line = "\t[" + f.name + "]\t\t\t" + AccessTypeName(f);
            EXPECT_NE(schema.out.find(line), std::string::npos) << t.name << "." << f.name;
        }
    }

    CommandResult sql = Run({"mdb-schema", "--indexes", "--relations", file, "postgres"});
    ExpectQuiet(sql, "mdb-schema postgres");
    for (const TableSpec& t : d.tables) {
        for (const IndexDescription& index : t.indexes) {
            // mdb-schema writes a relationship that is not enforced as a comment.
            if (index.references && index.references->enforced) {
                // A quote inside a quoted SQL name is doubled, so a table named a"b is looked for
                // as "a""b".
                std::string quoted;
                for (const char c : index.references->table)
                    quoted += c == '"' ? "\"\"" : std::string(1, c);
                EXPECT_NE(sql.out.find("REFERENCES \"" + quoted + "\""), std::string::npos)
                    << index.index.name;
            }
        }
    }

    CommandResult queries = Run({"mdb-queries", "-1", file});
    ExpectQuiet(queries, "mdb-queries");
    std::vector<std::string> expectedQueries;
    for (const QuerySpec& q : d.queries)
        expectedQueries.push_back(q.name);
    EXPECT_EQ(Lines(queries.out), expectedQueries);

    for (const TableSpec& t : d.tables) {
        // Unlike the schema checks above, this one includes described tables that carry system
        // flags.
        CommandResult props = Run({"mdb-prop", file, t.name});
        ExpectQuiet(props, "mdb-prop " + t.name);
        for (const jet::Field& f : t.fields) {
            // Gathers the properties the field should show. An empty text means the property is
            // not expected and is skipped below; that it is really absent is tested through
            // libmdb, in CheckWithLibmdb.
            std::map<std::string, std::string> expected{{"DefaultValue", f.defaultValue},
                                                        {"ValidationRule", f.validationRule},
                                                        {"ValidationText", f.validationText}};
            if (f.required)
                expected["Required"] = "yes";
            if (f.allowZeroLength)
                expected["AllowZeroLength"] = "yes";
            for (const auto& [name, value] : expected) {
                if (!value.empty()) {
                    // The tab in front and the newline behind pin the match to a whole property,
                    // so a longer value that merely starts the same does not pass.
                    EXPECT_NE(props.out.find("\t" + name + ": " + value + "\n"), std::string::npos)
                        << t.name << "." << f.name << " " << name;
                }
            }
        }
    }
}

// One deleter with two overloads serves both kinds of libmdb handle, so an ASSERT that leaves
// early still frees them.
struct MdbDeleter {
    void operator()(MdbHandle* h) const { mdb_close(h); }
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

// Length in bytes, as libmdb reports it. Text takes two bytes per character, so a size of 50 is
// stored as 100, or as 101 when the column is calculated. Boolean is tested first because it
// reports 0 even with an expression.
int StoredLength(const jet::Field& f) {
    if (f.type == jet::kBoolean)
        return 0;              // libmdb reports Boolean columns with size 0
    if (!f.expression.empty()) // a calculated column's value has a header in front
        return f.type == jet::kText ? 2 * f.size + 1 : 39;
    return f.type == jet::kText ? 2 * f.size : f.size;
}

// The stored type code libmdb reports for a DAO type.
int LibmdbType(int16_t type) {
    // Lists the types whose two codes differ; the others share one number in DAO and libmdb and
    // pass through.
    switch (type) {
    case jet::kGuid:
        return MDB_REPID;
    case jet::kBigInt:
        return 0x13;
    case jet::kDecimal:
        return MDB_NUMERIC;
    case jet::kDateTimeExtended:
        return 0x14;
    case jet::kAttachment:
        return MDB_COMPLEX;
    default:
        return type;
    }
}

void CheckWithLibmdb(const Description& d, const std::string& file) {
    // Declared before the table definitions, so it is destroyed after them. The catalog entries
    // collected below belong to this handle and are valid while it is open.
    std::unique_ptr<MdbHandle, MdbDeleter> mdb(mdb_open(file.c_str(), MDB_NOFLAGS));
    ASSERT_TRUE(mdb);
    EXPECT_EQ(mdb->f->lang_id, d.collatingOrder);
    ASSERT_TRUE(mdb_read_catalog(mdb.get(), MDB_TABLE));
    std::map<std::string, MdbCatalogEntry*> entries;
    for (guint i = 0; i < mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        // Keyed by name, so two catalog entries of the same name would collapse into one and make
        // the count below come out short.
        entries[e->object_name] = e;
    }
    EXPECT_EQ(entries.size(), d.tables.size() + 4); // with the four MSys tables
    for (const TableSpec& t : d.tables) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(entries.count(t.name));
        std::unique_ptr<MdbTableDef, MdbDeleter> table(mdb_read_table(entries[t.name]));
        ASSERT_TRUE(table);
        ASSERT_TRUE(mdb_read_columns(table.get()));
        // Has to be fatal: the loop uses one index for both lists and would otherwise read past
        // the shorter one.
        ASSERT_EQ(table->num_cols, t.fields.size());
        for (std::size_t i = 0; i < t.fields.size(); ++i) {
            const jet::Field& f = t.fields[i];
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
            SCOPED_TRACE(f.name);
            EXPECT_EQ(col->name, f.name);
            EXPECT_EQ(col->col_type, LibmdbType(f.type));
            if (f.type == jet::kDecimal) {
                // libmdb 1.0 names the two bytes the other way round (its mdb-schema prints
                // them in Access's order, precision first, as Access files in the corpus hold).
                EXPECT_EQ(col->col_scale, f.precision);
                // For a precision of 18 and a scale of 4, col_scale is 18 and col_prec is 4.
                EXPECT_EQ(col->col_prec, f.scale);
            }
            EXPECT_EQ(col->col_size, StoredLength(f));
            // Both sides are reduced to bool because the flag test yields the bit's value, not 1.
            EXPECT_EQ(bool(col->is_fixed), bool(f.attributes & jet::kFixedField));
            EXPECT_EQ(bool(col->is_long_auto), bool(f.attributes & jet::kAutoIncrField));
            // libmdb returns null for a property that is not there, and a std::string must not be
            // built from null. Absent and empty thus compare alike, which is what the unset
            // properties below rely on.
            auto prop = [&](const char* name) {
                const char* v = mdb_col_get_prop(col, name);
                return std::string(v ? v : "");
            };
            EXPECT_EQ(prop("DefaultValue"), f.defaultValue);
            EXPECT_EQ(prop("ValidationRule"), f.validationRule);
            EXPECT_EQ(prop("ValidationText"), f.validationText);
            EXPECT_EQ(prop("Required"), f.required ? "yes" : "");
            EXPECT_EQ(prop("AllowZeroLength"), f.allowZeroLength ? "yes" : "");
        }
        // The columns were read first, as the key columns of an index refer to them by number.
        mdb_read_indices(table.get());
        // libmdb lists every logical entry; relationship entries carry no columns in it.
        std::vector<MdbIndex*> plain;
        std::size_t relationshipEntries = 0;
        for (guint i = 0; i < table->num_idxs; ++i) {
            auto* idx = static_cast<MdbIndex*>(g_ptr_array_index(table->indices, i));
            // Type 2 marks a relationship entry. These are just counted, while the others are kept
            // in file order to be compared one by one.
            if (idx->index_type == 2)
                ++relationshipEntries;
            else
                plain.push_back(idx);
        }
        // A relationship that does not enforce referential integrity has no index entries,
        // as in Access's own files.
        std::size_t foreign = 0;
        // Points into the description, which outlives this function's use of it. A foreign index
        // is expected to have references, as they are read without a test.
        std::vector<const IndexDescription*> expected;
        for (const IndexDescription& item : t.indexes) {
            if (item.index.foreign)
                foreign += item.references->enforced ? 1 : 0;
            else
                expected.push_back(&item);
        }
        // An enforced relationship leaves an entry in both of its tables. If Orders refers to
        // Customers, Orders counts it as foreign and Customers as referenced; a table that refers
        // to itself counts it twice, once in each sum.
        std::size_t referenced = 0;
        for (const TableSpec& other : d.tables)
            for (const IndexDescription& item : other.indexes)
                if (item.references && item.references->enforced &&
                    item.references->table == t.name)
                    ++referenced;
        EXPECT_EQ(relationshipEntries, foreign + referenced);
        ASSERT_EQ(plain.size(), expected.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const IndexDescription& item = *expected[i];
            MdbIndex* idx = plain[i];
            SCOPED_TRACE(item.index.name);
            EXPECT_EQ(idx->name, item.index.name);
            // 1 is a primary key and 0 an ordinary index; 2 was sorted out above.
            EXPECT_EQ(idx->index_type, item.index.primary ? 1 : 0);
            ASSERT_EQ(idx->num_keys, item.columns.size());
            for (std::size_t k = 0; k < item.columns.size(); ++k) {
                // libmdb counts columns from 1 and the description from 0, so field 0 is expected
                // as column 1.
                EXPECT_EQ(idx->key_col_num[k], static_cast<short>(item.columns[k].field + 1));
                EXPECT_EQ(idx->key_col_order[k], item.columns[k].ascending ? MDB_ASC : MDB_DESC);
            }
            EXPECT_EQ(bool(idx->flags & MDB_IDX_UNIQUE), item.index.unique);
            EXPECT_EQ(bool(idx->flags & MDB_IDX_IGNORENULLS), item.index.ignoreNulls);
            EXPECT_EQ(bool(idx->flags & MDB_IDX_REQUIRED), item.index.required);
        }
    }
}

// The libmdb check comes first, so it runs even where the programs are not installed. The scratch
// folder has to live until both checks are done, since the file goes with it.
void WriteAndCheck(const nlohmann::json& json, bool withPrograms) {
    Description d = ParseDescription(json);
    ScratchDir dir;
    std::string file = (dir.path() / "test.mdb").string();
    WriteDatabaseFile(d, file);
    CheckWithLibmdb(d, file);
    if (!withPrograms)
        return;
    // Leaves this helper only; a caller that goes on afterwards must test for its programs itself.
    for (const char* program : {"mdb-ver", "mdb-tables", "mdb-schema", "mdb-queries", "mdb-prop"})
        if (!testing::HaveProgram(program))
            GTEST_SKIP() << program << " is not installed";
    CheckWithPrograms(d, file);
}

class JetwriteFixtureTest : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(JetwriteFixtureTest, ReadBackByLibmdbAndMdbtools) {
    WriteAndCheck(testing::ReadJson(GetParam()), true);
}

// The file's stem becomes the test's name. GoogleTest accepts just letters, digits and underscores
// there and wants the names unique, which limits how a fixture may be called.
INSTANTIATE_TEST_SUITE_P(Fixtures, JetwriteFixtureTest,
                         ::testing::ValuesIn(testing::FixtureFiles()),
                         [](const auto& info) { return info.param.stem().string(); });

// Jet's limits: 255 columns (a definition over several pages) and 32 indexes per table;
// thousands of tables (system indexes over several pages, reference usage maps).
TEST(JetwriteGeneratedTest, WidestTablesAndMostIndexes) {
    WriteAndCheck(GenerateDescription({.tables = 3, .fields = 255, .indexes = 32, .queries = 2}),
                  true);
}

TEST(JetwriteGeneratedTest, FiveThousandTables) {
    // Checked through libmdb alone: the program check would start mdb-prop once per table, 5000
    // times here.
    WriteAndCheck(GenerateDescription({.tables = 5000, .fields = 4, .indexes = 2, .queries = 300}),
                  false);
}

// Long values past one page: a chained property blob and a chained query expression.
TEST(JetwriteGeneratedTest, LongValuesOverSeveralPages) {
    // 600 numbers of four digits, 599 commas and the five characters around them make 3004
    // characters, or 6008 bytes at two bytes each.
    std::string rule = "In (";
    for (int i = 0; i < 600; ++i)
        rule += (i ? "," : "") + std::to_string(1000 + i);
    rule += ")";
    // The 900 terms and the " Or " between them make 9786 characters, more than a page even at one
    // byte per character.
    std::string where;
    for (int i = 0; i < 900; ++i)
        where += (i ? " Or " : "") + std::string("T.N=") + std::to_string(i);
    // The query's row with attribute 8 carries the condition that the last check looks for behind
    // WHERE.
    json description = {
        {"tables",
         {{{"name", "T"}, {"fields", {{{"name", "N"}, {"type", 4}, {"validationRule", rule}}}}}}},
        {"queries",
         {{{"name", "Q"},
           {"rows",
            {{{"attribute", 0}, {"flag", 0}},
             {{"attribute", 5}, {"name1", "T"}, {"order", 1}},
             {{"attribute", 6}, {"flag", 0}, {"expression", "T.N"}, {"order", 1}},
             {{"attribute", 8}, {"expression", where}},
             {{"attribute", 255}}}}}}}};
    // Guards the premise of the test: if the texts were shortened to fit one page, it would pass
    // without reaching the chained case.
    ASSERT_GT(rule.size() * 2, 4096u);
    ASSERT_GT(where.size(), 4096u);
    WriteAndCheck(description, true);
    if (!testing::HaveProgram("mdb-queries"))
        GTEST_SKIP() << "mdb-queries is not installed";
    // WriteAndCheck compares the names of queries but not their text, so the file is written again
    // and the query's SQL is read here.
    ScratchDir dir;
    std::string file = (dir.path() / "long.mdb").string();
    WriteDatabaseFile(description, file);
    CommandResult q = testing::Run({"mdb-queries", file, "Q"});
    ExpectQuiet(q, "mdb-queries Q");
    EXPECT_NE(q.out.find("WHERE " + where), std::string::npos);
}

} // namespace
} // namespace jetwrite
