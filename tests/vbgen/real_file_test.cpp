// The generator over real Jet files: fixtures written by jetwrite, and the corpus of
// Access files from elsewhere, opened through the engine.
#include "jet/host/open_database.h"
#include "module_reader.h"
#include "schema_check.h"
#include "vb_syntax.h"

#include "jet/model/schema_json.h"
#include "support/text.h"
#include "vbgen/module_writer.h"
#include "vbgen/vb_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace vbgen::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Crlf(const std::string& text) {
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// The module with its notice line and its original-database line set to the given texts.
std::string WithLines(const std::string& bytes, const std::string& notice,
                      const std::string& original) {
    std::vector<std::string> lines = ModuleLines(bytes);
    lines.at(2) = notice;
    lines.at(4) = original;
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

struct Generated {
    GeneratedModule module;
    nlohmann::ordered_json schema;
    VectorTableList tables;
};

// DAO's DataTypeEnum: 1 to 12, 15 to 23, and 101 to 109.
bool IsDaoType(int type) {
    return (type >= 1 && type <= 12) || (type >= 15 && type <= 23) || (type >= 101 && type <= 109);
}

bool HasTypeWithoutDaoName(const nlohmann::ordered_json& schema) {
    for (const auto& table : schema["tables"])
        if (table.contains("fields"))
            for (const auto& field : table["fields"])
                if (!IsDaoType(field["type"].get<int>()))
                    return true;
    return false;
}

// Visual Basic loads no line longer than this (in bytes of the module file).
constexpr std::size_t kVisualBasicLineLimit = 1023;

std::size_t LongestLine(const std::string& bytes) {
    std::size_t longest = 0;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = std::min(bytes.find("\r\n", start), bytes.size());
        longest = std::max(longest, end - start);
        start = end + 2;
    }
    return longest;
}

Generated GenerateFrom(const fs::path& file, bool useDbcreateBas,
                       const settings::GenerationSettings& base = {}) {
    std::unique_ptr<jet::Database> database = jet::OpenDatabase(file.string());
    Generated generated;
    generated.schema = jet::DumpSchema(*database, false).json;
    generated.tables = ListFromSchema(generated.schema);
    const browser::Selection selection = generated.tables.AllSelected();
    settings::GenerationSettings settings = base;
    settings.useDbcreateBas = useDbcreateBas;
    generated.module =
        GenerateModule({*database, generated.tables, selection, settings, "3/15/96"});
    return generated;
}

const fs::path kFixtures = VBGEN_FIXTURE_DIR;

TEST(RealFileTest, ShopExampleFromAJetFile) {
    for (bool useDbcreateBas : {true, false}) {
        SCOPED_TRACE(useDbcreateBas);
        const Generated generated = GenerateFrom(kFixtures / "shop_example.mdb", useDbcreateBas);
        EXPECT_FALSE(generated.module.failure);
        const std::string expected =
            Crlf(ReadText(fs::path(CASTOREL_SOURCE_DIR) / "tests/vbgen/expected" /
                          (useDbcreateBas ? "shop_with_dbcreate.bas" : "shop_all_in_one.bas")));
        EXPECT_EQ(WithLines(generated.module.bytes, "{NoticeLine}",
                            "' Original database: C:\\DATA\\SHOP.MDB"),
                  expected);
    }
}

