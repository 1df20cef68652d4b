// The engine host: the same answers as the engine in this process, and failures of the host
// contained to one request.
#include "jet/host/host_database.h"
#include "jet/host/open_database.h"

#include "database_writer.h"
#include "generator.h"
#include "test_support.h"
#include "testing/temp_dir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The processes this one started (engine hosts among them).
std::vector<pid_t> ChildProcesses() {
    std::vector<pid_t> children;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (pid_t pid; in >> pid;)
            children.push_back(pid);
    }
    return children;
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
                query.rows.clear();
                EXPECT_EQ(local->QueryText(row.name), query);
                EXPECT_EQ(hosted->QueryText(row.name), query);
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
        EXPECT_EQ(hosted->Relationships(), local->Relationships());
        EXPECT_THROW(hosted->TableDefs("No such table"), jet::EngineError);
    }
}

// A plan long enough for several hosts reads what one process reads, whether the later
// hosts are forked (a shorter plan of the command line) or run the host program.
// The lanes' hosts are forked by the first host, forked or executed itself, which answers
// a request outside the plan midway while they read.
TEST(EngineHost, ALongPlanReadByForkedOrExecutedLanesAnswersAsTheEngineDoes) {
    testing_support::TempDir folder("castorel-lanes");
    const fs::path path = folder.path() / "lanes.mdb";
    jetwrite::GeneratorOptions generated;
    generated.tables = 240;
    generated.fields = 4;
    generated.indexes = 2;
    generated.queries = 20;
    jetwrite::WriteDatabaseFile(jetwrite::GenerateDescription(generated), path);
    auto local = jet::OpenDatabase(path.string());
    const std::vector<jet::TableListingRow> listing = local->ListTables();
    std::vector<jet::ObjectRef> plan;
    for (const jet::TableListingRow& row : listing)
        if (row.name.rfind("MSys", 0) != 0) {
            const bool query = row.tableType == jet::kTableTypeQuery;
            // Every other query is asked for by its text alone.
            plan.push_back({row.name, query, "", query && plan.size() % 2 == 0});
        }
    ASSERT_GE(plan.size(), 250u);
    for (const bool forked : {true, false}) {
        jet::OpenOptions options = Hosted();
        options.forkHost = forked;
        options.readers = 2;
        auto hosted = jet::OpenDatabase(path.string(), options);
        const std::size_t children = ChildProcesses().size();
        hosted->WillRead(plan);
        EXPECT_EQ(ChildProcesses().size(), children)
            << "a lane's host was started here, not forked by the first"
            << (forked ? " (forked)" : "");
        for (const jet::ObjectRef& object : plan) {
            if (&object == &plan[plan.size() / 2]) {
                EXPECT_EQ(hosted->Properties().size(), local->Properties().size());
            }
            if (object.textOnly)
                EXPECT_EQ(hosted->QueryText(object.name), local->QueryText(object.name))
                    << object.name << (forked ? " (forked)" : "");
            else if (object.query)
                EXPECT_EQ(hosted->OpenQueryDef(object.name), local->OpenQueryDef(object.name))
                    << object.name << (forked ? " (forked)" : "");
            else
                EXPECT_EQ(hosted->TableDefs(object.name), local->TableDefs(object.name))
                    << object.name << (forked ? " (forked)" : "");
        }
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

// A password given for one file does not open another that takes its place: a host started
// later (after any failure) opens the file as verified only while it is the file opened.
TEST(EngineHost, APasswordDoesNotCarryOverToAFileThatTookThePlaceOfTheOpenOne) {
    testing_support::TempDir folder("castorel-swap");
    const fs::path dir = folder.path();
    const fs::path description = fs::path(CASTOREL_SOURCE_DIR) / "tests/fixtures/password.json";
    nlohmann::json open = nlohmann::json::parse(std::ifstream(description));
    open.erase("password");
    const fs::path locked = dir / "locked.mdb";
    jetwrite::WriteDatabaseFileFromDescription(description, locked);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> swap;
    };
    const Case cases[] = {
        {"replaced by rename",
         [&](const fs::path& target) {
             fs::copy_file(locked, dir / "copy.mdb", fs::copy_options::overwrite_existing);
             fs::rename(dir / "copy.mdb", target);
         }},
        {"overwritten in place, size and time kept",
         [&](const fs::path& target) {
             auto time = fs::last_write_time(target);
             ASSERT_EQ(fs::file_size(target), fs::file_size(locked));
             std::ifstream in(locked, std::ios::binary);
             std::string bytes((std::istreambuf_iterator<char>(in)), {});
             std::fstream(target, std::ios::in | std::ios::out | std::ios::binary)
                 .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
             fs::last_write_time(target, time);
         }},
    };
    for (const Case& c : cases) {
        const fs::path path = dir / "open.mdb";
        jetwrite::WriteDatabaseFile(open, path);
        auto db = jet::OpenDatabase(path.string(), Hosted());
        ASSERT_FALSE(db->ListTables().empty()) << c.what;
        c.swap(path);
        for (pid_t host : ChildProcesses())
            kill(host, SIGKILL);
        std::string failure = "(none)";
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                db->TableDefs("Hemligt");
                failure = "(read the other file's table)";
                break;
            } catch (const jet::EngineError& error) {
                failure = error.what();
            }
        }
        EXPECT_EQ(failure, "The database '" + path.string() +
                               "' has changed since it was opened; open it again.")
            << c.what;
        db->Close();
    }
}

