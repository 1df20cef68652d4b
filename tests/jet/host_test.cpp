// The engine host: the same answers as the engine in this process, and failures of the host
// contained to one request.
#include "jet/host/host_database.h"
#include "jet/host/open_database.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

jet::OpenOptions Hosted(std::optional<std::string> password = std::nullopt,
                        std::chrono::milliseconds timeout = 10s) {
    jet::OpenOptions options;
    options.isolated = true;
    options.password = std::move(password);
    options.requestTimeout = timeout;
    return options;
}

TEST(EngineHost, AnswersAsTheEngineDoes) {
    if (!jettest::HaveCorpus())
        GTEST_SKIP() << "corpus not present";
    for (const char* file : {"npm-mdb/fruit.mdb", "mdbtestdata/nwind.mdb"}) {
        std::string path = (jettest::CorpusDir() / file).string();
        auto local = jet::OpenDatabase(path);
        auto hosted = jet::OpenDatabase(path, Hosted());
        EXPECT_EQ(hosted->Name(), path);
        EXPECT_EQ(hosted->CollatingOrder(), local->CollatingOrder());
        EXPECT_EQ(hosted->Properties(), local->Properties());
        EXPECT_FALSE(local->Properties().empty());
        auto listing = hosted->ListTables();
        ASSERT_EQ(listing, local->ListTables());
        // Stored properties (binary ones among them) and query rows cross the host as well.
        std::size_t properties = 0, queryRows = 0;
        for (const auto& row : listing) {
            if (row.tableType == jet::kTableTypeQuery) {
                jet::QueryDef query = local->OpenQueryDef(row.name);
                EXPECT_EQ(hosted->OpenQueryDef(row.name), query);
                queryRows += query.rows.size();
            } else {
                jet::TableDef table = local->TableDefs(row.name);
                EXPECT_EQ(hosted->TableDefs(row.name), table);
                for (const jet::Field& f : table.fields)
                    properties += f.properties.size();
            }
        }
        EXPECT_GT(properties, 0u) << file;
        if (std::string(file) == "mdbtestdata/nwind.mdb") {
            EXPECT_GT(queryRows, 0u);
        }
        EXPECT_THROW(hosted->TableDefs("No such table"), jet::EngineError);
    }
}

TEST(EngineHost, OpenFailuresKeepTheEnginesMessage) {
    std::string missing = (fs::temp_directory_path() / "castorel-no-such-file.mdb").string();
    try {
        jet::OpenDatabase(missing, Hosted());
        FAIL();
    } catch (const jet::EngineError& error) {
        EXPECT_EQ(std::string(error.what()), "Couldn't find file '" + missing + "'.");
    }
    if (!jettest::HaveCorpus())
        return;
    std::string locked = (jettest::CorpusDir() / "ucanaccess/password.mdb").string();
    EXPECT_THROW(jet::OpenDatabase(locked, Hosted()), jet::PasswordError);
    EXPECT_THROW(jet::OpenDatabase(locked, Hosted("wrong")), jet::PasswordError);
    auto db = jet::OpenDatabase(locked, Hosted("ucanaccess"));
    EXPECT_FALSE(db->ListTables().empty());
}

// A stand-in host that crashes on one table and hangs on another.
class MisbehavingHost : public testing::Test {
protected:
    void SetUp() override {
        script_ = fs::temp_directory_path() / ("castorel-fake-engine-" + std::to_string(getpid()));
        // Answers are units separated by \037, one line each.
        std::ofstream(script_) << R"(#!/bin/sh
while read -r line; do
  case "$line" in
    open*) printf 'ok\0371053\n' ;;
    list*) printf 'ok\037T\0371\0370\n' ;;
    everything*) kill -SEGV $$ ;;
    *Crash*) kill -SEGV $$ ;;
    *Hang*) sleep 60 ;;
    *Nonsense*) printf 'ok\037T\037many\n' ;;
    *) printf 'ok\037T\0370\0370\0370\n' ;;
  esac
done
)";
        fs::permissions(script_, fs::perms::owner_all);
        setenv("CASTOREL_ENGINE", script_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("CASTOREL_ENGINE");
        fs::remove(script_);
    }
    fs::path script_;
};

TEST_F(MisbehavingHost, OneRequestFailsAndTheNextStartsAFreshHost) {
    auto db = jet::OpenHostDatabase("shop.mdb", Hosted(std::nullopt, 1500ms));
    EXPECT_EQ(db->CollatingOrder(), 1053);
    for (const char* name : {"Crash", "Hang", "Nonsense"}) {
        auto start = std::chrono::steady_clock::now();
        try {
            db->TableDefs(name);
            FAIL() << name;
        } catch (const jet::EngineError& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("The database 'shop.mdb' is damaged: reading table '") + name +
                          "' failed.");
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << name;
        EXPECT_EQ(db->TableDefs("T").name, "T") << "after " << name;
    }
    db->Close();
    EXPECT_THROW(db->TableDefs("T"), jet::EngineError);
}

} // namespace
