// Query rows written into a real file by the fixture writer, read back through the engine.
#include "database_writer.h"
#include "jet/host/open_database.h"
#include "query_cases.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace querysql_test;

// Writes query rows into a real database file and checks that opening each query by name gives the
// expected text. RowDescription turns a row into JSON, the cases are gathered into one
// description, and WriteDatabaseFile must finish before OpenDatabase reads the same path. Optional
// fields are written just when the row has them, so an absent name stays distinct from an empty
// one.
nlohmann::json RowDescription(const QueryRow& row) {
    nlohmann::json json = {{"attribute", row.attribute}, {"flag", row.flag}};
    if (row.name1) {
        json["name1"] = *row.name1;
    }
    if (row.name2) {
        json["name2"] = *row.name2;
    }
    if (row.expression) {
        json["expression"] = *row.expression;
    }
    if (row.order) {
        json["order"] = *row.order;
    }
    return json;
}

// A single sized parameter drops the whole case: Param("park", 10, 255) sets extra, so its query
// is skipped.
bool HasTextSize(const Case& c) {
    return std::any_of(c.rows.begin(), c.rows.end(),
                       [](const QueryRow& row) { return row.extra.has_value(); });
}

TEST(FixtureQueries, StoredRowsReadBackAsTheEnginesText) {
    std::vector<Case> cases;
    for (const auto* list : {&kEngineCases, &kQueryTestCases, &kHiddenQueryCases}) {
        // The writer has no LvExtra column yet, so Text parameter sizes cannot be stored.
        std::copy_if(list->begin(), list->end(), std::back_inserter(cases),
                     [](const Case& c) { return !HasTextSize(c); });
    }
    nlohmann::json description = {{"tables", nlohmann::json::array()},
                                  {"queries", nlohmann::json::array()}};
    for (const Case& c : cases) {
        // Starting from an explicit array keeps the value a list even for a case with no rows,
        // where a default JSON value would be null.
        nlohmann::json rows = nlohmann::json::array();
        for (const QueryRow& row : c.rows) {
            rows.push_back(RowDescription(row));
        }
        description["queries"].push_back({{"name", c.name}, {"rows", rows}});
    }
    const fs::path path = fs::path(CASTOREL_BINARY_DIR) / "tests/querysql/queries.mdb";
    fs::create_directories(path.parent_path());
    jetwrite::WriteDatabaseFile(description, path);

    auto db = jet::OpenDatabase(path.string());
    for (const Case& c : cases) {
        // Lookup goes by name, so names must differ across all three lists.
        EXPECT_EQ(db->OpenQueryDef(c.name).sql, c.sql) << c.name;
    }
}

} // namespace