// A stand-in host over a small file of the test's own: it answers "open" with that file's
// identity, notes the first word of each request, and answers the rest as the test says.
class FakeHost : public testing::Test {
protected:
    void SetUp() override {
        dir_ = folder_.path();
        file_ = dir_ / "file.mdb";
        std::ofstream(file_) << "stands in for a database";
        log_ = dir_ / "requests";
        script_ = dir_ / "engine";
        setenv("CASTOREL_ENGINE", script_.c_str(), 1);
    }
    void TearDown() override { unsetenv("CASTOREL_ENGINE"); }
    // cases: the arms of a shell "case" on the request line, after "open" and "list".
    // Answers are units separated by \037, one line each.
    void Start(const std::string& cases) {
        std::ofstream(script_) << "#!/bin/sh\necho $$ > '" << (dir_ / "pid").string()
                               << "'\nwhile read -r line; do\n"
                               << "  echo \"${line%%$(printf '\\037')*}\" >> '" << log_.string()
                               << "'\n  case \"$line\" in\n"
                               << "    open*) printf '%s\\n' \"$line\" >> '"
                               << (dir_ / "opens").string() << "'; printf 'ok\\0371053\\037"
                               << encrypted_
                               << "\\037'; stat -L --printf "
                                  "'%d\\037%i\\037%s\\037' '"
                               << file_.string() << "'; stat -L --printf '%.9Y' '" << file_.string()
                               << "' | tr -d .; printf '\\037digest\\n' ;;\n"
                               << "    list*) printf 'ok\\037T\\0371\\0370\\n' ;;\n"
                               << cases << "  esac\ndone\n";
        fs::permissions(script_, fs::perms::owner_all);
    }
    std::string Requests() {
        std::ifstream in(log_);
        std::string all, line;
        while (std::getline(in, line))
            all += (all.empty() ? "" : " ") + line;
        return all;
    }
    std::vector<std::string> Opens() {
        std::ifstream in(dir_ / "opens");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    testing_support::TempDir folder_{"castorel-fake-host"};
    fs::path dir_, file_, log_, script_;
    const char* encrypted_ = "0"; // what the open answers
};

// Objects named prefix0, prefix1, ... in that order.
std::vector<jet::ObjectRef> Numbered(const std::string& prefix, int count, bool query) {
    std::vector<jet::ObjectRef> objects;
    for (int i = 0; i < count; ++i)
        objects.push_back({prefix + std::to_string(i), query});
    return objects;
}

std::string Message(const std::function<void()>& call) {
    try {
        call();
    } catch (const jet::EngineError& error) {
        return error.what();
    }
    return "(no failure)";
}

TEST_F(FakeHost, OneRequestFailsAndTheNextStartsAFreshHost) {
    Start(R"(    *Crash*) kill -SEGV $$ ;;
    *Hang*) exec sleep 60 ;;
    *Nonsense*) printf 'ok\037T\037many\n' ;;
    *) printf 'ok\037T\0370\0370\0370\n' ;;
)");
    auto db = jet::OpenHostDatabase(file_.string(), Hosted(std::nullopt, 1500ms));
    EXPECT_EQ(db->CollatingOrder(), 1053);
    for (const char* name : {"Crash", "Hang", "Nonsense"}) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Message([&] { db->TableDefs(name); }), "The database '" + file_.string() +
                                                             "' is damaged: reading table '" +
                                                             name + "' failed.");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << name;
        EXPECT_EQ(db->TableDefs("T").name, "T") << "after " << name;
    }
    db->Close();
    EXPECT_THROW(db->TableDefs("T"), jet::EngineError);
}

