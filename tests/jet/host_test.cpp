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
        auto listing = hosted->ListTables();
        ASSERT_EQ(listing, local->ListTables());
        for (const auto& row : listing) {
            if (row.tableType == jet::kTableTypeQuery)
                EXPECT_EQ(hosted->OpenQueryDef(row.name), local->OpenQueryDef(row.name));
            else
                EXPECT_EQ(hosted->TableDefs(row.name), local->TableDefs(row.name));
        }
        EXPECT_EQ(hosted->Relationships(), local->Relationships());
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
}

TEST(EngineHost, PasswordsOfACorpusFile) {
    if (!jettest::HaveCorpus())
        GTEST_SKIP() << "the shared corpus is not beside the checkout";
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
    *Hang*) exec sleep 60 ;;
    *Nonsense*) printf 'ok\037T\037many\n' ;;
    *) printf 'ok\037T\0370\0370\n' ;;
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

// A stand-in host that answers for one table T and notes the first word of each request.
class RecordingHost : public testing::Test {
protected:
    void SetUp() override {
        const std::string id = std::to_string(getpid());
        dir_ = fs::temp_directory_path() / ("castorel-recording-host-" + id);
        fs::create_directories(dir_);
        file_ = dir_ / "file.mdb";
        std::ofstream(file_) << "stands in for a database";
        log_ = dir_ / "requests";
        script_ = dir_ / "engine";
        std::ofstream(script_) << "#!/bin/sh\nwhile read -r line; do\n"
                               << "  echo \"${line%%$(printf '\\037')*}\" >> '" << log_.string()
                               << "'\n"
                               << R"(  case "$line" in
    open*) printf 'ok\0371033\n' ;;
    list*) printf 'ok\037T\0371\0370\n' ;;
    everything*) printf 'ok\037table\037T\037ok\037T\0370\0370\n' ;;
    *) printf 'ok\037T\0370\0370\n' ;;
  esac
done
)";
        fs::permissions(script_, fs::perms::owner_all);
        setenv("CASTOREL_ENGINE", script_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("CASTOREL_ENGINE");
        fs::remove_all(dir_);
    }
    std::string Requests() {
        std::ifstream in(log_);
        std::string all, line;
        while (std::getline(in, line))
            all += (all.empty() ? "" : " ") + line;
        return all;
    }
    fs::path dir_, file_, log_, script_;
};

TEST_F(RecordingHost, TheListingOfTheOpenAnswersUntilTheFileChanges) {
    auto db = jet::OpenHostDatabase(file_.string(), Hosted());
    ASSERT_EQ(db->ListTables().size(), 1u);
    db->ListTables();
    EXPECT_EQ(db->TableDefs("T").name, "T");
    EXPECT_EQ(Requests(), "open list everything");

    std::ofstream(file_, std::ios::app) << " and grew";
    EXPECT_EQ(db->ListTables().front().name, "T");
    EXPECT_EQ(Requests(), "open list everything list");
}

// A stand-in host that logs each open request and crashes on one table, answering the
// open as for an encrypted file or a plain one.
TEST(EngineHostRestart, AnEncryptedFilesPasswordReachesTheNextHost) {
    struct Case {
        const char* encrypted;
        const char* reopen; // the second open request's units after the path
    };
    const Case cases[] = {{"1", "pw\x1Fverified"}, {"0", "\x1Fverified"}};
    for (const Case& c : cases) {
        fs::path script =
            fs::temp_directory_path() / ("castorel-fake-engine-log-" + std::to_string(getpid()));
        fs::path log = script.string() + ".log";
        std::ofstream(script) << "#!/bin/sh\nwhile read -r line; do\n  case \"$line\" in\n"
                              << "    open*) printf '%s\\n' \"$line\" >> '" << log.string()
                              << "'; printf 'ok\\0371033\\037" << c.encrypted << "\\n' ;;\n"
                              << "    *Crash*) kill -SEGV $$ ;;\n"
                              << "    list*) printf 'ok\\037T\\0371\\0370\\n' ;;\n"
                              << "    *) printf 'ok\\037T\\0370\\0370\\n' ;;\n  esac\ndone\n";
        fs::permissions(script, fs::perms::owner_all);
        setenv("CASTOREL_ENGINE", script.c_str(), 1);
        {
            auto db = jet::OpenHostDatabase("x.accdb", Hosted("pw"));
            EXPECT_THROW(db->TableDefs("Crash"), jet::EngineError);
            EXPECT_EQ(db->TableDefs("T").name, "T");
        }
        unsetenv("CASTOREL_ENGINE");
        std::ifstream in(log);
        std::string first, second;
        std::getline(in, first);
        std::getline(in, second);
        EXPECT_EQ(first, "open\x1Fx.accdb\x1Fpw") << c.encrypted;
        EXPECT_EQ(second, std::string("open\x1Fx.accdb\x1F") + c.reopen) << c.encrypted;
        fs::remove(script);
        fs::remove(log);
    }
}

} // namespace
