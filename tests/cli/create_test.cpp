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

struct Source {
    std::string name;     // for the test's name
    fs::path file;        // a corpus file, or a fixture description
    std::string password; // the source's database password
    bool description = false;
};

void PrintTo(const Source& source, std::ostream* os) {
    *os << source.file;
}

std::vector<Source> Sources() {
    std::vector<Source> sources;
    for (const fs::path& fixture : jetwrite::testing::FixtureFiles()) {
        json d = jetwrite::testing::ReadJson(fixture);
        sources.push_back({"fixture_" + fixture.stem().string(), fixture,
                           d.value("password", std::string()), true});
    }
    const fs::path corpus(CASTOREL_CORPUS_DIR);
    std::error_code error;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(corpus, error);
         !error && it != fs::recursive_directory_iterator(); ++it) {
        const std::string ext = it->path().extension().string();
        if (it->is_regular_file() && (ext == ".mdb" || ext == ".accdb"))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string relative = fs::relative(file, corpus).generic_string();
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

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct FileState {
    std::string bytes;
    int64_t modified = 0; // nanoseconds
    bool operator==(const FileState&) const = default;
};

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
    std::map<std::string, json> out;
    for (const json& object : list)
        out[object["name"]] = object;
    return out;
}

// What the command's notes and remarks say it left out or stored otherwise.
struct Departures {
    std::set<std::string> objects;                      // tables and queries
    std::set<std::string> fields;                       // "T.F"
    std::set<std::string> indexes;                      // "T.I"
    std::map<std::string, std::pair<int, int>> storage; // "T.F" -> size, attributes
    bool databaseVersion = false;
};