TEST_F(FakeHost, TheListingOfTheOpenIsKept) {
    Start(R"(    *) printf 'ok\037T\0370\0370\0370\n' ;;
)");
    auto db = jet::OpenHostDatabase(file_.string(), Hosted());
    ASSERT_EQ(db->ListTables().size(), 1u);
    db->ListTables();
    EXPECT_EQ(db->TableDefs("T").name, "T");
    EXPECT_EQ(Requests(), "open list table");
}

// Once the file at the path is not the one opened, every call says so at once and nothing
// more is asked of the host.
TEST_F(FakeHost, AFileRemovedOrChangedAfterTheOpenFailsEveryLaterCallAtOnce) {
    Start(R"(    *) printf 'ok\037T\0370\0370\0370\n' ;;
)");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"removed", [](const fs::path& f) { fs::remove(f); }, "was removed"},
        {"written to", [](const fs::path& f) { std::ofstream(f, std::ios::app) << " and more"; },
         "has changed"},
        {"replaced by rename",
         [](const fs::path& f) {
             std::ofstream(f.string() + ".new") << "stands in for a database";
             fs::rename(f.string() + ".new", f);
         },
         "has changed"},
    };
    for (const Case& c : cases) {
        std::ofstream(file_) << "stands in for a database";
        fs::remove(log_);
        auto db = jet::OpenHostDatabase(file_.string(), Hosted());
        c.change(file_);
        const std::string expected = "The database '" + file_.string() + "' " + c.message +
                                     " since it was opened; open it again.";
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(Message([&] { db->TableDefs("T"); }), expected) << c.what;
            EXPECT_EQ(Message([&] { db->OpenQueryDef("Q"); }), expected) << c.what;
        }
        EXPECT_EQ(Message([&] { db->ListTables(); }), expected) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << c.what;
        EXPECT_EQ(Requests(), "open list") << c.what;
    }
}

// A plan's answers that come after the file changed are not used: the object they are for
// and every later one fail, as a single request would.
TEST_F(FakeHost, APlanReadAfterTheFileChangedFailsEveryObject) {
    Start(R"(    read*) printf 'ok\037A\0370\0370\0370\n'; printf 'ok\037B\0370\0370\0370\n' ;;
)");
    auto db = jet::OpenHostDatabase(file_.string(), Hosted());
    db->WillRead({{"A", false}, {"B", false}});
    std::ofstream(file_, std::ios::app) << " and more";
    const std::string expected =
        "The database '" + file_.string() + "' has changed since it was opened; open it again.";
    EXPECT_EQ(Message([&] { db->TableDefs("A"); }), expected);
    EXPECT_EQ(Message([&] { db->TableDefs("B"); }), expected);
}

