// A module beyond Visual Basic's limits is split over several files, shown on a database of
// 5,000 tables of 60 fields and 500 stored queries written by jetwrite.
#include "database_writer.h"
#include "generator.h"
#include "vb_syntax.h"
#include "vector_table_list.h"

#include "jet/host/open_database.h"
#include "jet/model/system_object.h"
#include "vbgen/module_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <unistd.h>

namespace vbgen::testing {
namespace {

namespace fs = std::filesystem;

// Splits at CRLF without keeping the breaks. A break at the end adds no empty line, and a last
// line without a break still counts: "a\r\nb" and "a\r\nb\r\n" both give a, b.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < bytes.size();) {
        // find() gives npos, the largest size_t, when no break is left, so min() falls back to the
        // end of the text.
        const std::size_t end = std::min(bytes.find("\r\n", start), bytes.size());
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// What the test notes of a procedure: file counts from 0, and bytes covers the declaration through
// the End line with their line breaks.
struct Procedure {
    std::size_t file;
    bool isPrivate;
    bool isFunction;
    std::size_t bytes;
};

// Writes the large database once for the whole suite, as both tests just read it. They share the
// folder for their output too, so each uses a file name of its own.
class SplitModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process number keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = new fs::path(fs::temp_directory_path() /
                               ("castorel-split-" + std::to_string(getpid())));
        fs::create_directories(*folder_);
        jetwrite::WriteDatabaseFile(
            jetwrite::GenerateDescription({.tables = 5000, .fields = 60, .queries = 500}),
            *folder_ / "big.mdb");
    }
    static void TearDownTestSuite() {
        // Removes the database and the modules together, and needs the path, so the delete comes
        // after.
        fs::remove_all(*folder_);
        delete folder_;
    }
    static fs::path* folder_;
};

fs::path* SplitModule::folder_ = nullptr;

// The tables and stored queries of the listing, in its order: by name, so that every query
// ("Query00001") comes before every table, the other way round from their functions' order.
VectorTableList Listed(jet::Database& database) {
    std::vector<ListItem> items;
    for (const jet::TableListingRow& row : database.ListTables())
        if ((static_cast<uint32_t>(row.attributes) & jet::kSystemObjectMask) == 0)
            items.push_back(
                {row.name, (row.tableType & jet::kTableTypeQuery) == jet::kTableTypeQuery
                               ? browser::kItemQuery
                               : browser::kItemTable});
    return VectorTableList(items);
}

TEST_F(SplitModule, FilesStayWithinTheLimitsAndEveryFunctionIsCalledOnce) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the 5,000-table module takes minutes under the sanitizers; the plain build "
                    "runs this case";
