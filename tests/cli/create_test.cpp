// `castorel create` over every fixture and every readable corpus file: the copy's schema is
// the source's on the selected objects, mdbtools read the copy without a word on standard
// error, a copy of the copy has the copy's bytes, and the source is left as it was.
#include "database_writer.h"
#include "fixture_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>

namespace {

namespace fs = std::filesystem;
using jetwrite::testing::CommandResult;
using jetwrite::testing::Lines;
using jetwrite::testing::ScratchDir;
using nlohmann::json;

// Corpus files with a database password, and the password their sources publish.
const std::map<std::string, std::string> kCorpusPasswords{
    {"mdb-reader/password/V2000_with-password.mdb", "password"},
    {"mdb-reader/password/V2003_with-password.mdb", "password"},
    {"ucanaccess/password.mdb", "ucanaccess"},
    {"mdb-reader/password/V2010_with-password.accdb", "password"},
    {"mdb-reader/encryption/office-agile-4.2.accdb", "password"},
    {"jackcessencrypt/db2007-enc.accdb", "Test123"},
    {"jackcessencrypt/db2013-enc.accdb", "1234"},
    {"jackcessencrypt/db2007-oldenc.accdb", "Test123"},
    {"jackcessencrypt/db-nonstandard.accdb", "password"},
};

// One parameter of the CreateCopy test. With description set, file is a JSON description that must
// first be turned into a database; otherwise it is opened where it lies. An empty password means
// that no password option is passed.
struct Source {
    std::string name;     // for the test's name
    fs::path file;        // a corpus file, or a fixture description
    std::string password; // the source's database password
    bool description = false;
};

// googletest finds this overload by argument-dependent lookup and prints the path in messages,
// where it would otherwise dump the raw bytes of the struct.
void PrintTo(const Source& source, std::ostream* os) {
    *os << source.file;
}

// Runs while googletest registers the parameterised tests, before any test body, so it makes no
// assertions. Without the corpus the fixtures alone are returned.
std::vector<Source> Sources() {
    std::vector<Source> sources;
    for (const fs::path& fixture : jetwrite::testing::FixtureFiles()) {
        json d = jetwrite::testing::ReadJson(fixture);
        // The stem goes into the test name unchanged, so a fixture's file name may hold only
        // letters, digits and underscores, which is what googletest accepts.
        sources.push_back({"fixture_" + fixture.stem().string(), fixture,
                           d.value("password", std::string()), true});
    }
    const fs::path corpus(CASTOREL_CORPUS_DIR);
    std::error_code error;
    std::vector<fs::path> files;
    // The error_code overload turns a missing corpus folder into an end iterator instead of an
    // exception, so the loop body is then not entered.
    for (auto it = fs::recursive_directory_iterator(corpus, error);
         !error && it != fs::recursive_directory_iterator(); ++it) {
        const std::string ext = it->path().extension().string();
        if (it->is_regular_file() && (ext == ".mdb" || ext == ".accdb"))
            files.push_back(it->path());
    }
    // Directory iteration has no defined order; sorting keeps the numbering of the tests the same
    // from run to run and machine to machine.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        // The generic form uses forward slashes, as the keys of kCorpusPasswords do; the lookup
        // below needs an exact match.
        const std::string relative = fs::relative(file, corpus).generic_string();
        // For example, ucanaccess/password.mdb becomes corpus_ucanaccess_password_mdb. Two paths
        // that differ only in punctuation would get the same name, and googletest refuses
        // duplicates within a suite.
        std::string name = "corpus_" + relative;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        auto password = kCorpusPasswords.find(relative);
        sources.push_back(
            {name, file, password == kCorpusPasswords.end() ? "" : password->second, false});
    }
    return sources;
}

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string, so
// two equal results do not by themselves show that both files exist.
std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// What must stay the same in a source file. The time stamp is kept beside the bytes because a
// rewrite with identical content would not show in the bytes.
struct FileState {
    std::string bytes;
    int64_t modified = 0; // nanoseconds
    bool operator==(const FileState&) const = default;
};

// Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005. The cast comes
// before the multiplication so that it is done in 64 bits. Reading the file afterwards does not
// alter its modification time.
FileState StateOf(const fs::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return {Slurp(file), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::string Castorel() {
    return CASTOREL_CLI;
}

// The objects of a schema dump by name.
std::map<std::string, json> ByName(const json& list) {
    // If a name occurs twice in the list, the last object wins, so the comparison relies on names
    // being unique within tables and within queries.
    std::map<std::string, json> out;
    for (const json& object : list)
        out[object["name"]] = object;
    return out;
}

// What the command's notes and remarks say it left out or stored otherwise.
struct Departures {
    // One set serves both kinds, since the tests look an object up by name alone.
    std::set<std::string> objects; // tables and queries
    std::set<std::string> relationships;
    std::set<std::string> fields;                       // "T.F"
    std::set<std::string> indexes;                      // "T.I"
    // The size and attributes the command says it stored. ExpectedTable puts them in place of the
    // source's values, so the copy is held to what was announced.
    std::map<std::string, std::pair<int, int>> storage; // "T.F" -> size, attributes
    bool databaseVersion = false;
};

// Sorts each line of standard error into the set it belongs to. A line that fits no pattern fails
// the test, so a new message of the command needs a branch here. "castorel: Index
// 'Orders.OrderDate' is left out: ..." loses its prefix and adds Orders.OrderDate to indexes.
Departures ReadDepartures(const std::string& err) {
    Departures d;
    // The group between the quotes is greedy and runs to the last "' is left out: ", so a name
    // that itself contains an apostrophe is captured whole.
    static const std::regex object("^(Table|Query|Relationship) '(.*)' is left out: .*");
    static const std::regex member("^(Field|Index) '(.*)' is left out: .*");
    // The size may be negative. The digit groups make sure that std::stoi below is handed a
    // number, and the space after the second one stops it at its end.
    static const std::regex storage(
        "^Field '(.*)' is stored with size (-?[0-9]+) and attributes ([0-9]+) .*");
    for (std::string line : Lines(err)) {
        // The prefix is ten characters long. It must go before the matching: m holds iterators
        // into line, and a later erase would invalidate them.
        if (line.starts_with("castorel: "))
            line.erase(0, 10);
        std::smatch m;
        if (std::regex_match(line, m, object))
            (m[1] == "Relationship" ? d.relationships : d.objects).insert(m[2]);
        else if (std::regex_match(line, m, member))
            (m[1] == "Field" ? d.fields : d.indexes).insert(m[2]);
        else if (std::regex_match(line, m, storage))
            d.storage[m[1]] = {std::stoi(m[2]), std::stoi(m[3])};
        else if (line.find("AccessVersion") != std::string::npos)
            d.databaseVersion = true;
        else
            ADD_FAILURE() << "unexpected line from create: " << line;
    }
    return d;
}

// The source's table as the copy must show it; written holds the relationships the copy has
// (their foreign-key indexes come along).
json ExpectedTable(json table, const Departures& d, int collatingOrder,
                   const std::set<std::string>& written) {
    // The table arrives by value, so the caller's parsed schema stays intact while this copy is
    // narrowed to what the departures allow.
    const std::string name = table["name"];
    // Starts as an explicit array: a default json value is null, which does not equal the [] of a
    // table with nothing left in the list.
    json fields = json::array();
    for (json field : table["fields"]) {
        const std::string key = name + "." + std::string(field["name"]);
        if (d.fields.count(key))
            continue;
        // Keyed like the notes, by table and field joined with a dot.
        if (auto it = d.storage.find(key); it != d.storage.end()) {
            field["size"] = it->second.first;
            field["attributes"] = it->second.second;
        }
        // Jet 3 keeps no sort order per column; Jet 4 stores the database's on text.
        const int type = field["type"];
        // Only a zero on these two types is filled in: with a database order of 1033, a 0 becomes
        // 1033, while a column that has its own order keeps it and must show the same in the copy.
        if (field["collatingOrder"] == 0 && (type == 10 || type == 12))
            field["collatingOrder"] = collatingOrder;
        fields.push_back(field);
    }
    table["fields"] = fields;
    // An index marked foreign is matched to its relationship by name: it is expected only if a
    // relationship of that name was written. Other indexes stay unless a note names them.
    json indexes = json::array();
    for (const json& index : table["indexes"])
        if (!d.indexes.count(name + "." + std::string(index["name"])) &&
            (!index["foreign"] || written.count(index["name"])))
            indexes.push_back(index);
    table["indexes"] = indexes;
    return table;
}

// Applied to both sides when the command reports a changed AccessVersion. Build is dropped along
// with it; the other properties keep their order, which matters because json arrays compare
// element by element.
json WithoutVersion(const json& properties) {
    json out = json::array();
    for (const json& p : properties)
        if (p["name"] != "AccessVersion" && p["name"] != "Build")
            out.push_back(p);
    return out;
}

class CreateCopy : public testing::TestWithParam<Source> {};

// Makes the copy, derives the expected schema from the source's dump less the reported departures,
// and compares the two. It then lets mdbtools read the copy, copies the copy, and looks at the
// source last, after every command that opened it.
TEST_P(CreateCopy, SchemaEqualsTheSourcesAndMdbtoolsReadItQuietly) {
    const Source& param = GetParam();
    ScratchDir dir;
    fs::path source = param.file;
    // A fixture is built inside the scratch folder. A corpus file is used in place, which makes
    // the final check that the source is untouched matter all the more.
    if (param.description) {
        source = dir.path() / (param.file.stem().string() + ".mdb");
        jetwrite::WriteDatabaseFileFromDescription(param.file, source);
    }
    std::vector<std::string> passwordArgs;
    // The password is handed over in a file. Without one, passwordArgs stays empty and the helper
    // below adds nothing to the command.
    if (!param.password.empty()) {
        std::ofstream(dir.path() / "password") << param.password << '\n';
        passwordArgs = {"--password-file", (dir.path() / "password").string()};
    }
    // The flag is true for commands on the source and false for those on the copy: create is given
    // no new password here, so the copy must open without one.
    auto run = [&](std::vector<std::string> args, bool withPassword) {
        args.insert(args.begin(), Castorel());
        if (withPassword)
            args.insert(args.end(), passwordArgs.begin(), passwordArgs.end());
        return jetwrite::testing::Run(args);
    };
    // Taken after the fixture has been written and before the first command runs; any other place
    // would either record the wrong state or miss a change.
    const FileState before = StateOf(source);

    // Decides whether the source counts as readable. A corpus file the tool cannot open is skipped
    // rather than failed.
    CommandResult tables = run({"tables", source.string()}, true);
    if (tables.exitCode != 0)
        GTEST_SKIP() << source << " cannot be read: " << tables.err;
    // The names the copy is expected to hold, before departures are taken off.
    std::set<std::string> listed;
    // Cut at the last tab, so a tab within a name would survive. A line without a tab is kept
    // whole, because rfind then returns npos.
    for (const std::string& line : Lines(tables.out))
        listed.insert(line.substr(0, line.rfind('\t')));

    // Gives both create runs the same fixed time. The byte comparison of the two copies further
    // down depends on it, so it must be set before the first of them.
    setenv("SOURCE_DATE_EPOCH", "1766400000", 1);
    const fs::path copy = dir.path() / "copy.mdb";
    CommandResult created = run({"create", source.string(), copy.string()}, true);
    // Exit code 1 is accepted because it can mean a finished copy with something left out. Any
    // other failure ends the test here, since everything below needs the copy.
    ASSERT_TRUE(created.exitCode == 0 || created.exitCode == 1) << created.err;
    ASSERT_TRUE(fs::exists(copy)) << created.err;
    const Departures departures = ReadDepartures(created.err);
    // Exit 1 exactly when something the source holds is missing from the copy.
    EXPECT_EQ(created.exitCode == 1, created.err.find(" is left out: ") != std::string::npos)
        << created.err;

    CommandResult sourceSchema = run({"schema", source.string(), "--all"}, true);
    CommandResult copySchema = run({"schema", copy.string(), "--all"}, false);
    ASSERT_EQ(copySchema.exitCode, 0) << copySchema.err;
    const json a = json::parse(sourceSchema.out), b = json::parse(copySchema.out);
    EXPECT_EQ(b["collatingOrder"], a["collatingOrder"]);
    // The looser comparison is used only if the command announced the change; without that note
    // the properties must be equal in full.
    if (departures.databaseVersion)
        EXPECT_EQ(WithoutVersion(b["properties"]), WithoutVersion(a["properties"]));
    else
        EXPECT_EQ(b["properties"], a["properties"]);

    const auto sourceTables = ByName(a["tables"]), copyTables = ByName(b["tables"]);
    const auto sourceQueries = ByName(a["queries"]), copyQueries = ByName(b["queries"]);
    // The relationships among the copy's tables, as the source has them.
    json relationships = json::array();
    // Names of the relationships expected in the copy. It has to be complete before the tables are
    // compared, because ExpectedTable uses it to decide which foreign indexes to keep.
    std::set<std::string> written;
    // True for a name that the tables command listed, that no note reports as left out, and that
    // is a table rather than a query.
    auto inCopy = [&](const std::string& t) {
        return listed.count(t) && !departures.objects.count(t) && sourceTables.count(t);
    };
    // A relationship needs both of its ends. If one table is missing from the copy, the
    // relationship is not expected either, even without a note of its own.
    for (const json& r : a["relationships"])
        if (inCopy(r["table"]) && inCopy(r["referencedTable"]) &&
            !departures.relationships.count(r["name"])) {
            relationships.push_back(r);
            written.insert(r["name"]);
        }
    // Compared as arrays, so the copy must also keep the source's order.
    EXPECT_EQ(b["relationships"], relationships);
    std::size_t compared = 0;
    for (const std::string& name : listed) {
        SCOPED_TRACE(name);
        // The command says it left this one out, so it must be absent both as a table and as a
        // query.
        if (departures.objects.count(name)) {
            EXPECT_FALSE(copyTables.count(name) || copyQueries.count(name));
            continue;
        }
        if (auto t = sourceTables.find(name); t != sourceTables.end()) {
            ASSERT_TRUE(copyTables.count(name));
            // The whole table object is compared, so a property or field attribute added to the
            // schema dump is covered without a change here.
            EXPECT_EQ(copyTables.at(name),
                      ExpectedTable(t->second, departures, a["collatingOrder"], written));
        } else {
            // A listed name that is not a table has to be a query on both sides. Unlike tables,
            // queries are compared by type, SQL text and rows only.
            ASSERT_TRUE(sourceQueries.count(name) && copyQueries.count(name));
            const json& q = sourceQueries.at(name);
            const json& c = copyQueries.at(name);
            EXPECT_EQ(c["type"], q["type"]);
            EXPECT_EQ(c["sql"], q["sql"]);
            EXPECT_EQ(c["rows"], q["rows"]);
        }
        // Objects reported as left out do not reach this line, so the recorded number covers real
        // comparisons.
        ++compared;
    }
    // Nothing beyond the selection: the copy's own objects are the listed ones.
    for (const auto* objects : {&copyTables, &copyQueries})
        for (const auto& [name, object] : *objects)
            EXPECT_TRUE(name.starts_with("MSys") || listed.count(name)) << name;

    // mdbtools read every part of the copy without a word on standard error.
    if (jetwrite::testing::HaveProgram("mdb-tables")) {
        // Finding mdb-tables is taken to mean that the other mdbtools programs are installed too;
        // they are not looked for one by one.
        std::vector<std::vector<std::string>> commands{{"mdb-tables", copy.string()},
                                                       {"mdb-schema", copy.string()},
                                                       {"mdb-queries", "-L", copy.string()}};
        // mdb-prop reads an object's properties; one without any it reports as an error.
        if (!b["properties"].empty())
            commands.push_back({"mdb-prop", copy.string(), "MSysDb"});
        for (const std::string& name : listed) {
            // A name left out of the copy is in neither map and gets no command, so the tools are
            // not asked for an object that is not there.
            if (copyTables.count(name))
                commands.push_back({"mdb-prop", copy.string(), name});
            if (copyQueries.count(name))
                commands.push_back({"mdb-queries", copy.string(), name});
        }
        // Both checks are needed: a tool may print a warning and still exit with 0.
        for (const auto& command : commands) {
            CommandResult r = jetwrite::testing::Run(command);
            EXPECT_EQ(r.exitCode, 0) << command[0] << " " << command.back() << ": " << r.err;
            EXPECT_EQ(r.err, "") << command[0] << " " << command.back();
        }
    }

    // A copy of the copy is the copy, byte for byte.
    const fs::path second = dir.path() / "second.mdb";
    // No password is passed, as the first copy has none. Exit code 0 is demanded even where the
    // first run ended with 1: whatever could not be carried over is already gone, so nothing
    // should be left out again.
    CommandResult again = run({"create", copy.string(), second.string()}, false);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // Compared inside EXPECT_TRUE so that a failure prints this message and not two whole
    // databases.
    EXPECT_TRUE(Slurp(second) == Slurp(copy)) << "the copy of the copy differs";
    // The variable belongs to the process, so it is removed to keep it from reaching the tests
    // that run after this one.
    unsetenv("SOURCE_DATE_EPOCH");

    const FileState after = StateOf(source);
    // Bytes and time stamp are checked apart, so a failure tells which of them changed and does
    // not print the file.
    EXPECT_TRUE(after.bytes == before.bytes) << "the source's bytes changed";
    EXPECT_EQ(after.modified, before.modified) << "the source's time stamp changed";
    RecordProperty("compared_objects", static_cast<int>(compared));
}

INSTANTIATE_TEST_SUITE_P(Sources, CreateCopy, testing::ValuesIn(Sources()),
                         [](const testing::TestParamInfo<Source>& info) {
                             return info.param.name;
                         });

} // namespace

namespace {

// Selects the fixture to build: shop.json or password.json.
enum class From { kShop, kPassword };

// One run of castorel create over a fixture, and what the copy then holds.
struct OptionCase {
    // Also becomes the test's name once its punctuation is replaced, so it must be unique among
    // the cases.
    const char* what;
    From source;
    std::vector<std::string> options; // {new} stands for the new file's path
    int code;
    std::string err;                  // a part of standard error ("" for none at all)
    // Must be in ascending byte order, because the test sorts the names it finds and compares the
    // two lists directly.
    std::vector<std::string> objects; // the copy's tables and queries; empty: no copy
    std::vector<std::string> absent;  // "field:T.F" and "index:T.I" not in the copy
    std::string copyPassword;         // the copy's database password
};

// A space sorts before a letter, which puts "Customer List" ahead of "Customers" and "Order
// Totals" ahead of "Orders".
const std::vector<std::string> kShopObjects{"Customer List", "Customers", "Order Items",
                                            "Order Totals",  "Orders",    "Products"};

// The exit codes fixed by these cases: 0 for a finished copy, 1 for a new password that is too
// long, 2 for an unknown name or an unreadable password file, and 3 for a source password that is
// missing or wrong. No copy may exist after any of the last three.
std::vector<OptionCase> OptionCases() {
    // What the user excludes by option passes in silence. An index lost because its field was
    // excluded is mentioned, yet the exit code stays 0. The lower-case "customer list" shows that
    // names are matched without regard to case.
    return {
        {"everything", From::kShop, {}, 0, "", kShopObjects, {}, ""},
        {"one table left out",
         From::kShop,
         {"--exclude", "Orders"},
         0,
         "",
         {"Customer List", "Customers", "Order Items", "Order Totals", "Products"},
         {},
         ""},
        {"only two objects",
         From::kShop,
         {"--only", "Customers", "--only", "customer list"},
         0,
         "",
         {"Customer List", "Customers"},
         {},
         ""},
        {"a field left out",
         From::kShop,
         {"--exclude-field", "Customers.Notes"},
         0,
         "",
         kShopObjects,
         {"field:Customers.Notes"},
         ""},
        {"a field and its index left out",
         From::kShop,
         {"--exclude-field", "Customers.CompanyName"},
         0,
         "Index 'Customers.CompanyName' is left out: its field 'CompanyName' is not in the copy.",
         kShopObjects,
         {"field:Customers.CompanyName", "index:Customers.CompanyName"},
         ""},
        {"an index left out",
         From::kShop,
         {"--exclude-index", "Orders.OrderDate"},
         0,
         "",
         kShopObjects,
         {"index:Orders.OrderDate"},
         ""},
        {"an unknown object",
         From::kShop,
         {"--exclude", "Nope"},
         2,
         "unknown table or query 'Nope'",
         {},
         {},
         ""},
        {"an unknown field",
         From::kShop,
         {"--exclude-field", "Customers.Nope"},
         2,
         "unknown field 'Nope' in table 'Customers'",
         {},
         {},
         ""},
        {"the copy with a password",
         From::kShop,
         {"--new-password-file", "{new-password}"},
         0,
         "",
         kShopObjects,
         {},
         "n3w pass"},
        {"a copy password too long",
         From::kShop,
         {"--new-password-file", "{long-password}"},
         1,
         "The database password is longer than 20 characters.",
         {},
         {},
         ""},
        {"a copy password file missing",
         From::kShop,
         {"--new-password-file", "{missing}"},
         2,
         "cannot read the password file",
         {},
         {},
         ""},
        {"a source password not given",
         From::kPassword,
         {},
         3,
         "Not a valid password.",
         {},
         {},
         ""},
        {"the source's password",
         From::kPassword,
         {"--password-file", "{password}"},
         0,
         "",
         {"Hemligt"},
         {},
         ""},
        {"a wrong source password",
         From::kPassword,
         {"--password-file", "{new-password}"},
         3,
         "Not a valid password.",
         {},
         {},
         ""},
        {"a source password file missing",
         From::kPassword,
         {"--password-file", "{missing}"},
         2,
         "cannot read the password file",
         {},
         {},
         ""},
        {"both passwords",
         From::kPassword,
         {"--password-file", "{password}", "--new-password-file", "{new-password}"},
         0,
         "",
         {"Hemligt"},
         {},
         "n3w pass"},
    };
}

void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.what;
}

class CreateOptions : public testing::TestWithParam<OptionCase> {};

// Builds the source, runs create with the case's options, and checks exit code, messages, leftover
// files and the source. If a copy is expected, it is then opened and its objects, fields and
// indexes are looked up by name.
TEST_P(CreateOptions, SelectionAndPasswords) {
    const OptionCase& c = GetParam();
    ScratchDir dir;
    const fs::path fixtures = fs::path(CASTOREL_SOURCE_DIR) / "tests/fixtures";
    const fs::path source = dir.path() / "source.mdb";
    jetwrite::WriteDatabaseFileFromDescription(
        fixtures / (c.source == From::kShop ? "shop.json" : "password.json"), source);
    // All three files are written for every case, whether used or not, so the folder's expected
    // contents stay the same. Each stream is a temporary that closes at the end of its statement,
    // before the command runs.
    std::ofstream(dir.path() / "password") << "s3cret!\n";
    // Ends in CR LF where the other two end in LF, so both line endings are exercised.
    std::ofstream(dir.path() / "new-password") << "n3w pass\r\n";
    // 21 characters without the line end, one more than the limit of 20 named in the expected
    // message.
    std::ofstream(dir.path() / "long-password") << "twenty-one characters\n";
    const FileState before = StateOf(source);

    const fs::path copy = dir.path() / "copy.mdb";
    std::vector<std::string> args{Castorel(), "create", source.string(), copy.string()};
    for (std::string option : c.options) {
        // An option in braces becomes the path of that name in the scratch folder:
        // "{new-password}" loses its first and last character and yields new-password. No file is
        // created for "{missing}", which is how an unreadable password file is produced.
        if (option.front() == '{')
            option = (dir.path() / option.substr(1, option.size() - 2)).string();
        args.push_back(option);
    }
    CommandResult r = jetwrite::testing::Run(args);
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    // An empty expectation is strict here: standard error must hold nothing at all. A non-empty
    // one need only occur somewhere in it.
    if (c.err.empty())
        EXPECT_EQ(r.err, "");
    else
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(fs::exists(copy), !c.objects.empty());
    // Nothing else is left beside the copy: no temporary file.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left.insert(entry.path().filename().string());
    std::set<std::string> expected{"source.mdb", "password", "new-password", "long-password"};
    if (!c.objects.empty())
        expected.insert("copy.mdb");
    // Set equality works both ways: a leftover temporary file fails, and so does an input file
    // that has disappeared.
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(StateOf(source) == before) << "the source changed";
    // The case expected no copy, so there is nothing to open.
    if (c.objects.empty())
        return;

    std::vector<std::string> schema{Castorel(), "schema", copy.string()};
    if (!c.copyPassword.empty()) {
        // Tried before the password option is appended to the same argument list; exit code 3
        // shows that the copy really is protected.
        EXPECT_EQ(jetwrite::testing::Run(schema).exitCode, 3)
            << "the copy opens without its password";
        schema.insert(schema.end(), {"--password-file", (dir.path() / "new-password").string()});
    }
    CommandResult s = jetwrite::testing::Run(schema);
    ASSERT_EQ(s.exitCode, 0) << s.err;
    const json dump = json::parse(s.out);
    std::vector<std::string> objects;
    std::set<std::string> present;
    // Collects the names of both kinds into one list, and their fields and indexes as keys such as
    // field:Customers.Notes, the form used by the cases' absent lists.
    for (const char* kind : {"tables", "queries"})
        for (const json& object : dump[kind]) {
            objects.push_back(object["name"]);
            // An object without this member counts as having an empty list, so the loop needs no
            // special case for it.
            for (const char* member : {"fields", "indexes"})
                for (const json& m : object.value(member, json::array()))
                    present.insert(std::string(member[0] == 'f' ? "field:" : "index:") +
                                   std::string(object["name"]) + "." + std::string(m["name"]));
        }
    // The names were gathered tables first and queries second, so they have to be sorted before
    // they can match the case's list.
    std::sort(objects.begin(), objects.end());
    EXPECT_EQ(objects, c.objects);
    // A control for the checks below: if the keys were built wrongly, every lookup for an absent
    // member would succeed for the wrong reason. It applies where the shop fixture's Customers
    // table is expected in the copy.
    EXPECT_TRUE(present.count("field:Customers.CustomerID") || c.source != From::kShop ||
                std::find(c.objects.begin(), c.objects.end(), "Customers") == c.objects.end());
    for (const std::string& member : c.absent)
        EXPECT_FALSE(present.count(member)) << member;
}

INSTANTIATE_TEST_SUITE_P(Cases, CreateOptions, testing::ValuesIn(OptionCases()),
                         [](const testing::TestParamInfo<OptionCase>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace

namespace {

// The page size of a Jet 4 file; every page number below is turned into a file offset with it.
constexpr std::size_t kPage = 4096;

// Reads little-endian: the bytes 34 12 give 0x1234. The casts to uint8_t matter because char may
// be signed, and a byte from 0x80 up would otherwise spread its sign into the high bits. There is
// no range check, so the caller must keep at + 1 inside the string.
uint16_t U16(const std::string& b, std::size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}
// Low half first: the bytes 78 56 34 12 give 0x12345678. The upper half is widened to 32 unsigned
// bits before the shift, so it cannot run into an int's sign bit.
uint32_t U32(const std::string& b, std::size_t at) {
    return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}

// The bytes of a fresh Jet 4 file that depend on when and by whom it was made, or that Jet
// leaves uninitialised (jet4-writing notes, sections 0, 1, 3 and 8): the header's date,
// the password mask made from it and four unknown bytes; in table definitions the fixed
// offset of variable columns, four bytes of each physical index and the order byte of its
// unused key slots (Access files show the same leftovers there); in MSysObjects rows
// the two dates and the owner, in MSysACEs rows the SID.
std::vector<bool> TimeAndIdentityBytes(const std::string& file) {
    // One flag per byte of the file; true means that the byte is not compared.
    std::vector<bool> mask(file.size(), false);
    // Marks the half-open range from..to, clipped to the end of the file, so set(0x72, 0x7A)
    // covers eight bytes.
    auto set = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < mask.size(); ++i)
            mask[i] = true;
    };
    set(0x42, 0x6E);
    set(0x72, 0x7A);
    // Starts at 1 because the header page was dealt with by the two fixed ranges above. The
    // condition admits whole pages only, so a short tail is not parsed.
    for (std::size_t page = 1; (page + 1) * kPage <= file.size(); ++page) {
        const std::size_t base = page * kPage;
        const uint8_t type = static_cast<uint8_t>(file[base]);
        // The four bytes at offset 4 are the number of the next page of the definition. One that
        // continues is passed over, since the offsets below would run past the page's end; its
        // bytes are then compared in full.
        if (type == 2 && U32(file, base + 4) == 0) { // a one-page table definition
            const uint16_t columns = U16(file, base + 45);
            const uint32_t physical = U32(file, base + 51);
            // Column entries follow 63 fixed bytes and 12 bytes for each physical index: with 3
            // indexes they begin at 63 + 36 = 99 in the page.
            std::size_t at = base + 63 + 12 * physical;
            // Bit 0x01 of byte 15 marks a fixed-length column, whose offset at bytes 21 and 22 is
            // meaningful and stays compared. It is masked for the others.
            for (uint16_t c = 0; c < columns; ++c, at += 25)
                if (!(file[at + 15] & 0x01))
                    set(at + 21, at + 23);
            // Steps over the names, which vary in length, to reach the physical indexes. Each is a
            // two-byte length and that many bytes: four UTF-16 characters take 2 + 8 = 10.
            for (uint16_t c = 0; c < columns; ++c)
                at += 2 + U16(file, at);
            // An entry is 52 bytes with ten key slots of three bytes from offset 4: a column
            // number of two bytes, then the order byte. Slot 2 has its number at 10 and its order
            // byte at 12.
            for (uint32_t p = 0; p < physical; ++p, at += 52) {
                set(at + 42, at + 46);
                // The order byte of an unused key slot (FF FF) is left as it was, too.
                for (std::size_t slot = 0; slot < 10; ++slot)
                    if (U16(file, at + 4 + 3 * slot) == 0xFFFF)
                        set(at + 6 + 3 * slot, at + 7 + 3 * slot);
            }
        } else if (type == 1 && (U32(file, base + 4) == 2 || U32(file, base + 4) == 3)) {
            // On a data page the same four bytes name the table definition the rows belong to:
            // page 2 for MSysObjects, otherwise page 3 for MSysACEs.
            const bool objects = U32(file, base + 4) == 2;
            const uint16_t rows = U16(file, base + 12);
            // Rows are packed from the end of the page towards its start, so each one ends where
            // the one before it begins. With starts 4000 and 3900, row 0 is 4000 to 4096 and row 1
            // is 3900 to 4000.
            std::size_t end = kPage;
            for (uint16_t r = 0; r < rows; ++r) {
                // The low 13 bits are the row's offset in the page; the upper three are not part
                // of it and have to be cleared.
                const std::size_t start = U16(file, base + 14 + 2 * r) & 0x1FFF;
                const std::size_t row = base + start, rowEnd = base + end;
                // A row begins with its column count and ends with one bit per column, rounded up
                // to whole bytes: 17 columns need (17 + 7) / 8 = 3.
                const std::size_t nullMask = (U16(file, row) + 7) / 8;
                const std::size_t count = rowEnd - nullMask - 2; // the variable-column count
                // Offsets of variable columns 0, 1, ... run backwards from the count; the
                // one after the last is the end of the variable data.
                auto varOffset = [&](std::size_t k) { return U16(file, count - 2 - 2 * k); };
                // Owner is MSysObjects' second variable column, SID MSysACEs' only one.
                const std::size_t k = objects ? 1 : 0;
                set(row + varOffset(k), row + varOffset(k + 1));
                // Sixteen bytes at a fixed place in the row, eight for each of the two dates.
                if (objects)
                    set(row + 12, row + 28);
                // Must come last in the loop, as the current row still needs the old value for its
                // own end.
                end = start;
            }
        }
    }
    return mask;
}

// Compares the copy with a file that Jet itself created, byte for byte outside the mask, which
// pins down the writer's page layout as a whole and not just what a reader would notice.
TEST(CreateBytes, AnEmptySchemaIsJetsOwnFileBesideTimeAndIdentity) {
    const fs::path source = fs::path(CASTOREL_CORPUS_DIR) / "jackcess/adox_jet4.mdb";
    if (!fs::exists(source))
        GTEST_SKIP() << "corpus not present";
    ScratchDir dir;
    const fs::path copy = dir.path() / "copy.mdb";
    CommandResult r =
        jetwrite::testing::Run({Castorel(), "create", source.string(), copy.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string jet = Slurp(source), ours = Slurp(copy);
    // Has to hold before the loop, which uses one index for both files and both masks.
    ASSERT_EQ(ours.size(), jet.size());
    // Each file is masked by its own structure and a byte is passed over if either mask marks it,
    // because a field such as the owner may lie or end elsewhere in the other file.
    std::vector<bool> mask = TimeAndIdentityBytes(jet), oursMask = TimeAndIdentityBytes(ours);
    std::size_t masked = 0;
    for (std::size_t i = 0; i < jet.size(); ++i) {
        if (mask[i] || oursMask[i]) {
            ++masked;
            continue;
        }
        // Does not stop at the first difference, so each differing byte is reported by page and
        // offset: byte 8200 is page 2, offset 0x8.
        EXPECT_EQ(static_cast<uint8_t>(ours[i]), static_cast<uint8_t>(jet[i]))
            << "page " << i / kPage << " offset 0x" << std::hex << i % kPage;
    }
    RecordProperty("masked_bytes", static_cast<int>(masked));
    // Keeps the mask honest: if it grew to cover large parts of the file, the comparison above
    // would pass without showing much.
    EXPECT_LT(masked, 400u);
}

} // namespace

namespace {

// Where the copy goes: never over the source, under any name for it; nothing left behind
// when it cannot be written; an older file of that name replaced.
TEST(CreateTarget, NeverTheSourceAndNothingLeftBehind) {
    struct Case {
        const char* what;
        // Returns the path to hand to create, and may first put files or links into the folder. It
        // is called once, before the folder is listed, so what it makes counts as already present.
        std::function<fs::path(const fs::path& dir, const fs::path& source)> target;
        int code;
        const char* err;
    };
    // Any route to the source must end in exit code 2. A missing parent folder gives 1, while a
    // target that is itself a folder gives 2.
    const std::vector<Case> cases{
        {"the source itself", [](const fs::path&, const fs::path& s) { return s; }, 2,
         "is the source database"},
        {"the source by another path",
         [](const fs::path& d, const fs::path&) { return d / "." / "source.mdb"; }, 2,
         "is the source database"},
        {"a symbolic link to the source",
         [](const fs::path& d, const fs::path& s) {
             // The path text differs from the source's, so the command has to follow the link to
             // recognise the file.
             fs::create_symlink(s, d / "link.mdb");
             return d / "link.mdb";
         },
         2, "is the source database"},
        {"a hard link to the source",
         [](const fs::path& d, const fs::path& s) {
             // A hard link has no target to resolve; the two names can only be told to be one file
             // by the file's identity.
             fs::create_hard_link(s, d / "hard.mdb");
             return d / "hard.mdb";
         },
         2, "is the source database"},
        {"a folder that does not exist",
         [](const fs::path& d, const fs::path&) { return d / "missing" / "copy.mdb"; }, 1,
         "cannot write"},
        {"a folder", [](const fs::path& d, const fs::path&) { return d; }, 2, "cannot write"},
        {"a link to another file, which stays a link",
         [](const fs::path& d, const fs::path&) {
             // The three bytes written here let the size check at the end show that the database
             // went through the link into this file.
             std::ofstream(d / "real.mdb") << "old";
             fs::create_symlink(d / "real.mdb", d / "copy-link.mdb");
             return d / "copy-link.mdb";
         },
         0, ""},
        {"an older file of that name",
         [](const fs::path& d, const fs::path&) {
             // Not a readable database, so the later schema command succeeds only if the content
             // was replaced.
             std::ofstream(d / "old.mdb") << "old";
             return d / "old.mdb";
         },
         0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new folder and a freshly written source, so links and files made by one
        // case cannot affect the next.
        ScratchDir dir;
        const fs::path source = dir.path() / "source.mdb";
        jetwrite::WriteDatabaseFileFromDescription(
            fs::path(CASTOREL_SOURCE_DIR) / "tests/fixtures/shop.json", source);
        // Making a link to the source later does not disturb this record, since a new link leaves
        // both content and modification time alone.
        const FileState before = StateOf(source);
        const fs::path target = c.target(dir.path(), source);
        std::set<std::string> files;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            files.insert(entry.path().filename().string());

        CommandResult r =
            jetwrite::testing::Run({Castorel(), "create", source.string(), target.string()});
        EXPECT_EQ(r.exitCode, c.code) << r.err;
        // For the successful cases the expected text is empty, which find locates at position 0,
        // so this line then puts no demand on standard error.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_TRUE(StateOf(source) == before) << "the source changed";
        std::set<std::string> after;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            after.insert(entry.path().filename().string());
        // Holds for the successful cases too: their target names exist before the run, so no case
        // may add or remove a name.
        EXPECT_EQ(after, files) << "a file was left behind";
        if (c.code == 0) {
            EXPECT_EQ(jetwrite::testing::Run({Castorel(), "schema", target.string()}).exitCode, 0);
        }
        // The link must still be a link, not a regular file put in its place, and the file behind
        // it must have grown from 3 bytes to more than one page.
        if (fs::path(target).filename() == "copy-link.mdb") {
            EXPECT_TRUE(fs::is_symlink(target));
            EXPECT_GT(fs::file_size(dir.path() / "real.mdb"), 4096u);
        }
    }
}

} // namespace