// A file whose first objects hang the reader stops being asked: later objects fail at once.
TEST_F(FakeHost, AFileThatHangsItsFirstObjectsIsMarkedDamaged) {
    Start(R"(    *) exec sleep 60 ;;
)");
    auto db = jet::OpenHostDatabase(file_.string(), Hosted(std::nullopt, 300ms));
    for (const char* name : {"A", "B"})
        EXPECT_EQ(Message([&] { db->TableDefs(name); }), "The database '" + file_.string() +
                                                             "' is damaged: reading table '" +
                                                             name + "' failed.");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Message([&] { db->TableDefs("C"); }),
              "The database '" + file_.string() +
                  "' is damaged: reading it stops answering, so nothing more is read from it.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(Requests(), "open list table open table");
}

// The bound on the whole run ends a reading that hangs, and every later object fails at
// once, each named.
TEST_F(FakeHost, TheTimeForTheWholeRunEndsEveryLaterReadAtOnce) {
    Start(R"(    *) exec sleep 60 ;;
)");
    jet::OpenOptions options = Hosted(std::nullopt, 10s);
    options.totalTimeout = 1s;
    auto start = std::chrono::steady_clock::now();
    auto db = jet::OpenHostDatabase(file_.string(), options);
    const std::string prefix = "The database '" + file_.string() + "': ";
    const std::string suffix = " was not read: the time for the whole run (1 s) is used up.";
    EXPECT_EQ(Message([&] { db->TableDefs("A"); }), prefix + "table 'A'" + suffix);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Message([&] { db->OpenQueryDef("Q"); }), prefix + "query 'Q'" + suffix);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(Requests(), "open list table");
}

// The host dies with the process that started it, even one killed mid-request.
TEST_F(FakeHost, AHostEndsWhenItsClientIsKilled) {
    Start(R"(    *) exec sleep 60 ;;
)");
    pid_t client = fork();
    if (client == 0) {
        try {
            auto db = jet::OpenHostDatabase(file_.string(), Hosted(std::nullopt, 60s));
            db->TableDefs("T");
        } catch (...) {
        }
        _exit(0);
    }
    // Wait until the host hangs in its request, then kill the client.
    auto start = std::chrono::steady_clock::now();
    while (Requests().find("table") == std::string::npos &&
           std::chrono::steady_clock::now() - start < 10s)
        std::this_thread::sleep_for(20ms);
    ASSERT_NE(Requests().find("table"), std::string::npos);
    pid_t host = 0;
    std::ifstream(dir_ / "pid") >> host;
    ASSERT_GT(host, 0);
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    start = std::chrono::steady_clock::now();
    while (kill(host, 0) == 0 && std::chrono::steady_clock::now() - start < 5s)
        std::this_thread::sleep_for(20ms);
    EXPECT_NE(kill(host, 0), 0) << "the host " << host << " outlived its client";
}

// A restarted host opens the file as verified, with the password again only for an
// encrypted file (whose pages are read with it).
TEST_F(FakeHost, AnEncryptedFilesPasswordReachesTheNextHost) {
    struct Case {
        const char* encrypted;
        const char* reopen; // the second open request's units after the path, up to the identity
    };
    const Case cases[] = {{"1", "pw\x1Fverified\x1F"}, {"0", "\x1Fverified\x1F"}};
    for (const Case& c : cases) {
        encrypted_ = c.encrypted;
        fs::remove(dir_ / "opens");
        Start(R"(    *Crash*) kill -SEGV $$ ;;
    *) printf 'ok\037T\0370\0370\0370\n' ;;
)");
        {
            auto db = jet::OpenHostDatabase(file_.string(), Hosted("pw"));
            EXPECT_THROW(db->TableDefs("Crash"), jet::EngineError);
            EXPECT_EQ(db->TableDefs("T").name, "T");
        }
        std::vector<std::string> opens = Opens();
        ASSERT_GE(opens.size(), 2u) << c.encrypted;
        EXPECT_EQ(opens[0], "open\x1F" + file_.string() + "\x1Fpw") << c.encrypted;
        const std::string reopen = "open\x1F" + file_.string() + "\x1F" + c.reopen;
        EXPECT_EQ(opens.back().substr(0, reopen.size()), reopen) << c.encrypted;
    }
}