#endif
    std::unique_ptr<jet::Database> database = jet::OpenDatabase((*folder_ / "big.mdb").string());
    const VectorTableList tables = Listed(*database);
    // 5,000 tables and 500 queries: no system object has slipped into the list.
    ASSERT_EQ(tables.Count(), 5500);
    // A Private function must share a file with its call, a Public one need not, so the split is
    // checked under both settings.
    for (bool privateFunctions : {true, false}) {
        SCOPED_TRACE(privateFunctions);
        settings::GenerationSettings settings;
        settings.useDbcreateBas = false;
        settings.privateFunctions = privateFunctions;
        const GeneratedModule module =
            GenerateModule({*database, tables, tables.AllSelected(), settings, "3/15/96"});
        EXPECT_FALSE(module.failure);
        ASSERT_GT(module.fileCount(), 1u);

        // The files written are the module's bytes, however their heads were placed.
        const fs::path out = *folder_ / "Same.bas";
        const ModuleOutcome written = WriteModule(
            out.string(), {*database, tables, tables.AllSelected(), settings, "3/15/96"});
        ASSERT_TRUE(written.succeeded()) << written.message();
        ASSERT_EQ(written.files, module.fileCount());
        for (std::size_t f = 0; f < module.fileCount(); ++f) {
            // Parts count from 1 in file names, while the module keeps the first file in bytes and
            // the rest in moreFiles: f = 1 is part 2 and moreFiles[0].
            std::ifstream in(ModuleFileName(out.string(), f + 1), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both files in full on a
            // failure.
            EXPECT_TRUE(bytes == (f == 0 ? module.bytes : module.moreFiles[f - 1]))
                << "file " << f + 1;
        }

        std::map<std::string, Procedure> procedures;
        std::map<std::string, std::vector<std::size_t>> calls; // callee -> files of the calls
        // Group 1 matches for a Private procedure alone, group 2 tells Function from Sub, group 3
        // is the name.
        const std::regex declaration(R"(^(Private )?(Function|Sub) (\w+) \()");
        // A call shows as the callee tested for failure, as in "CTable_1(db) = False"; calls of
        // other forms are not counted.
        const std::regex call(R"((\w+)\(db\) = False)");
        for (std::size_t f = 0; f < module.fileCount(); ++f) {
            const std::string& bytes = f == 0 ? module.bytes : module.moreFiles[f - 1];
            const std::vector<std::string> lines = Lines(bytes);
            EXPECT_LE(lines.size(), 65534u) << "file " << f + 1;
            const std::vector<std::string> problems = VisualBasicSyntaxProblems(lines);
            // The message is evaluated on failure alone, so front() is never asked of an empty
            // list.
            EXPECT_TRUE(problems.empty()) << "file " << f + 1 << ": " << problems.front();
            if (f > 0) {
                EXPECT_EQ(lines[4], "Option Explicit") << "file " << f + 1;
            }
            // Name of the procedure being read, empty between procedures; a new one per file, so
            // none runs on into the next.
            std::string open;
            for (const std::string& line : lines) {
                EXPECT_LE(line.size(), 1023u);
                std::smatch match;
                if (std::regex_search(line, match, declaration)) {
                    open = match[3];
                    EXPECT_FALSE(procedures.contains(open)) << open;
                    procedures[open] = {f, match[1].matched, match[2] == "Function", 0};
                }
                // The name is set above before this line and cleared below after it, so the
                // declaration and End lines count too; the 2 is the CRLF.
                if (!open.empty())
                    procedures[open].bytes += line.size() + 2;
                if (line == "End Function" || line == "End Sub")
                    open.clear();
                for (auto it = std::sregex_iterator(line.begin(), line.end(), call);
                     it != std::sregex_iterator(); ++it)
                    calls[(*it)[1]].push_back(f);
            }
        }
        EXPECT_EQ(procedures["Create_Database"].file, 0u);
        EXPECT_FALSE(procedures["Create_Database"].isPrivate);
        std::size_t objectFunctions = 0;
        std::size_t queryFunctions = 0;
        std::size_t lastTableFile = 0;
        // Starts above every file index, as lastTableFile starts at the lowest, so the first
        // function found sets it.
        std::size_t firstQueryFile = module.fileCount();
        for (const auto& [name, procedure] : procedures) {
            SCOPED_TRACE(name);
            EXPECT_LT(procedure.bytes, 65536u);
            if (!procedure.isFunction || name == "Create_Database") {
                // The auxiliary procedures are called from every file, so they are Public.
                EXPECT_FALSE(procedure.isPrivate);
                continue;
            }
            objectFunctions += name.starts_with("CTable_") ? 1 : 0;
            queryFunctions += name.starts_with("CQuery_") ? 1 : 0;
            if (name.starts_with("CTable_"))
                lastTableFile = std::max(lastTableFile, procedure.file);
            if (name.starts_with("CQuery_"))
                firstQueryFile = std::min(firstQueryFile, procedure.file);
            // Calls from all files count here. Stopping on another number also keeps front() below
            // from an empty list.
            ASSERT_EQ(calls[name].size(), 1u);
            // Visual Basic cannot call a Private function of another module.
            if (procedure.isPrivate)
                EXPECT_EQ(calls[name].front(), procedure.file);
            else
                EXPECT_TRUE(name.starts_with("Create_Database_Part") || !privateFunctions);
        }
        EXPECT_EQ(objectFunctions, 5000u);
        EXPECT_EQ(queryFunctions, 500u);
        // The chain creates the tables before the queries, which are listed first.
        EXPECT_LE(lastTableFile, firstQueryFile);
    }
}

TEST_F(SplitModule, WriteModulePutsThePartsBesideTheFileAndSaysHowMany) {
    std::unique_ptr<jet::Database> database = jet::OpenDatabase((*folder_ / "big.mdb").string());
    const VectorTableList tables = Listed(*database);
    // Not the name the other test writes to, so its files cannot pass for these.
    const fs::path out = *folder_ / "Schema.bas";
    const ModuleOutcome outcome =
        WriteModule(out.string(), {*database, tables, tables.AllSelected(), {}, "3/15/96"});
    ASSERT_TRUE(outcome.succeeded()) << outcome.message();
    ASSERT_GT(outcome.files, 1u);
    EXPECT_EQ(outcome.message(), std::string(kSuccessMessage) + " in " +
                                     std::to_string(outcome.files) +
                                     " files, to be loaded into one project");
    for (std::size_t part = 1; part <= outcome.files; ++part)
        EXPECT_TRUE(fs::exists(ModuleFileName(out.string(), part))) << part;
    EXPECT_EQ(ModuleFileName(out.string(), 2), (*folder_ / "Schema_2.bas").string());
    // Together with the loop this ties the number in the message to the files on disk: no part
    // beyond the last.
    EXPECT_FALSE(fs::exists(ModuleFileName(out.string(), outcome.files + 1)));
}

} // namespace
} // namespace vbgen::testing
