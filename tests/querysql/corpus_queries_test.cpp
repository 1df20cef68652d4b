// Stored queries of real Access files, read through the engine and rebuilt from their rows.
#include "jet/host/open_database.h"
#include "jet/reader/querysql/query_sql.h"
#include "query_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using querysql_test::kQueryTestCases;

// The corpus need not be present: each test below skips itself when the files it wants are absent.
const fs::path kCorpus = CASTOREL_CORPUS_DIR;

// The length check must come first: for a shorter text the unsigned subtraction would wrap to a
// huge position and `compare` would throw.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(CorpusQueries, QueryTestDatabasesGiveTheEnginesText) {
    const char* files[] = {"V1997/queryTestV1997.mdb", "V2000/queryTestV2000.mdb",
                           "V2003/queryTestV2003.mdb", "V2007/queryTestV2007.accdb",
                           "V2010/queryTestV2010.accdb"};
    // One table of expected queries serves all five files. A missing file is passed over, and the
    // test counts as skipped only if none could be opened, so a partial corpus still checks what
    // it has.
    int opened = 0;
    for (const char* file : files) {
        const fs::path path = kCorpus / "jackcess" / file;
        if (!fs::exists(path)) {
            continue;
        }
        ++opened;
        auto db = jet::OpenDatabase(path.string());
        for (const auto& c : kQueryTestCases) {
            const jet::QueryDef query = db->OpenQueryDef(c.name);
            EXPECT_EQ(query.sql, c.sql) << file << ": " << c.name;
            // The expected type is computed from the case's own rows, so the table needs no
            // separate type column.
            EXPECT_EQ(query.type, jet::QueryTypeCode(c.rows)) << file << ": " << c.name;
        }
    }
    if (opened == 0) {
        GTEST_SKIP() << "no query test databases under " << kCorpus;
    }
}

TEST(CorpusQueries, HiddenFormQueriesNestDerivedTablesAndJoins) {
    const fs::path path = kCorpus / "jackcess/V2007/odbcLinkerTestV2007.accdb";
    if (!fs::exists(path)) {
        GTEST_SKIP() << path << " is absent";
    }
    auto db = jet::OpenDatabase(path.string());
    // The first query is compared in full; the longer ones below are searched for the fragment
    // that matters, and the whole text is printed if it is missing. Spacing counts, including the
    // two blanks before "AS Ordrar" and the nesting of the join parentheses.
    EXPECT_EQ(db->OpenQueryDef("~sq_cOrdrar~sq_cOrdrar-subDetaljer").sql,
              "PARAMETERS __ID Value;\r\nSELECT DISTINCTROW *\r\nFROM [Ordrar-Detaljer] AS "
              "Ordrar\r\nWHERE ([__ID] = [ID (Parent)]);\r\n");
    const std::string logg = db->OpenQueryDef("~sq_cOrdrar~sq_cLogg").sql;
    EXPECT_NE(logg.find("\r\nFROM (SELECT [Ordrar-Logg].ID, "), std::string::npos) << logg;
    EXPECT_NE(logg.find(" FROM [Ordrar-Logg])  AS Ordrar\r\nWHERE "), std::string::npos) << logg;
    const std::string produkt = db->OpenQueryDef("~sq_cOrdrar-subRedigeraFaktura~sq_cProdukt").sql;
    EXPECT_NE(produkt.find(
                  "\r\nFROM Produkter INNER JOIN ([Prislistor-Produkter] INNER JOIN (Kunder INNER "
                  "JOIN Prislistor ON Kunder.Prislista = Prislistor.Listnamn) ON "
                  "[Prislistor-Produkter].Prislista = Prislistor.Listnamn) ON Produkter.Namn = "
                  "[Prislistor-Produkter].Produkt\r\n"),
              std::string::npos)
        << produkt;
}

// Every query of every readable file rebuilds; files the engine refuses (passwords, other
// formats) are left out.
TEST(CorpusQueries, EveryStoredQueryRebuilds) {
    if (!fs::is_directory(kCorpus)) {
        GTEST_SKIP() << kCorpus << " is absent";
    }
    int queries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kCorpus)) {
        std::string extension = entry.path().extension().string();
        // Lower-casing lets names such as "X.MDB" match as well.
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (!entry.is_regular_file() || (extension != ".mdb" && extension != ".accdb")) {
            continue;
        }
        std::unique_ptr<jet::Database> db;
        // A refusal is tolerated only while opening. Once a file is open, an engine error on one
        // of its queries is a failure.
        try {
            db = jet::OpenDatabase(entry.path().string());
        } catch (const jet::EngineError&) {
            continue;
        }
        for (const auto& row : db->ListTables()) {
            if (row.tableType != jet::kTableTypeQuery) {
                continue;
            }
            // Counted before the query is opened, so one that fails to rebuild still counts as
            // found.
            ++queries;
            const std::string where = entry.path().string() + ": " + row.name;
            try {
                const jet::QueryDef query = db->OpenQueryDef(row.name);
                // These two types need only some text; the others must end with a semicolon and
                // CRLF.
                if (query.type == 7 || query.type == 8) {
                    EXPECT_FALSE(query.sql.empty()) << where;
                } else {
                    EXPECT_TRUE(EndsWith(query.sql, ";\r\n")) << where << "\n" << query.sql;
                }
            } catch (const jet::EngineError& error) {
                // Catching per query records the failure and lets the remaining queries run.
                ADD_FAILURE() << where << ": " << error.what();
            }
        }
    }
    // Without this, a corpus folder holding no readable queries would pass with nothing checked.
    EXPECT_GT(queries, 0);
}

} // namespace