// The objects a caller plans to read come in one request, answered object by object. A host
// that crashes, hangs or garbles its answer on one object fails that object alone, and the
// plan goes on from the next object with a fresh host; an object the host reports as
// unreadable fails without a new host.
TEST_F(FakeHost, APlannedReadFailsOnlyTheObjectTheHostFailsOn) {
    struct Case {
        const char* what;
        const char* afterA; // what the host does after answering A
        std::string failure;
        const char* requests;
    };
    const std::string damaged =
        "The database '" + file_.string() + "' is damaged: reading table 'B' failed.";
    const Case cases[] = {
        {"crash", "kill -SEGV $$", damaged, "open list read open read"},
        {"hang", "exec sleep 60", damaged, "open list read open read"},
        {"garbled answer", "printf 'ok\\037B\\037many\\n'; exec sleep 60", damaged,
         "open list read open read"},
        {"unreadable object",
         "printf 'error\\037Table B is broken.\\n'; printf 'ok\\037C\\0370\\0370\\0370\\n'",
         "Table B is broken.", "open list read"},
    };
    for (const Case& c : cases) {
        fs::remove(log_);
        Start(std::string(R"(    read*table?A*) printf 'ok\037A\0370\0370\0370\n'; )") + c.afterA +
              " ;;\n" + R"(    read*) printf 'ok\037C\0370\0370\0370\n' ;;
)");
        auto db = jet::OpenHostDatabase(file_.string(), Hosted(std::nullopt, 500ms));
        db->WillRead({{"A", false}, {"B", false}, {"C", false}});
        EXPECT_EQ(db->TableDefs("A").name, "A") << c.what;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Message([&] { db->TableDefs("B"); }), c.failure) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << c.what;
        EXPECT_EQ(db->TableDefs("C").name, "C") << c.what;
        EXPECT_EQ(Requests(), c.requests) << c.what;
    }
}

// An object outside the plan is asked for on its own; the plan then goes on where it was.
TEST_F(FakeHost, AnObjectOutsideThePlanIsReadOnItsOwn) {
    Start(R"(    read*table?A*) printf 'ok\037A\0370\0370\0370\n'; exec sleep 60 ;;
    read*) printf 'ok\037B\0370\0370\0370\n' ;;
    *) printf 'ok\037X\0370\0370\0370\n' ;;
)");
    auto db = jet::OpenHostDatabase(file_.string(), Hosted(std::nullopt, 2s));
    db->WillRead({{"A", false}, {"B", false}});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(db->TableDefs("A").name, "A");
    EXPECT_EQ(db->TableDefs("X").name, "X");
    EXPECT_EQ(db->TableDefs("B").name, "B");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(Requests(), "open list read open table read");
}

// The host that answered the whole plan takes the requests after it: no second host opens
// the file for them.
TEST_F(FakeHost, ARequestAfterThePlanGoesToTheHostThatReadIt) {
    Start(R"(    read*) printf 'ok\037A\0370\0370\0370\n'; printf 'ok\037B\0370\0370\0370\n' ;;
    properties*) printf 'ok\0370\n' ;;
)");
    auto db = jet::OpenHostDatabase(file_.string(), Hosted());
    db->WillRead({{"A", false}, {"B", false}});
    EXPECT_EQ(db->TableDefs("A").name, "A");
    EXPECT_EQ(db->TableDefs("B").name, "B");
    EXPECT_TRUE(db->Properties().empty());
    EXPECT_EQ(Requests(), "open list read properties");
}