Departures ReadDepartures(const std::string& err) {
    Departures d;
    static const std::regex object("^(Table|Query) '(.*)' is left out: .*");
    static const std::regex member("^(Field|Index) '(.*)' is left out: .*");
    static const std::regex storage(
        "^Field '(.*)' is stored with size (-?[0-9]+) and attributes ([0-9]+) .*");
    for (const std::string& line : Lines(err)) {
        std::smatch m;
        if (std::regex_match(line, m, object))
            d.objects.insert(m[2]);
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

// The source's table as the copy must show it.
json ExpectedTable(json table, const Departures& d, int collatingOrder) {
    const std::string name = table["name"];
    json fields = json::array();
    for (json field : table["fields"]) {
        const std::string key = name + "." + std::string(field["name"]);
        if (d.fields.count(key))
            continue;
        if (auto it = d.storage.find(key); it != d.storage.end()) {
            field["size"] = it->second.first;
            field["attributes"] = it->second.second;
        }
        // Jet 3 keeps no sort order per column; Jet 4 stores the database's on text.
        const int type = field["type"];
        if (field["collatingOrder"] == 0 && (type == 10 || type == 12))
            field["collatingOrder"] = collatingOrder;
        fields.push_back(field);
    }
    table["fields"] = fields;
    json indexes = json::array();
    for (const json& index : table["indexes"])
        if (!index["foreign"] && !d.indexes.count(name + "." + std::string(index["name"])))
            indexes.push_back(index);
    table["indexes"] = indexes;
    return table;
}

json WithoutForeignIndexes(json table) {
    json indexes = json::array();
    for (const json& index : table["indexes"])
        if (!index["foreign"])
            indexes.push_back(index);
    table["indexes"] = indexes;
    return table;
}

json WithoutVersion(const json& properties) {
    json out = json::array();
    for (const json& p : properties)
        if (p["name"] != "AccessVersion" && p["name"] != "Build")
            out.push_back(p);
    return out;
}

class CreateCopy : public testing::TestWithParam<Source> {};

TEST_P(CreateCopy, SchemaEqualsTheSourcesAndMdbtoolsReadItQuietly) {
    const Source& param = GetParam();
    ScratchDir dir;
    fs::path source = param.file;
    if (param.description) {
        source = dir.path() / (param.file.stem().string() + ".mdb");
        jetwrite::WriteDatabaseFileFromDescription(param.file, source);
    }
    std::vector<std::string> passwordArgs;
    if (!param.password.empty()) {
        std::ofstream(dir.path() / "password") << param.password << '\n';
        passwordArgs = {"--password-file", (dir.path() / "password").string()};
    }
    auto run = [&](std::vector<std::string> args, bool withPassword) {
        args.insert(args.begin(), Castorel());
        if (withPassword)
            args.insert(args.end(), passwordArgs.begin(), passwordArgs.end());
        return jetwrite::testing::Run(args);
    };
    const FileState before = StateOf(source);

    CommandResult tables = run({"tables", source.string()}, true);
    if (tables.exitCode != 0)
        GTEST_SKIP() << source << " cannot be read: " << tables.err;
    std::set<std::string> listed;
    for (const std::string& line : Lines(tables.out))
        listed.insert(line.substr(0, line.rfind('\t')));

    setenv("SOURCE_DATE_EPOCH", "1766400000", 1);
    const fs::path copy = dir.path() / "copy.mdb";
    CommandResult created = run({"create", source.string(), copy.string()}, true);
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
    if (departures.databaseVersion)
        EXPECT_EQ(WithoutVersion(b["properties"]), WithoutVersion(a["properties"]));
    else
        EXPECT_EQ(b["properties"], a["properties"]);

    const auto sourceTables = ByName(a["tables"]), copyTables = ByName(b["tables"]);
    const auto sourceQueries = ByName(a["queries"]), copyQueries = ByName(b["queries"]);
    std::size_t compared = 0;
    for (const std::string& name : listed) {
        SCOPED_TRACE(name);
        if (departures.objects.count(name)) {
            EXPECT_FALSE(copyTables.count(name) || copyQueries.count(name));
            continue;
        }
        if (auto t = sourceTables.find(name); t != sourceTables.end()) {
            ASSERT_TRUE(copyTables.count(name));
            EXPECT_EQ(WithoutForeignIndexes(copyTables.at(name)),
                      ExpectedTable(t->second, departures, a["collatingOrder"]));
        } else {
            ASSERT_TRUE(sourceQueries.count(name) && copyQueries.count(name));
            const json& q = sourceQueries.at(name);
            const json& c = copyQueries.at(name);
            EXPECT_EQ(c["type"], q["type"]);
            EXPECT_EQ(c["sql"], q["sql"]);
            EXPECT_EQ(c["rows"], q["rows"]);
        }
        ++compared;
    }
    // Nothing beyond the selection: the copy's own objects are the listed ones.
    for (const auto* objects : {&copyTables, &copyQueries})
        for (const auto& [name, object] : *objects)
            EXPECT_TRUE(name.starts_with("MSys") || listed.count(name)) << name;

    // mdbtools read every part of the copy without a word on standard error.
    if (jetwrite::testing::HaveProgram("mdb-tables")) {
        std::vector<std::vector<std::string>> commands{{"mdb-tables", copy.string()},
                                                       {"mdb-schema", copy.string()},
                                                       {"mdb-queries", "-L", copy.string()}};
        // mdb-prop reads an object's properties; one without any it reports as an error.
        if (!b["properties"].empty())
            commands.push_back({"mdb-prop", copy.string(), "MSysDb"});
        for (const std::string& name : listed) {
            if (copyTables.count(name))
                commands.push_back({"mdb-prop", copy.string(), name});
            if (copyQueries.count(name))
                commands.push_back({"mdb-queries", copy.string(), name});
        }
        for (const auto& command : commands) {
            CommandResult r = jetwrite::testing::Run(command);
            EXPECT_EQ(r.exitCode, 0) << command[0] << " " << command.back() << ": " << r.err;
            EXPECT_EQ(r.err, "") << command[0] << " " << command.back();
        }
    }

    // A copy of the copy is the copy, byte for byte.
    const fs::path second = dir.path() / "second.mdb";
    CommandResult again = run({"create", copy.string(), second.string()}, false);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(Slurp(second) == Slurp(copy)) << "the copy of the copy differs";
    unsetenv("SOURCE_DATE_EPOCH");

    const FileState after = StateOf(source);
    EXPECT_TRUE(after.bytes == before.bytes) << "the source's bytes changed";
    EXPECT_EQ(after.modified, before.modified) << "the source's time stamp changed";
    RecordProperty("compared_objects", static_cast<int>(compared));
}

INSTANTIATE_TEST_SUITE_P(Sources, CreateCopy, testing::ValuesIn(Sources()),
                         [](const testing::TestParamInfo<Source>& info) {
                             return info.param.name;
                         });

} // namespace