// Every type DAO names gets its constant; fixed-length text keeps its size through AddField,
// which sets the size of fixed text and binary too.
TEST(RealFileTest, EveryDaoTypeGetsItsConstant) {
    const Generated generated = GenerateFrom(kFixtures / "dao_types.mdb", false);
    EXPECT_FALSE(generated.module.failure) << generated.module.failure.value_or("");
    const std::string& bytes = generated.module.bytes;
    for (const char* line : {
             "AddField td, \"ID\", dbCounter, 4, True, False, , , \"\"\r\n",
             "AddField td, \"Large\", dbBigInt, 8, False, False, , , \"\"\r\n",
             "AddField td, \"Amount\", dbDecimal, 17, False, False, , , \"\"\r\n",
             "AddField td, \"Token\", dbGUID, 16, False, False, , , \"\"\r\n",
             "AddField td, \"Raw\", dbBinary, 50, False, False, , , \"\"\r\n",
             "AddField td, \"Fixed\", dbFixedText, 10, False, False, , , \"\"\r\n",
             "AddField td, \"Files\", dbAttachment, 4, False, False, , , \"\"\r\n",
             "AddIndex td, \"ByAmount\", \"-Amount;+Large\", idxNonPrimary, idxNonUnique\r\n",
             "\r\nIf FieldType = dbText Or FieldType = dbFixedText Or FieldType = dbBinary Then "
             "fl.Size = Size\r\n",
         })
        EXPECT_NE(bytes.find(line), std::string::npos) << line;
}

TEST(RealFileTest, ATypeWithoutDaoNameFailsTheGeneration) {
    const Generated generated = GenerateFrom(kFixtures / "unnamed_type.mdb", false);
    EXPECT_EQ(generated.module.failure.value_or(""),
              "The field 'Precise' of table 'Stamps' has the type code 26, which DAO does not "
              "name; its AddField line reads <Unknown Field Type>.");
}

// Names, index field lists, validation rules and texts and the three error texts too long for
// one line are built in variables over several lines; the module still says exactly them.
TEST(RealFileTest, LongTextsAreBuiltOverLinesVisualBasicLoads) {
    const std::string cyrillic = "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0"; // 6 letters
    auto repeated = [](const std::string& text, std::size_t characters) {
        std::string result;
        while (ModuleWidth(result) + ModuleWidth(text) <= characters)
            result += text;
        return result;
    };
    settings::GenerationSettings texts;
    texts.tableErrorText = repeated(cyrillic + " %n ", 255);
    texts.queryErrorText = repeated(cyrillic + " %n ", 255);
    texts.databaseErrorText = repeated(cyrillic + " %n ", 255);
    for (bool useDbcreateBas : {true, false}) {
        const Generated generated =
            GenerateFrom(kFixtures / "long_texts.mdb", useDbcreateBas, texts);
        EXPECT_FALSE(generated.module.failure);
        EXPECT_LE(LongestLine(generated.module.bytes), kVisualBasicLineLimit);
        EXPECT_EQ(VisualBasicSyntaxProblems(ModuleLines(generated.module.bytes)),
                  std::vector<std::string>{});
        ExpectModuleDescribes(generated.module.bytes, generated.schema, generated.tables);
        const ReadModule read = ReadModuleBytes(generated.module.bytes);
        EXPECT_EQ(read.databaseMessage, texts.databaseErrorText);
        ASSERT_EQ(read.objects.size(), 1u);
        EXPECT_EQ(read.objects[0].message,
                  support::ReplaceAll(texts.tableErrorText, "%n", read.objects[0].name));
        for (const char* line : {
                 "    Dim LongMessage As String",
                 "    LongMessage = LongMessage & DatabaseName",
                 "    MsgBox Error, 48, LongMessage",
                 "Dim LongName As String",
                 "AddField td, LongName, dbText, 50, False, False, , , \"\"",
                 "Dim LongRule As String",
                 "Dim LongText As String",
                 "AddField td, \"Code\", dbFixedText, 10, False, False, , LongRule, LongText",
                 "Dim LongFields As String",
                 "AddIndex td, LongName, LongFields, idxNonPrimary, idxNonUnique",
                 "MsgBox Error, 48, LongMessage",
             }) {
            const std::vector<std::string>& lines = read.lines;
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        }
    }
}