// A long plan is read by several hosts at once (started here when the first cannot fork
// them); one that crashes fails only its object, and its share of the plan goes on with a
// fresh host.
TEST_F(FakeHost, ALongPlanIsReadBySeveralHostsEachFailingAlone) {
    Start(R"(    lanes*) printf 'error\037no lanes here\n' ;;
    read*) (IFS=$(printf '\037'); set -- $line; shift
            while [ $# -ge 2 ]; do
              [ "$2" = T7 ] && kill -SEGV $$ && exit 1
              printf 'ok\037%s\0370\0370\0370\n' "$2"; shift 2
            done) ;;
)");
    jet::OpenOptions options = Hosted();
    options.readers = 2;
    auto db = jet::OpenHostDatabase(file_.string(), options);
    const std::vector<jet::ObjectRef> plan = Numbered("T", 300, false);
    db->WillRead(plan);
    for (const jet::ObjectRef& object : plan) {
        if (object.name == "T7")
            EXPECT_EQ(Message([&] { db->TableDefs(object.name); }),
                      "The database '" + file_.string() +
                          "' is damaged: reading table 'T7' failed.");
        else
            EXPECT_EQ(db->TableDefs(object.name).name, object.name);
    }
    std::string requests = Requests();
    std::size_t reads = 0;
    for (std::size_t at = requests.find("read"); at != std::string::npos;
         at = requests.find("read", at + 1))
        ++reads;
    EXPECT_EQ(reads, 3u) << requests; // two hosts, and a fresh one after the crash
}

// Queries do not make a plan long: every host that reads one reads all stored query rows,
// so a plan of many queries and few tables is read by one host.
TEST_F(FakeHost, APlanOfQueriesIsReadByASecondHostOnlyInTheThousands) {
    Start(R"(    lanes*) printf 'error\037no lanes here\n' ;;
    read*) (IFS=$(printf '\037'); set -- $line; shift
            while [ $# -ge 2 ]; do printf 'ok\037%s\0370\0370\0370\n' "$2"; shift 2; done) ;;
)");
    // How many hosts were sent a part of the plan (their requests may come in any order).
    const auto reads = [this] {
        std::istringstream words(Requests());
        return std::count(std::istream_iterator<std::string>(words),
                          std::istream_iterator<std::string>(), "read");
    };
    for (const auto& [queries, hosts] : {std::pair{300, 1}, std::pair{1000, 2}}) {
        fs::remove(log_);
        jet::OpenOptions options = Hosted();
        options.readers = 2;
        auto db = jet::OpenHostDatabase(file_.string(), options);
        std::vector<jet::ObjectRef> plan = Numbered("Q", queries, true);
        plan.push_back({"T", false});
        db->WillRead(plan);
        for (const jet::ObjectRef& object : plan) {
            if (object.query)
                EXPECT_EQ(db->OpenQueryDef(object.name).name, object.name) << queries;
            else
                EXPECT_EQ(db->TableDefs(object.name).name, object.name) << queries;
        }
        EXPECT_EQ(reads(), hosts) << queries;
    }
}

// A table asked for with a renderer comes back as the host wrote it: its text and notes,
// not the table. A host that crashes on one fails that table alone; a table outside the
// plan is asked for on its own, with its renderer.
TEST_F(FakeHost, RenderedTablesComeAsTextAndFailAlone) {
    Start(R"(    read*) (IFS=$(printf '\037'); set -- $line; shift
            while [ $# -ge 3 ]; do
              [ "$3" = B ] && kill -SEGV $$ && exit 1
              printf 'ok\037text of %s\033J\0375 noted\n' "$3"; shift 3
            done) ;;
    render*) printf 'ok\037one text\n' ;;
)");
    auto db = jet::OpenHostDatabase(file_.string(), Hosted());
    db->WillRead({{"A", false, "r"}, {"B", false, "r"}, {"C", false, "r"}});
    const jet::RenderedTable a = db->RenderTable("A", "r");
    EXPECT_EQ(a.text, "text of A\n");
    EXPECT_EQ(a.notes, std::vector<std::string>{"5 noted"});
    EXPECT_EQ(Message([&] { db->RenderTable("B", "r"); }),
              "The database '" + file_.string() + "' is damaged: reading table 'B' failed.");
    EXPECT_EQ(db->RenderTable("C", "r").text, "text of C\n");
    const jet::RenderedTable x = db->RenderTable("X", "r");
    EXPECT_EQ(x.text, "one text");
    EXPECT_TRUE(x.notes.empty());
    EXPECT_EQ(Requests(), "open list read open read render");
}

} // namespace