// Every fixture and every corpus file: the module that the generator writes, read back,
// holds each table with its fields and indexes and each query with its SQL text.
void ExpectModulesDescribeFiles(const fs::path& folder, bool skipUnopenable) {
    int checked = 0;
    int unopenable = 0;
    int objects = 0;
    int unreadable = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".mdb" && extension != ".accdb"))
            continue;
        SCOPED_TRACE(entry.path().string());
        Generated generated;
        try {
            generated = GenerateFrom(entry.path(), false);
        } catch (const jet::PasswordError&) {
            continue;
        } catch (const jet::EngineError& error) {
            if (!skipUnopenable)
                ADD_FAILURE() << error.what();
            ++unopenable;
            continue;
        }
        // Only a type that DAO does not name makes the module fail (it would not compile).
        EXPECT_EQ(generated.module.failure.has_value(), HasTypeWithoutDaoName(generated.schema))
            << generated.module.failure.value_or("");
        ExpectModuleDescribes(generated.module.bytes, generated.schema, generated.tables);
        EXPECT_LE(LongestLine(generated.module.bytes), kVisualBasicLineLimit);
        // A second check, from Visual Basic's grammar: a type DAO does not name is the one
        // thing that may break it, and the generation then says so.
        if (!HasTypeWithoutDaoName(generated.schema)) {
            EXPECT_EQ(VisualBasicSyntaxProblems(ModuleLines(generated.module.bytes)),
                      std::vector<std::string>{});
        }
        for (const std::string& line : ModuleLines(generated.module.bytes))
            EXPECT_EQ(line.find("<Unknown Field Type>") != std::string::npos &&
                          !HasTypeWithoutDaoName(generated.schema),
                      false)
                << line;
        ++checked;
        for (const ListItem& item : generated.tables.items)
            ++(item.selected ? objects : unreadable);
    }
    EXPECT_GT(checked, 0);
    std::cout << checked << " files checked (" << objects << " objects; " << unreadable
              << " unreadable), " << unopenable << " could not be opened\n";
}

TEST(RealFileTest, ModulesDescribeEveryFixture) {
    ExpectModulesDescribeFiles(kFixtures, false);
}

TEST(RealFileTest, ModulesDescribeEveryCorpusFile) {
    if (!fs::is_directory(CASTOREL_CORPUS_DIR))
        GTEST_SKIP() << "no corpus at " << CASTOREL_CORPUS_DIR;
    ExpectModulesDescribeFiles(CASTOREL_CORPUS_DIR, true);
}

// The engine host writes the body of each table's function where it reads the table: the
// module read through one forked host, several forked ones and the host program is the one
// written from the tables here, its failures (a type DAO does not name) included.
TEST(RealFileTest, TheHostWritesTheBodiesThisProcessWrites) {
    RegisterTableRenderers();
    std::size_t files = 0, failures = 0;
    for (const auto& entry : fs::directory_iterator(kFixtures)) {
        if (entry.path().extension() != ".mdb" || entry.path().filename() == "password.mdb")
            continue;
        const Generated local = GenerateFrom(entry.path(), false);
        failures += local.module.failure ? 1 : 0;
        for (const bool forked : {true, false}) {
            jet::OpenOptions options;
            options.isolated = true;
            options.forkHost = forked;
            options.readers = 2;
            std::unique_ptr<jet::Database> hosted =
                jet::OpenDatabase(entry.path().string(), options);
            const browser::Selection selection = local.tables.AllSelected();
            settings::GenerationSettings settings;
            settings.useDbcreateBas = false;
            const GeneratedModule module =
                GenerateModule({*hosted, local.tables, selection, settings, "3/15/96"});
            EXPECT_EQ(module.bytes, local.module.bytes)
                << entry.path() << (forked ? " (forked)" : "");
            EXPECT_EQ(module.failure, local.module.failure)
                << entry.path() << (forked ? " (forked)" : "");
        }
        ++files;
    }
    EXPECT_GT(files, 10u);
    EXPECT_GT(failures, 0u);
}

} // namespace
} // namespace vbgen::testing
